// jpatcherview.cpp - the view side of a patcher: making, finding and showing
// its views, forwarding window commands to the first view (or keeping
// "window" messages until one exists), the loadbang and closebang passes and
// the walk over a patcher's boxes they share with the freebang pass (safe
// against what the boxes' work does to the patcher), tinges. The class
// "patcherview" itself lives in src/editor/patcherview.cpp; the drawing
// context of a view's paint in progress, which that class keeps, is reached
// through the table of patcher/viewgraphicshooks.h defined here.
//
// Invariants: a patcher never frees its views (each view frees itself and
// unlinks from `views`); `vismessages` lives from the first window message
// that found no view until the first showing; `loadbangserial` only grows,
// so the loadbang passes run at most once per tick. Main thread only.
#include "kro/jpatcherview.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <unordered_set>
#include <vector>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jpatcher_accessors.h"
#include "kro/krocontrol.h"
#include "kro/linklist.h"
#include "kro/loader.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/xpcoll.h"
#include "kro/jundo.h"
#include "files/autoopened.h"
#include "files/loader.h"
#include "kernel/sysexception_internal.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/untitledhooks.h"
#include "patcher/viewgraphicshooks.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jundo_internal.h"

t_viewgraphicshooks kro_viewgraphicshooks = {};

using kro_native::as_method;

#define SYM(name) (_common_symbols->s_##name)


//==============================================================================
// Views in list order, taken as a snapshot: a view may free itself (and leave
// the list) while it handles a message.

static std::vector<t_object *> views_of(t_jpatcher *p)
{
    std::vector<t_object *> out;
    if (!p || !p->views)
        return out;
    kro_int n = linklist_getsize(p->views);
    for (kro_int i = 0; i < n; i++) {
        if (auto *v = static_cast<t_object *>(linklist_getindex(p->views, i)))
            out.push_back(v);
    }
    return out;
}

void jpatcher_call_object_method_typed(t_object *view, t_jpatcher_call *call)
{
    if (view && call && call->selector)
        object_method_typed(view, call->selector, call->argc, call->argv, call->rv);
}

//==============================================================================
// Making and finding views.

// Whether the view about to be made for p is a window the limit on automatic
// work's windows holds: another view of any patcher, or the first of a
// subpatcher (in its box, or while it is built inside another). The first
// window of a top-level patcher is a document's, held by the documents'
// limit, or one of the program's own (the console and its like, one of
// each); patchers a message makes to be shown ("kro" "openweb") are counted
// where they are made.
static bool held_window(t_jpatcher *p)
{
    if (linklist_getsize(p->views) > 0 || p->box)
        return true;
    // Built inside another: "#P" names p, or (once p is done and shows
    // itself) again the patcher being built around it, which is alive then.
    t_object *before = p->savedpthing;
    t_object *building = _common_symbols->s_hash_P->s_thing;
    return before && (building == &p->p_ob || building == before) && object_classname(before) == SYM(jpatcher);
}

// The name a refused window is told by: the patcher's title, else its name.
static const char *window_name(t_jpatcher *p)
{
    t_symbol *s = jpatcher_get_title(&p->p_ob);
    if (!s || s == SYM(empty))
        s = jpatcher_get_name(&p->p_ob);
    return s && s != SYM(empty) ? s->s_name : "Untitled";
}

t_object *jpatcher_makeview(t_jpatcher *p)
{
    if (!p)
        return nullptr;
    // A document's automatic work may open only so many windows.
    const bool counted = autoopened_asked_by_automatic_work() && held_window(p);
    if (counted && !autoopened_window_allows(nullptr, "window", window_name(p)))
        return nullptr;
    t_atom a;
    atom_setobj(&a, p);
    auto *view = static_cast<t_object *>(object_new_typed(SYM(nobox), gensym("patcherview"), 1, &a));
    if (view && counted)
        autoopened_window_add(view);
    return view;
}

