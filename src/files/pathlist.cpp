// pathlist.cpp - the path lists: building them (one folder, or a folder with
// all its subfolders), the start-up lists, editing by messages and by the
// interface, following changes on disk, named folders and the path slots of
// the file preferences.
//
// Invariant: a folder is held at most once in a list; the search list and
// the fast path cache agree (every folder appended to the search list is in
// the cache once that exists, every folder removed from it leaves the cache).
// Nodes are allocated and freed here only. Main thread; no lock.
#include "kro/pathlist.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "files/pathcache.h"
#include "kernel/kroglobals.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/filewatcher.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/settingsupcalls.h"
#include "files/path_internal.h"
#include "files/pathlist_internal.h"
#include "files/workgate.h"
#include "kernel/sysfile_internal.h"
#include "platform/fsprims.h"

using kro_native::as_method;

t_pathlink *g_path_pathlist_search = nullptr;
t_pathlink *g_path_pathlist_default = nullptr;
t_pathlink *g_path_pathlist_support = nullptr;
t_pathlink *g_path_pathlist_help = nullptr;
t_pathlink *g_path_pathlist_startup = nullptr;

namespace {

// One path slot of the file preferences.
struct PathSlot {
    t_symbol *name;   // folder name in the slash style, or "<none>"
    t_symbol *label;  // label, or "<none>"
    kro_int flags;    // 1: recursive
};

// A folder being walked: its subfolders' names and the next one to take.
// What a walk passes over: subfolders of any folder named `anywhere` (null:
// none), and the subfolders of `top` whose names `top_names` holds.
struct WalkSkip {
    const char *anywhere = nullptr;
    int16_t top = 0;
    std::vector<std::string> top_names;
};

struct WalkFrame {
    int16_t folder;                  // path id of the folder walked
    std::vector<std::string> names;  // its subfolders, in listing order
    size_t next;                     // index of the next name
};

// Slots the slot table starts with, and how many it grows by when full.
constexpr kro_int kFirstSlots = 16;
constexpr kro_int kSlotGrowth = 10;

}  // namespace

static std::vector<PathSlot> s_path_slots;         // the path slots; slot n at index n - 1
static bool s_path_slots_made = false;         // the slot table exists (it may not shrink back)
static t_symbol *s_path_helpname = nullptr;    // help folder name; null until set
static t_symbol *s_path_pathname_startup = nullptr;  // start-up folder name; null until set
static int16_t s_path_supportfolder = 0;       // standalone support folder, 0 when none
static t_object *s_path_watch = nullptr;       // the "path_watch" instance; never freed
// The heads of the five lists.
static t_pathlink **const s_all_lists[] = {&g_path_pathlist_search, &g_path_pathlist_default,
                                           &g_path_pathlist_support, &g_path_pathlist_help,
                                           &g_path_pathlist_startup};

static t_symbol *none_symbol() { return _common_symbols->s_none_brackets; }

// A symbol that names no folder: null, "<none>", or "none" as the "kro"
// object's messages also call it.
static bool names_no_folder(t_symbol *s) { return !s || s == none_symbol() || s == _common_symbols->s_none; }

static bool is_search_list(t_pathlink **list) { return list == &g_path_pathlist_search; }

// The head of the named list (0 or 2 start-up, 1 search, 3 help), or null.
static t_pathlink **list_of_index(kro_int index)
{
    switch (index) {
    case 0:
    case 2: return &g_path_pathlist_startup;
    case 1: return &g_path_pathlist_search;
    case 3: return &g_path_pathlist_help;
    default: return nullptr;
    }
}

//==============================================================================
// Nodes.

static void free_node(t_pathlink *node)
{
    if (node->pl_watcher)
        object_free(node->pl_watcher);
    delete node;
}

// The node holding path in the list, or null.
static t_pathlink *find_node(t_pathlink *list, int16_t path)
{
    for (t_pathlink *node = list; node; node = node->pl_next)
        if (node->pl_path == path)
            return node;
    return nullptr;
}

