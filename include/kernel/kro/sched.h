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

/* ==== Start-up and shutdown (main thread) ================================= */

/* Binds "##suspend##", "##_initialenable_##", "sched_start" and "__takeover",
 * fills the takeover record and sets up the paced system queue's class. Once
 * at start-up, before the scheduler runs; a second call does nothing. */
void sched_init(void);
/* Starts the scheduler's timer. */
void sched_start(void);
/* flag non-zero: starts the MIDI system; 0: nothing. */
void sched_midiinit(kro_int flag);
/* Stops the timer and the MIDI system; shutdown. */
void sched_close(void);

/* ==== Polls and time (kernel) ============================================= */

/* The timer thread's and the tick's poll: copies the timer time into the
 * logical time, counts an event and runs sched_takepoll, with the queue flag
 * cleared meanwhile. */
void sched_poll(void);
/* Counts an event; with overdrive off copies the timer time into the logical
 * time. The tick calls it first. Main thread. */
void sched_settime(void);
/* The poll itself, at the logical time as it stands. */
void sched_takepoll(void);
/* Hands one MIDI packet (bytes not owned; count bytes) received on port to
 * the MIDI input lists, with the logical time set to time meanwhile. A null
 * port or a packet with too few bytes for its status hands on nothing. */
void sched_midipacket(struct _midiportinfo *port, unsigned char *bytes, double time, kro_int count);

/* ==== Stop, resume, recovery ============================================== */

/* Stops the scheduler until sched_restart and drops every clock of the global
 * clock queue (they must be set again). Any thread. */
void sched_stop(void);
/* Lets the scheduler run again (the Resume command). */
void sched_restart(void);
/* The recovery handler of the tick and the poll (t_sysexception_handler):
 * clears the lock-out flag and hands the stack-overflow report (stackouch) to
 * the main thread. record: the thread's recovery record (not used). */
void sched_abort(void *record);
/* flag non-zero: the cancel keys are ignored from now on; 0: heeded again
 * 1000 ms (logical time) later. Returns the previous "alert open" flag, and
 * records flag as the new one. Alerts and file dialogs call it on opening and
 * closing. */
int16_t sched_ignorecancel(int16_t flag);
/* The cancel keys are heeded again. */
void sched_resetcancel(void);
/* Posts the scheduler's state: "time %.4f" and one line per queued clock. */
void sched_takedump(void);
/* Posts one line per element of the low-priority queue -> their number. */
kro_int sched_printqueue(void);
/* Do nothing. */
void sched_ouch(void);
void sched_printthreads(void);
void fsave_call(void);

/* ==== Exported ============================================================ */

/* The application went to the background / came back (cancel-key test off
 * meanwhile). With the debug setting on, posts "sched_suspend" or "sched_resume". */
void sched_suspend(void);
void sched_resume(void);
/* Send 0 / 1 out of the outlet an engine stored through "##suspend##", if any. */
void sched_notifysuspend(void);
void sched_notifyresume(void);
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
/* Sets the slop in ms (at least 0; -1 keeps it); the previous value goes to
 * *old when old is not null. A negative value other than -1 is refused. */
void sched_setslop(double slop, double *old);
/* An audio engine takes the scheduler over (non-null) or gives it back
 * (null); see the takeover record. Any thread. */
void sched_set_takeover(void *engine);
/* Called before the overdrive setting changes from old to new: during a
 * takeover stops the timer (going on) or restarts it at the logical time
 * (going off); otherwise nothing. Main thread. */
void sched_preempt(int16_t oldvalue, int16_t newvalue);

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
/* The class's free function: when x is current the global scheduler becomes
 * current; every clock still queued in x is unset. */
void scheduler_free(struct scheduler *x);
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

/* Carries out the recorded run: makes its scheduler current and runs at most
 * 20 of its clocks whose nominal time is not after the recorded time, then
 * sets its time to that and restores the previous current scheduler. */
void scheduler_dorun(void);

KRO_EXTERN_C_END

#ifdef __cplusplus
#include <atomic>

/* The scheduler is stopped until Resume (sched_stop, sched_restart). Any thread. */
extern std::atomic<kro_int> g_kro_ouchstop;
#endif

#endif /* KRO_SCHED_H */
