// inlet.cpp - inlet records (least form: freeing a record).
//
// Invariant: a record stands at most once in its owner's inlet list, and a
// freed record is no longer in it.
#include "kernel/inlet.h"

#include "kro/class.h"
#include "kro/console.h"
#include "kro/obex.h"

// Takes x out of its owner's list; false when it is not there.
static bool unlink_from_owner(t_inlet *x, t_object *owner)
{
    for (t_inlet **link = &owner->o_inlet; *link; link = &(*link)->i_next) {
        if (*link == x) {
            *link = x->i_next;
            x->i_next = nullptr;
            return true;
        }
    }
    return false;
}

void inlet_free(t_inlet *x)
{
    if (!x)
        return;
    if (t_object *carried = x->i_obex) {
        x->i_obex = nullptr;
        obex_free(carried);
    }
    t_object *owner = x->i_owner;
    if (owner && !unlink_from_owner(x, owner))
        bug("inlet: %s: didn't find it", object_classname(owner)->s_name);
}
