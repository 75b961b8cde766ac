// kutils_internal.h - the calls of kro/kutils.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/kutils.h"

KRO_EXTERN_C_BEGIN

/* Seeds both kernel generators with seed (0: the system tick count); the next
 * draw of each rebuilds its shuffle table from the seed, so one seed always
 * gives one sequence. */
void rand_setseed(kro_int seed);

/* One draw of the same generator over storage the caller owns: the state
 * word, a table of 32 words and the last-output word, which receives the
 * number drawn (1 .. 2147483646). A state <= 0 or a last output <= 0 seeds
 * the storage first. Null pointers draw nothing. */
void ran1s(kro_int *state, kro_int *table, kro_int *last);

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

void quittask_remove2(method fn, void *arg);
/* Runs and removes every task, newest first, until none is left. */
void quittask_exec(void);

/* The patcher bound to "#PO" (the binding is cleared), else a new "jpatcher"
 * ("nobox") made from left, top, width, height (floats) and 1, 0; null when
 * none can be made. */
void *vpatcher_new(kro_int left, kro_int top, kro_int right, kro_int bottom);

/* An object box's long answer to "understands" selector; 0 for any other
 * object or when the message fails. */
kro_int newex_knows(t_object *box, t_symbol *selector);

/* The walk of one window's owner object: sends "traverseunique" to each of
 * its top patchers. Returns 0. */
kro_int patcher_doeachdo(t_object *x, t_eachdo *record);
/* The same walk sending "traverseclear". Returns 0. */
kro_int patcher_cleareachdo(t_object *x);
/* 0 and the box's "varname" in *name; -1 for a null box or name. */
kro_int patcher_boxname(void *ignored, t_object *box, t_symbol **name);

/* Do nothing. */
void stdassist(void *x, ...);
void assist_text(void *x, ...);
void assist_sprintf(void *x, ...);

/* Switches message tracing on or off (overdrive goes off first). */
void trace_enable(kro_int on);

KRO_EXTERN_C_END
