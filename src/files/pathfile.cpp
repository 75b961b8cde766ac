// pathfile.cpp - files and folders by (name, path id): information, types and
// dates, creating, opening, renaming, copying and deleting files, creating,
// copying and deleting folders, folder iteration, and temporary files.
//
// Invariants: nothing here starts a shell; folder trees are removed with
// std::filesystem::remove_all, which removes symbolic links without following
// them, and never the root, the application folder or a folder that holds it.
// Temporary files live in one private folder (fsprim_mkprivatefolder: mode
// 0700 on Linux), are created exclusively, and only files this module created
// are deleted at quit. A file opened for writing passes the gate of a
// document's own work first (workgate.h).
// Linux keeps no file types or creators: a file's type is told from its
// suffix (and, where allowed, its contents).
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/path_internal.h"
#include "files/workgate.h"
#include "kro/console.h"
#include "kro/fileformat.h"
#include "kro/obex.h"
#include "kro/symbol.h"
#include "kro/pathlist.h"
#include "kro/xpcoll.h"
#include "platform/fsprims.h"
#include "platform/sysprims.h"
#include "files/typecodes.h"
#include "files/xpcoll_internal.h"
#include "kernel/fileformat_internal.h"
#include "kernel/sysfile_internal.h"
#include "kernel/workgatehooks.h"

namespace fs = std::filesystem;

// Seconds from 1 January 1904 to 1 January 1970, both UTC.
static const int64_t kDateBase = 2082844800;

// One folder iteration.
struct _folderstate {
    int16_t fs_path;        // the folder's path id
    t_pathobject fs_folder; // the folder (copy of the table's)
    kro_int fs_count;       // entries given so far, counted from 1
    kro_int fs_subfolders;  // subfolders met
    t_fsprim_dir *fs_dir;   // the listing, opened on the first request; owned
};

namespace {

// A file registered for deletion at quit.
struct TempFile {
    std::string name;  // file name in the temporary folder
    int16_t path;      // the temporary folder's id when it was made
};

}  // namespace

static std::string s_tempfolder;                        // native name of the private temporary folder; main thread
static std::vector<TempFile> *s_path_tempfiles = nullptr;  // made on first use; main thread
static std::string s_path_existingfilename;            // preset existing file (empty: none); main thread
static int16_t s_path_existingpath = 0;                // its folder

//==============================================================================
// Helpers.

static uint32_t to_date(time_t seconds)
{
    int64_t date = int64_t(seconds) + kDateBase;
    return date < 0 ? 0 : date > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(date);
}

// The native name of an item that must name something: false for a missing
// folder or an empty name.
static bool item_of(int16_t path, const char *name, std::string &out)
{
    return name && *name && path <= 0 && path_item_native(path, name, out);
}

// Whether deleting the canonical folder would take the root, the application
// folder or a folder holding it.
static bool protected_folder(const std::string &canonical)
{
    std::string app;
    if (canonical.empty() || canonical == fsprim_root(canonical))
        return true;
    if (!path_folder_native(path_getapppath(), app))
        return false;
    return app == canonical || app.compare(0, canonical.size() + 1, canonical + fsprim_separator) == 0;
}

// Removes a tree (a link is removed, not followed) unless it is protected.
// 0, -1 (protected, posted) or the error.
static int16_t remove_tree(const std::string &native)
{
    t_fsprim_stat st;
    if (!fsprim_stat(native.c_str(), false, &st))
        return path_errno_status();
    std::string resolved;
    if (st.kind == SYSPRIM_FOLDER && sysprim_realpath(native.c_str(), resolved) &&
        protected_folder(fsprim_plain(resolved))) {
        error("path: refusing to delete %s", fsprim_plain(resolved).c_str());
        return -1;
    }
    std::error_code ec;
    fs::remove_all(fsprim_fspath(native), ec);
    return ec ? int16_t(ec.value()) : int16_t(0);
}

