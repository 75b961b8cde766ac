// jpatcher.cpp - the patcher object: the class "jpatcher" ("nobox"), its
// creation with default values, its destruction, the box, cord and view
// lists and the lookups on them.
//
// Invariants: every live patcher has a unique `patcherid` ("pat-%ld" from a
// class counter that starts at 1) and is the value of that key in the
// class-wide id table; a box is in `boxes` exactly while it exists, index 0
// the back-most. While `freeing` is set the unlink calls of dying boxes, cords
// and views change nothing. Everything here runs on the main thread.
#include "kro/jpatcher.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/hashtab.h"
#include "kro/jpatcherdoc.h"
#include "kro/jpatcherscript.h"
#include "kro/jpatcherservices.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/iobox.h"
#include "kro/jpatchline.h"
#include "kro/kutils.h"
#include "kro/legacypatcher.h"
#include "kro/linklist.h"
#include "kro/loadbang.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/linklist_internal.h"
#include "patcher/cordindex.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "kro/defaults.h"
#include "kro/krodebug.h"
#include "kro/preferences.h"
#include "kernel/symname.h"
#include "kernel/sysexception_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jpatcherservices_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "settings/preferences_internal.h"
#include "patcher/iobox_internal.h"
#include "patcher/jpatcherscript_internal.h"
#include "settings/defaults_internal.h"
#include "patcher/legacypatcher_internal.h"
#include "kernel/loadbang_internal.h"
#include "obex/hashtab_internal.h"
#include "obex/krodebug_internal.h"

using kro_native::as_method;

//==============================================================================
// Class-wide state (main thread).

static t_class *s_jpatcher_class = nullptr;        // "jpatcher"; registered, never freed
static t_hashtab *s_jpatcher_idtable = nullptr;    // patcherid -> patcher; values not owned
static t_hashtab *s_jpatcher_globalnames = nullptr; // "__pattr_marker_tab"; owned until quit
static kro_int s_jpatcher_idcounter = 1;           // number of the next "pat-%ld"
static double s_default_grid_x = 15.0;             // class default grid, canvas units
static double s_default_grid_y = 15.0;
static kro_int s_live_count = 0;                   // live patchers
static kro_int s_byte_count = 0;                   // bytes of live patchers, while debugging
static kro_word s_unlinked = 0;                    // boxes and cords taken out of any list; main thread

// Slots the table of patcher ids starts with; it and the table of global
// patcher names grow with the patchers they hold (thousands in a collective).
static const kro_int ID_TABLE_SLOTS = 197;
// Slots of a patcher's table of scripting names: patchers built by script
// name thousands of boxes and look names up at every step (2 KB a patcher).
static const kro_int BOXNAME_SLOTS = 257;

// Box id -> box of each patcher, kept by linkbox and unlinkbox, so that the
// lookups of a document load (every box and every cord end) do not walk the
// box list. Boxes get their id before they are linked and keep it.
using BoxIdIndex = std::unordered_map<t_symbol *, t_object *>;
static std::unordered_map<const t_jpatcher *, BoxIdIndex> s_boxids;  // main thread

t_class *jpatcher_class(void) { return s_jpatcher_class; }
kro_int jpatcher_peek_idcounter(void) { return s_jpatcher_idcounter; }
kro_int jpatcher_livecount(void) { return s_live_count; }
kro_word jpatcher_unlinkcount(void) { return s_unlinked; }
t_hashtab *jpatcher_globalnames(void) { return s_jpatcher_globalnames; }
t_hashtab *jpatcher_idtable(void) { return s_jpatcher_idtable; }

//==============================================================================
// Counters published to the debug object.

static void publish_counts(kro_int delta)
{
    s_live_count += delta;
    krodebug_setformat(_common_symbols->s_jpatcher_instances, "l", s_live_count);
    if (krodebug_isenabled()) {
        s_byte_count += delta * static_cast<kro_int>(sizeof(t_jpatcher));
        krodebug_setformat(_common_symbols->s_jpatcher_bytecount, "l", s_byte_count);
    }
}

