/*
 * globalsymbol.h - one object shared under a global name, with reference
 * counting and notification of its clients.
 *
 * A provider binds an object to a name; clients reference the name for the
 * class they expect, are attached to the binding, and hear
 * "globalsymbol_binding" and "globalsymbol_unbinding" (data: the object) from
 * it. A binding is an object of the class "globalsymbol" (in no name space),
 * registered in "nobox" under a unique name; it lives from the first bind or
 * reference of its name until nothing is bound and no client references it.
 * The bound object is not owned: its provider unbinds it before freeing it.
 *
 * Main thread.
 */
#ifndef KRO_GLOBALSYMBOL_H
#define KRO_GLOBALSYMBOL_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* The binding of one global name. */
typedef struct _globalsymbol {
    t_object ob;            /* object header */
    t_symbol *name;         /* the global name */
    t_symbol *classname;    /* the class that objects bound here must have */
    kro_int refcount;       /* clients holding a reference */
    void *reserved;         /* always null */
    t_object *thing;        /* the bound object, or null; not owned */
} t_globalsymbol;

/* The constructor: a binding of name for classname holding thing (count 0),
 * registered under a unique name and entered in the table. unused is not
 * read. Null when it cannot be made. */
t_globalsymbol *globalsymbol_new(t_symbol *name, t_symbol *classname, t_object *thing, kro_int unused);
/* The free method: takes the name out of the table. */
void globalsymbol_free(t_globalsymbol *x);
/* The binding's name ("getname", callable from code). */
t_symbol *globalsymbol_getname(t_globalsymbol *x);

/* ==== Exported ============================================================= */

/* Binds x under name: 0; -1 for an empty name, or with the object error
 * "%s: already bound to a %s" when the name is bound for another class. A
 * binding of x's class takes x as its object and notifies its clients. */
kro_int globalsymbol_bind(t_object *x, const char *name);
/* Unbinds x from name when the binding has x's class: clients hear
 * "globalsymbol_unbinding", and a binding no client references is freed. */
void globalsymbol_unbind(t_object *x, const char *name);
/* Attaches client to the binding of name for classname (made when missing,
 * with nothing bound) and counts the reference -> the bound object, or null
 * (nothing bound, an empty name, or the object error "%s: already bound to a
 * %s" for another class). */
void *globalsymbol_reference(t_object *client, const char *name, const char *classname);
/* Detaches client and drops its reference when the binding has classname; a
 * binding left without references and without an object is freed. */
void globalsymbol_dereference(t_object *client, const char *name, const char *classname);
/* Sends notification with data to the clients of name's binding, if any. */
void globalsymbol_notify(t_object *x, const char *name, t_symbol *notification, void *data);

KRO_EXTERN_C_END

#endif /* KRO_GLOBALSYMBOL_H */
