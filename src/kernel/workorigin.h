// workorigin.h - whose work runs now: work a document set going by itself,
// or not.
//
// A document works by itself while it loads, sends its load bangs and
// closes; what that work sets going through clocks and queue elements is its
// work too, however late it runs. Every clock and queue element carries the
// origin current when it was set, and that origin is current again while it
// runs. A user's event (a click, a key, a menu choice) starts work of no
// origin, and so does work that comes from outside (MIDI, the network).
//
// The origins belong to the document loader: it defines t_workorigin, keeps
// each for the life of the process, and installs the hook that answers for a
// load or close under way on the main thread.
#pragma once

struct t_workorigin;

// The origin of the work running on the calling thread: that of a load or
// close under way (the hook's answer), else none inside a user's event, else
// the origin of the clock or queue element running; null for work no
// document set going.
const t_workorigin *workorigin_current(void);

// Installs the loader's answer (null uninstalls). Called once at start-up.
void workorigin_sethook(const t_workorigin *(*now)(void));

// The origin current on the calling thread for the life of the scope: a
// clock or queue element runs under its own.
class WorkOriginScope {
public:
    explicit WorkOriginScope(const t_workorigin *origin);
    ~WorkOriginScope();
    WorkOriginScope(const WorkOriginScope &) = delete;
    WorkOriginScope &operator=(const WorkOriginScope &) = delete;

private:
    const t_workorigin *saved_;
};
