// tempfile.h - writing a file without ever leaving it half written.
//
// A writer writes into a new temporary file in the target's own folder and
// renames it over the target only when every write succeeded (rename within
// one folder replaces atomically); on failure it unlinks its temporary file
// and the user's file is untouched. Only files this program made are removed.
#pragma once

#include <string>

// A new, empty temporary file in the folder of `filename` (a hidden name made
// unique by mkstemp, mode 0600 until given the access bits the target has or
// would get). Its full path name, or empty with errno set on failure.
std::string file_maketemp(const std::string &filename);