// Whether the entry native lies in the program's private temporary folder
// (or in a folder of it): the program's own files, never the user's.
static bool in_private_temp(const std::string &native)
{
    std::string temp;
    std::string folder;
    if (s_tempfolder.empty() || !sysprim_realpath(s_tempfolder.c_str(), temp) ||
        !sysprim_realpath(path_native_parent(native).c_str(), folder))
        return false;
    return folder == temp || folder.compare(0, temp.size() + 1, temp + fsprim_separator) == 0;
}

// The entry native names: itself, or the folder it names with its links
// resolved when its last part is "." or ".." (the folder itself, or the one
// above: its lexical parent is not the folder it lies in).
static std::string entry_named(const std::string &native)
{
    const std::string leaf = path_native_leaf(native);
    std::string entry;
    if ((leaf == "." || leaf == "..") && sysprim_realpath(native.c_str(), entry))
        return entry;
    return native;
}

// The gate of what a document's work may change (workgate_changes), which
// leaves the program's own temporary files to it (a collective's externals
// written out as a document loads).
static bool may_change(const std::string &given, bool follow, const char *who, const char *done)
{
    const std::string native = entry_named(given);
    if (workorigin_current() && in_private_temp(native))
        return true;
    return workgate_changes(native.c_str(), follow, who, done);
}

//==============================================================================
// Information.

static int16_t fileinfo(const char *name, int16_t path, t_fileinfo *info, const t_fourcc *types, int16_t count,
                        int16_t sniff)
{
    std::string native;
    t_fsprim_stat st;
    t_fsprim_stat lst;
    if (!item_of(path, name, native))
        return -1;
    if (!fsprim_stat(native.c_str(), true, &st) || !fsprim_stat(native.c_str(), false, &lst))
        return path_errno_status();
    if (st.kind == SYSPRIM_FOLDER) {
        info->fi_type = PATH_TYPE_FOLDER;
        info->fi_creator = 0;
        info->fi_flags = PATH_FILEINFO_FOLDER;
        return 0;
    }
    // The contents of a device, FIFO or socket are never looked at (the read
    // would be refused with a line, or never end): its suffix tells its type.
    t_fourcc type = 0;
    fileformat_filetype_foldertest(name, path, &type, types, count, st.kind == SYSPRIM_FILE ? sniff : 0, 0);
    info->fi_type = type;
    info->fi_creator = 0;
    info->fi_flags = lst.kind == SYSPRIM_LINK ? PATH_FILEINFO_ALIAS : 0;
    return 0;
}

int16_t path_extendedfileinfo(const char *name, int16_t path, t_fileinfo *info, const t_fourcc *types,
                              int16_t count, int16_t sniff)
{
    if (!info)
        return -1;
    if (path > 0)
        return xpcoll_gettype(name, path, nullptr, 0, info);  // an entry of an open collective
    return path_guarded<int16_t>(-1, [&] { return fileinfo(name, path, info, types, count, sniff); });
}

int16_t path_fileinfo(const char *name, int16_t path, t_fileinfo *info)
{
    return path_extendedfileinfo(name, path, info, nullptr, 0, 0);
}

int16_t path_setfileinfo(const char *name, int16_t path, const t_fileinfo *info)
{
    t_fileinfo now;
    return info ? path_fileinfo(name, path, &now) : int16_t(-1);  // nothing to store on Linux
}

int16_t path_getkrofiletype(const char *name, int16_t path, t_fourcc *type)
{
    static const t_fourcc kLegacy[] = {k_krob, k_text};
    t_fileinfo info;
    if (!type || path_fileinfo(name, path, &info) != 0 || (info.fi_flags & PATH_FILEINFO_FOLDER))
        return -1;
    t_fourcc found = 0;
    fileformat_filetype_foldertest(name, path, &found, kLegacy, 2, 1, 0);
    if (found != k_krob && found != k_text)
        return -1;
    *type = found;
    return 0;
}

