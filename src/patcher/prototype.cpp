// prototype.cpp - object prototypes (boxes saved with their settings under a
// name, in the folder "object-prototypes" with a sub-folder per box class),
// the prototype file of one box (".kroproto"), and the "kro" object's list of
// keyboard shortcuts.
//
// Invariants: within one class a prototype name occurs once, and a
// ".kroproto" file wins over an older file of the same name. The prototype
// folder leaves the search path once read, so prototype files are never
// taken for abstractions. Main thread only.
#include "patcher/prototype.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/atomformat.h"
#include "kro/atomtext.h"
#include "kro/attrcalls.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcherdoc.h"
#include "kro/json.h"
#include "kro/locatefile.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "patcher/jpatcherdoc_internal.h"
#include "obex/json_internal.h"

using kro_native::as_method;

namespace {

// One prototype of a class.
struct ProtoRecord {
    // Both fields are interned symbols, so code here compares names by pointer instead of by
    // characters.
    t_symbol *filename;  // the file's name with its suffix
    t_symbol *name;      // the prototype's name: the file name without its patcher suffix
};

// The prototypes of one class and their folder.
struct ClassEntry {
    std::vector<ProtoRecord> records;  // in the order found
    int16_t path = 0;                  // the class folder's path id
};

bool s_started = false;                          // prototype_init5 ran
int16_t s_protofolder = 0;                       // "object-prototypes"; 0 when none
// Stays null when the prototype folder was never read, and lookups then answer as if no class had
// prototypes.
std::map<t_symbol *, ClassEntry> *s_table = nullptr;  // class name -> entry; made when the folder exists
t_fourcc s_types[TYPELIST_SIZE];                 // prototype file types
// A count of 0 also means the list has not been made yet, which is how prototype_readfolder knows
// to make it.
int16_t s_ntypes = 0;                            // their count
t_class *s_protoxxx_class = nullptr;             // "protoxxx": swallows messages to "#XXX"

constexpr t_fourcc kJson = KRO_FOURCC('J', 'S', 'O', 'N');

bool is_new_kind(t_symbol *filename) { return std::strstr(filename->s_name, ".kroproto") != nullptr; }

// The name without its patcher-file suffix.
t_symbol *prototype_name(const char *filename)
{
    // At most one suffix comes off, and the match is case-sensitive: "kick.kroproto" gives "kick",
    // while "kick.pat.txt" gives "kick.pat".
    std::string n = filename;
    for (const char *suffix : {".kroproto", ".kropat", ".pat", ".txt"}) {
        const size_t len = std::strlen(suffix);
        // The strict > keeps a file called just ".pat" whole, so stripping can't produce an empty
        // name.
        if (n.size() > len && n.compare(n.size() - len, len, suffix) == 0)
            return gensym(n.substr(0, n.size() - len).c_str());
    }
    return gensym(filename);
}

// Keeps names unique within the class. With "kick.pat" recorded, a later "kick.kroproto" takes
// over that record in place, so the list keeps its order and its count.
void add_record(ClassEntry &e, const char *filename)
{
    t_symbol *file = gensym(filename), *name = prototype_name(filename);
    for (ProtoRecord &r : e.records) {
        if (r.name != name)
            continue;
        if (is_new_kind(file) && !is_new_kind(r.filename))
            r.filename = file;
        // Between two files of the same kind the one found first stays.
        return;
    }
    e.records.push_back({file, name});
}

void scan_class(t_symbol *cls, int16_t path)
{
    // Indexing creates the entry if needed, so a class whose folder is empty is still known to the
    // table, with a count of 0 and a valid path.
    ClassEntry &e = (*s_table)[cls];
    e.path = path;
    // Cleared before the folder is opened, so a folder that can't be opened leaves the class with
    // no prototypes rather than stale ones.
    e.records.clear();
    t_folderstate *f = path_openfolder(path);
    if (!f)
        return;
    char name[KRO_FILENAME_MAX];
    t_fourcc type = 0;
    while (path_foldernextfile(f, &type, name, 0)) {
        // A new-style name is accepted whatever its type code; other files must have one of the
        // types in s_types.
        bool prototype = is_new_kind(gensym(name));
        for (int16_t i = 0; i < s_ntypes && !prototype; i++)
            prototype = type == s_types[i];
        if (prototype && type != PATH_TYPE_FOLDER)
            add_record(e, name);
    }
    path_closefolder(f);
}

// The result points into the table: adding other classes leaves it valid, but prototype_readfolder
// clears the map and invalidates it.
ClassEntry *entry_of(t_symbol *cls)
{
    if (!s_table || !cls)
        return nullptr;
    auto it = s_table->find(cls);
    return it == s_table->end() ? nullptr : &it->second;
}

// A null class searches all classes. The map is ordered by symbol address, so which class comes
// first for a shared name is not alphabetical. *path is written only on a hit, and the returned
// record is valid only until its class is scanned again or the table is cleared.
const ProtoRecord *prototype_record_of(t_symbol *cls, t_symbol *name, int16_t *path)
{
    if (!s_table)
        return nullptr;
    for (auto &[c, e] : *s_table) {
        if (cls && c != cls)
            continue;
        for (const ProtoRecord &r : e.records)
            if (r.name == name) {
                *path = e.path;
                return &r;
            }
    }
    return nullptr;
}

void protoxxx_anything(t_object *, t_symbol *, kro_int, t_atom *) {}

void make_swallower()
{
    if (s_protoxxx_class)
        return;
    s_protoxxx_class = class_new("protoxxx", nullptr, nullptr, kro_int(sizeof(t_object)), nullptr, 0, 0);
    class_addmethod(s_protoxxx_class, as_method(protoxxx_anything), "anything", A_GIMME, 0);
    class_register(_common_symbols->s_nobox, s_protoxxx_class);
    // Created straight from the class, which has no constructor, and bound to the symbol so that
    // messages sent to that name find a receiver.
    if (auto *o = static_cast<t_object *>(object_alloc(s_protoxxx_class)))
        gensym("#XXX")->s_thing = o;
}

}  // namespace

