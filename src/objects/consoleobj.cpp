// consoleobj.cpp - the console objects: "print" writes every message it gets
// as a console line under a name of its own; "error" sends out every error
// line that reaches the console while it listens.
//
// The error objects that listen form one subscriber list, newest first. The
// kernel hands each error line to the console's error hook, which this
// module installs when the first error object starts listening; the hook
// parses the line into at most k_error_atoms atoms (led by "<name>:" when the
// line is about an object) and sends "error" to every subscriber.
//
// Invariant: a record of the subscriber list is freed only while no dispatch
// is under way; one removed during a dispatch is only emptied (its object
// cleared) and swept when the outermost dispatch ends, so a listener freed
// from inside a dispatch is never called again and the walk never reads
// freed memory. An error line raised while this thread is already
// dispatching is not dispatched again (it would feed itself without end).
//
// Threads: print posts from whatever thread delivers its message. The
// subscriber list changes on the main thread and is read, without a lock, on
// the thread that posts an error.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/atomformat.h"
#include "kro/atomtext.h"
#include "kro/classic.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/creators.h"
#include "objects/objectsupport.h"
#include "kernel/outlet_internal.h"
#include "kernel/atomtext_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/console_internal.h"

using kro_native::as_method;

namespace {

constexpr int k_print_text = 2048;       // bytes of one printed line, terminator included
constexpr kro_int k_error_atoms = 256;   // most atoms of one dispatched error line, name included

//==============================================================================
// print.

struct t_print {
    t_object p_ob;     // header: one inlet, no outlets
    t_atom p_prefix;   // the first creation argument, or the symbol "print"
};

t_messlist *s_print_class = nullptr;  // class variable; main thread

void *print_bang(t_print *x) { return object_post(&x->p_ob, "bang"), nullptr; }
void *print_int(t_print *x, kro_int n) { return object_post(&x->p_ob, "%d", int(n)), nullptr; }
void *print_float(t_print *x, double f) { return object_post(&x->p_ob, "%f", f), nullptr; }

// Writes the atoms as text into text (size bytes, size at least 1).
void atoms_into(kro_int ac, t_atom *av, char *text, kro_int size)
{
    text[0] = 0;
    if (size > 1 && ac > 0)
        atom_gettext(ac, av, &size, &text, ATOMTEXT_PLAIN_SYMBOLS);
}

void *print_list(t_print *x, t_symbol *s, kro_int ac, t_atom *av)
{
    char text[k_print_text];
    atoms_into(ac, av, text, k_print_text);
    object_post(&x->p_ob, "%s", text);
    return nullptr;
}

void *print_anything(t_print *x, t_symbol *s, kro_int ac, t_atom *av)
{
    char text[k_print_text];
    int used = std::snprintf(text, sizeof text, "%s ", s->s_name);
    if (used < 0)
        used = 0;
    if (used < k_print_text - 1)
        atoms_into(ac, av, text + used, k_print_text - used);
    object_post(&x->p_ob, "%s", text);
    return nullptr;
}

void *print_dblclick(t_print *x)
{
    post_show();
    return nullptr;
}

// The name the console shows for the object's lines (empty: the class name).
void *print_postname(t_print *x, t_symbol **name)
{
    if (x->p_prefix.a_type == A_SYM)
        *name = x->p_prefix.a_w.w_sym == gensym("print") ? ps_ : x->p_prefix.a_w.w_sym;
    else
        *name = gensym(atom_string(&x->p_prefix));
    return nullptr;
}

void *print_assist(t_print *x, void *box, kro_int kind, kro_int index, char *text)
{
    const char *found = kind == k_assist_inlet && index == 0 ? " Anything to be Printed in Kro Window" : "";
    std::snprintf(text, k_assist_size, "%s", found);
    return nullptr;
}

void c_print(void)
{
    c_new(gensym("print"), nullptr, sizeof(t_print), 0, 0);
    addbang(as_method(print_bang));
    addint(as_method(print_int));
    addfloat(as_method(print_float));
    addmess(as_method(print_list), "list", A_GIMME, 0);
    addmess(as_method(print_anything), "anything", A_GIMME, 0);
    addmess(as_method(print_dblclick), "dblclick", A_CANT, 0);
    addmess(as_method(print_postname), "postname", A_CANT, 0);
    addmess(as_method(print_assist), "assist", A_CANT, 0);
}

//==============================================================================
// The subscriber list.

// One listening error object.
struct t_errsub {
    t_object *e_obj;   // the error object, or null once removed during a dispatch; not owned
    t_errsub *e_next;  // the next record (the object that began listening earlier)
};

std::atomic<t_errsub *> s_error_head{nullptr};  // newest subscriber first; changed on the main thread
std::atomic<int> s_dispatch_depth{0};           // dispatches under way (nested or on other threads)
thread_local bool t_dispatching = false;        // this thread is inside a dispatch
t_console_hooks s_hooks;                        // the console's hooks with ours; installed once needed

// Unlinks and frees the records whose object was removed.
void sweep_subscribers(void)
{
    t_errsub *head = s_error_head.load();
    t_errsub **link = &head;
    while (t_errsub *r = *link) {
        if (r->e_obj) {
            link = &r->e_next;
            continue;
        }
        *link = r->e_next;
        sysmem_freeptr(r);
    }
    s_error_head.store(head);
}

// Parses text into atoms (at most k_error_atoms), led by "<name>:" when x is
// given. Returns the count.
kro_int error_atoms(t_object *x, const char *text, t_atom *atoms)
{
    kro_int lead = 0;
    if (x) {
        std::string name = std::string(postrow_refname(x)->s_name) + ":";
        atom_setsym(&atoms[0], gensym(name.c_str()));
        lead = 1;
    }
    kro_int count = 0;
    atomtext_parse(text, k_error_atoms - lead, &count, atoms + lead);
    return count + lead;
}

// One dispatch under way on this thread, with the lock-out flag raised. The
// listeners run patcher code, which may end in a stack-overflow recovery
// unwinding through here: the state goes back on every way out.
class DispatchScope {
public:
    DispatchScope() : old_lockout_(lockout_set(1))
    {
        t_dispatching = true;
        s_dispatch_depth.fetch_add(1);
    }
    ~DispatchScope()
    {
        lockout_set(old_lockout_);
        t_dispatching = false;
        if (s_dispatch_depth.fetch_sub(1) == 1)
            sweep_subscribers();
    }
    DispatchScope(const DispatchScope &) = delete;
    DispatchScope &operator=(const DispatchScope &) = delete;

private:
    kro_int old_lockout_;  // the flag found on entry
};

// The console's error hook: sends the line to every subscriber.
void dispatch_to_listeners(t_object *x, const char *text)
{
    if (!s_error_head.load() || t_dispatching)
        return;
    t_atom atoms[k_error_atoms];
    kro_int count = error_atoms(x, text, atoms);
    t_symbol *sel = gensym("error");
    DispatchScope scope;
    for (t_errsub *r = s_error_head.load(); r; r = r->e_next)
        if (t_object *o = r->e_obj)
            typedmess(o, sel, count, atoms);
}

// Puts our error hook into the console's hook table, keeping its other hooks.
void install_hook(void)
{
    const t_console_hooks *current = consolequeue_hooks();
    if (current && current->dispatch_error == dispatch_to_listeners)
        return;
    s_hooks = current ? *current : t_console_hooks{};
    s_hooks.dispatch_error = dispatch_to_listeners;
    consolequeue_sethooks(&s_hooks);
}

//==============================================================================
// error.

struct t_errorobj {
    t_object e_ob;       // header: one inlet
    kro_int e_listen;    // 1 while subscribed, else 0
    t_outlet *e_out;     // the outlet: "error" messages
};

t_messlist *s_error_class = nullptr;  // class variable; main thread

void *errorobj_int(t_errorobj *x, kro_int n)
{
    kro_int want = n != 0;
    if (want == x->e_listen)
        return nullptr;
    x->e_listen = want;
    if (want)
        error_subscribe(&x->e_ob);
    else
        error_unsubscribe(&x->e_ob);
    return nullptr;
}

void *errorobj_float(t_errorobj *x, double f) { return stdfloat(&x->e_ob, f); }

void *errorobj_error(t_errorobj *x, t_symbol *s, kro_int ac, t_atom *av)
{
    return outlet_anything(x->e_out, s, int16_t(ac > INT16_MAX ? INT16_MAX : ac), av);
}

void *errorobj_assist(t_errorobj *x, void *box, kro_int kind, kro_int index, char *text)
{
    std::snprintf(text, k_assist_size, "%s",
                  kind == k_assist_inlet ? " 1 Turns Error Listening On, 0 Turns It Off" : " Error Message Output");
    return nullptr;
}

void *errorobj_free(t_errorobj *x) { return errorobj_int(x, 0); }

void c_error(void)
{
    c_new(gensym("error"), as_method(errorobj_free), sizeof(t_errorobj), 0, 0);
    addint(as_method(errorobj_int));
    addfloat(as_method(errorobj_float));
    addmess(as_method(errorobj_error), "error", A_GIMME, 0);
    addmess(as_method(errorobj_assist), "assist", A_CANT, 0);
}

}  // namespace

//==============================================================================
// The interface.

void error_subscribe(t_object *x)
{
    auto *r = static_cast<t_errsub *>(sysmem_newptr(sizeof(t_errsub)));
    if (!r)
        return;
    install_hook();
    r->e_obj = x;
    r->e_next = s_error_head.load();
    s_error_head.store(r);
}

void error_unsubscribe(t_object *x)
{
    bool found = false;
    for (t_errsub *r = s_error_head.load(); r; r = r->e_next)
        if (r->e_obj == x && !found)
            r->e_obj = nullptr, found = true;
    if (found && s_dispatch_depth.load() == 0)
        sweep_subscribers();
}

void *print_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_print *>(box_obj_new(&s_print_class, as_method(c_print)));
    if (!x)
        return nullptr;
    if (ac > 0)
        x->p_prefix = av[0];
    else
        atom_setsym(&x->p_prefix, gensym("print"));
    return x;
}

void *error_new(kro_int listen)
{
    auto *x = static_cast<t_errorobj *>(box_obj_new(&s_error_class, as_method(c_error)));
    if (!x)
        return nullptr;
    x->e_out = outlet_new(x, nullptr);
    errorobj_int(x, listen);
    return x;
}