int16_t iskrofile(const char *name, int16_t path, int16_t *binary)
{
    t_fourcc type = 0;
    if (path_getkrofiletype(name, path, &type) != 0)
        return -1;
    if (binary)
        *binary = type == k_krob ? 1 : 0;
    return 0;
}

int16_t getfiletype(const char *name, int16_t path, t_fourcc *type)
{
    if (!name || !type)
        return 1;
    if (path > 0) {  // an entry of an open collective
        t_fileinfo info;
        if (xpcoll_gettype(name, path, nullptr, 0, &info) != 0)
            return 1;
        *type = info.fi_type;
        return 0;
    }
    char suffix[FILEFORMAT_SUFFIX_MAX];
    fileformat_suffix(name, suffix);
    t_fourcc found = *suffix ? fileformat_suffixtotype(gensym(suffix)) : 0;
    if (!found)
        return 1;
    *type = found;
    return 0;
}

int16_t path_namesfolder(int16_t path, const char *name, int16_t notpackage)
{
    (void)notpackage;  // no packages on Linux
    t_fileinfo info;
    return path_fileinfo(name, path, &info) == 0 && (info.fi_flags & PATH_FILEINFO_FOLDER) ? 1 : 0;
}

// Path 0 takes a full path name in any form; others an item in the folder.
static bool full_or_item(int16_t path, const char *name, std::string &native)
{
    if (path == 0)
        return path_to_native(name, native);
    return item_of(path, name, native);
}

int16_t path_exists(int16_t path, const char *name)
{
    return path_guarded<int16_t>(0, [&]() -> int16_t {
        std::string native;
        t_fsprim_stat st;
        return full_or_item(path, name, native) && fsprim_stat(native.c_str(), false, &st) ? 1 : 0;
    });
}

static int16_t resolvefile(char *name, int16_t path, int16_t *outpath)
{
    std::string native;
    if (!full_or_item(path, name, native))
        return -1;
    char found[KRO_FILENAME_MAX];
    int16_t id = 0;
    int16_t err = path_frompathname(native.c_str(), &id, found);
    if (err != 0)
        return err;
    *outpath = id;
    strcpy(name, found);
    return 0;
}

int16_t path_resolvefile(char *name, int16_t path, int16_t *outpath)
{
    if (!name || !outpath)
        return -1;
    return path_guarded<int16_t>(-1, [&] { return resolvefile(name, path, outpath); });
}

// stat of an item (name null: the folder itself) into st: 0 or a status.
static int16_t stat_item(int16_t path, const char *name, t_fsprim_stat &st)
{
    std::string native;
    if (path > 0 || !path_item_native(path, name, native))
        return -1;
    return fsprim_stat(native.c_str(), true, &st) ? int16_t(0) : path_errno_status();
}

int16_t path_getmoddate(int16_t path, uint32_t *date)
{
    t_fsprim_stat st;
    int16_t err = date ? path_guarded<int16_t>(-1, [&] { return stat_item(path, nullptr, st); }) : int16_t(-1);
    if (err == 0)
        *date = to_date(st.mtime_s);
    return err;
}

int16_t path_getfilemoddate(const char *name, int16_t path, uint32_t *date)
{
    t_fsprim_stat st;
    if (!date || !name || !*name)
        return -1;
    int16_t err = path_guarded<int16_t>(-1, [&] { return stat_item(path, name, st); });
    if (err == 0)
        *date = to_date(st.mtime_s);
    return err;
}

int16_t path_getfilecreationdate(const char *name, int16_t path, uint32_t *date)
{
    std::string native;
    if (!date || !path_guarded<bool>(false, [&] { return item_of(path, name, native); }))
        return -1;
    t_fsprim_stat st;
    if (!fsprim_stat(native.c_str(), true, &st))
        return path_errno_status();
    *date = to_date(st.btime_s);  // the modification time where no creation time is kept
    return 0;
}

