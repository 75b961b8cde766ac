// inlet.cpp - inlet records: making and freeing them, passing messages
// through them, and their back lists of arriving connections.
//
// Invariants: a record stands at most once in its owner's inlet list; a freed
// record is in no list and no connection leads to it any more (inlet_free
// disconnects what arrives first). Only the first record of an owner's list
// carries the owner's extension table, and a new first record takes it over.
#include "kernel/inlet.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "kernel/callshapes.h"
#include "kernel/outlet_record.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kernel/numconv.h"
#include "kernel/outlet_internal.h"
#include "obex/obex_internal.h"
#include "kernel/inlet_internal.h"
#include "kernel/console_internal.h"
#include "kernel/dispatch_internal.h"

using kro_native::as_method;

namespace {

using t_bang_fn = void *(*)(void *);
using t_long_fn = void *(*)(void *, kro_word);
using t_float_fn = void *(*)(void *, double);
using t_fixfix_fn = void *(*)(void *, kro_word, kro_word);

// A class method as the class table lists it.
struct t_methoddef {
    const char *name;  // selector
    method fn;         // the function
    char t0, t1;       // up to two argument type codes, 0-ended
};

// Bits of i_flags.
enum { INLET_FLAG_EXCLUSIVE = 0x04 };

}  // namespace

static t_class *s_inlet_class = nullptr;  // class "inlet"; made once, never freed
static t_symbol *ps_fixfix = nullptr;     // "fixfix"; made with the class

//==============================================================================
// The class.

t_class *inlet_getclass(void)
{
    static t_class *const c = [] {
        static const t_methoddef methods[] = {
            {"bang", as_method(inlet_bang), 0, 0},
            {"int", as_method(inlet_int), A_LONG, 0},
            {"float", as_method(inlet_float), A_FLOAT, 0},
            {"fixfix", as_method(inlet_fixfix), A_LONG, A_LONG},
            {"list", as_method(inlet_list), A_GIMME, 0},
            {"anything", as_method(inlet_anything), A_GIMME, 0},
            {"checkin", as_method(inlet_checkin), A_CANT, 0},
            {nullptr, nullptr, 0, 0},
        };
        ps_fixfix = gensym("fixfix");
        t_class *k = class_new("inlet", nullptr, as_method(inlet_free), kro_int(sizeof(t_inlet)), nullptr, 0);
        if (!k)
            return k;
        k->c_tiny = 1;
        k->c_flags |= CLASS_FLAG_NOATTRIBUTES;
        for (const t_methoddef *d = methods; d->name; ++d)
            class_addmethod(k, d->fn, d->name, kro_int(d->t0), kro_int(d->t1), 0);
        class_register(_common_symbols->s_nobox, k);
        s_inlet_class = k;
        return k;
    }();
    return c;
}

bool inlet_isrecord(const void *o)
{
    const t_class *c = s_inlet_class;
    auto *x = static_cast<const t_object *>(o);
    return c && x && x->o_magic == OBJ_MAGIC && x->o_messlist == c->c_messlist + 1;
}

bool inlet_isplaceholder(const void *o)
{
    auto *x = static_cast<t_object *>(const_cast<void *>(o));
    return x && x->o_magic == OBJ_MAGIC && object_classname(x) == _common_symbols->s_obex_container;
}

//==============================================================================
// Making inlets.

// Whether owner can hold inlets: a live object with the full header. Posts
// an error naming the caller otherwise.
static bool owner_has_lists(t_object *owner, const char *caller)
{
    if (owner->o_magic != OBJ_MAGIC) {
        error("%s: bad owner %p", caller, static_cast<void *>(owner));
        return false;
    }
    t_class *c = object_class(owner);
    if (!c || c->c_tiny) {
        error("%s: %s: objects of this class have no outlets or inlets", caller, object_classname(owner)->s_name);
        return false;
    }
    return true;
}

// A new unlinked inlet, or null.
static t_inlet *inlet_make(t_object *dest, t_symbol *type, t_symbol *selector)
{
    t_class *c = inlet_getclass();
    auto *x = c ? static_cast<t_inlet *>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->i_dest = dest;
    x->i_owner = nullptr;
    x->i_type = type;
    x->i_method = selector ? getfn(dest, selector) : as_method(nullfn);
    x->i_next = nullptr;
    x->i_backlist = nullptr;
    x->i_flags = 0;
    x->i_obex = nullptr;
    return x;
}

t_inlet *c_inlet_new(t_object *owner, t_object *dest, t_symbol *type, t_symbol *selector)
{
    if (owner && !owner_has_lists(owner, "inlet_new"))
        return nullptr;
    t_inlet *x = inlet_make(dest, type, selector);
    if (!x || !owner)
        return x;
    x->i_owner = owner;
    t_inlet *first = owner->o_inlet;
    if (first && first->i_obex) {
        x->i_obex = first->i_obex;
        first->i_obex = nullptr;
        if (inlet_isplaceholder(first))
            freeobject(reinterpret_cast<t_object *>(first));  // unlinks itself
    }
    x->i_next = owner->o_inlet;
    owner->o_inlet = x;
    return x;
}