// The view's window object ("getholder" writes it through its pointer), or null.
static t_object *holder_of(t_object *view)
{
    t_object *holder = nullptr;
    if (object_getmethod(view, gensym("getholder")))
        object_method(view, gensym("getholder"), &holder);
    return holder;
}

static bool view_passes(t_object *view, kro_int flags)
{
    if ((flags & 1) && !patcherview_get_visible(view))
        return false;
    if (flags & 2) {
        t_object *holder = holder_of(view);
        if (!holder || object_classname(holder) != gensym("jwind"))
            return false;
    }
    return true;
}

// The patcher holding p's box, or null at top level.
static t_jpatcher *parent_patcher_of(t_jpatcher *p) { return p->box ? p->box->patcher : nullptr; }

t_object *jpatcher_getview(t_jpatcher *p, kro_int flags)
{
    for (t_jpatcher *q = p; q; q = (flags & 4) ? parent_patcher_of(q) : nullptr) {
        for (t_object *view : views_of(q)) {
            if (view_passes(view, flags))
                return view;
        }
    }
    return nullptr;
}

//==============================================================================
// Window commands.

void jpatcher_wclose(t_jpatcher *p)
{
    // A view closes itself on "wclose" and leaves the list; one that stays
    // ends the loop so that it cannot spin.
    while (p && linklist_getsize(p->views) > 0) {
        auto *first = static_cast<t_object *>(linklist_getindex(p->views, 0));
        bool had_second = linklist_getsize(p->views) > 1;
        object_method(first, SYM(wclose));
        if (!had_second || linklist_getindex(p->views, 0) == first)
            break;
    }
}

t_object *jpatcher_vis_imp(t_jpatcher *p, kro_int checkoffscreen)
{
    if (!p)
        return nullptr;
    if (linklist_getsize(p->views) == 0)
        jpatcher_makeview(p);
    if (p->vismessages) {
        t_jundo_commandgroup *kept = p->vismessages;
        p->vismessages = nullptr;  // replayed "window" messages now find the view
        jundo_commandgroup_execute(kept, &p->p_ob);
        object_free(kept);
    }
    if (checkoffscreen) {
        for (t_object *view : views_of(p))
            object_method(view, gensym("moveifoffdisplay"));
    }
    jpatcher_patchernotify(p, SYM(vis));
    return jpatcher_getfirstview(p);
}

t_object *jpatcher_vis(t_jpatcher *p) { return jpatcher_vis_imp(p, 1); }

static void front_deferred(t_jpatcher *p, t_symbol *, kro_int, t_atom *) { jpatcher_vis_imp(p, 1); }
static void frontnocheck_deferred(t_jpatcher *p, t_symbol *, kro_int, t_atom *) { jpatcher_vis_imp(p, 0); }

// The same, asked for by a user's event: the window is the user's.
static void userfront_deferred(t_jpatcher *p, t_symbol *, kro_int, t_atom *)
{
    AutoOpenedUserScope user;
    jpatcher_vis_imp(p, 1);
}
static void userfrontnocheck_deferred(t_jpatcher *p, t_symbol *, kro_int, t_atom *)
{
    AutoOpenedUserScope user;
    jpatcher_vis_imp(p, 0);
}

// "front" and "frontnocheck": always later, on the main thread, as the
// user's when a user's event sent them.
static void jpatcher_front(t_jpatcher *p)
{
    const bool automatic = autoopened_asked_by_automatic_work();
    defer_low(p, as_method(automatic ? front_deferred : userfront_deferred), gensym("front"), 0, nullptr);
}
static void jpatcher_frontnocheck(t_jpatcher *p)
{
    const bool automatic = autoopened_asked_by_automatic_work();
    defer_low(p, as_method(automatic ? frontnocheck_deferred : userfrontnocheck_deferred), gensym("frontnocheck"), 0,
              nullptr);
}