//==============================================================================
// Ids.

t_symbol *jpatcher_newpatcherid(void)
{
    char text[32];
    std::snprintf(text, sizeof text, "pat-%ld", static_cast<long>(s_jpatcher_idcounter));
    s_jpatcher_idcounter++;
    return gensym(text);
}

t_jpatcher *jpatcher_frompatcherid(t_symbol *id)
{
    t_object *p = nullptr;
    if (!id || hashtab_lookup(s_jpatcher_idtable, id, &p) != 0)
        return nullptr;
    return reinterpret_cast<t_jpatcher *>(p);
}

void jpatcher_setdefaultgridsize(double x, double y)
{
    if (x > 1.0)
        s_default_grid_x = x;
    if (y > 1.0)
        s_default_grid_y = y;
}

void jpatcher_getdefaultgridsize(double *x, double *y)
{
    if (x)
        *x = s_default_grid_x;
    if (y)
        *y = s_default_grid_y;
}

//==============================================================================
// Default values.

// The colour attributes in the order their object defaults are read, each
// seeded with its attribute's own default so that a patcher has sound colours
// even when the object defaults hold none.
struct ColorDefault {
    const char *name;       // attribute name
    t_jrgba t_jpatcher::*field;
    double r, g, b, a;      // the attribute's "defaultname" value
};

static const ColorDefault s_color_defaults[] = {
    {"bgcolor", &t_jpatcher::bgcolor, 1.0, 1.0, 1.0, 1.0},
    {"editing_bgcolor", &t_jpatcher::editing_bgcolor, 1.0, 1.0, 1.0, 1.0},
    {"edit_framecolor", &t_jpatcher::edit_framecolor, 0.294, 0.0, 0.509, 0.15},
    {"locked_iocolor", &t_jpatcher::locked_iocolor, 0.45, 0.45, 0.45, 1.0},
    {"unlocked_iocolor", &t_jpatcher::unlocked_iocolor, 0.33, 0.33, 0.33, 1.0},
    {"default_plcolor", &t_jpatcher::default_plcolor, 0.0, 0.0, 0.0, 1.0},
    {"default_sigplcolor", &t_jpatcher::default_sigplcolor, 0.854, 1.0, 0.514, 1.0},
    {"default_matrixplcolor", &t_jpatcher::default_matrixplcolor, 0.5, 0.9, 0.5, 1.0},
};

static void init_colors(t_jpatcher *p)
{
    constexpr size_t count = std::size(s_color_defaults);
    static const std::array<t_symbol *, count> names = [] {
        std::array<t_symbol *, count> out{};
        for (size_t i = 0; i < count; i++)
            out[i] = sym(s_color_defaults[i].name);
        return out;
    }();
    for (size_t i = 0; i < count; i++) {
        const ColorDefault &d = s_color_defaults[i];
        t_jrgba &c = p->*d.field;
        c = {d.r, d.g, d.b, d.a};
        jpatcher_getdefaultcolor(p, names[i], &c);
    }
}

static void init_drawparams(t_jboxdrawparams *dp)
{
    const double grey = 146.0 / 255.0;
    dp->inletheight = 3;
    dp->inletoffset = 0;
    dp->outletheight = 3;
    dp->outletoffset = 0;
    dp->cornersize = 0;
    dp->bordersize = 1;
    dp->bordercolor = {grey, grey, grey, 1.0};
    dp->fillcolor = {1.0, 1.0, 1.0, 0.0};
}

static void reset_setfont(t_jpatcher_setfont *f)
{
    if (!f)
        return;
    f->fontname = _common_symbols->s_empty;
    f->fontnum = -1;
    f->fontsize = 0.0;
    f->reserved = 0;
}

