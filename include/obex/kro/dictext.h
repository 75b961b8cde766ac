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

/* A new dictionary (caller frees with object_free) of the "@name values"
 * settings in the message text; empty for text without settings, null only
 * when memory runs out. At most 32,767 atoms of the text are read. */
t_dictionary *dictionary_fromtext(const char *text);
/* dictionary_fromtext of the formatted text (cut at 4095 bytes). */
t_dictionary *dictionary_sprintf(const char *fmt, ...) KRO_PRINTF(1, 2);
t_dictionary *dictionary_vsprintf(const char *fmt, va_list args);
/* A box dictionary from the text typed into an object box: "kroclass"
 * "newobj" and "text" the whole text; a text that starts with "newobj" is
 * read as the settings that follow it instead. Caller frees. */
t_dictionary *dictionary_fromboxtext(const char *text);

/* ==== New boxes (exported) =============================================== */

/* The object made by patcher's "newobject" for d (the box dictionary under
 * the key "box"; d stays the caller's); null when the message fails. */
t_object *newobject_fromdictionary(t_object *patcher, t_dictionary *d);
/* The same with a box dictionary made by dictionary_sprintf (freed here). */
t_object *newobject_sprintf(t_object *patcher, const char *fmt, ...) KRO_PRINTF(2, 3);
/* The same with dictionary_fromboxtext; null when that gives nothing. */
t_object *newobject_fromboxtext(t_object *patcher, const char *text);

/* ==== Attributes (exported) ============================================== */

/* dictionary_appendattribute_frozen with frozen 0. */
kro_int dictionary_appendattribute(t_dictionary *d, t_symbol *key, t_symbol *attrname, t_object *obj);
/*
 * Appends obj's attribute value under key: one atom as that atom (unless
 * the attribute is an "attr_offset_array"), otherwise an atom array. With
 * frozen non-zero the frozen value of a frozen attribute is taken. -1 when
 * obj has no such attribute; a read error as it is; else the append's result.
 */
kro_int dictionary_appendattribute_frozen(t_dictionary *d, t_symbol *key, t_symbol *attrname, kro_int frozen,
                                          t_object *obj);
/* Sets obj's attribute from the atoms under key in d, or in the class
 * prototype when d is null or lacks key -> the setter's result; -1 for a
 * null obj or when neither holds key. */
kro_int dictionary_getattribute(t_dictionary *d, t_symbol *key, t_symbol *attrname, t_object *obj);
/*
 * Sets obj's attribute attrname from d: the entry named attrname when there
 * is one; otherwise the first entry, in d's insertion order, whose value has
 * as many atoms as the current value and fits the attribute's "style"
 * ("onoff": one long <= 1; "rgba": four values <= 1, the first a float;
 * else the same atom types, long and float counted equal). The setter's
 * result; -1 when no entry fits or there is no such attribute.
 */
kro_int dictionary_applyattributes(t_dictionary *d, t_object *obj, t_symbol *attrname);

/* ==== Class prototypes (exported) ======================================== */

/* The class's prototype (not owned; owned by the class), made empty and
 * read-only on first use. Null for a null class. */
t_dictionary *dictionary_prototypefromclass(t_class *c);
/* Appends to d every prototype entry of c whose key d lacks, in the
 * prototype's order (objects cloned; one that cannot be cloned is reported
 * on standard output and appended as a null object). 0; -1 for null arguments. */
kro_int dictionary_copyunique_defaults(t_dictionary *d, t_class *c);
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

/* ==== Placeholders (exported) ============================================ */

/*
 * Replaces placeholders (mark "#" or "$" and an argument number) in the
 * atoms of the entry key in place (atom_replacearg with keep). When any
 * atom's text changed: 1, and *count and *atoms receive a copy of the atoms as
 * they were (string objects as symbols; caller frees *atoms with
 * sysmem_freeptr). Otherwise 0 with *count 0 and *atoms null (also for an
 * absent key or null out-pointers).
 */
kro_int dictionary_replaceargs(t_dictionary *d, t_symbol *key, kro_int argc, t_atom *argv, char mark,
                               kro_int keep, kro_int *count, t_atom **atoms);

KRO_EXTERN_C_END

#endif /* KRO_DICTEXT_H */
