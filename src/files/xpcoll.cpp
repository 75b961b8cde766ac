// xpcoll.cpp - open collectives as read-only volumes: the list of records
// and their lifetime, entries found by name and type and opened as file
// handles, loading a collective's patchers, and externals stored in a
// collective, which are written out into a private temporary folder and
// loaded from there.
//
// Invariant: a record is in s_xpcoll_list exactly while its reference count
// is above 0, or it was opened without loading and nothing has released it
// yet; a released record is freed only from the low-priority queue, so a
// caller that just opened and loaded a collective never holds freed memory.
// Names written to disk out of a collective are single file names: a name
// with "/" or equal to "." or ".." is refused with a console line, so nothing
// is written outside the temporary folder. Main thread only.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/loader.h"
#include "files/path_internal.h"
#include "files/xpcoll_internal.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/external.h"
#include "kro/fileformat.h"
#include "kro/loader.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/krocontrol_internal.h"
#include "kernel/kroglobals.h"
#include "platform/fsprims.h"
#include "platform/sysmodule.h"
#include "files/typecodes.h"
#include "files/loader_internal.h"
#include "files/external_internal.h"

namespace {

constexpr t_fourcc k_rescollective = KRO_FOURCC('k', 'r', 'o', 'c');
constexpr t_fourcc k_frozen = KRO_FOURCC('q', 'z', 'f', 'r');
constexpr int k_firstvolume = 10;           // the first volume id handed out
constexpr size_t k_lookup_namesize = 512;          // bytes of a looked-up name
constexpr const char *k_identifier = "kroplay";  // the application identifier

std::vector<t_xpcoll *> s_xpcoll_list;  // open records (and those being written), in making order
int s_xpcoll_volcount = k_firstvolume;  // the next volume id; past 32,767 none is left
kro_int s_xpcoll_debug = 0;             // the directory reader reports its progress
int16_t s_xpcoll_temp_pathid = 0;       // the bundles' temporary folder, 0 until made
t_class *s_xpcoll_class = nullptr;      // "xpcoll"
t_class *s_xpcentry_class = nullptr;    // "xpcentry"

// The entries of one record by key, in list order: made on the first look-up
// by name and brought up to date with the entries added since, so that
// finding a name costs the same in a collective of 20,000 entries as in one
// of 20 (loading every patcher of a collective looks each one up).
struct NameIndex {
    t_xpcentry *last = nullptr;  // the last entry of the list indexed, null for none
    kro_int count = 0;           // entries of the list indexed
    std::unordered_map<t_symbol *, std::vector<t_xpcentry *>> by_key;  // entries with a key
};
std::unordered_map<t_xpcoll *, NameIndex> s_xpcoll_index;  // one per record looked up in; main thread

std::string lowercase(const char *text)
{
    std::string lower = text ? text : "";
    for (char &ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return lower;
}


// A name that may become one file in a folder.
bool safe_name(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void xpcoll_classfree(t_xpcoll *x)
{
    s_xpcoll_index.erase(x);
    if (x->c_entries)
        object_free(x->c_entries);
    x->c_entries = nullptr;
    xpcoll_closefile(x);
}

void xpcoll_fclose(t_xpcoll *x) { xpcoll_dereference(x); }

void xpcentry_classfree(t_xpcentry *) {}

// The classes, made on first use.
void make_classes()
{
    if (s_xpcoll_class)
        return;
    s_xpcoll_class = class_new("xpcoll", nullptr, kro_native::as_method(xpcoll_classfree), sizeof(t_xpcoll),
                               nullptr, 0);
    class_addmethod(s_xpcoll_class, kro_native::as_method(xpcoll_fclose), "fclose", A_CANT, 0);
    class_register(_common_symbols->s_nobox, s_xpcoll_class);
    s_xpcentry_class = class_new("xpcentry", nullptr, kro_native::as_method(xpcentry_classfree),
                                 sizeof(t_xpcentry), nullptr, 0);
    class_register(_common_symbols->s_nobox, s_xpcentry_class);
}

void unlist(t_xpcoll *x) { std::erase(s_xpcoll_list, x); }

// The queued end of a released record: freed unless something took it back.
void free_released(t_xpcoll *x, t_symbol *, int16_t, t_atom *)
{
    if (x->c_released && x->c_refcount <= 0)
        object_free(x);
}

kro_int is_collective(t_filestruct *, const unsigned char *bytes, kro_int, kro_int available, int64_t, void *)
{
    return available >= 4 && std::memcmp(bytes, "qz@c", 4) == 0;
}

}  // namespace

t_symbol *xpcoll_key(const char *name) { return gensym(lowercase(name).substr(0, k_lookup_namesize - 1).c_str()); }

//==============================================================================
// Start and end.

void xpcoll_init(void)
{
    s_xpcoll_volcount = k_firstvolume;
    s_xpcoll_list.clear();
    make_classes();
    fileformat_installsniffer(k_collective, is_collective, 4, nullptr);
    xpcoll_inittemppath();
}

void xpcoll_close(void)
{
    // Open collectives stay open; what this run wrote out of them goes.
    xpcoll_deltempfiles();
}

void xpcoll_inittemppath(void)
{
    xpcoll_createtempfolder();
    xpcoll_addtemppathtosearchpath();
}

// The folder is this run's own (made new in the run's private temporary
// folder), so all of it goes, and with it the private folder when nothing
// else is left there.
void xpcoll_deltempfiles(void)
{
    std::string folder;
    if (!s_xpcoll_temp_pathid || !path_folder_native(s_xpcoll_temp_pathid, folder))
        return;
    path_deletefolder(s_xpcoll_temp_pathid, nullptr);
    s_xpcoll_temp_pathid = 0;
    std::string parent = path_native_parent(folder);
    if (parent != "." && parent != folder)
        fsprim_rmdir(parent.c_str());
}

void xpcoll_addtemppathtosearchpath(void)
{
    std::string folder;
    if (s_xpcoll_temp_pathid && path_folder_native(s_xpcoll_temp_pathid, folder))
        sysmodule_addsearchfolder(folder.c_str());
}

void xpcoll_setdebug(kro_int flag) { s_xpcoll_debug = flag; }
kro_int xpcoll_getdebug(void) { return s_xpcoll_debug; }
kro_int xpcoll_istemppath(int16_t path) { return path && path == s_xpcoll_temp_pathid; }

void xpcoll_tempfoldername(const char *identifier, char *out)
{
    char full[256];
    std::snprintf(full, sizeof full, "%s-qzt", identifier && *identifier ? identifier : "Tembleway");
    const char *last = std::strrchr(full, '.');
    std::snprintf(out, 256, "%s", last ? last + 1 : full);
    if (std::strlen(out) > 20)
        out[19] = 0;
}

void xpcoll_createtempfolder(void)
{
    char name[256];
    xpcoll_tempfoldername(k_identifier, name);
    int16_t temp = path_tempfolder();
    int16_t made = 0;
    int16_t err = temp ? path_createnewfolder(temp, name, &made) : int16_t(-1);
    if (err) {
        cpost("error %d creating folder %s-qzt\n", int(err), k_identifier);
        return;
    }
    s_xpcoll_temp_pathid = made;
    t_filehandle marker = nullptr;
    if (path_createsysfile("oobo", made, 0, &marker) == 0) {
        t_ptr_size one = 1;
        sysfile_write(marker, &one, "o");
        sysfile_close(marker);
    }
}

//==============================================================================
// Records.

t_xpcentry *xpcentry_new(void)
{
    make_classes();
    return static_cast<t_xpcentry *>(object_alloc(s_xpcentry_class));
}

int16_t xpcoll_newvolid(void)
{
    if (s_xpcoll_volcount > INT16_MAX) {
        error("collectives: every volume id has been used");  // ids are never reused
        return 0;
    }
    return int16_t(s_xpcoll_volcount++);
}

t_xpcoll *xpcoll_new(t_symbol *name, int16_t path, t_filehandle f, int16_t volid)
{
    make_classes();
    auto *x = static_cast<t_xpcoll *>(object_alloc(s_xpcoll_class));
    t_linklist *entries = linklist_new();
    if (!x || !entries) {
        if (entries)
            object_free(entries);
        if (x)
            object_free(x);
        return nullptr;
    }
    x->c_name = name;
    x->c_entries = entries;
    x->c_volid = volid;
    x->c_path = path;
    x->c_file = f;
    s_xpcoll_list.push_back(x);
    return x;
}

t_xpcoll *xpcoll_newfile(t_symbol *name, int16_t path, int16_t perm)
{
    t_filehandle f = nullptr;
    if (!name || path_opensysfile(name->s_name, path, &f, perm) != 0)
        return nullptr;
    int16_t volid = xpcoll_newvolid();
    t_xpcoll *x = volid ? xpcoll_new(name, path, f, volid) : nullptr;
    if (!x)
        sysfile_close(f);
    return x;
}

t_xpcoll *xpcoll_newresfile(t_symbol *name, int16_t path) { return nullptr; }  // no resource forks here

int16_t xpcoll_closefile(t_xpcoll *x)
{
    if (!x || !x->c_file)
        return 0;
    int16_t err = sysfile_close(x->c_file);
    x->c_file = nullptr;
    return err;
}

void xpcoll_free(t_xpcoll *x)
{
    if (!x)
        return;
    unlist(x);
    object_free(x);
}

t_xpcoll *xpcoll_reference(t_xpcoll *x)
{
    if (!x)
        return nullptr;
    if (x->c_released) {  // taken back before its queued end
        x->c_released = 0;
        s_xpcoll_list.push_back(x);
    }
    x->c_refcount++;
    return x;
}

void xpcoll_dereference(t_xpcoll *x)
{
    if (!x || x->c_released)
        return;
    if (--x->c_refcount > 0)
        return;
    x->c_refcount = 0;
    x->c_released = 1;
    unlist(x);
    defer_low(x, kro_native::as_method(free_released), nullptr, 0, nullptr);
}

kro_int xpcoll_count_for_tests(void) { return kro_int(s_xpcoll_list.size()); }
void xpcoll_setvolcount_for_tests(int next) { s_xpcoll_volcount = next; }
int16_t xpcoll_temppath_for_tests(void) { return s_xpcoll_temp_pathid; }

//==============================================================================
// Opening.

t_xpcoll *xpcoll_open(const char *name, int16_t path, t_fourcc type, kro_int load, kro_int ac, t_atom *av)
{
    if (!name)
        return nullptr;
    t_xpcoll *x = type == k_collective ? xpcoll_newfile(gensym(name), path, 1) : xpcoll_newresfile(gensym(name), path);
    if (!x) {
        error("%s: error opening file", name);
        return nullptr;
    }
    int16_t err = xpcoll_loaddirectory(x);
    if (err) {
        error("%s: error %d making directory", name, int(err));
        xpcoll_free(x);
        return nullptr;
    }
    if (load)
        xpcoll_load(x, ac, av);
    return x;
}

t_xpcoll *xpcoll_opensysfile(const char *name, t_fourcc type, t_filehandle f, kro_int load, kro_int ac,
                             t_atom *av)
{
    if (!name || !f)
        return nullptr;
    int16_t volid = xpcoll_newvolid();
    t_xpcoll *x = volid ? xpcoll_new(gensym(name), XPCOLL_MEMORY_PATH, f, volid) : nullptr;
    int16_t err = -1;
    if (x && (type == k_collective || type == k_rescollective || type == k_frozen))
        err = xpcoll_loaddirectory(x);
    else if (x)
        err = xpcoll_addentry(x, name, type, f, 0) ? 0 : -1;
    if (err) {
        error("%s: error %d making directory", name, int(err));
        if (x) {
            x->c_file = nullptr;  // the caller keeps its file
            xpcoll_free(x);
        }
        return nullptr;
    }
    if (load)
        xpcoll_load(x, ac, av);
    return x;
}

void collective_load(void) {}

void xpcoll_setclientcallback(t_xpcoll *x, t_object *client, method fn)
{
    if (!x)
        return;
    x->c_client = client;
    x->c_clientfn = fn;
}

//==============================================================================
// Loading.

namespace {

// Opens a resource entry and reads it; resources have no place to go on this
// system, so the data is dropped once read.
void copy_resource(t_xpcoll *x, t_xpcentry *e)
{
    t_filehandle f = nullptr;
    if (xpcoll_openentry(x, e, &f) != 0) {
        error("%s: can't copy resource %s %ld", x->c_name->s_name, xpcoll_debugtypestring(e->e_restype),
              long(e->e_resid));
        return;
    }
    t_handle h = nullptr;
    if (sysfile_readtohandle(f, &h) != 0)
        error("%s: can't read resource %s %ld", x->c_name->s_name, xpcoll_debugtypestring(e->e_restype),
              long(e->e_resid));
    sysmem_freehandle(h);
    sysfile_close(f);
}

// Loads one entry by its name in x's volume and hands the result on.
void load_entry(t_xpcoll *x, t_xpcentry *e)
{
    if (!e->e_filename)
        return;
    void *o = fileload_type(e->e_filename->s_name, x->c_volid, e->e_type);
    if (x->c_client && x->c_clientfn) {
        kro_native::fn_cast<void (*)(t_object *, t_xpcoll *, void *)>(x->c_clientfn)(x->c_client, x, o);
        return;
    }
    if (!o || !x->c_loading)
        return;
    static t_symbol *const ps_frontcoll = gensym("frontcoll");
    method fn = zgetfn(static_cast<t_object *>(o), ps_frontcoll);
    kro_int noclose = (g_kro_singleplay.load() && g_kro_nopclose.load()) ? 1 : 0;
    if (fn) {
        LoaderWork work(x->c_volid);
        kro_native::fn_cast<void (*)(void *, t_xpcoll *, kro_int)>(fn)(o, x, noclose);
    }
}

bool is_patcher(t_fourcc t) { return t == k_text || t == k_krob || t == k_json; }

}  // namespace

void xpcoll_load(t_xpcoll *x, kro_int ac, t_atom *av)
{
    if (!x)
        return;
    xpcoll_reference(x);
    xpcoll_foreach(x, [&](t_xpcentry *e) {
        if (e->e_type == k_rsrc)
            copy_resource(x, e);
        return false;
    });
    x->c_argc = int16_t(ac);
    x->c_argv = av;
    x->c_loading = 1;
    xpcoll_foreach(x, [&](t_xpcentry *e) {
        if (e->e_type == k_text && e->e_key && std::strncmp(e->e_key->s_name, "init*", 5) == 0)
            load_entry(x, e);
        return false;
    });
    xpcoll_foreach(x, [&](t_xpcentry *e) {
        if ((e->e_flags & XPCOLL_ITEM_LOAD) && is_patcher(e->e_type))
            load_entry(x, e);
        return false;
    });
    x->c_loading = 0;
    x->c_argc = 0;
    x->c_argv = nullptr;
    xpcoll_dereference(x);
}

//==============================================================================
// Lookups.

t_xpcoll *xpcoll_fromvolid(int16_t volid)
{
    if (volid <= 0)
        return nullptr;
    for (t_xpcoll *x : s_xpcoll_list)
        if (x->c_volid == volid)
            return x;
    return nullptr;
}

namespace {

bool matches(const t_xpcentry *e, t_symbol *key, t_fourcc type)
{
    return e->e_key == key && !(e->e_flags & XPCOLL_ITEM_RESOURCE) && (!type || e->e_type == type);
}

// x's name index with every entry of its list; entries are only ever added
// at the end of the list, and keep their keys. Throws when out of memory.
NameIndex &index_of(t_xpcoll *x)
{
    NameIndex &index = s_xpcoll_index[x];
    const kro_int size = linklist_getsize(x->c_entries);
    if (index.count == size)
        return index;
    void *item = nullptr;
    if (index.last)
        linklist_next(x->c_entries, index.last, &item);
    else
        item = linklist_getindex(x->c_entries, 0);
    while (item) {
        auto *e = static_cast<t_xpcentry *>(item);
        if (e->e_key)
            index.by_key[e->e_key].push_back(e);
        index.last = e;
        index.count++;
        void *next = nullptr;
        linklist_next(x->c_entries, item, &next);
        item = next;
    }
    return index;
}

}  // namespace

t_xpcentry *xpcoll_gettypenamedentry(t_xpcoll *x, t_symbol *key, t_fourcc type)
{
    if (!x || !key || !x->c_entries)
        return nullptr;
    try {
        NameIndex &index = index_of(x);
        auto found = index.by_key.find(key);
        if (found != index.by_key.end())
            for (t_xpcentry *e : found->second)
                if (matches(e, key, type))
                    return e;
        return nullptr;
    } catch (const std::bad_alloc &) {  // no memory for the index: the list, one entry after the other
        s_xpcoll_index.erase(x);
        t_xpcentry *found = nullptr;
        xpcoll_foreach(x, [&](t_xpcentry *e) {
            found = matches(e, key, type) ? e : nullptr;
            return found != nullptr;
        });
        return found;
    }
}

t_xpcentry *xpcoll_getnamedentry(t_xpcoll *x, t_symbol *key) { return xpcoll_gettypenamedentry(x, key, 0); }

kro_int xpcoll_hasname(t_xpcoll *x, t_symbol *key, t_fourcc type)
{
    return xpcoll_gettypenamedentry(x, key, type) ? 1 : 0;
}

t_xpcoll *xpcoll_fromname(t_symbol *key)
{
    for (t_xpcoll *x : s_xpcoll_list)
        if (xpcoll_getnamedentry(x, key))
            return x;
    return nullptr;
}

void xpcoll_getmatchingentries(t_xpcoll *x, t_symbol *prefix, t_xpcentry ***out, kro_int *count)
{
    *out = nullptr;
    *count = 0;
    std::vector<t_xpcentry *> found;
    size_t length = prefix ? std::strlen(prefix->s_name) : 0;
    if (!x || !prefix)
        return;
    xpcoll_foreach(x, [&](t_xpcentry *e) {
        if (e->e_key && std::strncmp(e->e_key->s_name, prefix->s_name, length) == 0)
            found.push_back(e);
        return false;
    });
    if (found.empty())
        return;
    *out = static_cast<t_xpcentry **>(sysmem_newptr(kro_int(found.size() * sizeof(t_xpcentry *))));
    if (!*out)
        return;
    std::memcpy(*out, found.data(), found.size() * sizeof(t_xpcentry *));
    *count = kro_int(found.size());
}

int16_t xpcoll_filesearch(const char *name, int16_t vol, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                          int16_t count)
{
    if (!name || s_xpcoll_list.empty())
        return -1;  // nothing open: no name to make a key of (every file lookup asks here first)
    t_symbol *key = xpcoll_key(name);
    t_xpcoll *x = vol ? xpcoll_fromvolid(vol) : xpcoll_fromname(key);
    if (!x || x->c_volid == 0)
        return -1;
    t_xpcentry *e = xpcoll_getnamedentry(x, key);
    if (!e || !typelist_included(e->e_type, types, count))
        return -1;  // a later collective holding the name is not tried
    if (outtype)
        *outtype = e->e_type;
    if (outvol)
        *outvol = x->c_volid;
    return 0;
}

int16_t xpcoll_gettype(const char *name, int16_t vol, const t_fourcc *types, int16_t count, t_fileinfo *info)
{
    t_xpcentry *e = name ? xpcoll_getnamedentry(xpcoll_fromvolid(vol), xpcoll_key(name)) : nullptr;
    if (!e || !info || !typelist_included(e->e_type, types, count))
        return -1;
    info->fi_type = e->e_type;
    info->fi_creator = 0;
    info->fi_flags = 0;
    return 0;
}

kro_int xpcoll_sourcetype(const char *ignored, int16_t vol)
{
    t_xpcoll *x = xpcoll_fromvolid(vol);
    return x && x->c_resfile ? 1 : 0;
}

t_xpcoll *xpcoll_resfile(int16_t refnum)
{
    for (t_xpcoll *x : s_xpcoll_list)
        if (refnum && x->c_resfile == refnum)
            return x;
    return nullptr;
}

int16_t xpcoll_voltoname(int16_t vol, char *name)
{
    t_xpcoll *x = xpcoll_fromvolid(vol);
    if (!x || !name)
        return -1;
    std::snprintf(name, 256, "%s", x->c_name->s_name);
    return 0;
}

//==============================================================================
// Entries.

namespace {

// Whether the entry's bytes lie within a collective of length bytes (sums
// in 64 bits: offset and size are 32-bit each); posts why not.
bool within(t_xpcoll *x, const t_xpcentry *e, t_filepos length)
{
    if (uint64_t(e->e_offset) + uint64_t(e->e_size) <= uint64_t(length) && e->e_size < uint32_t(INT32_MAX))
        return true;
    error("%s: %s: entry reaches past the end of the collective", x->c_name->s_name,
          e->e_filename ? e->e_filename->s_name : "");
    return false;
}

}  // namespace

int16_t xpcoll_openentry(t_xpcoll *x, t_xpcentry *e, t_filehandle *out)
{
    *out = nullptr;
    if (!x || !e || x->c_resfile)
        return -1;
    int16_t err = 0;
    if (x->c_path == XPCOLL_MEMORY_PATH) {
        t_filehandle file = x->c_file;
        if (!file || !file->fs_memory || !*file->fs_memory)
            return -1;
        if (!within(x, e, file->fs_length))
            return -1;
        err = sysfile_openptrsize(*file->fs_memory + file->fs_offset + e->e_offset, t_ptr_size(e->e_size), 0, out);
    } else {
        err = path_opensysfile(x->c_name->s_name, x->c_path, out, 1);
        t_filepos length = 0;
        if (!err && (err = sysfile_geteof(*out, &length)) == 0 && !within(x, e, length))
            err = -1;
        if (!err)
            err = sysfile_subfile(*out, e->e_offset, e->e_size);
        if (err && *out) {
            sysfile_close(*out);
            *out = nullptr;
        }
    }
    if (err)
        return err;
    xpcoll_reference(x);
    sysfile_setobject(*out, &x->c_obj);
    return 0;
}

int16_t xpcoll_openfile(const char *name, int16_t vol, t_filehandle *out)
{
    if (!out)
        return -1;
    *out = nullptr;
    t_xpcoll *x = xpcoll_fromvolid(vol);
    t_xpcentry *e = name ? xpcoll_getnamedentry(x, xpcoll_key(name)) : nullptr;
    return e ? xpcoll_openentry(x, e, out) : int16_t(-1);
}

t_xpcentry *xpcoll_addentry(t_xpcoll *x, const char *name, t_fourcc type, t_filehandle f, uint32_t offset)
{
    t_filepos length = 0;
    if (!x || !name || !f || sysfile_geteof(f, &length) != 0 || length > t_filepos(UINT32_MAX))
        return nullptr;
    t_xpcentry *e = xpcentry_new();
    if (!e)
        return nullptr;
    e->e_coll = x;
    e->e_offset = offset;
    e->e_size = uint32_t(length);
    e->e_filename = gensym(name);
    e->e_key = xpcoll_key(name);
    e->e_type = type;
    e->e_flags = XPCOLL_ITEM_LOAD;
    linklist_append(x->c_entries, e);
    return e;
}

//==============================================================================
// Externals.

namespace {

// An opened part of a stored bundle.
struct Part {
    t_filehandle file = nullptr;  // owned; null when absent
    ~Part()
    {
        if (file)
            sysfile_close(file);
    }
};

// Opens the entry of key in x into part: true when there was one and it opened.
bool open_part(t_xpcoll *x, const std::string &key, Part &part)
{
    t_xpcentry *e = xpcoll_getnamedentry(x, gensym(key.c_str()));
    return e && xpcoll_openentry(x, e, &part.file) == 0;
}

bool entry_exists(t_xpcoll *x, const std::string &key) { return xpcoll_getnamedentry(x, gensym(key.c_str())); }

// Copies an open entry into a new file name in folder: 0 or an error.
int16_t write_out(t_filehandle from, const char *name, int16_t folder)
{
    t_filehandle to = nullptr;
    int16_t err = path_createsysfile(name, folder, 0, &to);
    if (err)
        return err;
    err = sysfile_seteof(to, 0);
    if (!err)
        err = sysfile_spoolcopy(from, to, 0);
    sysfile_close(to);
    return err;
}

// The name without the suffixes of bundle externals.
std::string without_suffix(const char *name)
{
    char base[k_lookup_namesize];
    std::snprintf(base, sizeof base, "%s", name);
    const t_fourcc bundles[] = {k_ilax};
    fileformat_stripsuffix(base, bundles, 1);
    return base;
}

// The folders of the bundle written out: "<name>/Contents/MacOS" and, when
// wanted, "Contents/Resources". 0 or an error.
int16_t make_bundle_folders(const char *name, bool resources, int16_t *contents, int16_t *macos, int16_t *res)
{
    if (!s_xpcoll_temp_pathid)
        xpcoll_createtempfolder();
    int16_t bundle = 0;
    int16_t err = s_xpcoll_temp_pathid ? path_createnewfolder(s_xpcoll_temp_pathid, name, &bundle) : int16_t(-1);
    if (!err)
        err = path_createfolder(bundle, "Contents", contents);
    if (!err)
        err = path_createfolder(*contents, "MacOS", macos);
    if (!err && resources)
        err = path_createfolder(*contents, "Resources", res);
    return err;
}

// Writes each resfile entry (its key after the prefix names the file).
void write_resfiles(t_xpcoll *x, const std::string &prefix, const char *name, int16_t resources)
{
    t_xpcentry **found = nullptr;
    kro_int count = 0;
    xpcoll_getmatchingentries(x, gensym(prefix.c_str()), &found, &count);
    for (kro_int i = 0; i < count; i++) {
        std::string file = found[i]->e_key->s_name + prefix.size();
        if (!safe_name(file)) {
            error("%s: %s is no file name, not written out of the collective", name, found[i]->e_key->s_name);
            continue;
        }
        Part part;
        if (xpcoll_openentry(x, found[i], &part.file) == 0)
            write_out(part.file, file.c_str(), resources);
    }
    sysmem_freeptr(found);
}

}  // namespace

int16_t xpcoll_machoload(t_xpcoll *x, t_xpcentry *main, const char *key, const char *name, t_symbol *classname)
{
    Part mainpart;
    int16_t err = xpcoll_openentry(x, main, &mainpart.file);
    if (err)
        return err;
    std::string base = without_suffix(key), stem = without_suffix(name);
    if (!safe_name(name) || !safe_name(stem)) {
        error("%s: is no file name, not written out of the collective", name);
        return -1;
    }
    Part plist, executable, resource;
    if (entry_exists(x, base + "/plist") && !open_part(x, base + "/plist", plist))
        error("%s: error opening Info.plist in collective", name);
    if (!open_part(x, base + "/executable", executable))
        return -1;
    if (entry_exists(x, base + "/resource") && !open_part(x, base + "/resource", resource))
        error("%s: error opening Resource file in collective", name);
    std::string resfiles = base + "/resfile/";
    t_xpcentry **found = nullptr;
    kro_int count = 0;
    xpcoll_getmatchingentries(x, gensym(resfiles.c_str()), &found, &count);
    sysmem_freeptr(found);

    int16_t contents = 0, macos = 0, res = 0;
    err = make_bundle_folders(name, resource.file || count > 0, &contents, &macos, &res);
    if (!err)
        err = write_out(executable.file, stem.c_str(), macos);
    if (err)
        return err;
    if (plist.file)
        write_out(plist.file, "Info.plist", contents);
    if (resource.file)
        write_out(resource.file, (stem + ".rsrc").c_str(), res);
    if (count > 0)
        write_resfiles(x, resfiles, name, res);
    return external_bundleload(nullptr, name, classname->s_name, s_xpcoll_temp_pathid);
}

int16_t xpcoll_resextload(t_xpcoll *x, t_xpcentry *e, t_symbol *classname) { return 1; }

int16_t xpcoll_extload(const char *name, t_symbol *classname, int16_t path)
{
    t_xpcoll *x = path > 0 ? xpcoll_fromvolid(path) : nullptr;
    if (!x || !name || !classname)
        return -1;
    std::string key = lowercase(name);
    t_symbol *keysym = gensym(key.c_str());
    if (t_xpcentry *fragment = xpcoll_gettypenamedentry(x, keysym, k_ilaf)) {
        if (x->c_resfile)
            return xpcoll_resextload(x, fragment, classname);
        t_filehandle f = nullptr;
        int16_t err = xpcoll_openentry(x, fragment, &f);
        if (err)
            return err;
        t_handle block = nullptr;
        err = sysfile_readtohandle(f, &block);
        t_symbol *loaded = err ? nullptr : external_fragload(block, name, classname->s_name, 0, 0);
        sysfile_close(f);
        sysmem_freehandle(block);  // no fragment was loaded from it
        return err ? err : loaded ? int16_t(0) : int16_t(-1);
    }
    t_xpcentry *bundle = xpcoll_gettypenamedentry(x, keysym, k_ilax);
    return bundle ? xpcoll_machoload(x, bundle, key.c_str(), name, classname) : int16_t(-1);
}
