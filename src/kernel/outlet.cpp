// outlet.cpp - outlets, connection records ("dll") and sending messages
// through them.
//
// Invariants:
//   - a connection record stands on exactly one outlet's list while it is
//     connected, and a connection to an inlet record has exactly one back
//     record on that inlet (inlet_notify keeps the two in step);
//   - a record removed while the thread is inside a send is not freed at
//     once: it is "retired" (flagged, keeping its d_next), so that a send
//     standing on it walks on to the records after it and none delivers
//     through it; the thread frees its retired records when it is inside no
//     send any more;
//   - t_send.nesting counts the sends under way on the calling thread: it is
//     0 whenever the thread is inside no send, and a stack overflow that
//     abandons the sends under way sets it back to 0;
//   - work put off until the thread is inside no send (outlet_aftersends:
//     the deletion of a box asked for while messages pass through it) runs
//     when the outermost send returns, after the retired records are freed.
//
// The send frame (send_enter / send_exit) is shared by every sender. bang,
// int and float keep a lean path of their own for the common case (no
// tracing, outlet typed for the message): one byte compare picks it, an
// outlet without connections returns before any frame is made, the stack
// check runs only every fourth level from 24, and each connection is one
// call of what its record keeps for it (d_callee, d_call: the receiver's
// cached method, or the record's own function while it is watched or
// retired). Everything else (tracing, lookup by name, lists, substitution)
// goes through send_general, one connection at a time through deliver().
#include "kro/outlet.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

#include "kernel/callshapes.h"
#include "kernel/inlet.h"
#include "kernel/kroglobals.h"
#include "kernel/outlet_record.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/critical.h"
#include "kro/dispatch.h"
#include "kro/hashtab.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/sched.h"
#include "kro/symbol.h"
#include "kro/sysexception.h"
#include "kro/systhread.h"
#include "kernel/numconv.h"
#include "kro/msgdebug.h"
#include "kernel/msgdebug_internal.h"
#include "kernel/outlet_internal.h"
#include "kernel/sched_internal.h"
#include "obex/class_internal.h"
#include "kernel/inlet_internal.h"
#include "platform/systhread_internal.h"
#include "kernel/console_internal.h"
#include "kernel/dispatch_internal.h"

using kro_native::as_method;

t_object *g_kro_overflow_owner = nullptr;

namespace {

// Nesting levels at which the stack is checked: from 24 on, every fourth.
constexpr kro_int s_nesting_thresh = 24;
constexpr kro_int s_stackcheck_period_mask = 3;
// Most outlets that one substitution swaps.
constexpr int k_subst_max = 60;
// Deepest chain of feeding inlets that outlet_notify and outlet_s2 follow.
constexpr int k_feeder_depth_max = 256;

using t_bang_fn = void *(*)(void *);
using t_long_fn = void *(*)(void *, kro_word);
using t_float_fn = void *(*)(void *, double);
using t_fixfix_fn = void *(*)(void *, kro_word, kro_word);
using t_checkin_fn = kro_int (*)(void *, t_symbol *);
using t_userconnect_fn = void *(*)(void *, t_outlet *);
using t_call_fn = void (*)(void *, t_object *);
using t_word3_fn = void *(*)(void *, kro_word, kro_word, kro_word);

// Selectors this module uses that the common symbols table lacks; made once.
struct t_outlet_symbols {
    t_symbol *checkin;
    t_symbol *userconnect;
    t_symbol *fixfix;
};

const t_outlet_symbols &syms()
{
    static const t_outlet_symbols s = {gensym("checkin"), gensym("userconnect"), gensym("fixfix")};
    return s;
}

// A class method as the class table lists it.
struct t_outlet_methoddef {
    const char *name;  // selector
    method fn;         // the function
    char t0, t1;       // up to two argument type codes, 0-ended
};

// The send state of one thread. The nesting count is kept per thread: it
// measures how deep this thread's stack is in sends, which is what the stack
// check and the retiring of records need, and so no thread's count is ever
// touched by another. Trivially destructible, so reaching it costs no guard.
struct t_sendstate {
    kro_int nesting;       // sends under way on this thread
    uintptr_t stacklimit;  // the thread's stack limit (systhread_getstackbase), 0 until its first check
    t_dll *retired;        // records this thread removed during its sends, linked by d_retired; owned
    int8_t nafter;         // functions waiting in after[]
    void (*after[OUTLET_AFTERSENDS_MAX])(void);  // run when the thread is inside no send (outlet_aftersends)
};

}  // namespace

static t_class *s_outlet_class = nullptr;  // class "outlet"; made once, never freed
static t_class *s_dll_class = nullptr;     // class "dll"; made once, never freed
// The calling thread's sends. The library is linked into the program (never
// into a shared object), so the state lies at a fixed offset from the thread
// pointer: one instruction reaches it, and no call (as the general model
// would make) costs every sender its registers.
#if defined(__ELF__)
static thread_local t_sendstate t_send [[gnu::tls_model("local-exec")]] = {0, 0, nullptr, 0, {}};
#else
static thread_local t_sendstate t_send = {0, 0, nullptr, 0, {}};
#endif

//==============================================================================
// Classes.

static void *outlet_bang_passed(t_outlet *x);
static void *outlet_int_passed(t_outlet *x, kro_int n);
static void *outlet_float_passed(t_outlet *x, double f);
static void *outlet_list_method(t_outlet *x, t_symbol *s, kro_int ac, t_atom *av);
static void call_list_entry(t_object *x, t_messlist *m, t_symbol *s, int16_t ac, t_atom *av);
static void *outlet_anything_method(t_outlet *x, t_symbol *s, kro_int ac, t_atom *av);

// Adds every method of the table (ended by a null name) to c.
static void outlet_add_methods(t_class *c, const t_outlet_methoddef *defs)
{
    for (const t_outlet_methoddef *d = defs; d->name; ++d)
        class_addmethod(c, d->fn, d->name, kro_int(d->t0), kro_int(d->t1), 0);
}

// A kernel record class: tiny header (when asked), no attributes, registered
// in "nobox" unless register_it is false. Null when memory runs out.
static t_class *record_class(const char *name, method freefn, size_t size, bool tiny, const t_outlet_methoddef *defs,
                             bool register_it)
{
    t_class *c = class_new(name, nullptr, freefn, kro_int(size), nullptr, 0);
    if (!c)
        return nullptr;
    c->c_tiny = tiny ? 1 : 0;
    c->c_flags |= CLASS_FLAG_NOATTRIBUTES;
    outlet_add_methods(c, defs);
    if (register_it)
        class_register(_common_symbols->s_nobox, c);
    return c;
}

t_class *outlet_getclass(void)
{
    static t_class *const c = [] {
        static const t_outlet_methoddef methods[] = {
            {"bang", as_method(outlet_bang_passed), 0, 0},
            {"int", as_method(outlet_int_passed), A_LONG, 0},
            {"float", as_method(outlet_float_passed), A_FLOAT, 0},
            {"list", as_method(outlet_list_method), A_GIMME, 0},
            {"anything", as_method(outlet_anything_method), A_GIMME, 0},
            {nullptr, nullptr, 0, 0},
        };
        s_outlet_class = record_class("outlet", as_method(outlet_free), sizeof(t_outlet), true, methods, true);
        return s_outlet_class;
    }();
    return c;
}

void dll_initclass(void)
{
    static const bool done = [] {
        static const t_outlet_methoddef none[] = {{nullptr, nullptr, 0, 0}};
        s_dll_class = record_class("dll", as_method(dll_free), sizeof(t_dll), false, none, false);
        return true;
    }();
    (void)done;
}

bool outlet_isrecord(const void *o)
{
    const t_class *c = s_outlet_class;
    auto *x = static_cast<const t_object *>(o);
    return c && x && x->o_magic == OBJ_MAGIC && x->o_messlist == c->c_messlist + 1;
}

kro_int outlet_nesting(void) { return t_send.nesting; }

