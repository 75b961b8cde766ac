// autoopened.h - the documents that documents' automatic work opened and
// that are still open: pcontrol "load" and "shroud", "kro" "openfile" and
// "openfilefront" all count against one limit, so that a document opening
// itself (or others) cannot multiply without end. The windows such work
// opens beside the documents' own (a subpatcher's, another view of a
// patcher, a web page's, a text window) count against a limit
// of their own, so that a document cannot fill the memory with windows
// either. Main thread.
#pragma once

#include <cstddef>

// Documents automatic work may have open at once.
constexpr size_t AUTOOPENED_MAX = 32;

// Windows automatic work may have open at once, beside its documents' own.
constexpr size_t AUTOWINDOWS_MAX = 32;

// Whether patcher code asks now as part of a document's automatic work: it
// does unless the thread is handling a user's event (a click, a key, a menu
// choice) in which no document loads or closes, or work such an event asked
// for that runs later (AutoOpenedUserScope). A clock, the scheduler or the
// queue can carry a document's own work as far as wanted from its load, so
// they are never taken for a user's asking.
bool autoopened_asked_by_automatic_work(void);

// Whether one more document may be opened by automatic work; when not, posts
// "<who>: <name>: not opened: 32 documents opened by documents' automatic
// work are open already" (through object_error from reporter when it is not
// null, else error) and answers false.
bool autoopened_allows(void *reporter, const char *who, const char *name);

// Counts the patcher (not owned) that automatic work just opened, while it
// stays open. A patcher without a registered name is not counted.
void autoopened_add(void *patcher);

// Whether automatic work may open one more window; when not, posts "<who>:
// <name>: not opened: 32 windows opened by documents' automatic work are
// open already" (as autoopened_allows) and answers false.
bool autoopened_window_allows(void *reporter, const char *who, const char *name);

// Counts the object (not owned) that holds a window automatic work just
// opened (a patcher view, a text window), while it exists. An object without
// a registered name is not counted.
void autoopened_window_add(void *window);

// The scope of work a user's event asked for that runs later, from the main
// thread's queue (a pcontrol "open", a patcher's "front"): while it lasts,
// autoopened_asked_by_automatic_work answers false, so the windows it opens
// are the user's and are not held. Main thread.
class AutoOpenedUserScope {
public:
    AutoOpenedUserScope();
    ~AutoOpenedUserScope();
    AutoOpenedUserScope(const AutoOpenedUserScope &) = delete;
    AutoOpenedUserScope &operator=(const AutoOpenedUserScope &) = delete;
};
