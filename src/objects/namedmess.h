// namedmess.h - named messages: the hub "through" shared by the send, receive
// and value objects of one name.
//
// A name in use has exactly one hub, an object of the class "through" bound
// to the name's symbol (name->s_thing) from the first send, receive or value
// of the name until the last of them lets go. A receive attaches its own
// outlet to the hub's outlet, so whatever reaches the hub's outlet (from a
// send, or from anything that sends to the object bound to the name) fans out
// to every receive, the receive attached last first. A value object keeps the
// name's shared value in the hub.
//
// Everything here runs on the main thread, except that the hub's outlet and
// the shared value are used on whichever thread delivers a message (the main
// thread or the scheduler's), without a lock.
#pragma once

#include "kro/object.h"
#include "kro/outlet.h"

KRO_EXTERN_C_BEGIN

// The hub of one name.
typedef struct through {
    t_object t_ob;       // header; its outlet list holds t_out only
    t_symbol *t_name;    // the name; its s_thing is this hub while the hub lives
    kro_int t_refcount;  // send, receive and value objects holding the hub
    t_atom *t_data;      // the shared value (t_count atoms), or null; owned (sysmem block)
    int16_t t_count;     // atoms in t_data
    t_outlet *t_out;     // the one outlet (any message); every receive's outlet hangs on it
} t_through;

/* ==== The hub ================================================================ */

// The class variables (method-list head entries, null until the first
// instance is made). An object x is a hub when its class is "through":
// x->o_messlist == *through_getclass() + 1 (through_ishub tests exactly that).
t_messlist **through_getclass(void);
t_messlist **send_getclass(void);
t_messlist **receive_getclass(void);
t_messlist *receive_getmesslist(void);
t_messlist **value_getclass(void);

// Non-zero when x (may be null) is a hub.
kro_int through_ishub(t_object *x);
// The hub bound to name, or null when the name is unbound or bound to
// something else. Not a new reference.
t_through *through_lookup(t_symbol *name);

// A new hub bound to name: reference count 0, no shared value, one outlet.
// Null when it cannot be made. The caller takes the reference.
t_through *through_new(t_symbol *name);
// Replaces the shared value's storage by room for n atoms (contents undefined
// until written) and sets the count to n; n 0 frees the storage. Returns 0,
// or -1 when memory runs out (the hub then holds no value).
kro_int through_newdata(t_through *x, kro_int n);
// The double-click menu of the hub's send, receive and value objects. Main thread.
void through_dblclick(t_through *x);

/* ==== Creators (registry entries) ============================================ */
/* Each returns the new object (caller owns it), or null after posting why. */

// "send", "s": one required name.
void *send_new(t_symbol *name);
// "receive", "r": the name, or the empty symbol for an unassigned receive.
void *receive_new(t_symbol *name);
// "value", "v": the name, then optionally the value to share.
void *value_new(t_symbol *s, kro_int ac, t_atom *av);

KRO_EXTERN_C_END