static void init_symbols(t_jpatcher *p)
{
    t_symbol *empty = _common_symbols->s_empty;
    p->title = p->name = p->filename = empty;
    p->toolbarid = p->globalpatchername = p->defaultfocusbox = p->legacyfilename = empty;
    static t_symbol *const s_fontname = sym("default_fontname"), *const s_fontsize = sym("default_fontsize");
    t_symbol *font = preferences_getsym(s_fontname);
    p->default_fontname = font ? font : empty;
    p->default_fontsize = static_cast<float>(preferences_getfloat(s_fontsize));
}

static void init_flags(t_jpatcher *p)
{
    p->freeing = p->dirty = p->noedit = p->bglocked = p->compiled = p->freed = 0;
    p->locked = 1;
    p->cansave = 1;
    p->presentation = p->freebangdone = p->inwindowexec = p->windowexecsaved = 0;
    p->enablehscroll = p->enablevscroll = 1;
    p->openinpresentation = 0;
    p->toolbarvisible = 1;
    p->dragging = p->allowmod = 0;
    p->gridonopen = p->gridsnaponopen = p->imprint = p->importing = 0;
    p->oldformat = p->savingdefault = p->visited = 0;
    p->save_frozen_text = 1;
}

static void init_numbers(t_jpatcher *p)
{
    // No tick serial number is ever -1, so even a patcher loaded before the
    // first tick (serial 0) gets its loadbang passes.
    p->loadbangserial = -1;
    p->defrect = {0.0, 0.0, 640.0, 480.0};
    p->pathid = 0;
    p->nextboxid = 1;
    p->hidenext = p->linecount = 0;
    p->pasteoffset = {0.0, 0.0};
    p->gridsize = {s_default_grid_x, s_default_grid_y};
    p->boxscale = p->fontscale = 1.0;
    p->inlettargetwidth = 9.0;
    p->inletscaleratio = 0.85;
    p->boxcorner = 3.0;
    p->boxanimatetime = 200;
    p->toolbarheight = 26;
    p->default_fontface = 0;
    p->inletinset = 5.0;
    p->openrect = {0.0, 0.0, 0.0, 0.0};
    p->fileversion = 1;
}

void jpatcher_initdefaults(t_jpatcher *p)
{
    if (!p)
        return;
    init_numbers(p);
    init_flags(p);
    init_symbols(p);
    init_colors(p);
    init_drawparams(&p->drawparams);
    reset_setfont(p->setfont);
    // A patcher read from a dictionary comes here twice (the constructor, then
    // the reading): the id it had goes from the table, or its entry would
    // stay there for good, naming a patcher long freed.
    if (p->patcherid)
        hashtab_chuckkey(s_jpatcher_idtable, p->patcherid);
    p->patcherid = jpatcher_newpatcherid();
    hashtab_store(s_jpatcher_idtable, p->patcherid, &p->p_ob);
}

//==============================================================================
// Creation.

// What the constructor's arguments ask for beyond the defaults.
struct OpenState {
    kro_int visible;      // show the patcher once made
    kro_int locked;       // locked state to set
    kro_int presentation; // presentation state to set
    bool pop_now;         // the dictionary form pops at once
};

static t_dictionary *dictionary_argument(kro_int argc, t_atom *argv)
{
    if (argc < 1 || !argv || argv[0].a_type != A_OBJ || !argv[0].a_w.w_obj)
        return nullptr;
    if (object_classname(argv[0].a_w.w_obj) != _common_symbols->s_dictionary)
        return nullptr;
    return reinterpret_cast<t_dictionary *>(argv[0].a_w.w_obj);
}

static kro_int dictionary_long_or(t_dictionary *d, t_symbol *key, kro_int fallback)
{
    kro_int v = fallback;
    if (dictionary_getlong(d, key, &v) != 0)
        return fallback;
    return v;
}

static OpenState open_from_dictionary(t_jpatcher *p, t_dictionary *d)
{
    jpatcher_fromdictionary(p, d);
    OpenState st;
    st.visible = dictionary_long_or(d, _common_symbols->s_visible, 0);
    st.locked = dictionary_long_or(d, _common_symbols->s_locked, 1);
    st.presentation = p->openinpresentation;
    st.pop_now = true;
    p->oldformat = 0;
    return st;
}

