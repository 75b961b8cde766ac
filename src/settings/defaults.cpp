// defaults.cpp - object defaults: the singleton of class "defaults", bound to
// "defs", whose instance attributes named "<class>_<attribute>" are the
// entries; their definition (files, class registration), reading, changing
// with announcement, comparing, the defaults file, skins and class dumps.
//
// Invariants: an entry's name is built only when class and attribute name fit
// together in 255 bytes (a name that does not fit finds no entry; it is never
// cut short into another entry's name). An entry's value lives in its
// attribute attribute "value" (one atom; an "atomarray" object atom for
// several, owned by the entry). Factory values sit in the prototype of the
// class "defaults", where the preferences writer compares with them. Skin and
// dump names never reach outside their folders. Main thread only.

#include "kro/defaults.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>

#include "kernel/settingsfile.h"
#include "kernel/workgatehooks.h"
#include "kernel/workorigin.h"
#include "kernel/tempfile.h"
#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/hashtab.h"
#include "kro/json.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "kro/textprefs.h"
#include "settings/settingshooks.h"
#include "settings/usersettings.h"
#include "kernel/symname.h"
#include "obex/json_internal.h"
#include "settings/preferences_internal.h"
#include "settings/defaults_internal.h"
#include "obex/atomarray_internal.h"
#include "obex/attrattr_internal.h"
#include "kernel/sysfile_internal.h"

using kro_native::as_method;

// Entry names: class and attribute name with "_" between, below 256 bytes.
static constexpr size_t ENTRY_NAME_SIZE = 256;
static const char *const k_defaults_file = "defaults.krodefaults";

static t_class *s_defaults_class = nullptr;   // class "defaults"; never freed
static t_object *s_defaults = nullptr;        // the singleton; lives until the process ends
static bool s_dirty = false;                  // an entry's value changed since start-up
static t_dictionary *s_loaded = nullptr;      // the defaults file as read at start-up; freed at quit
static int16_t s_definitions_path = 0;        // "default-definitions" (0 until found)
static int16_t s_settings_path = 0;           // "default-settings" (0: none)
static bool s_settings_looked_up = false;     // "default-settings" was looked for
static kro_int s_changes = 0;                 // entries defined or values changed so far (see defaults_changecount)
static t_object *s_unadded = nullptr;         // the entry defined last while not yet in the singleton; not owned
static t_symbol *s_unadded_name = nullptr;    // its name

namespace {

// The record of the singleton: nothing beyond the header and extension table.
struct t_defaults {
    t_object ob; // object header
    void *obex;  // extension table (the entries live here)
};

} // namespace

//==============================================================================
// Names, values and atoms

// "<classname>_<attrname>", or null when it does not fit.
static t_symbol *make_entry_name(t_symbol *classname, t_symbol *attrname)
{
    t_symbol *cls = std::strcmp(classname->s_name, "newex") == 0 ? sym("newobj") : classname;
    char name[ENTRY_NAME_SIZE];
    int n = std::snprintf(name, sizeof name, "%s_%s", cls->s_name, attrname->s_name);
    return n >= 0 && size_t(n) < sizeof name ? gensym(name) : nullptr;
}

namespace {

struct SymbolPairHash {
    size_t operator()(const std::pair<t_symbol *, t_symbol *> &p) const noexcept
    {
        return std::hash<t_symbol *>()(p.first) * 31 + std::hash<t_symbol *>()(p.second);
    }
};

}  // namespace

// The entry name of a class's attribute. Every new box asks for the names of
// its class's attributes, so each thread keeps the names it made: a name
// depends on the two symbols alone.
static t_symbol *entry_name(t_symbol *classname, t_symbol *attrname)
{
    if (!classname || !attrname)
        return nullptr;
    thread_local std::unordered_map<std::pair<t_symbol *, t_symbol *>, t_symbol *, SymbolPairHash> names;
    const auto key = std::make_pair(classname, attrname);
    auto found = names.find(key);
    if (found != names.end())
        return found->second;
    return names.emplace(key, make_entry_name(classname, attrname)).first->second;
}

// 1 when both runs have the same count and every atom is equal.
static bool atoms_same(kro_int ac1, const t_atom *av1, kro_int ac2, const t_atom *av2)
{
    if (ac1 != ac2)
        return false;
    for (kro_int i = 0; i < ac1; i++)
        if (!atom_equal(&av1[i], &av2[i]))
            return false;
    return true;
}

