// krofiles.cpp - the "kro" object's file, path and font information
// messages, added to the class by the application at start-up
// (krocontrol_addfamily).
//
// Documents opened by name: "openfile" binds a name symbol to the patcher it
// loaded and "closefile" frees it and unbinds the name; "openfilefront"
// keeps its patchers in s_kro_openfronts instead (the name stays unbound)
// and forgets an entry when its patcher announces "free". "makeamp" wraps a
// patcher file in a plug-in patch file. Definitions (file formats, paths,
// font information) are handed to the module that owns them. Main thread.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kro/fontinfo.h"
#include "kernel/krocontrol_internal.h"
#include "kernel/tempfile.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/fileformat.h"
#include "kro/hashtab.h"
#include "kro/kutils.h"
#include "kro/loader.h"
#include "kro/locatefile.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "kernel/windowhooks.h"
#include "kro/filedialog.h"
#include "kro/finder.h"
#include "kro/xpcoll.h"
#include "files/autoopened.h"
#include "files/krofiles.h"
#include "files/loader.h"
#include "files/workgate.h"
#include "files/pathcache.h"
#include "files/path_internal.h"
#include "files/xpcoll_internal.h"
#include "kernel/fileformat_internal.h"
#include "files/pathlist_internal.h"
#include "obex/class_internal.h"
#include "files/filedialog_internal.h"
#include "kernel/symbol_internal.h"
#include "obex/fontinfo_internal.h"
#include "files/finder_internal.h"
#include "files/locatefile_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

// Front documents: name symbol -> patcher (references, never freed here);
// made by the first "openfilefront". Main thread.
static t_hashtab *s_kro_openfronts = nullptr;

// Longest document name "openfile" and "makeamp" keep, with its zero byte.
constexpr size_t KRO_DOCNAME_MAX = 2048;

static t_symbol *ps_openfrontname(void) { return gensym("openfrontname"); }

// The atom's symbol, or the empty symbol.
static t_symbol *sym_or_empty(const t_atom *a) { return a->a_type == A_SYM ? a->a_w.w_sym : gensym(""); }

// Copies text into a KRO_DOCNAME_MAX-byte buffer, cut when longer.
static void copy_name(char *buf, const char *text)
{
    std::snprintf(buf, KRO_DOCNAME_MAX, "%s", text);
}

//==============================================================================
// Documents opened by name.

// "openfile" (who) opens file and binds name to it. Asked for by a
// document's automatic work, the document counts against the limit of
// documents such work may have open.
static kro_int open_named(const char *who, t_symbol *name, t_symbol *file)
{
    if (!name || !file)
        return 0;
    if (name->s_thing) {
        error("openfile: %s: symbol in use", name->s_name);
        return 0;
    }
    bool automatic = autoopened_asked_by_automatic_work();
    if (automatic && !autoopened_allows(nullptr, who, file->s_name))
        return 0;
    char buf[KRO_DOCNAME_MAX];
    copy_name(buf, file->s_name);
    static const t_fourcc types[] = {KRO_FOURCC('k', 'r', 'o', 'b'), KRO_FOURCC('T', 'E', 'X', 'T'),
                                     KRO_FOURCC('J', 'S', 'O', 'N')};
    int16_t vol = 0;
    t_fourcc type = 0;
    if (locatefile_extended(buf, &vol, &type, types, 3) != 0) {
        error("openfile: %s: file not found", file->s_name);
        return 0;
    }
    auto *patcher = static_cast<t_object *>(fileload(buf, vol));
    if (!patcher)
        return 0;  // the loader has reported
    loader_front(patcher, vol, buf);
    name->s_thing = patcher;
    if (automatic)
        autoopened_add(patcher);
    return 0;
}

static kro_int kro_openfile(t_object *, t_symbol *name, t_symbol *file) { return open_named("openfile", name, file); }

// Keeps the patcher now bound to name as a front document and unbinds name.
static void keep_front(t_object *x, t_symbol *name)
{
    t_object *patcher = name->s_thing;
    if (!s_kro_openfronts)
        s_kro_openfronts = hashtab_new(0);
    if (!s_kro_openfronts)
        return;
    hashtab_storeflags(s_kro_openfronts, name, patcher, 1);
    object_addattr_parse(patcher, "openfrontname", _common_symbols->s_symbol, ATTR_FLAG_NOUSERSET, "");
    object_attr_setsym(patcher, ps_openfrontname(), name);
    if (object_attach_byptr(x, patcher) != 0)
        object_attach_byptr_register(x, patcher, _common_symbols->s_nobox);
    name->s_thing = nullptr;
}

