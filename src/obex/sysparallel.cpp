// sysparallel.cpp - parallel tasks over three pools of persistent threads.
//
// Invariants: a slot's thread, once started, holds its slot mutex except
// while it waits on the slot condition, so a worker handed to a slot runs
// exactly once (state 1 -> 2) and the next hand-over waits for it; a pool's
// busy count is the number of handed-over workers not yet done, changed under
// the pool mutex; one run at a time uses a pool (its run mutex), so the count
// is 0 whenever a run starts.
#include "kro/sysparallel.h"

#include <pthread.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <cstddef>
#include <mutex>

#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "kro/systimer.h"
#include "platform/sysprims.h"
#include "platform/threadlocale.h"
#include "obex/sysparallel_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

namespace {

// Declared ahead because a slot points back to its pool while the pool holds its slots by value.
struct Pool;

// One thread of a pool and what it is handed.
struct Slot {
    bool started = false;                      // the thread runs (set under mutex)
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    t_sysparallel_worker *worker = nullptr;    // the worker handed over; not owned
    kro_int state = 0;                         // 1 work waiting, 2 done
    Pool *pool = nullptr;
};

struct Pool {
    // One slot fewer than the largest worker count, because the thread that calls execute runs the
    // last worker itself.
    Slot slots[SYSPARALLEL_MAX_WORKERS - 1];
    kro_int busy = 0;                          // workers handed over and not done (under mutex)
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    // Signalled when a worker finishes, for the caller waiting in execute; the condition in each
    // slot goes the other way and wakes that slot's thread.
    pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
    std::mutex run;                            // one run at a time
};

}  // namespace

static Pool s_pools[3];                        // low, medium, high
// Atomic because start_thread raises it under one slot's mutex, and slots of different pools can
// start threads at the same moment.
static std::atomic<kro_int> s_threadcount{0};  // pool threads started
#ifndef _WIN32
static std::mutex s_policy_mutex;              // guards the high pool's policy
static bool s_policy_read = false;             // tried once
static bool s_policy_valid = false;
static int s_policy = SCHED_OTHER;             // the high pool's scheduling policy
static sched_param s_policy_param = {};
#endif
static t_class *s_task_class = nullptr;
static t_class *s_worker_class = nullptr;
static std::once_flag s_sysparallel_once;

//==============================================================================
// Classes

#define TASKOFF(field) kro_int(offsetof(t_sysparallel_task, field))
#define WORKEROFF(field) kro_int(offsetof(t_sysparallel_worker, field))

static void add_offset_attr(t_class *c, const char *name, t_symbol *type, kro_int offset)
{
    class_addattr(c, attr_offset_new(name, type, 0, nullptr, nullptr, offset));
}

// Both classes are made before either is registered, and the two statics are set last. While they
// are null the constructors below return null, so a failure here shows up as a failed creation.
static void make_parallel_classes()
{
    t_symbol *f64 = _common_symbols->s_float64;
    t_class *t = class_new("sysparallel_task", as_method(sysparallel_task_new), as_method(sysparallel_task_free),
                           kro_int(sizeof(t_sysparallel_task)), nullptr, A_CANT, 0);
    t_class *w = class_new("sysparallel_worker", as_method(sysparallel_worker_new),
                           as_method(sysparallel_worker_free), kro_int(sizeof(t_sysparallel_worker)), nullptr,
                           A_CANT, 0);
    if (!t || !w)
        return;
    class_obexoffset_set(t, TASKOFF(obex));
    class_addmethod(t, as_method(sysparallel_task_execute), "execute", 0);
    class_addmethod(t, as_method(sysparallel_task_cancel), "cancel", 0);
    class_addmethod(t, as_method(sysparallel_task_workerproc), "workerproc", A_CANT, 0);
    class_addmethod(t, as_method(sysparallel_task_data), "data", A_CANT, 0);
    add_offset_attr(t, "priority", _common_symbols->s_char, TASKOFF(priority));
    add_offset_attr(t, "benchmark", _common_symbols->s_char, TASKOFF(benchmark));
    add_offset_attr(t, "iteration", _common_symbols->s_long, TASKOFF(iteration));
    add_offset_attr(t, "begintime", f64, TASKOFF(begintime));
    add_offset_attr(t, "endtime", f64, TASKOFF(endtime));
    class_register(_common_symbols->s_nobox, t);
    class_obexoffset_set(w, WORKEROFF(obex));
    class_addmethod(w, as_method(sysparallel_worker_execute), "execute", 0);
    add_offset_attr(w, "id", _common_symbols->s_long, WORKEROFF(id));
    add_offset_attr(w, "begintime", f64, WORKEROFF(begintime));
    add_offset_attr(w, "endtime", f64, WORKEROFF(endtime));
    class_register(_common_symbols->s_nobox, w);
    s_task_class = t;
    s_worker_class = w;
}