void prototype_init5(void)
{
    if (s_started)
        return;
    // Set before the work, so a missing folder is not looked for again by a later call.
    s_started = true;
    make_swallower();
    typelist_make(s_types, TYPELIST_KROFILES, &s_ntypes);
    if (path_sysnameinpath("object-prototypes", &s_protofolder) != 0) {
        // Keeps 0 as the mark for "no folder", which prototype_getpath tests before it creates
        // anything.
        s_protofolder = 0;
        return;
    }
    prototype_readfolder(s_protofolder);
    // Only the search path entry goes. The path id stays in s_protofolder and is still used to
    // make class folders later.
    path_removepath(s_protofolder);
}

void prototype_readfolder(int16_t folder)
{
    s_protofolder = folder;
    if (!s_table)
        s_table = new std::map<t_symbol *, ClassEntry>;
    // Old entries go even if the new folder turns out to be unreadable.
    s_table->clear();
    // Lets this function work without prototype_init5 having run first.
    if (!s_ntypes)
        typelist_make(s_types, TYPELIST_KROFILES, &s_ntypes);
    t_folderstate *f = path_openfolder(s_protofolder);
    char name[KRO_FILENAME_MAX];
    t_fourcc type = 0;
    // The names are collected first and the folder closed before any sub-folder is opened, so the
    // two listings never overlap.
    std::vector<std::string> classes;
    while (f && path_foldernextfile(f, &type, name, 0))
        if (type == PATH_TYPE_FOLDER)
            classes.push_back(name);
    if (f)
        path_closefolder(f);
    for (const std::string &c : classes) {
        int16_t sub = 0;
        char leaf[KRO_FILENAME_MAX];
        strncpy_zero(leaf, c.c_str(), sizeof leaf);
        // The sub-folder was just listed, so this call serves to get its path id; a class whose
        // folder fails here is left out of the table.
        if (path_createfolder(s_protofolder, leaf, &sub) == 0)
            scan_class(gensym(c.c_str()), sub);
    }
}