void jpatcher_ownervis(t_jpatcher *p, t_object *owner)
{
    if (!p)
        return;
    t_object *view = jpatcher_getfirstview(p);
    if (!view)
        view = jpatcher_makeview(p);
    if (view)
        object_attr_setobj(view, SYM(owner), owner);
    jpatcher_vis(p);
}

// "fullscreen" and "topmost": the first view gets (patcher, value); none: dropped.
static void to_first_view(t_jpatcher *p, t_symbol *s, kro_int value)
{
    if (t_object *view = jpatcher_getfirstview(p))
        object_method(view, s, p, static_cast<kro_word>(value));
}

static void jpatcher_fullscreen(t_jpatcher *p, kro_int v) { to_first_view(p, gensym("fullscreen"), v); }
static void jpatcher_topmost(t_jpatcher *p, kro_int v) { to_first_view(p, gensym("topmost"), v); }

static void jpatcher_savewindow(t_jpatcher *p, void *a, void *b)
{
    if (t_object *view = jpatcher_getfirstview(p))
        object_method(view, gensym("savewindow"), a, b);
}

static void free_deferred(t_object *x, t_symbol *, kro_int, t_atom *) { object_free(x); }

// "dispose": the holding box (or the patcher itself) is freed later.
static void jpatcher_dispose(t_jpatcher *p)
{
    t_object *victim = p->box ? &p->box->b_ob : &p->p_ob;
    defer_low(victim, as_method(free_deferred), gensym("dispose"), 0, nullptr);
}

// The patcher's folder: its "pathname", else the full name of its path id.
static void folder_of(t_jpatcher *p, char (&out)[KRO_PATH_MAX])
{
    out[0] = '\0';
    t_symbol *pathname = object_attr_getsym(p, gensym("pathname"));
    if (pathname && pathname != SYM(empty))
        std::snprintf(out, sizeof out, "%s", pathname->s_name);
    else if (path_topathname(static_cast<int16_t>(p->pathid), nullptr, out) != 0)
        out[0] = '\0';
}

// "path": the patcher's folder ending in a separator, as a selector without
// atoms out of the patcher-control object's second outlet. The symbol
// "g_thispatcher_out2" holds the address of that object's reply slot.
static void jpatcher_path(t_jpatcher *p)
{
    auto **slot = reinterpret_cast<t_outlet **>(gensym("g_thispatcher_out2")->s_thing);
    t_outlet *out2 = slot ? *slot : nullptr;
    if (!out2 || !p->filename || p->filename == SYM(empty))
        return;
    char full[KRO_PATH_MAX];
    folder_of(p, full);
    size_t len = std::strlen(full);
    char last = len ? full[len - 1] : '\0';
    if (last != ':' && last != '/' && last != '\\' && len + 1 < sizeof full)
        std::strcat(full, "/");
    outlet_anything(out2, gensym(full), 0, nullptr);
}

kro_int jpatcher_openoriginal(t_jpatcher *p)
{
    if (!p)
        return -1;
    t_symbol *name = (p->filename && p->filename != SYM(empty)) ? p->filename : p->legacyfilename;
    if (!name || name == SYM(empty))
        return -1;
    auto *copy = static_cast<t_object *>(fileload(name->s_name, static_cast<int16_t>(p->pathid)));
    if (copy) {
        LoaderWork work(static_cast<int16_t>(p->pathid));
        object_method(copy, SYM(vis));
    }
    return 0;
}

static untitledhooks_table s_untitled = {};  // the windows', or none

void untitledhooks_install(const untitledhooks_table *table) { s_untitled = table ? *table : untitledhooks_table{}; }

t_jpatcher *jpatcher_newdefault(void)
{
    auto *p = static_cast<t_jpatcher *>(object_new_typed(SYM(nobox), SYM(jpatcher), 0, nullptr));
    if (!p)
        return nullptr;
    if (s_untitled.nextuntitled)
        object_attr_setsym(p, SYM(title), s_untitled.nextuntitled());
    p->locked = 0;
    jpatcher_vis(p);
    return p;
}

