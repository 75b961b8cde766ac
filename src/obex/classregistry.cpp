// classregistry.cpp - name spaces of classes, registering and finding classes
// by name, loading the external that defines a class, and obex_init, the
// start of the object kernel.
//
// Invariant: _class_namespace maps each name-space symbol to its class table
// (class name -> class record, stored as plain data); tables and entries are
// never removed, so a class found once stays valid for the process. Before
// obex_init there are no name spaces: registering fails and lookups find
// nothing. Everything here runs on the main thread.
#include "obex/classregistry.h"

#include <cctype>
#include <chrono>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>

#include "kernel/pathhooks.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/fileformat.h"
#include "kro/hashtab.h"
#include "kro/kutils.h"
#include "kro/linklist.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/obextester.h"
#include "kro/quickmap.h"
#include "kro/symobject.h"
#include "kro/strings.h"
#include "kro/refpage.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/kroglobals.h"
#include "kernel/debughooks.h"
#include "kernel/graphicshooks.h"
#include "kernel/settingsupcalls.h"
#include "kernel/fileformat_internal.h"
#include "obex/obex_internal.h"
#include "obex/class_internal.h"
#include "kernel/kutils_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/linklist_internal.h"
#include "obex/attr_internal.h"
#include "obex/hashtab_internal.h"
#include "obex/dictionary_internal.h"
#include "obex/atomarray_internal.h"
#include "obex/kstring_internal.h"
#include "obex/quickmap_internal.h"
#include "obex/objmethod_internal.h"
#include "obex/objnew_internal.h"
#include "obex/obextester_internal.h"
#include "obex/attrargs_internal.h"
#include "obex/symobject_internal.h"

std::atomic<kro_int> _obex_init{0};

t_symbol *ps_object_clone = nullptr;
t_symbol *ps_stdargs = nullptr;
t_symbol *ps_namespace = nullptr;
t_symbol *ps_filevolume = nullptr;

// Name-space symbol -> class table; made by obex_init, never freed.
static t_hashtab *_class_namespace = nullptr;
// Number of class_load calls (tests read it to see that nothing was loaded).
static std::atomic<kro_int> s_class_load_attempts{0};
// Number of classes registered (the case-free index is rebuilt after each).
static std::atomic<kro_int> s_registrations{0};

// Bytes of the name copy used for the suffix retry.
static constexpr size_t kNameBufferSize = 512;

// The file types of externals, whose suffix a class name may carry.
static const t_fourcc kExternalTypes[] = {KRO_FOURCC('i', 'L', 'a', 'X'), KRO_FOURCC('i', 'L', 'a', 'F')};
// The file types a class name is searched among: externals, then patchers.
static const t_fourcc kLoadableTypes[] = {KRO_FOURCC('i', 'L', 'a', 'X'), KRO_FOURCC('i', 'L', 'a', 'F'),
                                          KRO_FOURCC('J', 'S', 'O', 'N'), KRO_FOURCC('k', 'r', 'o', 'b'),
                                          KRO_FOURCC('T', 'E', 'X', 'T')};

static t_symbol *name_space_or_nobox(t_symbol *name_space)
{
    return name_space ? name_space : _common_symbols->s_nobox;
}

//==============================================================================
// Name spaces.

struct _hashtab *class_namespace_fromsym(t_symbol *name_space)
{
    if (!_class_namespace)
        return nullptr;
    name_space = name_space_or_nobox(name_space);
    t_object *table = nullptr;
    if (hashtab_lookup(_class_namespace, name_space, &table) == KRO_ERR_NONE && table)
        return reinterpret_cast<t_hashtab *>(table);
    t_hashtab *made = hashtab_new(0);
    if (!made)
        return nullptr;
    hashtab_store(_class_namespace, name_space, reinterpret_cast<t_object *>(made));
    return made;
}

static t_class *namespace_lookup(t_hashtab *table, t_symbol *name)
{
    t_object *c = nullptr;
    if (!table || !name || hashtab_lookup(table, name, &c) != KRO_ERR_NONE)
        return nullptr;
    return reinterpret_cast<t_class *>(c);
}

kro_int class_namespace_getclassnames(t_symbol *name_space, kro_int *kc, t_symbol ***kv)
{
    t_hashtab *table = class_namespace_fromsym(name_space);
    if (!table)
        return KRO_ERR_GENERIC;
    return hashtab_getkeys(table, kc, kv);
}

