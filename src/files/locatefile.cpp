// locatefile.cpp - file lookup by name and type: the order in which path
// names, open collectives, the default list, the fast path cache, the search
// list and the support list are tried, the checks a candidate must pass, the
// retries with the suffixes registered for the wanted types, and type lists.
//
// The default list is led by the document's own folder while work a
// document set going earlier runs (path_workdefaultlist).
//
// Invariant: a lookup writes its outputs (name, path id, type) only when it
// finds a file; on a miss the caller's name buffer holds what it held. Names
// written back are always shorter than KRO_FILENAME_MAX, so callers may give
// file-name buffers (full path names in bigger ones). Main thread.
#include "kro/locatefile.h"

#include <string.h>

#include <iterator>
#include <string>

#include "files/pathcache.h"
#include "kro/console.h"
#include "kro/fileformat.h"
#include "kro/path.h"
#include "kro/xpcoll.h"
#include "files/path_internal.h"
#include "files/pathlist_internal.h"
#include "files/xpcoll_internal.h"
#include "kernel/fileformat_internal.h"
#include "files/locatefile_internal.h"

int8_t g_collective_exclusive = 0;
int8_t g_kro_use_slow_but_complete_searching = 0;

namespace {

// The types typelist_make adds for one flag, in this order.
struct TypeFamily {
    kro_int flag;           // TYPELIST_ flag
    t_fourcc types[3];      // its types
    int16_t count;          // how many of them
};

const TypeFamily kTypeFamilies[] = {
    {TYPELIST_EXTERNS, {KRO_FOURCC('i', 'L', 'a', 'X'), KRO_FOURCC('i', 'L', 'a', 'F')}, 2},
    {TYPELIST_KROFILES,
     {KRO_FOURCC('J', 'S', 'O', 'N'), KRO_FOURCC('k', 'r', 'o', 'b'), KRO_FOURCC('T', 'E', 'X', 'T')},
     3},
    {TYPELIST_COLLECTIVES, {KRO_FOURCC('q', 'z', '@', 'c')}, 1},
};

// The legacy patcher types that locatefile accepts.
const t_fourcc kLegacyPatcherTypes[] = {KRO_FOURCC('k', 'r', 'o', 'b'), KRO_FOURCC('T', 'E', 'X', 'T')};
constexpr t_fourcc kBinaryPatcher = KRO_FOURCC('k', 'r', 'o', 'b');

// Where a lookup found its file.
struct Found {
    int16_t path = 0;   // folder (or collective) id
    t_fourcc type = 0;  // the file's type
};

}  // namespace

// Copies a found file to the caller's outputs (either may be null); 0.
static int16_t hand_out(const Found &found, int16_t *outvol, t_fourcc *outtype)
{
    if (outvol)
        *outvol = found.path;
    if (outtype)
        *outtype = found.type;
    return 0;
}

static bool fits_filename(const char *name) { return name && strlen(name) < KRO_FILENAME_MAX; }

//==============================================================================
// Type lists.

void typelist_make(t_fourcc *types, kro_int flags, int16_t *count)
{
    int16_t n = 0;
    for (const TypeFamily &family : kTypeFamilies)
        if (flags & family.flag)
            for (int16_t i = 0; i < family.count; i++, n++)
                if (types)
                    types[n] = family.types[i];
    if (count)
        *count = n;
}

kro_int typelist_included(t_fourcc type, const t_fourcc *types, int16_t count)
{
    if (count <= 0 || !types)
        return 1;
    for (int16_t i = 0; i < count; i++)
        if (types[i] == type)
            return 1;
    return 0;
}

int16_t path_extension(const char *name, t_fourcc *outtype, const t_fourcc *types, int16_t count)
{
    char suffix[FILEFORMAT_SUFFIX_MAX];
    if (outtype)
        *outtype = 0;
    fileformat_typesuffix(name, suffix, types, count);
    if (!*suffix)
        return -1;
    for (int16_t i = 0; i < count; i++)
        if (fileformat_suffixcouldmap(name, types[i])) {
            if (outtype)
                *outtype = types[i];
            return 0;
        }
    return -1;
}