int16_t path_setfilemoddate(const char *name, int16_t path, uint32_t date)
{
    std::string native;
    if (!path_guarded<bool>(false, [&] { return item_of(path, name, native); }))
        return -1;
    return fsprim_setmtime(native.c_str(), int64_t(date) - kDateBase) == 0 ? int16_t(0) : path_errno_status();
}

int16_t path_getfilesize(const char *name, int16_t path, uint32_t *size)
{
    t_fsprim_stat st;
    if (!size || !name || !*name)
        return -1;
    int16_t err = path_guarded<int16_t>(-1, [&] { return stat_item(path, name, st); });
    if (err != 0)
        return err;
    *size = uint32_t(st.size);  // the low 32 bits
    return st.size > UINT32_MAX ? int16_t(-1) : int16_t(0);
}

kro_int path_fileisresource(const char *name, int16_t path)
{
    return path < 0 ? 0 : xpcoll_sourcetype(name, path);  // folders hold no resource entries
}

int16_t path_infoforopensysfile(t_filehandle f, char *name, int16_t *path)
{
    if (!f || !name || !path || f->fs_memory || f->fs_file < 0)
        return -1;
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        std::string target;
        if (!fsprim_fdname(int(f->fs_file), target))
            return -1;
        return path_frompathname(target.c_str(), path, name);
    });
}

//==============================================================================
// Files.

// Opens the native name with the open flags into a new record: 0, -1 or the
// errno. Nothing is waited on: a device, FIFO or socket is refused with a
// line, except a FIFO or character device opened for writing, and a FIFO
// that nobody reads fails with a line.
static int16_t open_native(const std::string &native, int oflags, t_filehandle *f)
{
    int fd = fsprim_open(native.c_str(), oflags);
    if (fd < 0) {
        const int err = errno;
        if (err == FSPRIM_ENOTREG)
            error("%s: not a regular file", native.c_str());
        else if (err == FSPRIM_ENOREADER)
            error("%s: nothing reads from it, not written", native.c_str());
        return err == EISDIR && (oflags & FSPRIM_ACCESS) == FSPRIM_READ ? int16_t(-1) : int16_t(err ? err : EIO);
    }
    if (sysfile_openplatform(fd, 0, f) != 0) {
        fsprim_close(fd);
        return -1;
    }
    return 0;
}

int16_t path_opensysfile(const char *name, int16_t path, t_filehandle *f, int16_t perm)
{
    static const int kAccess[] = {FSPRIM_READ, FSPRIM_READ, FSPRIM_WRITE, FSPRIM_READWRITE};  // by permission 0..3
    if (!f)
        return -1;
    *f = nullptr;
    if (perm < 0 || perm > 3)
        return -1;
    if (path > 0)  // an entry of an open collective, read only
        return perm <= 1 ? xpcoll_openfile(name, path, f) : int16_t(-1);
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        std::string native;
        if (!item_of(path, name, native))
            return int16_t(-1);
        if (perm >= 2) {
            // Externals open their files for writing here: a document's work
            // may write in its own folder and nowhere else.
            WorkGateWriter gate(kro_workgate_folderwriter ? kro_workgate_folderwriter : "write");
            if (!workgate_writes(native.c_str()))
                return int16_t(EACCES);  // the gate said why
        }
        return open_native(native, kAccess[perm], f);
    });
}

// A new file takes the dates of the preset existing file, when there is one.
static void take_existing_dates(int fd)
{
    std::string existing;
    if (s_path_existingfilename.empty() ||
        !path_item_native(s_path_existingpath, s_path_existingfilename.c_str(), existing))
        return;
    (void)fsprim_copytimes(existing.c_str(), fd);
}

