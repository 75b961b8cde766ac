// defer.cpp - deferred calls (a call copied and made later from the
// low-priority queue or the paced system queue, or at once when safe) and
// scheduled calls (the same call made when a clock fires).
//
// A record ("_defer" or "_schedule", tiny header) owns its atom copy and its
// queue element or clock, and lives until its call was made or dropped, or
// its target was freed. A call bound to its target (the element's or clock's
// owner is the target) is purged with the target. Calls that are not bound
// ("idlepriority", and every call through the paced queue) are kept in the
// list of unbound calls instead; freeing their target marks them dropped, so
// that no record ever reaches a freed target.
#include "kro/qelem.h"

#include <cstring>
#include <mutex>

#include "kernel/kroglobals.h"
#include "kernel/qelem_internal.h"
#include "kro/classic.h"
#include "kro/clock.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/sysqelem.h"
#include "kro/systhread.h"
#include "obex/classregistry.h"
#include "kernel/classic_internal.h"
#include "kernel/clock_internal.h"

t_symbol *ps_idlepriority = nullptr;

// The classes "_defer" and "_schedule" (method lists, head entries), made
// once; never freed.
static t_messlist *s_defer_messlist = nullptr;
static t_messlist *s_schedule_messlist = nullptr;
static std::once_flag s_defer_classes;

// The unbound calls: a doubly linked list through the records
// (s_unbound_mutex, the lowest lock: nothing else is taken while it is held).
static std::mutex s_unbound_mutex;
static t_defer *s_unbound_head = nullptr;
static std::atomic<kro_int> s_unbound_count{0};  // lets freeobject skip the list when empty

// How a deferred or scheduled function is called: the count travels as a
// full word, right for a callee that declares it short, int or long.
using deferred_fn = void *(*)(void *target, t_symbol *s, kro_word ac, t_atom *av);

//==============================================================================
// Classes and records.

static t_messlist *install_recordclass(const char *name, method freefun, kro_int size)
{
    t_messlist *list = nullptr;
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(gensym(name), freefun, size, 1, 1);
    c_install(&list);
    return list;
}

static void make_classes()
{
    s_defer_messlist = install_recordclass("_defer", fn_cast<method>(&defer_free), sizeof(t_defer));
    s_schedule_messlist = install_recordclass("_schedule", fn_cast<method>(&schedule_free), sizeof(t_schedule));
}

void defer_init(void)
{
    ps_idlepriority = gensym("idlepriority");
    std::call_once(s_defer_classes, make_classes);
}

// A copy of the atoms (null for none, or when memory runs out: *count is
// then 0). Caller frees with sysmem_freeptr.
static t_atom *atoms_copy(int16_t *count, const t_atom *av)
{
    if (*count <= 0 || !av) {
        *count = 0;
        return nullptr;
    }
    auto *copy = static_cast<t_atom *>(sysmem_newptr(*count * kro_int(sizeof(t_atom))));
    if (!copy) {
        *count = 0;
        return nullptr;
    }
    std::memcpy(copy, av, size_t(*count) * sizeof(t_atom));
    return copy;
}

static bool is_live(t_object *x) { return x->o_magic == OBJ_MAGIC; }

// Makes the call when there is a function and the target is null or live.
static void call_checked(method fn, t_object *target, t_symbol *s, int16_t ac, t_atom *av)
{
    if (fn && (!target || is_live(target)))
        fn_cast<deferred_fn>(fn)(target, s, ac, av);
}

static bool is_idlepriority(t_symbol *s) { return s && s == ps_idlepriority; }

static bool at_interrupt_or_isr() { return g_timer_in_isr.load() || inISR.load(); }

//==============================================================================
// The unbound calls.

static void unbound_add(t_defer *x)
{
    std::lock_guard<std::mutex> lock(s_unbound_mutex);
    x->d_unbound = 1;
    x->d_unbound_prev = nullptr;
    x->d_unbound_next = s_unbound_head;
    if (s_unbound_head)
        s_unbound_head->d_unbound_prev = x;
    s_unbound_head = x;
    s_unbound_count++;
}

// Takes x out of the list (when there) and tells whether it was dropped.
static bool unbound_remove(t_defer *x)
{
    std::lock_guard<std::mutex> lock(s_unbound_mutex);
    if (x->d_unbound) {
        if (x->d_unbound_prev)
            x->d_unbound_prev->d_unbound_next = x->d_unbound_next;
        else
            s_unbound_head = x->d_unbound_next;
        if (x->d_unbound_next)
            x->d_unbound_next->d_unbound_prev = x->d_unbound_prev;
        x->d_unbound = 0;
        s_unbound_count--;
    }
    return x->d_dropped != 0;
}