// Frees an atom array that the getter convention allocated.
static void release(t_atom *av, const t_atom *local)
{
    if (av && av != local)
        sysmem_freeptr(av);
}

// The entry's stored value atom (in its "value"), or false when it has none.
// Read for every class default a new box lacks: the name is interned once.
static bool stored_value(t_object *entry, t_atom *value)
{
    static t_symbol *const s_value = gensym("value");
    t_atom *av = nullptr;
    kro_int ac = 0;
    if (!entry || object_attr_getvalueof(entry, s_value, &ac, &av) != KRO_ERR_NONE || ac < 1) {
        release(av, nullptr);
        return false;
    }
    *value = av[0];
    release(av, nullptr);
    return true;
}

// An atom array held in a value atom, or null.
static t_atomarray *array_of(const t_atom *value)
{
    if (atom_gettype(value) != A_OBJ)
        return nullptr;
    auto *o = static_cast<t_object *>(atom_getobj(value));
    return o && object_classname(o) == sym("atomarray") ? reinterpret_cast<t_atomarray *>(o) : nullptr;
}

// The atoms of a value in place (not owned): an atom array's own, or the atom itself.
static void value_atoms(t_atom *value, kro_int *ac, t_atom **av)
{
    if (t_atomarray *a = array_of(value)) {
        atomarray_getatoms(a, ac, av);
        return;
    }
    *ac = 1;
    *av = value;
}

// A value atom for ac atoms: the atom itself, or a new atom array (caller owns).
static void make_value(kro_int ac, const t_atom *av, t_atom *value)
{
    if (ac == 1)
        *value = av[0];
    else if (ac <= 0)
        atom_setlong(value, 0);
    else
        atom_setobj(value, atomarray_new(ac, av));
}

// A copy of a value atom for the factory values: atom arrays cloned.
static void clone_value(const t_atom *value, t_atom *out)
{
    if (t_atomarray *a = array_of(value))
        atom_setobj(out, atomarray_clone(a));
    else
        *out = *value;
}

//==============================================================================
// Folders and files

// The id of the folder named name in the search path, or 0.
static int16_t search_folder(const char *name)
{
    int16_t path = 0;
    return settings_files().sysnameinpath(name, &path) == 0 ? path : 0;
}

static int16_t definitions_folder()
{
    if (!s_definitions_path)
        s_definitions_path = search_folder("default-definitions");
    return s_definitions_path;
}

static int16_t settings_folder()
{
    if (!s_settings_looked_up) {
        s_settings_path = search_folder("default-settings");
        s_settings_looked_up = true;
    }
    return s_settings_path;
}

// A skin or dump name that stays inside its folder: no "/" and no "..".
static bool safe_name(const char *what, t_symbol *name)
{
    const char *n = name ? name->s_name : "";
    if (*n && !std::strchr(n, '/') && !std::strstr(n, ".."))
        return true;
    error("defaults %s: refused name \"%s\"", what, n);
    return false;
}

// Writes the JSON text of d into the file name of folder path through a
// temporary file renamed over it. 0 or the error.
static kro_int write_json(t_dictionary *d, const char *name, int16_t path)
{
    t_jsonwriter *writer = jsonwriter_new();
    if (!writer)
        return -1;
    t_handle h = nullptr;
    jsonwriter_writedictionary(writer, d);
    jsonwriter_getoutput(writer, &h);
    jsonwriter_detachoutput(writer, 1);
    object_free(writer);
    if (!h)
        return -1;
    const kro_int size = sysmem_handlesize(h);
    std::string text(*h, size_t(size));
    sysmem_freehandle(h);
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    return file_replacein(name, path, [&text](t_filehandle f) {
        t_ptr_size count = t_ptr_size(text.size());
        return int16_t(sysfile_write(f, &count, text.data()));
    });
}

//==============================================================================
// Entries

// The category of a class's entries.
t_symbol *defaults_category(t_symbol *classname)
{
    if (!classname)
        return _common_symbols->s_empty;
    if (classname == sym("jpatcher"))
        return sym("Patcher");
    char name[KRO_FILENAME_MAX];
    std::snprintf(name, sizeof name, "%s.svg", classname->s_name);
    int16_t vol = 0;
    t_fourcc type = 0;
    if (settings_files().locatefile_extended(name, &vol, &type, nullptr, 0) == 0)
        return gensym(name);
    return classname;
}