// Runs the functions waiting for the thread to be inside no send. Each is
// taken off before it runs, so one that sends (and so comes back here) or
// asks again is run again, never lost.
static void run_aftersends(void)
{
    while (t_send.nafter > 0 && t_send.nesting == 0) {
        void (*fn)(void) = t_send.after[0];
        t_send.nafter--;
        for (int i = 0; i < t_send.nafter; i++)
            t_send.after[i] = t_send.after[i + 1];
        fn();
    }
}

void outlet_aftersends(void (*fn)(void))
{
    if (!fn)
        return;
    if (t_send.nesting <= 0) {
        fn();
        return;
    }
    for (int i = 0; i < t_send.nafter; i++)
        if (t_send.after[i] == fn)
            return;
    if (t_send.nafter >= OUTLET_AFTERSENDS_MAX) {
        bug("outlet_aftersends: too many waiting functions");
        return;
    }
    t_send.after[t_send.nafter++] = fn;
}

//==============================================================================
// Making and freeing outlets.

static char kind_of(t_symbol *type)
{
    const t_common_symbols_table *cs = _common_symbols;
    if (!type)
        return OUTLET_KIND_ANY;
    if (type == cs->s_bang)
        return OUTLET_KIND_BANG;
    if (type == cs->s_int)
        return OUTLET_KIND_INT;
    if (type == cs->s_float)
        return OUTLET_KIND_FLOAT;
    if (type == cs->s_list)
        return OUTLET_KIND_LIST;
    if (type == syms().fixfix)
        return OUTLET_KIND_FIXFIX;
    return OUTLET_KIND_OTHER;
}

// Whether owner can hold outlets and inlets: a live object with the full
// header. Posts an error naming the caller otherwise.
static bool outlet_owner_has_lists(t_object *owner, const char *caller)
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

// A new unlinked outlet of the type, or null.
static t_outlet *outlet_make(t_symbol *type)
{
    t_class *c = outlet_getclass();
    auto *x = c ? static_cast<t_outlet *>(object_alloc(c)) : nullptr;
    if (!x)
        return nullptr;
    x->o_connections = nullptr;
    x->o_owner = nullptr;
    x->o_type = type;
    x->o_feeder = nullptr;
    x->o_next = nullptr;
    x->o_flags = 0;
    x->o_kind = kind_of(type);
    return x;
}

// A new outlet linked into owner's list, first or last; see c_outlet_new.
static t_outlet *outlet_create(t_object *owner, t_symbol *type, bool last, const char *caller)
{
    if (owner && !outlet_owner_has_lists(owner, caller))
        return nullptr;
    t_outlet *x = outlet_make(type);
    if (!x || !owner)
        return x;
    x->o_owner = owner;
    t_outlet **link = &owner->o_outlet;
    while (last && *link)
        link = &(*link)->o_next;
    x->o_next = *link;
    *link = x;
    return x;
}

t_outlet *c_outlet_new(t_object *owner, t_symbol *type) { return outlet_create(owner, type, false, "outlet_new"); }

t_outlet *outlet_append(t_object *owner, t_symbol *unused, t_symbol *type)
{
    return outlet_create(owner, type, true, "outlet_append");
}

void outlet_enable(t_outlet *x, kro_int on)
{
    if (!x)
        return;
    if (on)
        x->o_flags &= ~OUTLET_FLAG_DISABLED;
    else
        x->o_flags |= OUTLET_FLAG_DISABLED;
}

//==============================================================================
// Connection records.

static void *flagged_bang(t_dll *c);
static void *flagged_int(t_dll *c, kro_word n);
static void *flagged_float(t_dll *c, double f);

// Sets what the lean path calls for the forward record c (d_callee, d_call)
// from its receiver, method, flags and kind. (A record of an outlet of
// another kind is never walked by the lean path of a typed outlet.)
static void dll_setcall(t_dll *c)
{
    method flagged = nullptr;
    if (c->d_flags) {
        switch (c->d_kind) {
        case OUTLET_KIND_BANG:
            flagged = as_method(flagged_bang);
            break;
        case OUTLET_KIND_INT:
            flagged = as_method(flagged_int);
            break;
        case OUTLET_KIND_FLOAT:
            flagged = as_method(flagged_float);
            break;
        default:
            break;
        }
    }
    if (flagged) {
        c->d_call = flagged;
        c->d_callee = c;
    } else {
        c->d_callee = c->d_receiver;
        c->d_call = c->d_method;
    }
}

t_dll *dll_new(t_dll *next)
{
    dll_initclass();
    auto *x = s_dll_class ? static_cast<t_dll *>(object_alloc(s_dll_class)) : nullptr;
    if (!x)
        return nullptr;
    x->d_prev = nullptr;
    x->d_receiver = nullptr;
    x->d_method = nullptr;
    x->d_callee = nullptr;
    x->d_call = nullptr;
    x->d_flags = 0;
    x->d_kind = OUTLET_KIND_ANY;
    x->d_retired = nullptr;
    x->d_cachekey = 0;
    x->d_cacheentry = nullptr;
    x->d_cachelist = nullptr;
    x->d_cachegen = 0;
    x->d_next = next;
    if (next) {
        x->d_prev = next->d_prev;
        if (next->d_prev)
            next->d_prev->d_next = x;
        next->d_prev = x;
    }
    return x;
}

// Takes x out of its list: its neighbours skip it. x keeps d_next, so that a
// send standing on x walks on to the records that followed it.
static void dll_unlink(t_dll *x)
{
    if (x->d_prev && x->d_prev->d_next == x)
        x->d_prev->d_next = x->d_next;
    if (x->d_next && x->d_next->d_prev == x)
        x->d_next->d_prev = x->d_prev;
    x->d_prev = nullptr;
}

void dll_free(t_dll *x)
{
    if (x)
        dll_unlink(x);
}

// Frees the records the calling thread retired, once it is inside no send.
static void retired_sweep(void)
{
    if (t_send.nesting != 0)
        return;
    t_dll *list = t_send.retired;
    t_send.retired = nullptr;
    while (list) {
        t_dll *next = list->d_retired;
        list->d_next = nullptr;  // unlinked long ago: its old neighbour may be gone
        freeobject(&list->d_ob);
        list = next;
    }
}

// Frees an unlinked record now, or retires it while the thread is inside a send.
static void dll_release(t_dll *x)
{
    if (t_send.nesting == 0) {
        freeobject(&x->d_ob);
        return;
    }
    x->d_flags |= DLL_FLAG_RETIRED;
    dll_setcall(x);
    x->d_retired = t_send.retired;
    t_send.retired = x;
}

//==============================================================================
// Connecting and disconnecting.

namespace {

// The global timer region while overdrive is on (nothing while it is off),
// held for one connection change; left on every path out.
class ChangeRegion {
public:
    ChangeRegion() { critical_enter(nullptr); }
    ~ChangeRegion() { critical_exit(nullptr); }
    ChangeRegion(const ChangeRegion &) = delete;
    ChangeRegion &operator=(const ChangeRegion &) = delete;
};

}  // namespace

//==============================================================================
// Receivers of an outlet of many connections.