void sysparallel_init(void)
{
    std::call_once(s_sysparallel_once, [] {
        // The back pointers have to be in place before a thread starts, since threadproc finds its
        // pool through them. Both constructors come through here first, so no task can exist
        // earlier.
        for (Pool &pool : s_pools)
            for (Slot &slot : pool.slots)
                slot.pool = &pool;
        make_parallel_classes();
    });
}

kro_int sysparallel_threadcount(void) { return s_threadcount.load(); }

kro_int sysparallel_processorcount(void)
{
    return kro_int(sysprim_processorcount());
}

//==============================================================================
// Tasks and workers

t_sysparallel_worker *sysparallel_worker_new(void *data, method fn, t_sysparallel_task *task)
{
    sysparallel_init();
    if (!fn || !task || !s_worker_class)
        return nullptr;
    auto *w = static_cast<t_sysparallel_worker *>(object_alloc(s_worker_class));
    if (!w)
        return nullptr;
    w->data = data;
    w->workerproc = fn;
    w->task = task;
    w->id = 0;
    w->begintime = w->endtime = 0;
    return w;
}

// Empty because a worker owns neither its data nor its task; both are borrowed pointers.
void sysparallel_worker_free(t_sysparallel_worker *w) {}

t_sysparallel_task *sysparallel_task_new(void *data, method fn, kro_int count)
{
    sysparallel_init();
    if (!fn || !s_task_class)
        return nullptr;
    // A count below 1 asks for one worker per processor. The result is still cut to
    // SYSPARALLEL_MAX_WORKERS below, so the last worker handed to the pool always has a slot.
    if (count < 1)
        count = sysparallel_processorcount();
    auto *x = static_cast<t_sysparallel_task *>(object_alloc(s_task_class));
    if (!x)
        return nullptr;
    x->data = data;
    x->workerproc = fn;
    x->workercount = count < SYSPARALLEL_MAX_WORKERS ? count : SYSPARALLEL_MAX_WORKERS;
    // The array has the full size whatever the count, and starts cleared, so that
    // sysparallel_task_free can walk it to the end and skip null entries. This also covers a task
    // that is half built: if the third of four workers fails, entries 0 and 1 are freed and the
    // rest are null.
    x->workers = static_cast<t_sysparallel_worker **>(
        sysmem_newptrclear(kro_int(SYSPARALLEL_MAX_WORKERS * sizeof(t_sysparallel_worker *))));
    if (!x->workers) {
        object_free(x);
        return nullptr;
    }
    for (kro_int i = 0; i < x->workercount; i++) {
        x->workers[i] = sysparallel_worker_new(data, fn, x);
        if (!x->workers[i]) {
            object_free(x);
            return nullptr;
        }
        // The id is the index in the array, so a worker function can use it with workercount to
        // pick its share of the work.
        x->workers[i]->id = i;
    }
    return x;
}

void sysparallel_task_free(t_sysparallel_task *x)
{
    if (!x->workers)
        return;
    for (kro_int i = 0; i < SYSPARALLEL_MAX_WORKERS; i++)
        if (x->workers[i])
            object_free(x->workers[i]);
    sysmem_freeptr(x->workers);
    x->workers = nullptr;
}