// The legacy form: x, y, width, height, locked, visible, each optional. A
// legacy window rectangle leaves out the toolbar, so a given height grows by
// it; without arguments the patcher is a plain new one with the default
// rectangle, not an import.
static OpenState open_from_legacy(t_jpatcher *p, kro_int argc, t_atom *argv)
{
    double *rect[4] = {&p->defrect.x, &p->defrect.y, &p->defrect.width, &p->defrect.height};
    for (kro_int i = 0; i < 4 && i < argc; i++)
        *rect[i] = atom_getfloat(&argv[i]);
    OpenState st;
    st.locked = argc > 4 ? atom_getlong(&argv[4]) : 1;
    st.visible = argc > 5 ? atom_getlong(&argv[5]) : 0;
    st.presentation = 0;
    st.pop_now = false;
    if (argc >= 4)
        p->defrect.height += p->toolbarheight;
    if (argc > 0) {
        p->importing = 1;
        p->oldformat = 1;
    }
    return st;
}

static void make_members(t_jpatcher *p)
{
    p->boxes = linklist_new();
    linklist_indexitems(p->boxes);  // boxes deleted one by one are found without a walk
    p->lines = linklist_new();
    p->views = linklist_new();
    linklist_flags(p->views, LINKLIST_FLAG_REFERENCE);
    p->pvars = linklist_new();
    linklist_flags(p->pvars, LINKLIST_FLAG_REFERENCE);
    p->boxnames = hashtab_new(BOXNAME_SLOTS);  // grows with its names (notify.cpp)
    p->boxnamecount = 0;
    hashtab_flags(p->boxnames, HASHTAB_FLAG_REFERENCE);
    p->redrawqelem = static_cast<t_object *>(object_new(_common_symbols->s_nobox, _common_symbols->s_sysqelem, p,
                                                        as_method(jpatcher_redrawqfn), nullptr, nullptr));
    p->controller = static_cast<t_object *>(
        object_new(_common_symbols->s_nobox, _common_symbols->s_jpatchercontroller, p));
}

static void apply_open_state(t_jpatcher *p, const OpenState &st)
{
    if (st.visible && !st.pop_now)
        jpatcher_vis(p);
    jpatcher_set_locked(&p->p_ob, static_cast<char>(st.locked != 0));
    jpatcher_set_presentation(&p->p_ob, static_cast<char>(st.presentation != 0));
    if (st.pop_now)
        jpatcher_pop(p, st.visible);
    t_object *defs = defaults_getinstance();
    if (defs)
        object_attach_byptr(p, defs);
}

void *jpatcher_new(t_symbol *s, kro_int argc, t_atom *argv)
{
    (void)s;
    auto *p = static_cast<t_jpatcher *>(object_alloc(s_jpatcher_class));
    if (!p)
        return nullptr;
    if (!object_register(_common_symbols->s_nobox, symbol_unique(), p)) {
        // Nothing was built: the destructor sees no id and leaves the counts alone.
        object_free(p);
        return nullptr;
    }
    p->savedpthing = _common_symbols->s_hash_P->s_thing;
    p->savedbthing = _common_symbols->s_hash_B->s_thing;
    p->setfont = static_cast<t_jpatcher_setfont *>(sysmem_newptrclear(sizeof(t_jpatcher_setfont)));
    _common_symbols->s_hash_P->s_thing = &p->p_ob;
    make_members(p);
    jpatcher_initdefaults(p);
    t_dictionary *d = dictionary_argument(argc, argv);
    OpenState st = d ? open_from_dictionary(p, d) : open_from_legacy(p, argc, argv);
    apply_open_state(p, st);
    publish_counts(+1);
    return p;
}

t_jpatcher *jpatcher_pop(t_jpatcher *p, kro_int show)
{
    if (!p)
        return nullptr;
    _common_symbols->s_hash_P->s_thing = p->savedpthing;
    _common_symbols->s_hash_B->s_thing = p->savedbthing;
    if (show)
        jpatcher_vis(p);
    p->importing = 0;
    jpatchline_sortimported(p);
    if (p->setfont)
        p->setfont->fontnum = -1;
    loadbang_queueobject(&p->p_ob);
    g_kro_newest = &p->p_ob;
    return p;
}

