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

/* A string holding a copy of text (not owned); null text gives a null
 * pointer. Null when memory runs out. Caller frees with object_free. */
t_string *string_new(const char *text);
/* The text itself (owned by the string; may be null). */
const char *string_getptr(t_string *x);

KRO_EXTERN_C_END

#endif /* KRO_KSTRING_H */
