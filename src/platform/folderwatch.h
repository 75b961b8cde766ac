// folderwatch.h - change notifications of folders: one inotify instance and
// one reader thread for the whole process, one counted watch per folder.
//
// A subscription names a folder and a function; whenever the folder's
// entries change (created, deleted, moved, attributes changed), the folder
// itself is deleted or moved, or the kernel's event queue overflowed, the
// function is called with its argument on the reader thread. Calls are
// coalesced per batch of events, and they are made under the subscription
// lock: once folderwatch_remove has returned, the function is not called
// again for that subscription, and once the process has begun to exit no
// function is called at all. The function must be short and must not
// subscribe or unsubscribe.
#pragma once

// One subscription; made by folderwatch_add, ended by folderwatch_remove.
struct folderwatch;

// Called on the reader thread when the folder changed.
typedef void (*t_folderwatch_notify)(void *arg);

// Subscribes to the changes of the folder (its native name): the
// subscription, or null with *status the errno of the failure (inotify or
// its thread could not be had, or the folder cannot be watched). arg is
// handed to notify; not owned. Any thread.
folderwatch *folderwatch_add(const char *folder, t_folderwatch_notify notify, void *arg, int *status);
// Ends the subscription and frees it (null: nothing). Any thread but the
// reader thread.
void folderwatch_remove(folderwatch *w);