// Each worker has its own copy of the pointer, taken at creation, so a change has to be written to
// the workers as well as to the task.
void sysparallel_task_data(t_sysparallel_task *x, void *data)
{
    if (!x)
        return;
    x->data = data;
    for (kro_int i = 0; i < x->workercount; i++)
        x->workers[i]->data = data;
}

void sysparallel_task_workerproc(t_sysparallel_task *x, method fn)
{
    if (!x)
        return;
    x->workerproc = fn;
    for (kro_int i = 0; i < x->workercount; i++)
        x->workers[i]->workerproc = fn;
}

// Sets the flag and returns at once. Execute still hands over and waits for the workers, so
// stopping early is up to the worker function, which can look at the flag through its task
// pointer.
kro_int sysparallel_task_cancel(t_sysparallel_task *x)
{
    if (x)
        x->cancel = 1;
    return 0;
}

// Runs the worker on the current thread, whichever that is: a pool thread, the caller of execute,
// or someone sending the "execute" message. The times are taken around the function alone, so
// waiting for a slot is not part of them.
kro_int sysparallel_worker_execute(t_sysparallel_worker *w)
{
    if (!w || !w->workerproc)
        return 0;
    bool bench = w->task && w->task->benchmark;
    if (bench)
        w->begintime = systimer_gettime();
    fn_cast<void (*)(t_sysparallel_worker *)>(w->workerproc)(w);
    if (bench)
        w->endtime = systimer_gettime();
    return 0;
}

//==============================================================================
// Pools

#ifdef _WIN32

// Windows: the high pool's threads run at time-critical priority, whatever
// the caller's priority.
static void read_policy() {}

static void apply_policy() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); }

#else

// Reads the calling thread's policy for the high pool, once.
static void read_policy()
{
    std::lock_guard<std::mutex> lock(s_policy_mutex);
    if (s_policy_read)
        return;
    // Set before the outcome is known, so a failed read is neither repeated nor reported again on
    // later runs.
    s_policy_read = true;
    int err = pthread_getschedparam(pthread_self(), &s_policy, &s_policy_param);
    if (err != 0)
        error("get_threadpolicy() time constraint failed. %d", err);
    else
        s_policy_valid = true;
}

// Called by a new thread on itself. The policy was read from the thread that first ran a high
// priority task, and pool threads keep it because this is done once per thread. When the read
// failed, the thread stays at its default policy.
static void apply_policy()
{
    std::lock_guard<std::mutex> lock(s_policy_mutex);
    if (!s_policy_valid)
        return;
    int err = pthread_setschedparam(pthread_self(), s_policy, &s_policy_param);
    if (err != 0)
        error("set_threadpolicy() time constraint failed. %d", err);
}

#endif

static void *threadproc(void *arg)
{
    threadlocale_use_c();
    auto *slot = static_cast<Slot *>(arg);
    // hand_over starts the thread while holding this mutex, so a new thread stops here until its
    // first worker and state 1 are stored. The loop then finds the work without needing the
    // signal.
    pthread_mutex_lock(&slot->mutex);
    if (slot->pool == &s_pools[2])  // the high pool
        apply_policy();
    for (;;) {
        // The state is tested before each wait and again after it. A signal sent while the thread
        // was not waiting is therefore not missed, and a wake-up without work just goes back to
        // waiting.
        if (slot->state != 1) {
            pthread_cond_wait(&slot->cond, &slot->mutex);
            continue;
        }
        sysparallel_worker_execute(slot->worker);
        slot->state = 2;
        Pool *pool = slot->pool;
        // The pool mutex is taken while the slot mutex is held. hand_over never holds the two
        // together, so this order cannot deadlock with it.
        pthread_mutex_lock(&pool->mutex);
        pool->busy--;
        pthread_cond_broadcast(&pool->cond);
        pthread_mutex_unlock(&pool->mutex);
    }
    return nullptr;
}

// Starts the slot's thread (slot mutex held); false when it cannot start.
static bool start_thread(Slot *slot)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Detached because the threads loop without end and are never joined.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    bool ok = pthread_create(&thread, &attr, threadproc, slot) == 0;
    pthread_attr_destroy(&attr);
    if (ok) {
        slot->started = true;
        s_threadcount++;
    }
    return ok;
}

