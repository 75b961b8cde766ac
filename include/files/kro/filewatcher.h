/*
 * filewatcher.h - telling an owner object, by the message "filechanged",
 * that a file or a folder has been modified.
 *
 * A watched file is polled every 1,500 ms (logical time) for its
 * modification date; a watched folder is observed through the operating
 * system's change notifications, and its modification date is checked when
 * one arrives. The owner hears "filechanged" with two arguments: the watched
 * name (a C text, empty for a folder) and the path id, each time the date is
 * later than the last one seen (dates are compared to the nanosecond).
 * Notifications may come on any thread; they only set the watcher's clock,
 * whose function queues the check on the main thread.
 *
 * Threads: make, start, stop and free watchers on the main thread.
 */
#ifndef KRO_FILEWATCHER_H
#define KRO_FILEWATCHER_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Milliseconds between two polls of a watched file. */
#define FILEWATCHER_POLL_MS 1500

/* ==== Exported ============================================================ */

/*
 * A new watcher for owner (not owned; it must answer "filechanged"), or null
 * when memory runs out. When name, taken in folder path, names a folder (an
 * empty name: the folder path itself), that folder is watched and reported
 * with an empty name and its own path id; otherwise the entry name of folder
 * path is watched (the name is cut to 255 bytes). Nothing is watched until
 * filewatcher_start. The owner frees the watcher with object_free.
 */
t_object *filewatcher_new(t_object *owner, int16_t path, const char *name);
/*
 * Records the entry's modification date and starts watching. A watcher on a
 * collective (positive path id) does nothing. An entry whose date cannot be
 * read posts "filewatcher_start: file [%s] doesn't appear to exist" (its full
 * name) and is not watched; a folder that cannot be subscribed to posts
 * "filewatcher: %s: can't subscribe to file, error %d".
 */
void filewatcher_start(t_object *x);
/* Ends the subscription or the polling; cancels a pending check. Stopping
 * twice does no harm. */
void filewatcher_stop(t_object *x);

KRO_EXTERN_C_END

#endif /* KRO_FILEWATCHER_H */
