// alerts.cpp - the modal questions: three buttons with a result, the save
// question, notes with an explanation, the out-of-memory alerts.
//
// While a question is up the scheduler does not look at the cancel keys, so
// pressing Ctrl+period to cancel the alert does not also stop it. Main thread.
#include "kro/alerts.h"

#include <cstdarg>
#include <cstdio>

#include "kernel/shellhooks.h"
#include "kro/objmethod.h"
#include "kro/sched.h"
#include "kro/symbol.h"
#include "kernel/sched_internal.h"
#include "shell/alerts_internal.h"

int8_t g_kro_advise_nocancel = 0;

// Size of a formatted message, its NUL included.
#define ADVISE_TEXT_SIZE 256

// Asks with the scheduler's cancel check off for the while.
static int ask(const shellhooks_alert &question)
{
    const int16_t previous = sched_ignorecancel(1);
    const int answer = kro_ask(&question);
    sched_ignorecancel(previous);
    return answer;
}

int16_t advise_guts(const char *message, const char *explanation, const char *first, const char *second,
                    const char *third)
{
    if (g_kro_advise_nocancel) {
        g_kro_advise_nocancel = 0;
        third = nullptr;
    }
    const shellhooks_alert question = {message ? message : "", explanation ? explanation : "",
                                       {first ? first : "OK", second, third}, third ? 3 : 0, 0};
    return int16_t(ask(question));
}

int16_t advise(const char *fmt, ...)
{
    char text[ADVISE_TEXT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    if (fmt)
        std::vsnprintf(text, sizeof text, fmt, ap);
    else
        text[0] = '\0';
    va_end(ap);
    return advise_guts(text, nullptr, "Yes", "No", "Cancel");
}

int8_t *wind_nocancel(void)
{
    g_kro_advise_nocancel = 1;
    return &g_kro_advise_nocancel;
}

int16_t wind_advise(t_object *wind, const char *fmt, ...)
{
    char text[ADVISE_TEXT_SIZE];
    va_list ap;
    va_start(ap, fmt);
    if (fmt)
        std::vsnprintf(text, sizeof text, fmt, ap);
    else
        text[0] = '\0';
    va_end(ap);
    void *native = wind ? object_method(wind, gensym("getsyswind")) : nullptr;
    if (!native)
        return advise_guts(text, nullptr, "Save", "Don't Save", "Cancel");
    // A question of the document's window: its own keys answer too.
    const shellhooks_alert question = {text, "", {"Save", "Don't Save", "Cancel"}, 3, 1};
    return int16_t(ask(question));
}

// A label cut to 255 bytes.
static void cut_label(char (&out)[256], const char *label) { std::snprintf(out, sizeof out, "%s", label); }

int16_t advise_explain(const char *message, const char *explanation, const char *deflabel, const char *cancellabel,
                       const char *otherlabel)
{
    char first[256], cancel[256], other[256];
    cut_label(first, deflabel ? deflabel : "OK");
    cut_label(cancel, (cancellabel && *cancellabel) ? cancellabel : "Cancel");
    cut_label(other, otherlabel ? otherlabel : "");
    const shellhooks_alert question = {message ? message : "",
                                       explanation ? explanation : "",
                                       {first, cancellabel ? cancel : nullptr, otherlabel ? other : nullptr},
                                       cancellabel ? 2 : 0,
                                       0};
    return int16_t(ask(question));
}

void memwriteouch(const char *name) { ouchstring("Not enough memory to write %s", name ? name : ""); }
void memloadouch(const char *name) { ouchstring("Not enough memory to open %s", name ? name : ""); }
void memouch(void) { ouchstring("Out of memory"); }
