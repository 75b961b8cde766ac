// path.cpp - the path table: folders by path id, the special folders of the
// application, and the path system's start-up (path_init).
//
// Invariant: slot i of s_path_table holds the folder whose id is -i, a copy
// owned by the table and never freed; slot 0 is never used; slots are filled
// in order and never emptied, so a folder keeps its id for the life of the
// process and the same folder (same canonical native name) is entered only
// once. The first folder entered is the application folder (-1): the table is
// made on first use, whoever uses it first, with that folder in slot 1. The
// slot array, its size, the highest used slot and the name index change only
// under s_path_table_mutex; while it is held nothing but memory and string
// comparisons run.
//
// Names and styles are in pathname.cpp, files and folders in pathfile.cpp.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

#include "files/path_internal.h"
#include "kro/standalone.h"
#include "kernel/kroglobals.h"
#include "kro/console.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "platform/fsprims.h"
#include "platform/guiprims.h"
#include "platform/sysprims.h"
#include "files/pathlist_internal.h"
#include "kernel/symbol_internal.h"
#include "files/standalone_internal.h"

// Slots made at first, and added each time the table is full.
static const kro_int kInitialSlots = 1024;
static const kro_int kGrowSlots = 512;
// The most ids there are: -1 .. -32767.
static const kro_int kMaxIds = 32767;

static std::mutex s_path_table_mutex;               // guards the four below
static t_pathobject **s_path_table = nullptr;       // slot array; owned; slots owned, never freed
static kro_int s_path_size = 0;                     // slots in s_path_table
static kro_int s_path_maxindex = 0;                 // highest slot ever filled
static std::unordered_map<std::string, int16_t> *s_path_index = nullptr;  // canonical name -> id; owned
static std::atomic<kro_int> s_id_limit{kMaxIds};   // the last slot that may be filled (tests lower it)

static std::once_flag s_table_once;                 // the table is made once
static std::atomic<bool> s_table_made{false};       // set once the table exists
static std::string s_appfile;                       // the executable's native name; start-up, main thread
static std::string s_appfolder;                     // the application folder's canonical native name
static int16_t s_supportpath = 0;                   // the maker's base folder's id; start-up, main thread

int16_t g_kro_path = 0;
int16_t g_kro_prefresfile = 0;
t_symbol *ps_none = nullptr;

int16_t path_errno_status() { return static_cast<int16_t>(errno ? errno : EIO); }

