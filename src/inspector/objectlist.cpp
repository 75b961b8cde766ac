// objectlist.cpp - the inspector's object lists and its questions about one
// attribute of one object (label, style, frozen state, text of the value).
//
// Invariant: a list's block holds exactly count pointers and is null when the
// count is 0; a list never frees its objects. Main thread only.
#include "inspector/objectlist.h"

#include <cstring>
#include <string>
#include <vector>

#include "inspector/jinspector_internal.h"
#include "kro/symbol.h"
#include "kro/attrargs.h"
#include "kro/atomformat.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/defaults.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "shell/krowindow.h"
#include "kernel/symname.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jbox_internal.h"
#include "settings/defaults_internal.h"
#include "obex/dictext_internal.h"
#include "obex/attrattr_internal.h"

using kro_native::as_method;

namespace {

// Holds ordered lists of object pointers and answers questions about their attributes. Questions
// about a list go either to its first object, through FIRST_OR, or to its members through any_of
// and all_of, while changes run over the whole list. The per-object answers come mostly from
// attributes of the attribute, read by attrattr_sym and attrattr_long. Lists come from alloc_list,
// which makes the class on first use. The pointers are not checked when used, so an object must be
// taken out with objectlist_remove before it is freed.
t_class *s_objectlist_class = nullptr;
// Handed out by object_attr_gettext_frozen with length 0 when there is no text. It is static
// storage and must not be freed; a length above 0 marks a real text.
char s_empty_text[1] = "";

// The free method of the class, run by object_free. It releases the block of pointers and leaves
// the objects alone.
void objectlist_free(t_objectlist *x)
{
    if (x->objects)
        sysmem_freeptr(x->objects);
    x->objects = nullptr;
    x->count = 0;
}

void make_objectlist_class()
{
    if (s_objectlist_class)
        return;
    // No constructor is given, because alloc_list allocates and fills the instance itself.
    s_objectlist_class =
        class_new("objectlist", nullptr, as_method(objectlist_free), sizeof(t_objectlist), nullptr, 0);
}

// An object the registry knows.
bool live_registered(void *p)
{
    t_symbol *ns = nullptr, *name = nullptr;
    return p && object_findregisteredbyptr(&ns, &name, p) == 0;
}

// Value of one attribute of the attribute, such as its "label" or "style". Null stands for
// missing, empty and not a symbol alike, so callers cannot tell these apart.
t_symbol *attrattr_sym(t_object *x, t_symbol *name, const char *which)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    t_symbol *s = nullptr;
    if (object_attr_attr_getvalueof(x, name, sym(which), &ac, &av) == 0 && ac > 0 && av && av[0].a_type == A_SYM)
        s = av[0].a_w.w_sym;
    sysmem_freeptr(av);
    return s;
}

kro_int attrattr_long(t_object *x, t_symbol *name, const char *which)
{
    // Existence is tested first, so a missing mark reads as 0. That is how the yes/no questions
    // below answer for attributes that do not carry the mark.
    return object_attr_attr_get(x, name, sym(which)) ? object_attr_attr_getlong(x, name, sym(which)) : 0;
}

t_symbol *attr_type(t_object *attr)
{
    return attr ? static_cast<t_symbol *>(object_method(attr, sym("gettype"))) : nullptr;
}

kro_int attr_size(t_object *attr)
{
    // object_method returns a pointer-sized value, so the number is taken back out of the pointer
    // through kro_word.
    return attr ? kro_int(reinterpret_cast<kro_word>(object_method(attr, sym("getsize")))) : 0;
}

// Same count and equal atoms in the same order; two empty lists are equal.
bool atoms_equal(kro_int ac, const t_atom *av, kro_int bc, const t_atom *bv)
{
    if (ac != bc)
        return false;
    for (kro_int i = 0; i < ac; i++)
        if (!atom_equal(&av[i], &bv[i]))
            return false;
    return true;
}

// Returns null when memory runs out. A count of 0 gives a valid list with a null block.
t_objectlist *alloc_list(kro_int count)
{
    make_objectlist_class();
    auto *x = static_cast<t_objectlist *>(object_alloc(s_objectlist_class));
    if (!x)
        return nullptr;
    // Both fields are set before the block is requested, because object_free on the failure path
    // runs objectlist_free, which reads them.
    x->count = 0;
    x->objects = nullptr;
    if (count > 0) {
        // Cleared memory, so slots the caller does not fill are null.
        x->objects = static_cast<t_object **>(sysmem_newptrclear(count * kro_int(sizeof(t_object *))));
        if (!x->objects) {
            object_free(x);
            return nullptr;
        }
        // Set once the block exists, so count does not promise slots that are not there.
        x->count = count;
    }
    return x;
}

}  // namespace

