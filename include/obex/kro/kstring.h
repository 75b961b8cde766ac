/*
 * kstring.h - the string object: one 0-terminated UTF-8 text of any length
 * as an object (class "string", "nobox"), for texts that must not become
 * symbols (JSON strings, box texts).
 *
 * Invariant: the text is a block from sysmem_newptr that the string owns, or
 * null. Threads: no lock; callers that share a string hold their own.
 */
#ifndef KRO_KSTRING_H
#define KRO_KSTRING_H

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* A text as an object; made by string_new, freed with object_free. */
typedef struct _string {
    t_object ob;   /* object header */
    char *s_text;  /* 0-terminated text (sysmem_newptr block) or null; owned */
} t_string;

/* Makes the class "string" once; obex_init calls it and registers the class
 * in "nobox". */
void string_initclass(void);
/* The class record once made, else null. Not owned. */
t_class *string_class(void);
/* A string holding a copy of text (not owned); null text gives a null
 * pointer. Null when memory runs out. Caller frees with object_free. */
t_string *string_new(const char *text);
/* The class free method: frees the text. */
void string_free(t_string *x);
/* The text itself (owned by the string; may be null). */
const char *string_getptr(t_string *x);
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

#endif /* KRO_KSTRING_H */