// Adds an attribute attribute to an entry.
static void add_attrattr(t_object *entry, const char *name, t_symbol *type, kro_int ac, t_atom *av)
{
    object_addattr_atoms(entry, name, type, 0, ac, av);
}

static void add_symbol(t_object *entry, const char *name, t_symbol *value)
{
    t_atom a;
    atom_setsym(&a, value ? value : _common_symbols->s_empty);
    add_attrattr(entry, name, _common_symbols->s_symbol, 1, &a);
}

// The entry's "label": "<label> (<class>)" when a label was given, else empty.
static t_symbol *entry_label(t_symbol *label, t_symbol *classname)
{
    if (!label)
        return _common_symbols->s_empty;
    std::string text = std::string(label->s_name) + " (" + classname->s_name + ")";
    return gensym(text.c_str());
}

extern "C" {

t_object *defaults_define(t_symbol *classname, t_symbol *attrname, t_symbol *label, t_symbol *style,
                          t_symbol *category, kro_int choicecount, t_atom *choices, t_atom *value)
{
    t_symbol *name = entry_name(classname, attrname);
    if (!name || !value || !defaults_getinstance())
        return nullptr;
    t_object *entry = attribute_new(name->s_name, _common_symbols->s_atom, 0, as_method(defaults_attr_get),
                                    as_method(defaults_attr_set));
    if (!entry)
        return nullptr;
    s_changes++;
    s_unadded = entry;
    s_unadded_name = name;
    add_attrattr(entry, "value", _common_symbols->s_atom, 1, value);
    add_symbol(entry, "label", entry_label(label, classname));
    add_symbol(entry, "style", style);
    add_symbol(entry, "classname", classname);
    add_symbol(entry, "attrname", attrname);
    if (choicecount > 0 && choices)
        add_attrattr(entry, "enumvals", _common_symbols->s_atom, choicecount, choices);
    t_symbol *cat = category && category->s_name[0] ? category : defaults_category(classname);
    add_symbol(entry, "category", cat);
    if (cat == sym("Patcher")) {
        t_atom one;
        atom_setlong(&one, 1);
        add_attrattr(entry, "category_first", _common_symbols->s_atom, 1, &one);
    }
    t_atom factory;
    clone_value(value, &factory);
    t_dictionary *prototype = dictionary_prototypefromclass(s_defaults_class);
    if (prototype) {
        if (dictionary_hasentry(prototype, name))
            dictionary_deleteentry(prototype, name);
        dictionary_appendatom(prototype, name, &factory);
    }
    return entry;
}

t_object *defaults_define_parse(const char *classname, const char *attrname, const char *label, const char *style,
                                const char *category, const char *value)
{
    if (!classname || !attrname)
        return nullptr;
    kro_int ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, value ? value : "");
    t_atom v;
    make_value(ac, av, &v);
    release(av, nullptr);
    return defaults_define(sym(classname), sym(attrname), label ? sym(label) : nullptr, style ? sym(style) : nullptr,
                           category ? sym(category) : nullptr, 0, nullptr, &v);
}

kro_int defaults_attr_get(t_object *, t_object *entry, kro_int *ac, t_atom **av)
{
    t_atom value;
    if (!ac || !av || !stored_value(entry, &value))
        return -1;
    if (t_atomarray *a = array_of(&value))
        return atomarray_copyatoms(a, ac, av);
    char alloc = 0;
    if (atom_alloc(ac, av, &alloc))
        return KRO_ERR_OUT_OF_MEMORY;
    **av = value;
    *ac = 1;
    return 0;
}

