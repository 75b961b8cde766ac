// shelllaunch.h - opening a URL or a document with the program the user's
// system chooses for it, without a command shell in between.
#pragma once

// argv: the opener ("xdg-open") and the URL or absolute file name, ending in
// null. Linux starts the opener on the argument vector (a detached thread
// reaps it); Windows hands the target to the shell's "open" verb (the opener
// is the shell's choice). 0, or the system's error number.
int sysprim_launch(const char *const *argv);

// Linux only: waits for the child pid to end, on a detached thread, so that
// it leaves no defunct entry behind (an ended child is reaped at once).
void sysprim_reap(int pid);

#ifndef _WIN32
#include <spawn.h>

// Linux only: spawn attributes for a program this process starts: the
// signals this process may ignore (SIGPIPE) back at their defaults. 0, or
// the error (then attr needs no destroying).
int sysprim_spawnattr_init(posix_spawnattr_t *attr);
#endif
