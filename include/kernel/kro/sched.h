/*
 * sched.h - the scheduler: global logical time, polls that run due clocks and
 * incoming MIDI packets, stop and resume, the takeover by an audio engine,
 * and private schedulers.
 *
 * The global logical time (ms, a double) is the time field of the takeover
 * record bound to "__takeover". A poll runs on the timer thread with
 * overdrive on and on the main thread, from the idle tick, with overdrive
 * off. Each poll makes at most the poll throttle (20) of passes; a pass hands
 * on at most one MIDI packet and runs at most one clock, so clocks that come
 * due faster than they can run spread over later polls.
 *
 * Logical time during a poll: the poll's time; a clock's nominal time while a
 * clock late by less than the slop (25 ms) runs; a packet's time while the
 * packet is handed on.
 */
#ifndef KRO_SCHED_H
#define KRO_SCHED_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

struct scheduler;
struct _midiportinfo;

/* ==== Exported ============================================================ */

/* The application went to the background / came back (cancel-key test off
 * meanwhile). With the debug setting on, posts "sched_suspend" or "sched_resume". */
void sched_suspend(void);
void sched_resume(void);
/* 1 inside a poll on the polling thread (with overdrive off: inside any poll). */
kro_int sched_isinpoll(void);
/* 1 while the low-priority queue runs, on the main thread (with overdrive
 * off: while it runs at all). */
kro_int sched_isinqueue(void);
/* 1 only with overdrive on, inside a poll, on the timer thread. */
kro_int isr(void);
/* Sets the passes per poll (at least 1; -1 keeps it) -> the value in force;
 * the previous value goes to *old when old is not null. Another value below
 * 1 is refused with a console error. */
kro_int sched_setpollthrottle(kro_int n, kro_int *old);
/* The same for the number of queue elements run per tick. */
kro_int sched_setqueuethrottle(kro_int n, kro_int *old);
/* An audio engine takes the scheduler over (non-null) or gives it back
 * (null); see the takeover record. Any thread. */
void sched_set_takeover(void *engine);

/* ==== Private schedulers ================================================== */

/* A private scheduler with an empty queue and time 0 (class "scheduler");
 * null when out of memory. Freed with freeobject or scheduler_free. */
struct scheduler *scheduler_new(void);
/* Makes x (null: the global scheduler) current: clocks made from now on
 * belong to it and kro_clock_gettime reads its time. -> the previous one. */
struct scheduler *scheduler_set(struct scheduler *x);
/* Records a run of x up to `until` (ms); scheduler_dorun carries it out. */
void scheduler_run(struct scheduler *x, double until);
/* Sets x's time (null: the global logical time). */
void scheduler_settime(struct scheduler *x, double time);
/* Stores x's time in *time (nothing for a null x or time). */
void scheduler_gettime(struct scheduler *x, double *time);
/* One MIDI port, input or output (kro/sysmidi.h). Made by sysmidi_createport,
 * owned by the MIDI system, freed when the port is deleted; the scheduler's
 * poll delivers its packets and keeps its input parser state. */
typedef struct _midiportinfo {
    t_symbol *p_name;                /* the port's name */
    struct _mididriver *p_driver;    /* the driver that owns the port; not owned */
    kro_word p_refcon;               /* the driver's own value */
    int16_t p_id;                    /* unique for the run, from 1 */
    int16_t p_abbrev;                /* 0 none, 1..26 the letters a..z */
    int16_t p_chanoffset;            /* system channels before this port's 16 */
    char p_enabled;                  /* switched on; handed to the driver ("portenable") */
    char p_dynamic;                  /* made by message */
    char p_saved;                    /* written to the settings file (shown in italics) */
    char p_delete;                   /* marked for deletion */
    kro_word p_data1;                /* driver word searched by sysmidi_data1toport */
    kro_word p_data2;                /* driver word */
    kro_word p_data3;                /* driver word */
    /* input parser state: written by the scheduler's poll only */
    kro_int p_reserved1;             /* 0 */
    kro_int p_runtype;               /* message kind of the last status byte, 0..7 */
    kro_int p_runchan;               /* channel index of the last status byte, offset included */
    kro_int p_sysexmode;             /* 1 while system-exclusive bytes are handed on */
    kro_int p_packetlen;             /* bytes of the packet being delivered */
    kro_int p_reserved2;             /* 0 */
    kro_int p_reserved3;             /* -1 */
    unsigned char *p_packet;         /* the packet being delivered; not owned */
} t_midiportinfo;

KRO_EXTERN_C_END

#ifdef __cplusplus
#include <atomic>

/* The scheduler is stopped until Resume (sched_stop, sched_restart). Any thread. */
extern std::atomic<kro_int> g_kro_ouchstop;
#endif

#endif /* KRO_SCHED_H */
