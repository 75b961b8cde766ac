/*
 * obex.h - object extension tables, the object registry, attaching and notifying.
 *
 * Every object may carry an extension table: a hash table of 7 slots whose
 * spare word holds an extension record (flags, registration, cached "notify"
 * method, and the values of "attributes", "#P", "#B" and "time"). A class
 * with a positive extension offset keeps the table pointer inside each
 * instance at that byte position; a class with offset 0 and the full header
 * keeps it in the first record of the object's inlet list, made as a
 * placeholder inlet of class "obex_container" while the object has no inlet;
 * tiny-header classes with offset 0 have none.
 *
 * On top of it sits the registry: objects register under a name inside a
 * name space, clients attach to a registered object, and object_notify
 * delivers a message to the object itself (when attached to itself), to each
 * client and to the box that holds the object. Registrations are reference
 * counted, and registering a name that an object of the same class holds
 * already hands out that object and frees the one passed in: callers always
 * continue with the object object_register returns.
 *
 * Threads: registry changes (register, unregister, attach, detach) run inside
 * the global critical region (critical_enter(NULL)) and leave it on every
 * path; lookups and notifications take no lock. Extension tables are changed
 * by their object's owner, normally on the main thread.
 */
#ifndef KRO_OBEX_H
#define KRO_OBEX_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* ==== Extension tables (exported) ======================================== */

/* The object's extension table, or null (also for a null object or an object
 * whose first inlet carries anything but a "hashtab"). Not owned. */
t_object *object_obex_get(void *x);

/* Stores the table where x's class keeps it; the object takes ownership.
 * -1 for a null object or a tiny-header class without extension offset. In
 * the first-inlet place: a null table with no inlet gives 0 and changes
 * nothing; a table while the first inlet holds one already posts the error
 * "object_obex_set_sneaky: already existing outlet object %s for %s" and
 * gives -1; a table with no inlet makes the placeholder inlet. A null table
 * clears the place (without freeing what was there). */
kro_int object_obex_set(void *x, t_object *obex);

/* The object's table, made and stored when missing and the class allows one;
 * null otherwise. Not owned. */
t_object *object_obex_enforce(void *x);

/* Looks key up in x's table into *val: -1 when val is null (nothing written)
 * or x has no table (*val = null). "attributes", "#P", "#B" and "time" are
 * answered from the record, with 0 even when the value is null; other keys
 * give 0, or -1 and null when absent. The value is not owned by the caller. */
kro_int object_obex_lookup(void *x, t_symbol *key, t_object **val);

/* Sends the message out of the outlet stored under "dumpout" (the count cut
 * to 16 bits) and answers outlet_anything's result; without such an outlet,
 * object_obex_lookup's result. */
kro_int object_obex_dumpout(void *x, t_symbol *s, kro_int argc, t_atom *argv);

/* object_obex_storeflags with flags 0. */
kro_int object_obex_store(void *x, t_symbol *key, t_object *val);

/* Stores val under key in x's table, made when missing (-1 when x can have
 * none). "#P" and "#B" go into the record only (not owned, 0). Other keys go
 * into the table with hashtab_storeflags (flags as there: 0 the table takes
 * ownership of an object value, 1 reference, 2 plain data, 4 memory block)
 * and its result is the result; "attributes" and "time" are also copied into
 * the record. */
kro_int object_obex_storeflags(void *x, t_symbol *key, t_object *val, kro_int flags);

/* Frees x's extension table and clears its place: the entries "dumpout", "#P"
 * and "#B" are removed without freeing them, the record is freed, then the
 * table, which frees its other values as their flags say. A table without the
 * magic word writes "object_obex_free: <pointer>: bad obex object" to standard
 * output (cpost) and nothing is freed. Called by freeobject. */
void object_obex_free(void *x);

/* Maps key to value in the table stored under kind in x's extension table (a
 * hash table of default size, made on first use; not owned by the caller).
 * The kind table owns value as an object. 0; -2 when an argument is null; -1
 * when a table cannot be made. */
kro_int object_sticky(void *x, t_symbol *kind, t_symbol *key, t_object *value);

/* ==== Registry, attach and notify (exported) ============================= */

/* A fresh unique name, "u" followed by nine digits; names of freed
 * registrations are handed out again once 10,001 of them have collected. */