//==============================================================================
// Registering.

// Builds the class's prototype dictionary from the defaults its attributes
// declare: an attribute with a plain "default" enters under its own name with
// that value; one with a "defaultname" enters with that value and is also
// registered with the object defaults. Entries the class put into its
// prototype itself stay. No prototype is made for a class without defaults.
void class_buildprototype(t_class *c)
{
    if (!c || !c->c_attributes)
        return;
    kro_int count = 0;
    t_symbol **names = nullptr;
    if (hashtab_getkeys(c->c_attributes, &count, &names) != KRO_ERR_NONE)
        return;
    for (kro_int i = 0; i < count; i++) {
        t_object *attr = nullptr;
        if (hashtab_lookup(c->c_attributes, names[i], &attr) != KRO_ERR_NONE || !attr)
            continue;
        t_symbol *which = object_attr_get(attr, _common_symbols->s_default) ? _common_symbols->s_default
                          : object_attr_get(attr, _common_symbols->s_defaultname) ? _common_symbols->s_defaultname
                                                                                   : nullptr;
        if (!which)
            continue;
        t_dictionary *prototype = dictionary_prototypefromclass(c);
        if (prototype && !dictionary_hasentry(prototype, names[i]))
            dictionary_appendattribute(prototype, names[i], which, attr);
        if (which == _common_symbols->s_defaultname)
            kro_upcall(kro_settingsupcalls.defaults_register, c, attr);
    }
    sysmem_freeptr(names);
}

// Puts the class's tables in read-only mode (no per-list locking) and takes
// its methods table from the extra table.
static void class_freeze_tables(t_class *c)
{
    if (c->c_attributes) {
        class_buildprototype(c);
        hashtab_readonly(c->c_attributes, 1);
    }
    if (c->c_extra) {
        hashtab_readonly(c->c_extra, 1);
        t_hashtab *methods = static_cast<t_hashtab *>(class_extra_lookup(c, _common_symbols->s_methods));
        if (methods) {
            hashtab_readonly(methods, 1);
            c->c_methods = methods;
        }
    }
}

kro_int class_register(t_symbol *name_space, t_class *c)
{
    if (!c)
        return KRO_ERR_INVALID_PTR;
    if (!_class_namespace)
        return KRO_ERR_GENERIC;
    name_space = name_space_or_nobox(name_space);
    class_freeze_tables(c);
    if (!(c->c_flags & CLASS_FLAG_BOX) && name_space != _common_symbols->s_box)
        return class_doregister(name_space, c);
    c->c_flags |= CLASS_FLAG_BOX;
    class_addmethod(c, fn_cast<method>(&object_sendbox), "sendbox", A_GIMME, 0);
    box_class_register(c);  // a taken name is ignored for box classes
    return KRO_ERR_NONE;
}

// Records the name space a (non-alias) class was registered in and the path
// of the file being installed.
static void class_record_origin(t_class *c, t_symbol *name_space)
{
    t_symbol *old = static_cast<t_symbol *>(class_extra_lookup(c, ps_namespace));
    if (old) {
        post("warning duplicate class registration for %s (was %s, registering %s)", c->c_sym->s_name,
             old->s_name, name_space->s_name);
        hashtab_chuckkey(c->c_extra, ps_namespace);
    }
    class_extra_storeflags(c, ps_namespace, name_space, LINKLIST_FLAG_DATA);
    int16_t path = install_loadingpath();
    if (path)
        class_setpath(c, path);
}

kro_int class_doregister(t_symbol *name_space, t_class *c)
{
    if (!c)
        return KRO_ERR_INVALID_PTR;
    name_space = name_space_or_nobox(name_space);
    t_hashtab *table = class_namespace_fromsym(name_space);
    if (!table)
        return KRO_ERR_GENERIC;
    if (namespace_lookup(table, c->c_sym))
        return KRO_ERR_DUPLICATE;
    if (g_kro_debug)
        post("registering class %s in %s", c->c_sym->s_name, name_space->s_name);
    hashtab_storeflags(table, c->c_sym, reinterpret_cast<t_object *>(c), LINKLIST_FLAG_DATA);
    s_registrations++;
    if (!(c->c_flags & CLASS_FLAG_ALIAS))
        class_record_origin(c, name_space);
    // Box classes are announced to the reference-page store once that store
    // exists (object_refpage_get_class_info_fromclassname).
    return KRO_ERR_NONE;
}

