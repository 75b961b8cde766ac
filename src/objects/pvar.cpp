// pvar.cpp - the "pvar" object: it stands for the box of its own patcher that
// bears its scripting name. Messages sent to it go to that box's object, and
// the object's outlets feed the pvar's outlets, without patch cords.
//
// Invariant: while a pvar is connected (`p_object` not null) it is a client of
// the object's registration, and each non-null entry of `p_theirs` is an
// outlet of that object that has the pvar's outlet of the same index as one
// of its receivers. The object tells the pvar when it is freed ("free"
// notification, before its outlets go), and the pvar then takes its outlets
// off at once: a pvar never holds, reads or touches a freed object.
//
// Threads: creation, naming, connecting and freeing run on the main thread
// (the patcher's notices come through the low-priority queue). Messages to a
// pvar run on the delivering thread and look the box up there.
#include "kro/pvar.h"

#include <cstdio>

#include "kernel/kroglobals.h"
#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/creators.h"
#include "kernel/patcherhooks.h"
#include "objects/objectsupport.h"
#include "patcher/jpatcher_internal.h"
#include "kernel/classic_internal.h"
#include "objects/pvar_internal.h"

using kro_native::as_method;

namespace {

// A pvar object.
struct t_pvar {
    t_object p_ob;          // header: its one inlet and its outlets
    t_symbol *p_name;       // scripting name it stands for; the empty symbol when none
    t_outlet **p_theirs;    // per pvar outlet: the connected object's outlet feeding it, or null; owned (sysmem)
    t_object *p_object;     // the connected object, or null; not owned (a "free" notice clears it)
    kro_int p_count;        // number of outlets, 0 or more
    t_outlet **p_outs;      // its own outlets, index 0 the leftmost; the table is owned (sysmem), the outlets not
    kro_int p_pending;      // 1 when named at creation and no box had the name yet
    t_object *p_patcher;    // the patcher ("#P" at creation); not owned, outlives the pvar
};

t_messlist *s_pvar_class = nullptr;  // class variable; main thread

t_symbol *sym_addpvar() { return gensym("addpvar"); }
t_symbol *sym_deletepvar() { return gensym("deletepvar"); }

bool is_named(const t_pvar *x) { return x->p_name && x->p_name != ps_; }

void debug_line(const char *format, const t_pvar *x)
{
    if (g_kro_debug.load())
        post(format, x->p_name->s_name);
}

//==============================================================================
// Finding the named object.

// The object of the box of the pvar's patcher that bears its name, or null.
t_object *pvar_lookup(const t_pvar *x)
{
    if (!is_named(x) || !x->p_patcher)
        return nullptr;
    t_object *box =
        kro_upcall(kro_patcherhooks.jpatcher_getnamedbox, x->p_patcher, x->p_name);
    return box ? reinterpret_cast<t_jbox *>(box)->object : nullptr;
}

//==============================================================================
// Connecting and disconnecting.

// Forgets the object and the outlets without touching the connections.
void forget_connection(t_pvar *x)
{
    x->p_object = nullptr;
    for (kro_int i = 0; i < x->p_count; i++)
        x->p_theirs[i] = nullptr;
}

void pvar_disconnect(t_pvar *x)
{
    debug_line("disconnect %s", x);
    t_object *was = x->p_object;
    for (kro_int i = 0; i < x->p_count; i++) {
        if (x->p_theirs[i])
            outlet_rm(x->p_theirs[i], reinterpret_cast<t_object *>(x->p_outs[i]));
    }
    forget_connection(x);
    if (was)
        object_detach_byptr(x, was);
}

void pvar_clearconnect(t_pvar *x)
{
    debug_line("clearconnect %s", x);
    t_object *was = x->p_object;
    forget_connection(x);
    if (was)
        object_detach_byptr(x, was);
}

// Adds each pvar outlet as a receiver of the object's outlet of the same
// index, while both lists last; only connections that were made are kept.
void add_receivers(t_pvar *x, t_object *obj)
{
    for (kro_int i = 0; i < x->p_count; i++) {
        t_outlet *theirs = outlet_nth(obj, i);
        if (!theirs)
            break;
        if (outlet_add(theirs, reinterpret_cast<t_object *>(x->p_outs[i])) == 0)
            x->p_theirs[i] = theirs;
    }
}

void pvar_connect(t_pvar *x, t_object *obj)
{
    debug_line("pvar_connect %s", x);
    if (x->p_object)
        pvar_disconnect(x);
    // The object's "free" notice is how the pvar learns that it is gone.
    if (object_attach_byptr_register(x, obj, _common_symbols->s_nobox) != 0)
        return;
    x->p_object = obj;
    add_receivers(x, obj);
    x->p_pending = 0;
}

void connect_if_found(t_pvar *x)
{
    if (t_object *obj = pvar_lookup(x))
        pvar_connect(x, obj);
}

// The connected object is being freed: its outlets still exist, so the
// pvar's outlets leave them now.
void *pvar_notify(t_pvar *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    (void)s, (void)data;
    if (msg == _common_symbols->s_free && sender && sender == x->p_object)
        pvar_disconnect(x);
    return nullptr;
}

//==============================================================================
// Messages.

void pvar_send(t_pvar *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (t_object *obj = pvar_lookup(x))
        typedmess(obj, s, ac, av);
}

void *pvar_int(t_pvar *x, kro_int n)
{
    t_atom a;
    atom_setlong(&a, n);
    pvar_send(x, ps_int, 1, &a);
    return nullptr;
}

void *pvar_float(t_pvar *x, double f)
{
    t_atom a;
    atom_setfloat(&a, f);
    pvar_send(x, ps_float, 1, &a);
    return nullptr;
}

void *pvar_bang(t_pvar *x)
{
    pvar_send(x, ps_bang, 0, nullptr);
    return nullptr;
}

void *pvar_anything(t_pvar *x, t_symbol *s, kro_int ac, t_atom *av)
{
    pvar_send(x, s, ac, av);
    return nullptr;
}

void *pvar_loadbang(t_pvar *x)
{
    if (!x->p_pending)
        return nullptr;
    debug_line("pvar_loadbang %s", x);
    connect_if_found(x);
    return nullptr;
}

void *pvar_setname(t_pvar *x, t_symbol *s)
{
    if (!s)
        s = ps_;
    if (s == x->p_name)
        return nullptr;
    if (x->p_object)
        pvar_disconnect(x);
    x->p_name = s;
    if (x->p_patcher)
        object_method(x->p_patcher, gensym("pvarrenamed"), x);
    connect_if_found(x);
    return nullptr;
}

// "pvarname": the name the pvar stands for, as its patcher files it.
t_symbol *pvar_name(t_pvar *x) { return x->p_name; }

void *pvar_assist(t_pvar *x, void *box, kro_int kind, kro_int index, char *text)
{
    (void)box;
    const char *state = pvar_lookup(x) ? "Connected" : "Disconnected";
    if (kind == k_assist_inlet) {
        std::snprintf(text, k_assist_size, "Messages for Object %s (%s)", x->p_name->s_name, state);
        return nullptr;
    }
    bool in_use = index >= 0 && index < x->p_count && x->p_theirs[index];
    std::snprintf(text, k_assist_size, "Object %s (%s) output %ld (%s)", x->p_name->s_name, state,
                  static_cast<long>(index) + 1, in_use ? "In Use" : "Not In Use");
    return nullptr;
}

void *pvar_free(t_pvar *x)
{
    if (x->p_object)
        pvar_disconnect(x);
    sysmem_freeptr(x->p_theirs);
    sysmem_freeptr(x->p_outs);
    x->p_theirs = x->p_outs = nullptr;
    x->p_count = 0;
    if (x->p_patcher)
        object_method(x->p_patcher, sym_deletepvar(), x);
    return nullptr;
}

struct PvarMessage {
    const char *name;  // selector
    method fn;         // the method
    kro_int type;      // argument code of its one argument, or 0 for none
};

const PvarMessage s_pvar_messages[] = {
    {"loadbang", as_method(pvar_loadbang), 0},
    {"setname", as_method(pvar_setname), A_DEFSYM},
    {"preset", as_method(pvar_anything), A_GIMME},
    {"list", as_method(pvar_anything), A_GIMME},
    {"assist", as_method(pvar_assist), A_CANT},
    {"notify", as_method(pvar_notify), A_CANT},
    // The patcher's notices about scripting names (kro/pvar.h).
    {"connectsym", as_method(pvar_connectsym), A_CANT},
    {"disconnectsym", as_method(pvar_disconnectsym), A_CANT},
    {"clearconnectsym", as_method(pvar_clearconnectsym), A_CANT},
    {"pvarname", as_method(pvar_name), A_CANT},
    {nullptr, nullptr, 0},
};

void c_pvar(void)
{
    c_new(gensym("pvar"), as_method(pvar_free), sizeof(t_pvar), 0, 0);
    addint(as_method(pvar_int));
    addfloat(as_method(pvar_float));
    addbang(as_method(pvar_bang));
    addanything(as_method(pvar_anything));
    for (const PvarMessage *m = s_pvar_messages; m->name; m++)
        addmess(m->fn, m->name, m->type, 0);
}

//==============================================================================
// Creation.

// Name and outlet count from the creation atoms: a leading symbol is the name
// (and a long after it the count); a leading long is the count alone.
void pvar_read_arguments(t_pvar *x, kro_int ac, const t_atom *av)
{
    if (ac < 1 || !av)
        return;
    if (av[0].a_type == A_SYM) {
        x->p_name = av[0].a_w.w_sym;
        if (ac > 1 && av[1].a_type == A_LONG)
            x->p_count = av[1].a_w.w_long;
    } else if (av[0].a_type == A_LONG) {
        x->p_count = av[0].a_w.w_long;
    }
    if (x->p_count < 0) {
        object_error(_common_symbols->s_hash_B->s_thing, "pvar: bad outlet count argument");
        x->p_count = 0;
    }
}

// Both tables and the outlets, made right to left so that outlet 0 is the
// leftmost. False (count 0) when memory runs out.
bool make_outlets(t_pvar *x)
{
    if (x->p_count == 0)
        return true;
    size_t bytes = sizeof(t_outlet *) * static_cast<size_t>(x->p_count);
    if (bytes > static_cast<size_t>(INT32_MAX))
        bytes = 0;
    x->p_theirs = bytes ? static_cast<t_outlet **>(sysmem_newptrclear(static_cast<kro_int>(bytes))) : nullptr;
    x->p_outs = bytes ? static_cast<t_outlet **>(sysmem_newptrclear(static_cast<kro_int>(bytes))) : nullptr;
    if (!x->p_theirs || !x->p_outs) {
        sysmem_freeptr(x->p_theirs);
        sysmem_freeptr(x->p_outs);
        x->p_theirs = x->p_outs = nullptr;
        x->p_count = 0;
        return false;
    }
    for (kro_int i = x->p_count - 1; i >= 0; i--)
        x->p_outs[i] = outlet_new(x, nullptr);
    return true;
}

}  // namespace

