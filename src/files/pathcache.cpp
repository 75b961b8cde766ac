// pathcache.cpp - the fast path cache: the names of every item of every
// search folder in two in-memory tables, so that finding a file in the search
// list costs two hash probes and one file-information call per candidate.
// pathcache.h tells the layout; locatefile.h the case rule.
//
// Invariant: every item belongs to exactly one folder record (which owns it)
// and appears once in the base-name table under its key and once in the
// full-name table under its folded name; a key with no item is erased. Items
// are checked against the disk only when offered as a result, and an item
// found gone is dropped at once. Main thread; no lock.
#include "files/pathcache.h"

#include <string.h>
#include <strings.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kro/console.h"
#include "kro/fileformat.h"
#include "kro/locatefile.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "kernel/fileformat_internal.h"

int8_t g_kro_enablepathcache = 1;

namespace {

// One item of a folder.
struct Item {
    t_fourcc type;      // its type when added (by suffix, or contents where they decide the key), checked at lookups
    std::string name;   // the name on disk, in its own case
    std::string lower;  // the name with ASCII letters folded: the full-name key
    std::string key;    // the folded name without a suffix registered for its type: the base-name key
    int16_t path;       // its folder
};

// Hashing that lets a std::string_view find a std::string key without a copy.
struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A key and the items bearing it, oldest first (not owned).
using NameTable = std::unordered_map<std::string, std::vector<Item *>, KeyHash, std::equal_to<>>;

// What a lookup took: the item and what its check read.
struct Taken {
    Item *item = nullptr;
    t_fileinfo info{};
};

}  // namespace

struct _pathcache_fast {
    NameTable base;  // base-name key -> items
    NameTable full;  // full-name key -> items
    std::unordered_map<int16_t, std::vector<std::unique_ptr<Item>>> folders;  // folder -> its items (owned)
};

static t_pathcache_fast *s_pathcache_fast = nullptr;  // the cache of the search list; null until built

//==============================================================================
// Keys.

