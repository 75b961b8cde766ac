// msgdebug.cpp - the message debugger: one stack of message records per
// thread, the outlet hooks that fill it while tracing is on, and the nested
// loop that holds a delivery until the user steps, continues or aborts.
//
// Invariant: a stack's records form one chain from base to top through
// n_above/n_below, changed only under the stack's mutex; the stack table is
// changed only under s_stacks_mutex. A stack lives until the process ends
// (threads come back with the same identity rarely, and then reuse it).
#include "kro/msgdebug.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <vector>

#include "kernel/inlet.h"
#include "kernel/inlet_record.h"
#include "kernel/kroglobals.h"
#include "kernel/outlet_record.h"
#include "kernel/tick_internal.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/systhread.h"
#include "kro/systimer.h"
#include "kernel/debughooks.h"
#include "kernel/windowhooks.h"
#include "kernel/msgdebug_internal.h"
#include "kernel/symbol_internal.h"

std::atomic<int8_t> g_kro_trace{0};
std::atomic<int8_t> g_kro_tracewait{0};
std::atomic<int8_t> g_msg_debug_wantabort{0};
std::atomic<int8_t> g_msg_debug_intraceloop{0};

// One message record.
struct _msg_stack_node {
    t_object n_ob;                  // header
    t_msg_stack_node *n_below;      // the record below, or null (the base); not owned
    t_msg_stack_node *n_above;      // the record above, or null (the top); not owned
    t_symbol *n_message;            // selector
    kro_int n_argc;                 // atoms in n_argv, at most MSG_STACK_MAXATOMS
    t_atom *n_argv;                 // copy of the atoms (sysmem_newptr), or null; owned
    t_object *n_src;                // sending object (the outlet's owner), or null; not owned
    t_object *n_dst;                // receiving object (an inlet's owner), or null; not owned
    kro_int n_outletindex;          // the outlet's place in its owner's list, from 0
    kro_int n_inletindex;           // always 0
    kro_int n_breakpoint;           // watchpoint number of the cord, 0 when none
};

// One thread's stack.
struct _msg_stack {
    t_object s_ob;                  // header
    pthread_t s_thread;             // the owning thread
    kro_int s_clients;              // windows showing this stack (main thread)
    t_msg_stack_node *s_base;       // bottom record, or null; owned (with every record above)
    t_msg_stack_node *s_top;        // top record, or null; not owned separately
    t_systhread_mutex s_mutex;      // guards s_base, s_top and the records' links
};

// A timing record: registered for the debugger window, never made here.
struct msg_stack_stats {
    t_object t_ob;                  // header
    t_symbol *t_senderclass;        // sender class name
    t_symbol *t_message;            // selector
    t_atom t_argv[4];               // first atoms
    double t_start, t_end;          // ms
};

using kro_native::fn_cast;

static t_class *s_stack_class = nullptr;        // "msg_stack"; made once, never freed
static t_class *s_node_class = nullptr;         // "msg_stack_node"; made once, never freed
static t_class *s_stats_class = nullptr;        // "msg_stack_stats"; made once, never freed
static std::mutex s_stacks_mutex;               // guards s_stacks
static std::map<pthread_t, t_msg_stack *> *s_stacks = nullptr;  // stacks by thread; never freed
static thread_local t_msg_stack *t_stack = nullptr;  // the calling thread's stack, once found

static std::atomic<int8_t> s_stepping{0};       // stop before every delivery
static std::atomic<int8_t> s_ignorebreaks{0};   // pass watchpoints by; tracing ends when the stack empties
static std::atomic<int8_t> s_autostep{0};       // step by itself every s_autostep_interval ms
static constexpr kro_int kAutostepInterval = 2000;
static std::atomic<kro_int> s_nextsteptime{0};  // systime_ms of the next automatic step

static t_symbol *ps_stack = nullptr;            // "stack", the name space of stacks and records

//==============================================================================
// Classes.

namespace {

struct MethodRow {
    const char *name;  // selector
    method fn;         // called with native words
};

const MethodRow kStackMethods[] = {
    {"getstackbase", fn_cast<method>(&msg_stack_getstackbase)},
    {"getstacktop", fn_cast<method>(&msg_stack_getstacktop)},
    {"addclient", fn_cast<method>(&msg_stack_addclient)},
    {"removeclient", fn_cast<method>(&msg_stack_removeclient)},
};

const MethodRow kNodeMethods[] = {
    {"getsize", fn_cast<method>(&msg_stack_node_getsize)},
    {"getindex", fn_cast<method>(&msg_stack_node_getindex)},
    {"getsrc", fn_cast<method>(&msg_stack_node_getsrc)},
    {"getdst", fn_cast<method>(&msg_stack_node_getdst)},
};

}  // namespace

