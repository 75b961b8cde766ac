// workorigin.h - whose work runs now: work a document set going by itself,
// or not.
//
// A document works by itself while it loads, sends its load bangs and
// closes; what that work sets going through clocks and queue elements is its
// work too, however late it runs. Every clock and queue element carries the
// origin current when it was set, and that origin is current again while it
// runs; so do transport events, MIDI the program loops back to itself, what
// a web view's page reports and the activation of a window the work showed
// (the window a load opens is shown as the load's work). A user's event (a
// click, a key, a menu choice) starts work of no origin, and so does work
// that comes from outside (MIDI from a device, the network).
//
// The origins belong to the document loader: it defines t_workorigin, keeps
// each for the life of the process, and sets the origin of each load and
// close while it runs.
#pragma once

#include "kernel/sysexception_internal.h"

struct t_workorigin;

// The calling thread's origins, read inline (a clock reads them each time it
// is set and runs).
namespace workorigin_thread {
inline thread_local const t_workorigin *loading = nullptr;  // of a load or close under way
inline thread_local const t_workorigin *running = nullptr;  // of the clock or element running
}  // namespace workorigin_thread

// The origin of the work running on the calling thread: that of a load or
// close under way (workorigin_loading), else none inside a user's event,
// else the origin of the clock or queue element running; null for work no
// document set going.
inline const t_workorigin *workorigin_current(void)
{
    if (const t_workorigin *loading = workorigin_thread::loading)
        return loading;
    const t_workorigin *running = workorigin_thread::running;
    return running && !sysexception_inuserevent() ? running : nullptr;
}

// The origin of a load or close under way on the calling thread, or null.
inline const t_workorigin *workorigin_loading(void) { return workorigin_thread::loading; }

// Makes origin that of the load or close under way on the calling thread and
// answers the one it replaces, for the caller to put back when it ends (the
// loader's brackets and passes; the main thread).
const t_workorigin *workorigin_setloading(const t_workorigin *origin);

// The loader's origin for a load-bang pass run outside any load or close
// (asked when such a pass starts; null until the loader installs it).
void workorigin_sethook(const t_workorigin *(*outside)(void));
const t_workorigin *workorigin_outside(void);

// When a document's work runs on the calling thread, posts the loader's
// refusal ("<who>: <what>: not <done> while a document is loading", ...) and
// answers true; else false. For rooms below the loader that write or save
// for a message a document can send.
bool workorigin_refuses(const char *who, const char *what, const char *done);
void workorigin_setrefuser(bool (*refuses)(const char *who, const char *what, const char *done));

// The origin current on the calling thread for the life of the scope: a
// clock or queue element runs under its own.
class WorkOriginScope {
public:
    explicit WorkOriginScope(const t_workorigin *origin) : saved_(workorigin_thread::running)
    {
        workorigin_thread::running = origin;
    }
    ~WorkOriginScope() { workorigin_thread::running = saved_; }
    WorkOriginScope(const WorkOriginScope &) = delete;
    WorkOriginScope &operator=(const WorkOriginScope &) = delete;

private:
    const t_workorigin *saved_;
};
