/*
 * symobject.h - a symbol paired with an object, for use as linked-list items.
 *
 * Class "symobject" ("nobox", no free function: the object it names is not
 * owned). Any thread, like the list that holds it.
 */
#ifndef KRO_SYMOBJECT_H
#define KRO_SYMOBJECT_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* A symbol and an object. */
typedef struct _symobject {
    t_object obj;     /* object header */
    t_symbol *sym;    /* the symbol */
    void *thing;      /* the object (null at creation); not owned */
    kro_int flags;    /* free for the user (0 at creation) */
} t_symobject;

/* ==== Exported ============================================================= */

/* A new pair of sym (the empty symbol for null), no object and flags 0, or
 * null when memory runs out. Caller frees with object_free. */
t_symobject *symobject_new(t_symbol *sym);
/* 1 when x's symbol is sym, else 0: the test for linklist_findfirst. */
kro_int symobject_linklist_match(void *x, void *sym);

KRO_EXTERN_C_END

#endif /* KRO_SYMOBJECT_H */