// ==== Lists ==================================================================

t_objectlist *objectlist_new(kro_int count, t_object **objects)
{
    // A negative count is treated as 0. With a count but no objects the slots stay null.
    t_objectlist *x = alloc_list(count < 0 ? 0 : count);
    if (x && objects)
        for (kro_int i = 0; i < x->count; i++)
            x->objects[i] = objects[i];
    return x;
}

t_objectlist *objectlist_new_fromatoms(kro_int ac, const t_atom *av, kro_int islong)
{
    // Addresses written as numbers cannot be told from made-up ones without
    // reading through them: they make no list. Object atoms must name
    // registered objects (a dictionary parsed from a file is not one).
    std::vector<t_object *> objects;
    for (kro_int i = 0; i < ac && av; i++) {
        void *p = !islong && av[i].a_type == A_OBJ ? av[i].a_w.w_obj : nullptr;
        // One bad atom refuses the whole list instead of shortening it. With islong set, the first
        // atom already fails; with no atoms at all the result is an empty list, not null.
        if (!live_registered(p))
            return nullptr;
        objects.push_back(static_cast<t_object *>(p));
    }
    return objectlist_new(kro_int(objects.size()), objects.data());
}

// The objects inside the boxes, in the same order and with the same count. A null list counts as 0
// and gives an empty one, so boxes is not read in the loop.
t_objectlist *objectlist_fromboxobjectlist(t_objectlist *boxes)
{
    t_objectlist *x = alloc_list(objectlist_count(boxes));
    for (kro_int i = 0; x && i < x->count; i++)
        x->objects[i] = jbox_get_object(boxes->objects[i]);
    return x;
}

t_object *objectlist_getfirst(t_objectlist *x) { return x && x->count > 0 ? x->objects[0] : nullptr; }
kro_int objectlist_count(t_objectlist *x) { return x ? x->count : 0; }

kro_int objectlist_same(t_objectlist *x, t_objectlist *other)
{
    return x && other && objectlist_sameobjects(x, other->count, other->objects);
}

// Position by position: the same objects in another order do not count as the same.
// objectlist_matchlist is the test that ignores order.
kro_int objectlist_atom_sameobjects(t_objectlist *x, kro_int ac, const t_atom *av)
{
    if (!x || x->count != ac)
        return 0;
    for (kro_int i = 0; i < ac; i++)
        if (atom_getobj(&av[i]) != x->objects[i])
            return 0;
    return 1;
}

kro_int objectlist_sameobjects(t_objectlist *x, kro_int count, t_object **objects)
{
    if (!x || x->count != count)
        return 0;
    for (kro_int i = 0; i < count; i++)
        if (objects[i] != x->objects[i])
            return 0;
    return 1;
}

kro_int objectlist_contains(t_objectlist *x, t_object *o)
{
    for (kro_int i = 0; x && i < x->count; i++)
        if (x->objects[i] == o)
            return 1;
    return 0;
}

// Looks up each given object after comparing the counts, so {b, a} matches {a, b}. This is a true
// set comparison as long as objects holds no duplicates: {a, a} also matches {a, b}.
kro_int objectlist_matchlist(t_objectlist *x, kro_int count, t_object **objects)
{
    if (!x || x->count != count)
        return 0;
    for (kro_int i = 0; i < count; i++)
        if (!objectlist_contains(x, objects[i]))
            return 0;
    return 1;
}

kro_int objectlist_sameclass(t_objectlist *x)
{
    if (!x || x->count == 0)
        return 0;
    // Class names are symbols, so comparing pointers is enough. An empty list was answered with 0
    // above, which lets objectlist_classname read objects[0] without its own check.
    t_symbol *first = object_classname(x->objects[0]);
    for (kro_int i = 1; i < x->count; i++)
        if (object_classname(x->objects[i]) != first)
            return 0;
    return 1;
}

t_symbol *objectlist_classname(t_objectlist *x)
{
    return objectlist_sameclass(x) ? object_classname(x->objects[0]) : nullptr;
}

