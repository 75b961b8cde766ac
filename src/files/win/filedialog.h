// filedialog.h - the Windows file dialogs' side of a request (win/filedialog.cpp).
//
// On Windows the dialog bodies of kro/filedialog.h describe each dialog as
// the system's common dialogs take it (UTF-16 filter list, filter index,
// first folder, title, default extension) and hand that to the installed
// backend through the portable request, whose rules member points here.
// The native backend runs the common dialogs over it; a scripted backend of
// the tests reads it and answers through the portable answer.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "files/filedialog.h"
#include "platform/win/filterlist.h"

// One dialog as the common dialogs take it; owned by the dialog body, valid
// while the backend runs.
struct filedialog_win {
    std::vector<t_filtertype> types;  // the listed types with their registered suffixes
    std::wstring filters;             // the filter list built from them
    int index = 1;                    // 1-based filter selected at the start
    std::wstring folder;              // full name of the first folder; empty: the system's choice
    std::wstring title;               // the prompt; empty: the system's title
    std::wstring name;                // save: the name proposed (at most 511 units reach the dialog)
    std::wstring defext;              // save: the default extension, no dot; may be empty
    std::wstring chosen;              // out, native backend: the chosen path; empty: the answer's path
    int chosenindex = 0;              // out, native backend: save: the filter picked; 0: the answer's
};

// The listed types as the suffix registry knows them: at most 64 suffixes
// each, the description of the first suffix's entry (may be empty).
std::vector<t_filtertype> filedialog_wintypes(const t_fourcc *types, int16_t count);
// The request's selected entry (and a scripted answer's) is the filter index
// less 2: 0 for the first type's entry, -1 for "All Files".

// The Windows side of a request made by these bodies. Not owned.
filedialog_win *filedialog_winof(const filedialog_request *r);
// Installs the backend over the common dialogs and the folder browser
// (platform/win/filedialog.h), owned by the program's active window. The
// program installs it at start-up; without it the dialogs answer cancel.
void filedialog_installnative(void);
