// dictext_internal.h - the calls of kro/dictext.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/dictext.h"

KRO_EXTERN_C_BEGIN

/* A new dictionary (caller frees with object_free) of the "@name values"
 * settings in the message text; empty for text without settings, null only
 * when memory runs out. At most 32,767 atoms of the text are read. */
t_dictionary *dictionary_fromtext(const char *text);

t_dictionary *dictionary_vsprintf(const char *fmt, va_list args);
/* A box dictionary from the text typed into an object box: "kroclass"
 * "newobj" and "text" the whole text; a text that starts with "newobj" is
 * read as the settings that follow it instead. Caller frees. */
t_dictionary *dictionary_fromboxtext(const char *text);

/* The same with dictionary_fromboxtext; null when that gives nothing. */
t_object *newobject_fromboxtext(t_object *patcher, const char *text);

/*
 * Appends obj's attribute value under key: one atom as that atom (unless
 * the attribute is an "attr_offset_array"), otherwise an atom array. With
 * frozen non-zero the frozen value of a frozen attribute is taken. -1 when
 * obj has no such attribute; a read error as it is; else the append's result.
 */
kro_int dictionary_appendattribute_frozen(t_dictionary *d, t_symbol *key, t_symbol *attrname, kro_int frozen,
                                          t_object *obj);

/*
 * Sets obj's attribute attrname from d: the entry named attrname when there
 * is one; otherwise the first entry, in d's insertion order, whose value has
 * as many atoms as the current value and fits the attribute's "style"
 * ("onoff": one long <= 1; "rgba": four values <= 1, the first a float;
 * else the same atom types, long and float counted equal). The setter's
 * result; -1 when no entry fits or there is no such attribute.
 */
kro_int dictionary_applyattributes(t_dictionary *d, t_object *obj, t_symbol *attrname);

/* Appends to d every prototype entry of c whose key d lacks, in the
 * prototype's order (objects cloned; one that cannot be cloned is reported
 * on standard output and appended as a null object). 0; -1 for null arguments. */
kro_int dictionary_copyunique_defaults(t_dictionary *d, t_class *c);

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
