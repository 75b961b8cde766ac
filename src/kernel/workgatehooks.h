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
     * ("<who>: <what>: not <done> while <document> is loading", ...) and
     * answers true; else false. */
    bool (*refuses)(const char *who, const char *what, const char *done);
    /* Whether the file native (a native full name) may be written now;
     * when not, posts the refusal and answers false. */
    bool (*writes)(const char *native);
};

extern t_workgatehooks kro_workgatehooks;

/* The writer, named for the refusal line, that may write in the document's
 * own folder while a document's work runs, for the life of a WorkGateWriter
 * on the calling thread (files/workgate.h's WorkGateFolder sets it too); null
 * outside one. A write outside such a scope is no write a document's work may
 * make. */
inline thread_local const char *kro_workgate_folderwriter = nullptr;

/* The one line of a writer that may write in the document's own folder and
 * nowhere else during its work: the interface's file writers that externals
 * call (dictionary_write, binbuf_write, ...) name themselves with it, as the
 * built-in writers do with WorkGateFolder. The gate still judges each file it
 * writes: outside the document's folder the write is refused with the line
 * "<who>: <file>: not written while <document> is <loading|closing>"
 * (files/workgate.h: workgate_refusal). */
class WorkGateWriter {
public:
    explicit WorkGateWriter(const char *who) : saved_(kro_workgate_folderwriter) { kro_workgate_folderwriter = who; }
    ~WorkGateWriter() { kro_workgate_folderwriter = saved_; }
    WorkGateWriter(const WorkGateWriter &) = delete;
    WorkGateWriter &operator=(const WorkGateWriter &) = delete;

private:
    const char *saved_;
};

/* Set on the calling thread while the writer through a temporary file opens
 * the file of a write the gate already let through (its temporary file, or a
 * FIFO it writes directly): the open is not asked again. */
inline thread_local bool kro_workgate_asked = false;

#endif
