// systhread.cpp - threads, mutexes, conditions and keys over POSIX threads
// (the stack limits and thread identities are in ../systhread_shared.cpp).
//
// Invariant: every handle given out points to a platform object that this
// file allocated with systhread_alloc and initialised; a failed allocation or
// initialisation leaves the caller's variable as it was and returns a code.
#include "kro/systhread.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>

#include "kro/console.h"
#include "platform/systhread_internal.h"
#include "platform/threadlocale.h"

namespace {

// What a new thread needs before it runs; made by systhread_create, freed by
// the new thread before it calls the function.
struct systhread_packet {
    t_systhread_fn fn;  // the thread's body; not owned
    void *arg;          // its argument; not owned
};

}  // namespace

// Handles are the pthread_mutex_t pointers from mutex_make with their type hidden. Nothing is
// checked here, so lock, unlock and trylock need a live handle.
static pthread_mutex_t *as_mutex(t_systhread_mutex m)
{
    return static_cast<pthread_mutex_t *>(m);
}

static pthread_cond_t *as_cond(t_systhread_cond c)
{
    return static_cast<pthread_cond_t *>(c);
}

// ---------------------------------------------------------------------------
// Threads

static void *systhread_trampoline(void *p)
{
    // Copied to this thread's stack so that the packet can go before the body runs: a body that
    // ends through systhread_exit never comes back here to free it.
    systhread_packet packet = *static_cast<systhread_packet *>(p);
    systhread_free(p);
    threadlocale_use_c();
    return packet.fn(packet.arg);
}

kro_int systhread_create(t_systhread_fn fn, void *arg, kro_int stacksize, kro_int priority,
                         kro_int flags, t_systhread *thread)
{
    auto *packet = static_cast<systhread_packet *>(systhread_alloc(sizeof(systhread_packet)));
    if (!packet)
        return -1;
    packet->fn = fn;
    packet->arg = arg;
    pthread_t handle;
    // Once this succeeds the packet belongs to the new thread, which may have freed it already; it
    // must not be touched below.
    int err = pthread_create(&handle, nullptr, systhread_trampoline, packet);
    if (err != 0) {
        // No thread started, so the packet is still ours to free.
        systhread_free(packet);
        return err;
    }
    // A caller that takes the handle has to join the thread, or its resources stay held after it
    // ends.
    if (thread)
        *thread = reinterpret_cast<t_systhread>(handle);
    else
        pthread_detach(handle);  // nobody can join it
    return 0;
}

kro_int systhread_terminate(t_systhread thread)
{
    return 0;
}

// Waits for the thread to end. The result is what its body returned or gave to systhread_exit, and
// is written only when the join succeeds. A thread can be joined once, and not at all if it was
// created without a place for its handle.
kro_int systhread_join(t_systhread thread, kro_word *result)
{
    if (!thread)
        return -1;
    void *value = nullptr;
    int err = pthread_join(reinterpret_cast<pthread_t>(thread), &value);
    if (err == 0 && result)
        *result = reinterpret_cast<kro_word>(value);
    return err;
}