kro_int prototype_count(t_symbol *cls)
{
    ClassEntry *e = entry_of(cls);
    return e ? kro_int(e->records.size()) : 0;
}

kro_int prototype_getlist(t_symbol *cls, int16_t *path, kro_int *count, t_atom **atoms)
{
    ClassEntry *e = entry_of(cls);
    // A known class without prototypes fails just like an unknown one, so callers never receive an
    // empty array.
    if (!e || e->records.empty() || !count || !atoms)
        return -1;
    *atoms = static_cast<t_atom *>(sysmem_newptr(kro_int(sizeof(t_atom) * e->records.size())));
    if (!*atoms)
        return -1;
    for (size_t i = 0; i < e->records.size(); i++)
        atom_setsym(&(*atoms)[i], e->records[i].name);
    *count = kro_int(e->records.size());
    if (path)
        *path = e->path;
    return 0;
}

kro_int prototype_contains(t_symbol *cls, t_symbol *name)
{
    int16_t path = 0;
    // The class test matters: a null class would make the lookup search every class.
    return cls && prototype_record_of(cls, name, &path) ? 1 : 0;
}

int16_t prototype_getpath(t_symbol *cls, kro_int create)
{
    // A known class answers with its folder whether or not create is set.
    if (ClassEntry *e = entry_of(cls))
        return e->path;
    if (!create || !s_table || !s_protofolder || !cls || !*cls->s_name)
        return 0;
    int16_t sub = 0;
    char leaf[KRO_FILENAME_MAX];
    strncpy_zero(leaf, cls->s_name, sizeof leaf);
    if (path_createfolder(s_protofolder, leaf, &sub) != 0)
        return 0;
    (*s_table)[cls].path = sub;
    // The new entry holds no records yet; prototype_updatelist fills it by scanning the folder
    // next.
    return sub;
}

void prototype_updatelist(t_symbol *cls)
{
    if (const int16_t path = prototype_getpath(cls, 1))
        scan_class(cls, path);
}

kro_int prototype_getdictionary(t_symbol *cls, t_symbol *name, t_dictionary **d)
{
    if (d)
        *d = nullptr;
    int16_t path = 0;
    const ProtoRecord *r = d ? prototype_record_of(cls, name, &path) : nullptr;
    // Older files are not read as dictionaries; prototype_getbinbuf reads those.
    if (!r || !is_new_kind(r->filename))
        return -1;
    return dictionary_read(r->filename->s_name, path, d);
}

kro_int prototype_getbinbuf(t_symbol *cls, t_symbol *name, t_binbuf **b)
{
    if (b)
        *b = nullptr;
    int16_t path = 0;
    const ProtoRecord *r = b && cls ? prototype_record_of(cls, name, &path) : nullptr;
    if (!r)
        return -1;
    t_fileinfo info;
    // Only this file type is read as binary. Any other, or a file whose information can't be had,
    // is read as text.
    const bool binary = path_fileinfo(r->filename->s_name, path, &info) == 0 &&
                        info.fi_type == KRO_FOURCC('k', 'r', 'o', 'b');
    t_binbuf *text = binbuf_new();
    if (!text || binbuf_read(text, r->filename->s_name, path, binary) != 0) {
        // A failed read frees the buffer here, so *b stays null and the caller has nothing to
        // release.
        if (text)
            object_free(text);
        return -1;
    }
    *b = text;
    return 0;
}