// The front document kept under name, or null.
static t_object *front_document(t_symbol *name)
{
    t_object *patcher = nullptr;
    if (s_kro_openfronts && name)
        hashtab_lookup(s_kro_openfronts, name, &patcher);
    return patcher;
}

static kro_int kro_openfilefront(t_object *x, t_symbol *name, t_symbol *file)
{
    if (t_object *patcher = front_document(name)) {
        object_method(patcher, _common_symbols->s_vis);
        return 0;
    }
    open_named("openfilefront", name, file);
    if (name && name->s_thing)
        keep_front(x, name);
    return 0;
}

static kro_int kro_closefile(t_object *x, t_symbol *name);

// closefile in the shape of a deferred call: the name is the first atom.
static void *closefile_deferred(t_object *x, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac > 0 && av[0].a_type == A_SYM)
        kro_closefile(x, av[0].a_w.w_sym);
    return nullptr;
}

static kro_int kro_closefile(t_object *x, t_symbol *name)
{
    if (!name)
        return 0;
    if (kro_inpatchercode()) {
        // The patcher may be the one whose code asks: it is freed once that
        // code has finished, from the low-priority queue.
        t_atom a;
        atom_setsym(&a, name);
        defer_low(x, as_method(closefile_deferred), nullptr, 1, &a);
        return 0;
    }
    t_object *patcher = symbol_boundobject(name);
    if (!patcher || !ispatcher(patcher)) {
        error("closefile: no patcher associated with %s", name->s_name);
        return 0;
    }
    object_method(patcher, gensym("clean"));
    name->s_thing = nullptr;  // unbound first: nothing may reach a freed patcher by name
    freeobject(patcher);
    return 0;
}

static kro_int kro_notify(t_object *x, t_symbol *, t_symbol *msg, t_object *sender, void *)
{
    if (msg != _common_symbols->s_free || !s_kro_openfronts || !sender)
        return 0;
    t_symbol *name = object_attr_getsym(sender, ps_openfrontname());
    if (name && front_document(name) == sender) {
        hashtab_chuckkey(s_kro_openfronts, name);
        object_detach_byptr(x, sender);
    }
    return 0;
}

// "tinge" and "showtinge": the named boxes of a front document, at most 256.
static kro_int tinge_boxes(kro_int ac, t_atom *av, bool show)
{
    if (!s_kro_openfronts || ac < 2)
        return 0;
    t_object *patcher = front_document(sym_or_empty(av));
    if (!patcher)
        return 0;
    constexpr kro_int max_boxes = 256;
    t_object *boxes[max_boxes];
    kro_int count = 0;
    for (kro_int i = 1; i < ac && count < max_boxes; i++) {
        auto *box = static_cast<t_object *>(object_method(patcher, _common_symbols->s_getnamedbox, sym_or_empty(av + i)));
        if (box)
            boxes[count++] = box;
    }
    if (count > 0 && show)
        kro_upcall(kro_windowhooks.object_show, count, boxes);
    else if (count > 0)
        kro_upcall(kro_windowhooks.object_show_ifvisible, count, boxes);
    return 0;
}

static kro_int kro_tinge(t_object *, t_symbol *, kro_int ac, t_atom *av) { return tinge_boxes(ac, av, false); }
static kro_int kro_showtinge(t_object *, t_symbol *, kro_int ac, t_atom *av) { return tinge_boxes(ac, av, true); }

kro_int kro_savefileas(t_object *, t_symbol *name, t_symbol *file)
{
    t_object *patcher = symbol_boundobject(name);
    if (!patcher || !ispatcher(patcher)) {
        error("savefile: no patcher associated with %s", name ? name->s_name : "");
        return -1;
    }
    if (file) {
        object_method(patcher, gensym("saveto"), file->s_name, kro_int(0));
        return 0;
    }
    t_symbol *filepath = object_attr_getsym(patcher, gensym("filepath"));
    char filename[KRO_FILENAME_MAX] = "";
    int16_t path = 0;
    if (filepath && filepath->s_name[0] && path_frompathname(filepath->s_name, &path, filename) == 0)
        object_method(patcher, gensym("saveto"), filename, kro_int(path));
    return 0;
}

kro_int kro_savefile(t_object *x, t_symbol *name) { return kro_savefileas(x, name, nullptr); }

//==============================================================================
// Information posted to the console.

