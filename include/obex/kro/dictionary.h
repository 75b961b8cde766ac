/*
 * dictionary.h - the dictionary: an ordered table from symbol keys to atoms,
 * the system's structured value (patcher documents, preferences, JSON).
 *
 * A t_dictionary (class "dictionary", "nobox") holds its entries in a linked list in the order
 * of last appending and, from 16 entries on, a hash table of 59 slots from key to entry (a
 * smaller one walks its list). Invariants: a key stands at most once; a table holds the same
 * entries as the list; the table owns nothing, the list owns the entries,
 * and each entry owns its value (nested dictionaries, atom arrays and every
 * object inside them, strings, any object) unless its flags hold
 * DICTIONARY_ENTRY_REFERENCE or DICTIONARY_ENTRY_DATA.
 *
 * String values stay "string" objects until read as atoms (getatom, getatoms,
 * copyatoms, hasentry), which turn them for good into symbols, separators or
 * dollar atoms; the string is freed then only when the entry owns it. That
 * conversion is serialised by one lock, so threads may read one read-only
 * dictionary at the same time.
 *
 * Threads: no lock of its own beyond the table's and list's per-operation
 * locks; a dictionary changed by several threads needs the caller's lock.
 * Results are 0 for success and -1 for an absent key, a value of the wrong
 * kind or a null argument, unless said otherwise.
 */
#ifndef KRO_DICTIONARY_H
#define KRO_DICTIONARY_H

#include "kro/atomarray.h"
#include "kro/hashtab.h"
#include "kro/kro_types.h"
#include "kro/kstring.h"
#include "kro/linklist.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

struct binbuf;

/* An ordered table of keyed atoms; made by dictionary_new, freed with object_free. */
typedef struct _dictionary {
    t_object d_obj;          /* object header */
    t_hashtab *d_hashtab;    /* key -> entry (null below 16 entries); owns nothing (entries stored as references) */
    t_linklist *d_linklist;  /* the entries in insertion order; owns them (list flags 0) */
} t_dictionary;

/* One key and its value. */
typedef struct _dictionary_entry {
    t_object de_obj;     /* object header */
    t_symbol *de_key;    /* the key; not owned */
    t_atom de_value;     /* the value; an object in it is owned unless de_flags hold 1 or 2 */
    kro_int de_flags;    /* DICTIONARY_ENTRY_... */
} t_dictionary_entry;

enum {
    DICTIONARY_ENTRY_REFERENCE = 1,  /* the value is not owned */
    DICTIONARY_ENTRY_DATA = 2        /* the value is not owned */
};

/* ==== Classes and life (exported) ======================================== */

/* An empty dictionary; null when memory runs out. Caller frees with object_free. */
t_dictionary *dictionary_new(void);
/* Releases every entry and owned value and starts empty again. 0. */
kro_int dictionary_clear(t_dictionary *x);
/* The class free method: frees the value as the flags say. */
t_symbol *dictionary_entry_getkey(t_dictionary_entry *x);
/* Copies the value atom without converting a string. */
void dictionary_entry_getvalue(t_dictionary_entry *x, t_atom *value);

/* ==== Appending (exported; an old entry of the key is deleted first) ===== */

kro_int dictionary_appendatom(t_dictionary *x, t_symbol *key, const t_atom *value);
kro_int dictionary_appendlong(t_dictionary *x, t_symbol *key, kro_int value);
kro_int dictionary_appendfloat(t_dictionary *x, t_symbol *key, double value);
kro_int dictionary_appendsym(t_dictionary *x, t_symbol *key, t_symbol *value);
/* Takes ownership of value unless flags hold 1 or 2. */
kro_int dictionary_appendobject(t_dictionary *x, t_symbol *key, t_object *value);
kro_int dictionary_appendobject_flags(t_dictionary *x, t_symbol *key, t_object *value, kro_int flags);
/* Only for an object of that class (taken over); else -1 and the caller keeps it. */
kro_int dictionary_appendatomarray(t_dictionary *x, t_symbol *key, t_object *value);
kro_int dictionary_appenddictionary(t_dictionary *x, t_symbol *key, t_object *value);
/* A new atom array holding a copy of the atoms (not owned). */
kro_int dictionary_appendatoms(t_dictionary *x, t_symbol *key, kro_int count, const t_atom *atoms);
/* A new string object holding a copy of text (not owned). */
kro_int dictionary_appendstring(t_dictionary *x, t_symbol *key, const char *text);
/* A new atom array of the buffer's atoms; -1 for an empty buffer. */
kro_int dictionary_appendbinbuf(t_dictionary *x, t_symbol *key, struct binbuf *b);