bool path_copyout(const std::string &text, char *out, size_t size)
{
    if (text.size() >= size) {
        if (size)
            *out = 0;
        return false;
    }
    memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

//==============================================================================
// The slots (callers hold s_path_table_mutex).

// Grows the slot array to count slots: false when memory runs out.
static bool grow_locked(kro_int count)
{
    if (count <= s_path_size)
        return true;
    auto **slots = static_cast<t_pathobject **>(calloc(size_t(count), sizeof(t_pathobject *)));
    if (!slots)
        return false;
    if (s_path_table)
        memcpy(slots, s_path_table, size_t(s_path_size) * sizeof(t_pathobject *));
    free(s_path_table);
    s_path_table = slots;
    s_path_size = count;
    return true;
}

// Enters a copy of a canonical folder name into the next free slot: its id,
// or 0 when the ids are used up or memory runs out.
static int16_t insert_locked(const char *canonical)
{
    kro_int slot = s_path_maxindex + 1;
    if (slot > s_id_limit.load())
        return 0;
    if (slot >= s_path_size && !grow_locked(std::min(s_path_size + kGrowSlots, kMaxIds + 1)))
        return 0;
    auto *copy = static_cast<t_pathobject *>(calloc(1, sizeof(t_pathobject)));
    if (!copy)
        return 0;
    auto id = static_cast<int16_t>(-slot);
    copy->po_path = id;
    strncpy(copy->po_name, canonical, sizeof copy->po_name - 1);
    s_path_index->emplace(copy->po_name, id);
    s_path_table[slot] = copy;
    s_path_maxindex = slot;
    return id;
}

// The id of a canonical folder name in the table, or 0.
static int16_t find_locked(const char *canonical)
{
    auto it = s_path_index->find(canonical);
    return it == s_path_index->end() ? 0 : it->second;
}

//==============================================================================
// Making the table.

// The canonical name of an existing folder: 0, or the errno (ENOTDIR for an
// item that is not a folder, ENAMETOOLONG when it does not fit a path object).
static int16_t canonical_folder(const std::string &native, std::string &out)
{
    std::string resolved;
    t_fsprim_stat st;
    if (native.empty() || !sysprim_realpath(native.c_str(), resolved) || !fsprim_stat(resolved.c_str(), true, &st))
        return native.empty() ? int16_t(ENOENT) : path_errno_status();
    if (st.kind != SYSPRIM_FOLDER)
        return ENOTDIR;
    resolved = fsprim_plain(resolved);
    if (resolved.size() >= KRO_PATH_MAX)
        return ENAMETOOLONG;
    out = resolved;
    return 0;
}

// The application folder's canonical name, from the executable's location.
static std::string find_appfolder()
{
    if (s_appfile.empty())
        path_getappfileref();
    std::string folder;
    if (!fsprim_isabsolute(s_appfile.c_str()) || canonical_folder(path_native_parent(s_appfile), folder) != 0) {
        std::string root = fsprim_root(s_appfile);  // no executable to be found: the root stands in
        canonical_folder(root.empty() ? std::string(1, fsprim_separator) : root, folder);
    }
    return folder;
}

static void make_table()
{
    std::string app = s_appfolder.empty() ? find_appfolder() : s_appfolder;
    std::lock_guard<std::mutex> hold(s_path_table_mutex);
    s_path_index = new std::unordered_map<std::string, int16_t>();
    grow_locked(kInitialSlots);
    s_appfolder = app;
    g_kro_path = insert_locked(app.c_str());
    s_table_made = true;
}

// Makes the table on first use, with the application folder as -1.
static void table_ready() { std::call_once(s_table_once, make_table); }

// The id of a canonical folder name, entering it when needed; 0 when no id
// is left.
static int16_t enter_canonical(const std::string &canonical)
{
    table_ready();
    std::lock_guard<std::mutex> hold(s_path_table_mutex);
    int16_t id = find_locked(canonical.c_str());
    return id ? id : insert_locked(canonical.c_str());
}

// The id of a canonical folder name, with its status: -1 when no id is left.
static int16_t entered(int16_t err, const std::string &canonical, int16_t *status)
{
    int16_t id = err == 0 ? enter_canonical(canonical) : 0;
    if (err == 0 && id == 0)
        err = -1;
    if (status)
        *status = err;
    return id;
}

int16_t path_native_to_id(const std::string &native, int16_t *status)
{
    std::string canonical;
    int16_t err = canonical_folder(native, canonical);
    return entered(err, canonical, status);
}

int16_t path_resolved_to_id(const std::string &resolved, int16_t *status)
{
    if (!fsprim_isabsolute(resolved.c_str()))
        return path_native_to_id(resolved, status);  // a form the table does not hold: checked as any name
    std::string canonical = fsprim_plain(resolved);
    int16_t err = canonical.size() >= KRO_PATH_MAX ? int16_t(ENAMETOOLONG) : int16_t(0);
    return entered(err, canonical, status);
}

bool path_folder_native(int16_t path, std::string &out)
{
    t_pathobject *po = path_indexlookup(path);
    if (!po)
        return false;
    out = po->po_name;
    return true;
}

bool path_item_native(int16_t path, const char *name, std::string &out)
{
    if (path == 0 && fsprim_isabsolute(name)) {
        out = name;  // path 0 takes native full names as they are
        return true;
    }
    if (!path_folder_native(path, out))
        return false;
    if (name && *name)
        out = path_native_join(out, name);
    return true;
}

std::string path_native_join(const std::string &folder, const std::string &name)
{
    if (folder.empty() || fsprim_issep(folder.back()))
        return folder + name;
    return folder + fsprim_separator + name;
}

std::string path_native_parent(const std::string &native)
{
    std::string plain = fsprim_plain(native);
    std::string root = fsprim_root(plain);
    size_t sep = plain.size();
    while (sep > 0 && !fsprim_issep(plain[sep - 1]))
        sep--;
    if (sep == 0)
        return ".";
    return sep <= root.size() ? root : plain.substr(0, sep - 1);
}

std::string path_native_leaf(const std::string &native)
{
    std::string plain = fsprim_plain(native);
    if (plain == fsprim_root(plain))
        return "";
    size_t sep = plain.size();
    while (sep > 0 && !fsprim_issep(plain[sep - 1]))
        sep--;
    return plain.substr(sep);
}

//==============================================================================
// The path table (exported).

int16_t path_allocate(kro_int count)
{
    if (count < 0 || count > kMaxIds + 1)
        return -1;
    table_ready();
    std::lock_guard<std::mutex> hold(s_path_table_mutex);
    return grow_locked(count) ? 0 : -1;
}

t_pathobject *path_indexlookup(int16_t path)
{
    if (path == 0)
        path = path_workdefault();
    if (path >= 0)
        return nullptr;
    table_ready();
    kro_int slot = -kro_int(path);
    std::lock_guard<std::mutex> hold(s_path_table_mutex);
    if (slot >= s_path_size)
        return nullptr;
    if (!s_path_table[slot])
        cpost("path_indexlookup: NULL pointer at %d\n", int(slot));
    return s_path_table[slot];
}

int16_t pathobject_frompath(t_pathobject *po, int16_t path)
{
    t_pathobject *found = po ? path_indexlookup(path) : nullptr;
    if (!found)
        return -1;
    po->po_path = found->po_path;
    strcpy(po->po_name, found->po_name);
    return 0;
}

// The id that by_name (find_locked or insert_locked) gives po's name under
// the table lock, also stored in po; 0 (po unchanged) when it gives none.
static int16_t id_of_name(t_pathobject *po, int16_t (*by_name)(const char *))
{
    if (!po)
        return 0;
    table_ready();
    std::lock_guard<std::mutex> hold(s_path_table_mutex);
    int16_t id = by_name(po->po_name);
    if (id)
        po->po_path = id;
    return id;
}

int16_t pathobject_lookup(t_pathobject *po) { return id_of_name(po, find_locked); }

int16_t path_newfrompathobject(t_pathobject *po) { return id_of_name(po, insert_locked); }

int16_t pathobject_genpath(t_pathobject *po)
{
    if (!po)
        return 0;
    if (po->po_path)
        return po->po_path;
    int16_t id = path_guarded<int16_t>(0, [&] { return enter_canonical(po->po_name); });
    if (id)
        po->po_path = id;
    return id;
}

int16_t pathobject_genpath_pack(t_pathobject *po, kro_int pack)
{
    (void)pack;  // no packages on Linux
    return pathobject_genpath(po);
}

int16_t pathobject_genpath_dir(t_pathobject *po) { return pathobject_genpath(po); }

int16_t pathobject_fromnative(t_pathobject *po, const char *nativename)
{
    if (!po || !nativename)
        return -1;
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        std::string canonical;
        if (canonical_folder(nativename, canonical) != 0)
            return -1;
        po->po_path = 0;
        strcpy(po->po_name, canonical.c_str());
        return 0;
    });
}