// The class name to show: for a box, that of the object inside it. The box's own name is used when
// it has no separate inner object or when its inspectbox flag is set.
static t_symbol *object_name_of(t_object *o)
{
    if (jbox_isjbox(o)) {
        auto *b = reinterpret_cast<t_jbox *>(o);
        t_object *inside = jbox_get_object(o);
        if (inside && inside != o && !b->inspectbox)
            return object_classname(inside);
    }
    return object_classname(o);
}

// Null for an empty list and a fixed phrase for mixed names, so a result is not necessarily a
// class. objectlist_classname answers null for mixed lists and does not look inside boxes.
t_symbol *objectlist_objectname(t_objectlist *x)
{
    if (!x || x->count == 0)
        return nullptr;
    t_symbol *first = object_name_of(x->objects[0]);
    for (kro_int i = 1; i < x->count; i++)
        if (object_name_of(x->objects[i]) != first)
            return sym("multiple objects");
    return first;
}

void objectlist_remove(t_objectlist *x, t_object *o)
{
    if (!x)
        return;
    // The search runs to the end, so of duplicates the last one goes. An object that is not in the
    // list changes nothing.
    kro_int at = -1;
    for (kro_int i = 0; i < x->count; i++)
        if (x->objects[i] == o)
            at = i;
    if (at < 0)
        return;
    // Closes the gap and keeps the order: {a, b, c} without b becomes {a, c}. The block is not
    // made smaller; count alone tells how many slots are valid.
    for (kro_int i = at; i + 1 < x->count; i++)
        x->objects[i] = x->objects[i + 1];
    // Dropping the block with the last object keeps the rule that an empty list has a null block.
    if (--x->count == 0) {
        sysmem_freeptr(x->objects);
        x->objects = nullptr;
    }
}

// Registers and attaches in one call, so the listener hears the notifications of the objects.
// objectlist_detach ends this.
void objectlist_attach(t_objectlist *x, t_object *listener)
{
    for (kro_int i = 0; x && i < x->count; i++)
        object_attach_byptr_register(listener, x->objects[i], sym("box"));
}

// Works on the present contents: an object taken out earlier by objectlist_remove is not detached
// here.
void objectlist_detach(t_objectlist *x, t_object *listener)
{
    for (kro_int i = 0; x && i < x->count; i++)
        object_detach_byptr(listener, x->objects[i]);
}

// The array belongs to the caller, who frees it with sysmem_freeptr as objectlist_apply does. An
// empty list is no error and gives count 0 and a null array.
kro_int objectlist_toatoms(t_objectlist *x, kro_int *ac, t_atom **av)
{
    if (!ac || !av)
        return KRO_ERR_GENERIC;
    *ac = 0;
    *av = nullptr;
    kro_int n = objectlist_count(x);
    if (n == 0)
        return KRO_ERR_NONE;
    char alloc = 0;
    if (atom_alloc_array(n, ac, av, &alloc) != 0)
        return KRO_ERR_OUT_OF_MEMORY;
    for (kro_int i = 0; i < n; i++)
        atom_setobj(&(*av)[i], x->objects[i]);
    *ac = n;
    return KRO_ERR_NONE;
}

void objectlist_notify(t_objectlist *x, t_symbol *msg, void *data)
{
    for (kro_int i = 0; x && i < x->count; i++)
        object_notify(x->objects[i], msg, data);
}

void objectlist_show(t_objectlist *x)
{
    if (x && x->count)
        object_show(x->count, x->objects);
}

// Goes to the first object alone, with three arguments passed on unchanged; null when the list is
// empty.
void *objectlist_method_cta(t_objectlist *x, t_symbol *msg, void *a, void *b, void *c)
{
    t_object *first = objectlist_getfirst(x);
    return first ? object_method(first, msg, a, b, c) : nullptr;
}

// ==== Attribute answers of the list ==========================================

t_object *objectlist_attr_get(t_objectlist *x, t_symbol *name)
{
    t_object *first = objectlist_getfirst(x);
    return first ? object_attr_get(first, name) : nullptr;
}

kro_int objectlist_attr_getvalueof(t_objectlist *x, t_symbol *name, kro_int *ac, t_atom **av)
{
    t_object *first = objectlist_getfirst(x);
    return first ? object_attr_getvalueof(first, name, ac, av) : KRO_ERR_GENERIC;
}