kro_int defaults_attr_set(t_object *defs, t_object *entry, kro_int ac, t_atom *av)
{
    t_atom value;
    if (!entry || !stored_value(entry, &value))
        return 0; // an entry without a value ignores the request
    if (ac < 1 || !av)
        return -1;
    auto *name = static_cast<t_symbol *>(object_method(entry, _common_symbols->s_getname));
    settings_changing(defs ? defs : s_defaults, name, ac, av);  // a document's change keeps the user's value
    kro_int oldac = 0;
    t_atom *oldav = nullptr;
    value_atoms(&value, &oldac, &oldav);
    t_defaults_change change = {defs ? defs : s_defaults,
                                oldac,
                                oldav,
                                object_attr_getsym(entry, sym("attrname")),
                                object_attr_getsym(entry, sym("classname")),
                                ac,
                                av};
    object_notify(change.sender, _common_symbols->s_defaultvaluechanged, &change);
    if (t_atomarray *a = array_of(&value)) {
        atomarray_setatoms(a, ac, av);
    } else {
        t_atom fresh;
        make_value(ac, av, &fresh);
        object_attr_setvalueof(entry, sym("value"), 1, &fresh);
    }
    if (!workorigin_current())
        s_dirty = true;  // a document's change alone leaves the file as it is
    s_changes++;
    return 0;
}

void defaults_listskinfiles(void) {}

} // extern "C"

// Updates an entry registered again from its class (label, style, category,
// a prototype object of another size).
static void update_entry(t_object *entry, t_class *c, t_object *classattr, const t_atom *protovalue)
{
    t_symbol *classname = c->c_sym;
    t_symbol *given = object_attr_getsym(classattr, _common_symbols->s_label);
    if (object_attr_getsym(entry, sym("label")) == _common_symbols->s_empty && given && given->s_name[0])
        object_attr_setsym(entry, sym("label"), entry_label(given, classname));
    t_symbol *style = object_attr_getsym(classattr, _common_symbols->s_style);
    if (style && style->s_name[0])
        object_attr_setsym(entry, sym("style"), style);
    object_attr_setsym(entry, sym("category"), defaults_category(classname));
    t_atomarray *proto = protovalue ? array_of(protovalue) : nullptr;
    t_atom value;
    if (!proto || !stored_value(entry, &value))
        return;
    t_atomarray *held = array_of(&value);
    kro_int held_size = held ? atomarray_getsize(held) : 1;
    if (atomarray_getsize(proto) != held_size) {
        t_atom fresh;
        atom_setobj(&fresh, atomarray_clone(proto));
        object_attr_setvalueof(entry, sym("value"), 1, &fresh);
        s_changes++;
    }
}

extern "C" {

void defaults_register(t_class *c, t_object *classattr)
{
    t_object *defs = defaults_getinstance();
    auto *attrname = classattr ? static_cast<t_symbol *>(object_method(classattr, _common_symbols->s_getname)) : nullptr;
    t_symbol *name = c ? entry_name(c->c_sym, attrname) : nullptr;
    if (!defs || !name)
        return;
    t_atom protovalue;
    t_dictionary *prototype = dictionary_prototypefromclass(c);
    bool has_proto = prototype && dictionary_getatom(prototype, attrname, &protovalue) == KRO_ERR_NONE;
    if (t_object *entry = object_attr_get(defs, name)) {
        if (stored_value(entry, &protovalue) || has_proto)
            update_entry(entry, c, classattr, has_proto ? &protovalue : nullptr);
        return;
    }
    if (object_attr_getlong(classattr, sym("nodefaultname")))
        return;
    t_atom value;
    if (has_proto)
        clone_value(&protovalue, &value);
    else
        atom_setlong(&value, 0);
    t_symbol *label = object_attr_get(classattr, _common_symbols->s_label)
                          ? object_attr_getsym(classattr, _common_symbols->s_label)
                          : nullptr;
    kro_int nchoices = 0;
    t_atom *choices = nullptr;
    object_attr_getvalueof(classattr, _common_symbols->s_enumvals, &nchoices, &choices);
    t_object *entry = defaults_define(c->c_sym, attrname, label, object_attr_getsym(classattr, _common_symbols->s_style),
                                      nullptr, nchoices, choices, &value);
    release(choices, nullptr);
    if (entry)
        object_addattr(defs, entry);
}

} // extern "C"

//==============================================================================
// Definition files

