// consolequeue.cpp - the console's ring of posted texts, its pacing, weak
// object references, mirroring to standard output, hooks.
//
// Invariant: the ring never holds more than CONSOLEQUEUE_MAXLINES entries;
// once it was full nothing enters until it has been emptied, and the take that
// empties it posts the one truncation error. Every posted text is mirrored at
// most once, at the moment it is posted. No entry keeps a freed object. See
// consolequeue.h for the whole story.
#include "kernel/consolequeue.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "kernel/kroglobals.h"
#include "kernel/sysexception_internal.h"
#include "kro/class.h"
#include "kro/dispatch.h"
#include "kro/console.h"
#include "kro/msgdebug.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kernel/console_internal.h"

namespace {

// The ring and everything that posters and the flush share; all under lock.
struct Ring {
    std::mutex lock;
    std::vector<t_console_line> entries;  // CONSOLEQUEUE_MAXLINES slots once the first text arrives
    size_t read = 0;                      // next entry to take
    size_t write = 0;                     // next free slot
    size_t count = 0;                     // entries waiting
    bool overflow = false;                // texts are dropped until the ring is empty
    double next_update = 0;               // earliest time of the next drain, ms
    bool delay_pending = false;           // the shell's delay clock is set
    std::unordered_map<t_object *, size_t> entry_objects;  // objects named by waiting entries, with counts
    std::unordered_map<t_object *, size_t> watched;        // objects the shell holds weakly, with counts
};

Ring &ring()
{
    static Ring *r = new Ring;  // never destroyed: threads may post during exit
    return *r;
}

// Entries or watches that name an object: when 0, freeing needs no look-up.
std::atomic<size_t> s_references{0};
std::atomic<const t_console_hooks *> s_hooks{nullptr};  // installed hook table, not owned

double monotonic_ms()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
std::atomic<double (*)(void)> s_clock{monotonic_ms};

// Text of the error posted when an overflowing ring has been emptied.
const char *const s_truncated_format =
    "Too many lines (> %ld) were posted to the Kro Window at once; output truncated.";

void count_object(std::unordered_map<t_object *, size_t> &table, t_object *x, int delta)
{
    if (!x)
        return;
    if (delta > 0) {
        table[x]++;
        s_references.fetch_add(1);
        return;
    }
    auto it = table.find(x);
    if (it == table.end())
        return;
    if (--it->second == 0)
        table.erase(it);
    s_references.fetch_sub(1);
}

// Writes the text and a newline to standard output with one write().
void mirror_line(const char *text, size_t length, int fd = STDOUT_FILENO)
{
    std::string line(text, length);
    line += '\n';
    consolequeue_write(fd, line.data(), line.size());
}

// Whether the console window is on screen (consolequeue_setonscreen).
std::atomic<bool> s_onscreen{false};

// Queues one entry; false when it was dropped. Under the ring's lock.
bool enqueue_locked(Ring &r, t_console_line &&line)
{
    if (r.overflow || r.count >= CONSOLEQUEUE_MAXLINES) {
        r.overflow = true;
        return false;
    }
    if (r.entries.empty())
        r.entries.resize(CONSOLEQUEUE_MAXLINES);
    count_object(r.entry_objects, line.object, +1);
    r.entries[r.write] = std::move(line);
    r.write = (r.write + 1) % CONSOLEQUEUE_MAXLINES;
    r.count++;
    return true;
}

// The pacing decision for one queued text, as schedule_flush takes it; NAN
// when nothing is to be scheduled. Under the ring's lock.
double pace_locked(Ring &r)
{
    if (g_kro_trace.load(std::memory_order_relaxed))
        return -1;
    double now = s_clock.load()();
    if (now >= r.next_update) {
        r.next_update = now + CONSOLEQUEUE_UPDATE_MS;
        return 0;
    }
    if (r.delay_pending)
        return __builtin_nan("");
    r.delay_pending = true;
    return r.next_update - now;
}

void consolequeue_schedule(double delay)
{
    const t_console_hooks *hooks = s_hooks.load();
    if (hooks && hooks->schedule_flush && delay == delay)
        hooks->schedule_flush(delay);
}

}  // namespace

void consolequeue_sethooks(const t_console_hooks *hooks) { s_hooks.store(hooks); }

const t_console_hooks *consolequeue_hooks(void) { return s_hooks.load(); }

void consolequeue_setonscreen(bool shown) { s_onscreen.store(shown); }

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

