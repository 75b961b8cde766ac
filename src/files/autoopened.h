// autoopened.h - the documents that documents' automatic work opened and
// that are still open: pcontrol "load" and "shroud", "kro" "openfile" and
// "openfilefront" all count against one limit, so that a document opening
// itself (or others) cannot multiply without end. Main thread.
#pragma once

#include <cstddef>

// Documents automatic work may have open at once.
constexpr size_t AUTOOPENED_MAX = 32;

// Whether patcher code asks now as part of a document's automatic work: it
// does unless the thread is handling a user's event (a click, a key, a menu
// choice) in which no document loads or closes. A clock, the scheduler or the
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