//==============================================================================
// Building blocks.

int16_t path_findfile(char *name, int16_t path, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                      t_fourcc creator, int16_t count, kro_int followaliases)
{
    if (!name || !*name || !fits_filename(name) || path_namehasseparators(name, nullptr))
        return -1;  // a plain name in this folder only, never a walk into another
    t_fileinfo info{};
    if (path_extendedfileinfo(name, path, &info, types, count, 1) != 0)
        return -1;
    char target[KRO_PATH_MAX];
    strcpy(target, name);
    int16_t folder = path;
    if (info.fi_flags & PATH_FILEINFO_ALIAS) {
        if (!followaliases || path_resolvefile(target, path, &folder) != 0 || !*target || !fits_filename(target) ||
            path_extendedfileinfo(target, folder, &info, types, count, 1) != 0)
            return -1;
    }
    if ((creator && info.fi_creator != creator) || !typelist_included(info.fi_type, types, count))
        return -1;
    strcpy(name, target);
    return hand_out({folder, info.fi_type}, outvol, outtype);
}

int16_t path_searchfilelist(t_pathlink *list, char *name, int16_t *outvol, t_fourcc *outtype,
                            const t_fourcc *types, t_fourcc creator, int16_t count, kro_int followaliases)
{
    for (t_pathlink *node = list; node; node = node->pl_next)
        if (path_findfile(name, node->pl_path, outvol, outtype, types, creator, count, followaliases) == 0)
            return 0;
    return -1;
}

int16_t path_searchpathname(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                            t_fourcc creator, int16_t count)
{
    int16_t folder = 0;
    char leaf[KRO_FILENAME_MAX];
    if (!name || !path_namehasseparators(name, nullptr) || path_frompathname(name, &folder, leaf) != 0)
        return -1;
    if (*leaf)
        return path_findfile(leaf, folder, outvol, outtype, types, creator, count, 1) == 0 ? (strcpy(name, leaf), 0)
                                                                                          : -1;
    if (creator || !typelist_included(PATH_TYPE_FOLDER, types, count))
        return -1;  // the name is a folder
    *name = 0;
    return hand_out({folder, PATH_TYPE_FOLDER}, outvol, outtype);
}

// Tries name followed by each suffix that may be appended for the wanted
// types (type order, then registration order) until attempt(candidate)
// succeeds; name then becomes the candidate. Nothing when name already ends
// in a suffix of a wanted type.
template <class Attempt>
static bool suffix_retry(char *name, const t_fourcc *types, int16_t count, Attempt attempt)
{
    char suffix[FILEFORMAT_SUFFIX_MAX];
    if (count <= 0 || !types || !fits_filename(name))
        return false;
    fileformat_typesuffix(name, suffix, types, count);
    if (*suffix)
        return false;
    size_t length = strlen(name);
    for (int16_t t = 0; t < count; t++) {
        t_symbol *suffixes[FILEFORMAT_MAX_TYPESUFFIXES];
        kro_int n = FILEFORMAT_MAX_TYPESUFFIXES;
        fileformat_typetosuffix(types[t], suffixes, &n);
        for (kro_int i = 0; i < n; i++) {
            size_t extra = strlen(suffixes[i]->s_name);
            if (!fileformat_subok(suffixes[i]) || length + extra >= KRO_FILENAME_MAX)
                continue;
            char candidate[KRO_FILENAME_MAX];
            memcpy(candidate, name, length);
            memcpy(candidate + length, suffixes[i]->s_name, extra + 1);
            if (attempt(candidate)) {
                strcpy(name, candidate);
                return true;
            }
        }
    }
    return false;
}

int16_t path_pathlistextendedsearch(t_pathlink *list, char *name, int16_t *outvol, t_fourcc *outtype,
                                    const t_fourcc *types, int16_t count)
{
    auto attempt = [&](char *candidate) {
        return path_searchfilelist(list, candidate, outvol, outtype, nullptr, 0, 0, 1) == 0;
    };
    return suffix_retry(name, types, count, attempt) ? 0 : -1;
}