// One entry of a definition file, added to the singleton.
static void define_from(t_dictionary *d)
{
    t_symbol *classname = nullptr, *attrname = nullptr;
    if (dictionary_getsym(d, sym("class"), &classname) != 0 || dictionary_getsym(d, sym("attr"), &attrname) != 0)
        return;
    t_atom value;
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, sym("default"), &ac, &av) == KRO_ERR_NONE && ac > 0)
        make_value(ac, av, &value);
    else
        atom_setlong(&value, 0);
    t_symbol *label = nullptr, *style = _common_symbols->s_empty;
    if (dictionary_getsym(d, _common_symbols->s_label, &label) != 0)
        label = nullptr;
    if (dictionary_getsym(d, _common_symbols->s_style, &style) != 0)
        style = _common_symbols->s_empty;
    kro_int nchoices = 0;
    t_atom *choices = nullptr;
    dictionary_getatoms(d, _common_symbols->s_enumvals, &nchoices, &choices);
    t_object *entry = defaults_define(classname, attrname, label, style, nullptr, nchoices, choices, &value);
    if (entry)
        object_addattr(s_defaults, entry);
}

static void read_definition_file(const char *name, int16_t path)
{
    t_dictionary *d = nullptr;
    if (preferences_fromjsonfile(name, path, &d) != 0 || !d)
        return;
    kro_int count = 0;
    t_atom *items = nullptr;
    if (dictionary_getatoms(d, sym("definitions"), &count, &items) == KRO_ERR_NONE) {
        for (kro_int i = 0; i < count; i++) {
            auto *o = atom_gettype(&items[i]) == A_OBJ ? static_cast<t_object *>(atom_getobj(&items[i])) : nullptr;
            if (o && object_classname(o) == sym("dictionary"))
                define_from(reinterpret_cast<t_dictionary *>(o));
        }
    }
    object_free(d);
}

static void read_definitions()
{
    int16_t path = definitions_folder();
    _folderstate *folder = path ? settings_files().openfolder(path) : nullptr;
    if (!folder)
        return;
    char name[KRO_FILENAME_MAX];
    t_fourcc type = 0;
    while (settings_files().foldernextfile(folder, &type, name, 0))
        if (type == KRO_FOURCC('J', 'S', 'O', 'N'))
            read_definition_file(name, path);
    settings_files().closefolder(folder);
}

//==============================================================================
// Commands of the singleton

// Every entry with a factory value back to it, announced.
static t_atom *defaults_defaultdefaults(t_object *x, t_symbol *, kro_int, t_atom *)
{
    t_dictionary *prototype = dictionary_prototypefromclass(s_defaults_class);
    kro_int count = 0;
    t_symbol **keys = nullptr;
    if (!prototype || dictionary_getkeys(prototype, &count, &keys) != KRO_ERR_NONE)
        return nullptr;
    for (kro_int i = 0; i < count; i++) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        if (object_attr_get(x, keys[i]) && dictionary_getatoms(prototype, keys[i], &ac, &av) == KRO_ERR_NONE && ac)
            object_attr_setvalueof(x, keys[i], ac, av);
    }
    dictionary_freekeys(prototype, count, keys);
    return nullptr;
}

static t_atom *defaults_loadskin(t_object *x, t_symbol *, kro_int ac, t_atom *av)
{
    t_symbol *name = ac > 0 && av ? atom_getsym(av) : nullptr;
    int16_t path = settings_folder();
    if (!path || !safe_name("loadskin", name))
        return nullptr;
    std::string file = std::string(name->s_name) + ".krodefaults";
    t_dictionary *whole = nullptr, *entry = nullptr;
    preferences_restore(x, file.c_str(), sym("defaults"), path, &whole, &entry);
    object_free(whole);
    return nullptr;
}

static t_atom *defaults_saveskin(t_object *x, t_symbol *, kro_int, t_atom *)
{
    int16_t path = settings_folder();
    if (!path)
        return nullptr;
    const char *text = nullptr;
    if (settings_window().showtext("Settings Filename", "untitled", nullptr, &text) != 1 || !text)
        return nullptr;
    if (!safe_name("saveskin", sym(text)))
        return nullptr;
    std::string file = std::string(text) + ".krodefaults";
    preferences_savefile(x, sym("defaults"), file.c_str(), path, 1);
    settings_window().command_invalidate(sym("loadskin"), nullptr, nullptr);
    return nullptr;
}

// One atom as a plain value, more as an array.
static void append_value(t_dictionary *d, t_symbol *key, kro_int ac, t_atom *av)
{
    if (ac == 1)
        dictionary_appendatom(d, key, av);
    else
        dictionary_appendatoms(d, key, ac, av);
}