t_symbol *postrow_refname(t_object *x)
{
    if (!x || x->o_magic != OBJ_MAGIC)
        return gensym("");
    t_symbol *name = nullptr;
    if (method fn = zgetfn(x, gensym("postname")))
        kro_native::fn_cast<void *(*)(t_object *, t_symbol **)>(fn)(x, &name);
    if (name && *name->s_name)
        return name;
    t_symbol *cls = object_classname(x);
    return cls ? cls : gensym("");
}

void object_poststring(t_object *x, kro_int kind, kro_int flags, const char *text)
{
    if (!text)
        return;
    if (kind < KRO_POST_NORMAL || kind > KRO_POST_BUG)
        kind = KRO_POST_NORMAL;
    try {
        size_t length = strnlen(text, KRO_POST_MAXTEXT);  // a text is at most 2047 bytes
        t_console_line line{x, kind, flags, std::string(text, length), postrow_refname(x)};
        double delay = __builtin_nan("");
        {
            Ring &r = ring();
            std::lock_guard<std::mutex> hold(r.lock);
            if (enqueue_locked(r, std::move(line)))
                delay = pace_locked(r);
        }
        consolequeue_schedule(delay);
        if (g_kro_mirrortoconsole.load())
            mirror_line(text, length);
        else if ((kind == KRO_POST_ERROR || kind == KRO_POST_BUG) && !s_onscreen.load())
            mirror_line(text, length, STDERR_FILENO);  // a failure nobody would see
    } catch (...) {
        // No memory for the copy (or a failing hook): the text is lost, the
        // poster goes on; nothing may leave a function of the C interface.
    }
}

void post_getpos(int16_t *x, int16_t *y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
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

kro_int consolequeue_dequeue(t_console_line *out)
{
    bool truncated = false;
    {
        Ring &r = ring();
        std::lock_guard<std::mutex> hold(r.lock);
        if (r.count == 0)
            return -1;
        t_console_line &entry = r.entries[r.read];
        count_object(r.entry_objects, entry.object, -1);
        *out = std::move(entry);
        entry = t_console_line{};
        r.read = (r.read + 1) % CONSOLEQUEUE_MAXLINES;
        r.count--;
        if (r.count == 0 && r.overflow) {
            r.overflow = false;
            truncated = true;
        }
    }
    if (truncated)
        object_error_obtrusive(out->object, s_truncated_format, long(CONSOLEQUEUE_MAXLINES));
    return 0;
}

std::vector<t_console_line> consolequeue_takelines(void)
{
    std::vector<t_console_line> taken;
    t_console_line line{};
    while (consolequeue_dequeue(&line) == 0)
        taken.push_back(std::move(line));
    return taken;
}

size_t consolequeue_pending(void)
{
    Ring &r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    return r.count;
}

void consolequeue_flushdone(void)
{
    Ring &r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    r.delay_pending = false;
}

void consolequeue_delayfired(void)
{
    Ring &r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    r.next_update = s_clock.load()() + CONSOLEQUEUE_UPDATE_MS;
}

void consolequeue_setclock(double (*now_ms)(void)) { s_clock.store(now_ms ? now_ms : monotonic_ms); }

void consolequeue_resetpacing(void)
{
    Ring &r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    r.next_update = 0;
    r.delay_pending = false;
}

void consolequeue_watch(t_object *x)
{
    Ring &r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    count_object(r.watched, x, +1);
}

void consolequeue_unwatch(t_object *x)
{
    Ring &r = ring();
    std::lock_guard<std::mutex> hold(r.lock);
    count_object(r.watched, x, -1);
}

void consolequeue_objectfreed(t_object *x)
{
    if (!x || s_references.load() == 0)
        return;
    bool watched = false;
    {
        Ring &r = ring();
        std::lock_guard<std::mutex> hold(r.lock);
        if (r.entry_objects.count(x)) {
            for (size_t i = 0, at = r.read; i < r.count; i++, at = (at + 1) % CONSOLEQUEUE_MAXLINES) {
                if (r.entries[at].object == x) {
                    r.entries[at].object = nullptr;
                    count_object(r.entry_objects, x, -1);
                }
            }
        }
        watched = r.watched.count(x) != 0;
    }
    const t_console_hooks *hooks = s_hooks.load();
    if (watched && hooks && hooks->object_freed)
        hooks->object_freed(x);
}
