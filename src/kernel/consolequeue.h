// consolequeue.h - the kernel's side of the console: pending lines, mirroring, hooks.
//
// object_poststring (declared in kro/console.h) lands here. Each line is
// copied into a queue of pending lines under the queue's own mutex, from any
// thread, and kept there until the console window takes it; before the window
// exists the lines simply wait. The queue holds at most CONSOLEQUEUE_MAXLINES
// lines: once it is full, further lines are dropped, and one error line saying
// so is queued, until the window takes the queue. Mirroring to standard output
// is independent of the queue: with g_kro_mirrortoconsole set, every posted
// line is written at once, one write() per line, so lines of different threads
// never interleave.
//
// The kernel does not depend on the shell: higher rooms install a table of
// hooks (the console window, the error-listening objects, the patcher's
// obtrusive errors); until they do, each hook's default does nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kro/kro_types.h"

// Most lines that wait for the console window at once.
constexpr size_t CONSOLEQUEUE_MAXLINES = 10000;

// One console line waiting for the console window.
struct t_console_line {
    t_object *object;  // object the line is about, or null; not owned (it may be freed before the line is shown)
    kro_int kind;      // 0 normal, 1 error, 2 warning, 3 bug
    kro_int level;     // level byte given by the poster (7)
    std::string text;  // the posted text, copied; owned by the line
};

// Services of higher rooms that the console calls. Any entry may be null.
// A table is installed once at start-up and must stay valid while installed.
struct t_console_hooks {
    // Shell: a line was queued. Called from the posting thread, outside the
    // queue's lock; the shell coalesces and drains the queue on the main thread.
    void (*line_arrived)(void);
    // Shell: shows the console window. Main thread.
    void (*show_window)(void);
    // Built-in objects: hands an error text (about x, or null) to every
    // error-listening object. Any thread.
    void (*dispatch_error)(t_object *x, const char *text);
    // Patcher room: shows the error conspicuously in x's patcher; returns
    // non-zero when x sits in a patcher and the error was shown, else 0.
    kro_int (*error_obtrusive)(t_object *x, const char *text);
};

// Installs the hook table (not copied; null removes it). Main thread, at start-up.
void consolequeue_sethooks(const t_console_hooks *hooks);
// The installed hook table, or null. Any thread.
const t_console_hooks *consolequeue_hooks(void);

// Takes every pending line, oldest first, and empties the queue, which ends
// any dropping. Meant for the console window on the main thread; any thread.
std::vector<t_console_line> consolequeue_takelines(void);
// Number of lines pending. Any thread.
size_t consolequeue_pending(void);

// Writes the bytes to a file descriptor in one write() call, repeated only
// when the system takes part of them or a signal interrupts the call, so that
// lines written by different threads never interleave. Errors are ignored:
// the text is lost from that channel only. Any thread.
void consolequeue_write(int fd, const char *bytes, size_t count);
