// asyncfile.cpp - the asynchronous file service (asyncfile.h): the request
// ring, the worker thread and the requests it performs.
//
// Invariant (under s_mutex): the s_count requests queued occupy the slots
// head .. head + count - 1 (modulo the ring) in state 1; the request being
// performed, if any, keeps its slot in state 2 until it has completed; every
// other slot is 0. A slot's generation grows by one each time a request in
// it completes, which is what a waiting caller waits for (a slot that went
// back to 0 may already hold the next request). The worker and the waiters
// block on condition variables; nobody polls.
//
// Reads and writes go through sysfile_readnocache and _writenocache.
#include "kro/asyncfile.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "files/asyncfile_internal.h"
#include "files/asyncfile_testing.h"
#include "kro/console.h"
#include "kro/kutils.h"
#include "kro/object.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/sysmem.h"
#include "kro/systhread.h"
#include "platform/threadlocale.h"

using kro_native::as_method;

namespace {

constexpr size_t kRingSize = 4096;

enum SlotState { kFree = 0, kQueued = 1, kPerforming = 2 };

// One slot of the ring.
struct Slot {
    int state = kFree;                        // SlotState
    t_asyncfile_params *params = nullptr;     // the request (the caller's)
    uint64_t generation = 0;                  // completions seen in this slot
};

// The lock and the two conditions are never destroyed: a program that ends
// without stopping the service leaves the worker waiting on s_work, and
// destroying a condition with a waiter blocks the exit for ever.
std::mutex &s_mutex = *new std::mutex;           // guards everything below but the flags
std::condition_variable &s_work = *new std::condition_variable;  // the worker waits here for requests
std::condition_variable &s_done = *new std::condition_variable;  // waiters wait here for completions
std::array<Slot, kRingSize> s_asyncfile_requests;
size_t s_asyncfile_head = 0;                     // the oldest queued slot
size_t s_asyncfile_numrequests = 0;              // requests queued (the one performed excluded)
bool s_performing = false;                       // a request is being performed
std::thread *s_asyncfile_thread = nullptr;       // the worker; joined and deleted by the quit task

std::atomic<bool> s_asyncfile_init{false};       // the service has started
std::atomic<bool> s_asyncfile_exit{false};       // stopping: only the stop is queued
std::atomic<bool> s_noworker{false};             // the worker could not start: callers perform
std::atomic<bool> s_failthread{false};           // tests: the worker fails to start
std::thread::id s_worker_id;                     // the worker's id (set before it runs)
std::mutex s_inline_mutex;                       // one inline request at a time without a worker

//==============================================================================
// Performing a request.

bool has_file(const t_asyncfile_params *p) { return p->file && p->file->file; }

void transfer(t_asyncfile_params *p)
{
    t_filehandle f = p->file->file;
    t_ptr_size count = p->count;
    p->result = sysfile_setpos(f, SYSFILE_POS_START, p->position);
    if (p->result == 0)
        p->result = p->kind == ASYNCFILE_READ ? sysfile_readnocache(f, &count, p->buffer)
                                              : sysfile_writenocache(f, &count, p->buffer);
    p->count = p->countdone = p->result == 0 || count > 0 ? kro_int(count) : 0;
}

void perform(t_asyncfile_params *p)
{
    bool needsfile = p->kind >= ASYNCFILE_READ && p->kind <= ASYNCFILE_SETEOF;
    if (needsfile && !has_file(p)) {
        p->result = -1;
        return;
    }
    switch (p->kind) {
    case ASYNCFILE_READ:
    case ASYNCFILE_WRITE: transfer(p); break;
    case ASYNCFILE_CLOSE:
        // sysfile_close frees the record whatever its status, so the field
        // is cleared either way: nothing may use the freed record.
        p->result = sysfile_close(p->file->file);
        p->file->file = nullptr;
        break;
    case ASYNCFILE_GETEOF: p->result = sysfile_geteof(p->file->file, &p->position); break;
    case ASYNCFILE_SETEOF: p->result = sysfile_seteof(p->file->file, p->position); break;
    case ASYNCFILE_STOP: p->result = 0; break;
    default: p->result = -1; break;
    }
}

void complete(t_asyncfile_params *p)
{
    if (p->callback)
        p->callback(p);
}

//==============================================================================
// The ring.

// Takes the oldest request into state 2: its slot index. Under the lock.
size_t asyncfile_getrequest()
{
    size_t index = s_asyncfile_head;
    s_asyncfile_head = (s_asyncfile_head + 1) % kRingSize;
    s_asyncfile_requests[index].state = kPerforming;
    s_asyncfile_numrequests--;
    s_performing = true;
    return index;
}

// Frees the slot of a performed request and wakes the waiters.
void asyncfile_completerequest(size_t index)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    Slot &slot = s_asyncfile_requests[index];
    slot.state = kFree;
    slot.params = nullptr;
    slot.generation++;
    s_performing = false;
    s_done.notify_all();
}

