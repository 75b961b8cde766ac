// shellhooks.h - the application shell's services that the kernel calls,
// with their headless defaults: alerts, the stack-overflow report, the
// deferred warning and the state of the cancel keys.
//
// The shell (a higher room) installs its own alert and key-state functions
// with shellhooks_install at start-up; tests install recorders the same way.
// Until then an alert's lines go to the console as errors and the cancel keys
// are never held.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Reports a stack overflow (main thread): with the object recorded by the
 * overflowing outlet (g_kro_overflow_owner), an error on it ("this object was
 * involved in a stack overflow") and the alert "Stack overflow.", then the
 * object is forgotten; without one, the warning "Stack overflow. Choose
 * Resume to restart the scheduler". Either way the scheduler stops. */
void stackouch(void);
/* Formats a warning (at most 255 bytes) and shows it in an alert: at once on
 * the main thread; from the timer thread, at interrupt level or from any
 * other thread it is kept and shown later on the main thread, one at a time
 * (a warning that comes while one is waiting is dropped). */
void ouchstring(const char *fmt, ...) KRO_PRINTF(1, 2);
/* Non-zero while the cancel keys (control and period) are held. Any thread. */
kro_int CmdPeriodDown(void);
/* Shows an alert with a title, a text (may be null or empty) and a button
 * label, through the installed alert function. Main thread. */
void kro_alert(const char *title, const char *text, const char *button);
/* Keeps a warning's text for the main thread (the deferred warning above):
 * dropped when one is waiting already. Any thread. */
void warn_defer(const char *text);
/* Main thread: shows the waiting warning, if any. */
void warn_exec(void);

KRO_EXTERN_C_END

// One modal question: a message, an explanation below it and up to three
// buttons. Button 1 is the default; `cancel` names the button that Escape
// and Ctrl+period press (0: none). The texts are not owned.
struct shellhooks_alert {
    const char *message;      // never null
    const char *explanation;  // never null; may be empty
    const char *labels[3];    // button texts; null: no such button (labels[0] is never null)
    int cancel;               // 0, or 1..3
    int savekeys;             // non-zero: Ctrl+S presses 1, Ctrl+D 2 (the save question)
};

// Asks the question through the installed function (main thread) and
// answers the button pressed, 1..3. Without one its texts go to the console
// as errors and the answer is the cancel button, else 1.
int kro_ask(const shellhooks_alert *alert);

// The functions the shell installs; a null member keeps the default.
struct shellhooks_table {
    // Shows an alert (main thread); the texts are not owned.
    void (*alert)(const char *title, const char *text, const char *button);
    // Non-zero while the cancel keys are held (any thread, the timer thread included).
    kro_int (*cmdperioddown)(void);
    // Asks a modal question (main thread): 1..3. Used when `alert` is null.
    int (*ask)(const shellhooks_alert *alert);
};

// Installs the table (copied); null restores the defaults. Any thread.
void shellhooks_install(const shellhooks_table *table);