double objectlist_attr_getfloat(t_objectlist *x, t_symbol *name)
{
    t_object *first = objectlist_getfirst(x);
    // The trip through float cuts the value to single precision: 0.1 comes back as about
    // 0.1000000015.
    return first ? double(float(object_attr_getfloat(first, name))) : 0;
}

t_symbol *objectlist_attr_getsym(t_objectlist *x, t_symbol *name)
{
    t_object *first = objectlist_getfirst(x);
    return first ? object_attr_getsym(first, name) : nullptr;
}

char objectlist_attr_getchar(t_objectlist *x, t_symbol *name)
{
    t_object *first = objectlist_getfirst(x);
    return first ? object_attr_getchar(first, name) : 0;
}

// Expands to a declaration and a return, so it must be the whole body of a function whose list
// parameter is called x. The call may use first and is evaluated only when there is one; otherwise
// the fallback is returned.
#define FIRST_OR(fallback, call)                                                                                       \
    t_object *first = objectlist_getfirst(x);                                                                          \
    return first ? call : fallback

t_symbol *objectlist_attr_getlabel(t_objectlist *x, t_symbol *name) { FIRST_OR(name, object_attr_getlabel(first, name)); }
kro_int objectlist_attr_disabled(t_objectlist *x, t_symbol *name) { FIRST_OR(0, object_attr_disabled(first, name)); }
kro_int objectlist_attr_usercanset(t_objectlist *x, t_symbol *name) { FIRST_OR(0, object_attr_usercanset(first, name)); }
kro_int objectlist_attr_instanceattr(t_objectlist *x, t_symbol *name)
{
    FIRST_OR(0, object_attr_instanceattr(first, name));
}
kro_int objectlist_attr_numeric(t_objectlist *x, t_symbol *name) { FIRST_OR(0, object_attr_numeric(first, name)); }
t_symbol *objectlist_attr_geteditortype(t_objectlist *x, t_symbol *name)
{
    FIRST_OR(nullptr, object_attr_geteditortype(first, name));
}
kro_int objectlist_attr_getenumvals(t_objectlist *x, t_symbol *name, kro_int *ac, t_atom **av)
{
    FIRST_OR(KRO_ERR_GENERIC, object_attr_getenumvals(first, name, ac, av));
}
kro_int objectlist_params_purgeable(t_objectlist *x, t_symbol *name)
{
    FIRST_OR(0, object_attr_params_purgeable(first, name));
}
kro_int objectlist_attr_gettext(t_objectlist *x, t_symbol *name, kro_int *len, char **text)
{
    FIRST_OR(KRO_ERR_GENERIC, object_attr_gettext(first, name, len, text));
}
kro_int objectlist_attr_gettext_frozen(t_objectlist *x, t_symbol *name, kro_int *len, char **text)
{
    FIRST_OR(KRO_ERR_GENERIC, object_attr_gettext_frozen(first, name, 1, len, text));
}
kro_int objectlist_attr_getunits(t_objectlist *x, t_symbol *name, char *buf, kro_int len)
{
    FIRST_OR(KRO_ERR_GENERIC, object_attr_getunits(first, name, buf, len));
}
#undef FIRST_OR

// Copies the "units" symbols of the first object's attribute into a new array that the caller
// frees. On an error return count is 0 and units is left untouched.
kro_int objectlist_attr_getunitsyms(t_objectlist *x, t_symbol *name, kro_int *count, t_symbol ***units)
{
    if (count)
        *count = 0;
    t_object *first = objectlist_getfirst(x);
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (!first || !count || !units ||
        object_attr_attr_getvalueof(first, name, sym("units"), &ac, &av) != 0 || ac <= 0) {
        sysmem_freeptr(av);
        return KRO_ERR_GENERIC;
    }
    *units = static_cast<t_symbol **>(sysmem_newptr(ac * kro_int(sizeof(t_symbol *))));
    for (kro_int i = 0; *units && i < ac; i++)
        (*units)[(*count)++] = atom_getsym(&av[i]);
    sysmem_freeptr(av);
    return KRO_ERR_NONE;
}

// 1 at the first object that passes; a null or empty list gives 0.
template <class F> static kro_int any_of(t_objectlist *x, F f)
{
    for (kro_int i = 0; x && i < x->count; i++)
        if (f(x->objects[i]))
            return 1;
    return 0;
}