int16_t path_fromfsref(const char *nativename)
{
    if (!nativename)
        return 0;
    return path_guarded<int16_t>(0, [&] { return path_native_to_id(nativename, nullptr); });
}

int16_t path_tofsref(int16_t path, const char *name, char *ref)
{
    if (!ref)
        return -1;
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        std::string native;
        t_fsprim_stat st;
        if (!path_item_native(path, name, native) || !fsprim_stat(native.c_str(), false, &st))
            return -1;
        return path_copyout(native, ref, KRO_PATH_MAX) ? 0 : -1;
    });
}

//==============================================================================
// Folders by relation.

int16_t path_getpath(int16_t path, const char *name, int16_t *outpath)
{
    if (!name || !*name || !outpath)
        return -1;
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        std::string native;
        if (!path_item_native(path == 0 ? path_workdefault() : path, name, native))
            return -1;
        int16_t id = path_native_to_id(native, nullptr);
        if (id == 0)
            return -1;
        *outpath = id;
        return 0;
    });
}

int16_t path_getpath_pack(int16_t path, const char *name, int16_t *outpath, kro_int pack)
{
    (void)pack;  // no packages on Linux
    return path_getpath(path, name, outpath);
}

int16_t path_getname(int16_t path, char *name, int16_t *parentpath)
{
    if (!name)
        return -1;
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        std::string native;
        if (!path_folder_native(path, native) || native == fsprim_root(native))
            return -1;
        int16_t parent = path_native_to_id(path_native_parent(native), nullptr);
        if (parent == 0 || !path_copyout(path_native_leaf(native), name, KRO_FILENAME_MAX))
            return -1;
        if (parentpath)
            *parentpath = parent;
        return 0;
    });
}

