// dictionary_internal.h - internal calls of the dictionary (dictionary.cpp)
// for the readers that build dictionaries.
#pragma once

#include <vector>

#include "kro/dictionary.h"
// Calls of kro/dictionary.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* Makes "dictionary" and "dictionary_entry" once; obex_init calls it and
 * registers both in "nobox". */
void dictionary_initclass(void);
t_class *dictionary_class(void);        /* the class records, or null; not owned */
t_class *dictionary_entry_class(void);

/* The class free method: releases every entry and owned value. */
void dictionary_free(t_dictionary *x);

/* Live dictionaries (made minus freed). */
kro_int dictionary_instancecount(void);
/* An entry with a copy of the atom (type 0 when null) and flags 0. Caller frees. */
t_dictionary_entry *dictionary_entry_new(t_symbol *key, const t_atom *atom);

void dictionary_entry_free(t_dictionary_entry *x);

kro_int dictionary_appendatom_flags(t_dictionary *x, t_symbol *key, const t_atom *value, kro_int flags);

kro_int dictionary_getatoms_ext(t_dictionary *x, t_symbol *key, kro_int convert, kro_int *count, t_atom **atoms);

/* A deep copy (references stay references). Caller frees. */
t_dictionary *dictionary_clone(t_dictionary *x);

/* Read-only mode on or off for the table and the list. */
kro_int dictionary_readonly(t_dictionary *x, kro_int on);

/* A "string" object atom becomes the atom of its text and the string is
 * freed; other atoms are left alone. */
void string_toatom(t_atom *a);

KRO_EXTERN_C_END

// A new empty dictionary like dictionary_new, read-only from birth when
// readonly is non-zero: the same state as dictionary_new followed by
// dictionary_readonly(x, 1), made without visiting the empty slots. Null when
// memory runs out. Caller frees with object_free. Any thread.
t_dictionary *dictionary_newreadonly(kro_int readonly);

// The entries of x in order, taken in one locked walk (none when x is null):
// a reader of many values without the look-up by key of each. The entries
// stay the dictionary's, valid while x is not changed.
std::vector<t_dictionary_entry *> dictionary_entries(t_dictionary *x);

// dictionary_appendatom for a key the caller has just found missing from x
// (nothing changed x since): the entry is appended without searching for an
// old one to replace.
kro_int dictionary_appendatom_absent(t_dictionary *x, t_symbol *key, const t_atom *value);
