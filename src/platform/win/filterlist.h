// filterlist.h - the filter lists of the Windows file dialogs and the save
// dialog's change of extension when another type is picked.
//
// A filter list is UTF-16 pairs (description, pattern), each ended by a zero,
// the list ended by an empty string. Pure functions; main thread or any.
#pragma once

#include <string>
#include <vector>

#include "kro/kro_types.h"

// One listed type as the suffix registry knows it.
struct t_filtertype {
    t_fourcc type;
    std::vector<std::string> suffixes;  // with their dots, registration order
    std::string description;            // of its first suffix's entry; may be empty
};

// "All Files (*.*)", then (with alldocuments) "All Documents (...)" over every
// listed suffix, then one entry per type that has suffixes.
std::wstring filterlist_build(const std::vector<t_filtertype> &types, bool alldocuments);
// The 1-based filter index of a type: i + 2 for the i-th listed type
// (0-based), 1 when it is not listed.
int filterlist_index(const std::vector<t_filtertype> &types, t_fourcc type);
// The file name (the part after the last "\") that the save dialog shows
// once the user picks filter index of list for the path; empty when nothing
// changes. defext: the dialog's default extension (no dot), may be empty.
std::wstring filterlist_typechanged(const std::wstring &path, const std::wstring &list, int index,
                                    const std::wstring &defext);
