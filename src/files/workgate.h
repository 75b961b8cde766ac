// workgate.h - what a document's own work may do: the one gate of its
// writes, its launches and the settings it would save.
//
// A document's work (kernel/workorigin.h: its load, load bangs and close, and
// all they set going however late it runs; never a user's event) writes no
// file, starts no program and saves no setting of the user's. The gate sits
// where files are written (the writer through a temporary file,
// kernel/tempfile.h, the path layer's open for writing, and its making,
// copying, renaming and deleting of files and folders) and at the launcher,
// so a new writer is covered without asking. The path layer's making,
// copying, renaming and deleting may change the document's own folder and
// the folders in it, whoever asks (an external makes its files there as the document loads);
// its own private temporary folder is the program's. The writers that may
// write in the document's own folder ([seq], the preset box, "makeamp") say
// so at their one call, with a WorkGateFolder, and so do the interface's file
// writers that externals call (dictionary_write, binbuf_write,
// xmltree_document_write and the path layer's open for writing), with a
// WorkGateWriter (kernel/workgatehooks.h); a file the
// user chose in a save dialog may be written wherever it is; a setting
// is refused by its own message (workgate_refuses).
//
// Every refusal posts one line (workgate_refusal):
//   "<who>: <what>: not <done> while <document> is <loading|closing>", or,
//   for work set going then and running later,
//   "<who>: <what>: not <done>: work set going while <document> was <loading|closing>",
// <document> being the file name of the document at work, or "a document"
// when it has none (a document built from memory, a load by path alone).
// A <what> too long for a console line is shortened in its middle with
// "...", so that the line still ends with its reason.
//
// Threads: each thread has its own origin and its own WorkGateFolder scopes;
// the origins are kept for the life of the process.
#pragma once

#include <cstdint>
#include <string>

#include "kernel/workorigin.h"

// The origin of a document's work: what it was doing, the document's name
// and the folder it may write in (with a WorkGateFolder), where a name it
// gives without a folder is looked for first (files/pathlist_internal.h:
// path_workdefault).
struct t_workorigin {
    const char *work;      // "loading" or "closing"
    std::string folder;    // resolved folder of the document, "" when unknown (it may write nowhere)
    int16_t path;          // that folder's path id; 0 when it is unknown or has none
    std::string document;  // the document's file name, for the refusal line; "" when unknown
};

// The one origin of work ("loading" or "closing") of the document named
// document ("" when unknown) in the resolved folder (entered into the path
// table), kept for the life of the process. Main thread.
const t_workorigin *workgate_origin(const char *work, const std::string &folder, const std::string &document = {});

// The refusal line of who doing what (done: "written", "opened", "saved")
// in the work ("loading" or "closing") of the document named document ("":
// "a document"): run as that work, or, with later, set going by it and
// running afterwards. what is shortened in its middle to fit a console line.
// The one spelling of the line: the gate posts it, the tests expect it.
std::string workgate_refusal(const char *who, const std::string &what, const char *done, const char *work,
                             const std::string &document, bool later = false);

// The origin of a load-bang pass outside any load or close: loading, in a
// folder unknown.
const t_workorigin *workgate_outside(void);

// When a document's work runs on the calling thread, posts the refusal of
// who doing what (done: "written", "opened", "saved") and answers true; else
// false.
bool workgate_refuses(const char *who, const char *what, const char *done);

// The writers' gate: whether the file native (a native full name) may be
// written now. Always outside a document's work; in it, only inside a
// WorkGateFolder that passed and only in the document's own folder (links
// resolved), or the file the user chose in the save dialog just before (its
// next write). Otherwise posts the refusal ("written", naming the innermost
// WorkGateFolder's writer, else "write") and answers false.
bool workgate_writes(const char *native);

// The path layer's gate of what any caller (an external too) asks of it: a
// file made, copied into, renamed or deleted, a folder made or deleted.
// Whether the entry native (a native full name) may be changed now: always
// outside a document's work; in it, only when the entry lies in the
// document's own folder or in a folder in it (links resolved), or it is the
// file the user chose in the save dialog just before (its next write; follow
// only). With follow, a link is followed to the file it names (a write goes
// there); without, the entry itself counts (a link is deleted or renamed,
// not what it names). Otherwise posts the refusal (who doing done, who being
// the innermost WorkGateFolder's writer when there is one) and answers false.
bool workgate_changes(const char *native, bool follow, const char *who, const char *done);

// The file name of folder path was chosen by the user in a save dialog (the
// save dialog says so): the next write of that file is the user's, even in
// a document's work that asked for the dialog. Calling thread.
void workgate_chosen(const char *name, int16_t path);

// The one call of a writer that may write in the document's own folder: for
// the life of the scope, who may write the file name of folder path (named
// as path_createsysfilename takes it) when it lies in the folder of the
// document at work, or whenever no document's work runs. When it may not,
// the refusal is posted once here and the scope tests false.
class WorkGateFolder {
public:
    WorkGateFolder(const char *who, const char *name, int16_t path);
    ~WorkGateFolder();
    WorkGateFolder(const WorkGateFolder &) = delete;
    WorkGateFolder &operator=(const WorkGateFolder &) = delete;
    explicit operator bool() const { return allowed_; }

private:
    bool allowed_;
    const char *saved_;
};