static void node_free(t_msg_stack_node *x);
static void stack_free(t_msg_stack *x);

static t_class *make_msgdebug_class(const char *name, method mfree, size_t size, const MethodRow *rows, size_t count)
{
    t_class *c = class_new(name, nullptr, mfree, kro_int(size), nullptr, 0);
    if (!c)
        return nullptr;
    for (size_t i = 0; i < count; i++)
        class_addmethod(c, rows[i].fn, rows[i].name, A_CANT, 0);
    return c;
}

//==============================================================================
// The records' read-only attributes, for a window that lists the stack.

// Hands values out by the getter convention of attributes.
static kro_int answer(const std::vector<t_atom> &values, kro_int *ac, t_atom **av)
{
    if (!ac || !av)
        return -2;
    kro_int n = kro_int(values.size());
    if (*ac > 0 && *av) {
        n = std::min(n, *ac);
    } else if (n > 0) {
        *av = static_cast<t_atom *>(sysmem_newptr(kro_int(n * sizeof(t_atom))));
        if (!*av)
            return -4;
    } else {
        *av = nullptr;
    }
    std::copy_n(values.begin(), n, *av);
    *ac = n;
    return 0;
}

static t_atom sym_atom(t_symbol *s)
{
    t_atom a;
    atom_setsym(&a, s ? s : gensym("<none>"));
    return a;
}

static t_symbol *class_symbol_of(t_object *o) { return o ? object_classname(o) : nullptr; }

static t_object *patcher_of(t_object *o);

static kro_int get_classsym(t_msg_stack_node *x, t_object *, kro_int *ac, t_atom **av)
{
    return answer({sym_atom(class_symbol_of(x->n_dst))}, ac, av);
}
static kro_int get_messagesym(t_msg_stack_node *x, t_object *, kro_int *ac, t_atom **av)
{
    return answer({sym_atom(x->n_message)}, ac, av);
}
static kro_int get_arguments(t_msg_stack_node *x, t_object *, kro_int *ac, t_atom **av)
{
    return answer(std::vector<t_atom>(x->n_argv, x->n_argv + x->n_argc), ac, av);
}
static kro_int get_patchersym(t_msg_stack_node *x, t_object *, kro_int *ac, t_atom **av)
{
    t_object *patcher = patcher_of(x->n_dst);
    t_symbol *name = patcher ? object_attr_getsym(patcher, _common_symbols->s_name) : nullptr;
    return answer({sym_atom(name)}, ac, av);
}
static kro_int get_breakpoint(t_msg_stack_node *x, t_object *, kro_int *ac, t_atom **av)
{
    t_atom a;
    if (x->n_breakpoint)
        atom_setlong(&a, x->n_breakpoint);
    else
        atom_setsym(&a, gensym(""));
    return answer({a}, ac, av);
}
static kro_int get_senderclasssym(t_msg_stack_node *x, t_object *, kro_int *ac, t_atom **av)
{
    return answer({sym_atom(class_symbol_of(x->n_src))}, ac, av);
}

// Every attribute of a record is read-only: writes by code are refused too.
static kro_int set_refused(t_msg_stack_node *, t_object *, kro_int, t_atom *) { return -1; }

namespace {

struct AttrRow {
    const char *name;   // attribute
    const char *label;  // its "label"
    const char *type;   // its type
    method get;         // getter
};

const AttrRow kNodeAttrs[] = {
    {"classsym", "Target Class", "symbol", fn_cast<method>(&get_classsym)},
    {"messagesym", "Message Name", "symbol", fn_cast<method>(&get_messagesym)},
    {"arguments", "Message Arguments", "atom", fn_cast<method>(&get_arguments)},
    {"patchersym", "Patcher Name", "symbol", fn_cast<method>(&get_patchersym)},
    {"breakpoint", "Watchpoint Number", "atom", fn_cast<method>(&get_breakpoint)},
    {"senderclasssym", "Sender Class", "symbol", fn_cast<method>(&get_senderclasssym)},
};

}  // namespace

static void add_node_attributes(t_class *c)
{
    for (const AttrRow &row : kNodeAttrs) {
        t_object *attr = attribute_new(row.name, gensym(row.type), ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERSET, row.get,
                                       fn_cast<method>(&set_refused));
        if (!attr || class_addattr(c, attr) != 0)
            continue;
        t_atom label = sym_atom(gensym(row.label));
        class_attr_addattr_atoms(c, row.name, "label", _common_symbols->s_symbol, 0, 1, &label);
    }
}

