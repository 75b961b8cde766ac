// jboxdrop.cpp - boxes as drop targets: whether a box (or the object it
// hands the question to) accepts a drag, its highlight while a drag is over
// it, the drop, the actions a box offers (connect a new message box, apply a
// prototype, send the item's name), and its read-only "droprole".
// Main thread only.
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/atomtext.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jbox.h"
#include "kro/jdrag.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/prototype.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatcher_internal.h"
#include "kernel/binbuf_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

namespace {

// Handles a drag over a box from the first question to the finished drop. jbox_adddragmethods
// binds the handlers to a box class. jbox_acceptsdrag asks the target object whether it takes the
// drag and, for some roles, adds an action to the drag. The enter, exit and drop handlers keep the
// highlight, and the action handlers create and connect a message box, apply a prototype or send
// the item's name. The lock state steers both acceptance and the droprole getter, which reads the
// view that jbox_dragdrop stores in dragview while a drop runs.
t_object *self(t_jbox *b) { return &b->b_ob; }

// A given view decides alone, whatever the patcher's own state. Without a view the patcher
// decides, and a box with neither counts as unlocked.
bool view_locked(t_jbox *b, t_object *view)
{
    if (view)
        return patcherview_get_locked(view) != 0;
    t_object *p = jbox_get_patcher(self(b));
    return p && jpatcher_get_locked(p);
}

// The object that answers for the box: the class's "dragtarget" or the
// presented object.
t_object *drop_target(t_jbox *b, bool locked)
{
    // The class's answer is final: a null from "dragtarget" does not fall back to the presented
    // object, and jbox_acceptsdrag then refuses the drag.
    if (method m = jbox_findmethod(self(b), _common_symbols->s_dragtarget))
        return fn_cast<t_object *(*)(t_object *, kro_int)>(m)(self(b), locked ? 1 : 0);
    return jbox_get_object(self(b));
}

bool has_attr(t_object *o, t_symbol *name) { return o && object_attr_get(o, name) != nullptr; }

// Returns 1 to accept and 0 to refuse, except that the target's own methods pass their result
// through. The first matching role decides: an attribute or prototype drag that fails its test is
// refused without trying the later cases.
kro_int jbox_acceptsdrag(t_jbox *b, t_object *drag, t_object *view)
{
    const bool locked = view_locked(b, view);
    t_object *target = drop_target(b, locked);
    if (!target || !drag)
        return 0;
    // In a locked view only the target's own method counts, so neither the roles below nor their
    // actions are considered.
    if (locked) {
        method m = jbox_findmethod(target, gensym("acceptsdrag_locked"));
        return m ? kro_int(reinterpret_cast<intptr_t>(object_method(target, gensym("acceptsdrag_locked"), drag, view)))
                 : 0;
    }
    if (jdrag_matchdragrole(drag, gensym("attribute"), 1)) {
        kro_int n = 0;
        t_atom *names = nullptr;
        jdrag_attribute_getnames(drag, &n, &names);
        // An empty name list is refused, as there would be nothing to connect.
        bool ok = n > 0;
        for (kro_int i = 0; ok && i < n; i++)
            if (!has_attr(target, atom_getsym(&names[i])))
                ok = false;
        // The box gets a second chance only with the whole list. With names a and b, a target
        // having only a and a box having only b, both loops fail and the drag is refused.
        if (!ok && n > 0 && target != self(b)) {
            ok = true;
            for (kro_int i = 0; ok && i < n; i++)
                if (!has_attr(self(b), atom_getsym(&names[i])))
                    ok = false;
        }
        // The name array belongs to this function once fetched, so it is freed before the refusal
        // below can return.
        if (names)
            sysmem_freeptr(names);
        if (!ok)
            return 0;
        jdrag_add(drag, target, gensym("drag_attr_connectmessage"), "Connect a message box to this object", nullptr);
        return 1;
    }
    if (jdrag_matchdragrole(drag, gensym("prototype"), 1)) {
        t_dictionary *proto = nullptr;
        t_symbol *cls = object_classname(target);
        // The dictionary is fetched only to learn whether the target's class has such a prototype;
        // it is released at once and its content is not read.
        if (prototype_getdictionary(cls, gensym(jdrag_getitemstring(drag, 0, 0, 0)), &proto) != 0 || !proto)
            return 0;
        object_free(proto);
        std::string text = "Apply the ";
        text += jdrag_getitemstring(drag, 0, 0, 0);
        text += " prototype to this object";
        jdrag_add(drag, target, gensym("drag_applyprototype"), text.c_str(), nullptr);
        return 1;
    }
    // An object with this method gives the final answer; the plain file test below is the default
    // for objects without it.
    if (jbox_findmethod(target, gensym("acceptsdrag_unlocked")))
        return kro_int(reinterpret_cast<intptr_t>(object_method(target, gensym("acceptsdrag_unlocked"), drag, view)));
    return jdrag_matchdragrole(drag, gensym("file"), 1) ? 1 : 0;
}

void jbox_dragenter(t_jbox *b, t_object *, t_object *)
{
    b->draghilite = 1;
    jbox_redraw(b);
}

kro_int jbox_dragexit(t_jbox *b, t_object *, t_object *)
{
    b->draghilite = 0;
    jbox_redraw(b);
    return 0;
}

void jbox_dragmove(t_jbox *) {}

kro_int jbox_dragdrop(t_jbox *b, t_object *drag, t_object *view, void *, kro_int x, kro_int y)
{
    // Must be set before the drop is processed, because get_droprole takes the lock state from
    // this view while it is set. It is cleared at the end so later queries use the patcher again.
    b->dragview = view;
    jdrag_process_drop(drag, self(b), view, _common_symbols->s_dropaction, double(x), double(y));
    // The drop also ends the hover, so the exit handler removes the highlight and supplies the
    // result, 0.
    const kro_int result = jbox_dragexit(b, drag, view);
    b->dragview = nullptr;
    return result;
}

// Connects outlet 0 of the new message box to inlet 0 of the box, as one
// undoable edit in the drop's view.
void connect_to(t_jbox *b, t_object *message, t_object *view)
{
    t_object *p = jbox_get_patcher(self(b));
    auto *c = reinterpret_cast<t_jpatchercontroller *>(p ? jpatcher_get_controller(p) : nullptr);
    // A null message is accepted here, which lets jbox_drag_attr_connectmessage pass its result on
    // unchecked.
    if (!c || !message)
        return;
    jpatchercontroller_setpatcherview(c, view);
    jpatchercontroller_connectobjects(c, reinterpret_cast<t_jbox *>(message), 0, b, 0);
    jpatchercontroller_setpatcherview(c, nullptr);
}

t_object *jbox_drag_attr_connectmessage(t_jbox *b, t_object *drag, kro_int index, t_object *view)
{
    // The patcher is handed the drag and not this box, so the box's location has to be put on the
    // drag first.
    jdrag_setboxlocation(drag, self(b));
    t_object *p = jbox_get_patcher(self(b));
    auto *made = p ? static_cast<t_object *>(object_method(p, gensym("drag_attr_dollarargs"), drag,
                                                           reinterpret_cast<void *>(intptr_t(index)), view))
                   : nullptr;
    connect_to(b, made, view);
    return made;
}

t_object *jbox_drag_generic_connectmessage(t_jbox *b, t_object *drag, kro_int, t_object *view, t_symbol *s,
                                           kro_int argc, t_atom *argv)
{
    jdrag_setboxlocation(drag, self(b));
    t_object *made = jdrag_createmessage(drag, view, s, argc, argv);
    if (!made)
        return nullptr;
    connect_to(b, made, view);
    return made;
}

void jbox_drag_applyprototype(t_jbox *b, t_object *drag, kro_int)
{
    std::string name = jdrag_getitemstring(drag, 0, 0, 0);
    if (size_t slash = name.find_last_of('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    // Removes at most one suffix, and never the whole name. For "a/warm.kropat" the slash step
    // leaves "warm.kropat"; its 11 characters exceed the suffix's 7, so it is cut to "warm".
    for (const char *suffix : {".kropat", ".krobin", ".kropatxt", ".json"}) {
        const size_t n = std::char_traits<char>::length(suffix);
        if (name.size() > n && name.compare(name.size() - n, n, suffix) == 0) {
            name.resize(name.size() - n);
            break;
        }
    }
    t_object *p = jbox_get_patcher(self(b));
    auto *c = reinterpret_cast<t_jpatchercontroller *>(p ? jpatcher_get_controller(p) : nullptr);
    if (c)
        jpatchercontroller_applyboxprototype(c, b, gensym(name.c_str()), 0);
}

// Sends s to the box itself with the item's name as its one symbol argument.
void jbox_drag_jbox_message(t_jbox *b, t_object *drag, kro_int, t_object *, t_symbol *s)
{
    if (!s)
        return;
    t_atom a;
    atom_setsym(&a, gensym(jdrag_getitemstring(drag, 0, 0, 0)));
    object_method_typed(self(b), s, 1, &a, nullptr);
}

// Puts the name into a new connected message box instead of sending it, by way of
// jbox_drag_generic_connectmessage with a single atom.
void jbox_drag_jbox_connect(t_jbox *b, t_object *drag, kro_int index, t_object *view, t_symbol *s)
{
    t_atom a;
    atom_setsym(&a, gensym(jdrag_getitemstring(drag, 0, 0, 0)));
    jbox_drag_generic_connectmessage(b, drag, index, view, s, 1, &a);
}

// "droprole": locked, the presented object's "droprole_locked"; unlocked,
// "box" and its "droprole_unlocked".
kro_int get_droprole(t_jbox *b, t_object *, kro_int *ac, t_atom **av)
{
    bool locked = false;
    if (b->dragview)
        locked = patcherview_get_locked(b->dragview) != 0;
    else if (t_object *p = jbox_get_patcher(self(b)))
        locked = jpatcher_get_locked(p) != 0;
    std::vector<t_atom> roles;
    if (!locked) {
        roles.resize(1);
        atom_setsym(&roles[0], gensym("box"));
    }
    t_object *o = jbox_get_object(self(b));
    t_symbol *attr = gensym(locked ? "droprole_locked" : "droprole_unlocked");
    kro_int n = 0;
    t_atom *values = nullptr;
    // The values are copied into roles and their array freed here. Unlocked, an object with two
    // values gives three roles, "box" first.
    if (o && has_attr(o, attr) && object_attr_getvalueof(o, attr, &n, &values) == 0 && values) {
        roles.insert(roles.end(), values, values + n);
        sysmem_freeptr(values);
    }
    char alloc = 0;
    // Reached only when locked, since an unlocked box has at least "box". It reports success with
    // a count of 0 and leaves av untouched.
    if (roles.empty()) {
        *ac = 0;
        return 0;
    }
    if (kro_int err = atom_alloc_array(kro_int(roles.size()), ac, av, &alloc))
        return err;
    for (size_t i = 0; i < roles.size(); i++)
        (*av)[i] = roles[i];
    return 0;
}

kro_int set_droprole(t_jbox *, t_object *, kro_int, t_atom *) { return -1; }

}  // namespace

void jbox_adddragmethods(t_class *c)
{
    const struct {
        const char *name;
        method fn;
    } methods[] = {
        {"acceptsdrag", as_method(jbox_acceptsdrag)},
        {"dragenter", as_method(jbox_dragenter)},
        {"dragexit", as_method(jbox_dragexit)},
        {"dragmove", as_method(jbox_dragmove)},
        {"dragdrop", as_method(jbox_dragdrop)},
        {"drag_attr_connectmessage", as_method(jbox_drag_attr_connectmessage)},
        {"drag_generic_connectmessage", as_method(jbox_drag_generic_connectmessage)},
        {"drag_applyprototype", as_method(jbox_drag_applyprototype)},
        {"drag_jbox_message", as_method(jbox_drag_jbox_message)},
        {"drag_jbox_connect", as_method(jbox_drag_jbox_connect)},
    };
    // Two of these names are also the action symbols that jbox_acceptsdrag adds to the drag, so a
    // rename has to change both places.
    for (const auto &m : methods)
        class_addmethod(c, m.fn, m.name, A_CANT, 0);
    if (t_object *a = attr_offset_array_new("droprole", _common_symbols->s_symbol, 256, 0x202 | ATTR_FLAG_BOXATTR,
                                            as_method(get_droprole), as_method(set_droprole), 0, 0)) {
        class_addattr(c, a);
        jbox_attr_addmetadata(c, "droprole", "invisible", nullptr);  // asked by code, never shown
    }
}
