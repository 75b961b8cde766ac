// pcontrol.cpp - the "pcontrol" object: controls the subpatchers its outlet
// is connected to (enable, open and close their windows) and opens patcher
// files by name.
//
// Invariant: every message is carried out one queue turn later on the main
// thread (defer_low, with a copy of its atoms), never inside the call chain
// that sent it, so a patcher is never opened, closed or disabled in the middle
// of a message passing through it. A subpatcher is reached only through an
// inlet whose owner's class is the class of pcontrol's own patcher; objects
// connected directly are passed over. Documents opened by "load" or "shroud"
// asked for by a document's automatic work (anything but a user's event: its
// load, load bangs, closebang or freebang, a clock, the scheduler, the queue)
// count against the limit of such documents open (files/autoopened.h), and
// windows "open" opens for such work against the limit of its windows; what
// a user's event asked for is carried out later as the user's.
//
// Threads: messages may arrive on any thread; the work runs on the main thread.
#include <cstdio>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/kutils.h"
#include "kro/loader.h"
#include "kro/obex.h"
#include "kro/outlet.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "files/autoopened.h"
#include "objects/creators.h"
#include "objects/objectsupport.h"
#include "kernel/classic_internal.h"

using kro_native::as_method;

namespace {

// A pcontrol object.
struct t_pcontrol {
    t_object p_ob;         // header: one inlet, one outlet
    t_outlet *p_out;       // its outlet, connected to inlets of the patchers it controls; not owned
    t_object *p_patcher;   // the patcher ("#P" at creation), or null; not owned, outlives the object
};

t_messlist *s_pcontrol_messlist = nullptr;  // class variable; main thread

// Sends (s, ac, av) to the owners of the connected inlets that are patchers
// of the same class as pcontrol's own.
void to_patchers(t_pcontrol *x, t_symbol *s, int16_t ac, t_atom *av)
{
    if (x->p_patcher)
        outlet_msg(x->p_out, object_classname(x->p_patcher), s, ac, av);
}

//==============================================================================
// The deferred work (main thread).

void do_enable(t_pcontrol *x, t_symbol *s, int16_t ac, t_atom *av)
{
    (void)s;
    to_patchers(x, gensym("setrock"), ac, av);
}

void do_open(t_pcontrol *x, t_symbol *s, int16_t ac, t_atom *av)
{
    (void)s, (void)ac, (void)av;
    to_patchers(x, _common_symbols->s_dblclick, 0, nullptr);
}

// "open" that a user's event sent: the windows are the user's.
void do_useropen(t_pcontrol *x, t_symbol *s, int16_t ac, t_atom *av)
{
    AutoOpenedUserScope user;
    do_open(x, s, ac, av);
}

void do_close(t_pcontrol *x, t_symbol *s, int16_t ac, t_atom *av)
{
    (void)s, (void)ac, (void)av;
    to_patchers(x, _common_symbols->s_wclose, 0, nullptr);
}

// "load" and "shroud": the patcher or collective file named by the first atom,
// found in the search path, opened with the other atoms as its arguments;
// "load" also brings it to the front. A name found nowhere is said here; the
// loader reports a file it cannot read. When a document's automatic work
// asked for it, the limit of documents so opened applies.
void load_named(t_pcontrol *x, t_symbol *s, int16_t ac, t_atom *av, bool automatic)
{
    if (ac < 1 || !av || av[0].a_type != A_SYM || !av[0].a_w.w_sym)
        return;
    const char *name = av[0].a_w.w_sym->s_name;
    if (automatic && !autoopened_allows(&x->p_ob, s->s_name, name))
        return;
    kro_int front = s == gensym("load") ? 1 : 0;
    kro_int old = lockout_set(1);
    int16_t err = 0;
    void *opened = nameload(name, ac - 1, av + 1, front, &err);
    lockout_set(old);
    if (err != 0 && !opened)
        object_error(&x->p_ob, "%s: %s: can't open", s->s_name, name);
    if (automatic && opened)
        autoopened_add(opened);
}

void do_load(t_pcontrol *x, t_symbol *s, int16_t ac, t_atom *av) { load_named(x, s, ac, av, false); }
void do_autoload(t_pcontrol *x, t_symbol *s, int16_t ac, t_atom *av) { load_named(x, s, ac, av, true); }

void do_help(t_pcontrol *x, t_symbol *s, int16_t ac, t_atom *av)
{
    (void)x, (void)s, (void)ac, (void)av;
    kro_int old = lockout_set(1);
    helpstring();
    lockout_set(old);
}

//==============================================================================
// Messages: each hands its work to the main thread's low-priority queue.

void later(t_pcontrol *x, void (*fn)(t_pcontrol *, t_symbol *, int16_t, t_atom *), t_symbol *s, kro_int ac,
           t_atom *av)
{
    defer_low(x, as_method(fn), s, short_count(av ? ac : 0), av);
}

void *pcontrol_enable(t_pcontrol *x, kro_int a, kro_int b)
{
    t_atom av[2];
    atom_setlong(&av[0], a);
    atom_setlong(&av[1], b);
    later(x, do_enable, _common_symbols->s_enable, 2, av);
    return nullptr;
}

void *pcontrol_open(t_pcontrol *x, t_symbol *s, kro_int ac, t_atom *av)
{
    later(x, autoopened_asked_by_automatic_work() ? do_open : do_useropen, s, ac, av);
    return nullptr;
}

void *pcontrol_close(t_pcontrol *x, t_symbol *s, kro_int ac, t_atom *av)
{
    later(x, do_close, s, ac, av);
    return nullptr;
}

void *pcontrol_load(t_pcontrol *x, t_symbol *s, kro_int ac, t_atom *av)
{
    later(x, autoopened_asked_by_automatic_work() ? do_autoload : do_load, s, ac, av);
    return nullptr;
}

void *pcontrol_help(t_pcontrol *x, t_symbol *name)
{
    t_atom a;
    atom_setsym(&a, name ? name : ps_);
    later(x, do_help, gensym("help"), 1, &a);
    return nullptr;
}

void *pcontrol_assist(t_pcontrol *x, void *box, kro_int kind, kro_int index, char *text)
{
    (void)x, (void)box;
    const char *found = "";
    if (index == 0)
        found = kind == k_assist_inlet ? " Control Message to Send to Patcher Window"
                                       : " Connect to Inlet of Patcher to be Controlled";
    std::snprintf(text, k_assist_size, "%s", found);
    return nullptr;
}

struct PcontrolMessage {
    const char *name;  // selector
    method fn;         // the method
    kro_int type;      // argument code of its (first) argument, or 0 for none
};

const PcontrolMessage s_messages[] = {
    {"open", as_method(pcontrol_open), A_GIMME},
    {"close", as_method(pcontrol_close), A_GIMME},
    {"load", as_method(pcontrol_load), A_GIMME},
    {"shroud", as_method(pcontrol_load), A_GIMME},
    {"help", as_method(pcontrol_help), A_SYM},
    {"assist", as_method(pcontrol_assist), A_CANT},
    {nullptr, nullptr, 0},
};

void c_pcontrol(void)
{
    c_new(gensym("pcontrol"), nullptr, sizeof(t_pcontrol), 0, 0);
    addmess(as_method(pcontrol_enable), "enable", A_LONG, A_DEFLONG, 0);
    for (const PcontrolMessage *m = s_messages; m->name; m++)
        addmess(m->fn, m->name, m->type, 0);
}

}  // namespace

void *pcontrol_new(t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s, (void)ac, (void)av;
    auto *x = static_cast<t_pcontrol *>(box_obj_new(&s_pcontrol_messlist, as_method(c_pcontrol)));
    if (!x)
        return nullptr;
    x->p_patcher = _common_symbols->s_hash_P->s_thing;
    x->p_out = outlet_new(x, nullptr);
    return x;
}