void msg_stack_init(void)
{
    if (s_stack_class)
        return;
    ps_stack = gensym("stack");
    s_stack_class = make_msgdebug_class("msg_stack", fn_cast<method>(&stack_free), sizeof(t_msg_stack), kStackMethods,
                               std::size(kStackMethods));
    s_node_class = make_msgdebug_class("msg_stack_node", fn_cast<method>(&node_free), sizeof(t_msg_stack_node),
                              kNodeMethods, std::size(kNodeMethods));
    s_stats_class = make_msgdebug_class("msg_stack_stats", nullptr, sizeof(msg_stack_stats), nullptr, 0);
    if (s_node_class)
        add_node_attributes(s_node_class);
    for (t_class *c : {s_stack_class, s_node_class, s_stats_class})
        if (c)
            class_register(_common_symbols->s_nobox, c);
    s_stacks = new std::map<pthread_t, t_msg_stack *>;
    symbol_bindvalue(gensym("__MSG_STACK_CURRENT__"), reinterpret_cast<void *>(&msg_stack_current));
}

//==============================================================================
// Records.

// An inlet given as receiver stands for its owner.
static t_object *receiver_object_of(void *r)
{
    if (r && inlet_isrecord(r))
        return static_cast<struct inlet *>(r)->i_owner;
    return static_cast<t_object *>(r);
}

t_msg_stack_node *msg_stack_node_new(t_object *receiver, t_symbol *s, kro_int ac, const t_atom *av)
{
    if (!s_node_class)
        msg_stack_init();
    auto *x = static_cast<t_msg_stack_node *>(object_alloc(s_node_class));
    if (!x)
        return nullptr;
    x->n_below = x->n_above = nullptr;
    x->n_message = s;
    x->n_argc = std::clamp<kro_int>(av ? ac : 0, 0, MSG_STACK_MAXATOMS);
    x->n_argv = nullptr;
    if (x->n_argc > 0) {
        x->n_argv = static_cast<t_atom *>(sysmem_newptr(kro_int(x->n_argc * sizeof(t_atom))));
        if (x->n_argv)
            std::memcpy(x->n_argv, av, x->n_argc * sizeof(t_atom));
        else
            x->n_argc = 0;
    }
    x->n_src = nullptr;
    x->n_dst = receiver_object_of(receiver);
    x->n_outletindex = x->n_inletindex = x->n_breakpoint = 0;
    return x;
}

static void node_free(t_msg_stack_node *x)
{
    if (x->n_argv)
        sysmem_freeptr(x->n_argv);
    x->n_argv = nullptr;
}

kro_int msg_stack_node_getsize(t_msg_stack_node *x)
{
    kro_int n = 0;
    for (; x; x = x->n_above)
        n++;
    return n;
}

t_msg_stack_node *msg_stack_node_getindex(t_msg_stack_node *x, kro_int n)
{
    for (; x && n > 0; n--)
        x = x->n_above;
    return n < 0 ? nullptr : x;
}

t_object *msg_stack_node_getsrc(t_msg_stack_node *x) { return x ? x->n_src : nullptr; }
t_object *msg_stack_node_getdst(t_msg_stack_node *x) { return x ? x->n_dst : nullptr; }
t_symbol *msg_stack_node_getmessage(t_msg_stack_node *x) { return x ? x->n_message : nullptr; }
kro_int msg_stack_node_getargcount(t_msg_stack_node *x) { return x ? x->n_argc : 0; }
const t_atom *msg_stack_node_getargs(t_msg_stack_node *x) { return x ? x->n_argv : nullptr; }
kro_int msg_stack_node_getoutletindex(t_msg_stack_node *x) { return x ? x->n_outletindex : 0; }

//==============================================================================
// Stacks.

static t_msg_stack *stack_new(pthread_t thread)
{
    auto *x = static_cast<t_msg_stack *>(object_alloc(s_stack_class));
    if (!x)
        return nullptr;
    x->s_thread = thread;
    x->s_clients = 0;
    x->s_base = x->s_top = nullptr;
    x->s_mutex = nullptr;
    systhread_mutex_new(&x->s_mutex, 0);
    return x;
}

static void stack_free(t_msg_stack *x)
{
    msg_stack_obliterate(x);
    if (x->s_mutex)
        systhread_mutex_free(x->s_mutex);
    x->s_mutex = nullptr;
}