// Opens an existing file for reading and writing, or creates it (exclusively,
// so a file made by someone else in between is opened, never truncated).
static int16_t create_native(const std::string &native, t_filehandle *f)
{
    for (int attempt = 0; attempt < 2; attempt++) {
        int16_t err = open_native(native, FSPRIM_READWRITE, f);
        if (err != ENOENT)
            return err;
        int fd = fsprim_open(native.c_str(), FSPRIM_READWRITE | FSPRIM_CREATE | FSPRIM_EXCLUSIVE);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return path_errno_status();
        take_existing_dates(fd);
        if (sysfile_openplatform(fd, 0, f) != 0) {
            fsprim_close(fd);
            return -1;
        }
        return 0;
    }
    return -1;
}

// The native name of the file to create for name in path: a full path name
// when path is 0 or the default folder's id and the name has separators.
static bool create_name(const char *name, int16_t path, std::string &native)
{
    bool full = name && (path == 0 || path == path_getdefault()) && path_namehasseparators(name, nullptr);
    return full ? path_to_native(name, native) : item_of(path, name, native);
}

int16_t path_createsysfile(const char *name, int16_t path, t_fourcc type, t_filehandle *f)
{
    (void)type;  // Linux keeps no file types
    if (!f)
        return -1;
    *f = nullptr;
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        std::string native;
        if (!create_name(name, path, native))
            return -1;
        if (!may_change(native, true, "write", "written"))
            return int16_t(EACCES);  // a document's work may not make it (the gate said why)
        return create_native(native, f);
    });
}

int16_t path_createsysfilename(const char *name, int16_t path, char *out)
{
    if (!out)
        return -1;
    *out = 0;
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        std::string native;
        if (!create_name(name, path, native))
            return -1;
        return path_copyout(native, out, KRO_PATH_MAX) ? 0 : -1;
    });
}

int16_t path_openressysfile(const char *name, int16_t path, t_filehandle *f, int16_t perm)
{
    (void)name, (void)path, (void)perm;
    if (f)
        *f = nullptr;
    return -1;  // no resource forks on Linux
}

int16_t path_createressysfile(const char *name, int16_t path, t_fourcc type, t_filehandle *f)
{
    (void)type;
    return path_openressysfile(name, path, f, 3);
}

int16_t path_deletefile(const char *name, int16_t path)
{
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        std::string native;
        if (!item_of(path, name, native))
            return -1;
        if (!may_change(native, false, "delete", "deleted"))
            return int16_t(EACCES);
        // A file, or an empty folder.
        return fsprim_remove(native.c_str()) == 0 ? int16_t(0) : path_errno_status();
    });
}

int16_t path_renamefile(const char *name, int16_t path, const char *newname)
{
    if (!newname || !*newname || strchr(newname, '/') || strchr(newname, fsprim_separator) || !strcmp(newname, ".") ||
        !strcmp(newname, ".."))
        return -1;
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        std::string from;
        std::string to;
        if (!item_of(path, name, from) || !path_item_native(path, nullptr, to))
            return -1;
        to = path_native_join(to, newname);
        if (!may_change(from, false, "rename", "renamed") || !may_change(to, false, "rename", "renamed"))
            return int16_t(EACCES);
        // Never replaces an item that has the new name.
        if (fsprim_rename_noreplace(from.c_str(), to.c_str()) == 0)
            return 0;
        return path_errno_status();
    });
}

// Whether native b is a or lies inside a (both canonical when they exist).
static bool inside(const std::string &a, const std::string &b)
{
    return b == a || b.compare(0, a.size() + 1, a + fsprim_separator) == 0;
}

static int16_t copyfile(int16_t srcpath, const char *srcname, int16_t dstpath, const char *dstname)
{
    std::string from;
    std::string to;
    if (!item_of(srcpath, srcname, from) || !item_of(dstpath, dstname, to))
        return -1;
    if (!may_change(to, true, "write", "written"))
        return int16_t(EACCES);
    std::error_code ec;
    fs::path source = fs::canonical(fsprim_fspath(from), ec);
    if (ec)
        return int16_t(ec.value());
    fs::path target = fs::weakly_canonical(fsprim_fspath(to), ec);
    std::string source_name = fsprim_fsname(source), target_name = fsprim_fsname(target);
    if (ec || inside(source_name, target_name) || inside(target_name, source_name))
        return -1;  // an item copied onto itself, into itself, or over a folder holding it
    if (fs::is_directory(source)) {
        if (fs::exists(fs::symlink_status(target)) && remove_tree(target_name) != 0)
            return -1;
        fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    } else {
        if (fs::is_directory(fs::symlink_status(target)) && remove_tree(target_name) != 0)
            return -1;
        fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    }
    return ec ? int16_t(ec.value()) : int16_t(0);
}

