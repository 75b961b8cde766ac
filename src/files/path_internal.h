// path_internal.h - what the path modules (path.cpp: the table and ids;
// pathname.cpp: names and styles; pathfile.cpp: files and folders) share, and
// the hooks their tests use. Not exported; nothing outside src/files/ and the
// path tests includes it.
//
// Native names here are the system's full names ("/a/b" on Linux, "C:\a\b"
// on Windows: platform/fsprims.h), UTF-8; a folder's native name in the table
// is canonical (links resolved, no trailing separator but a root's own).
#pragma once

#include <string>

#include "kro/path.h"

// The preference resource file number published under "__pref_resfile__"
// (Linux has no resource files: always 0).
extern int16_t g_kro_prefresfile;

// The canonical native name of the folder of an id (0: the default path's
// first folder); false for a collective id or an id that resolves to nothing.
// Any thread.
bool path_folder_native(int16_t path, std::string &out);
// The running program's native name, as path_getappfileref recorded it
// (empty before). Any thread after start-up.
std::string path_appfile_native();
// The native name of item name in folder path (null or empty name: the folder
// itself). With path 0 an absolute native name is taken as it is. false
// when the folder resolves to nothing.
bool path_item_native(int16_t path, const char *name, std::string &out);
// A native folder name and an item name joined by the system's separator.
std::string path_native_join(const std::string &folder, const std::string &name);
// The folder part of a native name ("." when it has none; a root stays a
// root) and its last component (empty for a root).
std::string path_native_parent(const std::string &native);
std::string path_native_leaf(const std::string &native);
// The id of the existing folder a native name names (links followed), entered
// when needed: 0 and the status (ENOTDIR for an item that is not a folder,
// ENOENT, -1 when no id is left) in *status when it fails.
int16_t path_native_to_id(const std::string &native, int16_t *status);
// A path name in any style and form made native: names beginning with '/' as
// they are, "Boot:/..." by dropping the volume, others through
// path_nameconform. false when the name cannot be made native or is empty.
bool path_to_native(const char *name, std::string &out);
// The system's full name ("Boot:/a/b") of a native name ("/a/b").
std::string path_native_to_full(const std::string &native);
// The errno of the last failed call as a status (EIO when errno is 0).
int16_t path_errno_status();
// Copies text into a buffer of size bytes: false (buffer emptied) when it
// does not fit.
bool path_copyout(const std::string &text, char *out, size_t size);
// Percent-encodes a native name for the path of a "file://" URL: every byte
// but letters, digits, "-._~", "/" and the sub-delimiters "!$&'()*+,;=:@" is
// written as "%XX" (a space as "%20").
std::string path_urlencode(const std::string &native);

// Runs body, turning an escaping exception (no memory) into `failure`.
template <typename R, typename F>
static inline R path_guarded(R failure, F body)
{
    try {
        return body();
    } catch (...) {
        return failure;
    }
}

//==============================================================================
// Test hooks (main thread, tests only).

// Makes the native folder the application folder: before the table exists it
// becomes the first folder entered (-1); afterwards it is entered and
// g_kro_path takes its id.
void path_setappfolder_for_tests(const char *native);
// Pretends the id range ends at limit slots (new ids up to -limit); 0 gives
// back the real end, 32,767.
void path_setidlimit_for_tests(kro_int limit);
// The table's slot count and highest used slot.
kro_int path_tablesize_for_tests(void);
kro_int path_maxindex_for_tests(void);