// Gives a search-list node its watcher, owned by the "path_watch" object; a
// watcher that cannot be made leaves the folder unfollowed.
static void watch_folder(t_pathlink *node)
{
    node->pl_watcher = filewatcher_new(path_watch_get(), node->pl_path, "");
    if (node->pl_watcher)
        filewatcher_start(node->pl_watcher);
}

// Appends a node for the folder unless the list holds it already; *added says
// which. The node holding the folder, or null when memory ran out.
static t_pathlink *append_folder(t_pathlink **list, int16_t path, int16_t root, int16_t parent,
                                 int16_t recursive, bool *added)
{
    *added = false;
    t_pathlink **tail = list;
    for (; *tail; tail = &(*tail)->pl_next)
        if ((*tail)->pl_path == path)
            return *tail;
    auto *node = new (std::nothrow) t_pathlink{path, root, 0, nullptr, parent, recursive, nullptr};
    if (!node)
        return nullptr;
    if (is_search_list(list)) {
        watch_folder(node);
        pathcache_searchfolder_added(path);
    }
    *tail = node;
    *added = true;
    return node;
}

// Unlinks and frees the folder's node; false when the list does not hold it.
static bool remove_node(t_pathlink **list, int16_t path)
{
    for (t_pathlink **link = list; *link; link = &(*link)->pl_next) {
        t_pathlink *node = *link;
        if (node->pl_path != path)
            continue;
        *link = node->pl_next;
        if (is_search_list(list))
            pathcache_searchfolder_removed(path);
        free_node(node);
        return true;
    }
    return false;
}

// The folder and every node below it by parent links, the folder first. Each
// folder is taken once, so parent links that loop cannot hold the walk.
static std::vector<int16_t> folder_and_descendants(t_pathlink *list, int16_t path)
{
    std::vector<int16_t> found{path};
    std::unordered_set<int16_t> seen{path};
    for (size_t i = 0; i < found.size(); i++)
        for (t_pathlink *node = list; node; node = node->pl_next)
            if (node->pl_parent != 0 && node->pl_parent == found[i] && seen.insert(node->pl_path).second)
                found.push_back(node->pl_path);
    return found;
}

static void free_nodes(t_pathlink *list, bool search)
{
    while (list) {
        t_pathlink *next = list->pl_next;
        if (search)
            pathcache_searchfolder_removed(list->pl_path);
        free_node(list);
        list = next;
    }
}

//==============================================================================
// Building.

static bool skipped(const WalkSkip *skip, int16_t folder, const char *name)
{
    if (!skip)
        return false;
    if (skip->anywhere && strcmp(name, skip->anywhere) == 0)
        return true;
    return folder == skip->top && std::find(skip->top_names.begin(), skip->top_names.end(), name) != skip->top_names.end();
}

// Says once a run that a folder which is there cannot be listed (no file
// descriptor left, no permission): what the search path then lacks is
// missed later, and this line tells why.
static void say_unlisted(int16_t folder, int err)
{
    static std::unordered_set<int16_t> s_said;  // folders said; main thread
    char full[KRO_PATH_MAX];
    if (s_said.insert(folder).second && path_topathname(folder, nullptr, full) == 0)
        error("%s: can't list the folder (%s)", full, sysfile_errortext(err));
}

// The names of the subfolders a walk enters, in listing order: folders whose
// names do not begin with "." and that skip does not pass over.
static std::vector<std::string> subfolder_names(int16_t folder, const WalkSkip *skip)
{
    std::vector<std::string> names;
    t_folderstate *state = path_openfolder(folder);
    if (!state)
        return names;
    t_fourcc type = 0;
    char name[KRO_FILENAME_MAX];
    while (path_foldernextfile(state, &type, name, 0))
        if (type == PATH_TYPE_FOLDER && name[0] != '.' && !skipped(skip, folder, name))
            names.emplace_back(name);
    const int err = path_foldererror(state);
    path_closefolder(state);
    if (err != 0 && err != ENOENT)
        say_unlisted(folder, err);
    return names;
}