kro_int class_alias(t_class *c, t_symbol *aliasname)
{
    if (!c || !aliasname)
        return KRO_ERR_INVALID_PTR;
    t_class *copy = static_cast<t_class *>(sysmem_newptr(sizeof(t_class)));
    if (!copy)
        return KRO_ERR_GENERIC;
    *copy = *c;  // shares the method list, the constructor entry and the tables
    copy->c_sym = aliasname;
    copy->c_flags |= CLASS_FLAG_ALIAS;
    t_symbol *name_space = (copy->c_flags & CLASS_FLAG_BOX) ? _common_symbols->s_box : _common_symbols->s_nobox;
    kro_int result = class_doregister(name_space, copy);
    if (result != KRO_ERR_NONE)
        sysmem_freeptr(copy);  // nothing refers to an unregistered copy
    return result;
}

//==============================================================================
// Finding classes.

// Looks name up, then the name with an external's suffix removed. A name too
// long for the buffer is not retried: a cut name could be another class's.
static t_class *lookup_with_suffix_retry(t_hashtab *table, t_symbol *name)
{
    t_class *c = namespace_lookup(table, name);
    if (c || !name)
        return c;
    if (std::strlen(name->s_name) >= kNameBufferSize)
        return nullptr;
    char stripped[kNameBufferSize];
    strncpy_zero(stripped, name->s_name, kNameBufferSize);
    fileformat_stripsuffix(stripped, kExternalTypes, 2);
    if (std::strcmp(stripped, name->s_name) == 0)
        return nullptr;
    return namespace_lookup(table, gensym(stripped));
}

t_class *class_getifloaded(t_symbol *name_space, t_symbol *classname)
{
    if (!classname)
        return nullptr;
    return lookup_with_suffix_retry(class_namespace_fromsym(name_space), classname);
}

// The first class of the table whose name equals the text regardless of case.
static t_class *lookup_casefree_walk(t_hashtab *table, t_symbol *name)
{
    kro_int count = 0;
    t_symbol **keys = nullptr;
    if (!table || hashtab_getkeys(table, &count, &keys) != KRO_ERR_NONE)
        return nullptr;
    t_class *found = nullptr;
    for (kro_int i = 0; i < count && !found; i++) {
        t_class *c = namespace_lookup(table, keys[i]);
        if (c && class_symcompare_casefree(c, name))
            found = c;
    }
    sysmem_freeptr(keys);
    return found;
}

// The text with each byte lowered as the case-free comparison lowers it.
static std::string folded(const char *text)
{
    std::string out(text);
    for (char &ch : out)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return out;
}

namespace {

// A class table's classes by folded name, as of a count of registrations; a
// folded name that several classes share maps to null (the walk picks the
// first of them).
struct CasefreeIndex {
    kro_int built_at = -1;
    std::unordered_map<std::string, t_class *> classes;
};

}  // namespace

// Every name asked for that is no class (an abstraction's, for instance) is
// looked for regardless of case, which would walk the whole table each time:
// each thread keeps an index of the table until a class is registered.
static t_class *lookup_casefree(t_hashtab *table, t_symbol *name)
{
    if (!table || !name)
        return nullptr;
    thread_local std::unordered_map<t_hashtab *, CasefreeIndex> indexes;
    CasefreeIndex &index = indexes[table];
    kro_int registrations = s_registrations.load();
    if (index.built_at != registrations) {
        index.classes.clear();
        kro_int count = 0;
        t_symbol **keys = nullptr;
        if (hashtab_getkeys(table, &count, &keys) != KRO_ERR_NONE)
            return lookup_casefree_walk(table, name);
        for (kro_int i = 0; i < count; i++) {
            t_class *c = namespace_lookup(table, keys[i]);
            if (!c || !c->c_sym)
                continue;
            auto [it, fresh] = index.classes.try_emplace(folded(c->c_sym->s_name), c);
            if (!fresh)
                it->second = nullptr;
        }
        sysmem_freeptr(keys);
        index.built_at = registrations;
    }
    auto found = index.classes.find(folded(name->s_name));
    if (found == index.classes.end())
        return nullptr;
    return found->second ? found->second : lookup_casefree_walk(table, name);
}

