// krobject.cpp - the object creator: the pseudo-object bound to "#N".
//
// A message to the creator whose selector is a class name makes an object of
// that class. The creator is one object header of the classic class "#N",
// kept in static storage for the life of the process; the instance it was
// copied from is freed at once. Invariant: once m_obj_init has run,
// g_kro_qnewobj and the binding of "#N" point at that header and never change.
#include "kernel/krobject.h"

#include "kro/classic.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/outlet.h"
#include "kro/symbol.h"

using kro_native::fn_cast;

static t_messlist *s_qnew_class = nullptr;  // class variable of "#N" (head entry of its list); main thread
static t_object s_qnewobj = {};             // the creator's header; lives for the process

// Describes "#N": no free function, instances are the header alone.
static void c_qnew(void)
{
    c_new(gensym("#N"), nullptr, sizeof(t_object), 0, 0);
}

void m_obj_init(void)
{
    if (g_kro_qnewobj)
        return;
    auto *instance = static_cast<t_object *>(obj_new(&s_qnew_class, fn_cast<method>(c_qnew)));
    if (!instance) {
        error("couldn't make the object creator");
        return;
    }
    s_qnewobj.o_messlist = instance->o_messlist;
    s_qnewobj.o_magic = instance->o_magic;
    s_qnewobj.o_inlet = nullptr;
    s_qnewobj.o_outlet = nullptr;
    freeobject(instance);
    g_kro_qnewobj = &s_qnewobj;
    gensym("#N")->s_thing = &s_qnewobj;
    dll_initclass();  // connection records, before the first cord
}
