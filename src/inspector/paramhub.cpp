// paramhub.cpp - the parameter hub ("param_hub"): one per top-level patcher
// that holds a registered parameter. It keeps the records of the patcher's
// table in slots indexed by their order, follows the table and the records
// through notifications, passes changes on to its clients (the Parameter
// Objects window) as "param_add", "param_modify" and "param_remove", and owns
// that window.
//
// Invariant: a slot never holds a freed record: a record's "free" empties its
// slot, and gather, add and show skip empty slots. The slots change on the
// main thread only; a change announced on another thread (a value set from the
// scheduler) is handed to the main thread before it reaches the slots or the
// window.
#include <cstring>

#include "inspector/parameter_internal.h"
#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/objnew.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/console.h"
#include "kro/hashtab.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/symname.h"
#include "obex/obex_internal.h"
#include "kernel/console_internal.h"

using kro_native::as_method;

namespace {

t_class *s_hub_class = nullptr;

// Attaches x to o once (a second attach would double every notification).
void attach_once(t_param_hub *x, t_object *o)
{
    object_detach_byptr(x, o);
    object_attach_byptr(x, o);
}

bool in_slots(t_param_hub *x, t_param_object *p)
{
    for (kro_int i = 0; p && i < x->count; i++)
        if (x->slots[i] == p)
            return true;
    return false;
}

void free_slots(t_param_hub *x)
{
    if (x->slots)
        sysmem_freeptr(x->slots);
    x->slots = nullptr;
    x->count = 0;
}

t_param_object **new_slots(kro_int n)
{
    return n > 0 ? static_cast<t_param_object **>(sysmem_newptrclear(n * kro_int(sizeof(t_param_object *))))
                 : nullptr;
}

void modified(t_param_hub *x, t_param_object *p, t_symbol *name, t_object *attr)
{
    if (name == sym("parameter_order"))
        param_hub_gather_parameters(x, x->patcher);
    t_param_modify record{p, name, attr};
    object_notify(x, sym("param_modify"), &record);
}

// A change announced off the main thread, run on it: the record must still
// be one of the hub's.
void *modified_deferred(t_param_hub *x, t_symbol *name, kro_word ac, t_atom *av)
{
    auto *p = ac > 0 ? reinterpret_cast<t_param_object *>(atom_getobj(av)) : nullptr;
    if (in_slots(x, p))
        modified(x, p, name, object_attr_get(p, name));
    return nullptr;
}

void hub_free(t_param_hub *x);

kro_int hub_notify(t_param_hub *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    auto *o = static_cast<t_object *>(sender);
    if (msg == sym("attr_modified") && o && object_classname(o) == sym("param_object")) {
        auto *attr = static_cast<t_object *>(data);
        auto *name = attr ? static_cast<t_symbol *>(object_method(attr, sym("getname"))) : nullptr;
        auto *p = reinterpret_cast<t_param_object *>(o);
        if (!param_on_main_thread()) {
            t_atom a;
            atom_setobj(&a, o);
            defer_low(x, as_method(modified_deferred), name, 1, &a);
        } else {
            modified(x, p, name, attr);
        }
    } else if (msg == sym("hashtab_entry_new") && o && o == x->table) {
        t_object *v = nullptr;
        if (hashtab_lookup(reinterpret_cast<t_hashtab *>(o), static_cast<t_symbol *>(data), &v) == 0 && v) {
            auto *p = reinterpret_cast<t_param_object *>(v);
            param_hub_add_parameter(x, p);
            object_notify(x, sym("param_add"), p);
        }
    } else if (msg == sym("free") && o && o == x->patcher) {
        object_detach_byptr(x, x->patcher);
        object_obex_chuck(x->patcher, sym("_parameter_hub"));
        x->patcher = nullptr;
        object_free(x);
    } else if (msg == sym("free") && o && o == x->window) {
        object_detach_byptr(x, x->window);
        x->window = nullptr;
    } else if (msg == sym("free") && o && o == x->table) {
        object_detach_byptr(x, x->table);
        x->table = nullptr;
    } else if (msg == sym("free") && o && object_classname(o) == sym("param_object")) {
        object_detach_byptr(x, o);
        for (kro_int i = 0; i < x->count; i++)
            if (x->slots[i] == reinterpret_cast<t_param_object *>(o))
                x->slots[i] = nullptr;
        object_notify(x, sym("param_remove"), o);
    }
    return 0;
}

void *hub_new(t_object *top)
{
    auto *x = static_cast<t_param_hub *>(object_alloc(s_hub_class));
    if (!x)
        return nullptr;
    object_register(sym("nobox"), symbol_unique(), x);
    x->patcher = top;
    if (top)
        object_attach_byptr_register(x, top, sym("nobox"));
    param_hub_gather_parameters(x, top);
    return x;
}

// Detaches x from every record of its table (a record with a bad order
// has no slot but is listened to all the same).
void detach_from_table_records(t_param_hub *x)
{
    auto *table = reinterpret_cast<t_hashtab *>(x->table);
    kro_int count = 0;
    t_symbol **keys = nullptr;
    if (table)
        hashtab_getkeys(table, &count, &keys);
    for (kro_int i = 0; i < count; i++) {
        t_object *v = nullptr;
        if (hashtab_lookup(table, keys[i], &v) == 0 && v)
            object_detach_byptr(x, v);
    }
    if (keys)
        sysmem_freeptr(keys);
}

void hub_free(t_param_hub *x)
{
    object_unregister(x);
    for (kro_int i = 0; i < x->count; i++)
        if (x->slots[i])
            object_detach_byptr(x, x->slots[i]);
    detach_from_table_records(x);
    free_slots(x);
    if (x->table)
        object_detach_byptr(x, x->table);
    x->table = nullptr;
    if (x->patcher)
        object_detach_byptr(x, x->patcher);
    x->patcher = nullptr;
    if (t_object *w = x->window) {
        object_detach_byptr(x, w);
        x->window = nullptr;
        object_free(w);
    }
}

void hub_show_window(t_param_hub *x) { param_hub_show_window(x); }

}  // namespace

