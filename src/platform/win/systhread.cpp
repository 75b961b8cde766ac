// systhread.cpp - threads, mutexes, conditions and keys over Win32 (the
// stack limits and thread identities are in ../systhread_shared.cpp).
//
// Invariant: a thread is named by its thread id everywhere (a handle is
// opened by id when one is needed and closed again); every mutex is a
// critical section, so all of them are recursive; a condition is the
// two-event scheme (an auto-reset event releases one waiter, a manual-reset
// event all of them, and the last waiter a broadcast released resets it).
// The null and -1 mutexes stand for the global timer region, as the
// critical regions do.
#include "kro/systhread.h"

#include <windows.h>
#include <process.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "kro/console.h"
#include "kro/critical.h"
#include "platform/sysprims.h"
#include "platform/systhread_internal.h"

namespace {

// What a new thread needs before it runs; freed by the new thread.
struct systhread_packet {
    t_systhread_fn fn;  // the thread's body; not owned
    void *arg;          // its argument; not owned
};

// A condition: the waiter count guarded by its own section, and two events.
struct systhread_condition {
    CRITICAL_SECTION count_lock;
    kro_int waiters;
    HANDLE events[2];  // [0] signal (auto-reset), [1] broadcast (manual-reset)
};

// A thread key: the thread-local-storage index it holds.
struct systhread_keyrecord {
    DWORD index;
};

}  // namespace

// ---------------------------------------------------------------------------
// Threads

static unsigned __stdcall systhread_threadproc(void *p)
{
    systhread_packet packet = *static_cast<systhread_packet *>(p);
    systhread_free(p);
    void *result = packet.fn(packet.arg);
    _endthreadex(unsigned(uintptr_t(result)));
    return 0;
}

kro_int systhread_create(t_systhread_fn fn, void *arg, kro_int stacksize, kro_int priority,
                         kro_int flags, t_systhread *thread)
{
    if (thread)
        *thread = nullptr;
    auto *packet = static_cast<systhread_packet *>(systhread_alloc(sizeof(systhread_packet)));
    if (!packet)
        return -1;
    packet->fn = fn;
    packet->arg = arg;
    unsigned id = 0;
    uintptr_t handle = _beginthreadex(nullptr, unsigned(stacksize > 0 ? stacksize : 0), systhread_threadproc,
                                      packet, 0, &id);
    if (!handle) {
        kro_int err = kro_int(GetLastError());
        systhread_free(packet);
        return err ? err : -1;
    }
    CloseHandle(reinterpret_cast<HANDLE>(handle));
    if (thread)
        *thread = reinterpret_cast<t_systhread>(uintptr_t(id));
    return 0;
}

kro_int systhread_terminate(t_systhread thread)
{
    HANDLE h = OpenThread(THREAD_ALL_ACCESS, FALSE, DWORD(uintptr_t(thread)));
    if (!h)
        return -1;
    BOOL ended = TerminateThread(h, 0);
    CloseHandle(h);
    return ended ? 0 : -1;
}

kro_int systhread_join(t_systhread thread, kro_word *result)
{
    if (!thread)
        return -1;
    HANDLE h = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, DWORD(uintptr_t(thread)));
    if (!h)
        return -1;
    if (WaitForSingleObject(h, INFINITE) == WAIT_FAILED) {
        CloseHandle(h);
        return -1;
    }
    if (result) {
        DWORD code = 0;
        *result = GetExitCodeThread(h, &code) ? kro_word(code) : -1;
    }
    CloseHandle(h);
    return 0;
}

kro_int systhread_sleep(kro_int n)
{
    // Alertable, so that asynchronous procedure calls and completion
    // routines queued to this thread run during the sleep.
    return SleepEx(DWORD(n > 0 ? n : 0), TRUE) == WAIT_IO_COMPLETION ? WAIT_IO_COMPLETION : 0;
}

void systhread_exit(kro_word status) { _endthreadex(unsigned(status)); }

t_systhread systhread_self(void) { return reinterpret_cast<t_systhread>(sysprim_threadid()); }

// ---------------------------------------------------------------------------
// Mutexes: critical sections. Null and -1 go to the critical regions, which
// give them the global timer region's meaning.

static bool is_region(t_systhread_mutex m) { return !m || m == reinterpret_cast<t_systhread_mutex>(-1); }

static CRITICAL_SECTION *section_make()
{
    auto *cs = static_cast<CRITICAL_SECTION *>(systhread_alloc(sizeof(CRITICAL_SECTION)));
    if (cs)
        InitializeCriticalSection(cs);
    return cs;
}

kro_int systhread_mutex_new(t_systhread_mutex *pmutex, kro_int flags)
{
    if (!pmutex)
        return -2;
    CRITICAL_SECTION *cs = section_make();
    *pmutex = cs;
    return cs ? 0 : 1;
}

kro_int systhread_mutex_free(t_systhread_mutex mutex)
{
    if (!is_region(mutex)) {
        DeleteCriticalSection(static_cast<CRITICAL_SECTION *>(mutex));
        systhread_free(mutex);
    }
    return 0;
}

kro_int systhread_mutex_lock(t_systhread_mutex mutex)
{
    if (is_region(mutex))
        critical_enter(static_cast<t_critical>(mutex));
    else
        EnterCriticalSection(static_cast<CRITICAL_SECTION *>(mutex));
    return 0;
}