// A null or empty list gives 0 here, not the usual "true for nothing", so an empty selection is
// not reported as frozen or saveable.
template <class F> static kro_int all_of(t_objectlist *x, F f)
{
    if (!x || x->count == 0)
        return 0;
    for (kro_int i = 0; i < x->count; i++)
        if (!f(x->objects[i]))
            return 0;
    return 1;
}

kro_int objectlist_attr_anyfrozen(t_objectlist *x, t_symbol *name)
{
    return any_of(x, [name](t_object *o) { return object_attr_frozen(o, name) != 0; });
}

kro_int objectlist_attr_allfrozen(t_objectlist *x, t_symbol *name)
{
    return all_of(x, [name](t_object *o) { return object_attr_frozen(o, name) != 0; });
}

kro_int objectlist_attr_anyfrozen_deviating(t_objectlist *x, t_symbol *name)
{
    // Deviating means that the object is frozen but its present value differs from the frozen one.
    // frozen_comparevalue also answers 0 when either value is empty, so that counts as deviating
    // too.
    return any_of(x, [name](t_object *o) { return object_attr_frozen(o, name) && !frozen_comparevalue(o, name); });
}

kro_int objectlist_attr_allsaveable(t_objectlist *x, t_symbol *name)
{
    return all_of(x, [name](t_object *o) { return object_attr_saveable(o, name) != 0; });
}

kro_int objectlist_attr_hasdefault(t_objectlist *x, t_symbol *name)
{
    // Written out instead of using all_of, and it answers differently: a null or empty list gives
    // 1.
    for (kro_int i = 0; x && i < x->count; i++)
        if (!object_attr_hasdefault(x->objects[i], name))
            return 0;
    return 1;
}

kro_int objectlist_attr_hasdefault_deviating(t_objectlist *x, t_symbol *name)
{
    return any_of(x,
                  [name](t_object *o) { return object_attr_hasdefault(o, name) && !defaults_comparevalue(o, name); });
}

// ==== Changing every object ==================================================

kro_int objectlist_attr_setvalueof(t_objectlist *x, t_symbol *name, kro_int ac, t_atom *av)
{
    // Returned unchanged for an empty list; otherwise the result is that of the last object,
    // whatever the earlier ones gave.
    kro_int result = KRO_ERR_GENERIC;
    for (kro_int i = 0; x && i < x->count; i++) {
        t_object *o = x->objects[i];
        // A patcher's attributes are set through its controller when it has one; other objects,
        // and a patcher without a controller, are set directly.
        if (object_classname(o) == sym("jpatcher")) {
            auto *c = reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(o));
            result = c ? jpatchercontroller_setpatcherattr(c, name, ac, av) : object_attr_setvalueof(o, name, ac, av);
        } else {
            result = object_attr_setvalueof(o, name, ac, av);
        }
    }
    return result;
}

kro_int objectlist_setattr(t_objectlist *x, t_symbol *name, t_object *controller, kro_int ac, t_atom *av)
{
    kro_int result = KRO_ERR_GENERIC;
    auto *c = reinterpret_cast<t_jpatchercontroller *>(controller);
    // Without a controller nothing is changed and the generic error is returned. Each object goes
    // to the controller as a list of one atom, and the last result is returned.
    for (kro_int i = 0; c && x && i < x->count; i++) {
        t_atom one;
        atom_setobj(&one, x->objects[i]);
        result = jpatchercontroller_setattr(c, 1, &one, name, ac, av);
    }
    return result;
}

void objectlist_attr_setunits(t_objectlist *x, t_symbol *name, t_symbol *units)
{
    for (kro_int i = 0; x && i < x->count; i++)
        object_attr_setunits(x->objects[i], name, units);
}

void objectlist_freeze(t_objectlist *x, t_symbol *name, kro_int freeze)
{
    for (kro_int i = 0; x && i < x->count; i++)
        object_attr_freeze(x->objects[i], name, freeze);
}

void objectlist_attr_settofrozenvalue(t_objectlist *x, t_symbol *name)
{
    // Objects on which the attribute is not frozen are passed over, because they have no frozen
    // value to go back to.
    for (kro_int i = 0; x && i < x->count; i++)
        if (object_attr_frozen(x->objects[i], name))
            object_attr_copyfrozenvalue(x->objects[i], name);
}

