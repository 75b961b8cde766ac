// kstring_internal.h - the calls of kro/kstring.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/kstring.h"

KRO_EXTERN_C_BEGIN

/* Makes the class "string" once; obex_init calls it and registers the class
 * in "nobox". */
void string_initclass(void);
/* The class record once made, else null. Not owned. */
t_class *string_class(void);

/* The class free method: frees the text. */
void string_free(t_string *x);

/* Frees the old text and takes ownership of block (a sysmem_newptr block
 * holding a 0-terminated text, or null). */
void string_setptr(t_string *x, char *block);
/* Copies the text: with *size 0 or *text null into a new block of length + 1
 * bytes (caller frees; *size set to it), else into the caller's buffer of
 * *size bytes, cut to *size - 1 characters. Always 0-terminated; no text
 * gives the empty text. 0; -1 for null arguments or no memory. */
kro_int string_getvaluetext(t_string *x, kro_int *size, char **text);
/* Replaces the text with a copy of text (not owned). 0; -1 for no memory. */
kro_int string_setvaluetext(t_string *x, const char *text);
/* The text parsed into atoms: into the caller's array when *count > 0 and
 * *atoms is set (as many as fit), else a new block the caller frees. 0; -1
 * for null arguments or no memory. */
kro_int string_getvalueof(t_string *x, kro_int *count, t_atom **atoms);
/* Replaces the text by the text of the atoms (not owned). 0; -1 for no memory. */
kro_int string_setvalueof(t_string *x, kro_int count, const t_atom *atoms);
/* A new string with its own copy of the text; null for null. Caller frees. */
t_string *string_clone(t_string *x);

KRO_EXTERN_C_END