// A priority that is neither medium nor high lands in the low pool.
static Pool &pool_for(char priority)
{
    if (priority == SYSPARALLEL_PRIORITY_MEDIUM)
        return s_pools[1];
    return priority == SYSPARALLEL_PRIORITY_HIGH ? s_pools[2] : s_pools[0];
}

// Hands worker w to slot i of pool; false when no thread could run it.
static bool hand_over(Pool &pool, kro_int i, t_sysparallel_worker *w)
{
    Slot &slot = pool.slots[i];
    pthread_mutex_lock(&pool.mutex);
    // The worker is counted before it is handed over. If the count came later, a quick worker
    // could lower it first, taking it from 0 to -1, and the caller could misjudge when the run is
    // over.
    pool.busy++;
    pthread_mutex_unlock(&pool.mutex);
    // A started thread gives up this mutex only while it waits, so getting the lock means its
    // previous worker has finished and worker and state may be overwritten.
    pthread_mutex_lock(&slot.mutex);
    bool ready = slot.started || start_thread(&slot);
    if (ready) {
        slot.worker = w;
        slot.state = 1;
    }
    pthread_mutex_unlock(&slot.mutex);
    if (ready) {
        pthread_cond_signal(&slot.cond);
        return true;
    }
    // Takes back the count made above; otherwise execute would wait for a worker that no thread is
    // going to run.
    pthread_mutex_lock(&pool.mutex);
    pool.busy--;
    pthread_mutex_unlock(&pool.mutex);
    return false;
}

kro_int sysparallel_task_execute(t_sysparallel_task *x)
{
    if (!x || !x->workers || x->workercount < 1)
        return 0;
    Pool &pool = pool_for(x->priority);
    // Held until the last worker is done, so tasks sharing a pool run one after the other, while
    // tasks in different pools can overlap.
    std::lock_guard<std::mutex> run(pool.run);
    // Has to come before the first hand-over, because a high pool thread started there applies the
    // policy straight away.
    if (x->priority == SYSPARALLEL_PRIORITY_HIGH)
        read_policy();
    if (x->benchmark)
        x->begintime = systimer_gettime();
    // With a worker count of 4, workers 0 to 2 go to slots 0 to 2 and worker 3 runs on this
    // thread. With a count of 1 no pool thread is involved.
    for (kro_int i = 0; i < x->workercount - 1; i++)
        if (!hand_over(pool, i, x->workers[i]))
            sysparallel_worker_execute(x->workers[i]);  // no thread: the caller runs it
    sysparallel_worker_execute(x->workers[x->workercount - 1]);
    pthread_mutex_lock(&pool.mutex);
    // The count covers just the workers handed over. It is tested in a loop because the pool
    // condition is signalled after each finished worker, not just after the last one.
    while (pool.busy != 0)
        pthread_cond_wait(&pool.cond, &pool.mutex);
    pthread_mutex_unlock(&pool.mutex);
    if (x->benchmark)
        x->endtime = systimer_gettime();
    return 0;
}

// Prints the times stored by the last execute that ran with the benchmark flag set. Workers
// overlap in time, so the average is to be compared with the total task time, while the sum can
// well exceed it.
void sysparallel_task_benchprint(t_sysparallel_task *x)
{
    if (!x)
        return;
    post("SYSPARALLEL BENCH");
    post("PROCESSOR COUNT: %d", int(sysparallel_processorcount()));
    post("WORKER COUNT: %d", int(x->workercount));
    post("TOTAL TASK TIME:  %f", x->endtime - x->begintime);
    double sum = 0;
    for (kro_int i = 0; i < x->workercount; i++) {
        t_sysparallel_worker *w = x->workers ? x->workers[i] : nullptr;
        if (!w) {
            post("error trying to print worker[%d]", int(i));
            continue;
        }
        post("WORKER[%d] TIME:  %f", int(i), w->endtime - w->begintime);
        sum += w->endtime - w->begintime;
    }
    post("AVERAGE WORKER TIME: %f", sum / x->workercount);
}