static kro_int kro_paths(t_object *)
{
    post("-- startup paths:");
    path_printnamed("kro-startup");
    post("-- search paths:");
    path_printlist(g_path_pathlist_search);
    post("-- help paths:");
    path_printlist(g_path_pathlist_help);
    post("-- action paths:");  // the list of action folders is always empty
    post("-- current default paths:");
    path_printlist(g_path_pathlist_default);
    return 0;
}

// One line of "externs" for the box class named name; nothing for built-ins.
static void post_external(t_symbol *name)
{
    t_class *c = class_getifloaded(_common_symbols->s_box, name);
    int16_t path = c ? class_getpath(c) : 0;
    if (path > 0) {
        post(" %s (installed from a collective)", name->s_name);
    } else if (path < 0) {
        char folder[KRO_PATH_MAX] = "";
        if (path_topathname(path, "", folder) != 0)
            return;
        size_t n = std::strlen(folder);
        post(" %s%s%s", folder, (n && folder[n - 1] == '/') ? "" : "/", name->s_name);
    }
}

static kro_int kro_externs(t_object *)
{
    post("Installed external objects:");
    kro_int count = 0;
    t_symbol **names = nullptr;
    if (class_namespace_getclassnames(_common_symbols->s_box, &count, &names) != 0)
        return 0;
    for (kro_int i = 0; i < count; i++)
        post_external(names[i]);
    sysmem_freeptr(names);
    return 0;
}

static kro_int kro_formats(t_object *)
{
    fileformat_printlist();
    return 0;
}

static kro_int kro_findertest(t_object *)
{
    finder_test();
    return 0;
}

static kro_int kro_dumpxpcolls(t_object *, kro_int flag)
{
    xpcoll_setdebug(flag);
    return 0;
}

//==============================================================================
// Definitions handed to other modules.

static kro_int kro_objectfile(t_object *, t_symbol *object, t_symbol *file, t_symbol *help)
{
    nametab_add(object, file, (help && help->s_name[0]) ? help : nullptr);
    return 0;
}

static kro_int kro_fileformat(t_object *x, t_symbol *s, kro_int ac, t_atom *av)
{
    fileformat_addmess(x, s, ac, av);
    return 0;
}

static kro_int kro_definesniffer(t_object *x, t_symbol *s, kro_int ac, t_atom *av)
{
    fileformat_definesniffer(x, s, ac, av);
    return 0;
}

static kro_int kro_sethelppath(t_object *x, t_symbol *s) { return path_sethelppath(x, s); }

static kro_int kro_setactionpath(t_object *, t_symbol *s)
{
    path_setactionpath(s);
    return 0;
}

static kro_int kro_pathtest(t_object *x, t_symbol *s, kro_int n)
{
    path_test(x, s, n);
    return 0;
}

static kro_int kro_sendapppath(t_object *x, t_symbol *s)
{
    path_sendapppath(x, s);
    return 0;
}

// The folder is kept for the user's next dialog and saved at quit: a
// document's automatic work may not set it.
static kro_int kro_setdialogpath(t_object *, t_symbol *type, t_symbol *folder)
{
    if (!workgate_refuses("setdialogpath", folder ? folder->s_name : "", "saved"))
        fileutils_setdialogpath(type, folder);
    return 0;
}

static kro_int kro_fontinfo(t_object *x, kro_int number, t_symbol *name)
{
    fontinfo_add(x, number, name);
    return 0;
}

static kro_int kro_oblist(t_object *x, t_symbol *category, t_symbol *classname, t_symbol *)
{
    finder_symaddclass(x, category, classname);
    return 0;
}

// Path lookup settings.
static kro_int kro_getenablepathcache(t_object *, t_symbol *s)
{
    kro_reply_long(s, g_kro_enablepathcache);
    return 0;
}

static kro_int kro_useslowbutcompletesearching(t_object *x, kro_int on)
{
    locatefile_useslowbutcompletesearching(x, on);
    return 0;
}

static kro_int kro_ignore_sym(t_object *, t_symbol *) { return 0; }
static kro_int kro_ignore_symsym(t_object *, t_symbol *, t_symbol *) { return 0; }
static kro_int kro_ignore_recentfile(t_object *, t_symbol *, t_symbol *, kro_int) { return 0; }
static kro_int kro_ignore_atoms(t_object *, t_symbol *, kro_int, t_atom *) { return 0; }

//==============================================================================
// "makeamp": a patcher file wrapped as a plug-in patch file.

// Bytes before the patcher data in a plug-in patch file.
constexpr kro_int AMP_HEADER_SIZE = 20;

