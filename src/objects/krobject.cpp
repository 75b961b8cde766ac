// krobject.cpp - the registry object: the pseudo-object bound to "#N".
//
// A message to the registry object whose selector is an object name makes an
// object of that name (the registry's entries are in objects/builtins.cpp).
// The registry object is one object header of the classic class "#N", kept in
// static storage for the life of the process; the instance it was copied from
// is freed at once. Invariant: once m_obj_init has run, g_kro_qnewobj and the
// binding of "#N" point at that header and never change.
#include "kro/builtins.h"

#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/krocontrol.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kernel/outlet_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/krocontrol_internal.h"
#include "kernel/symbol_internal.h"
#include "objects/builtins_internal.h"

using kro_native::as_method;

static t_object s_qnewobj = {};  // the registry object's header; lives for the process

void m_obj_init(void)
{
    if (g_kro_qnewobj)
        return;
    auto *instance = static_cast<t_object *>(obj_new(qnew_getclass(), as_method(c_qnew)));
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
    krocontrol_init();  // the "kro" object, bound to "kro"
    // Externals find the newest object made by name through this symbol: its
    // bound word is the address of the variable, not an object.
    symbol_bindvalue(_common_symbols->s_g_kro_newest, &g_kro_newest);
    dll_initclass();  // connection records, before the first cord
}
