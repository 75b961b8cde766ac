// filekind.cpp - the registry of file kinds: kinds by name and kinds by
// mapping key ("suff_<suffix>/type_<type>"). The first kind registered for a
// suffix and type keeps it; children of a kind are chosen by the name of the
// folder holding the file. Kinds and mappings are only ever added.
// Main thread only.
#include "kro/filekind.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/fileformat.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "settings/settingshooks.h"
#include "kernel/fileformat_internal.h"
#include "settings/filekind_internal.h"

using kro_native::as_method;

namespace {

// Turns a file's name and folder into a named kind object. filekind_define and filekind_add fill
// two tables, one from kind name to object and one from a combined suffix and type key to object.
// A lookup works out the file's type and suffix, builds the same key, finds the kind and may swap
// it for one of its children. Names and keys are compared as symbol pointers, which works because
// gensym returns one symbol per text. Both tables are null until ready() has succeeded, so code
// that touches them has to go through it first.
struct t_filekind {
    // Must stay the first member: filekind_getobj hands out its address and filekind_getname casts
    // that back to the whole struct.
    t_object ob;                  // object header
    t_symbol *name;               // attribute "name"
    t_filekind *parent;           // parent kind or null; not owned
    char showextension;           // attribute "showextension", 0 at creation
    t_symbol *definedfoldername;  // attribute "definedfoldername", empty at creation
    std::vector<t_filekind *> *children;                      // child kinds; not owned
    std::vector<std::pair<t_symbol *, t_symbol *>> *pairs;    // (suffix, type) in the order added; owned
};

t_class *s_filekind_class = nullptr;                      // made on first use
std::map<t_symbol *, t_filekind *> *s_kinds = nullptr;    // kinds by name; never freed
std::vector<std::pair<t_symbol *, t_filekind *>> *s_mappings = nullptr; // mapping key -> kind, in table order

// Gives the parent's name rather than the object; a kind without a parent yields the empty symbol,
// so a successful read still holds one symbol atom.
kro_int get_parent(t_filekind *x, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc))
        return KRO_ERR_OUT_OF_MEMORY;
    atom_setsym(*av, x->parent ? x->parent->name : _common_symbols->s_empty);
    return 0;
}

// The id of the folder named name in the search path, or 0.
int16_t filekind_search_folder(t_symbol *name)
{
    int16_t path = 0;
    if (!name || !name->s_name[0])
        return 0;
    return settings_files().sysnameinpath(name->s_name, &path) == 0 ? path : 0;
}

// Searches again on each read instead of storing the id, so the answer follows the search path as
// it is now. A kind with no folder name reads as 0.
kro_int get_definedpath(t_filekind *x, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc))
        return KRO_ERR_OUT_OF_MEMORY;
    atom_setlong(*av, filekind_search_folder(x->definedfoldername));
    return 0;
}

void filekind_make_class()
{
    t_class *c = class_new("filekind", nullptr, nullptr, kro_int(sizeof(t_filekind)), nullptr, 0);
    if (!c)
        return;
    t_symbol *sym = _common_symbols->s_symbol;
    class_addattr(c, attr_offset_new("name", sym, 0, nullptr, nullptr, offsetof(t_filekind, name)));
    class_addattr(c, attribute_new("parent", sym, ATTR_FLAG_NOSET, as_method(get_parent), nullptr));
    class_addattr(c, attr_offset_new("showextension", _common_symbols->s_char, 0, nullptr, nullptr,
                                     offsetof(t_filekind, showextension)));
    class_addattr(c, attr_offset_new("definedfoldername", sym, 0, nullptr, nullptr,
                                     offsetof(t_filekind, definedfoldername)));
    class_addattr(c, attribute_new("definedpath", _common_symbols->s_long, ATTR_FLAG_NOSET, as_method(get_definedpath),
                                   nullptr));
    class_register(_common_symbols->s_nobox, c);
    s_filekind_class = c;
    s_kinds = new std::map<t_symbol *, t_filekind *>;
    s_mappings = new std::vector<std::pair<t_symbol *, t_filekind *>>;
}

// A true result means both tables exist too, since they are made together with the class. After a
// failure the pointer is still null, so the next call tries again.
bool ready()
{
    if (!s_filekind_class)
        filekind_make_class();
    return s_filekind_class != nullptr;
}

t_filekind *find_kind(t_symbol *name)
{
    if (!name || !ready())
        return nullptr;
    auto k = s_kinds->find(name);
    return k == s_kinds->end() ? nullptr : k->second;
}

