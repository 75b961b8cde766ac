// settingsfile.cpp - checks before a settings file is read, and keeping a
// file that could not be read (see settingsfile.h).
#include "kernel/settingsfile.h"

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "kernel/sysfile_internal.h"
#include "kro/console.h"
#include "platform/fsprims.h"
#include "platform/sysprims.h"

namespace {

constexpr int k_keep_tries = 100;  // "<name>.damaged" and "-2" to "-100"

std::set<std::string> s_held;  // native names of files neither read nor kept; main thread

// Whether the file's bytes can be had: it opens and reads to its end. A file
// that cannot (no descriptor left, no permission, an I/O error) is held:
// nothing is known of its contents, so it is neither set aside as damaged
// nor written over, and the run goes on with the defaults.
bool contents_readable(const char *native, const char *name)
{
    std::vector<char> bytes;
    if (s_held.count(native))
        return false;
    if (fsprim_readfile(native, k_settingsfile_maxsize, bytes) == 0)
        return true;
    const int err = errno;
    error("%s: can't read (%s), the defaults hold for this run and the file stays as it is", name,
          sysfile_errortext(err));
    s_held.insert(native);
    return false;
}

}  // namespace

bool settingsfile_readable(const char *native, const char *name)
{
    t_fsprim_stat st = {};
    if (!native || !*native || sysprim_kind(native, false) == SYSPRIM_MISSING)
        return false;
    if (s_held.count(native))
        return false;
    if (!fsprim_stat(native, true, &st) || st.kind != SYSPRIM_FILE) {
        error("%s: not a regular file, not read", name);
        return false;
    }
    if (st.size > k_settingsfile_maxsize) {
        error("%s: larger than %d MB, not read", name, int(k_settingsfile_maxsize >> 20));
        return false;
    }
    return contents_readable(native, name);
}

int settingsfile_keep(const char *native, const char *name)
{
    if (!native || !*native || sysprim_kind(native, false) == SYSPRIM_MISSING)
        return 0;
    t_fsprim_stat st = {};
    const bool regular = fsprim_stat(native, true, &st) && st.kind == SYSPRIM_FILE;
    if (regular && st.size <= k_settingsfile_maxsize && !contents_readable(native, name))
        return -1;  // held: its contents were never seen
    for (int n = 1; n <= k_keep_tries; n++) {
        const std::string suffix = n == 1 ? ".damaged" : ".damaged-" + std::to_string(n);
        const std::string kept = native + suffix;
        if (sysprim_kind(kept.c_str(), false) != SYSPRIM_MISSING)
            continue;
        if (fsprim_rename_noreplace(native, kept.c_str()) == 0) {
            error("%s: could not be read, kept as %s%s", name, name, suffix.c_str());
            return 0;
        }
        if (errno != EEXIST)
            break;
    }
    error("%s: could not be read, nor kept (%s)", name, sysfile_errortext(errno));
    s_held.insert(native);
    return -1;
}

bool settingsfile_writable(const char *native, const char *name)
{
    if (!native || !s_held.count(native))
        return true;
    error("%s: not written over, it could not be read", name);
    return false;
}
