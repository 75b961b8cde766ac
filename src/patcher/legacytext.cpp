// legacytext.cpp - the patcher's side of legacy message-text documents: the
// "#P" messages that make boxes of the legacy kinds, join them with cords
// ("connect", "fasten"), hide the next box or cord, name or tag the newest
// box, set window properties, and the pasting of legacy text into an
// existing patcher. The kernel evaluates the text and owns "#N"; the legacy
// constructor and "pop" are the patcher's own (jpatcher.cpp).
//
// Invariants: while a legacy patcher is built it is bound to "#P" and each
// new box lands at index 0 of `boxes`, so "connect" counts its box indices
// from the newest box; every message here that changes `hidenext`, "#P",
// "#B", "#PO" or "patcher" for a while gives them their earlier values back
// before it returns. Everything here runs on the main thread.
#include "kro/legacypatcher.h"

#include "kro/fontinfo.h"
#include "kro/attr.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherdoc.h"
#include "kro/jpatcherview.h"
#include "kro/linklist.h"
#include "kro/loader.h"
#include "kro/objectbox.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/fontmap.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/objectbox_internal.h"
#include "obex/class_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "patcher/legacypatcher_internal.h"
#include "obex/objnew_internal.h"

using kro_native::as_method;

#define CS _common_symbols

// Size of a placeholder made for a legacy box that could not be made.
static const double PLACEHOLDER_WIDTH = 100.0;
static const double PLACEHOLDER_HEIGHT = 20.0;

// Legacy text may name at most this many argument atoms in one box message;
// the evaluator's working area bounds a message far below it.
static const kro_int MAX_BOX_ATOMS = 4096;

static bool is_long(const t_atom *a) { return a && a->a_type == A_LONG; }
static bool is_sym(const t_atom *a) { return a && a->a_type == A_SYM; }

//==============================================================================
// Legacy boxes.

// What one legacy box message asks for once its kind is read.
struct BoxRequest {
    t_symbol *classname;  // class to make ("user" and "vpicture" resolved)
    kro_int argc;         // legacy arguments
    t_atom *argv;         // not owned
    bool twobyte;         // a "com" user box: arguments start with "twobytecomment"
};

// Reads the kind: false when nothing is to be made.
static bool read_kind(t_symbol *kind, kro_int argc, t_atom *argv, BoxRequest *req)
{
    *req = {kind, argc, argv, false};
    if (kind == CS->s_user) {
        if (argc < 1 || !is_sym(&argv[0]))
            return false;
        req->classname = atom_getsym(&argv[0]);
        req->argc = argc - 1;
        req->argv = argv + 1;
        if (req->classname == CS->s_com) {
            req->classname = CS->s_comment;
            req->twobyte = true;
        }
    } else if (kind == CS->s_preset && CS->s__preset->s_thing) {
        return false;  // preset data is being recalled: no new preset box
    }
    if (req->classname == CS->s_vpicture)
        req->classname = CS->s_fpic;
    return true;
}

// The constructor atoms: a leading slot (the patcher, or the box dictionary),
// the comment mark when asked for, then the legacy arguments. Caller frees
// with sysmem_freeptr; null when out of memory or too many atoms.
static t_atom *constructor_atoms(t_jpatcher *p, const BoxRequest &req, kro_int *count)
{
    if (req.argc < 0 || req.argc > MAX_BOX_ATOMS)
        return nullptr;
    kro_int lead = req.twobyte ? 2 : 1;
    *count = lead + req.argc;
    auto *av = static_cast<t_atom *>(sysmem_newptr(static_cast<kro_int>(sizeof(t_atom)) * *count));
    if (!av)
        return nullptr;
    atom_setobj(&av[0], p);
    if (req.twobyte)
        atom_setsym(&av[1], CS->s_twobytecomment);
    for (kro_int i = 0; i < req.argc; i++)
        av[lead + i] = req.argv[i];
    return av;
}