// A positive n is milliseconds, a negative one microseconds: 5 sleeps 5000 microseconds, -250
// sleeps 250.
kro_int systhread_sleep(kro_int n)
{
    // Wide enough for -INT32_MIN microseconds and INT32_MAX milliseconds.
    int64_t us = n > 0 ? int64_t{n} * 1000 : -int64_t{n};
    // nanosleep wants the nanoseconds below one billion, hence the split: n = 1500 is 1500000
    // microseconds, giving 1 second and 500000000 nanoseconds.
    timespec want{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
    // A signal cuts the sleep short and leaves the remaining time in want, so each further turn
    // sleeps only the rest.
    while (nanosleep(&want, &want) != 0 && errno == EINTR) {
    }
    return 0;
}

void systhread_exit(kro_word status)
{
    pthread_exit(reinterpret_cast<void *>(status));
}

t_systhread systhread_self(void)
{
    return reinterpret_cast<t_systhread>(pthread_self());
}

// ---------------------------------------------------------------------------
// Mutexes

static int mutex_type(kro_int flags)
{
    // Tested first, so recursive wins when both flags are given.
    if (flags & SYSTHREAD_MUTEX_RECURSIVE)
        return PTHREAD_MUTEX_RECURSIVE;
    if (flags & SYSTHREAD_MUTEX_ERRORCHECK)
        return PTHREAD_MUTEX_ERRORCHECK;
    // A mutex of this kind does not notice its owner: a thread that locks it twice waits for
    // itself forever.
    return PTHREAD_MUTEX_NORMAL;
}

// Allocates and initialises a mutex of the kind the flags give; sets *err.
static pthread_mutex_t *mutex_make(kro_int flags, int *err)
{
    auto *m = static_cast<pthread_mutex_t *>(systhread_alloc(sizeof(pthread_mutex_t)));
    if (!m) {
        *err = -1;
        return nullptr;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, mutex_type(flags));
    *err = pthread_mutex_init(m, &attr);
    pthread_mutexattr_destroy(&attr);
    if (*err != 0) {
        // Never initialised, so it is freed without pthread_mutex_destroy.
        systhread_free(m);
        return nullptr;
    }
    return m;
}

// Returns -2 without a place for the handle, -1 when memory runs out, else the code of
// pthread_mutex_init.
kro_int systhread_mutex_new(t_systhread_mutex *pmutex, kro_int flags)
{
    if (!pmutex)
        return -2;
    int err = 0;
    pthread_mutex_t *m = mutex_make(flags, &err);
    if (m)
        *pmutex = m;
    return err;
}

kro_int systhread_mutex_free(t_systhread_mutex mutex)
{
    if (mutex) {
        // The mutex must be unlocked and out of use by every thread, since its memory goes next.
        pthread_mutex_destroy(as_mutex(mutex));
        systhread_free(mutex);
    }
    return 0;
}

kro_int systhread_mutex_lock(t_systhread_mutex mutex)
{
    return pthread_mutex_lock(as_mutex(mutex));
}

kro_int systhread_mutex_unlock(t_systhread_mutex mutex)
{
    return pthread_mutex_unlock(as_mutex(mutex));
}

// Does not wait: 0 when the lock was taken, EBUSY when it is held already.
kro_int systhread_mutex_trylock(t_systhread_mutex mutex)
{
    return pthread_mutex_trylock(as_mutex(mutex));
}

// Locks the mutex in *pmutex, making it first if the variable is still null, so the variable must
// start as null. The flags count only for the call whose mutex is stored.
kro_int systhread_mutex_newlock(t_systhread_mutex *pmutex, kro_int flags)
{
    if (!pmutex)
        return -2;
    // The caller's variable is a plain one; the atomic view lets several threads make their first
    // call at once.
    std::atomic_ref<t_systhread_mutex> slot(*pmutex);
    t_systhread_mutex current = slot.load();
    if (!current) {
        int err = 0;
        pthread_mutex_t *made = mutex_make(flags, &err);
        if (!made)
            return err;
        // Stores only if the slot is still null. If threads A and B both made a mutex and A stored
        // first, B's exchange fails and loads A's into current; B frees its own and locks A's
        // below.
        if (slot.compare_exchange_strong(current, made))
            current = made;
        else
            systhread_mutex_free(made);  // another thread stored its mutex first
    }
    return pthread_mutex_lock(as_mutex(current));
}

// ---------------------------------------------------------------------------
// Conditions

kro_int systhread_cond_new(t_systhread_cond *pcond, kro_int flags)
{
    if (!pcond)
        return -2;
    auto *c = static_cast<pthread_cond_t *>(systhread_alloc(sizeof(pthread_cond_t)));
    if (!c)
        return -1;
    int err = pthread_cond_init(c, nullptr);
    if (err != 0) {
        systhread_free(c);
        return err;
    }
    *pcond = c;
    return 0;
}

kro_int systhread_cond_free(t_systhread_cond cond)
{
    if (cond) {
        pthread_cond_destroy(as_cond(cond));
        systhread_free(cond);
    }
    return 0;
}

// The caller must hold the mutex; it is released during the wait and held again on return. A wait
// can end without a signal, so the caller has to test its condition in a loop.
kro_int systhread_cond_wait(t_systhread_cond cond, t_systhread_mutex mutex)
{
    return pthread_cond_wait(as_cond(cond), as_mutex(mutex));
}

// Wakes at least one waiting thread. With none waiting the signal is lost, not kept for a later
// wait.
kro_int systhread_cond_signal(t_systhread_cond cond)
{
    return pthread_cond_signal(as_cond(cond));
}

kro_int systhread_cond_broadcast(t_systhread_cond cond)
{
    return pthread_cond_broadcast(as_cond(cond));
}

// ---------------------------------------------------------------------------
// Keys

kro_int systhread_key_create(t_systhread_key *key, t_systhread_keydestructor destructor)
{
    // Values are never freed when a thread ends; whoever stores one has to free it.
    if (destructor) {
        error("systhread_key_create: destructor must be NULL!");
        return -1;
    }
    if (!key)
        return -1;
    pthread_key_t made;
    int err = pthread_key_create(&made, nullptr);
    if (err == 0)
        *key = static_cast<t_systhread_key>(made);
    return err;
}

kro_int systhread_key_delete(t_systhread_key key)
{
    return pthread_key_delete(static_cast<pthread_key_t>(key));
}

// Null means either that this thread stored nothing under the key or that it stored null.
void *systhread_getspecific(t_systhread_key key)
{
    return pthread_getspecific(static_cast<pthread_key_t>(key));
}

// Sets the value for the calling thread only; other threads keep theirs.
kro_int systhread_setspecific(t_systhread_key key, const void *value)
{
    return pthread_setspecific(static_cast<pthread_key_t>(key), value);
}