// Holds a stack's mutex for a scope.
class StackLock {
public:
    explicit StackLock(t_msg_stack *x) : mutex_(x->s_mutex) { systhread_mutex_lock(mutex_); }
    ~StackLock() { systhread_mutex_unlock(mutex_); }
    StackLock(const StackLock &) = delete;
    StackLock &operator=(const StackLock &) = delete;

private:
    t_systhread_mutex mutex_;  // not owned
};

t_msg_stack *msg_stack_current(void)
{
    if (t_stack)
        return t_stack;
    if (!s_stacks)
        msg_stack_init();
    const pthread_t self = pthread_self();
    t_msg_stack *made = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_stacks_mutex);
        auto found = s_stacks->find(self);
        if (found != s_stacks->end())
            return t_stack = found->second;
        made = stack_new(self);
        if (!made)
            return nullptr;
        (*s_stacks)[self] = made;
    }
    object_register(ps_stack, symbol_unique(), made);
    return t_stack = made;
}

t_msg_stack_node *msg_stack_getstackbase(t_msg_stack *x) { return x ? x->s_base : nullptr; }
t_msg_stack_node *msg_stack_getstacktop(t_msg_stack *x) { return x ? x->s_top : nullptr; }

t_msg_stack_node *msg_stack_top(t_msg_stack *x)
{
    if (!x)
        return nullptr;
    StackLock lock(x);
    return x->s_top;
}

kro_int msg_stack_addclient(t_msg_stack *x)
{
    if (x)
        x->s_clients++;
    return 0;
}

kro_int msg_stack_removeclient(t_msg_stack *x)
{
    if (x)
        x->s_clients--;
    return 0;
}

t_msg_stack_node *msg_stack_push(t_msg_stack *x, t_object *receiver, t_symbol *s, kro_int ac, const t_atom *av)
{
    if (!x)
        return nullptr;
    t_msg_stack_node *node = msg_stack_node_new(receiver, s, ac, av);
    if (!node)
        return nullptr;
    {
        StackLock lock(x);
        node->n_below = x->s_top;
        if (x->s_top)
            x->s_top->n_above = node;
        else
            x->s_base = node;
        x->s_top = node;
    }
    if (x->s_clients > 0)
        object_register(ps_stack, symbol_unique(), node);
    return node;
}

kro_int msg_stack_pop(t_msg_stack *x)
{
    if (!x)
        return 0;
    t_msg_stack_node *gone = nullptr;
    {
        StackLock lock(x);
        gone = x->s_top;
        if (!gone)
            return 0;
        x->s_top = gone->n_below;
        if (x->s_top)
            x->s_top->n_above = nullptr;
        else
            x->s_base = nullptr;
    }
    object_free(gone);
    return 0;
}

void msg_stack_obliterate(t_msg_stack *x)
{
    while (x && x->s_top)
        msg_stack_pop(x);
}

kro_int msg_stack_objectcount(void)
{
    t_msg_stack *x = msg_stack_current();
    if (!x)
        return 0;
    StackLock lock(x);
    return msg_stack_node_getsize(x->s_base);
}

kro_int msg_stack_contains_object(t_object *o)
{
    t_msg_stack *x = msg_stack_current();
    if (!x || !o)
        return 0;
    StackLock lock(x);
    if (x->s_base && x->s_base->n_src == o)
        return 1;
    for (t_msg_stack_node *n = x->s_base; n; n = n->n_above)
        if (n->n_dst == o)
            return 1;
    return 0;
}

//==============================================================================
// The debugger loop.

// The patcher that holds o: its extension entry "#P", else its "patcher".
static t_object *patcher_of(t_object *o)
{
    if (!o)
        return nullptr;
    t_object *patcher = nullptr;
    object_obex_lookup(o, _common_symbols->s_hash_P, &patcher);
    if (!patcher)
        patcher = static_cast<t_object *>(object_method(o, _common_symbols->s_patcher));
    return patcher;
}

// The cord the top record crosses, asked of the receiver's patcher, or null.
static t_object *held_cord(t_msg_stack_node *top)
{
    t_object *patcher = top ? patcher_of(top->n_dst) : nullptr;
    if (!patcher)
        return nullptr;
    return static_cast<t_object *>(object_method(patcher, gensym("linefromobjects"), top->n_src, top->n_dst,
                                                 kro_word(top->n_outletindex), kro_word(top->n_inletindex)));
}

static void notify_clients(t_msg_stack *x)
{
    if (x && x->s_clients > 0)
        object_notify(x, _common_symbols->s_modified, nullptr);
}