// A class built from a dictionary gets one holding "#P" (the patcher, not
// owned by it) in place of the patcher atom; an object box's dictionary is
// filled from the legacy arguments, and then it is the only atom passed on.
// Returns the dictionary (caller frees) or null for other classes.
static t_dictionary *dictionary_for(t_jpatcher *p, t_class *c, t_symbol *kind, t_atom *av, kro_int *count)
{
    if (!c || !(c->c_flags & CLASS_FLAG_NEWDICTIONARY))
        return nullptr;
    t_dictionary *d = dictionary_new();
    if (!d)
        return nullptr;
    dictionary_appendobject_flags(d, CS->s_hash_P, &p->p_ob, DICTIONARY_ENTRY_REFERENCE);
    atom_setobj(&av[0], d);
    if (kind == CS->s_newex || kind == CS->s_newobj) {
        jnewobj_stdargs(d, kind, *count - 1, av + 1);
        *count = 1;
    }
    return d;
}

// A placeholder at the legacy x, y for a box that could not be made.
static t_object *legacytext_make_placeholder(t_jpatcher *p, const BoxRequest &req)
{
    t_dictionary *d = dictionary_new();
    if (!d)
        return nullptr;
    t_atom rect[4];
    atom_setfloat(&rect[0], req.argc > 0 ? atom_getfloat(&req.argv[0]) : 0.0);
    atom_setfloat(&rect[1], req.argc > 1 ? atom_getfloat(&req.argv[1]) : 0.0);
    atom_setfloat(&rect[2], PLACEHOLDER_WIDTH);
    atom_setfloat(&rect[3], PLACEHOLDER_HEIGHT);
    dictionary_appendatoms(d, CS->s_patching_rect, 4, rect);
    t_object *box = jpatcher_makejuibogus(p, req.classname, d);
    object_free(d);
    return box;
}

// A new box takes its place among the patcher's new boxes.
static void adopt_box(t_jpatcher *p, t_object *box)
{
    jpatcher_offsetobject(p, box);
    p->newestbox = reinterpret_cast<t_jbox *>(box);
    jpatcher_appendnewobject(p, box);
    if (p->hidenext)
        jbox_set_hidden(box, 1);
}

t_object *jpatcher_newinstance(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv)
{
    BoxRequest req;
    if (!p || !s || (argc > 0 && !argv) || !read_kind(s, argc, argv, &req))
        return nullptr;
    kro_int count = 0;
    t_atom *av = constructor_atoms(p, req, &count);
    if (!av)
        return nullptr;
    t_class *c = class_findbyname_casefree(CS->s_box, req.classname);
    t_dictionary *d = dictionary_for(p, c, s, av, &count);
    t_symbol *name = c ? c->c_sym : req.classname;
    auto *box = static_cast<t_object *>(object_new_typed_flags(CS->s_box, name, count, av, 1));
    if (d)
        object_free(d);
    sysmem_freeptr(av);
    if (!box)
        box = legacytext_make_placeholder(p, req);
    if (box)
        adopt_box(p, box);
    return box;
}

//==============================================================================
// Cords.

// The box an atom of "connect" names: a long is an index into `boxes`, an
// object is the box itself (when it is a box of p). Null for anything else.
static t_object *legacytext_box_of(t_jpatcher *p, const t_atom *a)
{
    if (a->a_type == A_LONG)
        return jpatcher_getnthobject(p, atom_getlong(a));
    auto *o = static_cast<t_object *>(a->a_type == A_OBJ ? atom_getobj(a) : nullptr);
    if (!o || linklist_objptr2index(p->boxes, o) < 0)
        return nullptr;
    return o;
}

static kro_int invalid_connect(void)
{
    error("patcher: connect: invalid arguments");
    return -1;
}

