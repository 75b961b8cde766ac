// sched_records.h - the records the scheduler, clocks and queues share.
//
// Clocks and queue elements carry their own links, so setting them never
// allocates. A clock is queued in its scheduler's list (state 0), in a named
// clock's list (state = that named clock), or in none (state -1). The global
// logical time lives in the takeover record, which an audio engine in
// another file may drive; private schedulers keep their own time.
#pragma once

#include <atomic>

#include "kro/object.h"

struct clock;
struct t_workorigin;
struct scheduler;

typedef void (*clock_fn)(void *arg);

// A timed callback: an object of class "clock" with the tiny header.
struct clock {
    t_messlist *c_messlist;      // tiny header: method-list pointer
    uint32_t c_magic;            // tiny header: OBJ_MAGIC while alive
    struct clock *c_next;        // link in the queue that holds the clock
    void *c_arg;                 // handed to c_fn; not owned
    clock_fn c_fn;               // called when the clock fires
    kro_int c_spare;             // 0 at creation; only shown by the queue dump
    kro_word c_state;            // -1 not set, 0 queued in its scheduler, else the named clock holding it
    double c_time;               // due time in ms: nominal time + offset (the queue's sort key)
    double c_nominal;            // the time the clock was set for, ms
    struct scheduler *c_sched;   // private scheduler current at creation, or null (global)
    t_object *c_owner;           // freeing this object removes the clock; not owned
    bool c_background;           // keeps time or polls for its owner: no work a run waits for
    std::atomic<const t_workorigin *> c_origin;  // whose work set it last (kernel/workorigin.h), current
                                                 // while it runs; set under the clock edit, read as it fires
};
typedef struct clock t_clock;

// A private scheduler: its own clock queue and time.
struct scheduler {
    t_messlist *s_messlist;      // tiny header: method-list pointer
    uint32_t s_magic;            // tiny header
    t_clock *s_head;             // clock queue, ascending due time
    double s_time;               // its current time, ms
};
typedef struct scheduler t_scheduler;

// A low-priority queue element: a plain record without object header.
struct qelem {
    struct qelem *q_next;        // queue link
    void *q_arg;                 // handed to q_fn; not owned
    void (*q_fn)(void *arg);     // called when the element runs (main thread)
    int16_t q_queued;            // 1 exactly while the element is in the queue
    t_object *q_owner;           // freeing this object removes the element; not owned
    const t_workorigin *q_origin; // whose work set it (kernel/workorigin.h), current while it runs
};
typedef struct qelem t_qelem;

// The takeover record, bound to "__takeover". An audio engine that takes the
// scheduler over calls tk_takeaction from its own thread and keeps tk_time
// current before each call. The four rate doubles are the engine's.
struct takeover {
    void (*tk_takeaction)(void);        // the timer's take-action function
    void (*tk_settakeover)(void *);     // take over (non-null) or give back (null)
    double tk_time;                     // the global logical time, ms
    double tk_srms;                     // samples per millisecond (44.1 at start)
    double tk_mssr;                     // milliseconds per sample (1/44.1)
    double tk_srms2;                    // the engine's second pair (44.1, 1/44.1)
    double tk_mssr2;
    volatile char *tk_dummy;            // a byte the system neither reads nor writes
    const volatile void *tk_inisr;      // the timer's in-interrupt flag (g_timer_in_isr)
    const volatile void *tk_preempt;    // the overdrive flag (kro_preempt)
};
typedef struct takeover t_takeover;

// Defined by the scheduler module.
extern t_takeover g_sched_over;          // global logical time and engine hooks
extern t_scheduler *g_sched_current;     // current private scheduler, or null (global)

// Defined by the clock module: head of the global scheduler's clock queue.
extern t_clock *g_sched_clkset;