// Walks the subfolders of top depth-first in listing order, appending each as
// {subfolder, root, parent: the folder walked, recursive 1}. A build walks
// into newly appended subfolders only. A refresh walks into every subfolder
// once (so that changes further down are seen; a folder met twice through
// links is not walked again) and clears the mark of each one already listed.
// Iterative, so that deep trees cannot exhaust the stack.
static void walk_subfolders(t_pathlink **list, int16_t top, int16_t root, const WalkSkip *skip, bool refresh)
{
    std::unordered_set<int16_t> walked{top};
    std::vector<WalkFrame> stack;
    stack.push_back({top, subfolder_names(top, skip), 0});
    while (!stack.empty()) {
        WalkFrame &frame = stack.back();
        if (frame.next == frame.names.size()) {
            stack.pop_back();
            continue;
        }
        int16_t folder = frame.folder;
        int16_t sub = 0;
        if (path_getpath(folder, frame.names[frame.next++].c_str(), &sub) != 0)
            continue;
        bool added = false;
        t_pathlink *node = append_folder(list, sub, root, folder, 1, &added);
        if (!node)
            continue;
        if (refresh && !added)
            node->pl_mark = 0;
        bool enter = refresh ? walked.insert(sub).second : added;
        if (enter)
            stack.push_back({sub, subfolder_names(sub, skip), 0});  // frame is not used after this
    }
}

// path_build with the subfolders to pass over (null: none).
static int16_t build(t_pathlink **list, int16_t path, kro_int recursive, const WalkSkip *skip)
{
    if (!list || path >= 0)
        return 0;  // 0 adds nothing; collectives are no folders
    if (recursive && path_isroot(path)) {
        error("cannot build search path from root directory");
        return -1;
    }
    bool added = false;
    append_folder(list, path, path, 0, recursive ? 1 : 0, &added);
    if (recursive)
        walk_subfolders(list, path, path, skip, false);
    return 0;
}

int16_t path_build(t_pathlink **list, int16_t path, kro_int recursive)
{
    try {
        return build(list, path, recursive, nullptr);
    } catch (...) {
        return -1;  // out of memory: the nodes appended so far stay
    }
}

//==============================================================================
// Walking a list.

int16_t path_getnext(t_pathlink *list, int16_t *path)
{
    t_pathlink *node = nullptr;
    if (!path)
        return -1;
    if (*path != 0) {
        node = find_node(list, *path);
        if (!node)
            return -1;
    }
    if (path_getnextlink(list, &node) != 0)
        return -1;
    *path = node->pl_path;
    return 0;
}

int16_t path_getnextlink(t_pathlink *list, t_pathlink **link)
{
    if (!link)
        return -1;
    if (!*link) {
        *link = list;
        return list ? 0 : -1;
    }
    for (t_pathlink *node = list; node; node = node->pl_next)
        if (node == *link) {
            if (!node->pl_next)
                return -1;
            *link = node->pl_next;
            return 0;
        }
    return -1;
}

kro_int path_listcount(t_pathlink *list)
{
    kro_int count = 0;
    for (t_pathlink *node = list; node; node = node->pl_next)
        count++;
    return count;
}

kro_int path_inlist(t_pathlink *list, int16_t path) { return find_node(list, path) ? 1 : 0; }

int16_t path_getdefault(void) { return g_path_pathlist_default ? g_path_pathlist_default->pl_path : 0; }

int16_t path_workdefault(void)
{
    // A load or close under way has its document's folder as the default
    // path already, and a box it makes its patcher's folder: only work that
    // runs later has nothing but its origin to tell.
    const t_workorigin *origin = workorigin_loading() ? nullptr : workorigin_current();
    return origin && origin->path ? origin->path : path_getdefault();
}

t_pathlink *path_workdefaultlist(t_pathlink *lead)
{
    const int16_t folder = path_workdefault();
    if (folder == path_getdefault())
        return g_path_pathlist_default;
    *lead = t_pathlink{};
    lead->pl_path = folder;
    lead->pl_root = folder;
    lead->pl_next = g_path_pathlist_default;
    return lead;
}

int16_t defvolume(void) { return path_getdefault(); }

t_pathlink *path_topathlink(int16_t path) { return find_node(g_path_pathlist_search, path); }

//==============================================================================
// Editing.

void path_setdefault(int16_t path, kro_int recursive)
{
    if (path >= 0)
        return;
    free_nodes(g_path_pathlist_default, false);
    g_path_pathlist_default = nullptr;
    path_build(&g_path_pathlist_default, path, recursive);
}