// The kind code of the first atom, or null when it names no kind.
static const char *amp_kind(const t_atom *a)
{
    static const struct {
        const char *name1, *name2, *code;
    } kinds[] = {{"audio", "a", "aaaa"}, {"midi", "m", "mmmm"}, {"instrument", "i", "iiii"}};
    if (a->a_type != A_SYM)
        return nullptr;
    for (const auto &k : kinds)
        if (std::strcmp(a->a_w.w_sym->s_name, k.name1) == 0 || std::strcmp(a->a_w.w_sym->s_name, k.name2) == 0)
            return k.code;
    return nullptr;
}

static void put_le32(char *p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = char((v >> (8 * i)) & 0xFFu);
}

// The header of the Data model at the start of block, for n data bytes.
static void amp_header(char *block, const char *kind, uint32_t n)
{
    std::memcpy(block, "ampf", 4);
    put_le32(block + 4, 4);
    std::memcpy(block + 8, kind, 4);
    std::memcpy(block + 12, "ptch", 4);
    put_le32(block + 16, n);
}

// Reads the patcher file into a new block behind the header; null when the
// file cannot be read, is empty or does not fit a 32-bit length. *size gets
// the block's size. Caller frees with sysmem_freeptr.
static char *amp_read(const char *name, int16_t vol, const char *kind, kro_int *size)
{
    t_filehandle f = nullptr;
    if (path_opensysfile(name, vol, &f, 1) != 0 || !f)
        return nullptr;
    t_filepos length = 0;
    char *block = nullptr;
    if (sysfile_geteof(f, &length) == 0 && length > 0 && length <= INT32_MAX - AMP_HEADER_SIZE) {
        block = static_cast<char *>(sysmem_newptrclear(kro_int(length) + AMP_HEADER_SIZE));
        t_ptr_size count = t_ptr_size(length);
        if (block && sysfile_read(f, &count, block + AMP_HEADER_SIZE) == 0 && count == length) {
            amp_header(block, kind, uint32_t(length));
            *size = kro_int(length) + AMP_HEADER_SIZE;
        } else {
            sysmem_freeptr(block);
            block = nullptr;
        }
    } else if (length > INT32_MAX - AMP_HEADER_SIZE) {
        error("makeamp: %s is too large", name);
    }
    sysfile_close(f);
    return block;
}

// Whether the file out in folder vol may be replaced: it does not exist, or
// it is a plug-in patch file (one that "makeamp" wrote). A document can send
// "makeamp" with any file name, so nothing else is ever written over.
static bool amp_replaceable(const char *out, int16_t vol)
{
    t_filehandle f = nullptr;
    if (path_opensysfile(out, vol, &f, 1) != 0 || !f)
        return true;  // nothing there (or nothing readable: the write reports it)
    char magic[4] = {};
    t_ptr_size count = sizeof magic;
    bool ours = sysfile_read(f, &count, magic) == 0 && count == sizeof magic && std::memcmp(magic, "ampf", 4) == 0;
    sysfile_close(f);
    return ours;
}

// Writes the block to the ".amp" file of the same name in folder vol; the
// new file replaces an old one only once complete.
static void amp_write(const char *name, int16_t vol, const char *block, kro_int size)
{
    char out[KRO_DOCNAME_MAX + 4];
    copy_name(out, name);
    if (char *dot = std::strrchr(out, '.'))
        *dot = 0;
    std::strcat(out, ".amp");
    // A document's work may make a plug-in patch file in the document's folder.
    WorkGateFolder gate("makeamp", out, vol);
    if (!gate)
        return;
    if (!amp_replaceable(out, vol)) {
        error("makeamp: %s exists and is not a plug-in patch file: not replaced", out);
        return;
    }
    int16_t err = file_replacein(out, vol, [block, size](t_filehandle f) -> int16_t {
        t_ptr_size count = size;
        int16_t e = sysfile_write(f, &count, block);
        return e != 0 ? e : (count == t_ptr_size(size) ? int16_t(0) : int16_t(-1));
    });
    if (err != 0)
        error("Could not open %s for writing", out);
}

