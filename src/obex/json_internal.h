// json_internal.h - the calls of kro/json.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/json.h"

KRO_EXTERN_C_BEGIN

/* Makes the class "jsonreader" once and registers it in "nobox". */
void jsonreader_initclass(void);
/* A new reader (the class is made on first use); caller frees with object_free. */
t_jsonreader *jsonreader_new(void);
/* The free method: releases what a parse left over (normally nothing). */
void jsonreader_free(t_jsonreader *x);
/* Parses the 0-terminated text; -1 when any argument is null (see parse_len). */
kro_int jsonreader_parse(t_jsonreader *x, const char *text, t_atom *result);
/* Parses length bytes of text (a final 0 byte within the length is not
 * counted). 0 with *result an object atom holding the top-level dictionary or
 * atom array, which the caller now owns; -1 on any error, *result untouched.
 * true and false read as the longs 1 and 0, null as an atom of type 0 (also
 * inside arrays); keys are always symbols of their text. A number beyond the
 * range of a float atom reads as null, which the writer writes back as null
 * (the console says so once a text); a string or key holding the escape
 * \u0000 is refused, since texts and symbols end at a zero byte. */
kro_int jsonreader_parse_len(t_jsonreader *x, const char *text, kro_int length, t_atom *result);
/* Describes the last parse of text into buffer, which must hold at least
 * JSONREADER_ERRORSTRING_SIZE bytes: "error: none", or the failure with its
 * line, char and an excerpt of the text. Returns 0, -1 for a null argument. */
kro_int jsonreader_errorstring(t_jsonreader *x, const char *text, char *buffer);

/* When text begins with "{" / "[": the position just after the matching "}" /
 * "]", skipping brackets inside double-quoted strings (backslash escapes
 * honoured); null when text does not begin with the bracket or ends first. */
const char *json_skipobject(const char *text);
const char *json_skiparray(const char *text);

/* Makes the class "jsonwriter" once and registers it in "nobox". */
void jsonwriter_initclass(void);
/* A writer with an empty output; caller frees with object_free. */
t_jsonwriter *jsonwriter_new(void);
/* The free method: frees the output handle unless it was detached. */
void jsonwriter_free(t_jsonwriter *x);
/* Writes a dictionary (not owned) at the current indent level. Returns 0. */
kro_int jsonwriter_writedictionary(t_jsonwriter *x, struct _dictionary *dict);
/* Writes an atom array (not owned) as "[ v, v ]". Returns 0. */
kro_int jsonwriter_writeatomarray(t_jsonwriter *x, struct _atomarray *array);
/* Writes one value. 0; -1 when the value could not be represented (then
 * null is written in its place). */
kro_int jsonwriter_writeatom(t_jsonwriter *x, const t_atom *a);
/* Writes text as a JSON string; a null text as "". Returns 0. */
kro_int jsonwriter_writestring(t_jsonwriter *x, const char *text);
/* Appends raw text. Returns 0, -1 when memory runs out. */
kro_int jsonwriter_write(t_jsonwriter *x, const char *text);
/* Appends one tab per indent level, at most 512. */
kro_int jsonwriter_writeindent(t_jsonwriter *x);
/* Indentation, text, "\n". */
kro_int jsonwriter_writeline(t_jsonwriter *x, const char *text);
/* Hands out the 0-terminated output handle, shrunk to the text; it stays the
 * writer's unless jsonwriter_detachoutput(x, 1) was called. */
kro_int jsonwriter_getoutput(t_jsonwriter *x, t_handle *h);
/* Sets the detached flag: freeing the writer then leaves the output alone. */
kro_int jsonwriter_detachoutput(t_jsonwriter *x, kro_int flag);

KRO_EXTERN_C_END