//==============================================================================
// Freeing.

// The views hear "free" now, while the patcher still exists, so that none of
// them is left holding it: a deferred notice would reach them after the
// patcher's memory is gone.
static void tell_views_freed(t_jpatcher *p)
{
    // Each view frees itself on the notice and leaves the list: walk a copy.
    std::vector<t_object *> views;
    kro_int n = linklist_getsize(p->views);
    for (kro_int i = 0; i < n; i++)
        if (auto *view = static_cast<t_object *>(linklist_getindex(p->views, i)))
            views.push_back(view);
    for (t_object *view : views) {
        t_atom av[2];
        atom_setsym(&av[0], _common_symbols->s_free);
        atom_setobj(&av[1], p);
        object_method_typed(view, _common_symbols->s_patchernotify, 2, av, nullptr);
    }
}

static void free_boxes_and_lines(t_jpatcher *p)
{
    p->freeing = 1;
    s_unlinked++;
    object_free(p->lines);  // frees the cords with it
    p->lines = nullptr;
    cordindex_forget(p);
    jpatchline_forgetsorts(p);
    while (linklist_getsize(p->boxes) > 0) {
        void *box = linklist_getindex(p->boxes, 0);
        linklist_chuckindex(p->boxes, 0);
        s_unlinked++;
        object_free(box);
    }
    object_free(p->boxes);
    p->boxes = nullptr;
    hashtab_chuck(p->boxnames);
    p->boxnames = nullptr;
    linklist_chuck(p->pvars);
    p->pvars = nullptr;
    p->freeing = 0;
}

// Frees the object in slot, when there is one, and clears the slot.
template <typename T>
static void free_if(T *&slot)
{
    if (slot)
        object_free(slot);
    slot = nullptr;
}

static void free_members(t_jpatcher *p)
{
    free_if(p->controller);
    linklist_chuck(p->boxlisteners);
    p->boxlisteners = nullptr;
    free_if(p->redrawqelem);
    if (_common_symbols->s_hash_P->s_thing == &p->p_ob)
        _common_symbols->s_hash_P->s_thing = nullptr;
    if (p->setfont)
        sysmem_freeptr(p->setfont);
    p->setfont = nullptr;
    // The global-name table is gone after quit: a patcher freed later skips it.
    if (s_jpatcher_globalnames && p->globalpatchername && p->globalpatchername != _common_symbols->s_empty)
        hashtab_chuckkey(s_jpatcher_globalnames, p->globalpatchername);
    hashtab_chuckkey(s_jpatcher_idtable, p->patcherid);
    free_if(p->vismessages);
    free_if(p->obtrusiveerrors);
    free_if(p->namechanges);
    free_if(p->newobjects);
}

void jpatcher_free(t_jpatcher *p)
{
    if (!p || !p->patcherid)
        return;  // registration failed: nothing was built
    jpatcher_freebang(p);
    loadbang_deleteobject(&p->p_ob);
    jpatcher_walks_patchergone(p);
    jpatcher_forgetpvars(p);
    jbox_namesreleased();  // its names go, and another patcher may take its address
    p->freed = 1;
    objectbox_patchermoved(p);
    if (p->owner)
        object_method(p->owner, _common_symbols->s_pclose, p);
    tell_views_freed(p);
    linklist_chuck(p->views);
    p->views = nullptr;
    jpatcher_deletebox_patchergone(p);
    free_boxes_and_lines(p);
    jpatcher_marks_patchergone(p);
    jpatcher_services_patchergone(p);
    jpatcher_freecoll(p);
    s_boxids.erase(p);
    t_object *defs = defaults_getinstance();
    if (defs)
        object_detach_byptr(p, defs);
    free_members(p);
    publish_counts(-1);
}