// One lookup over the open collectives (any type when count is 0).
static bool in_collectives(const char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                           int16_t count)
{
    Found found;
    if (xpcoll_filesearch(name, 0, &found.path, &found.type, types, count) != 0)
        return false;
    hand_out(found, outvol, outtype);
    return true;
}

int16_t path_xpcollextendedsearch(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                                  int16_t count)
{
    auto attempt = [&](char *candidate) { return in_collectives(candidate, outvol, outtype, types, count); };
    return suffix_retry(name, types, count, attempt) ? 0 : -1;
}

//==============================================================================
// locatefile_extended.

// A list tried like the default list: plainly, then with suffixes added.
static bool in_list(t_pathlink *list, char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                    int16_t count)
{
    return path_searchfilelist(list, name, outvol, outtype, types, 0, count, 1) == 0 ||
           path_pathlistextendedsearch(list, name, outvol, outtype, types, count) == 0;
}

// Steps after the collectives for a plain name: the default list, the fast
// path cache and, with the slow option, the search list.
static bool in_search_path(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                           int16_t count)
{
    t_pathlink lead;
    if (in_list(path_workdefaultlist(&lead), name, outvol, outtype, types, count))
        return true;
    t_pathcache_fast *cache = path_getcache();
    if (cache && pathcache_fast_locatefile(cache, name, outvol, outtype, types, count) == 0)
        return true;
    return g_kro_use_slow_but_complete_searching &&
           in_list(g_path_pathlist_search, name, outvol, outtype, types, count);
}

// Collective-exclusive mode after the collectives: the support list, else the
// error.
static bool in_support_path(char *name, const std::string &given, int16_t *outvol, t_fourcc *outtype,
                            const t_fourcc *types, int16_t count)
{
    if (g_path_pathlist_support && in_list(g_path_pathlist_support, name, outvol, outtype, types, count))
        return true;
    error("%s: no such file in collective", given.c_str());
    return false;
}

// The lookup proper; false when not found (the name may have been cut).
static bool locate(char *name, const std::string &given, int16_t *outvol, t_fourcc *outtype,
                   const t_fourcc *types, int16_t count)
{
    int16_t relative = 0;
    bool separators = path_namehasseparators(name, &relative) != 0;
    bool cut = separators && !relative;
    if (separators && path_searchpathname(name, outvol, outtype, types, 0, count) == 0)
        return true;
    if (cut) {
        char last[KRO_PATH_MAX];
        path_lastname(name, last);
        if (!fits_filename(last))
            return false;
        strcpy(name, last);  // a full name that does not resolve: its last component, in the collectives only
    }
    if (in_collectives(name, outvol, outtype, types, count))
        return true;
    if (cut)
        return false;
    if (path_xpcollextendedsearch(name, outvol, outtype, types, count) == 0)
        return true;
    if (g_collective_exclusive)
        return in_support_path(name, given, outvol, outtype, types, count);
    // A relative name that did not resolve matches no file inside a folder.
    return !separators && in_search_path(name, outvol, outtype, types, count);
}

int16_t locatefile_extended(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                            int16_t count)
{
    if (!name || !*name || strlen(name) >= KRO_PATH_MAX)
        return 1;
    if (count < 0 || !types)
        count = 0;
    try {
        std::string given(name);
        if (locate(name, given, outvol, outtype, types, count))
            return 0;
        strcpy(name, given.c_str());
    } catch (...) {
    }
    return 1;
}

//==============================================================================
// Older entries.

// A copy of a name into a file-name buffer; false when it does not fit.
static bool locatefile_copy_name(const char *name, char *buffer)
{
    if (!name || !*name || !fits_filename(name))
        return false;
    strcpy(buffer, name);
    return true;
}

