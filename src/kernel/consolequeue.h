// consolequeue.h - the kernel's side of the console: the ring of posted texts,
// flush pacing, mirroring, hooks.
//
// object_poststring (declared in kro/console.h) lands here. Each posted text
// becomes one entry of a ring of CONSOLEQUEUE_MAXLINES entries, filled under
// the ring's mutex from any thread. The ring exists from start-up: texts
// posted before the console window exists wait in it, bounded like all others.
// Once the ring is full every further text is dropped until the ring has been
// emptied completely; the take that empties it posts one error saying so.
//
// Pacing: the console drains the ring on the main thread at most once per
// CONSOLEQUEUE_UPDATE_MS while texts keep coming. The poster decides, under
// the ring's mutex, whether the drain should run now or after a delay, and
// tells the shell through the schedule_flush hook; the scheduling fields (next
// update time, delay pending) live under the same mutex.
//
// Weak references: an entry's object is forgotten when the object is freed
// (freeobject calls consolequeue_objectfreed); the shell's rows hear the same
// through the object_freed hook for the objects they watch.
//
// Mirroring to standard output is independent of the ring: with
// g_kro_mirrortoconsole set, every posted text is written at once, one write()
// per line, so lines of different threads never interleave.
//
// The kernel does not depend on the shell: higher rooms install a table of
// hooks; until they do, each hook's default does nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kro/kro_types.h"

// Entries of the ring: most texts that wait for the console at once.
constexpr size_t CONSOLEQUEUE_MAXLINES = 10000;
// Shortest time between two drains while texts keep coming, milliseconds.
constexpr double CONSOLEQUEUE_UPDATE_MS = 200.0;

// One posted text waiting for the console.
struct t_console_line {
    t_object *object;           // object the text is about, or null; weak: null once that object was freed
    kro_int kind;               // 0 post, 1 error, 2 warning, 3 bug
    kro_int flags;              // KRO_POSTFLAG_ bits (7 for a whole line)
    std::string text;           // the posted text, copied; owned by the entry
    t_symbol *name = nullptr;   // name shown for the object (postrow_refname at posting); never freed
};

// Services of higher rooms that the console calls. Any entry may be null.
// A table is installed once at start-up and must stay valid while installed.
struct t_console_hooks {
    // Shell: the ring should be drained: delay 0 now (set the flush element),
    // > 0 after that many milliseconds (set the delay clock; call
    // consolequeue_delayfired when it fires), < 0 on the paced system queue
    // (message tracing is on). Called from the posting thread, outside the
    // ring's mutex.
    void (*schedule_flush)(double delay);
    // Shell: shows the console window. Main thread.
    void (*show_window)(void);
    // Built-in objects: hands an error text (about x, or null) to every
    // error-listening object. Any thread.
    void (*dispatch_error)(t_object *x, const char *text);
    // Patcher room: shows the error conspicuously in x's patcher; returns
    // non-zero when x sits in a patcher and the error was shown, else 0.
    kro_int (*error_obtrusive)(t_object *x, const char *text);
    // Shell: x, watched through consolequeue_watch, is being freed. Called
    // from freeobject on the freeing thread, before x's memory goes.
    void (*object_freed)(t_object *x);
};

// Installs the hook table (not copied; null removes it). Main thread, at start-up.
void consolequeue_sethooks(const t_console_hooks *hooks);
// The installed hook table, or null. Any thread.
const t_console_hooks *consolequeue_hooks(void);

// Takes the oldest entry into *out (its text now the caller's): 0, or -1 when
// the ring is empty. When this take empties a ring that overflowed, the
// overflow ends and the error "Too many lines (> 10000) were posted to the Kro
// Window at once; output truncated." is posted, about the object of this
// entry when that object is still alive. Any thread (the console's flush runs
// it on the main thread).
kro_int consolequeue_dequeue(t_console_line *out);
// Takes every entry, oldest first, as consolequeue_dequeue does until the
// ring is empty (a truncation error posted on the way is taken too). Any thread.
std::vector<t_console_line> consolequeue_takelines(void);
// Number of entries waiting. Any thread.
size_t consolequeue_pending(void);

// The flush ended with an empty ring: no delay is pending any more.
void consolequeue_flushdone(void);
// The delay clock fired: the next drain may come CONSOLEQUEUE_UPDATE_MS from
// now; the shell then sets its flush element.
void consolequeue_delayfired(void);
// The millisecond clock of the pacing (null restores the monotonic clock);
// tests install their own. Main thread, while nothing posts.
void consolequeue_setclock(double (*now_ms)(void));
// Forgets the pacing state (next update time 0, no delay pending). Tests.
void consolequeue_resetpacing(void);

// Objects the shell holds weakly: while x is watched (a count per object),
// freeing x calls the object_freed hook. Any thread.
void consolequeue_watch(t_object *x);
void consolequeue_unwatch(t_object *x);
// Called by freeobject for every object: entries about x forget it, and the
// shell hears of it when x is watched. Cheap when nothing refers to objects.
void consolequeue_objectfreed(t_object *x);

// Writes the bytes to a file descriptor in one write() call, repeated only
// when the system takes part of them or a signal interrupts the call, so that
// lines written by different threads never interleave. Errors are ignored:
// the text is lost from that channel only. Any thread.
void consolequeue_write(int fd, const char *bytes, size_t count);
// The console window is on screen (true) or not (false, at start). While it
// is not, and posts are not mirrored to standard output, every error and bug
// line is also written to standard error, so that a failure reaches the user.
// Any thread.
void consolequeue_setonscreen(bool shown);