t_object *objectlist_addattr(t_objectlist *x, t_symbol *name, t_symbol *type, kro_int flags, kro_int ac, t_atom *av)
{
    for (kro_int i = 0; x && i < x->count; i++) {
        t_object *attr = attribute_new(name->s_name, type, flags, nullptr, nullptr);
        // An object to which the attribute cannot be added gets neither the value nor the mark,
        // and the loop goes on with the next.
        if (!attr || object_addattr(x->objects[i], attr) != 0)
            continue;
        // Must follow object_addattr, since the value is set by name on the object. The
        // "instanceattr" mark after it is what object_attr_instanceattr reads later.
        object_attr_setvalueof(x->objects[i], name, ac, av);
        object_attr_addattr_parse(x->objects[i], name->s_name, "instanceattr", sym("long"), 0, "1");
    }
    // The first object's attribute stands for the rest; null when the list is empty.
    return objectlist_attr_get(x, name);
}

void objectlist_deleteattr(t_objectlist *x, t_symbol *name)
{
    for (kro_int i = 0; x && i < x->count; i++)
        object_deleteattr(x->objects[i], name);
}

void objectlist_apply(t_objectlist *x, t_symbol *name, t_dictionary *d)
{
    t_object *first = objectlist_getfirst(x);
    if (!first || !d)
        return;
    // The controller comes from the patcher of the first box and serves the whole list, so the
    // objects are expected to share one patcher. When the first object is not a box, the values
    // are applied without a transaction.
    t_object *patcher = jbox_isjbox(first) ? jbox_get_patcher(first) : nullptr;
    auto *c = patcher ? reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(patcher)) : nullptr;
    if (c) {
        jpatchercontroller_begintransaction_localized(c, sym("pasteattr"));
        kro_int ac = 0;
        t_atom *av = nullptr;
        objectlist_toatoms(x, &ac, &av);
        // The old values must be saved before the loop below overwrites them; otherwise the
        // transaction would record the new ones.
        jpatchercontroller_saveattr(c, jpatchercontroller_toptransaction(c), ac, av, name);
        sysmem_freeptr(av);
    }
    for (kro_int i = 0; i < x->count; i++)
        dictionary_applyattributes(d, x->objects[i], name);
    // Closes what was begun above and runs on the same condition, so begin and end stay paired.
    if (c)
        jpatchercontroller_endtransaction(c);
}

void objectlist_getcommonobjattributes(t_objectlist *x, kro_int *count, t_symbol ***names)
{
    *count = 0;
    *names = nullptr;
    // Demands a single class for the list, so it is enough to look at the first object. Mixed
    // lists, empty lists and patchers give no names.
    t_symbol *cls = objectlist_classname(x);
    if (!cls || cls == sym("jpatcher"))
        return;
    kro_int n = 0;
    t_symbol **all = nullptr;
    object_attr_getnames(x->objects[0], &n, &all);
    // Sized for all n names although fewer may pass the filter; count tells how many are filled.
    // The caller frees the array.
    if (n > 0)
        *names = static_cast<t_symbol **>(sysmem_newptr(n * kro_int(sizeof(t_symbol *))));
    for (kro_int i = 0; *names && i < n; i++)
        if (object_attr_inspectable(x->objects[0], all[i]))
            (*names)[(*count)++] = all[i];
    sysmem_freeptr(all);
}

void objectlist_getcommonboxattributes(t_objectlist *x, kro_int *count, t_symbol ***names)
{
    *count = 0;
    *names = nullptr;
    t_object *first = objectlist_getfirst(x);
    kro_int n = 0;
    t_symbol **all = nullptr;
    if (!first || object_attr_getnames(first, &n, &all) != 0 || n <= 0) {
        sysmem_freeptr(all);
        return;
    }
    *names = static_cast<t_symbol **>(sysmem_newptr(n * kro_int(sizeof(t_symbol *))));
    for (kro_int i = 0; *names && i < n; i++) {
        bool excluded = false;
        // The names come from the first object. A single object is tested itself (k from 0); with
        // several, the test starts at the second and a name survives when those others have it
        // too.
        for (kro_int k = x->count == 1 ? 0 : 1; k < x->count && !excluded; k++) {
            t_object *o = x->objects[k];
            // An attribute marked "unique" is dropped as soon as there is more than one object,
            // since one value cannot be meant for several.
            excluded = !object_attr_get(o, all[i]) || !object_attr_inspectable(o, all[i]) ||
                       (x->count > 1 && object_attr_unique(o, all[i]));
        }
        if (!excluded)
            (*names)[(*count)++] = all[i];
    }
    sysmem_freeptr(all);
}