// Frees owner's extension placeholder and hands back the table it carried
// (null when the first record is no placeholder).
static t_object *placeholder_take(t_object *owner)
{
    t_inlet *first = owner->o_inlet;
    if (!inlet_isplaceholder(first))
        return nullptr;
    if (first->i_next)
        error("%s: inlet obex_container should be only inlet, but is not", object_classname(owner)->s_name);
    t_object *carried = first->i_obex;
    first->i_obex = nullptr;
    freeobject(reinterpret_cast<t_object *>(first));  // unlinks itself
    return carried;
}

t_inlet *inlet_append(t_object *owner, t_object *dest, t_symbol *type, t_symbol *selector)
{
    if (owner && !owner_has_lists(owner, "inlet_append"))
        return nullptr;
    t_inlet *x = inlet_make(dest, type, selector);
    if (!x || !owner)
        return x;
    x->i_owner = owner;
    t_object *carried = placeholder_take(owner);
    t_inlet **link = &owner->o_inlet;
    while (*link)
        link = &(*link)->i_next;
    *link = x;
    if (carried) {
        // The table belongs to the first record, which is x unless records
        // were left behind the placeholder.
        t_inlet *head = owner->o_inlet;
        if (!head->i_obex)
            head->i_obex = carried;
        else
            obex_free(carried);
    }
    return x;
}

//==============================================================================
// Freeing inlets.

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

// Disconnects every connection that arrives at x.
static void disconnect_all(t_inlet *x)
{
    while (t_dll *b = x->i_backlist) {
        outlet_rm(b->d_source, reinterpret_cast<t_object *>(x));
        if (x->i_backlist == b) {  // no such connection: drop the stray back record
            bug("inlet: %s: back record without connection", object_classname(x->i_owner)->s_name);
            x->i_backlist = b->d_next;
            freeobject(&b->d_ob);
        }
    }
}

void inlet_free(t_inlet *x)
{
    if (!x)
        return;
    disconnect_all(x);
    if (t_object *carried = x->i_obex) {
        x->i_obex = nullptr;
        obex_free(carried);
    }
    t_object *owner = x->i_owner;
    if (owner && !unlink_from_owner(x, owner))
        bug("inlet: %s: didn't find it", object_classname(owner)->s_name);
}

//==============================================================================
// Settings.

void inlet_to(t_inlet *x, t_object *dest)
{
    if (x)
        x->i_dest = dest;
}

void inlet_chain(t_inlet *x)
{
    if (!x)
        return;
    if (!outlet_isrecord(x->i_dest)) {
        error("inlet_chain: the inlet's destination is not an outlet");
        return;
    }
    reinterpret_cast<t_outlet *>(x->i_dest)->o_feeder = x;
}

void inlet_exclusive(t_inlet *x)
{
    if (x)
        x->i_flags |= INLET_FLAG_EXCLUSIVE;
}

//==============================================================================
// Back lists.

kro_int inlet_notify(t_inlet *x, t_outlet *source, t_dll *forward)
{
    if (forward) {
        if (!outlet_isrecord(source)) {
            error("inlet: can only be connected to outlets");
            return -1;
        }
        for (t_dll *b = x->i_backlist; b; b = b->d_next) {
            if (b->d_source == source) {
                bug("inlet_notify: already in table");
                break;
            }
        }
        t_dll *b = dll_new(x->i_backlist);
        if (!b)
            return -1;
        b->d_forward = forward;
        b->d_source = source;
        x->i_backlist = b;
        return 0;
    }
    for (t_dll *b = x->i_backlist; b; b = b->d_next) {
        if (b->d_source == source) {
            if (x->i_backlist == b)
                x->i_backlist = b->d_next;
            freeobject(&b->d_ob);  // its free function unlinks it from its neighbours
            return 0;
        }
    }
    return -1;
}

//==============================================================================
// Messages.

static const char *inlet_type_text(const t_symbol *type) { return type ? type->s_name : ""; }

// The destination's method for an undeclared inlet, or null without destination.
static method dest_method(t_inlet *x, t_symbol *s) { return x->i_dest ? getfn(x->i_dest, s) : nullptr; }

void *inlet_bang(t_inlet *x)
{
    if (!x->i_dest)
        return nullptr;
    if (x->i_type == _common_symbols->s_bang)
        return callshape_cast<t_bang_fn>(x->i_method)(x->i_dest);
    if (x->i_type) {
        object_error(x->i_owner, "inlet: bang: wrong message %s", inlet_type_text(x->i_type));
        return nullptr;
    }
    return callshape_cast<t_bang_fn>(dest_method(x, _common_symbols->s_bang))(x->i_dest);
}

void *inlet_int(t_inlet *x, kro_int n)
{
    if (!x->i_dest)
        return nullptr;
    if (x->i_type == _common_symbols->s_int)
        return callshape_cast<t_long_fn>(x->i_method)(x->i_dest, n);
    if (x->i_type == _common_symbols->s_float)
        return callshape_cast<t_float_fn>(x->i_method)(x->i_dest, double(n));
    if (x->i_type) {
        object_error(x->i_owner, "inlet: int: wrong message or type %s", inlet_type_text(x->i_type));
        return nullptr;
    }
    return callshape_cast<t_long_fn>(dest_method(x, _common_symbols->s_int))(x->i_dest, n);
}

