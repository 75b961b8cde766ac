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
// This is the carrier only: which origin runs now, and the bracket of a
// user's event. What a document's work may do is the files room's gate
// (files/workgate.h): it defines t_workorigin, keeps each origin for the life
// of the process, and the loader sets the origin of each load and close
// while it runs.
#pragma once

struct t_workorigin;

// A user's event: whether the calling thread is now handling one (a click or
// a key reaching a box, a menu choice, a key to the key objects, a document
// or the quit asked of the program). What patcher code does outside one (a
// clock, the scheduler, the queue, a document's load or close) is nobody's
// action. Each thread counts its own.
namespace workorigin_thread {
inline thread_local int userevents = 0;  // user's events under way; 0 outside one
}  // namespace workorigin_thread

inline bool workorigin_inuserevent(void) { return workorigin_thread::userevents > 0; }

// The scope of a user's event (set is true) or of work that is not one
// (false: the tick's and the poll's steps, even when a nested event loop runs
// them inside an event); the state before is back when the scope ends.
class workorigin_userevent {
public:
    explicit workorigin_userevent(bool set = true) : saved_(workorigin_thread::userevents)
    {
        workorigin_thread::userevents = set ? saved_ + 1 : 0;
    }
    ~workorigin_userevent() { workorigin_thread::userevents = saved_; }
    workorigin_userevent(const workorigin_userevent &) = delete;
    workorigin_userevent &operator=(const workorigin_userevent &) = delete;

private:
    int saved_;
};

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
    return running && !workorigin_inuserevent() ? running : nullptr;
}

// The origin of a load or close under way on the calling thread, or null.
inline const t_workorigin *workorigin_loading(void) { return workorigin_thread::loading; }

// Makes origin that of the load or close under way on the calling thread and
// answers the one it replaces, for the caller to put back when it ends (the
// loader's brackets and passes; the main thread).
const t_workorigin *workorigin_setloading(const t_workorigin *origin);

// The origin for a load-bang pass run outside any load or close (asked when
// such a pass starts; null while the files room's gate is not installed,
// kernel/workgatehooks.h).
const t_workorigin *workorigin_outside(void);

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
