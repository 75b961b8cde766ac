/*
 * alerts.h - the application's modal questions and error alerts.
 *
 * Every alert goes through the question function that the shell installs
 * (kernel/shellhooks.h): a modal window with a display, and without one the
 * texts go to the console as errors and the cancel button is the answer.
 * Results are button numbers: 1 the default (first) button, 2 the second, 3
 * the third. Texts are formatted into bounded buffers: a longer text is cut,
 * never overflows. Main thread (ouchstring may come from any thread).
 */
#ifndef KRO_ALERTS_H
#define KRO_ALERTS_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Formats a warning (at most 255 bytes) and shows it in an alert: at once on
 * the main thread; from any other thread or at interrupt level it is kept and
 * shown later on the main thread, one at a time (a warning that comes while
 * one is waiting is dropped). */
void ouchstring(const char *fmt, ...) KRO_PRINTF(1, 2);

/* Set by wind_nocancel: the next three-button question has two buttons. */
extern int8_t g_kro_advise_nocancel;

/* Formats the message (255 bytes at most) and asks with Yes, No, Cancel. */
int16_t advise(const char *fmt, ...) KRO_PRINTF(1, 2);
/* The next question leaves out its third button; the flag's address. */
int8_t *wind_nocancel(void);
/* Formats the message and asks whether to save changes: 1 Save, 2 Don't
 * Save, 3 Cancel. With a toolkit window the keys Ctrl+S, Ctrl+D, Ctrl+period
 * and Escape answer too. */
int16_t wind_advise(t_object *wind, const char *fmt, ...) KRO_PRINTF(2, 3);

KRO_EXTERN_C_END

#endif /* KRO_ALERTS_H */
