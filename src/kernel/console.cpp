// console.cpp - posting functions, the error count and the standard-output channel.
//
// Invariant: a posted text is formatted exactly once, into an area on the
// poster's own stack, and from then on only handed on as data (never used as a
// format again), so a "%" in it shows unchanged; it is at most
// KRO_POST_MAXTEXT bytes and always terminated. The console service that
// queues and mirrors the lines is consolequeue.cpp.
#include "kro/console.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kernel/consolequeue.h"
#include "kro/atomtext.h"
#include "kernel/atomtext_internal.h"
#include "kernel/console_internal.h"

// Number of error lines since start or the last errorcount_set; wraps like any
// 32-bit count. Written by every posting thread.
static std::atomic<kro_int> s_error_count{0};

kro_int g_kro_startupwind = 1;

// A formatting area: one per call, on the caller's stack.
using PostArea = char[KRO_POST_MAXTEXT + 1];

// Formats into the area, cut to KRO_POST_MAXTEXT bytes; a null format or an
// encoding failure gives the empty text.
static void format_line(PostArea &text, const char *fmt, va_list ap)
{
    text[0] = 0;
    if (fmt && vsnprintf(text, sizeof(PostArea), fmt, ap) < 0)
        text[0] = 0;
}

// Hands a formatted error text on: the line, the listeners, the count.
static void error_text(t_object *x, const char *text)
{
    object_poststring(x, KRO_POST_ERROR, KRO_POST_LEVEL, text);
    error_dispatch(x, text);
    s_error_count.fetch_add(1);
}

// Formats and posts one line of the given kind.
static void post_kind(t_object *x, kro_int kind, const char *fmt, va_list ap)
{
    PostArea text;
    format_line(text, fmt, ap);
    if (kind == KRO_POST_ERROR)
        error_text(x, text);
    else
        object_poststring(x, kind, KRO_POST_LEVEL, text);
}

// The eight posting functions differ only in the object and the kind, so this
// macro writes them all: post, kro_error, warn, bug, object_post,
// object_error, object_warn and object_bug are defined here, though
// `grep 'void object_post'` finds only their declarations (kro/console.h).
#define KRO_DEFINE_POST(signature, object, kind, last) \
    void signature                                     \
    {                                                  \
        va_list ap;                                    \
        va_start(ap, last);                            \
        post_kind(object, kind, fmt, ap);              \
        va_end(ap);                                    \
    }

KRO_DEFINE_POST(post(const char *fmt, ...), nullptr, KRO_POST_NORMAL, fmt)
KRO_DEFINE_POST(kro_error(const char *fmt, ...), nullptr, KRO_POST_ERROR, fmt)
KRO_DEFINE_POST(warn(const char *fmt, ...), nullptr, KRO_POST_WARNING, fmt)
KRO_DEFINE_POST(bug(const char *fmt, ...), nullptr, KRO_POST_BUG, fmt)
KRO_DEFINE_POST(object_post(t_object *x, const char *fmt, ...), x, KRO_POST_NORMAL, fmt)
KRO_DEFINE_POST(object_error(t_object *x, const char *fmt, ...), x, KRO_POST_ERROR, fmt)
KRO_DEFINE_POST(object_warn(t_object *x, const char *fmt, ...), x, KRO_POST_WARNING, fmt)
KRO_DEFINE_POST(object_bug(t_object *x, const char *fmt, ...), x, KRO_POST_BUG, fmt)

#undef KRO_DEFINE_POST

// Asks the patcher room to show the error in x's patcher; 0 when it did not.
static kro_int show_obtrusive(t_object *x, const char *text)
{
    const t_console_hooks *hooks = consolequeue_hooks();
    if (!x || !hooks || !hooks->error_obtrusive)
        return 0;
    try {
        return hooks->error_obtrusive(x, text);
    } catch (...) {
        return 0;  // not shown there: it becomes a plain error line
    }
}

void object_error_obtrusive(t_object *x, const char *fmt, ...)
{
    PostArea text;
    va_list ap;
    va_start(ap, fmt);
    format_line(text, fmt, ap);
    va_end(ap);
    if (!show_obtrusive(x, text))
        error_text(x, text);
}

void poststring(const char *s)
{
    if (s)
        post("%s", s);
}

void postlong(kro_int n) { post("%d", n); }

void postfloat(double f) { post("%f", f); }

void postatom(const t_atom *a)
{
    PostArea text;
    if (a && atomtext_totext(text, sizeof text, 1, a) >= 0 && text[0])
        poststring(text);
}

void postatoms(kro_int count, const t_atom *atoms)
{
    for (kro_int i = 0; atoms && i < count; i++)
        postatom(&atoms[i]);
}

void xsetpost(void) { poststring(""); }

void post_displayrecent(void *ignored) { bug("post_displayrecent: needs to be updated"); }

kro_int errorcount_get(void) { return s_error_count.load(); }

void errorcount_set(kro_int count) { s_error_count.store(count); }

void post_init(void) {}

void post_shownew(void)
{
    const t_console_hooks *hooks = consolequeue_hooks();
    if (!hooks || !hooks->show_window)
        return;  // no console window yet: the lines wait in the queue
    try {
        hooks->show_window();
    } catch (...) {
        // A window that cannot be shown is the shell's to report.
    }
}

void post_show(void) { post_shownew(); }

void post_mayshow(void)
{
    if (g_kro_startupwind)
        post_shownew();
}

void cpost(const char *fmt, ...)
{
    PostArea text;
    va_list ap;
    va_start(ap, fmt);
    format_line(text, fmt, ap);
    va_end(ap);
    consolequeue_write(STDOUT_FILENO, text, strlen(text));
}

void hate(const char *text)
{
    if (!text)
        return;
    // No allocation: this is the channel for faults like "no memory".
    size_t length = strlen(text);
    char line[512];
    if (length < sizeof(line)) {
        memcpy(line, text, length);
        line[length] = '\n';
        consolequeue_write(STDERR_FILENO, line, length + 1);
    } else {
        consolequeue_write(STDERR_FILENO, text, length);
        consolequeue_write(STDERR_FILENO, "\n", 1);
    }
}

std::string post_fitname(const char *name, size_t others)
{
    std::string text = name ? name : "";
    if (others + text.size() <= KRO_POST_MAXTEXT)
        return text;
    const size_t room = KRO_POST_MAXTEXT > others + 3 ? KRO_POST_MAXTEXT - others - 3 : 0;
    size_t head = room / 2;
    size_t tail = text.size() - (room - head);
    while (head > 0 && (static_cast<unsigned char>(text[head]) & 0xC0) == 0x80)
        head--;  // not inside a character
    while (tail < text.size() && (static_cast<unsigned char>(text[tail]) & 0xC0) == 0x80)
        tail++;
    return text.substr(0, head) + "..." + text.substr(tail);
}
