// settingsfile.cpp - checks before a settings file is read, and keeping a
// file that could not be read (see settingsfile.h).
#include "kernel/settingsfile.h"

#include <cerrno>
#include <set>
#include <string>

#include "kro/console.h"
#include "kro/path.h"
#include "platform/fsprims.h"
#include "platform/sysprims.h"

namespace {

constexpr int k_keep_tries = 100;  // "<name>.damaged" and "-2" to "-100"

std::set<std::string> s_held;  // native names of files neither read nor kept; main thread

// The native name of a file of a folder, or empty.
std::string native_of(const char *name, int16_t path)
{
    char native[KRO_PATH_MAX];
    if (!name || !*name || path_tonativename(path, name, native) != 0)
        return std::string();
    return native;
}

}  // namespace

bool settingsfile_exists(const char *name, int16_t path)
{
    const std::string native = native_of(name, path);
    return !native.empty() && sysprim_kind(native.c_str(), false) != SYSPRIM_MISSING;
}

bool settingsfile_readable(const char *name, int16_t path)
{
    const std::string native = native_of(name, path);
    t_fsprim_stat st = {};
    if (native.empty() || sysprim_kind(native.c_str(), false) == SYSPRIM_MISSING)
        return false;
    if (!fsprim_stat(native.c_str(), true, &st) || st.kind != SYSPRIM_FILE) {
        error("%s: not a regular file, not read", name);
        return false;
    }
    if (st.size > k_settingsfile_maxsize) {
        error("%s: larger than %d MB, not read", name, int(k_settingsfile_maxsize >> 20));
        return false;
    }
    return true;
}

int settingsfile_keep(const char *name, int16_t path)
{
    const std::string native = native_of(name, path);
    if (native.empty() || sysprim_kind(native.c_str(), false) == SYSPRIM_MISSING)
        return 0;
    for (int n = 1; n <= k_keep_tries; n++) {
        const std::string suffix = n == 1 ? ".damaged" : ".damaged-" + std::to_string(n);
        const std::string kept = native + suffix;
        if (sysprim_kind(kept.c_str(), false) != SYSPRIM_MISSING)
            continue;
        if (fsprim_rename_noreplace(native.c_str(), kept.c_str()) == 0) {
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

bool settingsfile_writable(const char *name, int16_t path)
{
    const std::string native = native_of(name, path);
    if (native.empty() || !s_held.count(native))
        return true;
    error("%s: not written over, it could not be read", name);
    return false;
}