static kro_int kro_makeamp(t_object *, t_symbol *, kro_int ac, t_atom *av)
{
    const char *kind = ac > 0 ? amp_kind(av) : nullptr;
    kro_int at = (ac == 0 || kind || av[0].a_type != A_SYM || av[0].a_w.w_sym->s_name[0] == 0) ? 1 : 0;
    static const t_fourcc types[] = {KRO_FOURCC('J', 'S', 'O', 'N'), KRO_FOURCC('k', 'r', 'o', 'b'),
                                     KRO_FOURCC('T', 'E', 'X', 'T')};
    char name[KRO_DOCNAME_MAX] = "";
    int16_t vol = 0;
    t_fourcc type = 0;
    if (ac >= 2 && av[at].a_type == A_SYM && av[at].a_w.w_sym->s_name[0]) {
        copy_name(name, av[at].a_w.w_sym->s_name);
        if (locatefile_extended(name, &vol, &type, types, 3) != 0)
            name[0] = 0;
    }
    if (!name[0] && open_dialog(name, &vol, &type, types, 3) != 0)
        return 0;  // cancelled
    kro_int size = 0;
    char *block = amp_read(name, vol, kind ? kind : "aaaa", &size);
    if (!block)
        return 0;
    amp_write(name, vol, block, size);
    sysmem_freeptr(block);
    return 0;
}

//==============================================================================
// The table.

const KroMethod krofiles_methods[] = {
    {"openfile", as_method(kro_openfile), {A_SYM, A_SYM}},
    {"openfilefront", as_method(kro_openfilefront), {A_SYM, A_SYM}},
    {"closefile", as_method(kro_closefile), {A_SYM}},
    {"notify", as_method(kro_notify), {A_CANT}},
    {"tinge", as_method(kro_tinge), {A_GIMME}},
    {"showtinge", as_method(kro_showtinge), {A_GIMME}},
    {"paths", as_method(kro_paths), {}},
    {"externs", as_method(kro_externs), {}},
    {"formats", as_method(kro_formats), {}},
    {"pathtest", as_method(kro_pathtest), {A_DEFSYM, A_DEFLONG}},
    {"sendapppath", as_method(kro_sendapppath), {A_SYM}},
    {"findertest", as_method(kro_findertest), {}},
    {"dumpxpcolls", as_method(kro_dumpxpcolls), {A_LONG}},
    {"objectfile", as_method(kro_objectfile), {A_SYM, A_SYM, A_DEFSYM}},
    {"fileformat", as_method(kro_fileformat), {A_GIMME}},
    {"definesniffer", as_method(kro_definesniffer), {A_GIMME}},
    {"setsearchpath", as_method(path_setsearchpath), {A_GIMME}},
    {"setsearchpath_nonrecursive", as_method(path_setsearchpath), {A_GIMME}},
    {"sethelppath", as_method(kro_sethelppath), {A_DEFSYM}},
    {"setactionpath", as_method(kro_setactionpath), {A_DEFSYM}},
    {"updatepath", as_method(kro_ignore_sym), {A_SYM}},
    {"recentfile", as_method(kro_ignore_recentfile), {A_SYM, A_SYM, A_DEFLONG}},
    {"setdialogpath", as_method(kro_setdialogpath), {A_SYM, A_SYM}},
    {"buildcollective", as_method(kro_ignore_symsym), {A_SYM, A_DEFSYM}},
    {"fontinfo", as_method(kro_fontinfo), {A_LONG, A_SYM}},
    {"fontinfomake", as_method(kro_ignore_sym), {A_SYM}},
    {"fontinfomakecode", as_method(kro_ignore_sym), {A_SYM}},
    {"oblist", as_method(kro_oblist), {A_SYM, A_SYM, A_DEFSYM}},
    {"db.filter", as_method(kro_ignore_atoms), {A_GIMME}},
    {"db.flushorphans", as_method(kro_ignore_atoms), {A_GIMME}},
    {"db.reset", as_method(kro_ignore_atoms), {A_GIMME}},
    {"db.update", as_method(kro_ignore_atoms), {A_GIMME}},
    {"db.object_addinternal", as_method(kro_ignore_atoms), {A_GIMME}},
    {"db.object_typed", as_method(kro_ignore_atoms), {A_GIMME}},
    {"db.addobjectmetadata", as_method(kro_ignore_atoms), {A_GIMME}},
    {"db.addmetadata", as_method(kro_ignore_atoms), {A_GIMME}},
    {"db.exportmetadata", as_method(kro_ignore_atoms), {A_GIMME}},
    {"db.importmetadata", as_method(kro_ignore_atoms), {A_GIMME}},
    {"db.log", as_method(kro_ignore_atoms), {A_GIMME}},
    {"db.disable", as_method(kro_ignore_atoms), {A_GIMME}},
    {"makeamp", as_method(kro_makeamp), {A_GIMME}},
    {"getenablepathcache", as_method(kro_getenablepathcache), {A_SYM}},
    {"useslowbutcompletesearching", as_method(kro_useslowbutcompletesearching), {A_LONG}},
    {nullptr, nullptr, {}},
};