// The dump of one class attribute with a "defaultname" value, or null.
static t_dictionary *dump_entry(t_class *c, t_symbol *attrname)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (class_attr_attr_getvalueof(c, attrname, _common_symbols->s_defaultname, &ac, &av) != 0 || ac < 1) {
        release(av, nullptr);
        return nullptr;
    }
    t_dictionary *d = dictionary_new();
    append_value(d, sym("default"), ac, av);
    release(av, nullptr);
    dictionary_appendsym(d, sym("class"), c->c_sym);
    dictionary_appendsym(d, sym("attr"), attrname);
    for (t_symbol *key : {_common_symbols->s_label, _common_symbols->s_style, _common_symbols->s_enumvals}) {
        ac = 0;
        av = nullptr;
        if (class_attr_attr_getvalueof(c, attrname, key, &ac, &av) == 0 && ac > 0) {
            if (key == _common_symbols->s_enumvals)
                dictionary_appendatoms(d, key, ac, av);
            else
                append_value(d, key, ac, av);
        }
        release(av, nullptr);
    }
    return d;
}

static void defaults_dumpclass(t_object *, t_symbol *classname, t_symbol *name_space)
{
    t_symbol *ns = name_space && name_space->s_name[0] ? name_space : _common_symbols->s_box;
    t_class *c = classname ? class_findbyname(ns, classname) : nullptr;
    if (!c) {
        error("defaults dump: unknown class %s", classname ? classname->s_name : "");
        return;
    }
    int16_t path = definitions_folder();
    if (!path) {
        error("defaults dump: no default-definitions folder");
        return;
    }
    if (!safe_name("dump", classname))
        return;
    kro_int count = 0;
    t_symbol **names = nullptr;
    if (!c->c_attributes || hashtab_getkeys(c->c_attributes, &count, &names) != KRO_ERR_NONE)
        return;
    t_dictionary *whole = dictionary_new();
    t_atomarray *list = atomarray_new(0, nullptr);
    for (kro_int i = 0; i < count; i++)
        if (t_dictionary *d = dump_entry(c, names[i])) {
            t_atom a;
            atom_setobj(&a, d);
            atomarray_appendatom(list, &a);
        }
    sysmem_freeptr(names);
    if (atomarray_getsize(list) > 0) {
        dictionary_appendatomarray(whole, sym("definitions"), reinterpret_cast<t_object *>(list));
        std::string file = std::string(classname->s_name) + ".krodefines";
        // The defaults folder is the user's: a document's work writes nothing there.
        if (!kro_upcall(kro_workgatehooks.refuses, "defaults dump", file.c_str(), "written")) {
            kro_int err = write_json(whole, file.c_str(), path);
            if (err)
                sysfile_posterror_writing(int(err), file.c_str());
        }
    } else {
        object_free(list);
    }
    object_free(whole);
}

// The inspector's questions: each fills its out-arguments and answers 0.
static kro_int inspector_title(t_object *, t_symbol **title)
{
    if (title)
        *title = sym("Object Defaults");
    return 0;
}
static kro_int inspector_color(t_object *, double *r, double *g, double *b, double *a)
{
    if (r && g && b && a) {
        *r = *g = *b = 0.9;
        *a = 1.0;
    }
    return 0;
}
// rect: the inspector's rectangle, four doubles (x, y, width, height).
static kro_int inspector_rect(t_object *, double *rect)
{
    if (rect) {
        rect[2] = 500;
        rect[3] = 400;
    }
    return 0;
}
static kro_int inspector_tabheight(t_object *, double *h)
{
    if (h)
        *h = 30;
    return 0;
}
static kro_int inspector_clueclass(t_object *, t_symbol **s)
{
    if (s)
        *s = sym("defaults");
    return 0;
}
static kro_int inspector_toolbarid(t_object *, t_symbol **s)
{
    if (s)
        *s = sym("defaultswindow");
    return 0;
}
static kro_int inspector_customize(t_object *, t_object *inspector)
{
    if (inspector)
        object_attr_setlong(inspector, sym("name_width"), 240);
    return 0;
}
static kro_int command_enable(t_object *, t_symbol *) { return 1; }

static void *defaults_new(void) { return object_alloc(s_defaults_class); }