void jpatcher_appendvismessage(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv)
{
    if (!p || !s)
        return;
    if (!p->vismessages)
        p->vismessages = jundo_commandgroup_new("vismessages");
    t_jundo_command *c = jundo_command_new("", s, argc, argv);
    if (c && jundo_commandgroup_append(p->vismessages, &c->c_ob) != 0)
        object_free(c);
}

//==============================================================================
// Tinges.

t_linklist *jpatcher_checktinge(t_jpatcher *p, t_object *view, kro_int count, kro_int index, kro_int keep)
{
    (void)index;
    if (!p || !view)
        return nullptr;
    kro_int presentation = object_attr_getlong(view, SYM(presentation));
    std::vector<t_object *> others;
    std::vector<t_object *> all = views_of(p);
    for (kro_int i = 0; i < count && i < static_cast<kro_int>(all.size()); i++) {
        t_object *v = all[static_cast<size_t>(i)];
        if (v != view && !object_attr_getlong(v, SYM(locked)) &&
            object_attr_getlong(v, SYM(presentation)) != presentation)
            others.push_back(v);
    }
    if (others.empty())
        return nullptr;
    kro_int nsel = 0;
    t_atom *sel = nullptr;
    object_attr_getvalueof(view, SYM(selectedboxes), &nsel, &sel);
    if (nsel == 0 || !sel) {
        if (sel)
            sysmem_freeptr(sel);
        return nullptr;
    }
    std::vector<t_object *> boxes;
    for (kro_int i = 0; i < nsel; i++)
        boxes.push_back(static_cast<t_object *>(atom_getobj(&sel[i])));
    sysmem_freeptr(sel);
    t_linklist *tinges = linklist_new();
    linklist_flags(tinges, LINKLIST_FLAG_REFERENCE);
    for (t_object *v : others) {
        void *tinge = object_method(v, SYM(tinge), static_cast<kro_word>(boxes.size()), boxes.data(), 0, 0,
                                    static_cast<kro_word>(keep));
        if (keep) {
            linklist_append(tinges, v);
            linklist_append(tinges, tinge);
        }
    }
    return tinges;
}

void jpatcher_fadetinges(t_linklist *tinges)
{
    if (!tinges)
        return;
    kro_int n = linklist_getsize(tinges);
    for (kro_int i = 0; i + 1 < n; i += 2) {
        auto *view = static_cast<t_object *>(linklist_getindex(tinges, i));
        void *tinge = linklist_getindex(tinges, i + 1);
        if (view)
            object_method(view, gensym("fadetinge"), tinge);
    }
    object_free(tinges);  // a reference list: the views and tinges stay
}

void jpatcher_clearifunlocked(t_object *view, char *flag)
{
    if (view && flag && !object_attr_getlong(view, SYM(locked)))
        *flag = 0;
}

void jpatcher_updatelocked(t_jpatcher *p) { (void)p; }

void jpatcher_setlocked(t_jpatcher *p, kro_int locked)
{
    (void)p;
    (void)locked;
}

//==============================================================================
// Loadbang and closebang.

// The pass a box belongs to, by its object's class name.
static kro_int loadbang_pass_of(t_jbox *b)
{
    static t_symbol *const s_loadmess = gensym("loadmess"), *const s_patcherargs = gensym("patcherargs");
    t_symbol *cls = b->object ? object_classname(b->object) : nullptr;
    if (cls == SYM(preset))
        return 0;
    if (cls == SYM(loadbang) || cls == s_loadmess || cls == s_patcherargs)
        return 2;
    return 1;
}

// The box's own "loadbang" when it has one, else its object's.
static void loadbang_box(t_jbox *b, kro_int pass)
{
    if (jbox_findmethod(b, SYM(loadbang)))
        object_method(b, SYM(loadbang), static_cast<kro_word>(pass));
    else if (b->object && b->object != &b->b_ob && jbox_findmethod(b->object, SYM(loadbang)))
        object_method(b->object, SYM(loadbang), static_cast<kro_word>(pass));
}