int16_t path_copyfile(int16_t srcpath, const char *srcname, int16_t dstpath, const char *dstname)
{
    return path_guarded<int16_t>(-1, [&] { return copyfile(srcpath, srcname, dstpath, dstname); });
}

// Opens dst for writing, creating it when missing; posts a failure.
static int16_t open_destination(const char *dst, int16_t path, t_filehandle *out)
{
    int16_t err = path_opensysfile(dst, path, out, 2);
    if (err == ENOENT) {  // the open asked the gate for this write already
        const bool asked = kro_workgate_asked;
        kro_workgate_asked = true;
        err = path_createsysfile(dst, path, 0, out);
        kro_workgate_asked = asked;
    }
    if (err == EACCES || err == EPERM || err == EROFS)
        error("%s: file is read-only", dst);
    else if (err != 0)
        error("%s: error %d creating file", dst, int(err));
    return err;
}

int16_t path_overwritefile(const char *src, int16_t path, const char *dst, t_fourcc type)
{
    (void)type;  // Linux keeps no file types
    if (!src || !dst)
        return -1;
    if (strcmp(src, dst) == 0)
        return 0;
    t_filehandle from = nullptr;
    t_filehandle to = nullptr;
    int16_t err = path_opensysfile(src, path, &from, 1);
    if (err != 0) {
        error("%s: error %d renaming file", src, int(err));
        return err;
    }
    err = open_destination(dst, path, &to);
    if (err == 0) {
        err = sysfile_seteof(to, 0);
        if (err == 0)
            err = sysfile_spoolcopy(from, to, 0);
        if (err != 0)
            error("%s: error %d renaming file", src, int(err));
        sysfile_close(to);
    }
    sysfile_close(from);
    return err;
}

void path_setexistingfile(const char *name, int16_t path)
{
    path_guarded<int>(0, [&] {
        s_path_existingfilename = name ? name : "";
        s_path_existingpath = name && *name ? path : 0;
        return 0;
    });
}

int16_t path_setcustomiconbit(const char *name, int16_t path, kro_int flag)
{
    (void)name, (void)path, (void)flag;
    return -1;  // no such flag on Linux
}

int16_t path_setfilealias(const char *name, int16_t path, kro_int flag)
{
    (void)name, (void)path, (void)flag;
    return -1;  // no such flag on Linux
}

//==============================================================================
// Folders.

static int16_t createfolder(int16_t path, const char *name, int16_t *newpath, bool fresh)
{
    std::string native;
    if (!item_of(path, name, native))
        return -1;
    if (!may_change(native, false, "write", "written"))
        return int16_t(EACCES);
    if (fresh) {
        t_fsprim_stat st;
        int16_t err = fsprim_stat(native.c_str(), false, &st) ? remove_tree(native) : int16_t(0);
        if (err != 0)
            return err;
    }
    if (sysprim_mkdir(native.c_str()) != 0 && errno != EEXIST)
        return path_errno_status();
    int16_t status = 0;
    int16_t id = path_native_to_id(native, &status);
    if (id == 0)
        return status;
    *newpath = id;
    return 0;
}

int16_t path_createfolder(int16_t path, const char *name, int16_t *newpath)
{
    if (!newpath)
        return -1;
    return path_guarded<int16_t>(-1, [&] { return createfolder(path, name, newpath, false); });
}

int16_t path_createnewfolder(int16_t path, const char *name, int16_t *newpath)
{
    if (!newpath)
        return -1;
    return path_guarded<int16_t>(-1, [&] { return createfolder(path, name, newpath, true); });
}