void asyncfile_threadproc()
{
    threadlocale_use_c();
    for (;;) {
        size_t index;
        t_asyncfile_params *p;
        {
            std::unique_lock<std::mutex> lock(s_mutex);
            s_work.wait(lock, [] { return s_asyncfile_numrequests > 0; });
            index = asyncfile_getrequest();
            p = s_asyncfile_requests[index].params;
        }
        perform(p);
        complete(p);
        bool stop = p->kind == ASYNCFILE_STOP;
        asyncfile_completerequest(index);
        if (stop)
            return;
    }
}

// Performs the request on the calling thread (no worker, or the worker
// waiting on itself).
kro_int perform_inline(t_asyncfile_params *p)
{
    std::lock_guard<std::mutex> lock(s_inline_mutex);
    perform(p);
    complete(p);
    return 0;
}

bool on_worker() { return s_asyncfile_thread && std::this_thread::get_id() == s_worker_id; }

kro_int asyncfile_makerequest(t_asyncfile_params *p)
{
    if (!p || (s_asyncfile_exit.load() && p->kind != ASYNCFILE_STOP))
        return -1;
    bool wait = (p->flags & ASYNCFILE_FLAG_WAIT) != 0;
    if (s_noworker.load() || (wait && on_worker()))
        return perform_inline(p);
    std::unique_lock<std::mutex> lock(s_mutex);
    size_t index = (s_asyncfile_head + s_asyncfile_numrequests) % kRingSize;
    Slot &slot = s_asyncfile_requests[index];
    if (slot.state != kFree)
        return -1;  // full: the slot being performed counts as taken
    slot.state = kQueued;
    slot.params = p;
    s_asyncfile_numrequests++;
    uint64_t generation = slot.generation;
    s_work.notify_one();
    if (wait)
        s_done.wait(lock, [&] { return slot.generation != generation; });
    return 0;
}

// Waits until nothing is queued or being performed.
void wait_idle()
{
    std::unique_lock<std::mutex> lock(s_mutex);
    s_done.wait(lock, [] { return s_asyncfile_numrequests == 0 && !s_performing; });
}

// Queues a request of the kind with the wait flag: false when refused.
bool queue_and_wait(t_asyncfile *file, kro_int kind, t_filepos position, t_asyncfile_params *p)
{
    *p = {};
    p->file = file;
    p->kind = kind;
    p->flags = ASYNCFILE_FLAG_WAIT;
    p->position = position;
    return asyncfile_makerequest(p) == 0;
}

void install_quittask(void *, t_symbol *, int16_t, t_atom *)
{
    quittask_install(as_method(+[](void *) { asyncfile_terminate(); }), nullptr);
}

void start_worker()
{
    try {
        if (s_failthread.load())
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::lock_guard<std::mutex> lock(s_mutex);  // s_worker_id is set before the worker can ask
        s_asyncfile_thread = new std::thread(asyncfile_threadproc);
        s_worker_id = s_asyncfile_thread->get_id();
    } catch (const std::system_error &e) {
        s_noworker = true;
        error("asyncfile thread could not be created: %d", e.code().value());
    }
}

}  // namespace