void param_hub_initclass(void)
{
    if (s_hub_class)
        return;
    t_class *c = class_new("param_hub", as_method(hub_new), as_method(hub_free), sizeof(t_param_hub), nullptr,
                           A_CANT, 0);
    class_addmethod(c, as_method(hub_show_window), "show_window", A_CANT, 0);
    class_addmethod(c, as_method(hub_notify), "notify", A_CANT, 0);
    if (t_object *a = attr_offset_new("count", sym("long"), ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERSET, nullptr, nullptr,
                                      kro_int(offsetof(t_param_hub, count))))
        class_addattr(c, a);
    class_register(sym("nobox"), c);
    s_hub_class = c;
}

t_param_hub *param_hub_new(t_object *toppatcher)
{
    return static_cast<t_param_hub *>(object_new(sym("nobox"), sym("param_hub"), toppatcher));
}

void param_hub_gather_parameters(t_param_hub *x, t_object *patcher)
{
    if (!x || !patcher)
        return;
    auto *table = reinterpret_cast<t_hashtab *>(param_object_findtable(param_object_patcher_to_hashtab_name(patcher)));
    if (!table)
        return;
    kro_int count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(table, &count, &keys);
    if (count > 0) {
        free_slots(x);
        x->slots = new_slots(count);
        x->count = x->slots ? count : 0;
        for (kro_int i = 0; i < count && x->slots; i++) {
            t_object *v = nullptr;
            if (hashtab_lookup(table, keys[i], &v) != 0 || !v)
                continue;
            auto *p = reinterpret_cast<t_param_object *>(v);
            if (p->order >= count || p->order < 0)
                object_error(nullptr, "parameter: bad order in gather");
            else
                x->slots[p->order] = p;
            attach_once(x, v);
        }
    }
    if (keys)
        sysmem_freeptr(keys);
    if (x->table != &table->ob) {
        if (x->table)
            object_detach_byptr(x, x->table);
        x->table = &table->ob;
        object_attach_byptr(x, x->table);
    }
}

void param_hub_add_parameter(t_param_hub *x, t_param_object *p)
{
    if (!x || !p || p->order < 0)
        return;
    kro_int o = p->order, c = x->count;
    kro_int n = o < c ? c : o + 1;
    t_param_object **slots = new_slots(n);
    if (!slots)
        return;
    for (kro_int i = 0; i < c; i++) {
        t_param_object *r = x->slots[i];
        if (r && r->order >= 0 && r->order < n)
            slots[r->order] = r;
    }
    slots[o] = p;
    free_slots(x);
    x->slots = slots;
    x->count = n;
    attach_once(x, &p->ob);
}

void param_hub_show_window(t_param_hub *x)
{
    if (!x)
        return;
    if (x->window) {
        object_method(x->window, sym("front"));
        return;
    }
    x->window = param_hub_window_new(x);
    if (!x->window)
        return;
    object_attach_byptr_register(x, x->window, sym("nobox"));
    kro_int n = 0;
    t_param_object **rows = new_slots(x->count);
    for (kro_int i = 0; rows && i < x->count; i++)
        if (x->slots[i])
            rows[n++] = x->slots[i];
    if (n > 0)
        param_hub_window_addsomerows(x->window, n, rows);
    if (rows)
        sysmem_freeptr(rows);
}

void param_hub_summon(t_object *obj)
{
    t_object *patcher = param_patcher_of(obj);
    if (!patcher)
        return;
    if (t_param_hub *hub = param_hub_of(param_toppatcher_of(obj)))
        param_hub_show_window(hub);
    else
        object_error_obtrusive(nullptr, "parameter: missing parameter hub.");
}