std::vector<t_jpatcher *> jpatcher_livepatchers(void)
{
    std::vector<t_jpatcher *> live;
    kro_int n = 0;
    t_symbol **ids = nullptr;
    if (!s_jpatcher_idtable || hashtab_getkeys(s_jpatcher_idtable, &n, &ids) != 0)
        return live;
    for (kro_int i = 0; i < n; i++)
        if (t_jpatcher *p = jpatcher_frompatcherid(ids[i]))
            live.push_back(p);
    if (ids)
        sysmem_freeptr(ids);
    return live;
}

//==============================================================================
// List links.

void jpatcher_linkbox(t_jpatcher *p, t_object *box)
{
    if (!p || !box)
        return;
    linklist_insertindex(p->boxes, box, 0);
    t_symbol *id = reinterpret_cast<t_jbox *>(box)->id;
    if (id && id != _common_symbols->s_empty)
        s_boxids[p][id] = box;  // the newest box is the back-most: found first
}

void jpatcher_linkline(t_jpatcher *p, t_object *line)
{
    if (!p || !line)
        return;
    linklist_insertindex(p->lines, line, 0);
    cordindex_add(p, reinterpret_cast<t_jpatchline *>(line));
}

void jpatcher_linkview(t_jpatcher *p, t_object *view)
{
    if (p && view)
        linklist_append(p->views, view);
}

static void unlink_from(t_jpatcher *p, t_linklist *list, t_object *item)
{
    if (p && item && !p->freeing)
        linklist_chuckobject(list, item);
}

void jpatcher_unlinkbox(t_jpatcher *p, t_object *box)
{
    s_unlinked++;
    jpatchline_boxgone(reinterpret_cast<t_jbox *>(box));
    if (p && box && !p->freeing)
        linklist_chuckunique(p->boxes, box);  // a box is listed once
    if (!p || !box || p->freeing)
        return;
    jpatcher_walks_boxgone(p, box);
    jpatcher_marks_itemgone(p, box);
    auto index = s_boxids.find(p);
    t_symbol *id = reinterpret_cast<t_jbox *>(box)->id;
    if (index == s_boxids.end() || !id)
        return;
    auto entry = index->second.find(id);
    if (entry != index->second.end() && entry->second == box)
        index->second.erase(entry);
}
void jpatcher_unlinkline(t_jpatcher *p, t_object *line)
{
    s_unlinked++;
    unlink_from(p, p ? p->lines : nullptr, line);
    if (p && line && !p->freeing) {
        cordindex_remove(p, reinterpret_cast<t_jpatchline *>(line));
        jpatcher_marks_itemgone(p, line);
    }
}
void jpatcher_unlinkview(t_jpatcher *p, t_object *view) { unlink_from(p, p ? p->views : nullptr, view); }

//==============================================================================
// Lookups.

t_object *jpatcher_getnamedbox(t_jpatcher *p, t_symbol *name)
{
    t_object *box = nullptr;
    if (!p || !name || hashtab_lookup(p->boxnames, name, &box) != 0)
        return nullptr;
    return box;
}

t_object *jpatcher_getboxfromid(t_jpatcher *p, t_symbol *id)
{
    if (!p || !id)
        return nullptr;
    if (!p->freeing) {
        auto index = s_boxids.find(p);
        if (index == s_boxids.end())
            return nullptr;
        auto entry = index->second.find(id);
        return entry == index->second.end() ? nullptr : entry->second;
    }
    kro_int n = linklist_getsize(p->boxes);
    for (kro_int i = 0; i < n; i++) {
        auto *box = static_cast<t_jbox *>(linklist_getindex(p->boxes, i));
        if (box && box->id == id)
            return &box->b_ob;
    }
    return nullptr;
}

t_symbol *jpatcher_newobjid(t_jpatcher *p)
{
    if (!p)
        return nullptr;
    char text[32];
    t_symbol *id;
    do {
        std::snprintf(text, sizeof text, "obj-%ld", static_cast<long>(p->nextboxid));
        p->nextboxid++;
        id = gensym(text);
    } while (jpatcher_getboxfromid(p, id));
    return id;
}

