/*
 * workgatehooks.h - the gate of what a document's own work may do
 * (files/workgate.h), as the ground floor reaches it: the origin of a
 * load-bang pass run outside any load, the refusal of a write, launch or
 * saved setting, and the check of the writer through a temporary file
 * (kernel/tempfile.h).
 *
 * Provided by the file layer through kro_workgatehooks (files/filehooks.h
 * fills it); see upcall.h. While the table is empty there is no document
 * loader, so no document's work to refuse: the outside origin is null,
 * nothing is refused (kro_upcall answers false) and every write passes
 * (callers of `writes` use kro_upcall_or(true, ...)).
 */
#ifndef KRO_KERNEL_WORKGATEHOOKS_H
#define KRO_KERNEL_WORKGATEHOOKS_H

#include "kernel/upcall.h"

struct t_workorigin;

struct t_workgatehooks {
    /* The origin of a load-bang pass run outside any load or close. */
    const t_workorigin *(*outside)(void);
    /* When a document's work runs on the calling thread, posts the refusal
     * ("<who>: <what>: not <done> while a document is loading", ...) and
     * answers true; else false. */
    bool (*refuses)(const char *who, const char *what, const char *done);
    /* Whether the file native (a native full name) may be written now;
     * when not, posts the refusal and answers false. */
    bool (*writes)(const char *native);
};

extern t_workgatehooks kro_workgatehooks;

/* Set on the calling thread while the writer through a temporary file opens
 * the file of a write the gate already let through (its temporary file, or a
 * FIFO it writes directly): the open is not asked again. */
inline thread_local bool kro_workgate_asked = false;

#endif