namespace {

// One walk over a patcher's boxes under way (a loadbang, closebang or
// freebang pass): the boxes as they stood when the walk began, and what has
// left the patcher since. It lives on the stack of jpatcher_walkboxes and is
// chained with the other walks under way (those of the patchers around it),
// so that taking a box out of a patcher reaches every walk that may still
// visit it in one short walk, and the walk knows a box is gone without
// searching the patcher's list.
struct box_walk {
    t_jpatcher *patcher;                // the patcher walked; not owned
    std::vector<t_jbox *> boxes;        // its boxes, back to front, when the walk began
    std::unordered_set<void *> gone;    // boxes taken out of the patcher since (usually none)
    bool patcher_gone = false;          // the patcher itself is being freed: the walk stops
    box_walk *outer = nullptr;          // the walk under way when this one began, or null
};

box_walk *s_walks = nullptr;  // innermost walk under way, or null; main thread

// Links a walk into the chain for its lifetime, also when a stack overflow
// unwinds through the walk.
class WalkLink {
public:
    explicit WalkLink(box_walk &w) : w_(w)
    {
        w.outer = s_walks;
        s_walks = &w;
    }
    ~WalkLink() { s_walks = w_.outer; }
    WalkLink(const WalkLink &) = delete;
    WalkLink &operator=(const WalkLink &) = delete;

private:
    box_walk &w_;
};

}  // namespace

void jpatcher_walks_boxgone(t_jpatcher *p, t_object *box)
{
    for (box_walk *w = s_walks; w; w = w->outer)
        if (w->patcher == p)
            w->gone.insert(box);
}

void jpatcher_walks_patchergone(t_jpatcher *p)
{
    for (box_walk *w = s_walks; w; w = w->outer)
        if (w->patcher == p)
            w->patcher_gone = true;
}

bool jpatcher_walk_passedover(t_jpatcher *p, t_object *box)
{
    for (box_walk *w = s_walks; w; w = w->outer)
        if (w->patcher == p)
            return w->patcher_gone || w->gone.count(box);
    return false;
}

bool jpatcher_walkboxes(t_jpatcher *p, const std::function<void(t_jbox *)> &fn)
{
    box_walk w;
    w.patcher = p;
    w.boxes.resize(size_t(linklist_getsize(p->boxes)));
    if (w.boxes.empty())
        return true;
    const kro_int n = linklist_makearray(p->boxes, reinterpret_cast<void **>(w.boxes.data()), kro_int(w.boxes.size()));
    w.boxes.resize(size_t(n > 0 ? n : 0));
    WalkLink link(w);
    for (t_jbox *b : w.boxes) {
        if (w.patcher_gone)
            break;
        if (b && (w.gone.empty() || !w.gone.count(b)))
            fn(b);
    }
    return !w.patcher_gone;
}

// One loadbang pass: the boxes of the pass, back to front. False when the
// patcher was freed meanwhile.
static bool run_loadbang_pass(t_jpatcher *p, kro_int pass)
{
    return jpatcher_walkboxes(p, [pass](t_jbox *b) {
        if (loadbang_pass_of(b) == pass)
            loadbang_box(b, pass);
    });
}

void jpatcher_loadbang(t_jpatcher *p)
{
    if (!p || p->freed)
        return;
    kro_int tick = serialno();
    if (tick == p->loadbangserial)
        return;  // at most once per tick, however many routes reach it
    p->loadbangserial = tick;
    // Told for every patcher a load makes: the names are interned once.
    static t_symbol *const s_start = gensym("loadbang_start");
    static t_symbol *const s_notes[] = {gensym("loadbang_internal"), gensym("loadbang_loadbang"),
                                        gensym("loadbang_end")};
    object_notify(p, s_start, nullptr);
    for (kro_int pass = 0; pass < 3; pass++) {
        if (!run_loadbang_pass(p, pass))
            return;  // freed by one of its boxes: nothing of it is left to start
        object_notify(p, s_notes[pass], nullptr);
    }
}