t_class *class_getifloaded_casefree(t_symbol *name_space, t_symbol *classname)
{
    if (!classname)
        return nullptr;
    t_class *c = class_getifloaded(name_space, classname);
    if (c)
        return c;
    t_hashtab *table = class_namespace_fromsym(name_space);
    c = lookup_casefree(table, classname);
    if (c || std::strlen(classname->s_name) >= kNameBufferSize)
        return c;
    char stripped[kNameBufferSize];
    strncpy_zero(stripped, classname->s_name, kNameBufferSize);
    fileformat_stripsuffix(stripped, kExternalTypes, 2);
    if (std::strcmp(stripped, classname->s_name) == 0)
        return nullptr;
    return lookup_casefree(table, gensym(stripped));
}

// Whether the object creator makes objects of this name itself (a built-in
// box creator): then no file is searched for it.
static bool creator_makes(t_symbol *name)
{
    t_class *creator = object_class(g_kro_qnewobj);
    return creator && class_fastmess(creator, name);
}

// Whether name, asked for in name_space, must never be loaded from a file.
static bool never_loaded(t_symbol *name_space, t_symbol *name)
{
    if (name_space && name_space != _common_symbols->s_box)
        return false;
    return name == _common_symbols->s_patcher || name == _common_symbols->s_p || creator_makes(name);
}

typedef t_class *(*t_class_lookup)(t_symbol *name_space, t_symbol *classname);

static t_class *find_or_load(t_symbol *name_space, t_symbol *classname, t_class_lookup lookup)
{
    if (!classname)
        return nullptr;
    t_class *c = lookup(name_space, classname);
    if (c || never_loaded(name_space, classname))
        return c;
    if (class_load(classname) != 0)
        return nullptr;
    return lookup(name_space, classname);
}

t_class *class_findbyname(t_symbol *name_space, t_symbol *classname)
{
    return find_or_load(name_space, classname, class_getifloaded);
}

t_class *class_findbyname_casefree(t_symbol *name_space, t_symbol *classname)
{
    return find_or_load(name_space, classname, class_getifloaded_casefree);
}

static bool is_external_type(t_fourcc type)
{
    return type == kExternalTypes[0] || type == kExternalTypes[1];
}

kro_int class_load(t_symbol *classname)
{
    return class_load_find(classname, kLoadableTypes, int16_t(std::size(kLoadableTypes)), nullptr);
}

kro_int class_load_find(t_symbol *classname, const t_fourcc *types, int16_t count, t_class_loadfind *find)
{
    if (find)
        find->found = false;
    if (!classname)
        return KRO_ERR_GENERIC;
    s_class_load_attempts++;
    char filename[kNameBufferSize];
    nametab_filename(filename, classname);
    int16_t path = 0;
    t_fourcc type = 0;
    if (kro_upcall_or(-1, kro_pathhooks.locatefile_extended, filename, &path, &type, types, count) != 0)
        return KRO_ERR_GENERIC;
    if (!is_external_type(type)) {
        // A patcher of that name is not a class; the caller may open it.
        if (find) {
            static_assert(sizeof find->filename == kNameBufferSize);
            std::memcpy(find->filename, filename, sizeof find->filename);
            find->path = path;
            find->type = type;
            find->found = true;
        }
        return KRO_ERR_GENERIC;
    }
    t_symbol *objectname = nullptr;
    nametab_objectname(filename, &objectname);
    return kro_upcall_or(-1, kro_pathhooks.external_load, filename, path, objectname);
}

kro_int class_load_attempts(void) { return s_class_load_attempts.load(); }

//==============================================================================
// Name space and file of a class.

t_symbol *class_namespace(t_class *c)
{
    t_symbol *name_space = static_cast<t_symbol *>(class_extra_lookup(c, ps_namespace));
    return name_space ? name_space : ps_;
}

t_symbol *object_namespace(void *x) { return class_namespace(object_class(x)); }