// The name must not be null; the callers check it. find_kind also runs ready(), which is why the
// class pointer can be tested right after it.
t_filekind *find_or_make(t_symbol *name)
{
    if (t_filekind *k = find_kind(name))
        return k;
    auto *k = s_filekind_class ? static_cast<t_filekind *>(object_alloc(s_filekind_class)) : nullptr;
    if (!k)
        return nullptr;
    k->name = name;
    k->parent = nullptr;
    k->showextension = 0;
    k->definedfoldername = _common_symbols->s_empty;
    // object_alloc runs no C++ constructors, so the containers are held by pointer and made here;
    // the other functions use them without a null check.
    k->children = new std::vector<t_filekind *>;
    k->pairs = new std::vector<std::pair<t_symbol *, t_symbol *>>;
    (*s_kinds)[name] = k;
    return k;
}

// Suffix "txt" with type "TEXT" gives "suff_txt/type_TEXT"; an empty type gives "suff_txt/type_".
// Adding and looking up both build their keys here, so the format can only change for both at
// once.
t_symbol *mapping_key(t_symbol *suffix, t_symbol *type)
{
    std::string key = std::string("suff_") + suffix->s_name + "/type_" + type->s_name;
    return gensym(key.c_str());
}

t_filekind *find_mapping(t_symbol *key)
{
    for (auto &m : *s_mappings)
        if (m.first == key)
            return m.second;
    return nullptr;
}

// parent must not be null unless k has none either. Taking k out of the old parent's list keeps it
// in one list at a time, so a folder match cannot reach it through a former parent.
void set_parent(t_filekind *k, t_filekind *parent)
{
    if (k->parent == parent || parent == k)
        return;
    if (std::find(parent->children->begin(), parent->children->end(), k) == parent->children->end())
        parent->children->push_back(k);
    if (k->parent) {
        auto &old = *k->parent->children;
        old.erase(std::remove(old.begin(), old.end(), k), old.end());
    }
    k->parent = parent;
}

// The last component of the folder path's name, or the empty symbol.
t_symbol *folder_name(int16_t path)
{
    char name[KRO_FILENAME_MAX] = "";
    int16_t parent = 0;
    settings_files().getname(path, name, &parent);
    return gensym(name);
}

} // namespace

extern "C" {

kro_int filekind_add(t_symbol *kind, t_symbol *suffix, t_symbol *type, t_symbol *folder)
{
    if (!kind || !suffix || !type)
        return -1;
    // Runs before the duplicate test, so the path cache gets this call even for a pair that is
    // already mapped.
    settings_files().pathcache_gettypekey(type, suffix, folder ? folder : _common_symbols->s_empty);
    if (!ready())
        return -1;
    t_symbol *key = mapping_key(suffix, type);
    // A taken key counts as success even when another kind holds it. In that case the kind named
    // here is not created by this call.
    if (find_mapping(key))
        return 0;
    t_filekind *k = find_or_make(kind);
    if (!k)
        return -1;
    // The two records have to stay in step: the table serves lookups by file, the kind's own list
    // serves filekind_getfiletypes.
    s_mappings->push_back({key, k});
    k->pairs->push_back({suffix, type});
    return 0;
}

void filekind_define(void *, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av || av[0].a_type != A_SYM || !av[0].a_w.w_sym->s_name[0])
        return;
    t_filekind *k = find_or_make(av[0].a_w.w_sym);
    t_dictionary *d = dictionary_new();
    if (!k || !d) {
        object_free(d);
        return;
    }
    // The first atom was the kind's name, so parsing starts at the second. The count is limited to
    // 32767 because the callee takes 16 bits.
    attr_args_dictionary(d, int16_t(std::min<kro_int>(ac - 1, INT16_MAX)), av + 1);
    // Keys that are absent leave their fields alone, so defining a kind again changes only what is
    // given. A parent not yet known is ignored, not created, so parents have to be defined or
    // added before their children.
    t_symbol *parent = nullptr;
    if (dictionary_getsym(d, gensym("parent"), &parent) == 0)
        if (t_filekind *p = find_kind(parent))
            set_parent(k, p);
    kro_int show = 0;
    if (dictionary_getlong(d, gensym("showextension"), &show) == 0)
        k->showextension = char(show);
    t_symbol *folder = nullptr;
    if (dictionary_getsym(d, gensym("folder"), &folder) == 0)
        k->definedfoldername = folder;
    object_free(d);
    // Comes last so that it passes on the final showextension, whether just set or kept from
    // earlier.
    settings_files().pathcache_role_define(k->name, k->showextension);
}