// An outlet of k_indexed_from connections or more keeps its records by
// receiver, so that the duplicate check of a new connection and the removal
// of one find the record without walking the list (a name with thousands of
// receivers). A receiver has at most one record on an outlet. The index is
// dropped when the outlet's list is lent for a substitution and when the
// outlet goes, and rebuilt by the next connection made. s_index_lock guards
// it (changes come from the main thread, a substitution from any).
namespace {

constexpr int k_indexed_from = 32;

std::mutex s_index_lock;
std::unordered_map<const t_outlet *, std::unordered_map<const t_object *, t_dll *>> s_index;
std::atomic<bool> s_any_index{false};  // s_index is not empty (a cheap look before the lock)

void index_drop(const t_outlet *x)
{
    if (!s_any_index.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(s_index_lock);
    s_index.erase(x);
    s_any_index.store(!s_index.empty(), std::memory_order_release);
}

// The index of x, made now when x has k_indexed_from connections or more;
// null below that.
std::unordered_map<const t_object *, t_dll *> *index_of(const t_outlet *x, bool make)
{
    auto at = s_index.find(x);
    if (at != s_index.end())
        return &at->second;
    if (!make)
        return nullptr;
    int n = 0;
    for (t_dll *c = x->o_connections; c && n < k_indexed_from; c = c->d_next)
        n++;
    if (n < k_indexed_from)
        return nullptr;
    auto &index = s_index[x];
    for (t_dll *c = x->o_connections; c; c = c->d_next)
        index.emplace(c->d_receiver, c);  // the first record of a receiver stays
    s_any_index.store(true, std::memory_order_release);
    return &index;
}

}  // namespace

// The first record of x whose receiver is r, or null.
static t_dll *find_connection(const t_outlet *x, const t_object *r)
{
    if (s_any_index.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(s_index_lock);
        if (auto *index = index_of(x, false)) {
            auto at = index->find(r);
            return at == index->end() ? nullptr : at->second;
        }
    }
    for (t_dll *c = x->o_connections; c; c = c->d_next)
        if (c->d_receiver == r)
            return c;
    return nullptr;
}

// The record c of x was made (at its head) or is going.
static void index_added(const t_outlet *x, t_dll *c)
{
    std::lock_guard<std::mutex> lock(s_index_lock);
    if (auto *index = index_of(x, true))
        index->emplace(c->d_receiver, c);
}

static void index_removed(const t_outlet *x, t_dll *c)
{
    if (!s_any_index.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(s_index_lock);
    if (auto *index = index_of(x, false)) {
        auto at = index->find(c->d_receiver);
        if (at != index->end() && at->second == c)
            index->erase(at);
    }
}

// The object a receiver stands for in lines and substitutions: an inlet
// record's owner, else the receiver itself.
static t_object *receiving_object(t_object *r)
{
    return inlet_isrecord(r) ? reinterpret_cast<t_inlet *>(r)->i_owner : r;
}

// Whether a receiver without "checkin" takes messages of x's type.
static bool understands(t_outlet *x, t_object *r)
{
    const t_common_symbols_table *cs = _common_symbols;
    if (zgetfn(r, x->o_type) || zgetfn(r, cs->s_anything))
        return true;
    const bool number_like = x->o_kind == OUTLET_KIND_LIST || x->o_kind == OUTLET_KIND_FLOAT ||
                             x->o_kind == OUTLET_KIND_INT;
    return number_like && (zgetfn(r, cs->s_int) || zgetfn(r, cs->s_float));
}

// The connection check; report: post why a connection is refused.
static bool outlet_docheck(t_outlet *x, t_object *r, bool report)
{
    if (!r || r->o_magic != OBJ_MAGIC)
        return false;
    if (find_connection(x, r)) {
        if (report)
            object_warn(r, "outlet_add: already in table");
        return false;
    }
    if (!x->o_type)
        return true;
    method checkin = zgetfn(r, syms().checkin);
    if (!checkin)
        return understands(x, r);
    if (callshape_cast<t_checkin_fn>(checkin)(r, x->o_type) == 0)
        return true;
    if (report) {
        object_error(x->o_owner, "can't connect (%s) to (%s)", object_classname(x->o_owner)->s_name,
                     object_classname(receiving_object(r))->s_name);
        object_error(x->o_owner, "(doesn't match \"%s\")", x->o_type->s_name);
    }
    return false;
}

kro_int outlet_add(t_outlet *x, t_object *receiver)
{
    if (!x)
        return 1;
    ChangeRegion region;
    retired_sweep();
    if (!outlet_docheck(x, receiver, true))
        return 1;
    t_dll *c = dll_new(x->o_connections);
    if (!c) {
        error("outlet_add: out of memory");
        return 1;
    }
    c->d_receiver = receiver;
    c->d_method = x->o_type ? egetfn(receiver, x->o_type) : nullptr;
    c->d_kind = x->o_kind;
    dll_setcall(c);
    x->o_connections = c;
    index_added(x, c);
    if (inlet_isrecord(receiver))
        inlet_notify(reinterpret_cast<t_inlet *>(receiver), x, c);
    return 0;
}

kro_int outlet_canadd(t_outlet *x, t_object *receiver)
{
    return x && outlet_docheck(x, receiver, false) ? 1 : 0;
}

// Removes the record c of x: its back record, its place in the list, then
// the record itself (freed or retired).
static void connection_remove(t_outlet *x, t_dll *c)
{
    t_object *r = c->d_receiver;
    if (inlet_isrecord(r) && inlet_notify(reinterpret_cast<t_inlet *>(r), x, nullptr) != 0) {
        bug("disconnect: not in inlet");
        inlet_print(reinterpret_cast<t_inlet *>(r));
    }
    index_removed(x, c);
    if (x->o_connections == c)
        x->o_connections = c->d_next;
    dll_unlink(c);
    dll_release(c);
}

void outlet_rm(t_outlet *x, t_object *receiver)
{
    if (!x)
        return;
    ChangeRegion region;
    t_dll *c = find_connection(x, receiver);
    if (!c) {
        bug("outlet_rm: wasn't in table");
        return;
    }
    connection_remove(x, c);
    retired_sweep();
}

// Takes x out of its owner's list; false when it is not there.
static bool outlet_unlink(t_outlet *x)
{
    for (t_outlet **link = &x->o_owner->o_outlet; *link; link = &(*link)->o_next) {
        if (*link == x) {
            *link = x->o_next;
            x->o_next = nullptr;
            return true;
        }
    }
    return false;
}

void outlet_free(t_outlet *x)
{
    if (!x)
        return;
    {
        ChangeRegion region;
        index_drop(x);
        while (t_dll *c = x->o_connections)
            connection_remove(x, c);
        retired_sweep();
    }
    if (x->o_owner && !outlet_unlink(x))
        bug("outlet: %s: didn't find it", object_classname(x->o_owner)->s_name);
}

kro_int outlet_connected(t_outlet *x, t_object *o)
{
    if (!x || !o)
        return 0;
    for (t_dll *c = x->o_connections; c; c = c->d_next)
        if (c->d_receiver == o || receiving_object(c->d_receiver) == o)
            return 1;
    return 0;
}

t_object *outlet_get(t_outlet *x) { return x && x->o_connections ? x->o_connections->d_receiver : nullptr; }

//==============================================================================
// Watchers.

void dll_addentry(t_dll *x, t_object *watcher, t_symbol *key, kro_int flags)
{
    if (!x || !key)
        return;
    ChangeRegion region;  // no send on the timer thread sees the record half changed
    x->d_flags = flags;
    dll_setcall(x);
    auto *table = reinterpret_cast<t_hashtab *>(object_obex_enforce(x));
    if (!table)
        return;
    hashtab_chuckkey(table, key);  // an earlier watcher is a reference: not freed
    object_obex_storeflags(x, key, watcher, 1);
}

void dll_removeentry(t_dll *x, t_symbol *key, kro_int flags)
{
    if (!x)
        return;
    ChangeRegion region;
    x->d_flags &= ~flags;
    dll_setcall(x);
    if (auto *table = reinterpret_cast<t_hashtab *>(object_obex_get(x)); table && key)
        hashtab_chuckkey(table, key);
}

void dll_notify(t_dll *x, t_symbol *key, t_symbol *s, kro_int ac, t_atom *av)
{
    t_object *watcher = nullptr;
    if (!x || !key || object_obex_lookup(x, key, &watcher) != 0 || !watcher)
        return;
    object_method(watcher, key, s, ac, av);
}

void outlet_addmonitor(t_outlet *x, t_object *watcher, t_object *receiver, t_symbol *key, kro_int flags)
{
    if (t_dll *c = x ? find_connection(x, receiver) : nullptr)
        dll_addentry(c, watcher, key, flags);
}

void outlet_removemonitor(t_outlet *x, t_object *receiver, t_symbol *key, kro_int flags)
{
    if (t_dll *c = x ? find_connection(x, receiver) : nullptr)
        dll_removeentry(c, key, flags);
}

// What the watchers of a watched record are told.
[[gnu::noinline, gnu::cold]] static void watch_tell(t_dll *c, t_symbol *s, kro_int ac, t_atom *av)
{
    dll_notify(c, _common_symbols->s_monitor, s, ac, av);
}

// The flagged records of the lean senders: false for a retired record, which
// gets nothing; otherwise the watchers are told, when there are any.
[[gnu::noinline, gnu::cold]] static bool watch_bang(t_dll *c)
{
    if (c->d_flags & DLL_FLAG_RETIRED)
        return false;
    if (!(c->d_flags & DLL_FLAG_WATCHED))
        return true;
    t_atom a;
    atom_setsym(&a, _common_symbols->s_bang);
    watch_tell(c, _common_symbols->s_bang, 1, &a);
    return true;
}

[[gnu::noinline, gnu::cold]] static bool watch_int(t_dll *c, kro_word n)
{
    if (c->d_flags & DLL_FLAG_RETIRED)
        return false;
    if (!(c->d_flags & DLL_FLAG_WATCHED))
        return true;
    t_atom a;
    atom_setlong(&a, kro_int(n));
    watch_tell(c, _common_symbols->s_int, 1, &a);
    return true;
}

[[gnu::noinline, gnu::cold]] static bool watch_float(t_dll *c, double f)
{
    if (c->d_flags & DLL_FLAG_RETIRED)
        return false;
    if (!(c->d_flags & DLL_FLAG_WATCHED))
        return true;
    t_atom a;
    atom_setfloat(&a, f);
    watch_tell(c, _common_symbols->s_float, 1, &a);
    return true;
}

// What the lean path of a typed outlet calls for a flagged record: nothing
// for a retired record; otherwise the watchers are told (when there are any)
// before the receiver gets the value by the cached method.
static void *flagged_bang(t_dll *c)
{
    if (watch_bang(c))
        callshape_cast<t_bang_fn>(c->d_method)(c->d_receiver);
    return nullptr;
}

static void *flagged_int(t_dll *c, kro_word n)
{
    if (watch_int(c, n))
        callshape_cast<t_long_fn>(c->d_method)(c->d_receiver, n);
    return nullptr;
}

static void *flagged_float(t_dll *c, double f)
{
    if (watch_float(c, f))
        callshape_cast<t_float_fn>(c->d_method)(c->d_receiver, f);
    return nullptr;
}

//==============================================================================
// The method cache of connections from outlets of any message.

// The key of selector s found by look-up kind.
[[gnu::always_inline]] static inline uintptr_t cache_key(char kind, const t_symbol *s)
{
    static_assert(alignof(t_symbol) >= 4, "two low bits of a symbol's address are free");
    return reinterpret_cast<uintptr_t>(s) | uintptr_t(kind);
}

// The kept entry of c for selector s found by look-up kind, when it still
// holds; null otherwise. (A connection's receiver is a live object.)
[[gnu::always_inline]] static inline t_messlist *cache_get(const t_dll *c, char kind, const t_symbol *s)
{
    if (c->d_cachekey == cache_key(kind, s) && c->d_receiver->o_messlist == c->d_cachelist &&
        c->d_cachegen == g_kro_methodgen.load(std::memory_order_acquire)) [[likely]]
        return c->d_cacheentry;
    return nullptr;
}

static void cache_put(t_dll *c, char kind, t_symbol *s, t_messlist *entry, uint32_t gen)
{
    c->d_cachekey = cache_key(kind, s);
    c->d_cacheentry = entry;
    c->d_cachelist = c->d_receiver->o_messlist;
    c->d_cachegen = gen;
}

// The receiver's entry for the value message s (bang, int, float), by name
// in its method list, kept for the next message; null (after nomess) when it
// has none.
[[gnu::noinline]] static t_messlist *value_entry_slow(t_dll *c, t_symbol *s)
{
    const uint32_t gen = g_kro_methodgen.load(std::memory_order_acquire);
    t_messlist *entry = getml(c->d_receiver, s);
    if (!entry || !entry->m_fun) {
        nomess(c->d_receiver, s);
        return nullptr;
    }
    cache_put(c, DLL_CACHE_VALUE, s, entry, gen);
    return entry;
}

[[gnu::always_inline]] static inline t_messlist *value_entry(t_dll *c, t_symbol *s)
{
    if (c->d_cachekey == cache_key(DLL_CACHE_VALUE, s) && c->d_receiver->o_messlist == c->d_cachelist &&
        c->d_cachegen == g_kro_methodgen.load(std::memory_order_acquire)) [[likely]]
        return c->d_cacheentry;  // never null: only entries found are kept
    return value_entry_slow(c, s);
}

// The receiver class's "list" entry (with a function), kept; null when the
// class has none (the list rule then goes on by its other steps).
static t_messlist *list_entry(t_dll *c)
{
    t_symbol *s = _common_symbols->s_list;
    if (t_messlist *m = cache_get(c, DLL_CACHE_LIST, s))
        return m;
    const uint32_t gen = g_kro_methodgen.load(std::memory_order_acquire);
    t_object *r = c->d_receiver;
    t_class *cls = r->o_magic == OBJ_MAGIC ? object_class(r) : nullptr;
    t_messlist *m = cls ? class_fastmess(cls, s) : nullptr;
    if (!m || !m->m_fun)
        return nullptr;
    cache_put(c, DLL_CACHE_LIST, s, m, gen);
    return m;
}

// The receiver's entry for a message's selector by the message look-up
// (typedmess_lookup, which posts its own line when there is none). Only the
// class's own entries are kept: attributes and the "anything" fallback are
// looked up every time, as they may change with the receiver.
static t_messlist *message_entry(t_dll *c, t_symbol *s, bool exact)
{
    if (t_messlist *m = cache_get(c, DLL_CACHE_MESSAGE, s))
        return m;
    const uint32_t gen = g_kro_methodgen.load(std::memory_order_acquire);
    t_object *r = c->d_receiver;
    t_messlist *m = typedmess_lookup(r, s, exact ? 1 : 0);
    t_class *cls = m && r->o_magic == OBJ_MAGIC ? object_class(r) : nullptr;
    if (cls && s && m->m_type[0] != A_CANT && m == class_fastmess(cls, s))
        cache_put(c, DLL_CACHE_MESSAGE, s, m, gen);
    return m;
}

//==============================================================================
// The send frame.

// The stack ran out at x: the debugger's stack is emptied, the count goes
// back to 0, x's owner is kept for the report, and control jumps back to the
// thread's recovery point. Returns only when the thread has none (after the
// bug line of sysexception_restore): this send is then abandoned, uncounted,
// the sends still running below it count down as usual, and no report will
// come to name the owner, so none is kept.
[[gnu::noinline, gnu::cold]] static void send_overflow(t_outlet *x, bool traced)
{
    if (traced)
        message_debug_clear();
    const kro_int depth = t_send.nesting;
    t_send.nesting = 0;
    g_kro_overflow_owner = x->o_owner;
    sysexception_restore(sched_abort);
    g_kro_overflow_owner = nullptr;
    t_send.nesting = depth - 1;
}

// Where the calling thread's stack is now. The stack pointer itself where it
// can be read in one instruction (a frame address would give every sender a
// frame pointer).
[[gnu::always_inline]] static inline uintptr_t stack_here(void)
{
#if defined(__x86_64__)
    uintptr_t sp;
    asm volatile("mov %%rsp, %0" : "=r"(sp));
    return sp;
#else
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
}

// The rare end of the stack check: the thread's first check (which learns
// its limit), or a stack that has run out. True when the send must stop.
[[gnu::noinline, gnu::cold]] static bool send_stackcheck_slow(t_outlet *x, bool traced)
{
    if (!t_send.stacklimit)
        t_send.stacklimit = reinterpret_cast<uintptr_t>(systhread_getstackbase());
    if (stack_here() > t_send.stacklimit)
        return false;
    send_overflow(x, traced);
    return true;
}

// Step 3 at the levels that need it: the test of systhread_stackcheck (where
// the stack is against the thread's limit), with the limit kept here. True
// when the send must stop.
[[gnu::always_inline]] static inline bool send_stackcheck(t_outlet *x, bool traced)
{
    const uintptr_t limit = t_send.stacklimit;
    if (limit && stack_here() > limit) [[likely]]
        return false;
    return send_stackcheck_slow(x, traced);
}

// The count's two steps on x86-64 work on the count in memory, with no
// load and store around them: the compiler keeps a count's new value in a
// register even when only its flags are tested.
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define KRO_SEND_COUNT_ASM 1
static_assert(s_stackcheck_period_mask == 3 && sizeof(t_send.nesting) == 4, "the count's steps below");
#endif

// Step 1: counts the send. False at the levels whose stack is checked (24,
// 28, 32 and so on).
[[gnu::always_inline]] static inline bool send_count(void)
{
#ifdef KRO_SEND_COUNT_ASM
    bool quarter;  // the new count is a multiple of 4
    asm("addl $1, %0\n\ttestb $3, %0" : "+m"(t_send.nesting), "=@ccz"(quarter));
    return !quarter || t_send.nesting < s_nesting_thresh;
#else
    const kro_int depth = ++t_send.nesting;
    return (depth & s_stackcheck_period_mask) != 0 || depth < s_nesting_thresh;
#endif
}

// Steps 1 and 3 together. False when the send must stop (only without a
// recovery point).
[[gnu::always_inline]] static inline bool send_enter(t_outlet *x, bool traced)
{
    return send_count() || !send_stackcheck(x, traced);
}

// The outermost send of the thread has ended: what it retired is freed.
// (Not marked cold: the compiler would then take every sender's way out,
// which leads past the test for it, for a cold one as well.)
[[gnu::noinline]] static void send_bottom(void)
{
    t_send.nesting = 0;
    retired_sweep();
    if (t_send.nafter) [[unlikely]]
        run_aftersends();
}

// Step 5 without the debugger: lowers the count by 1.
[[gnu::always_inline]] static inline void send_exit(void)
{
#ifdef KRO_SEND_COUNT_ASM
    bool bottom;  // the new count is 0 or less
    asm("subl $1, %0" : "+m"(t_send.nesting), "=@ccle"(bottom));
    if (bottom) [[unlikely]]
        send_bottom();
#else
    if (--t_send.nesting <= 0) [[unlikely]]
        send_bottom();
#endif
}

// Step 2 while tracing, before the send is counted: true when the debugger
// holds a message or wants an abort, and the send must not go out. The count
// stays as it was (0 if it was below).
static bool trace_holds(t_outlet *x)
{
    const bool abort = g_msg_debug_wantabort.load(std::memory_order_relaxed) != 0;
    if (!abort && !g_msg_debug_intraceloop.load(std::memory_order_relaxed))
        return false;
    kro_int back = t_send.nesting;
    if (back < 0)
        back = t_send.nesting = 0;
    if (abort) {
        if (back <= 0)
            g_msg_debug_wantabort.store(0, std::memory_order_relaxed);
        message_debug_abort_pop_check(x->o_owner);
    }
    return true;
}

//==============================================================================
// The general send: any message, traced or not, one connection at a time.

namespace {

// Which sender a general send serves.
enum class Msg : char { bang, integer, real, disint, fixfix, list, anything, exact, subst, fan };

// One message on its way: what the watchers and the debugger see (s, ac, av)
// and the values the receivers get. Lives on the sender's stack.
struct t_sendmsg {
    Msg kind;          // the sender
    t_symbol *s;       // selector as recorded ("bang", "int", ... or the given one)
    kro_int ac;        // atoms as recorded
    t_atom *av;        // not owned
    kro_int a, b;      // the long (a), or the two longs of "fixfix"
    double f;          // the float
    t_outlet *subst;   // first substitute outlet (substitution only); not owned
};

}  // namespace

// The outlet type that is this message's own, for the typed path.
static char own_kind(Msg kind)
{
    switch (kind) {
    case Msg::bang:
        return OUTLET_KIND_BANG;
    case Msg::integer:
    case Msg::disint:
        return OUTLET_KIND_INT;
    case Msg::real:
        return OUTLET_KIND_FLOAT;
    case Msg::fixfix:
        return OUTLET_KIND_FIXFIX;
    default:
        return -1;
    }
}

// The function that takes a bang, long, float or fixfix at the receiver of
// c: the cached one on the typed path, else by name; null (after nomess)
// when there is none.
static method value_method(bool typed, const t_dll *c, const t_sendmsg &m)
{
    if (typed)
        return c->d_method;
    if (m.kind == Msg::fixfix)
        return getfn(c->d_receiver, syms().fixfix);
    t_messlist *entry = value_entry(const_cast<t_dll *>(c), m.s);
    return entry ? entry->m_fun : nullptr;
}

// Tells the watchers of a watched connection what passes, as the sender
// shows it to them (disint, fixfix and the substitutions tell nobody).
[[gnu::noinline, gnu::cold]] static void watch_message(t_dll *c, const t_sendmsg &m)
{
    switch (m.kind) {
    case Msg::bang:
        watch_bang(c);
        break;
    case Msg::integer:
    case Msg::real:
    case Msg::anything:
    case Msg::exact:
        watch_tell(c, m.s, m.ac, m.av);
        break;
    case Msg::list:
        watch_tell(c, _common_symbols->s_list, m.ac, m.av);
        break;
    default:
        break;
    }
}

// Calls a value method found by value_method.
static void call_value(method fn, t_object *r, const t_sendmsg &m)
{
    switch (m.kind) {
    case Msg::bang:
        callshape_cast<t_bang_fn>(fn)(r);
        break;
    case Msg::real:
        callshape_cast<t_float_fn>(fn)(r, m.f);
        break;
    case Msg::fixfix:
        callshape_cast<t_fixfix_fn>(fn)(r, m.a, m.b);
        break;
    default:
        callshape_cast<t_long_fn>(fn)(r, m.a);
        break;
    }
}

// The receiver of a substituting send, or null (after the error line) when
// an inlet's owner is not a live object.
static t_object *subst_receiver(t_object *r)
{
    t_object *o = receiving_object(r);
    if (!o || o->o_magic != OBJ_MAGIC) {
        error("grab: can only connect to leftmost inlet");
        return nullptr;
    }
    return o;
}

// One connection of a general send; typed: the outlet's type is the
// message's own. x is only passed on (a receiver may have freed it). False
// when the debugger wants the remaining connections to get nothing.
static bool deliver(t_outlet *x, bool typed, t_dll *c, const t_sendmsg &m, bool traced)
{
    t_object *r = c->d_receiver;
    method fn = nullptr;
    t_messlist *entry = nullptr;
    if (c->d_flags & DLL_FLAG_RETIRED)
        return true;
    switch (m.kind) {
    case Msg::disint:  // disabled outlets are passed over, then as "int"
        if (outlet_isrecord(r) && (reinterpret_cast<t_outlet *>(r)->o_flags & OUTLET_FLAG_DISABLED))
            return true;
        [[fallthrough]];
    case Msg::bang:
    case Msg::integer:
    case Msg::real:
    case Msg::fixfix:  // a method for the value, cached or by name
        if (!(fn = value_method(typed, c, m)))
            return true;
        break;
    case Msg::anything:
    case Msg::exact:  // the selector by the message lookup (its own line when missing)
        if (!(entry = message_entry(c, m.s, m.kind == Msg::exact)))
            return true;
        break;
    case Msg::list:  // the list rule, below: the class's "list" entry when it has one
        if (m.ac > 0 && m.av && r)
            entry = list_entry(c);
        break;
    case Msg::subst:  // an inlet's owner in place of the inlet
        if (!(r = subst_receiver(r)))
            return true;
        break;
    case Msg::fan:  // receivers that are outlets substitute in turn; no hooks
        if (outlet_isrecord(r))
            outlet_substmess(reinterpret_cast<t_outlet *>(r), m.subst, m.s, static_cast<int16_t>(m.ac), m.av);
        return true;
    }
    if (c->d_flags & DLL_FLAG_WATCHED) [[unlikely]]
        watch_message(c, m);
    if (traced) {
        message_debug_outlet_target(x, c);
        if (g_msg_debug_wantabort.load(std::memory_order_relaxed))
            return false;
    }
    switch (m.kind) {
    case Msg::list:
        if (entry)
            call_list_entry(r, entry, m.s, static_cast<int16_t>(m.ac), m.av);
        else
            stdlist(r, m.s, static_cast<int16_t>(m.ac), m.av);
        break;
    case Msg::anything:
    case Msg::exact:
        typedmess_fun(r, entry, m.s, m.ac, m.av);
        break;
    case Msg::subst:
        substmess(r, x, m.subst, m.s, static_cast<int16_t>(m.ac), m.av);
        break;
    default:
        call_value(fn, r, m);
        break;
    }
    return true;
}

// Every connection of x in list order. A record removed meanwhile keeps its
// link (it is retired, not freed), so the walk goes on after it.
static void deliver_all(t_outlet *x, const t_sendmsg &m, bool traced)
{
    const bool typed = x->o_kind == own_kind(m.kind);
    for (t_dll *c = x->o_connections; c; c = c->d_next)
        if (!deliver(x, typed, c, m, traced))
            break;
}

// The whole frame around deliver_all: 1 when sent, 0 when held back.
static void *send_general(t_outlet *x, const t_sendmsg &m)
{
    if (!x)
        return nullptr;
    const bool traced = g_kro_trace.load(std::memory_order_relaxed) != 0;
    if (traced) {
        if (m.kind != Msg::fixfix && trace_holds(x))
            return nullptr;
        message_debug_push_outlet(x, m.s, m.ac, m.av);
    }
    if (!send_enter(x, traced))
        return nullptr;
    deliver_all(x, m, traced);
    if (traced)
        message_debug_pop_outlet();
    send_exit();
    return reinterpret_cast<void *>(1);
}

//==============================================================================
// Senders.

[[gnu::noinline]] static void *send_bang_general(t_outlet *x)
{
    t_sendmsg m{Msg::bang, _common_symbols->s_bang, 0, nullptr, 0, 0, 0.0, nullptr};
    return send_general(x, m);
}

[[gnu::noinline]] static void *send_int_general(t_outlet *x, Msg kind, kro_int n)
{
    t_atom a;
    atom_setlong(&a, n);
    t_sendmsg m{kind, _common_symbols->s_int, 1, &a, n, 0, 0.0, nullptr};
    return send_general(x, m);
}

[[gnu::noinline]] static void *send_float_general(t_outlet *x, double f)
{
    t_atom a;
    atom_setfloat(&a, f);
    t_sendmsg m{Msg::real, _common_symbols->s_float, 1, &a, 0, 0, f, nullptr};
    return send_general(x, m);
}

// The lean path of bang, int and float (typed outlet, no tracing), one
// policy per message: the value as the sender takes it (arg) and as the
// receivers get it (value), what a flagged record does, the call.
namespace {

struct t_leanbang {
    using arg = int;    // none: a bang carries no value
    using value = int;
    static bool pass(t_dll *c, value) { return watch_bang(c); }
    static void call_fn(method fn, t_object *r, value) { callshape_cast<t_bang_fn>(fn)(r); }
    static void call(const t_dll *c, value v) { call_fn(c->d_call, static_cast<t_object *>(c->d_callee), v); }
    static t_symbol *selector() { return _common_symbols->s_bang; }
    static method passed() { return as_method(outlet_bang_passed); }
};

struct t_leanint {
    using arg = kro_int;
    using value = kro_word;  // the long, widened once
    static bool pass(t_dll *c, value n) { return watch_int(c, n); }
    static void call_fn(method fn, t_object *r, value n) { callshape_cast<t_long_fn>(fn)(r, n); }
    static void call(const t_dll *c, value n) { call_fn(c->d_call, static_cast<t_object *>(c->d_callee), n); }
    static t_symbol *selector() { return _common_symbols->s_int; }
    static method passed() { return as_method(outlet_int_passed); }
};

struct t_leanfloat {
    using arg = double;
    using value = double;
    static bool pass(t_dll *c, value f) { return watch_float(c, f); }
    static void call_fn(method fn, t_object *r, value f) { callshape_cast<t_float_fn>(fn)(r, f); }
    static void call(const t_dll *c, value f) { call_fn(c->d_call, static_cast<t_object *>(c->d_callee), f); }
    static t_symbol *selector() { return _common_symbols->s_float; }
    static method passed() { return as_method(outlet_float_passed); }
};

}  // namespace

// Steps 4 and 5 of the lean path, from the outlet's first connection c:
// every connection gets the value by its cached call (a flagged record,
// watched or retired, by its own function).
template <class K>
[[gnu::always_inline]] static inline void *lean_deliver(t_dll *c, typename K::value v)
{
    do
        K::call(c, v);
    while (__builtin_expect((c = c->d_next) != nullptr, 0));  // most outlets have one cord
    send_exit();
    return reinterpret_cast<void *>(1);
}

// The same for an outlet of any message: each connection finds the
// receiver's method for the message by name once and keeps it (a receiver
// without one gets its "doesn't understand" line every time, as by name), a
// retired record gets nothing, and watchers hear what was delivered.
template <class K>
[[gnu::noinline, gnu::cold]] static void deliver_flagged_any(t_dll *c, typename K::value v)
{
    if (c->d_flags & DLL_FLAG_RETIRED)
        return;
    t_messlist *m = value_entry(c, K::selector());
    if (!m)
        return;
    K::pass(c, v);
    K::call_fn(m->m_fun, c->d_receiver, v);
}

template <class K>
[[gnu::always_inline]] static inline void pass_through(t_outlet *o, typename K::value v);

// g_kro_methodgen when the entry of class "outlet" for the message of K was
// last found to be its passing method (K::passed), or that less 1.
template <class K>
static std::atomic<uint32_t> s_passes_gen{uint32_t(-1)};

[[gnu::noinline]] static bool passes_slow(t_object *r, t_symbol *s, method passed, std::atomic<uint32_t> *known)
{
    const uint32_t gen = g_kro_methodgen.load(std::memory_order_acquire);
    t_messlist *m = getml(r, s);
    if (!m || m->m_fun != passed)
        return false;
    known->store(gen, std::memory_order_relaxed);
    return true;
}

// Whether the receiver r is an outlet record whose method for the message
// of K passes it on (what the look-up of a connection would find), without
// looking the method up while no class's methods changed.
template <class K>
[[gnu::always_inline]] static inline bool passes_on(t_object *r)
{
    if (r->o_messlist != s_outlet_class->c_messlist + 1)
        return false;
    if (g_kro_methodgen.load(std::memory_order_acquire) == s_passes_gen<K>.load(std::memory_order_relaxed)) [[likely]]
        return true;
    return passes_slow(r, K::selector(), K::passed(), &s_passes_gen<K>);
}

// Every connection of an outlet of any message, from its first connection
// c. With flatten, a receiver that is itself an outlet passing the value on
// (a receive object's outlet behind a send hub) is served here, one send
// deeper, without a call.
template <class K, bool flatten>
[[gnu::always_inline]] static inline void deliver_connections_any(t_dll *c, typename K::value v)
{
    t_symbol *const s = K::selector();
    do {
        if (c->d_flags) [[unlikely]] {
            deliver_flagged_any<K>(c, v);
            continue;
        }
        if constexpr (flatten) {
            if (passes_on<K>(c->d_receiver)) [[likely]] {
                pass_through<K>(reinterpret_cast<t_outlet *>(c->d_receiver), v);
                continue;
            }
        }
        t_messlist *m = value_entry(c, s);
        if (!m) [[unlikely]]
            continue;
        if constexpr (flatten) {
            if (m->m_fun == K::passed()) {
                pass_through<K>(reinterpret_cast<t_outlet *>(c->d_receiver), v);
                continue;
            }
        }
        K::call_fn(m->m_fun, c->d_receiver, v);
    } while ((c = c->d_next));
}

// What the outlet's own method does with the value: the lean path of an
// outlet of any message in a frame of its own (or, when it is typed or the
// debugger traces, the method itself).
template <class K>
[[gnu::always_inline]] static inline void pass_through(t_outlet *o, typename K::value v)
{
    if (o->o_kind != OUTLET_KIND_ANY || g_kro_trace.load(std::memory_order_relaxed)) [[unlikely]] {
        K::call_fn(K::passed(), reinterpret_cast<t_object *>(o), v);
        return;
    }
    if (!o->o_connections)
        return;
    if (!send_count() && send_stackcheck(o, false)) [[unlikely]]
        return;
    deliver_connections_any<K, false>(o->o_connections, v);
    send_exit();
}

template <class K>
[[gnu::always_inline]] static inline void *lean_deliver_any(t_dll *c, typename K::value v)
{
    deliver_connections_any<K, true>(c, v);
    send_exit();
    return reinterpret_cast<void *>(1);
}

// Steps 4 and 5 for either kind of outlet.
template <class K, bool any>
[[gnu::always_inline]] static inline void *lean_deliver_kind(t_dll *c, typename K::value v)
{
    if constexpr (any)
        return lean_deliver_any<K>(c, v);
    else
        return lean_deliver<K>(c, v);
}

// Steps 1 and 3 of the lean path, then steps 4 and 5, for an outlet with
// connections.
template <class K, bool any>
[[gnu::noinline]] static void *lean_counted(t_outlet *x, typename K::arg a)
{
    if (!send_count() && send_stackcheck(x, false)) [[unlikely]]
        return nullptr;
    return lean_deliver_kind<K, any>(x->o_connections, a);
}

// The lean path. An outlet without connections sends nothing and reaches no
// deeper: its send is not counted, and the sender returns at once, without
// making a frame (the rest is a tail call).
template <class K, bool any = false>
[[gnu::always_inline]] static inline void *lean_send(t_outlet *x, typename K::arg a)
{
    if (!x->o_connections)
        return reinterpret_cast<void *>(1);
    return lean_counted<K, any>(x, a);
}

// A bang, int or float leaving an outlet not typed for it: the lean path of
// an outlet of any message while nothing traces, else the general send.
template <class K>
[[gnu::noinline]] static void *send_untyped(t_outlet *x, typename K::arg a, void *(*general)(t_outlet *, typename K::arg))
{
    if (x && x->o_kind == OUTLET_KIND_ANY && !g_kro_trace.load(std::memory_order_relaxed))
        return lean_send<K, true>(x, a);
    return general(x, a);
}

// The "bang", "int" and "float" methods of class "outlet": what reaches an
// outlet through a connection (the receive objects' outlets behind a send
// hub) goes straight on by the lean path of an outlet of any message.
static void *outlet_bang_passed(t_outlet *x)
{
    if (x->o_kind == OUTLET_KIND_ANY && !g_kro_trace.load(std::memory_order_relaxed)) [[likely]]
        return lean_send<t_leanbang, true>(x, 0);
    return outlet_bang(x);
}

static void *outlet_int_passed(t_outlet *x, kro_int n)
{
    if (x->o_kind == OUTLET_KIND_ANY && !g_kro_trace.load(std::memory_order_relaxed)) [[likely]]
        return lean_send<t_leanint, true>(x, n);
    return outlet_int(x, n);
}

static void *outlet_float_passed(t_outlet *x, double f)
{
    if (x->o_kind == OUTLET_KIND_ANY && !g_kro_trace.load(std::memory_order_relaxed)) [[likely]]
        return lean_send<t_leanfloat, true>(x, f);
    return outlet_float(x, f);
}

static void *bang_general(t_outlet *x, int) { return send_bang_general(x); }
static void *int_general(t_outlet *x, kro_int n) { return send_int_general(x, Msg::integer, n); }
static void *float_general(t_outlet *x, double f) { return send_float_general(x, f); }

void *outlet_bang(t_outlet *x)
{
    if (!x || x->o_kind != OUTLET_KIND_BANG || g_kro_trace.load(std::memory_order_relaxed)) [[unlikely]]
        return send_untyped<t_leanbang>(x, 0, bang_general);
    return lean_send<t_leanbang>(x, 0);
}

void *outlet_int(t_outlet *x, kro_int n)
{
    if (!x || x->o_kind != OUTLET_KIND_INT || g_kro_trace.load(std::memory_order_relaxed)) [[unlikely]]
        return send_untyped<t_leanint>(x, n, int_general);
    return lean_send<t_leanint>(x, n);
}

void *outlet_float(t_outlet *x, double f)
{
    if (!x || x->o_kind != OUTLET_KIND_FLOAT || g_kro_trace.load(std::memory_order_relaxed)) [[unlikely]]
        return send_untyped<t_leanfloat>(x, f, float_general);
    return lean_send<t_leanfloat>(x, f);
}

void *outlet_disint(t_outlet *x, kro_int n) { return send_int_general(x, Msg::disint, n); }

kro_int outlet_fixfix(t_outlet *x, kro_int a, kro_int b)
{
    t_sendmsg m{Msg::fixfix, syms().fixfix, 0, nullptr, a, b, 0.0, nullptr};
    send_general(x, m);
    return t_send.nesting;
}

void *outlet_list(t_outlet *x, t_symbol *s, int16_t ac, t_atom *av)
{
    t_sendmsg m{Msg::list, s, ac, av, 0, 0, 0.0, nullptr};
    return send_general(x, m);
}

void *outlet_anything(t_outlet *x, t_symbol *s, int16_t ac, t_atom *av)
{
    t_sendmsg m{Msg::anything, s, ac, av, 0, 0, 0.0, nullptr};
    return send_general(x, m);
}

void *outlet_anything_exact(t_outlet *x, t_symbol *s, int16_t ac, t_atom *av)
{
    t_sendmsg m{Msg::exact, s, ac, av, 0, 0, 0.0, nullptr};
    return send_general(x, m);
}

// A count of atoms as the 16-bit senders take it.
static int16_t count16(kro_int ac) { return static_cast<int16_t>(ac < 0 ? 0 : (ac > INT16_MAX ? INT16_MAX : ac)); }

// The "list" and "anything" methods of class "outlet".
static void *outlet_list_method(t_outlet *x, t_symbol *s, kro_int ac, t_atom *av)
{
    return outlet_list(x, s, count16(ac), av);
}

static void *outlet_anything_method(t_outlet *x, t_symbol *s, kro_int ac, t_atom *av)
{
    return outlet_anything(x, s, count16(ac), av);
}

//==============================================================================
// The list rule and the small helpers of receivers.

// Calls a "list" entry with the atoms: directly when it takes the atom list,
// else through the typed call of its type codes.
static void call_list_entry(t_object *x, t_messlist *m, t_symbol *s, int16_t ac, t_atom *av)
{
    t_symbol *sel = s ? s : _common_symbols->s_list;
    if (m->m_type[0] == A_GIMME)
        callshape_cast<t_gimme_fn>(m->m_fun)(x, sel, ac, av);
    else
        typedmess_fun(x, m, sel, ac, av);
}

// Atoms 2, 3, ... to the inlet records of x from the left, while both last.
static void spread_to_inlets(t_object *x, int16_t ac, t_atom *av)
{
    t_inlet *in = x->o_inlet;
    for (int16_t k = 1; k < ac && inlet_isrecord(in); ++k) {
        t_inlet *next = in->i_next;  // read first: the call may change the list
        if (av[k].a_type == A_LONG)
            inlet_int(in, av[k].a_w.w_long);
        else if (av[k].a_type == A_FLOAT)
            inlet_float(in, av[k].a_w.w_float);
        in = next;
    }
}

void stdlist(t_object *x, t_symbol *s, int16_t ac, t_atom *av)
{
    if (ac <= 0 || !av || !x)
        return;
    t_class *c = x->o_magic == OBJ_MAGIC ? object_class(x) : nullptr;
    if (!c) {
        nomess(x, _common_symbols->s_list);
        return;
    }
    t_messlist *list = class_fastmess(c, _common_symbols->s_list);
    if (list && list->m_fun) {
        call_list_entry(x, list, s, ac, av);
        return;
    }
    if (c->c_tiny) {  // no inlets to spread to: the list is not understood
        object_error(x, "doesn't understand \"%s\"", "list");
        return;
    }
    spread_to_inlets(x, ac, av);
    if (av[0].a_type == A_LONG)
        callshape_cast<t_long_fn>(getfn(x, _common_symbols->s_int))(x, av[0].a_w.w_long);
    else if (av[0].a_type == A_FLOAT)
        callshape_cast<t_float_fn>(getfn(x, _common_symbols->s_float))(x, av[0].a_w.w_float);
}

void *stdfloat(t_object *x, double f)
{
    return callshape_cast<t_long_fn>(egetfn(x, _common_symbols->s_int))(x, kro_truncate(f));
}

void nomess(t_object *x, t_symbol *s)
{
    if (!x || x->o_magic != OBJ_MAGIC)
        error("bad receiver");
    else if (!s)
        error("bad message");
    else
        object_error(x, "doesn't understand \"%s\"", s->s_name);
}

void *varmess(t_object *x, t_symbol *s, kro_int n, kro_word a, kro_word b, kro_word c)
{
    if (n < 0 || n > 3) {
        bug("varmess");
        return nullptr;
    }
    const kro_word w[3] = {n > 0 ? a : 0, n > 1 ? b : 0, n > 2 ? c : 0};
    return callshape_cast<t_word3_fn>(getfn(x, s))(x, w[0], w[1], w[2]);
}

//==============================================================================
// Substitution.

namespace {

// The outlets of one object carrying substitute connections, and what they
// had: put back when the object has had its message, also when a stack
// overflow abandons the send on the way.
class SubstSwap {
public:
    SubstSwap(t_object *x, t_outlet *stop, t_outlet *subst)
    {
        t_outlet *o = x->o_outlet;
        for (t_outlet *sub = subst; o && sub && sub != stop && count_ < k_subst_max; o = o->o_next, sub = sub->o_next) {
            saved_[count_] = {o, sub, o->o_connections, o->o_type, o->o_kind};
            index_drop(o);  // the two lists change hands for the message
            index_drop(sub);
            o->o_connections = sub->o_connections;
            o->o_type = sub->o_type;
            o->o_kind = sub->o_kind;
            count_++;
        }
    }
    ~SubstSwap()
    {
        for (int i = 0; i < count_; i++) {
            const Saved &s = saved_[i];
            index_drop(s.outlet);
            index_drop(s.sub);
            s.sub->o_connections = s.outlet->o_connections;  // keeps a change made meanwhile at the head
            s.outlet->o_connections = s.connections;
            s.outlet->o_type = s.type;
            s.outlet->o_kind = s.kind;
        }
    }
    SubstSwap(const SubstSwap &) = delete;
    SubstSwap &operator=(const SubstSwap &) = delete;

private:
    struct Saved {
        t_outlet *outlet;      // the object's outlet
        t_outlet *sub;         // the substitute it took from
        t_dll *connections;    // its own connections
        t_symbol *type;        // its own type
        char kind;             // its own kind
    };
    Saved saved_[k_subst_max];  // the swapped outlets, first to last
    int count_ = 0;             // entries of saved_ in use
};

}  // namespace

void *substmess(t_object *x, t_outlet *stop, t_outlet *subst, t_symbol *s, int16_t ac, t_atom *av)
{
    if (!x || x->o_magic != OBJ_MAGIC)
        return nullptr;
    t_class *c = object_class(x);
    if (!c || c->c_tiny)
        return typedmess(x, s, ac, av);
    SubstSwap swap(x, stop, subst);
    return typedmess(x, s, ac, av);
}

void *outlet_substmess(t_outlet *x, t_outlet *subst, t_symbol *s, int16_t ac, t_atom *av)
{
    t_sendmsg m{Msg::subst, s, ac, av, 0, 0, 0.0, subst};
    return send_general(x, m);
}

void *outlet_fanmess(t_outlet *x, t_outlet *subst, t_symbol *s, int16_t ac, t_atom *av)
{
    t_sendmsg m{Msg::fan, s, ac, av, 0, 0, 0.0, subst};
    return send_general(x, m);
}

void outlet_msg(t_outlet *x, t_symbol *classname, t_symbol *s, int16_t ac, t_atom *av)
{
    if (!x)
        return;
    for (t_dll *c = x->o_connections; c; c = c->d_next) {
        if (!inlet_isrecord(c->d_receiver))
            continue;
        t_object *owner = reinterpret_cast<t_inlet *>(c->d_receiver)->i_owner;
        if (owner && object_classname_compare(owner, classname))
            object_method(owner, s, kro_word(ac), av);
    }
}

void outlet_call(t_outlet *x, method fn, void *arg)
{
    if (!x || !fn)
        return;
    for (t_dll *c = x->o_connections; c; c = c->d_next)
        callshape_cast<t_call_fn>(fn)(arg, c->d_receiver);
}

//==============================================================================
// Queries.

// The owner's "userconnect" with (owner, x), when it has one; else result.
static void *call_userconnect(t_outlet *x, void *result)
{
    t_object *owner = x->o_owner;
    method fn = owner && owner->o_magic == OBJ_MAGIC ? zgetfn(owner, syms().userconnect) : nullptr;
    return fn ? callshape_cast<t_userconnect_fn>(fn)(owner, x) : result;
}

// outlet_notify for the sources behind a feeding inlet, depth levels deep.
static void *notify_sources(t_inlet *feeder, void *result, int depth)
{
    if (depth > k_feeder_depth_max)
        return result;
    for (t_dll *b = feeder->i_backlist; b;) {
        t_dll *next = b->d_next;  // read first: the call may disconnect
        t_outlet *src = b->d_source;
        result = src->o_feeder ? notify_sources(src->o_feeder, result, depth + 1) : call_userconnect(src, result);
        b = next;
    }
    return result;
}

void *outlet_notify(t_outlet *x)
{
    if (!x)
        return nullptr;
    return x->o_feeder ? notify_sources(x->o_feeder, nullptr, 0) : call_userconnect(x, nullptr);
}

// outlet_s2, depth levels behind the first outlet.
static kro_int type_is(t_outlet *x, t_symbol *s, int depth)
{
    if (!x->o_feeder)
        return x->o_type == s ? 1 : 0;
    if (depth > k_feeder_depth_max)
        return 0;
    for (t_dll *b = x->o_feeder->i_backlist; b; b = b->d_next)
        if (!b->d_source->o_feeder)
            return b->d_source->o_type == s ? 1 : 0;
    // Every source is fed in turn: the first one's sources decide.
    t_dll *first = x->o_feeder->i_backlist;
    return first ? type_is(first->d_source, s, depth + 1) : 0;
}

kro_int outlet_s2(t_outlet *x, t_symbol *s) { return x ? type_is(x, s, 0) : 0; }

// The first outlet of x, or null for objects without outlet list.
static t_outlet *first_outlet(t_object *x)
{
    if (!x || x->o_magic != OBJ_MAGIC)
        return nullptr;
    t_class *c = object_class(x);
    return c && !c->c_tiny ? x->o_outlet : nullptr;
}

kro_int outlet_count(t_object *x)
{
    kro_int n = 0;
    for (t_outlet *o = first_outlet(x); o; o = o->o_next)
        n++;
    return n;
}

t_outlet *outlet_nth(t_object *x, kro_int n)
{
    if (n < 0)
        return nullptr;
    t_outlet *o = first_outlet(x);
    while (o && n-- > 0)
        o = o->o_next;
    return o;
}

kro_int outlet_ordinal(t_outlet *x)
{
    if (!x || !x->o_owner)
        return 0;
    kro_int n = 0;
    for (t_outlet *o = x->o_owner->o_outlet; o && o != x; o = o->o_next)
        n++;
    return n;
}

//==============================================================================
// Diagnostics.

void outlet_printout(t_outlet *x)
{
    if (!x)
        return;
    std::string line = "outlet:";
    for (t_dll *c = x->o_connections; c; c = c->d_next)
        line.append(" ").append(object_classname(c->d_receiver)->s_name);
    post("%s", line.c_str());
}

static const char *printed_type_text(const t_symbol *type) { return type ? type->s_name : "(nil)"; }

void printobject(t_object *x)
{
    if (!x || x->o_magic != OBJ_MAGIC) {
        post("corrupt object -- bad magic number");
        return;
    }
    t_class *c = object_class(x);
    if (!c || c->c_tiny)
        return;
    for (t_outlet *o = x->o_outlet; o; o = o->o_next)
        post("outlet %s", printed_type_text(o->o_type));
    for (t_inlet *in = x->o_inlet; in; in = in->i_next)
        if (inlet_isrecord(in))
            post("inlet %s", printed_type_text(in->i_type));
}