void *inlet_float(t_inlet *x, double f)
{
    if (!x->i_dest)
        return nullptr;
    if (x->i_type == _common_symbols->s_float)
        return callshape_cast<t_float_fn>(x->i_method)(x->i_dest, f);
    if (x->i_type == _common_symbols->s_int)
        return callshape_cast<t_long_fn>(x->i_method)(x->i_dest, kro_truncate(f));
    if (x->i_type) {
        object_error(x->i_owner, "inlet: float: wrong message or type %s", inlet_type_text(x->i_type));
        return nullptr;
    }
    return callshape_cast<t_float_fn>(dest_method(x, _common_symbols->s_float))(x->i_dest, f);
}

void *inlet_fixfix(t_inlet *x, kro_int a, kro_int b)
{
    if (!x->i_dest)
        return nullptr;
    if (x->i_type == ps_fixfix)
        return callshape_cast<t_fixfix_fn>(x->i_method)(x->i_dest, a, b);
    if (x->i_type) {
        object_error(x->i_owner, "inlet: fixfix: wrong message or type %s", inlet_type_text(x->i_type));
        return nullptr;
    }
    return callshape_cast<t_fixfix_fn>(dest_method(x, ps_fixfix))(x->i_dest, a, b);
}

// Calls the cached method of a declared inlet with an atom list: directly
// when its entry takes the list as it comes, else through the typed call of
// its type codes.
static void *call_cached_list(t_inlet *x, t_symbol *s, kro_int ac, t_atom *av)
{
    t_object *d = x->i_dest;
    for (t_messlist *m = d->o_magic == OBJ_MAGIC ? d->o_messlist : nullptr; m && m->m_sym; ++m) {
        if (m->m_fun == x->i_method && m->m_type[0] != A_GIMME)
            return typedmess_fun(d, m, s, ac, av);
        if (m->m_fun == x->i_method)
            break;
    }
    return callshape_cast<t_gimme_fn>(x->i_method)(d, s, ac, av);
}

void *inlet_list(t_inlet *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!x->i_dest)
        return nullptr;
    if (x->i_type == _common_symbols->s_list)
        return call_cached_list(x, _common_symbols->s_list, ac, av);
    if (x->i_type) {
        object_error(x->i_owner, "inlet: list: wrong message or type");
        return nullptr;
    }
    return typedmess(x->i_dest, _common_symbols->s_list, ac, av);
}

void *inlet_anything(t_inlet *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!x->i_dest)
        return nullptr;
    if (!x->i_type)
        return typedmess(x->i_dest, s, ac, av);
    if (s != x->i_type) {
        object_error(x->i_owner, "inlet: wrong message or type");
        return nullptr;
    }
    return call_cached_list(x, x->i_type, ac, av);
}

kro_int inlet_checkin(t_inlet *x, t_symbol *type)
{
    const t_common_symbols_table *cs = _common_symbols;
    t_symbol *mine = x->i_type;
    if (!mine || type == mine)
        return 0;
    const bool number_inlet = mine == cs->s_int || mine == cs->s_float;
    if (number_inlet && (type == cs->s_int || type == cs->s_float || type == cs->s_list))
        return 0;
    return 1;
}

//==============================================================================
// Queries.

// The class of x when x is a live object, else null.
static t_class *live_class(t_object *x) { return x && x->o_magic == OBJ_MAGIC ? object_class(x) : nullptr; }

kro_int inlet_count(t_object *x)
{
    t_class *c = live_class(x);
    if (!c)
        return 0;
    kro_int n = c->c_noinlet ? 0 : 1;
    if (c->c_tiny)
        return n;
    if (inlet_isplaceholder(x->o_inlet))
        return 0;
    for (t_inlet *in = x->o_inlet; in; in = in->i_next)
        n++;
    return n;
}

void *inlet_nth(t_object *x, kro_int n)
{
    t_class *c = live_class(x);
    if (!c || n < 0)
        return nullptr;
    if (!c->c_tiny && inlet_isplaceholder(x->o_inlet))
        return nullptr;
    if (n == 0)
        return x;
    t_inlet *in = c->c_tiny ? nullptr : x->o_inlet;
    while (in && --n > 0)
        in = in->i_next;
    return in;
}

kro_int inlet_ordinal(t_inlet *x)
{
    if (!inlet_isrecord(x) || !x->i_owner)
        return 0;
    kro_int n = 0;
    for (t_inlet *in = x->i_owner->o_inlet; in && in != x; in = in->i_next)
        n++;
    return n;
}

void inlet_print(t_inlet *x)
{
    if (!x)
        return;
    std::string line = "inlet:";
    for (t_dll *b = x->i_backlist; b; b = b->d_next)
        line.append(" ").append(object_classname(b->d_source ? b->d_source->o_owner : nullptr)->s_name);
    post("%s", line.c_str());
}