t_object *jpatcher_getpatchline(t_jpatcher *p, t_object *box1, kro_int outlet, t_object *box2, kro_int inlet)
{
    if (!p || !box1 || !box2)
        return nullptr;
    // Every new connection asks: the cords of box1 are looked at, not the list.
    t_jpatchline *l = cordindex_find(p, reinterpret_cast<t_jbox *>(box1), outlet, reinterpret_cast<t_jbox *>(box2), inlet);
    return reinterpret_cast<t_object *>(l);
}

t_object *jpatcher_linefromobjects(t_jpatcher *p, t_object *object1, t_object *object2, kro_int outlet,
                                   kro_int inlet)
{
    (void)inlet;  // not compared: the message debugger passes 0
    if (!p || !object1 || !object2)
        return nullptr;
    for (t_object *o : jpatcher_listitems(p->lines)) {
        auto *l = reinterpret_cast<t_jpatchline *>(o);
        if (l->box1 && l->box2 && l->box1->object == object1 && l->box2->object == object2 && l->outletnum == outlet)
            return o;
    }
    return nullptr;
}

t_object *jpatcher_getnthobject(t_jpatcher *p, kro_int n)
{
    if (!p || n < 0)
        return nullptr;
    return static_cast<t_object *>(linklist_getindex(p->boxes, n));
}

t_object *jpatcher_getfirstobject(t_jpatcher *p) { return jpatcher_getnthobject(p, 0); }

t_object *jpatcher_getlastobject(t_jpatcher *p)
{
    void *last = nullptr;
    if (p)
        linklist_last(p->boxes, &last);
    return static_cast<t_object *>(last);
}

t_object *jpatcher_getfirstline(t_jpatcher *p)
{
    return p ? static_cast<t_object *>(linklist_getindex(p->lines, 0)) : nullptr;
}

t_object *jpatcher_getfirstview(t_jpatcher *p) { return jpatcher_getnthview(p, 0); }

t_object *jpatcher_getnthview(t_jpatcher *p, kro_int n)
{
    if (!p || n < 0)
        return nullptr;
    return static_cast<t_object *>(linklist_getindex(p->views, n));
}

void jpatcher_appendnewobject(t_jpatcher *p, t_object *box)
{
    if (!p || !box || !p->newobjects)
        return;
    void *last = nullptr;
    linklist_last(p->newobjects, &last);
    if (last != box)
        linklist_append(p->newobjects, box);
}

kro_int jpatcher_findline(t_object *line, t_atom *av)
{
    if (!line || !av)
        return 0;
    t_object *box1 = jpatchline_get_box1(line);
    if (!box1)
        return 0;
    return box1 == atom_getobj(&av[0]) && jpatchline_get_outletnum(line) == atom_getlong(&av[1]) &&
           jpatchline_get_box2(line) == atom_getobj(&av[2]) && jpatchline_get_inletnum(line) == atom_getlong(&av[3]);
}

//==============================================================================
// Callbacks run over patchers and boxes.

// Each object's freebang runs under a recovery point of its own: a loop
// behind it that exhausts the stack is reported and ends there, and the
// freeing (of a document closed, or of all of them as the program quits)
// goes on.
void jpatcher_freebang_iterfun2(void *ignored, t_object *obj)
{
    (void)ignored;
    if (obj && object_getmethod(obj, _common_symbols->s_freebang))
        sysexception_guardpart([obj] { object_method(obj, _common_symbols->s_freebang); });
}

void jpatcher_noedit_fun(t_jpatcher *p)
{
    if (p)
        p->noedit = 1;
}

//==============================================================================
// Messages of this module. Messages of other modules of the patcher join the
// table as they are built.

static void jpatcher_nothing(t_jpatcher *p) { (void)p; }  // "write", "writeas", "dirty", "clean"

static void *jpatcher_popmess(t_jpatcher *p, kro_int show) { return jpatcher_pop(p, show); }