kro_int systhread_mutex_unlock(t_systhread_mutex mutex)
{
    if (is_region(mutex))
        critical_exit(static_cast<t_critical>(mutex));
    else
        LeaveCriticalSection(static_cast<CRITICAL_SECTION *>(mutex));
    return 0;
}

kro_int systhread_mutex_trylock(t_systhread_mutex mutex)
{
    if (is_region(mutex))
        return critical_tryenter(static_cast<t_critical>(mutex)) == 0 ? 0 : 1;
    return TryEnterCriticalSection(static_cast<CRITICAL_SECTION *>(mutex)) ? 0 : 1;
}

kro_int systhread_mutex_newlock(t_systhread_mutex *pmutex, kro_int flags)
{
    if (!pmutex)
        return -2;
    std::atomic_ref<t_systhread_mutex> slot(*pmutex);
    t_systhread_mutex current = slot.load();
    if (!current) {
        CRITICAL_SECTION *made = section_make();
        if (!made)
            return 1;
        if (slot.compare_exchange_strong(current, made))
            current = made;
        else
            systhread_mutex_free(made);  // another thread stored its mutex first
    }
    return systhread_mutex_lock(current);
}

// ---------------------------------------------------------------------------
// Conditions

kro_int systhread_cond_new(t_systhread_cond *pcond, kro_int flags)
{
    if (!pcond)
        return -2;
    auto *c = static_cast<systhread_condition *>(systhread_alloc(sizeof(systhread_condition)));
    if (!c)
        return -1;
    c->waiters = 0;
    c->events[0] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    c->events[1] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!c->events[0] || !c->events[1]) {
        kro_int err = kro_int(GetLastError());
        if (c->events[0])
            CloseHandle(c->events[0]);
        if (c->events[1])
            CloseHandle(c->events[1]);
        systhread_free(c);
        return err ? err : -1;
    }
    InitializeCriticalSection(&c->count_lock);
    *pcond = c;
    return 0;
}

kro_int systhread_cond_free(t_systhread_cond cond)
{
    if (cond) {
        auto *c = static_cast<systhread_condition *>(cond);
        DeleteCriticalSection(&c->count_lock);
        CloseHandle(c->events[0]);
        CloseHandle(c->events[1]);
        systhread_free(c);
    }
    return 0;
}

kro_int systhread_cond_wait(t_systhread_cond cond, t_systhread_mutex mutex)
{
    auto *c = static_cast<systhread_condition *>(cond);
    if (!c)
        return -1;
    EnterCriticalSection(&c->count_lock);
    c->waiters++;
    LeaveCriticalSection(&c->count_lock);
    systhread_mutex_unlock(mutex);
    DWORD woken = WaitForMultipleObjects(2, c->events, FALSE, INFINITE);
    EnterCriticalSection(&c->count_lock);
    c->waiters--;
    bool last_of_broadcast = woken == WAIT_OBJECT_0 + 1 && c->waiters == 0;
    LeaveCriticalSection(&c->count_lock);
    if (last_of_broadcast)
        ResetEvent(c->events[1]);
    systhread_mutex_lock(mutex);
    return 0;
}

// Sets one of the events when somebody waits.
static kro_int cond_wake(t_systhread_cond cond, int which)
{
    auto *c = static_cast<systhread_condition *>(cond);
    if (!c)
        return -1;
    EnterCriticalSection(&c->count_lock);
    bool waiting = c->waiters > 0;
    LeaveCriticalSection(&c->count_lock);
    if (waiting)
        SetEvent(c->events[which]);
    return 0;
}

kro_int systhread_cond_signal(t_systhread_cond cond) { return cond_wake(cond, 0); }

kro_int systhread_cond_broadcast(t_systhread_cond cond) { return cond_wake(cond, 1); }

// ---------------------------------------------------------------------------
// Keys: thread-local-storage indexes. The key is a record holding one, so
// that every key is pointer-sized and null means none.

kro_int systhread_key_create(t_systhread_key *key, t_systhread_keydestructor destructor)
{
    if (destructor) {
        error("systhread_key_create: destructor must be NULL!");
        return -1;
    }
    if (!key)
        return -1;
    *key = 0;
    DWORD index = TlsAlloc();
    if (index == TLS_OUT_OF_INDEXES)
        return -1;
    auto *k = static_cast<systhread_keyrecord *>(systhread_alloc(sizeof(systhread_keyrecord)));
    if (!k) {
        TlsFree(index);
        return -1;
    }
    k->index = index;
    *key = reinterpret_cast<t_systhread_key>(k);
    return 0;
}

kro_int systhread_key_delete(t_systhread_key key)
{
    auto *k = reinterpret_cast<systhread_keyrecord *>(key);
    if (!k)
        return -1;
    BOOL freed = TlsFree(k->index);
    systhread_free(k);
    return freed ? 0 : -1;
}

void *systhread_getspecific(t_systhread_key key)
{
    auto *k = reinterpret_cast<systhread_keyrecord *>(key);
    return k ? TlsGetValue(k->index) : nullptr;
}

kro_int systhread_setspecific(t_systhread_key key, const void *value)
{
    auto *k = reinterpret_cast<systhread_keyrecord *>(key);
    if (!k || !TlsSetValue(k->index, const_cast<void *>(value)))
        return -1;
    return 0;
}
