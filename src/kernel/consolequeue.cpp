// consolequeue.cpp - pending console lines, mirroring to standard output, hooks.
//
// Invariant: the queue never holds more than CONSOLEQUEUE_MAXLINES posted
// lines plus the one line that says later lines were dropped; every posted
// line is mirrored at most once, at the moment it is posted. See
// consolequeue.h for the whole story.
#include "kernel/consolequeue.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <utility>

#include "kernel/kroglobals.h"
#include "kernel/sysexception_internal.h"
#include "kro/console.h"

// Text of the line queued when the queue is full and lines start to be dropped.
static const char *const s_truncated_text =
    "console: more than 10000 lines pending, output truncated";

static std::mutex s_lock;                   // guards s_lines and s_dropping
static std::deque<t_console_line> s_lines;  // pending lines, oldest first; under s_lock
static bool s_dropping = false;             // set once the queue was full, until it is taken; under s_lock
static std::atomic<const t_console_hooks *> s_hooks{nullptr};  // installed hook table, not owned

void consolequeue_sethooks(const t_console_hooks *hooks) { s_hooks.store(hooks); }

const t_console_hooks *consolequeue_hooks(void) { return s_hooks.load(); }

void consolequeue_write(int fd, const char *bytes, size_t count)
{
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // nowhere to write: the line is lost from this channel only
        bytes += n;
        count -= size_t(n);
    }
}

// Writes the text and a newline to standard output with one write().
static void mirror_line(const std::string &text)
{
    std::string line(text);
    line += '\n';
    consolequeue_write(STDOUT_FILENO, line.data(), line.size());
}

// Queues the line; returns false when it was dropped.
static bool enqueue_line(t_object *x, kro_int kind, kro_int level, std::string &&text)
{
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_dropping)
        return false;
    if (s_lines.size() >= CONSOLEQUEUE_MAXLINES) {
        s_dropping = true;
        s_lines.push_back({nullptr, KRO_POST_ERROR, KRO_POST_LEVEL, s_truncated_text});
        return true;  // the truncation line is new: the window should look
    }
    s_lines.push_back({x, kind, level, std::move(text)});
    return true;
}

void object_poststring(t_object *x, kro_int kind, kro_int level, const char *text)
{
    if (!text)
        return;
    if (kind < KRO_POST_NORMAL || kind > KRO_POST_BUG)
        kind = KRO_POST_NORMAL;
    try {
        std::string line(text, strnlen(text, KRO_POST_MAXTEXT));  // a line is at most 2047 bytes
        if (g_kro_mirrortoconsole.load())
            mirror_line(line);
        if (!enqueue_line(x, kind, level, std::move(line)))
            return;
        const t_console_hooks *hooks = s_hooks.load();
        if (hooks && hooks->line_arrived)
            hooks->line_arrived();
    } catch (...) {
        // No memory for the copy (or a failing hook): the line is lost, the
        // poster goes on; nothing may leave a function of the C interface.
    }
}

void error_dispatch(t_object *x, const char *text)
{
    const t_console_hooks *hooks = s_hooks.load();
    if (!hooks || !hooks->dispatch_error || !text)
        return;
    // The listeners run patcher code. When it overflows the stack, that ends
    // the listening (one report), not the poster's work; an overflow while
    // the report is made only ends that line's listening.
    try {
        sysexception_guardpart([&] { hooks->dispatch_error(x, text); });
    } catch (const sysexception_jump &) {
        throw;  // not caught here only on a thread without a record: never swallowed
    } catch (...) {
        // The listeners' failure is theirs; the poster goes on.
    }
}

std::vector<t_console_line> consolequeue_takelines(void)
{
    std::deque<t_console_line> taken;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        taken.swap(s_lines);
        s_dropping = false;
    }
    return std::vector<t_console_line>(std::make_move_iterator(taken.begin()),
                                       std::make_move_iterator(taken.end()));
}

size_t consolequeue_pending(void)
{
    std::lock_guard<std::mutex> hold(s_lock);
    return s_lines.size();
}