// ==== Questions about one attribute of one object ============================

t_symbol *object_attr_getlabel(t_object *x, t_symbol *name)
{
    t_symbol *label = attrattr_sym(x, name, "label");
    // Without a label the attribute's name is shown, so the result can be used directly as a
    // caption.
    if (!label || label == sym(""))
        return name;
    // A label of several words is kept as one quoted symbol: shown without the quotes.
    size_t n = strlen(label->s_name);
    // The length test keeps a lone quote as it is and prevents n - 2 from wrapping around. The 11
    // characters "Font Size" with their quotes become the 9 between them.
    if (n >= 2 && label->s_name[0] == '"' && label->s_name[n - 1] == '"')
        return gensym(std::string(label->s_name + 1, n - 2).c_str());
    return label;
}

// Can be read by the user, is not an alias and is not marked invisible. The two functions that
// collect common attributes use this as their filter.
kro_int object_attr_inspectable(t_object *x, t_symbol *name)
{
    return object_attr_usercanget(x, name) && !attrattr_sym(x, name, "alias") &&
           attrattr_long(x, name, "invisible") == 0;
}

kro_int object_attr_disabled(t_object *x, t_symbol *name) { return attrattr_long(x, name, "disabled"); }
kro_int object_attr_frozen(t_object *x, t_symbol *name) { return attrattr_long(x, name, "frozen"); }
kro_int object_attr_jboxattr(t_object *x, t_symbol *name) { return attrattr_long(x, name, "jboxattr"); }
kro_int object_attr_instanceattr(t_object *x, t_symbol *name) { return attrattr_long(x, name, "instanceattr"); }

kro_int object_attr_unique(t_object *x, t_symbol *name)
{
    return object_attr_get(x, name) && attrattr_long(x, name, "unique") != 0;
}

kro_int object_attr_saveable(t_object *x, t_symbol *name)
{
    // Returns the first non-zero mark as it is, not turned into 1, so callers should test for
    // non-zero.
    for (const char *which : {"save", "jboxattr", "selfsave"})
        if (kro_int v = attrattr_long(x, name, which))
            return v;
    return 0;
}

kro_int object_attr_params_purgeable(t_object *x, t_symbol *name)
{
    t_symbol *enable = sym("parameter_enable");
    // parameter_enable itself is excluded: it is the switch that decides about the others. Objects
    // without that switch have nothing to purge.
    if (!object_attr_get(x, name) || name == enable || !object_attr_get(x, enable))
        return 0;
    return object_attr_getlong(x, enable) == 0 && attrattr_sym(x, name, "category") == sym("Parameter");
}

// 2 for a floating-point type, 1 for char or long, 0 for the rest. An attribute with several
// values, such as a colour of four, gives 0 whatever its type.
kro_int object_attr_numeric(t_object *x, t_symbol *name)
{
    t_object *attr = object_attr_get(x, name);
    if (!attr || attr_size(attr) > 1)
        return 0;
    t_symbol *type = attr_type(attr);
    if (type == sym("float64") || type == sym("float32"))
        return 2;
    return type == sym("char") || type == sym("long") ? 1 : 0;
}

t_symbol *object_attr_geteditortype(t_object *x, t_symbol *name)
{
    if (!object_attr_attr_get(x, name, sym("style")))
        return nullptr;
    t_symbol *style = attrattr_sym(x, name, "style");
    if (!style)
        return nullptr;
    // When the style names no editor, the type decides. The size is tested first: a float64
    // attribute of size 4 is edited as "text", one of size 1 as "flonum".
    if (style == sym("")) {
        t_object *attr = object_attr_get(x, name);
        t_symbol *type = attr_type(attr);
        if (attr_size(attr) > 1 || type == sym("atom") || type == sym("symbol"))
            style = sym("text");
        else if (type == sym("float32") || type == sym("float64"))
            style = sym("flonum");
        else if (type == sym("char") || type == sym("long"))
            style = sym("number");
        else
            style = sym("text");
    }
    // The two font size attributes get their own editor, but only in place of "enum"; another
    // style set on them is kept.
    if (style == sym("enum") && (name == sym("fontsize") || name == sym("default_fontsize")))
        style = sym("fontsize");
    return style;
}

kro_int object_attr_hasdefault(t_object *x, t_symbol *name)
{
    // Tests whether a default name is attached, not whether a default value is stored under it.
    return x && name && object_attr_get(x, name) && object_attr_attr_get(x, name, sym("defaultname"));
}

