/*
 * kutils.h - the kernel's small services: random numbers, bit arrays and bit
 * fields, quit tasks, event serial numbers, patcher helpers for old code,
 * inlet assistance, the tracing switch and old entry points kept for
 * externals.
 *
 * Random numbers come from two kernel generators (the minimal standard
 * generator with a 32-entry shuffle table); a call made while another thread
 * draws from the first is served by the second, so no generator state is
 * ever shared by two draws. Quit tasks and patcher helpers are main-thread
 * services; the rest may be called from any thread unless noted.
 */
#ifndef KRO_KUTILS_H
#define KRO_KUTILS_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* ==== Random numbers (any thread) ======================================== */

/* The next number of the kernel generator, 1 .. 2147483646. */
kro_int rerand(void);

/* ==== Bit arrays and bit fields (any thread; no lock) ==================== */
/* Bit i of an array is bit (i mod 32) of word i / 32; negative indexes are
 * ignored (BGet1 answers 0). */

/* ==== Quit tasks (main thread) =========================================== */

/* Adds fn(arg) to the tasks run at shutdown; the last added runs first. */
void quittask_install(method fn, void *arg);
/* Removes the first task with fn (and arg). */
void quittask_remove(method fn);

/* ==== Event serial numbers (any thread) ================================== */

/* Counts one event of the calling thread's kind (main thread, or any other)
 * and clears the binding of the empty symbol. */
void evnum_incr(void);
/* The serial number of the calling thread's kind: main thread from 0, other
 * threads from 100000. */
kro_int evnum_get(void);

/* ==== Patchers for old code (main thread) ================================ */

/* 1 when x is a live object of the class "jpatcher", "bpatcher" or "newobj". */
kro_int ispatcher(t_object *x);
kro_int isbpatcher(t_object *x);
kro_int isnewex(t_object *x);
/* Subpatcher number *index of x (its "subpatcher" method), or null; *index
 * then goes up by 1. An object without the method gives null and leaves
 * *index as it was. */
void *object_subpatcher(t_object *x, kro_int *index, void *arg);

/* What patcher_eachdo hands to every window's patcher. */
typedef struct _eachdo {
    method ed_fn;                /* called by "traverseunique" with (patcher, ed_arg); not owned */
    void *ed_arg;                /* handed to ed_fn and to "subpatcher"; not owned */
    struct _hashtab *ed_table;   /* patchers visited so far; owned by patcher_eachdo */
} t_eachdo;

/* Calls fn(patcher, arg) once for every patcher reachable from the windows
 * (through the window class "jwind"); a non-zero answer stops the walk
 * below that patcher. Nothing happens while "jwind" is not loaded. */
void patcher_eachdo(method fn, void *arg);
/* Does nothing. */
void helpstring(void);

/* ==== Inlet assistance for old classes =================================== */

/* Sets *flag to 1 for every inlet but the leftmost (index 0). */
void stdinletinfo(t_object *x, void *box, kro_int index, char *flag);
/* Formats string index + (firstin for kind 1, an inlet; else firstout) of
 * the string list registered under id with the values into dst (at least
 * 256 bytes); dst becomes empty when there is no such string. */
void assist_string(kro_int id, kro_int kind, kro_int index, kro_int firstin, kro_int firstout, char *dst,
                   ...);

/* ==== Old settings and entry points ====================================== */

extern int16_t g_kro_version;        /* the version word; set at start-up */
extern int16_t g_kro_noworrymove;    /* window setting of old code */
extern int16_t g_kro_temp_resfile;   /* resource file for copied resources; never assigned */
extern kro_int g_oms_externaltime;   /* the external time in ms */
extern int16_t g_oms_externalformat; /* the external time format */

/* clock_delay, clock_set and clock_unset (clock.h) under their old names. */
struct clock;
void clock_xdelay(struct clock *x, kro_int delay);
void clock_xset(struct clock *x, kro_int time);
void clock_xunset(struct clock *x);
/* The current logical time (kro_clock_gettime) truncated to a long, wrapping
 * at 32 bits. */
kro_int getschedtime(void);
kro_int gettime(void);
kro_int getexttime(void);            /* g_oms_externaltime */
int16_t clock_getextfmt(void);       /* g_oms_externalformat */
void wind_noworrymove(kro_int value); /* sets g_kro_noworrymove */
kro_int kroversion(void);            /* g_kro_version */
int16_t tempfile(void);              /* g_kro_temp_resfile */
void SIOUXclrscr(void);              /* does nothing */

KRO_EXTERN_C_END

#endif /* KRO_KUTILS_H */