static t_object *jpatcher_getnextloadbang(t_jpatcher *p) { return p->nextloadbang; }

static void jpatcher_setnextloadbang(t_jpatcher *p, t_object *next) { p->nextloadbang = next; }

struct PatcherMessageEntry {
    const char *name;  // selector
    method fn;         // the method
    kro_int type;      // argument kind: A_CANT, A_DEFLONG, or A_NOTHING for none
};

static const PatcherMessageEntry s_patcher_messages[] = {
    {"linefromobjects", as_method(jpatcher_linefromobjects), A_CANT},
    {"getnamedbox", as_method(jpatcher_getnamedbox), A_CANT},
    {"getnextloadbang", as_method(jpatcher_getnextloadbang), A_CANT},
    {"setnextloadbang", as_method(jpatcher_setnextloadbang), A_CANT},
    {"pop", as_method(jpatcher_popmess), A_DEFLONG},
    {"newobject", as_method(jpatcher_newobject), A_GIMMEBACK},
    {"newpatchline", as_method(jpatcher_newpatchline), A_GIMMEBACK},
    {"appendtodictionary", as_method(jpatcher_appendtodictionary), A_CANT},
    {"replace", as_method(jpatcher_replace), A_GIMME},
    {"assist", as_method(jpatcher_assist), A_CANT},
    {"write", as_method(jpatcher_nothing), A_NOTHING},
    {"writeas", as_method(jpatcher_nothing), A_NOTHING},
    {"dirty", as_method(jpatcher_nothing), A_NOTHING},
    {"clean", as_method(jpatcher_nothing), A_NOTHING},
    {nullptr, nullptr, A_NOTHING},
};

static void jpatcher_add_messages(t_class *c)
{
    for (const PatcherMessageEntry *m = s_patcher_messages; m->name; m++) {
        if (m->type == A_NOTHING)
            class_addmethod(c, m->fn, m->name, 0);
        else
            class_addmethod(c, m->fn, m->name, m->type, 0);
    }
}

// Quit task: the global-name table goes at quit.
static void free_globalnames(void *arg)
{
    (void)arg;
    if (!s_jpatcher_globalnames)
        return;
    object_unregister(s_jpatcher_globalnames);
    hashtab_chuck(s_jpatcher_globalnames);
    s_jpatcher_globalnames = nullptr;
}

static void make_globalnames(void)
{
    s_jpatcher_globalnames = hashtab_new_growing(0);
    hashtab_flags(s_jpatcher_globalnames, HASHTAB_FLAG_REFERENCE);
    object_register(_common_symbols->s_nobox, sym("__pattr_marker_tab"), s_jpatcher_globalnames);
    quittask_install(as_method(free_globalnames), nullptr);
}

void jpatcher_initclass(void)
{
    if (s_jpatcher_class)
        return;
    t_class *c = class_new("jpatcher", as_method(jpatcher_new), as_method(jpatcher_free),
                           static_cast<kro_int>(sizeof(t_jpatcher)), nullptr, A_GIMME, 0);
    if (!c)
        return;
    class_obexoffset_set(c, static_cast<kro_int>(offsetof(t_jpatcher, obex)));
    jpatcher_addattributes(c);
    make_globalnames();
    jpatcher_add_messages(c);
    jpatcher_attr_addmethods(c);
    jpatcherview_addmethods(c);
    jpatcher_notify_addmethods(c);
    jpatcher_edit_addmethods(c);
    jpatcher_tree_addmethods(c);
    jpatcher_script_addmethods(c);
    jpatcher_services_addmethods(c);
    jpatcher_methods_addmethods(c);
    jpatcher_drop_addmethods(c);
    jpatcher_registerinternals(c);
    class_register(_common_symbols->s_nobox, c);
    s_jpatcher_class = c;
    s_jpatcher_idtable = hashtab_new_growing(ID_TABLE_SLOTS);
    hashtab_flags(s_jpatcher_idtable, HASHTAB_FLAG_REFERENCE);
}
