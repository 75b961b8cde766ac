// qelem.cpp - the low-priority queue: queue elements, the bounded run on the
// main thread, and the purge of an owner's elements.
//
// Invariant (under g_qelem_critical): an element is linked into the queue,
// once, exactly while its queued flag is set; g_sched_lastq is the last
// element, or the stub when the queue is empty. Every edit also raises the
// lock-out flag. A run counts the elements queued when it starts (up to the
// throttle) and runs at most that many, unlocking around each function, so
// elements added at the tail during a run wait for the next one. Deferred
// and scheduled calls are built on this in defer.cpp.
#include "kro/qelem.h"

#include <mutex>

#include "kernel/qelem_internal.h"
#include "kernel/sched_internal.h"
#include "kernel/tick_internal.h"
#include "kernel/workorigin.h"
#include "kro/classic.h"
#include "kro/clock.h"
#include "kro/kutils.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/classregistry.h"
#include "kernel/clock_internal.h"
#include "kernel/symbol_internal.h"

t_qelem g_sched_qstub = {};
t_qelem *g_sched_lastq = &g_sched_qstub;
t_qelem g_sched_idleqstub = {};
t_qelem *g_sched_idlelastq = &g_sched_idleqstub;
t_systhread_mutex g_qelem_critical = nullptr;
std::atomic<kro_int> g_sched_qthrottle{10};

static std::once_flag s_qelem_inited;  // the first qelem_new's set-up

namespace {

// One edit of the queue: lock-out flag raised and the queue mutex held for
// the guard's life.
class QueueEdit {
public:
    QueueEdit() : old_lockout_(lockout_set(1)) { qelem_critical_enter(); }
    ~QueueEdit()
    {
        qelem_critical_exit();
        lockout_set(old_lockout_);
    }
    QueueEdit(const QueueEdit &) = delete;
    QueueEdit &operator=(const QueueEdit &) = delete;

private:
    kro_int old_lockout_;  // the lock-out flag found on entry
};

}  // namespace

void qelem_critical_enter(void) { systhread_mutex_newlock(&g_qelem_critical, 0); }
void qelem_critical_exit(void) { systhread_mutex_unlock(g_qelem_critical); }

//==============================================================================
// Elements.

static void first_use()
{
    QueueEdit edit;
    g_sched_qstub.q_next = nullptr;
    g_sched_lastq = &g_sched_qstub;
    symbol_bindvalue(gensym("qelem_setowner"), reinterpret_cast<void *>(fn_cast<void (*)(void)>(&qelem_setowner)));
}

t_qelem *qelem_new(void *arg, method fn)
{
    std::call_once(s_qelem_inited, first_use);
    auto *q = static_cast<t_qelem *>(sysmem_newptrclear(sizeof(t_qelem)));
    if (!q)
        return nullptr;
    q->q_arg = arg;
    q->q_fn = fn_cast<void (*)(void *)>(fn);
    return q;
}

// Links q after the tail. Caller holds the edit; q is not queued.
static void link_tail(t_qelem *q)
{
    q->q_queued = 1;
    q->q_next = nullptr;
    g_sched_lastq->q_next = q;
    g_sched_lastq = q;
}

// Links q before the head. Caller holds the edit; q is not queued.
static void link_head(t_qelem *q)
{
    q->q_queued = 1;
    q->q_next = g_sched_qstub.q_next;
    g_sched_qstub.q_next = q;
    if (g_sched_lastq == &g_sched_qstub)
        g_sched_lastq = q;
}

void qelem_unset_nolock(t_qelem *q)
{
    if (!q || !q->q_queued)
        return;
    q->q_queued = 0;
    for (t_qelem *prev = &g_sched_qstub; prev->q_next; prev = prev->q_next) {
        if (prev->q_next != q)
            continue;
        prev->q_next = q->q_next;
        if (g_sched_lastq == q)
            g_sched_lastq = prev;
        break;
    }
    q->q_next = nullptr;
}

void qelem_idleunset_nolock(t_qelem *q) { qelem_unset_nolock(q); }

void qelem_set(t_qelem *q)
{
    if (!q)
        return;
    const t_workorigin *origin = workorigin_current();
    {
        QueueEdit edit;
        if (!q->q_queued)
            link_tail(q);
        else if (!origin)
            origin = q->q_origin;  // queued already: a document's work asking too keeps it that
        q->q_origin = origin;
    }
    tick_wake();  // the tick that runs it may be asleep
}

void qelem_front(t_qelem *q)
{
    if (!q)
        return;
    const t_workorigin *origin = workorigin_current();
    {
        QueueEdit edit;
        if (q->q_queued && !origin)
            origin = q->q_origin;  // queued already by a document's work: it stays that
        qelem_unset_nolock(q);
        link_head(q);
        q->q_origin = origin;
    }
    tick_wake();
}

