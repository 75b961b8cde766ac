/*
 * dictext.h - dictionaries from text, from and to attribute values, class
 * prototypes, new boxes from dictionaries, and placeholder replacement.
 *
 * Text to dictionary: "@name values..." runs become entries in order (one
 * value as its atom, several as one atom array; see attr_args_dictionary).
 * A class's prototype is a dictionary of attribute defaults kept in its
 * extra table under "prototype" (owned by the class); objects of classes
 * constructed from a dictionary start from a copy of it.
 *
 * Threads: main thread (dictionaries and attributes take no locks of their
 * own beyond their tables').
 */
#ifndef KRO_DICTEXT_H
#define KRO_DICTEXT_H

#include <stdarg.h>

#include "kro/dictionary.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* ==== Text to dictionary (exported) ====================================== */

/* dictionary_fromtext of the formatted text (cut at 4095 bytes). */
t_dictionary *dictionary_sprintf(const char *fmt, ...) KRO_PRINTF(1, 2);

/* ==== New boxes (exported) =============================================== */

/* The object made by patcher's "newobject" for d (the box dictionary under
 * the key "box"; d stays the caller's); null when the message fails. */
t_object *newobject_fromdictionary(t_object *patcher, t_dictionary *d);
/* The same with a box dictionary made by dictionary_sprintf (freed here). */
t_object *newobject_sprintf(t_object *patcher, const char *fmt, ...) KRO_PRINTF(2, 3);

/* ==== Attributes (exported) ============================================== */

/* dictionary_appendattribute_frozen with frozen 0. */
kro_int dictionary_appendattribute(t_dictionary *d, t_symbol *key, t_symbol *attrname, t_object *obj);
/* Sets obj's attribute from the atoms under key in d, or in the class
 * prototype when d is null or lacks key -> the setter's result; -1 for a
 * null obj or when neither holds key. */
kro_int dictionary_getattribute(t_dictionary *d, t_symbol *key, t_symbol *attrname, t_object *obj);

/* ==== Class prototypes (exported) ======================================== */

/* The class's prototype (not owned; owned by the class), made empty and
 * read-only on first use. Null for a null class. */
t_dictionary *dictionary_prototypefromclass(t_class *c);
/* A read-only copy of the class prototype, or a new empty read-only
 * dictionary when there is none. Caller frees. Null for a null class. */
t_dictionary *class_cloneprototype(t_class *c);
/* Fills the class's prototype from the defaults its attributes declare
 * ("default"; "defaultname", also registered as object defaults). Run when
 * the class is registered; keys the prototype holds already stay. */
void class_buildprototype(t_class *c);
/* The dictionary held by the first atom (not owned); null when ac is below 1
 * or that atom holds none. */
t_dictionary *object_dictionaryarg(kro_int ac, t_atom *av);

KRO_EXTERN_C_END

#endif /* KRO_DICTEXT_H */
