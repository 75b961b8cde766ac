// obex_internal.h - kernel-only shortcuts of the extension tables and the
// registry for freeobject, which knows the object's class already.
//
// Each takes x's class c as object_class(x) gives it and answers exactly as
// the exported call on x would; they only spare the class lookups.
#pragma once

#include "kro/class.h"
#include "kro/obex.h"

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