void path_restoredefault(int16_t path) { path_setdefault(path, 0); }

void path_setdefaultlist(t_pathlink *list)
{
    t_pathlink *copy = nullptr;
    path_copylist(list, &copy);
    free_nodes(g_path_pathlist_default, false);
    g_path_pathlist_default = copy;
}

// The full name of a folder as a symbol, or null.
static t_symbol *folder_fullname(int16_t path)
{
    char full[KRO_PATH_MAX];
    return path_topathname(path, nullptr, full) == 0 ? gensym(full) : nullptr;
}

void path_addpath(int16_t path, kro_int recursive, kro_int slot)
{
    path_build(&g_path_pathlist_search, path, recursive);
    if (slot == 0)
        return;
    if (t_symbol *name = folder_fullname(path))
        path_setprefstring(PATHLIST_SEARCH, slot, name, recursive ? 1 : 0, none_symbol());
}

// The id of the folder a path name names (any style and form), or 0.
static int16_t folder_of_name(const char *pathname)
{
    int16_t path = 0;
    char name[KRO_FILENAME_MAX];
    if (!pathname || !*pathname || path_frompathname(pathname, &path, name) != 0 || name[0] != 0)
        return 0;
    return path;
}

void path_addnamed(kro_int listnum, const char *pathname, kro_int recursive)
{
    t_pathlink **list = listnum == 2 ? nullptr : list_of_index(listnum);
    int16_t path = list ? folder_of_name(pathname) : 0;
    if (path)
        path_build(list, path, recursive);
}

int16_t path_makefromsymbol(kro_int index, t_symbol *s, kro_int recursive)
{
    t_pathlink **list = list_of_index(index);
    int16_t path = list && s ? folder_of_name(s->s_name) : 0;
    if (!path)
        return -1;
    path_build(list, path, recursive);
    return 0;
}

int16_t path_addsearchpath(int16_t path, int16_t parent)
{
    if (!g_path_pathlist_search || path >= 0)
        return -1;
    bool added = false;
    return append_folder(&g_path_pathlist_search, path, g_path_pathlist_search->pl_path, parent, 0, &added) ? 0
                                                                                                         : -1;
}

void path_removepath(int16_t path)
{
    std::vector<int16_t> doomed;
    for (t_pathlink *node = g_path_pathlist_search; node; node = node->pl_next)
        if (node->pl_root == path)
            doomed.push_back(node->pl_path);
    for (int16_t folder : doomed)
        remove_node(&g_path_pathlist_search, folder);
}

void path_removenamed(const char *pathname)
{
    if (int16_t path = folder_of_name(pathname))
        path_removepath(path);
}

void path_remove(t_pathlink **list, int16_t path, kro_int children)
{
    if (!list)
        return;
    if (!children) {
        remove_node(list, path);
        return;
    }
    std::vector<int16_t> doomed = folder_and_descendants(*list, path);
    for (size_t i = doomed.size(); i-- > 0;)  // the deepest first, the folder last
        remove_node(list, doomed[i]);
}

void path_freelist(t_pathlink *list)
{
    bool search = false;
    for (t_pathlink **head : s_all_lists)
        if (list && *head == list) {
            search = is_search_list(head);
            *head = nullptr;  // freeing a published list leaves it empty, not dangling
        }
    free_nodes(list, search);
}

void path_copylist(t_pathlink *list, t_pathlink **out)
{
    if (!out)
        return;
    *out = nullptr;
    t_pathlink **tail = out;
    for (t_pathlink *node = list; node; node = node->pl_next) {
        auto *copy = new (std::nothrow) t_pathlink(*node);
        if (!copy)
            return;  // out of memory: the copy stops here
        copy->pl_next = nullptr;
        copy->pl_watcher = nullptr;
        *tail = copy;
        tail = &copy->pl_next;
    }
}

void path_setpermanent(t_pathlink *link, kro_int permanent) {}

//==============================================================================
// Start-up.