// The default list, then the search list, without suffix retries.
static bool in_default_then_search(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                                   t_fourcc creator, int16_t count, kro_int followaliases)
{
    t_pathlink lead;
    return path_searchfilelist(path_workdefaultlist(&lead), name, outvol, outtype, types, creator, count,
                               followaliases) == 0 ||
           path_searchfilelist(g_path_pathlist_search, name, outvol, outtype, types, creator, count,
                               followaliases) == 0;
}

int16_t locatefile(const char *name, int16_t *outvol, int16_t *binary)
{
    char buffer[KRO_FILENAME_MAX];
    Found found;
    if (!locatefile_copy_name(name, buffer))
        return 1;
    bool hit = in_collectives(buffer, &found.path, &found.type, nullptr, 0);
    if (!hit && g_collective_exclusive) {
        error("%s: can't find in collective", name);
        return 1;
    }
    if (!hit && !in_default_then_search(buffer, &found.path, &found.type, kLegacyPatcherTypes, 0,
                                        int16_t(std::size(kLegacyPatcherTypes)), 0))
        return 1;
    if (binary)
        *binary = found.type == kBinaryPatcher ? 1 : 0;
    return hand_out(found, outvol, nullptr);
}

int16_t locatefiletype(const char *name, int16_t *outvol, t_fourcc type, t_fourcc creator)
{
    char buffer[KRO_FILENAME_MAX];
    Found found;
    int16_t count = type ? 1 : 0;
    if (!locatefile_copy_name(name, buffer))
        return 1;
    if (in_collectives(buffer, &found.path, &found.type, &type, count))
        return hand_out(found, outvol, nullptr);
    if (g_collective_exclusive)
        return 1;
    return in_default_then_search(buffer, outvol, nullptr, &type, creator, count, 0) ? 0 : 1;
}

int16_t locatefilelist(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types, int16_t count)
{
    if (!fits_filename(name))
        return 1;
    return in_default_then_search(name, outvol, outtype, types, 0, types ? count : 0, 0) ? 0 : 1;
}

int16_t locatefile_pathlist(t_pathlink *list, char *name, int16_t *outvol, t_fourcc *outtype,
                            const t_fourcc *types, int16_t count)
{
    if (!name || !*name || strlen(name) >= KRO_PATH_MAX)
        return 1;
    if (!types)
        count = 0;
    if (path_searchpathname(name, outvol, outtype, types, 0, count) == 0 ||
        in_collectives(name, outvol, outtype, types, count))
        return 0;
    if (g_collective_exclusive) {
        error("%s: no such file in collective", name);
        return 1;
    }
    return path_searchfilelist(list, name, outvol, outtype, types, 0, count, 1) == 0 ? 0 : 1;
}

int16_t locateanyfile(const char *name, char *outname, int16_t *outvol)
{
    char buffer[KRO_PATH_MAX];
    if (!name || !*name || strlen(name) >= KRO_PATH_MAX || !outname)
        return 1;
    strcpy(buffer, name);
    if (path_searchpathname(buffer, outvol, nullptr, nullptr, 0, 0) == 0) {
        strcpy(outname, buffer);
        return 0;
    }
    path_lastname(name, buffer);
    if (!fits_filename(buffer) || !in_default_then_search(buffer, outvol, nullptr, nullptr, 0, 0, 1))
        return 1;
    strcpy(outname, buffer);
    return 0;
}

int16_t path_extendedsearch(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                            int16_t count)
{
    if (!fits_filename(name))
        return 1;
    t_pathlink lead;
    if (path_xpcollextendedsearch(name, outvol, outtype, types, count) == 0 ||
        path_pathlistextendedsearch(path_workdefaultlist(&lead), name, outvol, outtype, types, count) == 0 ||
        path_pathlistextendedsearch(g_path_pathlist_search, name, outvol, outtype, types, count) == 0)
        return 0;
    return 1;
}

//==============================================================================
// Messages of the "kro" object.

void locatefile_useslowbutcompletesearching(void *x, kro_int on)
{
    g_kro_use_slow_but_complete_searching = static_cast<int8_t>(on & 0xFF);
}