// The singleton attaches to itself; what it hears needs no answer.
static kro_int defaults_notify(t_object *, t_symbol *, t_symbol *, void *, void *) { return 0; }

static void make_class(void)
{
    t_class *c = class_new("defaults", as_method(defaults_new), nullptr, kro_int(sizeof(t_defaults)), nullptr, 0);
    if (!c)
        return;
    class_obexoffset_set(c, kro_int(offsetof(t_defaults, obex)));
    class_addmethod(c, as_method(inspector_title), "inspector_title", A_CANT, 0);
    class_addmethod(c, as_method(inspector_color), "inspector_color", A_CANT, 0);
    class_addmethod(c, as_method(inspector_rect), "inspector_rect", A_CANT, 0);
    class_addmethod(c, as_method(inspector_clueclass), "inspector_clueclass", A_CANT, 0);
    class_addmethod(c, as_method(inspector_tabheight), "inspector_tabheight", A_CANT, 0);
    class_addmethod(c, as_method(inspector_toolbarid), "inspector_toolbarid", A_CANT, 0);
    class_addmethod(c, as_method(inspector_customize), "inspector_customize", A_CANT, 0);
    class_addmethod(c, as_method(command_enable), "command_enable", A_CANT, 0);
    class_addmethod(c, as_method(defaults_notify), "notify", A_CANT, 0);
    class_addmethod(c, as_method(defaults_dumpclass), "dumpclass", A_SYM, A_DEFSYM, 0);
    class_addmethod(c, as_method(defaults_loadskin), "loadskin", A_GIMME, 0);
    class_addmethod(c, as_method(defaults_saveskin), "saveskin", A_GIMME, 0);
    class_addmethod(c, as_method(defaults_defaultdefaults), "defaultdefaults", A_GIMME, 0);
    class_register(_common_symbols->s_nobox, c);
    s_defaults_class = c;
}

//==============================================================================
// The singleton, start-up and quit

// The entry of an object's class and attribute, or null.
static t_object *entry_for(t_symbol *classname, t_symbol *attrname)
{
    t_object *defs = defaults_getinstance();
    t_symbol *name = entry_name(classname, attrname);
    return defs && name ? object_attr_get(defs, name) : nullptr;
}

// The entry's atoms in the getter convention (allocated when *av is null).
static kro_int entry_value(t_symbol *classname, t_symbol *attrname, kro_int *ac, t_atom **av)
{
    t_object *defs = defaults_getinstance();
    t_symbol *name = entry_name(classname, attrname);
    if (!entry_for(classname, attrname))
        return -1;
    kro_int err = object_attr_getvalueof(defs, name, ac, av);
    return err == KRO_ERR_NONE && *ac > 0 ? 0 : -1;
}

// The default an attribute declares for itself, as the entry made for it
// from its class would hold it: the attribute's "defaultname" value, unless
// it also has a plain "default" or is marked "nodefaultname". Allocated in
// the getter convention (*av null on entry).
static kro_int builtin_default(t_object *obj, t_symbol *attrname, kro_int *ac, t_atom **av)
{
    if (!obj || !attrname || !object_attr_attr_get(obj, attrname, _common_symbols->s_defaultname))
        return -1;
    if (object_attr_attr_get(obj, attrname, _common_symbols->s_default) ||
        object_attr_attr_getlong(obj, attrname, sym("nodefaultname")) != 0)
        return -1;
    release(*av, nullptr);
    *ac = 0;
    *av = nullptr;
    kro_int err = object_attr_attr_getvalueof(obj, attrname, _common_symbols->s_defaultname, ac, av);
    return err == KRO_ERR_NONE && *ac > 0 ? 0 : -1;
}

// The singleton's entries are its attributes, one for every class attribute
// with a default name and every definition; a new box asks for one per class
// default it lacks, mostly for entries that do not exist. The attribute table
// an object gets with its first attribute has a few slots for a few
// attributes, so the singleton is given one sized for its entries.
static void own_entry_table(t_object *x)
{
    constexpr kro_int k_entry_slots = 1021;
    t_hashtab *table = hashtab_new(k_entry_slots);
    if (table && object_obex_store(x, _common_symbols->s_attributes, &table->ob) != KRO_ERR_NONE)
        object_free(table);
}