void defer_dropunbound(t_object *x)
{
    if (!s_unbound_count.load())
        return;
    std::lock_guard<std::mutex> lock(s_unbound_mutex);
    for (t_defer *r = s_unbound_head; r; r = r->d_unbound_next)
        if (r->d_target == x)
            r->d_dropped = 1;
}

//==============================================================================
// Deferred calls.

// A record holding the call, without its element; null when memory runs out.
static t_defer *defer_record_new(void *ob, method fn, t_symbol *s, int16_t ac, t_atom *av)
{
    std::call_once(s_defer_classes, make_classes);
    auto *x = static_cast<t_defer *>(c_newobject(s_defer_messlist));
    if (!x)
        return nullptr;
    x->d_target = static_cast<t_object *>(ob);
    x->d_sym = s;
    x->d_fn = fn;
    x->d_argc = ac;
    x->d_argv = atoms_copy(&x->d_argc, av);
    return x;
}

namespace {

// How a call enters the low-priority queue.
struct QueuePlace {
    bool front;    // at the head, else at the tail
    bool setidle;  // an "idlepriority" call gets the idle flag
    bool unbound;  // never owned by its target, whatever its selector
};

}  // namespace

// Queues the call in the low-priority queue. "idlepriority" calls (and
// those asked to) stay unbound; all others are owned by their target.
static t_defer *defer_queue(void *ob, method fn, t_symbol *s, int16_t ac, t_atom *av, QueuePlace place)
{
    t_defer *x = defer_record_new(ob, fn, s, ac, av);
    if (!x)
        return nullptr;
    auto *q = qelem_new(x, fn_cast<method>(&defer_exec));
    if (!q) {
        freeobject(reinterpret_cast<t_object *>(x));
        return nullptr;
    }
    x->d_qelem = q;
    if (is_idlepriority(s)) {
        x->d_idle = place.setidle ? 1 : 0;
        unbound_add(x);
    } else if (place.unbound) {
        unbound_add(x);
    } else {
        qelem_setowner(q, x->d_target);
    }
    if (place.front)
        qelem_front(q);
    else
        qelem_set(q);
    return x;
}

void *defer(void *ob, method fn, t_symbol *s, int16_t ac, t_atom *av)
{
    if (fn && !(at_interrupt_or_isr() && !systhread_ismainthread())) {
        fn_cast<deferred_fn>(fn)(ob, s, ac, av);
        return nullptr;
    }
    return defer_queue(ob, fn, s, ac, av, {true, true, false});
}

void *defer_low(void *ob, method fn, t_symbol *s, int16_t ac, t_atom *av)
{
    return defer_queue(ob, fn, s, ac, av, {false, false, false});
}

void *defer_medium(void *ob, method fn, t_symbol *s, int16_t ac, t_atom *av)
{
    return at_interrupt_or_isr() ? defer_low(ob, fn, s, ac, av) : defer(ob, fn, s, ac, av);
}

void *defer_front(void *ob, method fn, t_symbol *s, int16_t ac, t_atom *av)
{
    return defer_queue(ob, fn, s, ac, av, {true, true, false});
}

void *defer_sys_low(void *ob, method fn, t_symbol *s, int16_t ac, t_atom *av)
{
    t_defer *x = defer_record_new(ob, fn, s, ac, av);
    if (!x)
        return nullptr;
    void *e = object_new(_common_symbols->s_nobox, _common_symbols->s_sysqelem, x, &defer_exec);
    if (!e) {
        // No paced queue yet (before start-up): the low-priority queue's tail.
        freeobject(reinterpret_cast<t_object *>(x));
        return defer_queue(ob, fn, s, ac, av, {false, false, true});
    }
    x->d_qelem = e;
    x->d_sys = 1;
    unbound_add(x);
    object_method(e, _common_symbols->s_set);
    return x;
}

namespace {

// Frees a record once its call is over, also when a stack-overflow recovery
// abandons the call.
class FreeAfterCall {
public:
    explicit FreeAfterCall(void *record) : record_(static_cast<t_object *>(record)) {}
    ~FreeAfterCall() { freeobject(record_); }
    FreeAfterCall(const FreeAfterCall &) = delete;
    FreeAfterCall &operator=(const FreeAfterCall &) = delete;

private:
    t_object *record_;  // the record; owned
};

}  // namespace