// A build folder of the program holds, beside it, the file "startup-skip.txt":
// the names of its own subfolders that are the build's (sources fetched for
// it, the build system's files), one a line. The start-up walk of the
// application folder passes over them, so a program started from its build
// folder does not list thousands of folders that hold nothing of its own. An
// installed program has no such file.
static const char k_startupskip_file[] = "startup-skip.txt";

// The build's own subfolders of the application folder, as read at start-up;
// a refresh of the application folder passes over them too.
static WalkSkip s_buildskip;

static std::vector<std::string> startup_skipnames(int16_t app)
{
    std::vector<std::string> names;
    std::string native;
    std::vector<char> text;
    if (!path_item_native(app, k_startupskip_file, native) || fsprim_readfile(native.c_str(), 65536, text) != 0)
        return names;
    std::string line;
    for (size_t i = 0; i <= text.size(); i++) {
        char c = i < text.size() ? text[i] : '\n';
        if (c != '\n' && c != '\r') {
            line += c;
            continue;
        }
        // A plain subfolder name only: nothing above or below the folder.
        if (!line.empty() && line != "." && line != ".." && line.find_first_of("/\\:") == std::string::npos)
            names.push_back(line);
        line.clear();
    }
    return names;
}

void path_getplugpaths(void)
{
    int16_t app = path_getapppath();
    if (g_kro_singleplay.load() || !app)
        return;
    int16_t base = app;
    int16_t borvane = 0;
    if (path_getpath(app, "Borvane", &borvane) == 0)
        base = borvane;
    path_setsupportpath(base);
    try {
        WalkSkip skip;
        skip.anywhere = "images";  // the start-up build passes over "images"
        skip.top = app;
        skip.top_names = startup_skipnames(app);
        s_buildskip.top = app;
        s_buildskip.top_names = skip.top_names;
        build(&g_path_pathlist_search, base, 1, &skip);
    } catch (...) {
    }
}

void path_getapppaths(void)
{
    int16_t app = path_getapppath();
    if (!app)
        return;
    bool standalone = g_kro_singleplay.load() != 0;
    try {
        s_buildskip.top = app;
        s_buildskip.top_names = startup_skipnames(app);
        build(&g_path_pathlist_search, app, standalone ? 0 : 1, &s_buildskip);
    } catch (...) {
    }
    int16_t support = 0;
    if (!standalone || path_getpath(app, "support", &support) != 0)
        return;
    path_build(&g_path_pathlist_search, support, 1);
    s_path_supportfolder = support;
    path_build(&g_path_pathlist_support, support, 1);
}

//==============================================================================
// Following changes on disk: the "path_watch" object.

// Re-walks a recursive folder of the search list: new subfolders are
// appended, and listed ones below it that the walk no longer meets are
// removed.
static void refresh_subfolders(t_pathlink *folder)
{
    int16_t path = folder->pl_path;
    for (t_pathlink *node = g_path_pathlist_search; node; node = node->pl_next)
        node->pl_mark = 0;
    for (int16_t below : folder_and_descendants(g_path_pathlist_search, path))
        find_node(g_path_pathlist_search, below)->pl_mark = 1;
    walk_subfolders(&g_path_pathlist_search, path, folder->pl_root, &s_buildskip, true);
    if (t_pathlink *self = find_node(g_path_pathlist_search, path))
        self->pl_mark = 0;
    std::vector<int16_t> gone;
    for (t_pathlink *node = g_path_pathlist_search; node; node = node->pl_next)
        if (node->pl_mark)
            gone.push_back(node->pl_path);
    for (int16_t below : gone)
        remove_node(&g_path_pathlist_search, below);
}

static bool folder_exists(int16_t path)
{
    char native[KRO_PATH_MAX];
    return path_tofsref(path, nullptr, native) == 0;
}

// "filechanged" (callable from code only): a watched search folder changed.
static void path_watch_filechanged(t_object *x, const char *name, kro_word word)
{
    auto path = static_cast<int16_t>(word);
    t_pathlink *node = path_topathlink(path);
    if (!node)
        return;  // no longer a search folder
    try {
        if (!folder_exists(path)) {
            path_remove(&g_path_pathlist_search, path, 1);
            return;
        }
        if (node->pl_recursive)
            refresh_subfolders(node);
        pathcache_searchfolder_removed(path);
        pathcache_searchfolder_added(path);
    } catch (...) {
        error("path_watch: out of memory while following %s", name ? name : "a folder");
    }
}