//==============================================================================
// The patcher's notices.

static t_pvar *as_pvar(t_object *x) { return reinterpret_cast<t_pvar *>(x); }

void pvar_connectsym(t_object *x, t_symbol *name)
{
    if (x && name && as_pvar(x)->p_name == name)
        connect_if_found(as_pvar(x));
}

void pvar_disconnectsym(t_object *x, t_symbol *name)
{
    if (x && name && as_pvar(x)->p_name == name)
        pvar_disconnect(as_pvar(x));
}

void pvar_clearconnectsym(t_object *x, t_symbol *name)
{
    if (x && name && as_pvar(x)->p_name == name)
        pvar_clearconnect(as_pvar(x));
}

void *pvar_new(t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s;
    auto *x = static_cast<t_pvar *>(box_obj_new(&s_pvar_class, as_method(c_pvar)));
    if (!x)
        return nullptr;
    x->p_name = ps_;
    x->p_count = 1;
    x->p_pending = 0;
    x->p_object = nullptr;
    x->p_theirs = x->p_outs = nullptr;
    x->p_patcher = _common_symbols->s_hash_P->s_thing;
    if (x->p_patcher)
        object_method(x->p_patcher, sym_addpvar(), x);
    pvar_read_arguments(x, ac, av);
    if (!make_outlets(x))
        object_error(_common_symbols->s_hash_B->s_thing, "pvar: no memory for its outlets");
    if (is_named(x)) {
        connect_if_found(x);
        x->p_pending = x->p_object ? 0 : 1;
    }
    return x;
}
