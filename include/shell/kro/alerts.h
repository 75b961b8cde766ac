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

/* The three-button question: the message, an explanation (may be null),
 * labels of the default, second and cancel buttons. 1, 2 or 3. */
int16_t advise_guts(const char *message, const char *explanation, const char *first, const char *second,
                    const char *third);
/* Formats the message (255 bytes at most) and asks with Yes, No, Cancel. */
int16_t advise(const char *fmt, ...) KRO_PRINTF(1, 2);
/* The next question leaves out its third button; the flag's address. */
int8_t *wind_nocancel(void);
/* Formats the message and asks whether to save changes: 1 Save, 2 Don't
 * Save, 3 Cancel. With a toolkit window the keys Ctrl+S, Ctrl+D, Ctrl+period
 * and Escape answer too. */
int16_t wind_advise(t_object *wind, const char *fmt, ...) KRO_PRINTF(2, 3);
/* A note with an explanation and up to three buttons: default (null: "OK"),
 * cancel (null: none; "": "Cancel") and other (null: none). 1 default,
 * 2 cancel, 3 other. Labels are cut to 255 bytes. */
int16_t advise_explain(const char *message, const char *explanation, const char *deflabel, const char *cancellabel,
                       const char *otherlabel);
/* "Not enough memory to write %s", "Not enough memory to open %s", "Out of memory". */
void memwriteouch(const char *name);
void memloadouch(const char *name);
void memouch(void);

KRO_EXTERN_C_END

#endif /* KRO_ALERTS_H */