void path_watch_init(void)
{
    if (s_path_watch)
        return;
    t_class *c = class_new("path_watch", nullptr, nullptr, kro_int(sizeof(t_object)), nullptr, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(path_watch_filechanged), "filechanged", A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_path_watch = static_cast<t_object *>(object_alloc(c));
}

t_object *path_watch_get(void)
{
    path_watch_init();
    return s_path_watch;
}

//==============================================================================
// Messages of the "kro" object.

namespace {

// What a "setsearchpath" message asks for.
struct SearchPathRequest {
    kro_int slot = -1;       // slot number; -1: the first free slot
    t_symbol *name;          // folder name, "<none>" when not given
    t_symbol *label;         // label, "<none>" when not given
    bool slot_only = false;  // a slot number alone: free that slot
};

}  // namespace

// Reads [slot] [folder [label]] from the message's atoms.
static SearchPathRequest read_searchpath_request(kro_int ac, const t_atom *av)
{
    SearchPathRequest request{-1, none_symbol(), none_symbol(), false};
    kro_int i = 0;
    if (ac > 0 && av && av[0].a_type == A_LONG) {
        request.slot = av[0].a_w.w_long;
        request.slot_only = ac == 1;
        i = 1;
    }
    if (i < ac && av[i].a_type == A_SYM) {
        request.name = av[i].a_w.w_sym;
        if (i + 1 < ac && av[i + 1].a_type == A_SYM)
            request.label = av[i + 1].a_w.w_sym;
    }
    return request;
}

kro_int path_setsearchpath(void *x, t_symbol *s, kro_int ac, t_atom *av)
{
    kro_int recursive = s && strcmp(s->s_name, "setsearchpath_nonrecursive") == 0 ? 0 : 1;
    SearchPathRequest request = read_searchpath_request(ac, av);
    if (!request.slot_only && !names_no_folder(request.name))
        path_makefromsymbol(1, request.name, recursive);
    path_setprefstring(PATHLIST_SEARCH, request.slot, request.name, recursive, request.label);
    return 0;
}

kro_int path_sethelppath(void *x, t_symbol *s)
{
    if (!s)
        s = _common_symbols->s_empty;
    if (!names_no_folder(s))
        path_makefromsymbol(3, s, 1);
    path_setprefstring(PATHLIST_HELP, 0, s, 0, none_symbol());
    return 0;
}

//==============================================================================
// Named folders.

// Whether the folder bears the name and has a parent, *parent its id. The
// name is compared on the folder's table entry first: the parent's id asks
// the disk for the parent's real name, and a search of the list by name
// would otherwise ask it for every folder listed.
static bool named(int16_t path, const char *name, int16_t *parent)
{
    bool same = path_guarded<bool>(false, [&] {
        std::string native;
        return path_folder_native(path, native) && path_native_leaf(native) == name;
    });
    char own[KRO_FILENAME_MAX];
    return same && path_getname(path, own, parent) == 0 && strcmp(own, name) == 0;
}

int16_t path_nameinpath(const char *name, int16_t parent, int16_t *path)
{
    if (!name || !path || parent == 0)
        return -1;
    // The list holds folders by their canonical names: a subfolder reached
    // through a symbolic link (parent/name leading elsewhere) is found as
    // the folder that name leads to.
    int16_t sub = 0;
    if (path_getpath(parent, name, &sub) != 0)
        sub = 0;
    for (t_pathlink *node = g_path_pathlist_search; node; node = node->pl_next) {
        int16_t up = 0;
        if ((sub && node->pl_path == sub) ||
            (named(node->pl_path, name, &up) && (node->pl_path == parent || up == parent))) {
            *path = node->pl_path;
            return 0;
        }
    }
    return -1;
}

int16_t nameinpath(const char *name, int16_t *path)
{
    if (!name || !path)
        return -1;
    for (t_pathlink *node = g_path_pathlist_search; node; node = node->pl_next) {
        int16_t up = 0;
        if (named(node->pl_path, name, &up)) {
            *path = node->pl_path;
            return 0;
        }
    }
    return -1;
}

// The standalone support folder, or the folder "support" of the contents
// folder; 0 when there is neither.
static int16_t support_folder(void)
{
    int16_t support = 0;
    if (s_path_supportfolder)
        return s_path_supportfolder;
    int16_t contents = path_contentspath();
    return contents && path_getpath(contents, "support", &support) == 0 ? support : 0;
}

int16_t path_sysnameinpath(const char *name, int16_t *path)
{
    const int16_t preferred[] = {path_getapppath(), support_folder(), path_getsupportpath()};
    for (int16_t parent : preferred)
        if (path_nameinpath(name, parent, path) == 0)
            return 0;
    return nameinpath(name, path);
}

void path_printnamed(const char *name)
{
    int16_t path = 0;
    t_symbol *full = path_sysnameinpath(name, &path) == 0 ? folder_fullname(path) : nullptr;
    if (full)
        post(" %s", full->s_name);
    else
        post(" <no named path>");
}

void path_printlist(t_pathlink *list)
{
    char full[KRO_PATH_MAX];
    for (t_pathlink *node = list; node; node = node->pl_next)
        if (path_topathname(node->pl_path, nullptr, full) == 0)
            post(" %s", full);
}

char **path_tobuffer(t_pathlink *list)
{
    std::string text;
    char full[KRO_PATH_MAX];
    try {
        for (t_pathlink *node = list; node; node = node->pl_next)
            if (path_topathname(node->pl_path, nullptr, full) == 0)
                text.append(full).append("\n");
    } catch (...) {
        return nullptr;
    }
    t_handle h = sysmem_newhandle(kro_int(text.size() + 1));
    if (h)
        memcpy(*h, text.c_str(), text.size() + 1);
    return h;
}

//==============================================================================
// Path slots.

static PathSlot free_slot() { return {none_symbol(), none_symbol(), 0}; }

static bool slot_is_free(const PathSlot &slot) { return slot.name == none_symbol() && slot.label == none_symbol(); }

static kro_int slot_count() { return kro_int(s_path_slots.size()); }

kro_int path_expandsearchnames(kro_int n)
{
    if (!s_path_slots_made) {
        if (n <= 0)
            n = 1;
        s_path_slots.assign(size_t(n >= kFirstSlots + 1 ? n : kFirstSlots), free_slot());
        s_path_slots_made = true;
        return n;
    }
    if (n > 0) {
        if (n > slot_count())
            s_path_slots.resize(size_t(n), free_slot());
        return n;
    }
    for (kro_int i = 0; i < slot_count(); i++)
        if (slot_is_free(s_path_slots[size_t(i)]))
            return i + 1;
    s_path_slots.resize(s_path_slots.size() + kSlotGrowth, free_slot());
    return slot_count();
}

void path_fillsearchnames(kro_int first)
{
    for (kro_int i = first < 1 ? 1 : first; i <= slot_count(); i++)
        s_path_slots[size_t(i - 1)] = free_slot();
}

// The slot a getter reads: below 1 reads slot 1, beyond the table the last.
static const PathSlot *slot_to_read(kro_int slot)
{
    if (s_path_slots.empty())
        return nullptr;
    kro_int n = slot < 1 ? 1 : (slot > slot_count() ? slot_count() : slot);
    return &s_path_slots[size_t(n - 1)];
}

// The name in the slash style, kind kept; false when it cannot be conformed.
static bool conform(t_symbol *name, t_symbol **out)
{
    char text[KRO_PATH_MAX];
    if (path_nameconform(name->s_name, text, PATH_STYLE_SLASH, PATH_FORM_KEEP) != 0)
        return false;
    *out = gensym(text);
    return true;
}

void path_setprefstring(kro_int listnum, kro_int slot, t_symbol *name, kro_int flags, t_symbol *label)
{
    if (!name)
        name = none_symbol();
    if (name != none_symbol())
        conform(name, &name);  // a name that cannot be conformed is kept as given
    if (listnum == PATHLIST_HELP) {
        s_path_helpname = name;
    } else if (listnum == PATHLIST_STARTUP) {
        s_path_pathname_startup = name;
    } else if (listnum == PATHLIST_SEARCH) {
        try {
            kro_int n = path_expandsearchnames(slot == 0 ? 1 : slot);  // slot 0 is slot 1, as the getters read it
            s_path_slots[size_t(n - 1)] = {name, label ? label : none_symbol(), flags};
        } catch (...) {
            error("path_setprefstring: out of memory");
        }
        // The File Preferences window, when open, shows the change.
        kro_upcall(kro_settingsupcalls.filepreferences_update);
    }
}

kro_int path_getprefstring(kro_int listnum, kro_int slot, t_symbol **out)
{
    if (!out)
        return 0;
    t_symbol *name = none_symbol();
    if (listnum == PATHLIST_SEARCH) {
        const PathSlot *s = slot_to_read(slot);
        name = s ? s->name : none_symbol();
        if (name != none_symbol() && !conform(name, &name))
            error("path_getprefstring: path_nameconform");
    } else if (listnum == PATHLIST_HELP) {
        name = s_path_helpname ? s_path_helpname : none_symbol();
    } else if (listnum == PATHLIST_STARTUP) {
        name = gensym("kro-startup");
    }
    *out = name;
    return name == none_symbol() ? 1 : 0;
}

kro_int path_getprefsize(kro_int listnum)
{
    if (listnum != PATHLIST_SEARCH)
        return 1;
    kro_int last = 1;
    for (kro_int i = 0; i < slot_count(); i++)
        if (!slot_is_free(s_path_slots[size_t(i)]))
            last = i + 1;
    return last;
}

void path_getpreflabel(kro_int listnum, kro_int slot, t_symbol **out)
{
    const PathSlot *s = listnum == PATHLIST_SEARCH ? slot_to_read(slot) : nullptr;
    if (out)
        *out = s ? s->label : none_symbol();
}

void path_getprefflags(kro_int listnum, kro_int slot, kro_int *out)
{
    const PathSlot *s = listnum == PATHLIST_SEARCH ? slot_to_read(slot) : nullptr;
    if (out)
        *out = s ? s->flags : 0;
}

//==============================================================================
// Test hooks.

namespace {

// The state pathlist_stash_for_tests sets aside.
struct Stash {
    t_pathlink *lists[std::size(s_all_lists)] = {};              // search, default, support, help, start-up
    std::vector<PathSlot> slots;                // the path slots
    bool slots_made = false;                // the slot table existed
    t_symbol *helpname = nullptr;           // help folder name
    t_symbol *startupname = nullptr;        // start-up folder name
    int16_t supportfolder = 0;              // standalone support folder
    t_pathcache_fast *cache = nullptr;      // the cache (owned while set aside)
};

Stash s_stash;  // main thread, tests only

}  // namespace

void pathlist_stash_for_tests(void)
{
    for (size_t i = 0; i < std::size(s_all_lists); i++)
        s_stash.lists[i] = std::exchange(*s_all_lists[i], nullptr);
    s_stash.slots = std::move(s_path_slots);
    s_path_slots.clear();
    s_stash.slots_made = std::exchange(s_path_slots_made, false);
    s_stash.helpname = std::exchange(s_path_helpname, nullptr);
    s_stash.startupname = std::exchange(s_path_pathname_startup, nullptr);
    s_stash.supportfolder = std::exchange(s_path_supportfolder, 0);
    s_stash.cache = pathcache_exchange_for_tests(nullptr);
}

void pathlist_unstash_for_tests(void)
{
    // The cache goes first, so that freeing the lists has no cache to update.
    pathcache_fast_free(pathcache_exchange_for_tests(nullptr));
    for (size_t i = 0; i < std::size(s_all_lists); i++) {
        path_freelist(*s_all_lists[i]);
        *s_all_lists[i] = std::exchange(s_stash.lists[i], nullptr);
    }
    s_path_slots = std::move(s_stash.slots);
    s_path_slots_made = s_stash.slots_made;
    s_path_helpname = s_stash.helpname;
    s_path_pathname_startup = s_stash.startupname;
    s_path_supportfolder = s_stash.supportfolder;
    pathcache_exchange_for_tests(std::exchange(s_stash.cache, nullptr));
}