//==============================================================================
// The service.

void asyncfile_init(void)
{
    if (s_asyncfile_init.exchange(true))
        return;
    start_worker();
    if (systhread_ismainthread())
        install_quittask(nullptr, nullptr, 0, nullptr);
    else
        defer_low(nullptr, as_method(install_quittask), nullptr, 0, nullptr);
}

bool asyncfile_busy(void)
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_asyncfile_numrequests > 0 || s_performing;
}

void asyncfile_terminate(void)
{
    if (!s_asyncfile_init.load() || s_asyncfile_exit.exchange(true))
        return;
    if (!s_asyncfile_thread)
        return;
    t_asyncfile_params stop = {};
    stop.kind = ASYNCFILE_STOP;
    stop.flags = ASYNCFILE_FLAG_WAIT;
    asyncfile_makerequest(&stop);
    s_asyncfile_thread->join();
    delete s_asyncfile_thread;
    s_asyncfile_thread = nullptr;
}

//==============================================================================
// Files and requests.

int16_t asyncfile_create(const char *name, int16_t path, kro_int permission, t_fourcc type, t_asyncfile **file,
                         kro_word value)
{
    if (!file)
        return -1;
    asyncfile_init();
    auto *a = static_cast<t_asyncfile *>(sysmem_newptrclear(sizeof(t_asyncfile)));
    *file = a;
    if (!a)
        return -1;
    a->value = value;
    a->permission = permission;
    if (permission == 2 || permission == 3)
        return path_createsysfile(name, path, type, &a->file);
    return path_opensysfile(name, path, &a->file, int16_t(permission));
}

kro_int asyncfile_close(t_asyncfile *file)
{
    if (!file)
        return 0;
    if (file->file) {
        t_asyncfile_params p;
        if (!queue_and_wait(file, ASYNCFILE_CLOSE, 0, &p)) {
            wait_idle();  // refused: close here once nothing else can touch the file
            sysfile_close(file->file);
            file->file = nullptr;
        }
    }
    sysmem_freeptr(file);
    return 0;
}

kro_int asyncfile_read(t_asyncfile_params *p)
{
    if (!p)
        return -1;
    p->kind = ASYNCFILE_READ;
    return asyncfile_makerequest(p);
}

kro_int asyncfile_write(t_asyncfile_params *p)
{
    if (!p)
        return -1;
    p->kind = ASYNCFILE_WRITE;
    return asyncfile_makerequest(p);
}

kro_int asyncfile_seteof(t_asyncfile *file, t_filepos length)
{
    t_asyncfile_params p;
    return queue_and_wait(file, ASYNCFILE_SETEOF, length, &p) ? p.result : -1;
}

kro_int asyncfile_geteof(t_asyncfile *file, t_filepos *length)
{
    t_asyncfile_params p;
    bool queued = queue_and_wait(file, ASYNCFILE_GETEOF, 0, &p);
    if (length)
        *length = queued ? p.position : 0;
    return queued ? p.result : -1;
}

t_asyncfile_params *asyncfile_params_new(void)
{
    return static_cast<t_asyncfile_params *>(sysmem_newptrclear(sizeof(t_asyncfile_params)));
}

void asyncfile_params_default(t_asyncfile_params *p)
{
    if (p)
        *p = {};
}

void asyncfile_params_free(t_asyncfile_params *p) { sysmem_freeptr(p); }

t_asyncfile_callback asyncfile_callback_new(t_asyncfile_callback fn) { return fn; }

void asyncfile_callback_free(t_asyncfile_callback fn) {}

//==============================================================================
// Tests.

void asyncfile_testing_failthread(bool fail) { s_failthread = fail; }

void asyncfile_testing_restart(void)
{
    asyncfile_terminate();
    std::lock_guard<std::mutex> lock(s_mutex);
    s_asyncfile_init = false;
    s_asyncfile_exit = false;
    s_noworker = false;
    s_asyncfile_head = 0;
    s_asyncfile_numrequests = 0;
}