kro_int jpatcher_connect(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv)
{
    (void)s;
    if (!p || argc < 4 || !argv || !is_long(&argv[1]) || !is_long(&argv[3]))
        return invalid_connect();
    t_object *box1 = legacytext_box_of(p, &argv[0]);
    t_object *box2 = legacytext_box_of(p, &argv[2]);
    if (!box1 || !box2)
        return invalid_connect();
    kro_int colour = 0;
    kro_int hidden = p->hidenext ? 1 : 0;
    if (argc > 4) {
        if (!is_long(&argv[4]))
            return invalid_connect();
        kro_int f = atom_getlong(&argv[4]);
        colour = f >= 0 ? f : 0;
        hidden = f < 0 ? 1 : 0;
    }
    return jpatcher_connectobj(p, box1, atom_getlong(&argv[1]), box2, atom_getlong(&argv[3]), 0, colour, hidden);
}

kro_int jpatcher_connectobj(t_jpatcher *p, t_object *box1, kro_int outlet, t_object *box2, kro_int inlet,
                            kro_int reserved, kro_int colour, kro_int hidden)
{
    (void)reserved;
    if (!p || !box1 || !box2)
        return -1;
    if (jpatcher_getpatchline(p, box1, outlet, box2, inlet))
        return -1;
    t_atom av[5];
    atom_setobj(&av[0], p);
    atom_setobj(&av[1], box1);
    atom_setlong(&av[2], outlet);
    atom_setobj(&av[3], box2);
    atom_setlong(&av[4], inlet);
    auto *line = static_cast<t_object *>(object_new_typed(CS->s_nobox, CS->s_jpatchline, 5, av));
    p->newestline = reinterpret_cast<struct _jpatchline *>(line);
    if (!line)
        return -1;
    if (colour) {
        t_jrgba c;
        set_jrgba_from_boxcolor_index(colour, &c);
        jpatchline_set_color(line, &c);
    }
    if (hidden)
        jpatchline_set_hidden(line, 1);
    return 0;
}

kro_int jpatcher_fasten(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv)
{
    (void)s;
    if (!p)
        return invalid_connect();
    p->newestline = nullptr;
    kro_int err = jpatcher_connect(p, CS->s_connect, argc < 4 ? argc : 4, argv);
    if (err)
        return err;
    auto *line = reinterpret_cast<t_object *>(p->newestline);
    kro_int n = (argc - 4) & ~1;
    if (!line || n <= 0)
        return 0;
    auto *points = static_cast<t_atom *>(sysmem_newptr(static_cast<kro_int>(sizeof(t_atom)) * n));
    if (!points)
        return 0;
    for (kro_int i = 0; i < n; i++)
        atom_setfloat(&points[i], static_cast<double>(atom_getlong(&argv[4 + i])));
    object_attr_setvalueof(line, CS->s_midpoints, n, points);
    sysmem_freeptr(points);
    return 0;
}

//==============================================================================
// Hiding, naming and tagging boxes.

void jpatcher_hidden(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv)
{
    (void)s;
    if (!p || argc < 1 || !argv || !is_sym(&argv[0]))
        return;
    kro_int saved = p->hidenext;
    p->hidenext = 1;
    object_method_typed(p, atom_getsym(&argv[0]), argc - 1, argv + 1, nullptr);
    p->hidenext = saved;
}

void jpatcher_objectname(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv)
{
    (void)s;
    if (!p || argc < 1 || !argv || !is_sym(&argv[0]))
        return;
    t_object *box = CS->s_g_kro_newest_box->s_thing;
    if (box)
        jbox_set_varname(box, atom_getsym(&argv[0]));
}

kro_int jpatcher_getlinecount(t_jpatcher *p) { return p ? p->linecount : 0; }

void jpatcher_background(t_jpatcher *p)
{
    t_object *box = jpatcher_getnthobject(p, 0);
    if (box)
        jbox_set_background(box, 1);
}

void jpatcher_noclick(t_jpatcher *p)
{
    if (p && p->newestbox)
        jbox_set_ignoreclick(reinterpret_cast<t_object *>(p->newestbox), 1);
}

//==============================================================================
// Window messages.

