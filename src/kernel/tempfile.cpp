// tempfile.cpp - temporary files that replace a file only once complete.
#include "kernel/tempfile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "kernel/pathhooks.h"
#include "kernel/workgatehooks.h"
#include "platform/fsprims.h"
#include "platform/sysprims.h"

// The temporary file's full path name for the file: a hidden name in the
// same folder, made unique by mkstemp. Empty, with errno, on failure.
std::string file_maketemp(const std::string &filename)
{
    size_t cut = filename.size();
    while (cut > 0 && !fsprim_issep(filename[cut - 1]))
        cut--;
    std::string folder = cut == 0 ? std::string(".") + fsprim_separator : filename.substr(0, cut);
    std::string temp = folder + "." + filename.substr(cut) + ".XXXXXX";
    int fd = sysprim_mktempfile(temp, filename.c_str());
    if (fd < 0)
        return std::string();
    fsprim_close(fd);
    return temp;
}

// The file a name stands for: the target of a symbolic link (followed to
// the end), else the name itself. A link is followed only to a file of the
// user's own: a link to anybody else's file gives an empty name and EACCES,
// so that a link planted beside a document cannot make the user overwrite
// a file that is not theirs.
static std::string link_target(const char *native)
{
    std::string resolved;
    if (sysprim_kind(native, false) != SYSPRIM_LINK || !sysprim_realpath(native, resolved))
        return native;
    sysprim_owner owner = {};
    if (sysprim_ownerof(resolved.c_str(), &owner) && !owner.by_user) {
        errno = EACCES;
        return std::string();
    }
    return resolved;
}

// The errno as an error code (never 0).
static int16_t errno_code() { return int16_t(errno > 0 && errno <= INT16_MAX ? errno : -1); }

// Runs write() on the file name opened for writing, then flushes it to the
// disk when asked (not for a FIFO or device: a stream) and closes it.
static int16_t fill(const std::string &name, const t_filewriter &write, bool to_disk)
{
    t_filehandle f = nullptr;
    const bool asked = kro_workgate_asked;
    kro_workgate_asked = true;  // file_replace asked the gate for this write
    int16_t err = kro_upcall_or(-1, kro_pathhooks.path_opensysfile, name.c_str(), 0, &f, 2);
    kro_workgate_asked = asked;
    if (err != 0)
        return err;
    err = write(f);
    if (err == 0 && to_disk && sysprim_sync(int(f->fs_file), false) != 0)
        err = errno_code();
    int16_t closed = sysfile_close(f);
    return err != 0 ? err : closed;
}

int16_t file_replace(const char *native, const t_filewriter &write)
{
    if (!native || !*native)
        return -1;
    if (!kro_upcall_or(true, kro_workgatehooks.writes, native))
        return EACCES;  // a document's work may not write it (the gate said why)
    std::string target = link_target(native);
    if (target.empty())
        return errno_code();
    if (sysprim_kind(target.c_str(), true) == SYSPRIM_OTHER)
        return fill(target, write, false);  // a FIFO or /dev/null takes the bytes; a socket is refused there
    std::string temp = file_maketemp(target);
    if (temp.empty())
        return errno_code();
    int16_t err = -1;
    try {
        err = fill(temp, write, true);
    } catch (...) {
        fsprim_remove(temp.c_str());
        throw;
    }
    if (err == 0 && fsprim_rename_replace(temp.c_str(), target.c_str()) != 0)
        err = errno_code();
    if (err != 0)
        fsprim_remove(temp.c_str());
    return err;
}

int16_t file_replacein(const char *name, int16_t path, const t_filewriter &write)
{
    char native[KRO_PATH_MAX];
    if (kro_upcall_or(-1, kro_pathhooks.path_createsysfilename, name, path, native) != 0)
        return -1;
    return file_replace(native, write);
}
