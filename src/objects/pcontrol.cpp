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
// are limited in number while they stay open.
//
// Threads: messages may arrive on any thread; the work runs on the main thread.
#include <cstdio>
#include <vector>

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
#include "files/loader.h"
#include "kernel/sysexception_internal.h"
#include "objects/creators.h"
#include "objects/objectsupport.h"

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

void do_close(t_pcontrol *x, t_symbol *s, int16_t ac, t_atom *av)
{
    (void)s, (void)ac, (void)av;
    to_patchers(x, _common_symbols->s_wclose, 0, nullptr);
}

// Documents opened by "load" or "shroud" asked for by a document's automatic
// work (asked_by_automatic_work), still open: at most
// k_autoopened_max, so that a document opening itself cannot multiply
// without end. Each is kept by its registered name, which no other object
// takes, so a closed one is told by its name finding nothing, and no freed
// memory is read. Main thread.
std::vector<t_symbol *> s_autoopened;
constexpr size_t k_autoopened_max = 32;

// Whether patcher code asks now as part of a document's automatic work: it
// does unless the thread is handling a user's event (a click, a key, a menu
// choice) in which no document loads or closes. A clock, the scheduler or the
// queue can carry a document's own work as far as wanted from its load, so
// they are never taken for a user's asking.
bool asked_by_automatic_work() { return loader_automatic_work() != nullptr || !sysexception_inuserevent(); }

size_t autoopened_count()
{
    std::erase_if(s_autoopened, [](t_symbol *name) { return !object_findregistered(_common_symbols->s_nobox, name); });
    return s_autoopened.size();
}

void autoopened_add(void *patcher)
{
    t_symbol *space = nullptr, *name = nullptr;
    if (patcher && object_findregisteredbyptr(&space, &name, patcher) == 0 && space == _common_symbols->s_nobox)
        s_autoopened.push_back(name);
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
    if (automatic && autoopened_count() >= k_autoopened_max) {
        object_error(&x->p_ob, "%s: %s: not opened: %d documents opened by documents' automatic work are open already",
                     s->s_name, name, int(k_autoopened_max));
        return;
    }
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
    later(x, do_open, s, ac, av);
    return nullptr;
}

void *pcontrol_close(t_pcontrol *x, t_symbol *s, kro_int ac, t_atom *av)
{
    later(x, do_close, s, ac, av);
    return nullptr;
}

void *pcontrol_load(t_pcontrol *x, t_symbol *s, kro_int ac, t_atom *av)
{
    later(x, asked_by_automatic_work() ? do_autoload : do_load, s, ac, av);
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