extern "C" {

t_object *defaults_getinstance(void)
{
    if (s_defaults)
        return s_defaults;
    if (!s_defaults_class)
        make_class();
    if (!s_defaults_class)
        return nullptr;
    auto *x = static_cast<t_object *>(defaults_new());
    if (!x)
        return nullptr;
    own_entry_table(x);
    x = object_register(_common_symbols->s_nobox, symbol_unique(), x);
    object_attach_byptr(x, x);
    sym("defs")->s_thing = x;
    s_defaults = x;
    return x;
}

void defaults_startup(void)
{
    t_object *defs = defaults_getinstance();
    if (!defs)
        return;
    read_definitions();
    int16_t path = 0;
    if (preferences_path("", 1, &path) != 0)
        return;
    t_dictionary *entry = nullptr;
    char native[KRO_PATH_MAX];
    if (preferences_restore(defs, k_defaults_file, sym("defaults"), path, &s_loaded, &entry) != 0 &&
        settings_files().tonativename(path, k_defaults_file, native) == 0)
        settingsfile_keep(native, k_defaults_file);  // a change of a default writes the file again
    // Any value loaded, also one naming no entry, has the file written again at quit.
    if (entry && dictionary_getentrycount(entry) > 0)
        s_dirty = true;
}

kro_int defaults_shutdown(void)
{
    kro_int err = 0;
    if (s_defaults && s_dirty) {
        int16_t path = 0;
        err = preferences_path("", 1, &path);
        if (err == 0)
            err = preferences_savefile(s_defaults, sym("defaults"), k_defaults_file, path, 3);
    }
    object_free(s_loaded);
    s_loaded = nullptr;
    return err;
}

kro_int defaults_changecount(void)
{
    // A defined entry is added to the singleton by its caller: until it is
    // there, every call counts as a change, so that nothing read before it
    // is added is kept.
    if (s_unadded) {
        if (!s_defaults || object_attr_get(s_defaults, s_unadded_name) == s_unadded)
            s_unadded = nullptr;
        s_changes++;
    }
    return s_changes;
}

kro_int defaults_getatom(t_symbol *classname, t_symbol *attrname, t_atom *a)
{
    t_atom local[1];
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (!a || entry_value(classname, attrname, &ac, &av) != 0) {
        release(av, local);
        return -1;
    }
    *a = av[0];
    release(av, local);
    return 0;
}

kro_int defaults_getvalueatom(t_symbol *classname, t_symbol *attrname, t_atom *a)
{
    // Asked for every new box: no singleton yet means no entries, so none is made here.
    t_symbol *name = s_defaults ? entry_name(classname, attrname) : nullptr;
    return a && name && stored_value(object_attr_get(s_defaults, name), a) ? 0 : -1;
}

kro_int defaults_attr_getvalueof(t_object *obj, t_symbol *attrname, kro_int *ac, t_atom **av, char *alloc)
{
    if (alloc)
        *alloc = 0;
    if (!obj || !ac || !av)
        return -1;
    t_atom *given = *av;
    kro_int err = entry_value(object_classname(obj), attrname, ac, av);
    if (alloc && *av && *av != given)
        *alloc = 1;
    return err;
}

void defaults_setdefaultvalue(t_object *obj, const t_defaults_change *change)
{
    if (!obj || !change || !change->attrname)
        return;
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(obj, change->attrname, &ac, &av) == KRO_ERR_NONE &&
        atoms_same(ac, av, kro_int(change->oldac), change->oldav))
        object_attr_setvalueof(obj, change->attrname, kro_int(change->newac), change->newav);
    release(av, nullptr);
}

kro_int defaults_comparevalue(t_object *obj, t_symbol *attrname)
{
    kro_int dac = 0, oac = 0;
    t_atom *dav = nullptr, *oav = nullptr;
    char alloc = 0;
    bool found = defaults_attr_getvalueof(obj, attrname, &dac, &dav, &alloc) == 0 ||
                 builtin_default(obj, attrname, &dac, &dav) == 0;
    bool same = found && object_attr_getvalueof(obj, attrname, &oac, &oav) == KRO_ERR_NONE &&
                atoms_same(dac, dav, oac, oav);
    release(dav, nullptr);
    release(oav, nullptr);
    return same ? 1 : 0;
}

} // extern "C"