void defer_exec(t_defer *x)
{
    if (!x)
        return;
    FreeAfterCall done(x);
    if (!unbound_remove(x))
        call_checked(x->d_fn, x->d_target, x->d_sym, x->d_argc, x->d_argv);
}

void defer_free(t_defer *x)
{
    unbound_remove(x);
    sysmem_freeptr(x->d_argv);
    x->d_argv = nullptr;
    if (x->d_sys)
        freeobject(static_cast<t_object *>(x->d_qelem));
    else
        qelem_free(static_cast<t_qelem *>(x->d_qelem));
    x->d_qelem = nullptr;
}

//==============================================================================
// Scheduled calls.

// A record with its clock, set delay ms from now on the current scheduler
// and owned by the target; null when memory runs out.
static t_schedule *schedule_new(void *ob, method fn, double delay, t_symbol *s, int16_t ac, t_atom *av, bool viadefer)
{
    std::call_once(s_defer_classes, make_classes);
    auto *x = static_cast<t_schedule *>(c_newobject(s_schedule_messlist));
    if (!x)
        return nullptr;
    x->s_target = static_cast<t_object *>(ob);
    x->s_sym = s;
    x->s_fn = fn;
    x->s_argc = ac;
    x->s_argv = atoms_copy(&x->s_argc, av);
    x->s_clock = clock_new(x, viadefer ? fn_cast<method>(&schedule_execdefer) : fn_cast<method>(&schedule_exec));
    if (!x->s_clock) {
        freeobject(reinterpret_cast<t_object *>(x));
        return nullptr;
    }
    clock_setowner(x->s_clock, x->s_target);
    clock_fdelay(x->s_clock, delay);
    return x;
}

// The delay from now to an absolute time, never negative.
static double delay_until(double time)
{
    double delay = time - kro_clock_gettime();
    return delay < 0 ? 0 : delay;
}

static double nonnegative(kro_int delay) { return delay < 0 ? 0 : delay; }

void *schedule(void *ob, method fn, kro_int time, t_symbol *s, int16_t ac, t_atom *av)
{
    return schedule_new(ob, fn, delay_until(time), s, ac, av, false);
}

void *schedulef(void *ob, method fn, double time, t_symbol *s, int16_t ac, t_atom *av)
{
    return schedule_new(ob, fn, delay_until(time), s, ac, av, false);
}

void *schedule_delay(void *ob, method fn, kro_int delay, t_symbol *s, int16_t ac, t_atom *av)
{
    return schedule_new(ob, fn, nonnegative(delay), s, ac, av, false);
}

void *schedule_fdelay(void *ob, method fn, double delay, t_symbol *s, int16_t ac, t_atom *av)
{
    return schedule_new(ob, fn, delay, s, ac, av, false);
}

void *schedule_defer(void *ob, method fn, kro_int delay, t_symbol *s, int16_t ac, t_atom *av)
{
    return schedule_new(ob, fn, nonnegative(delay), s, ac, av, true);
}

void *schedule_fdefer(void *ob, method fn, double delay, t_symbol *s, int16_t ac, t_atom *av)
{
    return schedule_new(ob, fn, delay, s, ac, av, true);
}

void schedule_exec(t_schedule *x)
{
    if (!x)
        return;
    FreeAfterCall done(x);
    call_checked(x->s_fn, x->s_target, x->s_sym, x->s_argc, x->s_argv);
}

void schedule_execdefer(t_schedule *x)
{
    if (!x)
        return;
    FreeAfterCall done(x);
    if (x->s_fn && (!x->s_target || is_live(x->s_target)))
        defer(x->s_target, x->s_fn, x->s_sym, x->s_argc, x->s_argv);
}

void schedule_free(t_schedule *x)
{
    sysmem_freeptr(x->s_argv);
    x->s_argv = nullptr;
    clock_free(x->s_clock);
    x->s_clock = nullptr;
}

void schedule_purgefree(void *record)
{
    auto *x = static_cast<t_object *>(record);
    if (!x || !is_live(x))
        return;
    t_class *c = object_class(x);
    if (c && c->c_freefun == fn_cast<method>(&schedule_free))
        freeobject(x);
}
