// settingsfile.cpp - checks before a settings file is read, and keeping a
// file that could not be read (see settingsfile.h).
#include "kernel/settingsfile.h"

#include <cerrno>
#include <set>
#include <string>

#include "kro/console.h"
#include "platform/fsprims.h"
#include "platform/sysprims.h"

namespace {

constexpr int k_keep_tries = 100;  // "<name>.damaged" and "-2" to "-100"

std::set<std::string> s_held;  // native names of files neither read nor kept; main thread

}  // namespace

bool settingsfile_readable(const char *native, const char *name)
{
    t_fsprim_stat st = {};
    if (!native || !*native || sysprim_kind(native, false) == SYSPRIM_MISSING)
        return false;
    if (!fsprim_stat(native, true, &st) || st.kind != SYSPRIM_FILE) {
        error("%s: not a regular file, not read", name);
        return false;
    }
    if (st.size > k_settingsfile_maxsize) {
        error("%s: larger than %d MB, not read", name, int(k_settingsfile_maxsize >> 20));
        return false;
    }
    return true;
}

int settingsfile_keep(const char *native, const char *name)
{
    if (!native || !*native || sysprim_kind(native, false) == SYSPRIM_MISSING)
        return 0;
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
    error("%s: could not be read, nor kept (error %d)", name, errno);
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