// "setfont" name [size]: the legacy font of the boxes that follow.
static void window_setfont(t_jpatcher *p, kro_int argc, t_atom *argv)
{
    if (argc < 1 || !is_sym(&argv[0]) || !p->setfont)
        return;
    t_symbol *name = atom_getsym(&argv[0]);
    char mapped = 0;
    t_symbol *font = name == gensym("Sans Serif") ? p->default_fontname : fontmap_getmapping(name, &mapped);
    if (!font)
        font = name;
    kro_int number = fontinfo_getnumber(font);
    p->setfont->fontnum = static_cast<int16_t>(mapped ? -200 : (number < 0 ? -100 : number));
    p->setfont->fontname = font;
    if (argc > 1 && (argv[1].a_type == A_FLOAT || argv[1].a_type == A_LONG))
        p->setfont->fontsize = atom_getfloat(&argv[1]);
}

// In a legacy patcher, "nogrow" among the atoms hides the toolbar.
static void scan_nogrow(t_jpatcher *p, kro_int argc, t_atom *argv)
{
    for (kro_int i = 0; i < argc; i++) {
        if (is_sym(&argv[i]) && atom_getsym(&argv[i]) == CS->s_nogrow)
            p->toolbarvisible = 0;
    }
}

// Any other window message goes to the first view, or waits for it.
static void window_to_view(t_jpatcher *p, kro_int argc, t_atom *argv)
{
    t_object *view = jpatcher_getfirstview(p);
    if (!view) {
        jpatcher_appendvismessage(p, CS->s_window, argc, argv);
        if (p->oldformat)
            scan_nogrow(p, argc, argv);
        return;
    }
    bool exec = patcherview_get_visible(view) && atom_getsym(&argv[0]) == CS->s_exec;
    char saved = p->windowexecsaved;
    if (exec)
        p->inwindowexec = p->windowexecsaved = 1;
    object_method(view, CS->s_window, p, argc, argv);
    if (exec) {
        p->windowexecsaved = saved;
        p->inwindowexec = 0;
    }
}

void jpatcher_window(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv)
{
    (void)s;
    if (!p || argc < 1 || !argv || !is_sym(&argv[0]))
        return;
    t_symbol *word = atom_getsym(&argv[0]);
    if (word == CS->s_linecount) {
        if (argc > 1 && is_long(&argv[1]))
            p->linecount = atom_getlong(&argv[1]);
    } else if (word == CS->s_setfont) {
        window_setfont(p, argc - 1, argv + 1);
    } else {
        window_to_view(p, argc, argv);
    }
}

//==============================================================================
// Pasting legacy text.

void jpatcher_preventwindow(t_jpatcher *p)
{
    CS->s_hash_P->s_thing = &p->p_ob;
    gensym("#PO")->s_thing = &p->p_ob;
}

void jpatcher_unpreventwindow(t_jpatcher *p)
{
    (void)p;
    gensym("#PO")->s_thing = nullptr;
}

void jpatcher_clearsetfont(t_jpatcher *p)
{
    if (p && p->setfont)
        p->setfont->fontnum = -1;
}

void jpatcher_getboxfont(t_jpatcher *p, int16_t fontnum, double *size, t_symbol **name)
{
    if (!name)
        return;
    const t_jpatcher_setfont *f = p ? p->setfont : nullptr;
    if (!f || f->fontnum == -1) {
        *name = fontinfo_getname(fontnum);
        return;
    }
    if (size)
        *size = fontinfo_getsize(kro_int(f->fontsize));
    *name = f->fontname;
    if (f->fontnum == 0 || f->fontnum == -100) {
        t_symbol *numbered = fontinfo_getname(fontnum);
        if (numbered && *numbered->s_name)
            *name = numbered;
    }
}

void jpatcher_clearlinecount(t_jpatcher *p)
{
    if (p)
        p->linecount = 0;
}

