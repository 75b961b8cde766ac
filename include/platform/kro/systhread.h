/*
 * systhread.h - threads, mutexes, condition variables, thread keys, the
 * identity and stack limit of the main and timer threads, and thread stacks.
 *
 * A thin layer over the system's threads (POSIX threads on Linux, Win32
 * threads and critical sections on Windows): every handle is an opaque pointer to a
 * platform object that this module allocated, and every call returns the
 * platform's result code (0 for success) unless its comment says otherwise.
 * No function here throws.
 *
 * Stack limits are per thread: each thread's limit is the low end of its own
 * stack plus a 64 KB margin, so the stack check that outlets make before a
 * nested send is right on every thread, not only the main one.
 */
#ifndef KRO_SYSTHREAD_H
#define KRO_SYSTHREAD_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

typedef void *t_systhread;        /* a thread (the platform handle); not owned by the holder */
typedef void *t_systhread_mutex;  /* a mutex made by systhread_mutex_new; freed with systhread_mutex_free */
typedef void *t_systhread_cond;   /* a condition made by systhread_cond_new; freed with systhread_cond_free */
typedef kro_word t_systhread_key; /* a thread-specific-data key */

/* A thread's body: runs on the new thread; its result is the thread's exit value. */
typedef void *(*t_systhread_fn)(void *arg);
/* Destructor of a thread key's values (must be null, see systhread_key_create). */
typedef void (*t_systhread_keydestructor)(void *value);

/* Kinds of mutex for systhread_mutex_new: the recursive bit wins over the error-checking one. */
enum {
    SYSTHREAD_MUTEX_NORMAL = 0,
    SYSTHREAD_MUTEX_ERRORCHECK = 1,
    SYSTHREAD_MUTEX_RECURSIVE = 2
};

/* ---- Threads (exported) ------------------------------------------------- */

/* Starts a thread with default attributes that runs fn(arg). Stack size,
 * priority and flags are ignored. *thread receives the thread (to join it);
 * with a null out pointer the thread is detached. Returns 0, the platform's
 * error code, or -1 when the start packet cannot be allocated. Any thread. */
kro_int systhread_create(t_systhread_fn fn, void *arg, kro_int stacksize, kro_int priority,
                         kro_int flags, t_systhread *thread);
/* Does nothing; returns 0. */
kro_int systhread_terminate(t_systhread thread);
/* Waits for the thread; stores its exit value in *result when result is not
 * null. -1 for a null thread, else the platform's code. */
kro_int systhread_join(t_systhread thread, kro_word *result);
/* n > 0 sleeps n milliseconds; n <= 0 sleeps -n microseconds (Linux; on
 * Windows n is milliseconds and the sleep is alertable). Returns 0, or on
 * Windows 192 when an asynchronous procedure call ended the sleep early. */
kro_int systhread_sleep(kro_int n);
/* Ends the calling thread with that exit value. Does not return. */
void systhread_exit(kro_word status);
/* The calling thread. */
t_systhread systhread_self(void);
/* 1 when the calling thread is the recorded main thread, else 0. */
kro_int systhread_ismainthread(void);
/* 1 when the calling thread is the recorded timer thread, else 0. */
kro_int systhread_istimerthread(void);

/* ---- Mutexes, conditions, keys (exported) ------------------------------- */

/* Allocates a mutex of the kind the flags give (SYSTHREAD_MUTEX_*) into
 * *pmutex; the caller frees it with systhread_mutex_free. -1 when out of
 * memory and -2 for a null out pointer (*pmutex is then left null). */
kro_int systhread_mutex_new(t_systhread_mutex *pmutex, kro_int flags);
/* Destroys and frees a mutex (null is ignored); returns 0. */
kro_int systhread_mutex_free(t_systhread_mutex mutex);
kro_int systhread_mutex_lock(t_systhread_mutex mutex);
kro_int systhread_mutex_unlock(t_systhread_mutex mutex);
/* 0 when locked now, else the platform's busy code. */
kro_int systhread_mutex_trylock(t_systhread_mutex mutex);
/* Creates a mutex of the kind given into *pmutex when it holds none yet, then
 * locks it. Threads arriving together on first use all get the same single
 * mutex (the first one stored wins; the others' are freed). */
kro_int systhread_mutex_newlock(t_systhread_mutex *pmutex, kro_int flags);

/* Allocates a condition variable with default attributes into *pcond; flags
 * are ignored. -1 when out of memory, -2 for a null out pointer. */
kro_int systhread_cond_new(t_systhread_cond *pcond, kro_int flags);
/* Destroys and frees a condition (null is ignored); returns 0. */
kro_int systhread_cond_free(t_systhread_cond cond);
/* Waits on the condition, releasing the mutex (held by the caller) meanwhile. */
kro_int systhread_cond_wait(t_systhread_cond cond, t_systhread_mutex mutex);
kro_int systhread_cond_signal(t_systhread_cond cond);
kro_int systhread_cond_broadcast(t_systhread_cond cond);

/* Creates a thread key. The destructor must be null: otherwise posts the
 * error "systhread_key_create: destructor must be NULL!" and returns -1 with
 * no key made. A null key pointer returns -1. */
kro_int systhread_key_create(t_systhread_key *key, t_systhread_keydestructor destructor);
kro_int systhread_key_delete(t_systhread_key key);
/* The calling thread's value of the key (null when never set). */
void *systhread_getspecific(t_systhread_key key);
kro_int systhread_setspecific(t_systhread_key key, const void *value);

/* ---- Stack limits (kernel only) ----------------------------------------- */

/* ---- Allocation of the thread layer's records (kernel only) -------------- */

/* ---- Thread stacks (kernel only) ----------------------------------------- */

/* A stack of thread identities (one per inlet proxy): which threads are
 * currently inside it, oldest first. Changed only under its owner's lock. */
typedef struct threadstack t_threadstack;

KRO_EXTERN_C_END

#endif /* KRO_SYSTHREAD_H */
