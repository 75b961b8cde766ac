// obex_internal.h - kernel-only shortcuts of the extension tables and the
// registry for freeobject, which knows the object's class already.
//
// Each takes x's class c as object_class(x) gives it and answers exactly as
// the exported call on x would; they only spare the class lookups.
#pragma once

#include "kro/class.h"
#include "kro/obex.h"
// Calls of kro/obex.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* A new, empty extension table (a "hashtab" of 7 slots with its record), or
 * null when memory runs out. The caller owns it until it hands it to
 * object_obex_set; free it with obex_free. */
t_object *obex_new(void);

/* Sets (on non-zero) or clears flag 1 of x's record: an object attached to
 * itself hears its own notifications. Setting makes the table when missing.
 * 0, or -1 when x has (and can have) no table. */
kro_int object_obex_autostimulate_set(void *x, kro_int on);

/* Frees a table made by obex_new: its record, then the table as an object.
 * A table without the magic word writes the "bad obex object" line and frees
 * nothing. Null is ignored. Takes ownership. */
void obex_free(t_object *obex);

/* Removes key from x's table without freeing its value: 0, or -1 without a
 * table or key. The record's copies are not cleared. */
kro_int object_obex_chuck(void *x, t_symbol *key);

/* Record access. Each setter returns 0, or -1 when x has no record. */
kro_int object_obex_flags_get(void *x);                 /* 0 without record */
kro_int object_obex_flags_set(void *x, kro_int mask);   /* sets the bits of mask */
kro_int object_obex_flags_clear(void *x, kro_int mask); /* clears the bits of mask */
/* Records x's registration (symbols; null clears). */
kro_int object_obex_registration_set(void *x, t_symbol *name_space, t_symbol *s);
/* 0 and the recorded name space and name (either may be null), or -1 and
 * nulls without record. Out pointers may be null. */
kro_int object_obex_registration_get(void *x, t_symbol **name_space, t_symbol **s);

/* Calls listener's "notify" method with (listener, name, message, sender,
 * data) and passes its result back; 0 when it has none. The method is looked
 * up once and remembered in the listener's record; a listener without record
 * looks it up each time. Any thread. */
kro_word object_obex_notify_fn(void *listener, t_symbol *name, t_symbol *message, void *sender,
                               void *data);

/* Start-up (obex_init): makes and registers the classes "reg_object" and
 * "reg_object_pmap" in "nobox", then the table of registry name spaces and
 * the pointer map; posts "couldn't make registered object namespace" when a
 * table cannot be made. Main thread, once; later calls do nothing. */
void reg_object_init(void);

/* Constructor of "reg_object": name, object, count 1, no clients; null when
 * memory runs out. The caller owns the record. */
t_reg_object *reg_object_new(t_symbol *name, t_object *object);
/* Free function of "reg_object": notifies each client "free" (name = the
 * record's name, sender = its object, data null), then frees the clients
 * table (not the clients). Inside the global critical region. */
void reg_object_free(t_reg_object *x);
/* Constructor of "reg_object_pmap"; null when memory runs out. */
t_reg_object_pmap *reg_object_pmap_new(t_object *object, t_symbol *name, t_symbol *name_space);
/* Free function of "reg_object_pmap": nothing to free. */
void reg_object_pmap_free(t_reg_object_pmap *x);
/* 1 when the record's name, or its object, is the non-null value given. */
kro_int reg_object_symcompare(t_reg_object *x, t_symbol *name);
kro_int reg_object_obcompare(t_reg_object *x, t_object *object);

/* The registry record under s in name_space, or null. Not owned. */
t_reg_object *object_findregistered_regob(t_symbol *name_space, t_symbol *s);
/* The registry record of a registered object, or null. Not owned. */
t_reg_object *reg_object_findbyptr(void *x);

/* Removes a name space's table from the registry without freeing it
 * (chuck) or with its records (delete): 0, or -1 when absent. */
kro_int reg_object_namespace_chuck(t_symbol *name_space);
kro_int reg_object_namespace_delete(t_symbol *name_space);

/* Registers x under the first name of the series name, base[1], base[2]...
 * that is free (base: name's text up to its first "[", at most 255
 * characters). The name used, or null for null arguments or a name space
 * without table. x may be freed as by object_register. */
t_symbol *object_register_unique(t_symbol *name_space, t_symbol *s, void *x);

/* Number of freed unique names waiting for reuse. Any thread. */
kro_int symbol_unique_poolsize(void);
/* Tests only: forgets every freed unique name. */
void symbol_unique_poolclear(void);

KRO_EXTERN_C_END

// Whether x, of class c, has no word that could hold a table: no class, a
// tiny header without an offset, or a class that keeps tables in the first
// inlet while x has none. Then x has no table and no record. Inline: most
// objects freed are of this kind, and the answer needs no call.
inline bool obex_place_empty(const t_object *x, const t_class *c)
{
    return !c || (c->c_obexoffset <= 0 && (c->c_tiny || !x->o_inlet));
}

// What x's extension record says about its registration.
enum class ObexRegistration {
    no_record,     // x has no live table with a record: the pointer map decides
    unregistered,  // the record holds no complete registration
    registered,    // the record names a name space and a name and has OBEX_FLAG_REGISTERED
};

// x's registration as its record tells it (object_obex_registration_get and
// object_obex_flags_get in one look). Any thread.
ObexRegistration obex_registration_known(void *x, t_class *c);

// x's attribute table, as object_obex_lookup of "attributes" finds it, for
// an object of class c; null when x has none. Any thread.
t_object *obex_attributes_known(void *x, t_class *c);

// What object_notify reads of x's extension record before it tells anyone.
struct ObexNotifyView {
    kro_int flags = 0;                // OBEX_FLAG_...
    t_symbol *name_space = nullptr;   // the registered name space, or null
    t_symbol *name = nullptr;         // the registered name, or null
    t_object *box = nullptr;          // "#B", or null
};

// x's flags, registration names and "#B" (object_obex_flags_get,
// object_obex_registration_get and object_obex_lookup of "#B" in one look);
// false, with *view untouched, when x has no record. Any thread.
bool obex_notify_view(void *x, t_class *c, ObexNotifyView *view);

// object_obex_free(x) for an object of class c.
void obex_free_known(void *x, t_class *c);

// object_unregister(x) for an object of class c that is being freed: the
// same result and effects, with the common "not registered" answer found
// without a table lookup.
kro_int registry_unregister_known(t_object *x, t_class *c);

// object_alloc(c) in a block of extra more bytes after the instance, which
// the instance's initialisation leaves as the allocator gave them; freed with
// the object. Null for a negative extra or when memory runs out (objnew.cpp).
void *object_alloc_extra(t_class *c, kro_int extra);
