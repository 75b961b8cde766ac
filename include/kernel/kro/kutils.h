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

/* Seeds both kernel generators with seed (0: the system tick count); the next
 * draw of each rebuilds its shuffle table from the seed, so one seed always
 * gives one sequence. */
void rand_setseed(kro_int seed);
/* The next number of the kernel generator, 1 .. 2147483646. */
kro_int rerand(void);
/* One draw of the same generator over storage the caller owns: the state
 * word, a table of 32 words and the last-output word, which receives the
 * number drawn (1 .. 2147483646). A state <= 0 or a last output <= 0 seeds
 * the storage first. Null pointers draw nothing. */
void ran1s(kro_int *state, kro_int *table, kro_int *last);

/* ==== Bit arrays and bit fields (any thread; no lock) ==================== */
/* Bit i of an array is bit (i mod 32) of word i / 32; negative indexes are
 * ignored (BGet1 answers 0). */

/* Sets every bit of the words that hold bits 0 .. n-1 (whole words). */
void BSetAll(uint32_t *array, int16_t n);
/* Clears those words. */
void BClearAll(uint32_t *array, int16_t n);
void BSet1(uint32_t *array, int16_t i);
void BClear1(uint32_t *array, int16_t i);
/* 1 when bit i is set, else 0. */
kro_int BGet1(const uint32_t *array, int16_t i);
/* The count bits of word that end at bit position (from bit 0), shifted
 * down; 0 for a field outside bits 0..31 or a count below 1. */
kro_int getbits(kro_int word, int16_t position, int16_t count);
/* word with those count bits replaced by the low count bits of value; word
 * unchanged for a field outside bits 0..31 or a count below 1. */
kro_int setbits(kro_int word, int16_t position, int16_t count, int16_t value);

/* ==== Quit tasks (main thread) =========================================== */

/* Adds fn(arg) to the tasks run at shutdown; the last added runs first. */
void quittask_install(method fn, void *arg);
/* Removes the first task with fn (and arg). */
void quittask_remove(method fn);
void quittask_remove2(method fn, void *arg);
/* Runs and removes every task, newest first, until none is left. */
void quittask_exec(void);

/* ==== Event serial numbers (any thread) ================================== */

/* Counts one event of the calling thread's kind (main thread, or any other)
 * and clears the binding of the empty symbol. */
void evnum_incr(void);
/* The serial number of the calling thread's kind: main thread from 0, other
 * threads from 100000. */
kro_int evnum_get(void);

/* ==== Patchers for old code (main thread) ================================ */

/* The patcher bound to "#PO" (the binding is cleared), else a new "jpatcher"
 * ("nobox") made from left, top, width, height (floats) and 1, 0; null when
 * none can be made. */
void *vpatcher_new(kro_int left, kro_int top, kro_int right, kro_int bottom);
/* 1 when x is a live object of the class "jpatcher", "bpatcher" or "newobj". */
kro_int ispatcher(t_object *x);
kro_int isbpatcher(t_object *x);
kro_int isnewex(t_object *x);
/* An object box's long answer to "understands" selector; 0 for any other
 * object or when the message fails. */
kro_int newex_knows(t_object *box, t_symbol *selector);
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
/* The walk of one window's owner object: sends "traverseunique" to each of
 * its top patchers. Returns 0. */
kro_int patcher_doeachdo(t_object *x, t_eachdo *record);
/* The same walk sending "traverseclear". Returns 0. */
kro_int patcher_cleareachdo(t_object *x);
/* 0 and the box's "varname" in *name; -1 for a null box or name. */
kro_int patcher_boxname(void *ignored, t_object *box, t_symbol **name);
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
/* Do nothing. */
void stdassist(void *x, ...);
void assist_text(void *x, ...);
void assist_sprintf(void *x, ...);

/* ==== Tracing (main thread) ============================================== */

/* Switches message tracing on or off (overdrive goes off first). */
void trace_enable(kro_int on);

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