void filekind_dump(void)
{
    post("current kind mappings:");
    if (!ready())
        return;
    for (auto &m : *s_mappings)
        post(" %s -> %s", m.first->s_name, m.second->name->s_name);
}

kro_int filekind_gettypeandsuffix(const char *name, int16_t path, t_symbol **type, t_symbol **suffix)
{
    t_fourcc code = 0;
    char text[FILEFORMAT_SUFFIX_MAX] = "";
    // With a recognised type the suffix comes from that type, and from the file name only if the
    // type has none. Otherwise the name alone supplies the suffix, and code is cleared so that the
    // type stays empty.
    if (name && fileformat_filetype(name, path, &code, nullptr, 0, 1) && code) {
        fileformat_typesuffix(name, text, &code, 1);
        if (!text[0])
            fileformat_suffix(name, text);
    } else if (name) {
        code = 0;
        fileformat_suffix(name, text);
    }
    // Only the suffix is lowered; the type keeps its case. Keys match exactly and filekind_add
    // stores suffixes as given, so a mapping must be added in lower case to be found from here.
    for (char *c = text; *c; c++)
        *c = char(std::tolower(static_cast<unsigned char>(*c)));
    t_symbol *typesym = _common_symbols->s_empty;
    if (code)
        fileformat_filetypetosym(code, &typesym);
    if (type)
        *type = typesym;
    if (suffix)
        *suffix = gensym(text);
    return 0;
}

kro_int filekind_getobj(const char *name, int16_t path, t_object **kind)
{
    if (kind)
        *kind = nullptr;
    t_symbol *type = nullptr, *suffix = nullptr;
    if (!name || !ready())
        return -1;
    filekind_gettypeandsuffix(name, path, &type, &suffix);
    t_filekind *k = find_mapping(mapping_key(suffix, type));
    if (!k)
        return -1;
    // Only direct children are tried, and the first whose folder name equals the file's folder
    // wins. Without a match the parent kind stands.
    if (!k->children->empty()) {
        t_symbol *folder = folder_name(path);
        for (t_filekind *child : *k->children)
            if (child->definedfoldername == folder) {
                k = child;
                break;
            }
    }
    if (kind)
        *kind = &k->ob;
    return 0;
}

// On -1 *kind is still filled, with "folder" when the name resolves to a folder and "file"
// otherwise, so callers can show it without testing the result.
kro_int filekind_getname(const char *name, int16_t path, t_symbol **kind)
{
    t_object *k = nullptr;
    if (filekind_getobj(name, path, &k) == 0) {
        if (kind)
            *kind = reinterpret_cast<t_filekind *>(k)->name;
        return 0;
    }
    int16_t sub = 0;
    bool folder = name && settings_files().getpath(path, name, &sub) == 0;
    if (kind)
        *kind = gensym(folder ? "folder" : "file");
    return -1;
}

kro_int filekind_getfiletypes(t_symbol *kind, kro_int *count, t_fourcc **types, char *alloc)
{
    if (count)
        *count = 0;
    if (alloc)
        *alloc = 0;
    t_filekind *k = find_kind(kind);
    if (!k)
        return -1;
    // A known kind without pairs is a success with count 0; *types is then left untouched.
    if (k->pairs->empty() || !count || !types)
        return 0;
    auto *out = static_cast<t_fourcc *>(sysmem_newptr(kro_int(k->pairs->size() * sizeof(t_fourcc))));
    if (!out)
        return -1;
    // One entry per pair, repeats included: two suffixes sharing a type yield that type twice.
    for (size_t i = 0; i < k->pairs->size(); i++)
        fileformat_symtofiletype((*k->pairs)[i].second, &out[i]);
    *types = out;
    *count = kro_int(k->pairs->size());
    // Tells the caller that the array is now theirs to free.
    if (alloc)
        *alloc = 1;
    return 0;
}

// Reads through the class attributes, so the computed "parent" and "definedpath" can be asked for
// like the stored fields.
kro_int filekind_getproperty(t_symbol *kind, t_symbol *attr, kro_int *ac, t_atom **av)
{
    t_filekind *k = find_kind(kind);
    if (!k)
        return -1;
    return object_attr_getvalueof(k, attr, ac, av);
}

} // extern "C"
