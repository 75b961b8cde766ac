// workgate.cpp - the gate of what a document's own work may do (workgate.h):
// its origins, its refusal line, the writers' check and the scopes of the
// writers that may write in the document's folder.
#include "files/workgate.h"

#include <map>
#include <tuple>
#include <utility>

#include "files/path_internal.h"
#include "kernel/console_internal.h"
#include "kernel/workgatehooks.h"
#include "kro/console.h"
#include "kro/path.h"
#include "platform/fsprims.h"
#include "platform/sysprims.h"

namespace {

// The native name of the file the user chose last in a save dialog on this
// thread, until it is written once; or "".
thread_local std::string t_workgate_chosen;

const char *or_blank(const char *text) { return text ? text : ""; }

// A native name with every link resolved, or "" when it cannot be.
std::string resolved(const std::string &native)
{
    std::string out;
    return sysprim_realpath(native.c_str(), out) ? out : std::string();
}

// The resolved folder that the file native would be written in: that of
// the file a link names when native is one, else that of native's folder;
// "" when it cannot be told.
std::string write_folder(const std::string &native)
{
    std::string file = resolved(native);
    if (!file.empty())
        return path_native_parent(file);
    return resolved(path_native_parent(native));
}

// Whether native is a link that names nothing (yet): a write through it
// would make the file it names, in a folder that cannot be told from here.
bool dangling_link(const std::string &native)
{
    t_fsprim_stat st;
    return fsprim_stat(native.c_str(), false, &st) && st.kind == SYSPRIM_LINK && resolved(native).empty();
}

// The file native would really write, for a line: its name with every link
// resolved, else that of a file to be made in its resolved folder, else the
// name as given (its folder does not exist).
std::string written_name(const std::string &native, const std::string &folder, const char *given)
{
    std::string file = resolved(native);
    if (!file.empty())
        return file;
    return folder.empty() ? std::string(or_blank(given)) : path_native_join(folder, path_native_leaf(native));
}

// Whether the document at work (origin) may write the file native, whose
// resolved folder is folder: only in its own folder, and only for a writer
// that said so.
bool in_own_folder(const t_workorigin *origin, const std::string &folder)
{
    return kro_workgate_folderwriter && !folder.empty() && folder == origin->folder;
}

}  // namespace

const t_workorigin *workgate_origin(const char *work, const std::string &folder, const std::string &document)
{
    static std::map<std::tuple<std::string, std::string, std::string>, t_workorigin> origins;
    auto found = origins.try_emplace({work, folder, document}, t_workorigin{work, folder, 0, document});
    if (found.second && !folder.empty())
        found.first->second.path = path_native_to_id(folder, nullptr);
    return &found.first->second;
}

const t_workorigin *workgate_outside(void) { return workgate_origin("loading", std::string()); }

std::string workgate_refusal(const char *who, const std::string &what, const char *done, const char *work,
                             const std::string &document, bool later)
{
    const std::string named = document.empty() ? std::string("a document") : document;
    const std::string before = std::string(or_blank(who)) + ": ";
    const std::string after = std::string(": not ") + or_blank(done) +
                              (later ? ": work set going while " + named + " was " + or_blank(work)
                                     : " while " + named + " is " + or_blank(work));
    return before + post_fitname(what.c_str(), before.size() + after.size()) + after;
}

bool workgate_refuses(const char *who, const char *what, const char *done)
{
    const t_workorigin *origin = workorigin_current();
    if (!origin)
        return false;
    const std::string line = workgate_refusal(who, or_blank(what), done, origin->work, origin->document,
                                              !workorigin_loading());
    error("%s", line.c_str());
    return true;
}

bool workgate_writes(const char *native)
{
    if (!native || kro_workgate_asked)
        return true;
    if (!t_workgate_chosen.empty() && t_workgate_chosen == native) {
        t_workgate_chosen.clear();  // the user chose it, for this one write
        return true;
    }
    const t_workorigin *origin = workorigin_current();
    if (!origin)
        return true;
    std::string folder = write_folder(native);
    if (in_own_folder(origin, folder))
        return true;
    const char *who = kro_workgate_folderwriter ? kro_workgate_folderwriter : "write";
    return !workgate_refuses(who, written_name(native, folder, native).c_str(), "written");
}

bool workgate_changes(const char *native, bool follow, const char *who, const char *done)
{
    if (!native || kro_workgate_asked)
        return true;
    if (follow && !t_workgate_chosen.empty() && t_workgate_chosen == native) {
        t_workgate_chosen.clear();  // the user chose it, for this one write
        return true;
    }
    const t_workorigin *origin = workorigin_current();
    if (!origin)
        return true;
    const std::string given = native;
    std::string folder = !follow                ? resolved(path_native_parent(given))
                         : dangling_link(given) ? std::string()
                                                : write_folder(given);
    if (!folder.empty() && !origin->folder.empty() &&
        (folder == origin->folder || folder.compare(0, origin->folder.size() + 1, origin->folder + fsprim_separator) == 0))
        return true;  // the document's folder, or a folder in it
    const std::string what =
        follow ? written_name(given, folder, native)
               : folder.empty() ? given : path_native_join(folder, path_native_leaf(given));
    return !workgate_refuses(kro_workgate_folderwriter ? kro_workgate_folderwriter : who, what.c_str(), done);
}

void workgate_chosen(const char *name, int16_t path)
{
    char native[KRO_PATH_MAX] = "";
    t_workgate_chosen = path_createsysfilename(name, path, native) == 0 ? native : "";
}

WorkGateFolder::WorkGateFolder(const char *who, const char *name, int16_t path)
    : allowed_(true), saved_(kro_workgate_folderwriter)
{
    kro_workgate_folderwriter = or_blank(who);
    const t_workorigin *origin = workorigin_current();
    if (!origin)
        return;
    char native[KRO_PATH_MAX] = "";
    if (path_createsysfilename(name, path, native) != 0)
        return;  // names no file: the write fails by itself
    std::string folder = write_folder(native);
    if (in_own_folder(origin, folder))
        return;
    allowed_ = !workgate_refuses(who, written_name(native, folder, name).c_str(), "written");
}

WorkGateFolder::~WorkGateFolder() { kro_workgate_folderwriter = saved_; }