// The bindings a paste changes, given back when it ends: a "pop" in the text
// would otherwise leave "#P" and "#B" bound to what they were when the
// patcher was made, long gone by now.
struct PasteBindings {
    t_object *hash_p = CS->s_hash_P->s_thing;    // not owned
    t_object *hash_b = CS->s_hash_B->s_thing;    // not owned
    t_object *patcher = CS->s_patcher->s_thing;  // not owned
    int16_t path = path_getdefault();
    ~PasteBindings()
    {
        CS->s_hash_P->s_thing = hash_p;
        CS->s_hash_B->s_thing = hash_b;
        CS->s_patcher->s_thing = patcher;
        path_setdefault(path, 0);
    }
};

kro_int jpatcher_pastefrombinbuf(t_jpatcher *p, t_binbuf *b, kro_int ownheader)
{
    if (!p || !b)
        return 0;
    PasteBindings saved;
    path_setdefault(static_cast<int16_t>(p->pathid), 0);
    t_atom args[10];
    crosshatch(args);
    CS->s_patcher->s_thing = &p->p_ob;
    jpatcher_clearsetfont(p);
    jpatcher_clearlinecount(p);
    if (ownheader)
        jpatcher_preventwindow(p);
    else
        CS->s_hash_P->s_thing = &p->p_ob;
    binbuf_make(b, 10, args, nullptr);
    if (ownheader)
        jpatcher_unpreventwindow(p);
    jpatcher_clearsetfont(p);
    jpatcher_clearlinecount(p);
    return 0;
}

//==============================================================================
// Registration.

// The legacy box kinds, in their order of registration.
static const char *const s_box_kinds[] = {
    "button", "toggle", "slider", "message", "newobj", "newex", "comment", "number",
    "flonum", "inlet",  "outlet", "user",   "bpatcher", "vpicture", "preset", nullptr,
};

static void *newinstance_message(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv)
{
    return jpatcher_newinstance(p, s, argc, argv);
}

static void *connect_message(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv)
{
    return reinterpret_cast<void *>(static_cast<kro_word>(jpatcher_connect(p, s, argc, argv)));
}

static void *fasten_message(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv)
{
    return reinterpret_cast<void *>(static_cast<kro_word>(jpatcher_fasten(p, s, argc, argv)));
}

static void *getlinecount_message(t_jpatcher *p)
{
    return reinterpret_cast<void *>(static_cast<kro_word>(jpatcher_getlinecount(p)));
}

static void origin_message(t_jpatcher *p, kro_int x, kro_int y) { (void)p, (void)x, (void)y; }

struct LegacyMessage {
    const char *name;  // selector
    method fn;         // the method
    char types[3];     // argument types, 0-terminated; empty for none
};

static const LegacyMessage s_legacy_messages[] = {
    {"connect", as_method(connect_message), {A_GIMME, 0, 0}},
    {"objectname", as_method(jpatcher_objectname), {A_GIMME, 0, 0}},
    {"window", as_method(jpatcher_window), {A_GIMME, 0, 0}},
    {"hidden", as_method(jpatcher_hidden), {A_GIMME, 0, 0}},
    {"fasten", as_method(fasten_message), {A_GIMME, 0, 0}},
    {"getlinecount", as_method(getlinecount_message), {0, 0, 0}},
    {"background", as_method(jpatcher_background), {0, 0, 0}},
    {"noclick", as_method(jpatcher_noclick), {0, 0, 0}},
    {"origin", as_method(origin_message), {A_DEFLONG, A_DEFLONG, 0}},
    {nullptr, nullptr, {0, 0, 0}},
};

void jpatcher_registerinternals(t_class *c)
{
    if (!c)
        return;
    for (const char *const *kind = s_box_kinds; *kind; kind++)
        class_addmethod(c, as_method(newinstance_message), *kind, A_GIMME, 0);
    for (const LegacyMessage *m = s_legacy_messages; m->name; m++)
        class_addmethod(c, m->fn, m->name, m->types[0], m->types[1], 0);
}