int16_t path_deletefolder(int16_t path, const char *name)
{
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        std::string native;
        if (path > 0 || !path_item_native(path, name, native))
            return -1;
        t_fsprim_stat st;
        if (!fsprim_stat(native.c_str(), false, &st))
            return path_errno_status();
        if (st.kind != SYSPRIM_FOLDER && st.kind != SYSPRIM_LINK)
            return ENOTDIR;
        if (!may_change(native, false, "delete", "deleted"))
            return int16_t(EACCES);
        return remove_tree(native);
    });
}

static int16_t copyfolder(int16_t srcpath, int16_t dstpath, const char *name, kro_int recurse, int16_t *newpath)
{
    std::string source;
    std::string destination;
    if (!path_folder_native(srcpath, source) || !path_folder_native(dstpath, destination) || srcpath > 0)
        return -1;
    if (inside(source, destination))
        return -1;  // the copy would land inside what it copies
    int16_t made = 0;
    int16_t err = path_createfolder(dstpath, name, &made);
    if (err != 0)
        return err;
    t_folderstate *state = path_openfolder(srcpath);
    t_fourcc type = 0;
    char entry[KRO_FILENAME_MAX];
    while (err == 0 && state && path_foldernextfile(state, &type, entry, PATH_NEXT_PACKAGES_AS_FOLDERS)) {
        int16_t sub = 0;
        if (recurse && type == PATH_TYPE_FOLDER && path_getpath(srcpath, entry, &sub) == 0)
            err = copyfolder(sub, made, entry, recurse, &sub);
        else
            err = path_copyfile(srcpath, entry, made, entry);
    }
    path_closefolder(state);
    if (err == 0)
        *newpath = made;
    return err;
}

int16_t path_copyfolder(int16_t srcpath, int16_t dstpath, const char *name, kro_int recurse, int16_t *newpath)
{
    if (!name || !*name || !newpath)
        return -1;
    return path_guarded<int16_t>(-1, [&] { return copyfolder(srcpath, dstpath, name, recurse, newpath); });
}

int16_t path_setpermissions(int16_t path, const char *name, kro_int mode)
{
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        std::string native;
        if (path > 0 || !path_item_native(path, name, native))
            return -1;
        return fsprim_chmod(native.c_str(), uint32_t(mode) & 07777) == 0 ? int16_t(0) : path_errno_status();
    });
}

//==============================================================================
// Folder iteration.

t_folderstate *path_openfolder(int16_t path)
{
    t_pathobject folder;
    if (path > 0 || pathobject_frompath(&folder, path) != 0)
        return nullptr;
    auto *state = static_cast<t_folderstate *>(calloc(1, sizeof(t_folderstate)));
    if (!state)
        return nullptr;
    state->fs_path = folder.po_path;
    state->fs_folder = folder;
    return state;
}

static bool skipped(const char *name)
{
    return !strcmp(name, ".") || !strcmp(name, "..") || !strcmp(name, ".DS_Store") ||
           strlen(name) >= KRO_FILENAME_MAX;
}

int16_t path_foldernextfile(t_folderstate *state, t_fourcc *type, char *name, int16_t flags)
{
    if (!state || !name)
        return 0;
    if (!state->fs_dir && !(state->fs_dir = fsprim_opendir(state->fs_folder.po_name)))
        return 0;
    std::string entry;
    int kind = SYSPRIM_FILE;
    while (fsprim_readdir(state->fs_dir, entry, &kind)) {
        if (skipped(entry.c_str()))
            continue;
        state->fs_count++;
        // Only a regular file's contents may tell its type: a scan passes over
        // devices, FIFOs and sockets (links to them too) without opening them.
        const bool sniff = (flags & PATH_NEXT_SNIFF) && kind == SYSPRIM_FILE;
        t_fourcc found = PATH_TYPE_FOLDER;
        if (kind == SYSPRIM_FOLDER)
            state->fs_subfolders++;
        else if (!fileformat_filetype_foldertest(entry.c_str(), state->fs_path, &found, nullptr, 0, sniff ? 1 : 0, 0))
            found = 0;
        if (type)
            *type = found;
        strcpy(name, entry.c_str());
        return 1;
    }
    return 0;
}