static std::string fold(std::string_view name)
{
    std::string out(name);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The folded name without the suffix registered for one of the types.
static std::string base_key(const char *name, const t_fourcc *types, int16_t count)
{
    if (!strchr(name, '.'))
        return fold(name);  // no suffix to strip
    char stripped[KRO_FILENAME_MAX];
    memcpy(stripped, name, strlen(name) + 1);  // names are shorter than KRO_FILENAME_MAX
    fileformat_stripsuffix(stripped, types, count);
    return fold(stripped);
}

//==============================================================================
// Entering and removing items.

static void erase_from(NameTable &table, const std::string &key, const Item *item)
{
    auto found = table.find(key);
    if (found == table.end())
        return;
    std::vector<Item *> &items = found->second;
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
    if (items.empty())
        table.erase(found);
}

// Drops one item from both tables and frees it.
static void remove_item(t_pathcache_fast *cache, Item *item)
{
    erase_from(cache->base, item->key, item);
    erase_from(cache->full, item->lower, item);
    auto folder = cache->folders.find(item->path);
    if (folder == cache->folders.end())
        return;
    auto &owned = folder->second;
    owned.erase(std::remove_if(owned.begin(), owned.end(), [item](const auto &p) { return p.get() == item; }),
                owned.end());
    if (owned.empty())
        cache->folders.erase(folder);
}

// Whether the key of a file of that name may depend on which of its
// suffix's types its contents tell. A suffix is stripped for every type it is
// registered for, whatever the type, except that a name ending in ".xml"
// after another suffix loses that compound suffix only for the types it is
// registered for: when ".xml" has several types, some may strip it and the
// others not.
static bool key_depends_on_contents(const char *name)
{
    char suffix[FILEFORMAT_SUFFIX_MAX];
    fileformat_suffix(name, suffix);
    if (strcasecmp(suffix, ".xml") != 0 || !fileformat_suffixambiguous(gensym(suffix)))
        return false;
    fileformat_suffix2(name, suffix);
    return *suffix != 0;
}

int16_t pathcache_fast_addfile(t_pathcache_fast *cache, const char *name, int16_t path, t_fourcc type)
{
    if (!cache || !name)
        return -1;
    if (!*name || name[0] == '.' || strlen(name) >= KRO_FILENAME_MAX)
        return 0;  // hidden items are not entered; longer names cannot be asked for
    try {
        auto item = std::make_unique<Item>(Item{type, name, fold(name), base_key(name, &type, 1), path});
        Item *raw = item.get();
        cache->folders[path].push_back(std::move(item));
        cache->base[raw->key].push_back(raw);
        cache->full[raw->lower].push_back(raw);
        return 0;
    } catch (...) {
        return -1;
    }
}

int16_t pathcache_fast_addfolder(t_pathcache_fast *cache, int16_t path)
{
    if (!cache)
        return -1;
    t_folderstate *state = path_openfolder(path);
    if (!state)
        return -1;
    int16_t status = 0;
    t_fourcc type = 0;
    char name[KRO_FILENAME_MAX];
    // Types come from suffixes alone: a file whose suffix does not tell is
    // not opened here, unless its key depends on what its contents say.
    // Every lookup checks the items it offers, contents examined, before it
    // compares their types.
    while (status == 0 && path_foldernextfile(state, &type, name, 0)) {
        t_fileinfo info;
        if (type != PATH_TYPE_FOLDER && key_depends_on_contents(name) &&
            path_extendedfileinfo(name, path, &info, nullptr, 0, 1) == 0)
            type = info.fi_type;
        status = pathcache_fast_addfile(cache, name, path, type);
    }
    path_closefolder(state);
    return status;
}

void pathcache_fast_removefolder(t_pathcache_fast *cache, int16_t path)
{
    if (!cache)
        return;
    auto folder = cache->folders.find(path);
    if (folder == cache->folders.end())
        return;
    for (const auto &item : folder->second) {
        erase_from(cache->base, item->key, item.get());
        erase_from(cache->full, item->lower, item.get());
    }
    cache->folders.erase(folder);
}

//==============================================================================
// Lookup.

// The items in search-list order (items of one folder keep their listing
// order; folders outside the search list come last). Only groups that span
// folders are sorted, which is rare: most names live in one folder.
static std::vector<Item *> in_search_order(const std::vector<Item *> &group)
{
    std::vector<Item *> items(group);
    bool mixed = std::any_of(items.begin(), items.end(), [&](Item *i) { return i->path != items[0]->path; });
    if (!mixed)
        return items;
    std::unordered_map<int16_t, int> rank;
    int position = 0;
    for (t_pathlink *node = g_path_pathlist_search; node; node = node->pl_next)
        rank.emplace(node->pl_path, position++);
    auto rank_of = [&](const Item *i) {
        auto found = rank.find(i->path);
        return found == rank.end() ? INT_MAX : found->second;
    };
    std::stable_sort(items.begin(), items.end(), [&](Item *a, Item *b) { return rank_of(a) < rank_of(b); });
    return items;
}

// Reads the item's information from the disk (contents examined) and
// refreshes its type; false when it is gone.
static bool check(Item *item, t_fileinfo *info)
{
    if (path_extendedfileinfo(item->name.c_str(), item->path, info, nullptr, 0, 1) != 0)
        return false;
    item->type = info->fi_type;
    return true;
}

// By the whole name without regard to case: the items in search-list order,
// so a name in an earlier folder wins over one in a later folder whose case
// matches the name asked for better; items found gone are dropped and the
// next is tried. The type is not compared.
static Taken take_by_fullname(t_pathcache_fast *cache, const std::string &full)
{
    Taken taken;
    auto group = cache->full.find(full);
    if (group == cache->full.end())
        return taken;
    for (Item *item : in_search_order(group->second)) {
        if (check(item, &taken.info)) {
            taken.item = item;
            return taken;
        }
        remove_item(cache, item);  // gone from the disk
    }
    return taken;
}

// The position of a type in the list (count when absent).
static int type_rank(t_fourcc type, const t_fourcc *types, int16_t count)
{
    int i = 0;
    while (i < count && types[i] != type)
        i++;
    return i;
}

// By the base name: among the items of wanted types, in search-list order,
// the first whose whole name matches the name asked for without regard to
// case wins at once; else the one whose type stands earliest in the list
// (the first of those in search-list order). Items found gone are dropped
// after the walk.
static Taken take_by_basename(t_pathcache_fast *cache, const std::string &key, const std::string &full,
                              const t_fourcc *types, int16_t count)
{
    Taken taken;
    auto group = cache->base.find(key);
    if (group == cache->base.end())
        return taken;
    std::vector<Item *> gone;
    t_fileinfo info{};
    for (Item *item : in_search_order(group->second)) {
        if (!check(item, &info)) {
            gone.push_back(item);
            continue;
        }
        if (!typelist_included(item->type, types, count))
            continue;
        if (item->lower == full) {
            taken = {item, info};
            break;
        }
        if (!taken.item || type_rank(item->type, types, count) < type_rank(taken.item->type, types, count))
            taken = {item, info};
    }
    for (Item *item : gone)
        remove_item(cache, item);
    return taken;
}

// The two warning lines of a name that more than one item bears.
static void warn_if_several(t_pathcache_fast *cache, const Item *item)
{
    auto group = cache->full.find(item->lower);
    if (group == cache->full.end() || group->second.size() < 2)
        return;
    char full[KRO_PATH_MAX];
    if (path_topathname(item->path, item->name.c_str(), full) != 0)
        memcpy(full, item->name.c_str(), item->name.size() + 1);
    post("Warning: you have multiple files in your search path with the name %s", item->name.c_str());
    post("  using this file: %s", full);
}

// Hands out the item taken: its name on disk, folder and type; an alias is
// resolved to its target (name and folder of the target). -1 when an alias
// does not resolve or its target's name does not fit the buffer.
static int16_t pathcache_hand_out(const Taken &taken, char *name, int16_t *outvol, t_fourcc *outtype)
{
    const Item *item = taken.item;
    int16_t path = item->path;
    char resolved[KRO_PATH_MAX];
    memcpy(resolved, item->name.c_str(), item->name.size() + 1);
    if ((taken.info.fi_flags & PATH_FILEINFO_ALIAS) &&
        (path_resolvefile(resolved, item->path, &path) != 0 || strlen(resolved) >= KRO_FILENAME_MAX))
        return -1;
    strcpy(name, resolved);
    if (outvol)
        *outvol = path;
    if (outtype)
        *outtype = item->type;
    return 0;
}

static int16_t pathcache_locate(t_pathcache_fast *cache, char *name, int16_t *outvol, t_fourcc *outtype,
                      const t_fourcc *types, int16_t count)
{
    std::string full = fold(name);
    std::string key = base_key(name, types, count);
    Taken taken = key != full || count <= 0 ? take_by_fullname(cache, full)
                                            : take_by_basename(cache, key, full, types, count);
    if (!taken.item)
        return -1;
    warn_if_several(cache, taken.item);
    return pathcache_hand_out(taken, name, outvol, outtype);
}

int16_t pathcache_fast_locatefile(t_pathcache_fast *cache, char *name, int16_t *outvol, t_fourcc *outtype,
                                  const t_fourcc *types, int16_t count)
{
    if (!cache || !name || !*name || name[0] == '.' || strlen(name) >= KRO_FILENAME_MAX)
        return -1;
    if (count > 0 && !types)
        count = 0;
    try {
        return pathcache_locate(cache, name, outvol, outtype, types, count);
    } catch (...) {
        return -1;
    }
}

//==============================================================================
// The cache object.

t_pathcache_fast *pathcache_fast_new(void) { return new (std::nothrow) t_pathcache_fast; }

void pathcache_fast_free(t_pathcache_fast *cache) { delete cache; }

kro_int pathcache_fast_getsize(t_pathcache_fast *cache) { return cache ? kro_int(cache->full.size()) : 0; }

void pathcache_fast_clear(t_pathcache_fast *cache)
{
    if (!cache)
        return;
    cache->base.clear();
    cache->full.clear();
    cache->folders.clear();
}

void path_buildcache(void)
{
    if (!g_kro_enablepathcache)
        return;
    if (s_pathcache_fast) {
        cpost("error: s_pathcache_fast is already allocated!\n");
        pathcache_fast_free(s_pathcache_fast);
        s_pathcache_fast = nullptr;
    }
    t_pathcache_fast *cache = pathcache_fast_new();
    if (!cache)
        return;
    for (t_pathlink *node = g_path_pathlist_search; node; node = node->pl_next)
        pathcache_fast_addfolder(cache, node->pl_path);
    s_pathcache_fast = cache;
}

t_pathcache_fast *path_getcache(void) { return s_pathcache_fast; }

void pathcache_searchfolder_added(int16_t path)
{
    if (s_pathcache_fast)
        pathcache_fast_addfolder(s_pathcache_fast, path);
}

void pathcache_searchfolder_removed(int16_t path)
{
    if (s_pathcache_fast)
        pathcache_fast_removefolder(s_pathcache_fast, path);
}

kro_int pathcache_gettypekey(t_symbol *, t_symbol *, t_symbol *) { return 0; }
kro_int pathcache_role_define(t_symbol *, kro_int) { return 0; }

t_pathcache_fast *pathcache_exchange_for_tests(t_pathcache_fast *cache)
{
    t_pathcache_fast *previous = s_pathcache_fast;
    s_pathcache_fast = cache;
    return previous;
}
