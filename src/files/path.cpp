// path.cpp - folders by path id and files by (name, path id), in their least
// form: a table of folders made on demand, the working directory as path 0,
// and no search path yet (locatefile_extended finds nothing).
//
// Invariant: the table holds canonical absolute folder names (symbolic links
// resolved), each once; entry i has the path id -(i + 1) and keeps it for the
// life of the process. The table only grows, under s_table_lock.
#include "kro/path.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

// Most folders the table holds: path ids run from -1 to -32767.
static const size_t kMaxFolders = 32767;

static std::mutex s_table_lock;              // guards s_folders
static std::vector<std::string> s_folders;   // canonical folder names; entry i is path id -(i + 1)

static int16_t errno_status() { return static_cast<int16_t>(errno ? errno : EIO); }

//==============================================================================
// The folder table.

// The path id of a canonical folder name, registering it when new; 0 when
// the table is full.
static int16_t register_folder(const std::string &folder)
{
    std::lock_guard<std::mutex> hold(s_table_lock);
    for (size_t i = 0; i < s_folders.size(); i++)
        if (s_folders[i] == folder)
            return static_cast<int16_t>(-static_cast<int>(i) - 1);
    if (s_folders.size() >= kMaxFolders)
        return 0;
    s_folders.push_back(folder);
    return static_cast<int16_t>(-static_cast<int>(s_folders.size()));
}

// The folder name of a path id (0: the working directory); false for an id
// that names no folder.
static bool folder_of(int16_t path, std::string &out)
{
    if (path == 0) {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        out = cwd;
        return true;
    }
    std::lock_guard<std::mutex> hold(s_table_lock);
    size_t index = static_cast<size_t>(-static_cast<int>(path)) - 1;
    if (path > 0 || index >= s_folders.size())
        return false;
    out = s_folders[index];
    return true;
}

// "folder/name", without doubling the separator after the root folder.
static std::string join(const std::string &folder, const char *name)
{
    if (!name || !*name)
        return folder;
    return folder + (folder.size() && folder.back() == '/' ? "" : "/") + name;
}

// The full name of name in path: false for an unknown path id.
static bool full_name(int16_t path, const char *name, std::string &out)
{
    if (path == 0 && name && name[0] == '/') {
        out = name;  // path 0 takes full path names as they are
        return true;
    }
    std::string folder;
    if (!folder_of(path, folder))
        return false;
    out = join(folder, name);
    return true;
}

// The canonical name of an existing folder: 0, or the errno (ENOTDIR for
// something that is not a folder).
static int16_t canonical_folder(const std::string &name, std::string &out)
{
    char resolved[PATH_MAX];
    struct stat st;
    if (!realpath(name.c_str(), resolved) || stat(resolved, &st) != 0)
        return errno_status();
    if (!S_ISDIR(st.st_mode))
        return ENOTDIR;
    out = resolved;
    return 0;
}

// Runs body, turning an escaping exception (no memory) into -1.
template <typename F>
static int16_t guarded(F body)
{
    try {
        return body();
    } catch (...) {
        return -1;
    }
}

//==============================================================================
// Names and path ids.

// Splits pathname into its folder part and last component.
static void split_last(const std::string &pathname, std::string &folder, std::string &leaf)
{
    size_t slash = pathname.find_last_of('/');
    if (slash == std::string::npos) {
        folder = ".";
        leaf = pathname;
    } else {
        folder = slash == 0 ? "/" : pathname.substr(0, slash);
        leaf = pathname.substr(slash + 1);
    }
}

static int16_t from_pathname(const char *pathname, int16_t *path, char *name)
{
    std::string folder;
    std::string leaf;
    if (canonical_folder(pathname, folder) != 0) {
        split_last(pathname, folder, leaf);
        if (leaf.empty() || leaf.size() >= KRO_FILENAME_MAX)
            return -1;
        int16_t status = canonical_folder(std::string(folder), folder);
        if (status != 0)
            return status;
    }
    int16_t id = register_folder(folder);
    if (id == 0)
        return -1;
    *path = id;
    memcpy(name, leaf.c_str(), leaf.size() + 1);
    return 0;
}

int16_t path_frompathname(const char *pathname, int16_t *path, char *name)
{
    if (!pathname || !*pathname || !path || !name)
        return -1;
    return guarded([&] { return from_pathname(pathname, path, name); });
}

int16_t path_topathname(int16_t path, const char *name, char *out)
{
    if (!out)
        return -1;
    *out = 0;
    return guarded([&]() -> int16_t {
        std::string full;
        if (!full_name(path, name, full) || full.size() >= KRO_PATH_MAX)
            return -1;
        memcpy(out, full.c_str(), full.size() + 1);
        return 0;
    });
}

//==============================================================================
// Files.

// Opens the full name of (name, path) with the open flags; hands the file
// to a new record. 0, -1 or the errno.
static int16_t open_record(const char *name, int16_t path, int oflags, t_filehandle *f)
{
    std::string full;
    if (!*name || !full_name(path, name, full))
        return -1;
    int fd = ::open(full.c_str(), oflags | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno_status();
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    if (sysfile_openplatform(fd, 0, f) != 0) {
        ::close(fd);
        return -1;
    }
    return 0;
}

int16_t path_opensysfile(const char *name, int16_t path, t_filehandle *f, int16_t perm)
{
    if (!f)
        return -1;
    *f = nullptr;
    static const int kAccess[] = {O_RDONLY, O_RDONLY, O_WRONLY, O_RDWR};  // by permission 0..3
    if (!name || perm < 0 || perm > 3)
        return -1;
    return guarded([&] { return open_record(name, path, kAccess[perm], f); });
}

int16_t path_createsysfile(const char *name, int16_t path, t_fourcc type, t_filehandle *f)
{
    if (!f)
        return -1;
    *f = nullptr;
    if (!name)
        return -1;
    (void)type;  // Linux keeps no file types
    return guarded([&] { return open_record(name, path, O_RDWR | O_CREAT, f); });
}

static int16_t file_info(const char *name, int16_t path, t_fileinfo *info)
{
    std::string full;
    if (!full_name(path, name, full))
        return -1;
    struct stat st;
    struct stat lst;
    if (stat(full.c_str(), &st) != 0 || lstat(full.c_str(), &lst) != 0)
        return errno_status();
    bool folder = S_ISDIR(st.st_mode);
    info->fi_type = folder ? PATH_TYPE_FOLDER : 0;
    info->fi_creator = 0;
    info->fi_flags = folder ? PATH_FILEINFO_FOLDER : (S_ISLNK(lst.st_mode) ? PATH_FILEINFO_ALIAS : 0);
    return 0;
}

int16_t path_fileinfo(const char *name, int16_t path, t_fileinfo *info)
{
    if (!name || !*name || !info)
        return -1;
    return guarded([&] { return file_info(name, path, info); });
}

static int16_t delete_file(const char *name, int16_t path)
{
    std::string full;
    if (!full_name(path, name, full))
        return -1;
    if (unlink(full.c_str()) == 0)
        return 0;
    if (errno != EISDIR)
        return errno_status();
    return rmdir(full.c_str()) == 0 ? 0 : errno_status();  // an empty folder
}

int16_t path_deletefile(const char *name, int16_t path)
{
    if (!name || !*name)
        return -1;
    return guarded([&] { return delete_file(name, path); });
}

//==============================================================================
// The search path.

int16_t locatefile_extended(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                            int16_t count)
{
    return 1;  // no search path yet: nothing is found
}
