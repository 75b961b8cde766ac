/*
 * critical.h - critical regions: the recursive mutexes that guard the
 * scheduler's shared state.
 *
 * Two region values are special wherever a region is passed: null means the
 * global timer region g_timer_critical while overdrive (kro_preempt) is on
 * and no region at all while it is off; the value -1 (CRITICAL_TIMER) means
 * g_timer_critical always. Lock order: g_timer_critical, then
 * g_clock_critical, then the low-priority queue and list mutexes.
 *
 * Each thread keeps a log of the regions it holds, so that critical_exit of
 * the null region leaves what the matching critical_enter took even when
 * overdrive changed in between, and so that work abandoned by a stack
 * overflow gives back the regions it entered.
 */
#ifndef KRO_CRITICAL_H
#define KRO_CRITICAL_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* A critical region (a recursive mutex); made by critical_new, freed by critical_free. */
typedef struct kro_critical *t_critical;

/* The region value that always means g_timer_critical. */
#define CRITICAL_TIMER ((t_critical)(intptr_t)-1)

/* The global timer region: the timer thread polls the scheduler only inside
 * it; the main thread takes it around connection changes, object freeing and
 * registry changes while overdrive is on. Made at start-up, never freed. */
extern t_critical g_timer_critical;
/* Held around every edit of a clock queue. Made at start-up, never freed. */
extern t_critical g_clock_critical;

/* ---- Exported ------------------------------------------------------------ */

/* Makes a region into *px: 0, -1 when out of memory (*px is then left
 * as it was). A null px makes nothing and returns 0. */
kro_int critical_new(t_critical *px);
/* Locks the region (see the special values above). Any thread; recursive. */
void critical_enter(t_critical x);
/* Leaves what the matching critical_enter took. */
void critical_exit(t_critical x);
/* Tries to lock under the same rules: 0 when locked, and 0 too when there is
 * nothing to lock (null with overdrive off); else the platform's busy code.
 * Only a 0 result is to be followed by critical_exit. */
int16_t critical_tryenter(t_critical x);
/* Frees a region that no thread holds; null and -1 are ignored. */
void critical_free(t_critical x);

/* ---- Kernel only ---------------------------------------------------------- */

KRO_EXTERN_C_END

#endif /* KRO_CRITICAL_H */
