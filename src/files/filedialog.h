// filedialog.h - the backend that shows the file dialogs (kro/filedialog.h).
//
// This room decides what a dialog shows and turns its answer into (name,
// path id, type); the window itself belongs to the application shell, a
// higher room, which installs its backend at start-up (tests install
// scripted ones). Until one is installed every dialog answers cancel, as it
// does without a display.
//
// Threads: main thread only; dialogs are modal.
#pragma once

#include "kro/filedialog.h"
#include "kro/path.h"

// The kinds of dialog.
enum filedialog_kind {
    FILEDIALOG_OPEN,   // one existing file
    FILEDIALOG_SAVE,   // a folder and a new file name, with a menu of types
    FILEDIALOG_FOLDER  // one folder
};

// What a dialog asks of the backend. Every pointer is the dialog module's,
// valid while the backend runs.
struct filedialog_request {
    filedialog_kind kind;
    const char *title;              // the window's title: the prompt, else "Open", "Save", "Choose Folder"
    const char *message;            // shown above the list; may be empty
    const char *folder;             // native name of the folder to start in; empty: the backend's choice
    const char *name;               // save: the default file name (may be empty)
    int ntypes;                     // save: entries of the type menu; below 2: no menu
    const char *const *typenames;   // their texts, in list order
    int selected;                   // save: the entry selected at the start
    t_fourcc key;                   // the dialog key
    // open: whether to offer the item (its native name) in the list; pure,
    // so the backend may ask from its listing thread
    bool (*offers)(const filedialog_request *r, const char *native, bool isfolder);
    // save: the file name the dialog should show after the user chose the
    // type entry index, given the name it shows now; out: KRO_FILENAME_MAX
    void (*retype)(const filedialog_request *r, int index, const char *name, char *out);
    const void *rules;              // the module's own data for offers and retype
};

// The user's answer.
struct filedialog_answer {
    char path[KRO_PATH_MAX];        // native name of the chosen file (need not exist for save) or folder
    int selected;                   // save: the type entry selected when confirmed
};

// The dialog bodies; a null member keeps the default, which answers cancel.
struct filedialog_backend {
    // Shows the dialog, modal, on the main thread: 0 when confirmed (the
    // answer filled in), anything else when cancelled.
    int (*run)(const filedialog_request *r, filedialog_answer *a);
};

// Installs the backend (copied); null restores the default. Main thread.
void filedialog_install(const filedialog_backend *backend);

//==============================================================================
// The presets and texts of the next dialog (dialogpresets.cpp), for the
// dialog bodies of each platform. A take answers a one-shot preset (0 or
// false when unset) and clears it; the texts are empty when unset and stay.

int16_t filedialog_takeopenfolder(void);
int16_t filedialog_takesavefolder(void);
t_fourcc filedialog_takeselectedtype(void);
bool filedialog_takeautoextension(void);
const char *filedialog_openprompt(void);   // not owned; valid until set again
const char *filedialog_openmessage(void);
const char *filedialog_saveprompt(void);
const char *filedialog_savemessage(void);

// Runs the installed backend with the dialog key filled in and the
// scheduler's stop keys unheeded meanwhile: true when confirmed (the answer,
// zeroed first, filled in). Main thread.
bool filedialog_runbackend(filedialog_request *r, filedialog_answer *a);

// Ends a confirmed dialog: remembers its folder under the dialog key and
// hands the chosen name, folder and type to those the caller asked for (any
// may be null). Answers 0.
int16_t filedialog_confirmed(const char *chosen, int16_t where, t_fourcc kind, char *name, int16_t *path,
                             t_fourcc *type);