kro_int prototype_pathlookup(t_symbol *cls, t_symbol *name, char *filename, int16_t *path)
{
    if (!path)
        return -1;
    // Without a name only *path is set and filename is left alone. Here a null class fails,
    // whereas with a name it searches all classes.
    if (!name) {
        ClassEntry *e = entry_of(cls);
        if (!e)
            return -1;
        *path = e->path;
        return 0;
    }
    const ProtoRecord *r = prototype_record_of(cls, name, path);
    if (!r)
        return -1;
    if (filename)
        strncpy_zero(filename, r->filename->s_name, KRO_FILENAME_MAX);
    return 0;
}

// The table is not touched, so a newly written prototype is found only after prototype_updatelist
// has scanned its class folder again.
kro_int jpatcher_writeprototype(t_jpatcher *p, t_object *box, t_jsurface *image, t_symbol *name, int16_t path)
{
    if (!p || !box || !name)
        return -1;
    t_dictionary *d = dictionary_new();
    jpatcher_appendboxestodictionary(p, d, 1, &box);
    if (image) {
        void *data = nullptr;
        kro_int size = 0;
        jgraphics_write_image_surface_to_filedata(image, 0, &data, &size);
        // An image that yields no data is skipped, and the prototype is still written without a
        // preview.
        if (data && size > 0)
            binarydata_appendtodictionary(data, size, gensym("preview_image"), gensym("png"), d);
        sysmem_freeptr(data);
    }
    t_jsonwriter *w = jsonwriter_new();
    jsonwriter_writedictionary(w, d);
    t_handle text = nullptr;
    jsonwriter_getoutput(w, &text);
    char filename[KRO_FILENAME_MAX];
    std::snprintf(filename, sizeof filename, "%s.kroproto", name->s_name);
    t_filehandle f = nullptr;
    kro_int err = path_createsysfile(filename, path, kJson, &f);
    if (err == 0) {
        // The text comes from the writer, so the writer is freed only after the file has been
        // written.
        err = sysfile_writetextfile(f, text, SYSFILE_TEXT_BREAK_NATIVE);
        sysfile_close(f);
    }
    jsonwriter_free(w);
    object_free(d);
    return err;
}

//==============================================================================
// Shortcuts.

namespace {

struct Shortcut {
    t_atom key;        // the key: compared by type and value
    t_symbol *text;    // the text it stands for
};

std::vector<Shortcut> *s_shortcuts = nullptr;  // in the order added; made on first use

}  // namespace

void shortcut_addentry(t_atom *first, kro_int ac, t_atom *av)
{
    if (!first)
        return;
    if (!s_shortcuts)
        s_shortcuts = new std::vector<Shortcut>;
    char *text = nullptr;
    kro_int size = 0;
    atom_gettext(ac, av, &size, &text, 0);
    // The text is copied so that the allocated buffer can be freed at once, before the length is
    // cut.
    std::string kept = text ? text : "";
    sysmem_freeptr(text);
    // The limit counts bytes: a text of 1500 bytes keeps its first 1023.
    if (kept.size() > 1023)
        kept.resize(1023);
    // Duplicate keys are not checked for; the search runs from the front, so the older entry keeps
    // winning.
    s_shortcuts->push_back({*first, gensym(kept.c_str())});
}

kro_int shortcut_interrogate(const char *text, t_symbol **out)
{
    if (!text || !s_shortcuts)
        return 0;
    kro_int ac = 0;
    t_atom *av = nullptr;
    // The whole text is parsed but only its first atom is compared, so anything after it has no
    // effect on the match.
    if (atom_setparse(&ac, &av, text) != 0 || ac < 1) {
        sysmem_freeptr(av);
        return 0;
    }
    kro_int found = 0;
    for (const Shortcut &s : *s_shortcuts)
        if (atom_equal(&s.key, &av[0])) {
            // The caller may pass null to ask only whether the shortcut exists; without a match
            // *out is left unchanged.
            if (out)
                *out = s.text;
            found = 1;
            break;
        }
    sysmem_freeptr(av);
    return found;
}