int16_t pathobject_getparent(const t_pathobject *po, t_pathobject *out)
{
    if (!po || !out || !fsprim_isabsolute(po->po_name) || po->po_name == fsprim_root(po->po_name))
        return -1;
    std::string parent = path_native_parent(po->po_name);
    memcpy(out->po_name, parent.c_str(), parent.size() + 1);
    out->po_path = 0;
    return 0;
}

int16_t pathobject_getparent_inplace(t_pathobject *po) { return pathobject_getparent(po, po); }

int16_t pathobject_subfolder(const t_pathobject *po, const char *name, t_pathobject *out)
{
    if (!po || !name || !*name || !out)
        return -1;
    return path_guarded<int16_t>(-1, [&]() -> int16_t {
        std::string native = path_native_join(po->po_name, name);
        return pathobject_fromnative(out, native.c_str());
    });
}

int16_t pathobject_subfolder_inplace(t_pathobject *po, const char *name) { return pathobject_subfolder(po, name, po); }

kro_int path_isroot(int16_t path)
{
    return path_guarded<kro_int>(1, [&]() -> kro_int {
        std::string native;
        t_fsprim_stat st;
        if (!path_folder_native(path, native) || !fsprim_stat(native.c_str(), true, &st))
            return 1;
        return native == fsprim_root(native) ? 1 : 0;
    });
}

//==============================================================================
// Special folders.

int16_t path_getapppath(void)
{
    table_ready();
    return g_kro_path;
}

int16_t path_getsupportpath(void) { return s_supportpath; }

void path_setsupportpath(int16_t path) { s_supportpath = path; }

int16_t path_contentspath(void) { return 0; }  // Linux applications are no bundles

std::string path_appfile_native() { return s_appfile; }

void path_getappfileref(void)
{
    if (!s_appfile.empty())
        return;
    path_guarded<int>(0, [] {
        // The system's own record of the running file: the toolkit's answer
        // is the command's first word taken against the working folder,
        // wrong for a program started through the search path.
        s_appfile = guiprim_executablepath();
        if (s_appfile.empty())
            s_appfile = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName().toStdString();
        return 0;
    });
}

//==============================================================================
// Start-up.

// The address of a list head or number, bound to a well-known symbol.
static void publish(const char *name, void *address)
{
    symbol_bindvalue(gensym(name), address);
}

void path_init(void)
{
    path_watch_init();
    ps_none = gensym("<none>");
    path_getboot();
    s_supportpath = 0;
    path_setexistingfile(nullptr, 0);
    path_allocate(kInitialSlots);  // also enters the application folder as -1
    path_setdefault(g_kro_path, 0);
    g_kro_singleplay.store(single_check());
    if (!g_kro_singleplay.load())
        path_getplugpaths();
    path_getapppaths();
    publish("__pathlist_search__", &g_path_pathlist_search);
    publish("__pathlist_startup__", &g_path_pathlist_startup);
    publish("__pathlist_help__", &g_path_pathlist_help);
    publish("__pathlist_default__", &g_path_pathlist_default);
    publish("__pref_resfile__", &g_kro_prefresfile);
}

//==============================================================================
// Obsolete calls with fixed results.

int16_t path_getlibraryspec(void *spec)
{
    (void)spec;
    return -1;
}

int16_t path_setactionpath(t_symbol *s)
{
    (void)s;
    return 0;
}

void path_getprefpaths(void) {}
void path_saveprefpaths(void) {}
void path_getapp(void *spec) { (void)spec; }
kro_int path_verbose(void) { return 0; }

//==============================================================================
// Test hooks.

void path_setappfolder_for_tests(const char *native)
{
    std::string canonical;
    if (!native || canonical_folder(native, canonical) != 0)
        return;
    if (!s_table_made.load()) {
        s_appfolder = canonical;
        table_ready();
        return;
    }
    int16_t id = enter_canonical(canonical);
    if (id) {
        s_appfolder = canonical;
        g_kro_path = id;
    }
}

void path_setidlimit_for_tests(kro_int limit) { s_id_limit = limit > 0 && limit < kMaxIds ? limit : kMaxIds; }

kro_int path_tablesize_for_tests(void)
{
    table_ready();
    std::lock_guard<std::mutex> hold(s_path_table_mutex);
    return s_path_size;
}

kro_int path_maxindex_for_tests(void)
{
    table_ready();
    std::lock_guard<std::mutex> hold(s_path_table_mutex);
    return s_path_maxindex;
}