kro_int class_setpath(t_class *c, int16_t path)
{
    if (!c || !ps_filevolume)
        return KRO_ERR_GENERIC;
    if (!path) {
        if (c->c_extra)
            hashtab_chuckkey(c->c_extra, ps_filevolume);
        return KRO_ERR_NONE;
    }
    // The id itself is the stored value (plain data, never a pointer).
    void *value = reinterpret_cast<void *>(static_cast<kro_word>(path));
    return class_extra_storeflags(c, ps_filevolume, value, LINKLIST_FLAG_DATA) == KRO_ERR_NONE ? KRO_ERR_NONE
                                                                                                 : KRO_ERR_GENERIC;
}

int16_t class_getpath(t_class *c)
{
    return static_cast<int16_t>(reinterpret_cast<kro_word>(class_extra_lookup(c, ps_filevolume)));
}

kro_int class_isexternal(t_class *c) { return class_getpath(c) != 0 ? 1 : 0; }

kro_int classname_isexternal(t_symbol *classname)
{
    return class_isexternal(class_getifloaded(_common_symbols->s_box, classname));
}

int16_t classname_getpath(t_symbol *classname)
{
    return class_getpath(class_getifloaded(_common_symbols->s_box, classname));
}

kro_int class_symcompare(t_class *c, t_symbol *name) { return c && name && c->c_sym == name ? 1 : 0; }

kro_int class_symcompare_casefree(t_class *c, t_symbol *name)
{
    if (!c || !name || !c->c_sym)
        return 0;
    return stringcasecmp(c->c_sym->s_name, name->s_name) == 0 ? 1 : 0;
}

//==============================================================================
// Freeing.

kro_int class_free(t_class *c)
{
    if (!c)
        return KRO_ERR_INVALID_PTR;
    kro_methods_changed();
    sysmem_freeptr(c->c_messlist);
    class_messlist_release(c);
    if (c->c_attributes)
        object_free(c->c_attributes);
    if (c->c_extra)
        object_free(c->c_extra);
    sysmem_freeptr(c);
    return KRO_ERR_NONE;
}

//==============================================================================
// The start of the object kernel.

static void obex_symbols_init(void)
{
    ps_object_clone = gensym("object_clone");
    ps_stdargs = gensym("stdargs");
    ps_namespace = gensym("namespace");
    ps_filevolume = gensym("filevolume");
    // "default", "methods", "all" and "time" are common symbols already.
}

// Seeds the random numbers from the clock and draws one.
static void obex_random_init(void)
{
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    rand_setseed(static_cast<kro_int>(static_cast<uint64_t>(now) & 0x7FFFFFFF));
    rerand();
}

// The container classes exist before the name spaces do (the tables are
// made of them), so they are registered here, once the name spaces exist.
static void obex_register_containers(void)
{
    class_register(_common_symbols->s_nobox, linklist_class());
    class_register(_common_symbols->s_nobox, hashtab_class());
    class_register(_common_symbols->s_nobox, hashtab_entry_class());
}

kro_int obex_init(void)
{
    if (_obex_init.exchange(1))
        return KRO_ERR_NONE;
    obex_random_init();
    class_static_entries_init();
    obex_symbols_init();
    linklist_init();
    hashtab_init();
    _class_namespace = hashtab_new(0);
    if (!_class_namespace) {
        error("couldn't make class namespace");
        return KRO_ERR_GENERIC;
    }
    obex_register_containers();
    atomarray_init();
    class_register(_common_symbols->s_nobox, atomarray_class());
    reg_object_init();  // the registry; it reports its own failure
    method_object_init();
    object_reference_init();
    string_initclass();
    class_register(_common_symbols->s_nobox, string_class());
    dictionary_initclass();
    class_register(_common_symbols->s_nobox, dictionary_class());
    class_register(_common_symbols->s_nobox, dictionary_entry_class());
    attr_init();  // the attribute classes
    attr_filter_init();  // the attribute filter classes (after attr_init: their settings are attributes)
    obex_tester_init();
    kro_upcall(kro_graphicshooks.sketch_init);  // "sketch", "sketch_image" and the stroke classes
    object_refpage_init();
    // The class set-up of later modules (sketch, the reference-page store,
    // pictures) joins here, in that order around quick maps and symbol objects;
    // the file object "obfile" is made by the start-up step after this one.
    quickmap_initclass();
    symobject_initclass();
    kro_upcall(kro_debughooks.parameter_init);
    return KRO_ERR_NONE;
}

void obex_shutdown(void)
{
    object_refpage_free();
    kro_upcall(kro_debughooks.parameter_free);
}