void jpatcher_closebang(t_jpatcher *p)
{
    if (!p)
        return;
    LoaderClosingScope closing(jpatcher_documentpath(p), jpatcher_documentname(p));
    // A closebang may delete, replace or make boxes anywhere, this patcher
    // included: boxes that go are passed over, and a patcher freed meanwhile
    // ends the pass.
    jpatcher_walkboxes(p, [](t_jbox *b) {
        if (b->object && object_classname(b->object) == SYM(closebang))  // as freebang: a loop ends here
            sysexception_guardpart([b] { object_method(b->object, SYM(bang)); });
    });
}

//==============================================================================
// Messages of the patcher class.

static void jpatcher_visbyview(t_jpatcher *p) { jpatcher_vis(p); }

void jpatcher_frontcoll(t_jpatcher *p, t_object *collective, kro_int noclose)
{
    if (!p || !collective)
        return;
    jpatcher_freecoll(p);
    p->collective = &xpcoll_reference(reinterpret_cast<t_xpcoll *>(collective))->c_obj;
    jpatcher_vis(p);
    p->noedit = 1;
}

void jpatcher_freecoll(t_jpatcher *p)
{
    if (p && p->collective)
        xpcoll_dereference(reinterpret_cast<t_xpcoll *>(p->collective));
    if (p)
        p->collective = nullptr;
}

struct ViewMessage {
    const char *name;  // selector
    method fn;         // the method
    kro_int type1;     // first argument kind, or A_NOTHING for none
    kro_int type2;     // second argument kind, or A_NOTHING
};

static const ViewMessage s_view_messages[] = {
    {"makeview", as_method(jpatcher_makeview), A_CANT, A_NOTHING},
    {"wclose", as_method(jpatcher_wclose), A_NOTHING, A_NOTHING},
    {"vis", as_method(jpatcher_visbyview), A_CANT, A_NOTHING},
    {"frontcoll", as_method(jpatcher_frontcoll), A_CANT, A_NOTHING},
    {"dblclick", as_method(jpatcher_visbyview), A_CANT, A_NOTHING},
    {"mousedoubleclick", as_method(jpatcher_visbyview), A_CANT, A_NOTHING},
    {"front", as_method(jpatcher_front), A_NOTHING, A_NOTHING},
    {"frontnocheck", as_method(jpatcher_frontnocheck), A_NOTHING, A_NOTHING},
    {"ownervis", as_method(jpatcher_ownervis), A_CANT, A_NOTHING},
    {"fullscreen", as_method(jpatcher_fullscreen), A_LONG, A_NOTHING},
    {"topmost", as_method(jpatcher_topmost), A_LONG, A_NOTHING},
    {"savewindow", as_method(jpatcher_savewindow), A_CANT, A_NOTHING},
    {"getnthview", as_method(jpatcher_getnthview), A_CANT, A_NOTHING},
    {"dispose", as_method(jpatcher_dispose), A_NOTHING, A_NOTHING},
    {"path", as_method(jpatcher_path), A_NOTHING, A_NOTHING},
    {"openoriginal", as_method(jpatcher_openoriginal), A_CANT, A_NOTHING},
    {"loadbang", as_method(jpatcher_loadbang), A_NOTHING, A_NOTHING},
    {"closebang", as_method(jpatcher_closebang), A_NOTHING, A_NOTHING},
    {nullptr, nullptr, A_NOTHING, A_NOTHING},
};

static void jpatcherview_add_messages(t_class *c, const ViewMessage *table)
{
    for (const ViewMessage *m = table; m->name; m++) {
        if (m->type1 == A_NOTHING)
            class_addmethod(c, m->fn, m->name, 0);
        else
            class_addmethod(c, m->fn, m->name, m->type1, 0);
    }
}

void jpatcherview_addmethods(t_class *c) { jpatcherview_add_messages(c, s_view_messages); }