t_symbol *symbol_unique(void);

/* Registers x under name in name_space (null: "nobox"; null name: a unique
 * name; the empty symbol: unregisters x and returns it). Returns the object
 * that now holds the name, or null. The result may differ from x: when an
 * object of the same class holds the name already, x is freed and the
 * holder's reference count goes up; when an object of another class holds
 * it, x is freed and the result is null. Callers continue with the result
 * only. */
t_object *object_register(t_symbol *name_space, t_symbol *s, void *x);

/* Drops one reference of x's registration: 0 when removed (or when x is not
 * registered), -1 while references remain. At zero the object and its
 * clients hear "free". */
kro_int object_unregister(void *x);

/* The object registered under s in name_space, or null (also for a null or
 * empty name). A null name space is not defaulted. Not owned. */
void *object_findregistered(t_symbol *name_space, t_symbol *s);

/* 0 and x's registration in *name_space (when name_space is not null) and
 * *s; -1 when x is not registered, x is null or s is null. */
kro_int object_findregisteredbyptr(t_symbol **name_space, t_symbol **s, void *x);

/* Attaches client to the object registered under s: the registered object,
 * or null (null client, unregistered name, no memory). A client is held once;
 * attaching the object to itself sets its flag 1 instead. The client is not
 * owned. */
void *object_attach(t_symbol *name_space, t_symbol *s, void *client);

/* Detaches client: 0 when removed (or when the object detaches itself); -1
 * for a null client, an unregistered name, an object without clients or a
 * client that is not attached. Detaching the last client clears flag 4. */
kro_int object_detach(t_symbol *name_space, t_symbol *s, void *client);

/* Attaches client to x by x's registration: 0; -1 with the error
 * "object_attach_byptr: %s is not registered. trying to attach %s" when x is
 * not registered (or -1 when the attach fails). */
kro_int object_attach_byptr(void *client, void *x);

/* Detaches client from x by x's registration: -1 when x is not registered,
 * else 0. */
kro_int object_detach_byptr(void *client, void *x);

/* Registers x in name_space (null: "nobox") under a unique name when it is
 * not registered, then attaches client to it: object_attach_byptr's result. */
kro_int object_attach_byptr_register(void *client, void *x, t_symbol *name_space);

/* Sends message s with data to x itself (flag 1), to each client (flag 4) and
 * to the box that holds x (box classes that are not user-interface classes).
 * Each listener's "notify" method is called with (listener, name, s, x,
 * data). -1 for an invalid object, else 0. Any thread; takes no lock. */
kro_int object_notify(void *x, t_symbol *s, void *data);

/* ==== Kernel only (not exported) ========================================= */

/* Flags of the extension record. */
enum {
    OBEX_FLAG_SELF = 1,        /* attached to itself: it notifies itself */
    OBEX_FLAG_REGISTERED = 2,  /* registered */
    OBEX_FLAG_CLIENTS = 4      /* has clients */
};

/* A null key or "all" deletes x's whole kind table with its values; another
 * key deletes that entry of the kind table. -1 when the table to delete
 * from is missing. */
kro_int object_sticky_clear(void *x, t_symbol *kind, t_symbol *key);

/* The registry record of a name ("reg_object", "nobox"). */
typedef struct reg_object {
    t_object ro_ob;        /* header */
    t_symbol *ro_name;     /* the registered name */
    t_object *ro_object;   /* the registered object; not owned */
    kro_int ro_refcount;   /* references; changed inside the global critical region */
    struct _hashtab *ro_clients; /* client -> client (references, never freed), or null; owned */
} t_reg_object;

/* A pointer-map record ("reg_object_pmap", "nobox"): an object's registration
 * found by its address. */
typedef struct reg_object_pmap {
    t_object rp_ob;          /* header */
    t_object *rp_object;     /* the registered object; not owned */
    t_symbol *rp_name;       /* its name */
    t_symbol *rp_namespace;  /* its name space */
} t_reg_object_pmap;

/* The registry table of a name space, or null; never makes one. Not owned. */
t_object *reg_object_namespace_lookup(t_symbol *name_space);

KRO_EXTERN_C_END

#endif /* KRO_OBEX_H */