void qelem_unset(t_qelem *q)
{
    if (!q)
        return;
    QueueEdit edit;
    qelem_unset_nolock(q);
}

void qelem_free(t_qelem *q)
{
    if (!q)
        return;
    qelem_unset(q);
    sysmem_freeptr(q);
}

void qelem_idleset(t_qelem *q) { qelem_set(q); }
void qelem_idlefront(t_qelem *q) { qelem_front(q); }
void qelem_idleunset(t_qelem *q) { qelem_unset(q); }
void qelem_idlefree(t_qelem *q) { qelem_free(q); }

void qelem_setowner(t_qelem *q, t_object *owner)
{
    if (!q)
        return;
    q->q_owner = owner;
    sched_purge_set(owner);
}

//==============================================================================
// Running.

namespace {

// Marks the queue as running for the span of a run, a run abandoned by a
// stack-overflow jump included.
class InQueue {
public:
    InQueue() { s_sched_inqueue = 1; }
    ~InQueue() { s_sched_inqueue = 0; }
    InQueue(const InQueue &) = delete;
    InQueue &operator=(const InQueue &) = delete;
};

}  // namespace

// The number of queued elements after the stub, counted up to limit.
static kro_int count_upto(t_qelem *stub, kro_int limit)
{
    kro_int n = 0;
    for (t_qelem *q = stub->q_next; q && n < limit; q = q->q_next)
        n++;
    return n;
}

// Takes the head element off the queue of stub and tail; null when empty.
// Caller holds the edit.
static t_qelem *take_head(t_qelem *stub, t_qelem **tail)
{
    t_qelem *q = stub->q_next;
    if (!q)
        return nullptr;
    q->q_queued = 0;
    stub->q_next = q->q_next;
    if (*tail == q)
        *tail = stub;
    q->q_next = nullptr;
    return q;
}

// One run over the queue of stub and tail.
static void run_queue(t_qelem *stub, t_qelem **tail)
{
    InQueue running;
    evnum_incr();
    kro_int n = 0;
    {
        QueueEdit edit;
        n = count_upto(stub, g_sched_qthrottle.load());
    }
    for (kro_int i = 0; i < n; i++) {
        t_qelem *q = nullptr;
        void (*fn)(void *) = nullptr;
        void *arg = nullptr;
        const t_workorigin *origin = nullptr;
        {
            QueueEdit edit;
            q = take_head(stub, tail);
            if (!q)
                break;
            fn = q->q_fn;
            arg = q->q_arg;
            origin = q->q_origin;
        }
        // The function may set, unset or free its own element.
        if (fn) {
            WorkOriginScope scope(origin);
            fn(arg);
        }
    }
}

void sched_dequeue(void) { run_queue(&g_sched_qstub, &g_sched_lastq); }

bool qelem_pending(void)
{
    qelem_critical_enter();
    const bool pending = g_sched_qstub.q_next != nullptr;
    qelem_critical_exit();
    return pending;
}
void sched_idledequeue(void) { run_queue(&g_sched_idleqstub, &g_sched_idlelastq); }

//==============================================================================
// Purging.

// Unlinks every queued element that owner owns; returns those that carry a
// deferred call, chained through q_next (they are out of the queue).
static t_qelem *purge_unlink_qelem(t_object *owner)
{
    t_qelem *calls = nullptr;
    QueueEdit edit;
    t_qelem *prev = &g_sched_qstub;
    while (t_qelem *q = prev->q_next) {
        if (q->q_owner != owner) {
            prev = q;
            continue;
        }
        prev->q_next = q->q_next;
        if (g_sched_lastq == q)
            g_sched_lastq = prev;
        q->q_queued = 0;
        q->q_next = nullptr;
        if (q->q_fn == fn_cast<void (*)(void *)>(&defer_exec)) {
            q->q_next = calls;
            calls = q;
        }
    }
    return calls;
}

void sched_purgeqelems(t_object *x)
{
    if (!x)
        return;
    defer_dropunbound(x);
    if (!sched_purge_get(x))
        return;
    // The records are freed after the mutex is released: freeing takes the
    // global timer region, which comes before the queue mutex.
    t_qelem *q = purge_unlink_qelem(x);
    while (q) {
        t_qelem *next = q->q_next;
        q->q_next = nullptr;
        auto *record = static_cast<t_object *>(q->q_arg);
        if (record && record->o_magic == OBJ_MAGIC)
            freeobject(record);  // frees the element too
        q = next;
    }
}
