// shellhooks.cpp - the headless defaults of the shell's alerts and key state
// (alert texts to the console, cancel keys never held), the stack-overflow
// report and the deferred warning.
//
// Invariant: at most one deferred warning waits at a time. s_ouch_state goes
// 0 -> 1 when a thread claims the buffer, 1 -> 2 once the text is written and
// the call to show it is queued, and back to 0 when the main thread has
// copied the text out; a warning that finds the state non-zero is dropped.
#include "kernel/shellhooks.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kernel/kroglobals.h"
#include "kro/console.h"
#include "kro/object.h"
#include "kro/outlet.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "kro/systhread.h"
#include "kernel/sched_internal.h"

// Size of a warning's text, its NUL included.
#define OUCH_TEXT_SIZE 256

// The installed shell functions (null: the default). Any thread reads them.
static std::atomic<void (*)(const char *, const char *, const char *)> s_shell_alert{nullptr};
static std::atomic<kro_int (*)(void)> s_shell_cmdperioddown{nullptr};
static std::atomic<int (*)(const shellhooks_alert *)> s_shell_ask{nullptr};

// The deferred warning: its text and the state of the buffer (see above).
static char s_ouch_text[OUCH_TEXT_SIZE];
static std::atomic<int> s_ouch_state{0};

void shellhooks_install(const shellhooks_table *table)
{
    s_shell_alert.store(table ? table->alert : nullptr);
    s_shell_cmdperioddown.store(table ? table->cmdperioddown : nullptr);
    s_shell_ask.store(table ? table->ask : nullptr);
}

// The default alert: its lines go to the console as errors.
static void console_alert(const char *title, const char *text)
{
    if (title && *title)
        error("%s", title);
    if (text && *text)
        error("%s", text);
}

void kro_alert(const char *title, const char *text, const char *button)
{
    if (auto alert = s_shell_alert.load()) {
        alert(title ? title : "", text ? text : "", button ? button : "OK");
        return;
    }
    const shellhooks_alert question = {title ? title : "", text ? text : "", {button ? button : "OK", nullptr, nullptr},
                                       0, 0};
    kro_ask(&question);
}

int kro_ask(const shellhooks_alert *question)
{
    if (auto ask = s_shell_ask.load()) {
        int answer = ask(question);
        return (answer >= 1 && answer <= 3) ? answer : (question->cancel ? question->cancel : 1);
    }
    if (auto alert = s_shell_alert.load())
        alert(question->message, question->explanation, question->labels[0]);
    else
        console_alert(question->message, question->explanation);
    return question->cancel ? question->cancel : 1;
}

kro_int CmdPeriodDown(void)
{
    auto down = s_shell_cmdperioddown.load();
    return down ? down() : 0;
}

//==============================================================================
// Warnings

void warn_exec(void)
{
    if (s_ouch_state.load() != 2)
        return;
    char text[OUCH_TEXT_SIZE];
    std::memcpy(text, s_ouch_text, sizeof text);
    s_ouch_state.store(0);
    kro_alert(text, "", "OK");
}

// Runs on the main thread from the low-priority queue: shows the waiting warning.
static void *ouch_show_deferred(void *, ...)
{
    warn_exec();
    return nullptr;
}

void warn_defer(const char *text)
{
    int idle = 0;
    if (!s_ouch_state.compare_exchange_strong(idle, 1))
        return;  // one is waiting: this one is dropped
    std::snprintf(s_ouch_text, sizeof s_ouch_text, "%s", text ? text : "");
    s_ouch_state.store(2);
    if (!defer_low(nullptr, ouch_show_deferred, nullptr, 0, nullptr))
        s_ouch_state.store(0);  // could not be queued: let a later one through
}

void ouchstring(const char *fmt, ...)
{
    char text[OUCH_TEXT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    if (fmt)
        std::vsnprintf(text, sizeof text, fmt, ap);
    else
        text[0] = '\0';
    va_end(ap);
    // An alert waits for the user: never at interrupt level, nor on a thread
    // other than the main one.
    if (g_timer_in_isr.load() || inISR.load() || !systhread_ismainthread())
        warn_defer(text);
    else
        kro_alert(text, "", "OK");
}

void stackouch(void)
{
    t_object *owner = g_kro_overflow_owner;
    if (owner) {
        g_kro_overflow_owner = nullptr;
        // The object may have been freed since the overflow: only a live one is named.
        object_error(owner->o_magic == OBJ_MAGIC ? owner : nullptr,
                     "this object was involved in a stack overflow");
        kro_alert("Stack overflow.",
                  "Objects are probably connected in a loop. Choose Resume to restart the scheduler.",
                  "OK");
    } else {
        ouchstring("Stack overflow. Choose Resume to restart the scheduler");
    }
    sched_stop();
}