static void msg_stack_traceloop(t_msg_stack *x)
{
    t_atom args[2];
    atom_setlong(&args[0], 0);
    atom_setlong(&args[1], 1);
    if (t_object *kro = _common_symbols->s_kro->s_thing)
        object_method_typed(kro, gensym("showdebugger"), 2, args, nullptr);
    s_stepping = 1;
    g_msg_debug_intraceloop = 1;
    tick_wake();  // the tick polls the auto-step while the message is held
    notify_clients(x);
    t_msg_stack_node *top = msg_stack_top(x);
    t_object *cord = held_cord(top);
    if (cord)
        object_method(cord, gensym("pulsate"), kro_word(1));
    if (s_autostep)
        s_nextsteptime = kro_int(uint32_t(systime_ms()) + kAutostepInterval);
    if (t_object *app = _common_symbols->s_kroapplication->s_thing)
        object_method(app, gensym("run"));
    if (g_kro_quit.load()) {
        s_stepping = 0;
        g_msg_debug_wantabort = 1;
        kro_upcall(kro_windowhooks.app_quit, 0);
    } else if (cord) {
        object_method(cord, gensym("pulsate"), kro_word(0));
    }
    g_msg_debug_intraceloop = 0;
}

//==============================================================================
// Outlet hooks.

static kro_int outlet_index(struct outlet *x)
{
    kro_int i = 0;
    if (x && x->o_owner)
        for (struct outlet *o = x->o_owner->o_outlet; o && o != x; o = o->o_next)
            i++;
    return i;
}

void message_debug_push_outlet(struct outlet *x, t_symbol *s, kro_int ac, t_atom *av)
{
    t_msg_stack_node *node = msg_stack_push(msg_stack_current(), nullptr, s, ac, av);
    if (!node)
        return;
    node->n_src = x ? x->o_owner : nullptr;
    node->n_outletindex = outlet_index(x);
}

void message_debug_outlet_target(struct outlet *x, struct dll *connection)
{
    t_msg_stack *stack = msg_stack_current();
    t_msg_stack_node *top = msg_stack_top(stack);
    if (!top || !connection)
        return;
    top->n_dst = receiver_object_of(connection->d_receiver);
    notify_clients(stack);
    const bool watchpoint = (connection->d_flags & DLL_FLAG_BREAKPOINT) && !s_ignorebreaks;
    // The nested loop belongs to the main thread; a send on another thread
    // (the timer thread with overdrive on) is recorded but never held.
    if ((watchpoint || s_stepping) && systhread_ismainthread())
        msg_stack_traceloop(stack);
    notify_clients(stack);
}

void message_debug_pop_outlet(void)
{
    t_msg_stack *stack = msg_stack_current();
    msg_stack_pop(stack);
    notify_clients(stack);
    if (!stack || stack->s_top)
        return;
    s_stepping = 0;
    g_msg_debug_wantabort = 0;
    if (s_ignorebreaks.exchange(0)) {
        g_kro_trace = 0;
        kro_upcall(kro_debughooks.wiretap_redraw);
    }
}

void message_debug_abort_pop_check(t_object *owner)
{
    t_msg_stack_node *top = msg_stack_top(msg_stack_current());
    if (top && top->n_src == owner)
        message_debug_pop_outlet();
}

void message_debug_clear(void) { msg_stack_obliterate(msg_stack_current()); }

//==============================================================================
// User controls.

void msg_debug_step(void)
{
    if (!g_msg_debug_intraceloop)
        return;
    if (t_object *app = _common_symbols->s_kroapplication->s_thing)
        object_method(app, _common_symbols->s_quit, kro_word(0));
}

void msg_debug_continue(void)
{
    s_stepping = 0;
    msg_debug_step();
}

void msg_debug_autocontinue(void)
{
    if (!msg_debug_canstep())
        return;
    s_stepping = 0;
    s_ignorebreaks = 1;
    msg_debug_step();
}

void msg_debug_abort(void)
{
    s_stepping = 0;
    g_msg_debug_wantabort = 1;
    msg_debug_step();
}

kro_int msg_debug_pause(void)
{
    if (g_kro_trace && t_stack)
        s_stepping = 1;
    return s_stepping;
}

void msg_debug_setautostep(kro_int on) { s_autostep = on ? 1 : 0; }

void msg_debug_pollautostep(void)
{
    if (s_autostep && int32_t(uint32_t(systime_ms()) - uint32_t(s_nextsteptime.load())) > 0)
        msg_debug_step();
}

kro_int msg_debug_canstep(void) { return s_stepping && g_msg_debug_intraceloop ? 1 : 0; }

kro_int msg_debug_canpause(void)
{
    return g_kro_trace && t_stack && msg_stack_getstacktop(t_stack) ? 1 : 0;
}