/* ==== Reading (exported) ================================================== */

kro_int dictionary_getatom(t_dictionary *x, t_symbol *key, t_atom *value);
kro_int dictionary_getlong(t_dictionary *x, t_symbol *key, kro_int *value);
kro_int dictionary_getfloat(t_dictionary *x, t_symbol *key, double *value);
/* The empty symbol and -1 when the value is not a symbol. */
kro_int dictionary_getsym(t_dictionary *x, t_symbol *key, t_symbol **value);
/* Not owned. When the value is no object: its raw word and -1. */
kro_int dictionary_getobject(t_dictionary *x, t_symbol *key, t_object **value);
kro_int dictionary_getatomarray(t_dictionary *x, t_symbol *key, t_object **value);
kro_int dictionary_getdictionary(t_dictionary *x, t_symbol *key, t_object **value);
/* A text for the value without converting it (not owned; valid while the
 * value stays). -1 only for an absent key. */
kro_int dictionary_getstring(t_dictionary *x, t_symbol *key, const char **value);
/* The atoms in place (not a copy; not owned), strings converted. */
kro_int dictionary_getatoms(t_dictionary *x, t_symbol *key, kro_int *count, t_atom **atoms);
/* A copy through copyatoms (caller's array, or a new one the caller frees). */
kro_int dictionary_copyatoms(t_dictionary *x, t_symbol *key, kro_int *count, t_atom **atoms);
/* The getters with a default given to the out-value when they fail. */
kro_int dictionary_getdeflong(t_dictionary *x, t_symbol *key, kro_int *value, kro_int def);
kro_int dictionary_getdeffloat(t_dictionary *x, t_symbol *key, double *value, double def);
kro_int dictionary_getdefsym(t_dictionary *x, t_symbol *key, t_symbol **value, t_symbol *def);
kro_int dictionary_getdefatom(t_dictionary *x, t_symbol *key, t_atom *value, const t_atom *def);
kro_int dictionary_getdefstring(t_dictionary *x, t_symbol *key, const char **value, const char *def);
kro_int dictionary_getdefatoms(t_dictionary *x, t_symbol *key, kro_int *count, t_atom **atoms, t_atom *def);
kro_int dictionary_copydefatoms(t_dictionary *x, t_symbol *key, kro_int *count, t_atom **atoms, t_atom *def);
/* 1 when present, else 0. */
kro_int dictionary_hasentry(t_dictionary *x, t_symbol *key);
kro_int dictionary_entryisstring(t_dictionary *x, t_symbol *key);
kro_int dictionary_entryisatomarray(t_dictionary *x, t_symbol *key);
kro_int dictionary_entryisdictionary(t_dictionary *x, t_symbol *key);
kro_int dictionary_getentrycount(t_dictionary *x);
/* A new array of the keys in the order of a 59-slot table, with or without
 * one (caller frees with dictionary_freekeys); count 0 and null when empty. */
kro_int dictionary_getkeys(t_dictionary *x, kro_int *count, t_symbol ***keys);
void dictionary_freekeys(t_dictionary *x, kro_int count, t_symbol **keys);
/* fn(entry, arg) for every entry in insertion order; fn may delete entries. */
void dictionary_funall(t_dictionary *x, method fn, void *arg);

/* ==== Removing (exported) ================================================= */

/* Removes the entry and frees it with its owned value. */
kro_int dictionary_deleteentry(t_dictionary *x, t_symbol *key);
/* Removes the entry without freeing its value: the caller now owns it. */
kro_int dictionary_chuckentry(t_dictionary *x, t_symbol *key);

/* ==== Copying (exported) ================================================== */

/* Appends to dest copies of the entries of src whose keys dest lacks. 0. */
kro_int dictionary_copyunique(t_dictionary *dest, t_dictionary *src);
/* Copies the entries of src named in the null-terminated keys into dest. 0. */
kro_int dictionary_copyentries(t_dictionary *src, t_dictionary *dest, t_symbol **keys);

/* ==== Diagnostics and strings (exported) ================================= */

/* One line per entry, "key: %s, type %ld, value %s", to the console or (to_stdout) standard output. */
void dictionary_dump(t_dictionary *x, kro_int recurse, kro_int to_stdout);

KRO_EXTERN_C_END

#endif /* KRO_DICTIONARY_H */