kro_int object_attr_getenumvals(t_object *x, t_symbol *name, kro_int *ac, t_atom **av)
{
    return object_attr_attr_getvalueof(x, name, sym("enumvals"), ac, av);
}

kro_int object_attr_getunits(t_object *x, t_symbol *name, char *buf, kro_int len)
{
    // The object itself writes the units into buf through its method; the status comes back as a
    // pointer and is turned into a number.
    return kro_int(reinterpret_cast<kro_word>(object_method(x, sym("getunitstext"), name, buf, len)));
}

kro_int object_attr_setunits(t_object *x, t_symbol *name, t_symbol *units)
{
    return kro_int(reinterpret_cast<kro_word>(object_method(x, sym("setunitsym"), name, units)));
}

kro_int object_attr_getunitsyms(t_object *x, t_symbol *name, kro_int *count, t_symbol ***units)
{
    return kro_int(reinterpret_cast<kro_word>(object_method(x, sym("getunitsyms"), name, count, units)));
}

kro_int object_attr_gettext(t_object *x, t_symbol *name, kro_int *len, char **text)
{
    return object_attr_gettext_frozen(x, name, 0, len, text);
}

kro_int object_attr_gettext_frozen(t_object *x, t_symbol *name, kro_int frozen, kro_int *len, char **text)
{
    if (!len || !text)
        return KRO_ERR_GENERIC;
    kro_int ac = 0;
    t_atom *av = nullptr;
    kro_int flags = frozen ? 0x41 : 1;
    // The frozen value is a stored copy apart from the present one, so it has its own reader. Both
    // hand over an array that is freed below.
    if (frozen)
        object_attr_getvalueof_frozen(x, name, 1, &ac, &av);
    else
        object_attr_getvalueof(x, name, &ac, &av);
    *len = 0;
    *text = s_empty_text;
    kro_int result = KRO_ERR_NONE;
    // No value is not an error: the caller gets the shared empty text and length 0.
    if (ac <= 0 || !av) {
        sysmem_freeptr(av);
        return result;
    }
    char *out = nullptr;
    kro_int size = 0;
    // A value made of objects has no text of its own, so the owner is asked to write it.
    if (!frozen && av[0].a_type == A_OBJ) {
        result = kro_int(reinterpret_cast<kro_word>(object_method(x, sym("getattrtext"), name, ac, av, &size, &out)));
    } else {
        if (!frozen) {
            // The one-symbol editor shows its text as typed, so this style adds the flag for plain
            // symbols before either writer below runs.
            if (object_attr_geteditortype(x, name) == sym("text_onesymbol"))
                flags |= ATOMTEXT_PLAIN_SYMBOLS;
            // The attribute's own "gettext" comes first. It gets the target and not the atoms in
            // av, so it cannot write a frozen value; that is why the frozen case skips it.
            t_object *attr = object_attr_get(x, name);
            if (attr)
                object_method(attr, sym("gettext"), object_attr_gettarget(x, name), &size, &out, 0, 0, flags);
        }
        // Reached with no text when the value is frozen, when the attribute is missing or when it
        // wrote nothing; the atoms are then formatted directly.
        if (!out) {
            size = 0;
            atom_gettext(ac, av, &size, &out, flags);
        }
    }
    sysmem_freeptr(av);
    // The length counts the closing zero, so "abc" gives 4. It is measured here instead of using
    // size, and the text passes to the caller.
    if (out) {
        *text = out;
        *len = kro_int(strlen(out)) + 1;
    }
    return result;
}

kro_int frozen_comparevalue(t_object *x, t_symbol *name)
{
    kro_int fc = 0, vc = 0;
    t_atom *fv = nullptr, *vv = nullptr;
    object_attr_getvalueof_frozen(x, name, 1, &fc, &fv);
    object_attr_getvalueof(x, name, &vc, &vv);
    // Both values must be present: when either is empty the answer is 0, even if both are. The
    // comparison covers count, order and every atom.
    bool same = fc > 0 && fv && vc > 0 && vv && atoms_equal(fc, fv, vc, vv);
    sysmem_freeptr(fv);
    sysmem_freeptr(vv);
    return same ? 1 : 0;
}

void objectlist_savetabpreference(t_objectlist *x, t_symbol *category)
{
    jinspector_savetab(x, category);
}
