// jbpatcherdrop.cpp - dropping a patcher file on an embedded-patcher box in an
// unlocked view: the box offers "Set Patcher", and the drop sets its "name"
// as one undoable edit of the parent patcher.
#include "patcher/jbpatcherdrop.h"

#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/jdrag.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "patcher/jpatchercontroller_internal.h"

using kro_native::as_method;

kro_int jbpatcher_acceptsdrag_unlocked(t_object *x, t_object *drag, t_object *)
{
    if (!jdrag_matchdragrole(drag, gensym("patcher"), 0) && !jdrag_matchdragrole(drag, gensym("helpfile"), 0))
        return 0;
    jdrag_add(drag, x, gensym("drag_replace"), "Set Patcher", nullptr);
    return 1;
}

void jbpatcher_drag_replace(t_object *x, t_object *drag, kro_int item)
{
    t_symbol *name = gensym(jdrag_getitemstring(drag, item, 0, 0));
    t_object *parent = jbox_get_patcher(x);
    auto *c = reinterpret_cast<t_jpatchercontroller *>(parent ? jpatcher_get_controller(parent) : nullptr);
    if (!c) {
        object_attr_setsym(x, gensym("name"), name);
        return;
    }
    t_atom box, value;
    atom_setobj(&box, x);
    atom_setsym(&value, name);
    jpatchercontroller_begintransaction_localized(c, gensym("dragpatcher"));
    jpatchercontroller_setattr(c, 1, &box, gensym("name"), 1, &value);
    jpatchercontroller_endtransaction(c);
}

void jbpatcher_adddropmethods(t_class *c)
{
    class_addmethod(c, as_method(jbpatcher_acceptsdrag_unlocked), "acceptsdrag_unlocked", A_CANT, 0);
    class_addmethod(c, as_method(jbpatcher_drag_replace), "drag_replace", A_CANT, 0);
}