void path_closefolder(t_folderstate *state)
{
    if (!state)
        return;
    fsprim_closedir(state->fs_dir);
    free(state);
}

//==============================================================================
// Temporary files.

int16_t path_tempfolder(void)
{
    return path_guarded<int16_t>(0, []() -> int16_t {
        t_fsprim_stat st;
        if (s_tempfolder.empty() || !fsprim_stat(s_tempfolder.c_str(), false, &st) || st.kind != SYSPRIM_FOLDER) {
            std::string system = fsprim_tempfolder();
            if (system.empty())
                return 0;
            std::string pattern = path_native_join(system, "kroplay-XXXXXX");
            if (fsprim_mkprivatefolder(pattern) != 0)  // private to this user
                return 0;
            s_tempfolder = pattern;
        }
        return path_native_to_id(s_tempfolder, nullptr);
    });
}

// Reserves a new unique name in the temporary folder by creating the file.
static int16_t tempfilename(const char *suffix, char *name, int16_t *path)
{
    while (*suffix == '.')
        suffix++;
    if (strchr(suffix, '/') || strchr(suffix, fsprim_separator) || strlen(suffix) > 200)
        return -1;
    int16_t folder = path_tempfolder();
    if (folder == 0)
        return -1;
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string leaf = symbol_unique()->s_name + std::string(*suffix ? "." : "") + suffix;
        int fd = fsprim_open(path_native_join(s_tempfolder, leaf).c_str(),
                             FSPRIM_WRITE | FSPRIM_CREATE | FSPRIM_EXCLUSIVE, true);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return path_errno_status();
        fsprim_close(fd);
        if (!s_path_tempfiles)
            s_path_tempfiles = new std::vector<TempFile>();
        s_path_tempfiles->push_back({leaf, folder});
        strcpy(name, leaf.c_str());
        *path = folder;
        return 0;
    }
    return -1;
}

int16_t path_tempfilename(const char *suffix, char *name, int16_t *path)
{
    if (!name || !path)
        return -1;
    return path_guarded<int16_t>(-1, [&] { return tempfilename(suffix ? suffix : "", name, path); });
}

int16_t path_copytotempfile(int16_t path, const char *name, int16_t *outpath, char *outname)
{
    t_filehandle from = nullptr;
    if (!outpath || !outname || path_opensysfile(name, path, &from, 1) != 0)
        return -1;
    char suffix[FILEFORMAT_SUFFIX_MAX];
    fileformat_suffix(name, suffix);
    t_filehandle to = nullptr;
    int16_t err = path_tempfilename(suffix, outname, outpath);
    if (err == 0)
        err = path_opensysfile(outname, *outpath, &to, 2);
    if (err == 0)
        err = sysfile_spoolcopy(from, to, 0);
    if (to)
        sysfile_close(to);
    sysfile_close(from);
    return err == 0 ? 0 : -1;
}

void path_deletetempfiles(void)
{
    path_guarded<int>(0, [] {
        if (s_path_tempfiles) {
            for (const TempFile &file : *s_path_tempfiles) {
                std::string native;
                t_fsprim_stat st;
                if (path_item_native(file.path, file.name.c_str(), native) &&
                    fsprim_stat(native.c_str(), false, &st) && st.kind != SYSPRIM_FOLDER)
                    fsprim_remove(native.c_str());
            }
            s_path_tempfiles->clear();
        }
        if (!s_tempfolder.empty())
            fsprim_rmdir(s_tempfolder.c_str());  // only when empty: nothing else is removed
        s_tempfolder.clear();
        return 0;
    });
}
