// threadstack.cpp - stacks of thread identities, one per inlet proxy, so that
// a proxy can tell which of the threads inside it is asking.
//
// Invariant: 0 <= ts_count <= ts_capacity and only the first ts_count
// entries are meaningful. A push onto a full stack moves the entries to a
// block twice as large, so the stack is never written past its capacity and
// callers keep the same handle.
#include <cstdint>
#include <cstring>

#include "kro/systhread.h"
#include "platform/systhread_internal.h"

// The stack; made by threadstack_new, owned by its proxy.
struct threadstack {
    kro_int ts_capacity;    // entries that ts_entries has room for (>= 1)
    kro_int ts_count;       // entries in use, oldest first
    kro_word *ts_entries;   // thread identities; owned (systhread_alloc)
};

// The calling thread's identity as stored in a stack.
static kro_word thread_identity()
{
    return reinterpret_cast<kro_word>(systhread_self());
}

t_threadstack *threadstack_new(kro_int capacity)
{
    if (capacity < 1)
        capacity = 1;
    auto *x = static_cast<t_threadstack *>(systhread_alloc(sizeof(t_threadstack)));
    if (!x)
        return nullptr;
    x->ts_entries = static_cast<kro_word *>(systhread_alloc(sizeof(kro_word) * size_t(capacity)));
    if (!x->ts_entries) {
        systhread_free(x);
        return nullptr;
    }
    x->ts_capacity = capacity;
    x->ts_count = 0;
    return x;
}

// Doubles the room of a full stack; false (stack unchanged) when it cannot.
static bool threadstack_grow(t_threadstack *x)
{
    if (x->ts_capacity > INT32_MAX / 2)
        return false;
    kro_int capacity = x->ts_capacity * 2;
    auto *entries = static_cast<kro_word *>(systhread_alloc(sizeof(kro_word) * size_t(capacity)));
    if (!entries)
        return false;
    std::memcpy(entries, x->ts_entries, sizeof(kro_word) * size_t(x->ts_count));
    systhread_free(x->ts_entries);
    x->ts_entries = entries;
    x->ts_capacity = capacity;
    return true;
}

kro_int threadstack_push(t_threadstack *x)
{
    if (!x)
        return -2;
    if (x->ts_count == x->ts_capacity && !threadstack_grow(x))
        return -1;
    x->ts_entries[x->ts_count++] = thread_identity();
    return 0;
}

void threadstack_pop(t_threadstack *x)
{
    if (!x)
        return;
    kro_word me = thread_identity();
    for (kro_int i = x->ts_count - 1; i >= 0; i--) {
        if (x->ts_entries[i] != me)
            continue;
        std::memmove(&x->ts_entries[i], &x->ts_entries[i + 1],
                     sizeof(kro_word) * size_t(x->ts_count - 1 - i));
        x->ts_count--;
        return;
    }
}

kro_int threadstack_top(t_threadstack *x, kro_word *out)
{
    if (!x || x->ts_count == 0)
        return 0;
    if (out)
        *out = x->ts_entries[x->ts_count - 1];
    return x->ts_count;
}

kro_int threadstack_stack(t_threadstack *x, kro_word **out)
{
    if (!x || x->ts_count == 0)
        return 0;
    if (out)
        *out = x->ts_entries;
    return x->ts_count;
}

void threadstack_free(t_threadstack *x)
{
    if (!x)
        return;
    systhread_free(x->ts_entries);
    systhread_free(x);
}
