// patcherview.cpp - the class "patcherview": one view of a patcher. It makes
// its canvas (and, in a "jwind" window, the frame around it) and its window
// object when it is made, fills the canvas with every box and cord, turns the
// model's "boxnotify", "linenotify" and "patchernotify" into calls on the
// canvas, and offers the canvas's services by message (drawing-context
// hand-off, components, box layers, coordinates, scrolling, images, tinges,
// activation of "active" objects). The window-side messages and the rect
// family live in patcherviewwindow.cpp.
//
// Invariants: a view is in its patcher's view list from creation to free;
// the canvas lives exactly as long as the view (or its patcher); the frame
// is deleted after the canvas and before the window object; `jgraphics` is
// set only around an object's "paint"; calls queued for a view are purged
// when it is freed (the class's purge flag). Main thread only.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "editor/boxcomponent.h"
#include "editor/bpatchercomponent.h"
#include "graphics/desktopswitches.h"
#include "editor/patcherviewtoolkit.h"
#include "editor/patchercomponent.h"
#include "editor/patcherfind.h"
#include "editor/patcherframecomponent.h"
#include "editor/patcherview_internal.h"
#include "editor/patcherinsert.h"
#include "editor/patcherholder.h"
#include "editor/patcherviewcommands.h"
#include "editor/trackingtooltipwindow.h"
#include "editor/patchlinecomponent.h"
#include "kro/console.h"
#include "kro/filedialog.h"
#include "kro/jpatcheredit.h"
#include "kro/jpatcherquery.h"
#include "kro/krodebug.h"
#include "kro/path.h"
#include "kro/preferences.h"
#include "kro/qelem.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jpatchline.h"
#include "kro/kutils.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/linklist.h"
#include "kro/obex.h"
#include "kro/dispatch.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "platform/display.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "graphics/jgraphics_internal.h"
#include "patcher/jpatcheredit_internal.h"
#include "patcher/jpatcherquery_internal.h"
#include "obex/krodebug_internal.h"
#include "kernel/orderedset.h"

using kro_native::as_method;

#define SYM(name) (_common_symbols->s_##name)

static t_class *s_patcherview_class = nullptr;      // registered once, never freed
static OrderedSet<t_patcherview> s_views;           // live views, oldest first; not owned
static kro_int s_patcherview_instances = 0;         // live views
// Views made without a display whose canvas waits until something needs it,
// each with whether a frame comes with it (a view in a "jwind").
static std::unordered_map<t_patcherview *, bool> s_waiting;
// Views inside patcherview_free, and views hiding (inside patcherview_invis):
// their patcher may go meanwhile (its closebang deleting the box that holds
// it). The view then lets go of it; a view being freed is not freed again,
// and a hiding view is freed once the hiding and what called it are over.
static std::unordered_set<t_patcherview *> s_freeing;
static std::unordered_set<t_patcherview *> s_hiding;
// The views are being taken apart as the program quits (patcherview_quittask).
static bool s_quitting = false;

static void publish_instances()
{
    krodebug_setformat(gensym("patcherview_instances"), "l", s_patcherview_instances);
}

//==============================================================================
// Drawing-context hand-off (exported).

kro_int patcherview_set_jgraphics(t_object *view, t_jgraphics *g)
{
    if (!view || object_classname(view) != SYM(patcherview))
        return -1;
    reinterpret_cast<t_patcherview *>(view)->jgraphics = g;
    return 0;
}

t_jgraphics *patcherview_get_jgraphics(t_object *view)
{
    // Only a patcher view has a drawing context; any other object gives none.
    if (!view || object_classname(view) != SYM(patcherview))
        return nullptr;
    return reinterpret_cast<t_patcherview *>(view)->jgraphics;
}

//==============================================================================
// Creation and freeing.

// Hands the canvas every box and cord of the patcher.
static void patcherview_init(t_patcherview *v)
{
    PatcherComponent *c = built_canvas_of(v);
    t_object *p = &v->patcher->p_ob;
    for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
        c->boxnotify_newobject(b);
    for (t_object *l = jpatcher_get_firstline(p); l; l = jpatchline_get_nextline(l))
        c->linenotify_newobject(l);
    c->patcherviewnotify_viewspan();
    c->patchernotify_bglocked();
}

// The grid flag from the patcher's "...onopen" value: 0 takes the preference,
// 1 is off, anything else on.
static char grid_on_open(t_jpatcher *p, const char *attr, const char *pref)
{
    const kro_int v = object_attr_getlong(p, gensym(attr));
    if (v == 0)
        return preferences_getchar(gensym(pref)) ? 1 : 0;
    return v == 1 ? 0 : 1;
}

// The search the find bar runs (patcherfind.cpp).
static void patcherview_dofind(t_patcherview *v) { patcherview_findqfn(v); }

static void make_components(t_patcherview *v);

// Whether a box is told of each view that shows it ("newpatcherview"): such
// a box keeps state with its views, so a view of it makes its canvas at once.
static bool tells_views(t_object *box)
{
    static t_symbol *const s_newpatcherview = gensym("newpatcherview");
    const method m = box ? object_getmethod(box, s_newpatcherview) : nullptr;
    return m && m != as_method(&method_false);
}

static bool wants_canvas_now(t_patcherview *v)
{
    for (t_object *b = jpatcher_get_firstobject(&v->patcher->p_ob); b; b = jbox_get_nextobject(b))
        if (tells_views(b))
            return true;
    return false;
}

static void *patcherview_new(t_symbol *, kro_int argc, t_atom *argv)
{
    if (argc < 1 || !argv || argv[0].a_type != A_OBJ || !argv[0].a_w.w_obj)
        return nullptr;
    const bool named = argc > 1 && argv[1].a_type == A_SYM;
    t_symbol *windclass = named ? atom_getsym(&argv[1]) : SYM(jwind);
    const kro_int windargc = named ? argc - 1 : 1;
    std::vector<t_atom> windargv(static_cast<size_t>(windargc));
    auto *v = static_cast<t_patcherview *>(object_alloc(s_patcherview_class));
    if (!v)
        return nullptr;
    v->patcher = reinterpret_cast<t_jpatcher *>(argv[0].a_w.w_obj);
    // The patcher hears the view's own notifications ("startdrag", ...).
    if (object_register(SYM(nobox), symbol_unique(), v))
        object_attach_byptr(v->patcher, v);
    t_object *p = &v->patcher->p_ob;
    v->locked = jpatcher_get_locked(p);
    v->presentation = jpatcher_get_presentation(p);
    v->enablehscroll = static_cast<char>(object_attr_getlong(p, gensym("enablehscroll")));
    v->enablevscroll = static_cast<char>(object_attr_getlong(p, gensym("enablevscroll")));
    v->listwindow = 1;
    v->grid = grid_on_open(v->patcher, "gridonopen", "gridshowdefault");
    v->gridsnap = grid_on_open(v->patcher, "gridsnaponopen", "gridsnapdefault");
    v->toolbarvisible = static_cast<char>(object_attr_getlong(p, gensym("toolbarvisible")));
    v->toolbarheight = object_attr_getlong(p, gensym("toolbarheight"));
    v->toolbarid = object_attr_getsym(p, gensym("toolbarid"));
    v->findqelem = qelem_new(v, as_method(patcherview_dofind));
    v->foundindex = -1;
    // Without a display the canvas and frame wait until something needs them.
    const bool now = display_available() != 0;
    if (now) {
        v->patchercomponent = new PatcherComponent(p, &v->v_ob);
        if (windclass == SYM(jwind))
            v->framecomponent = new PatcherFrameComponent(&v->v_ob);
    } else {
        s_waiting[v] = windclass == SYM(jwind);
    }
    atom_setobj(&windargv[0], v);
    for (kro_int i = 1; i < windargc; i++)
        windargv[static_cast<size_t>(i)] = argv[i + 1];
    auto *wind = static_cast<t_object *>(object_new_typed(SYM(nobox), windclass, windargc, windargv.data()));
    if (wind) {
        // A subpatcher's window is hidden rather than destroyed when closed.
        if (v->patcher->box)
            object_method(wind, SYM(retain));
        object_attach_byptr_register(v, wind, SYM(nobox));
    }
    v->wind = wind;
    jpatcher_linkview(v->patcher, &v->v_ob);
    s_views.add(v);
    if (!now && wants_canvas_now(v))
        make_components(v);
    if (now) {
        patcherview_init(v);
        patcherview_setenablescrollbars(v, v->enablehscroll, v->enablevscroll);
    }
    s_patcherview_instances++;
    publish_instances();
    return v;
}

// Makes the canvas (and the frame it waits for) of a view made without a
// display, filled with the patcher's boxes and cords as they are now and
// spanning them as a shown view does.
static void make_components(t_patcherview *v)
{
    if (s_waiting.empty() || !v || !v->patcher)
        return;
    auto it = s_waiting.find(v);
    if (it == s_waiting.end())
        return;
    const bool frame = it->second;
    s_waiting.erase(it);  // a canvas that asks for itself while it is made finds none yet
    v->patchercomponent = new PatcherComponent(&v->patcher->p_ob, &v->v_ob);
    if (frame)
        v->framecomponent = new PatcherFrameComponent(&v->v_ob);
    patcherview_init(v);
    patcherview_setenablescrollbars(v, v->enablehscroll, v->enablevscroll);
    if (v->visible)
        built_canvas_of(v)->patcherviewnotify_viewspan();
}

PatcherComponent *patcherview_canvas(t_patcherview *v)
{
    make_components(v);
    return built_canvas_of(v);
}

PatcherFrameComponent *patcherview_frame(t_patcherview *v)
{
    make_components(v);
    return built_frame_of(v);
}

static void patcherview_invis(t_patcherview *v);

// The hosts of embedded patchers among the canvas's box views, as they are now
// (a host is laid over its box view beside the box's own contained component).
static std::vector<juce::Component::SafePointer<BPatcherComponent>> hosts_of(PatcherComponent *c)
{
    std::vector<juce::Component::SafePointer<BPatcherComponent>> hosts;
    for (BoxComponent *b : c->getBoxComponents())
        if (auto *h = dynamic_cast<BPatcherComponent *>(patcherview_containedcomponent(c->getPatcherView(), b->getBox())))
            hosts.emplace_back(h);
    return hosts;
}

// The views of the embedded patchers shown in the canvas go while the canvas
// stands whole: each runs its patcher's closebang, whose work may delete or
// make boxes anywhere (this view's patcher included), which the canvas
// follows as it always does. A host deleted meanwhile is passed over, one
// made meanwhile is left; the canvas may go too (its patcher freed).
static void free_hosted_views(t_patcherview *v)
{
    juce::Component::SafePointer<PatcherComponent> canvas(built_canvas_of(v));
    if (!canvas)
        return;
    for (auto &h : hosts_of(canvas))
        if (h && canvas)
            h->attachToPatcher(nullptr);
}

// Deletes the canvas and the frame (in that order: the frame shows the
// canvas). The hosted views go first; the canvas leaves the view before it
// is deleted, so that what happens while it goes finds none, and views still
// hosted then (made by a closebang meanwhile) go without one: nothing runs
// inside the canvas's destructor.
static void delete_components(t_patcherview *v)
{
    s_waiting.erase(v);  // nothing makes a canvas for the view again
    free_hosted_views(v);
    PatcherComponent *canvas = built_canvas_of(v);
    v->patchercomponent = nullptr;
    if (canvas)
        for (auto &h : hosts_of(canvas))
            if (t_object *hosted = h->getPatcherview())
                reinterpret_cast<t_patcherview *>(hosted)->noclosebang = 1;
    delete canvas;
    PatcherFrameComponent *frame = built_frame_of(v);
    v->framecomponent = nullptr;
    delete frame;
}

// The drawing paths the cords of p cached for its views.
static void drop_cord_paths(t_jpatcher *p)
{
    for (t_object *o = jpatcher_get_firstline(&p->p_ob); o; o = jpatchline_get_nextline(o)) {
        auto *l = reinterpret_cast<t_jpatchline *>(o);
        jgraphics_path_destroy(reinterpret_cast<t_jpath *>(l->path));
        l->path = nullptr;
    }
}

static void patcherview_freelater(t_patcherview *v) { object_free(v); }

static void patcherview_free(t_patcherview *v)
{
    s_freeing.insert(v);
    patcherview_invis(v);
    patcherview_freeholders(&v->v_ob);
    s_views.remove(v);
    if (v->findqelem)
        qelem_free(v->findqelem);
    v->findqelem = nullptr;
    v->foundindex = -1;
    patcherview_findclear(v);
    delete_components(v);
    if (v->patcher && s_quitting)
        drop_cord_paths(v->patcher);
    if (v->patcher) {
        object_detach_byptr(v->patcher, v);
        jpatcher_unlinkview(v->patcher, &v->v_ob);
        v->patcher = nullptr;
    }
    if (v->owner && v->freeowner)
        object_free(v->owner);
    v->owner = nullptr;
    if (v->wind) {
        object_detach_byptr(v, v->wind);
        object_free(v->wind);
    }
    v->wind = nullptr;
    s_freeing.erase(v);
    s_patcherview_instances--;
    publish_instances();
}

//==============================================================================
// Notifications: each change name becomes one call on the canvas.

using BoxHandler = void (PatcherComponent::*)(t_object *);

struct ChangeEntry {
    const char *name;   // change name
    BoxHandler handler; // canvas handler, or null for none
};

static const ChangeEntry s_box_changes[] = {
    {"patching_rect", &PatcherComponent::boxnotify_rect},
    {"hidden", &PatcherComponent::boxnotify_hidden},
    {"canhilite", &PatcherComponent::boxnotify_canhilite},
    {"background", &PatcherComponent::boxnotify_background},
    {"ignoreclick", &PatcherComponent::boxnotify_ignoreclick},
    {"newobject", &PatcherComponent::boxnotify_newobject},
    {"free", &PatcherComponent::boxnotify_free},
    {"redraw", &PatcherComponent::boxnotify_redraw},
    {"redrawcontents", &PatcherComponent::boxnotify_redrawcontents},
    {"color", &PatcherComponent::boxnotify_color},
    {"textmargins", &PatcherComponent::boxnotify_textmargins},
    {"grabfocus", &PatcherComponent::boxnotify_grabfocus},
    {"zorder", &PatcherComponent::boxnotify_zorder},
    {"outline", &PatcherComponent::boxnotify_outline},
    {"fontchanged", &PatcherComponent::boxnotify_fontchanged},
    {"inletoutlet", &PatcherComponent::boxnotify_inletoutlet},
    {"presentation_rect", &PatcherComponent::boxnotify_presentation_rect},
    {"presentation", &PatcherComponent::boxnotify_presentation},
    {"opaque", &PatcherComponent::boxnotify_opaque},
    {"useimagebuffer", &PatcherComponent::boxnotify_useimagebuffer},
    {"annotation", &PatcherComponent::boxnotify_annotation},
    {"textchanged", &PatcherComponent::boxnotify_textfield},
    {"textcolor", &PatcherComponent::boxnotify_textfield},
    {"readonly", &PatcherComponent::boxnotify_textfield},
    {"wordwrap", &PatcherComponent::boxnotify_textfield},
    {"useellipsis", &PatcherComponent::boxnotify_textfield},
    {"autoscroll", &PatcherComponent::boxnotify_textfield},
    {"wantsreturn", &PatcherComponent::boxnotify_textfield},
    {"wantstab", &PatcherComponent::boxnotify_textfield},
    {"showcaption", &PatcherComponent::boxnotify_showcaption},
    {"hidecaption", &PatcherComponent::boxnotify_hidecaption},
    {nullptr, nullptr},
};

static const ChangeEntry s_line_changes[] = {
    {"linechanged", &PatcherComponent::linenotify_linechanged},
    {"color", &PatcherComponent::linenotify_color},
    {"hidden", &PatcherComponent::linenotify_hidden},
    {"newobject", &PatcherComponent::linenotify_newobject},
    {"free", &PatcherComponent::linenotify_free},
    {"addwiretap", &PatcherComponent::linenotify_addwiretap},
    {"removewiretap", &PatcherComponent::linenotify_removewiretap},
    {"pulsate", &PatcherComponent::linenotify_pulsate},
    {nullptr, nullptr},
};

// The handler of a change; names holds the table's names as symbols, made
// on the first call.
static BoxHandler handler_for(const ChangeEntry *table, std::vector<t_symbol *> &names, t_symbol *name)
{
    if (names.empty())
        for (const ChangeEntry *e = table; e->name; e++)
            names.push_back(gensym(e->name));
    for (size_t i = 0; i < names.size(); i++)
        if (name == names[i])
            return table[i].handler;
    return nullptr;
}

// Whether a change of this name may move a box or cord, so the span of
// what the canvas shows: every change but those that only repaint.
static bool moves_span(t_symbol *change, bool cord)
{
    static t_symbol *const s_redraw = gensym("redraw"), *const s_redrawcontents = gensym("redrawcontents"),
                           *const s_color = gensym("color"), *const s_textcolor = gensym("textcolor"),
                           *const s_grabfocus = gensym("grabfocus"), *const s_annotation = gensym("annotation"),
                           *const s_pulsate = gensym("pulsate");
    if (change == s_color)
        return false;
    if (cord)
        return change != s_pulsate;
    return change != s_redraw && change != s_redrawcontents && change != s_textcolor && change != s_grabfocus &&
           change != s_annotation;
}

static bool note(t_patcherview *v, kro_int argc, t_atom *argv)
{
    if (argc < 1 || !argv || argv[0].a_type != A_SYM)
        return false;
    v->notecount++;
    v->lastnote = atom_getsym(&argv[0]);
    return true;
}

static void patcherview_boxnotify(t_patcherview *v, t_symbol *, kro_int argc, t_atom *argv)
{
    if (argc < 2 || !note(v, argc, argv))
        return;
    auto *box = static_cast<t_object *>(atom_getobj(&argv[1]));
    // A canvas made later reads the boxes as they are then; a box that is
    // told of its views has the canvas made now.
    PatcherComponent *c = built_canvas_of(v);
    if (!c && v->lastnote == SYM(newobject) && tells_views(box))
        c = canvas_of(v);
    if (!box || !c)
        return;
    if (moves_span(v->lastnote, false))
        c->boxSpanChanged();
    static std::vector<t_symbol *> s_box_names;
    if (BoxHandler h = handler_for(s_box_changes, s_box_names, v->lastnote))
        (c->*h)(box);
    if ((v->lastnote == SYM(newobject) || v->lastnote == SYM(free)) && v->findqelem)
        qelem_set(v->findqelem);
}

static void patcherview_linenotify(t_patcherview *v, t_symbol *, kro_int argc, t_atom *argv)
{
    if (argc < 2 || !note(v, argc, argv))
        return;
    auto *line = static_cast<t_object *>(atom_getobj(&argv[1]));
    PatcherComponent *c = built_canvas_of(v);
    if (!line || !c)
        return;
    if (moves_span(v->lastnote, true))
        c->boxSpanChanged();
    static std::vector<t_symbol *> s_line_names;
    if (BoxHandler h = handler_for(s_line_changes, s_line_names, v->lastnote))
        (c->*h)(line);
}

static void patcherview_vis(t_patcherview *v);
static kro_int set_toolbarvisible(t_patcherview *v, t_object *, kro_int ac, t_atom *av);

static void patcherview_patchernotify(t_patcherview *v, t_symbol *, kro_int argc, t_atom *argv)
{
    if (!note(v, argc, argv))
        return;
    t_symbol *s = v->lastnote;
    PatcherComponent *c = built_canvas_of(v);
    if (s == SYM(free)) {
        // The patcher is going: the canvas goes while its boxes still stand,
        // the view lets go of the patcher and frees itself (unless it is
        // being freed already: its patcher went from inside that).
        if (argc >= 2 && v->patcher && atom_getobj(&argv[1]) == &v->patcher->p_ob) {
            if (c)
                c->patchernotify_free();
            delete_components(v);
            object_detach_byptr(v->patcher, v);
            jpatcher_unlinkview(v->patcher, &v->v_ob);
            v->patcher = nullptr;
            if (s_hiding.count(v) && !s_freeing.count(v))
                defer_low(v, as_method(patcherview_freelater), nullptr, 0, nullptr);
            else if (!s_freeing.count(v))
                object_free(v);
        }
        return;
    }
    if (s == SYM(vis))
        patcherview_vis(v);
    else if (s == SYM(invis))
        patcherview_invis(v);
    else if (s == SYM(title))
        patcherview_updatetitle(v);
    else if (s == SYM(imbed)) {
        if (v->wind)
            object_method(v->wind, SYM(imbed));
        patcherview_updatetitle(v);
    } else if (s == SYM(unimbed)) {
        if (v->wind)
            object_method(v->wind, SYM(unimbed));
    } else if (s == SYM(toolbarvisible)) {
        if (v->patcher) {
            t_atom a;
            atom_setlong(&a, object_attr_getlong(v->patcher, SYM(toolbarvisible)));
            set_toolbarvisible(v, nullptr, 1, &a);
        }
    } else if (s == SYM(obtrusiveerror)) {
        if (PatcherFrameComponent *f = built_frame_of(v))
            f->updateObtrusiveErrors();
    } else if (!c)
        return;
    else if (s == SYM(redraw) || s == gensym("snaptogrid"))
        c->repaint();
    else if (s == SYM(rect))
        c->patchernotify_rect();
    else if (s == SYM(bgcolor))
        c->patchernotify_bgcolor();
    else if (s == gensym("bglocked"))
        c->patchernotify_bglocked();
}

//==============================================================================
// Showing, hiding, closing.

void patcherview_tellboxes(t_patcherview *v, t_symbol *s)
{
    if (!v->patcher)
        return;
    for (t_object *b = jpatcher_get_firstobject(&v->patcher->p_ob); b; b = jbox_get_nextobject(b))
        if (object_getmethod(b, s))
            object_method(b, s, v);
}

// The component that should get the keyboard focus when the view comes to
// the front: the box named by the patcher's "defaultfocusbox", else the
// canvas. A box whose text was being edited takes its edit up again (and
// the keyboard with it) unless another box is named.
static juce::Component *focus_candidate(t_patcherview *v, PatcherComponent *c)
{
    juce::Component *candidate = c;
    t_symbol *name = v->patcher ? object_attr_getsym(v->patcher, gensym("defaultfocusbox")) : nullptr;
    if (BoxComponent *editing = c ? c->getCurrentEditBox() : nullptr) {
        c->beginEditBox(editing->getBox(), nullptr);
        candidate = nullptr;
    }
    if (!c || !name || name == SYM(empty))
        return candidate;
    t_object *box = jpatcher_getnamedbox(v->patcher, name);
    if (!box)
        box = jpatcher_getboxfromid(v->patcher, name);
    if (BoxComponent *b = box ? c->boxComponentFromBox(box) : nullptr)
        candidate = b->getContainedComponent() ? b->getContainedComponent() : b;
    return candidate;
}

// Taking the keyboard focus activates the component's window: while the
// active window is locked, only a component of the active window may take it.
static bool may_take_focus(juce::Component *c)
{
    return c && (!DesktopSwitches::getActiveWindowLocked() ||
                 c->getTopLevelComponent() == juce::TopLevelWindow::getActiveTopLevelWindow());
}

static void patcherview_doshow(t_patcherview *v, bool front)
{
    v->visible = 1;
    juce::Component *focus = nullptr;
    if (v->wind) {
        object_method(v->wind, SYM(vis), static_cast<kro_word>(front));
        if (front && object_getmethod(v->wind, gensym("getdefaultfocuscomponent")))
            object_method(v->wind, gensym("getdefaultfocuscomponent"), &focus);
    }
    patcherview_tellboxes(v, gensym("patcherview_vis"));
    PatcherComponent *c = display_available() ? canvas_of(v) : built_canvas_of(v);
    if (c)
        c->patcherviewnotify_viewspan();
    if (front && !focus && v->wind && may_take_focus(c) && object_getmethod(v->wind, gensym("focusonvis")) &&
        object_method(v->wind, gensym("focusonvis")))
        focus = focus_candidate(v, c);
    if (focus && focus->isShowing() && may_take_focus(focus))
        focus->grabKeyboardFocus();
}

static void patcherview_vis(t_patcherview *v) { patcherview_doshow(v, true); }
static void patcherview_makevisible(t_patcherview *v) { patcherview_doshow(v, false); }

static void patcherview_invis(t_patcherview *v)
{
    if (!v->visible)
        return;
    if (v->owner && object_getmethod(v->owner, gensym("patcherview_invis")))
        object_method(v->owner, gensym("patcherview_invis"), v);
    if (v->patcher && !v->noclosebang && s_hiding.insert(v).second) {
        object_method(v->patcher, SYM(closebang));  // may free the patcher, not this view
        s_hiding.erase(v);
    }
    v->visible = 0;
    if (v->wind)
        object_method(v->wind, SYM(invis));
    patcherview_tellboxes(v, gensym("patcherview_invis"));
    if (PatcherComponent *c = built_canvas_of(v))
        c->freeCachedImages();
}

// "close": the window was closed. A patcher that stands by itself (in no box,
// with no owner object) goes with its last view, and the view with it; an
// embedded or associated patcher stays and only the view goes. Nothing of
// the view is touched after.
static void patcherview_close(t_patcherview *v)
{
    // A close asked again by the work of this one (a closebang that closes
    // the window around it) finds the view closing already: the first goes on.
    if (v->closing)
        return;
    v->closing = 1;
    patcherview_invis(v);
    // While the program quits, the views are being taken apart (a closebang
    // run meanwhile may close a window): the view only hides, and its
    // patcher and the view go with the rest at the end.
    if (s_quitting)
        return;
    t_jpatcher *p = v->patcher;
    if (p && linklist_getsize(p->views) == 1 && !p->box && !p->owner) {
        object_free(p);  // its "free" notification frees this view
        return;
    }
    object_free(v);
}

static void patcherview_getholder(t_patcherview *v, t_object **out)
{
    if (out)
        *out = v->wind;
}

//==============================================================================
// Activation: "active" objects hear of it later, unless the view is closing.

static void activate_deferred(t_patcherview *v, t_symbol *, kro_int argc, t_atom *argv)
{
    if (v->closing || !v->patcher || argc < 1)
        return;
    const kro_int flag = atom_getlong(argv);
    static t_symbol *const s_active = gensym("active");
    for (t_object *b = jpatcher_get_firstobject(&v->patcher->p_ob); b; b = jbox_get_nextobject(b)) {
        t_object *o = jbox_get_object(b);
        if (o && object_classname(o) == s_active && object_getmethod(o, SYM(int)))
            object_method(o, SYM(int), static_cast<kro_word>(flag));
    }
}

static void patcherview_activate(t_patcherview *v, kro_int flag)
{
    const auto f = static_cast<int16_t>(flag);
    v->active = f ? 1 : 0;
    if (PatcherComponent *c = canvas_of(v))
        c->patcherviewnotify_activate(f != 0);
    if (PatcherFrameComponent *fr = frame_of(v))
        fr->setActive(f != 0);
    if (v->ignoreactivate) {
        v->ignoreactivate = 0;
        return;
    }
    t_atom a;
    atom_setlong(&a, f);
    defer_low(v, as_method(activate_deferred), nullptr, 1, &a);
}

static void patcherview_invalidatetoolbar(t_patcherview *v)
{
    if (PatcherFrameComponent *f = frame_of(v))
        f->invalidateToolbar();
}

//==============================================================================
// Canvas services.

static kro_int patcherview_patchercomponent(t_patcherview *v, void **out)
{
    if (!out)
        return 0;
    *out = canvas_of(v);
    return *out != nullptr;
}

static void patcherview_boxcomponent(t_patcherview *v, t_object *box, void **out)
{
    if (!out)
        return;
    *out = nullptr;
    if (PatcherComponent *c = canvas_of(v))
        *out = static_cast<juce::Component *>(c->boxComponentFromBox(box));
}

static BoxComponent *patcherview_box_view(t_patcherview *v, t_object *box)
{
    PatcherComponent *c = canvas_of(v);
    return c ? c->boxComponentFromBox(box) : nullptr;
}

// The box's view in this view shows the component over the box and owns it.
static void view_setcontainedcomponent(t_patcherview *v, t_object *box, juce::Component *component)
{
    if (BoxComponent *b = patcherview_box_view(v, box))
        b->setContainedComponent(component);
}

// Written to out when given, and answered as well (callers use either).
static juce::Component *patcherview_getcontainedcomponent(t_patcherview *v, t_object *box, void **out)
{
    BoxComponent *b = patcherview_box_view(v, box);
    juce::Component *c = b ? b->getContainedComponent() : nullptr;
    if (out)
        *out = c;
    return c;
}

static void *patcherview_getboxlayer(t_patcherview *v, t_object *box, t_symbol *name)
{
    BoxComponent *b = patcherview_box_view(v, box);
    return b ? b->getLayer(name, true) : nullptr;
}

static kro_word patcherview_invalidateboxlayer(t_patcherview *v, t_object *box, t_symbol *name)
{
    BoxComponent *b = patcherview_box_view(v, box);
    return b ? b->invalidateLayer(name) : -1;
}

static kro_word patcherview_removeboxlayer(t_patcherview *v, t_object *box, t_symbol *name)
{
    BoxComponent *b = patcherview_box_view(v, box);
    return b ? b->removeLayer(name) : -1;
}

static kro_word patcherview_invalidateallboxlayers(t_patcherview *v, t_object *box)
{
    BoxComponent *b = patcherview_box_view(v, box);
    if (!b)
        return -1;
    b->invalidateAllLayers();
    return 0;
}

static void patcherview_getvisiblecanvasrect(t_patcherview *v, t_rect *r)
{
    if (!v || !r)
        return;
    *r = {0, 0, 0, 0};
    PatcherComponent *c = canvas_of(v);
    PatcherViewport *vp = c ? c->getViewport() : nullptr;
    if (!vp)
        return;
    const int x = vp->getViewPositionX(), y = vp->getViewPositionY();
    const juce::Point<double> a = c->componentPositionToCanvas(c->getPatcherContentComponent(), x, y);
    const juce::Point<double> b = c->componentPositionToCanvas(
        c->getPatcherContentComponent(), x + vp->getMaximumVisibleWidth(), y + vp->getMaximumVisibleHeight());
    *r = {a.x, a.y, b.x - a.x, b.y - a.y};
}

static void patcherview_scrollto(t_patcherview *v, t_pt *pt, kro_int animate)
{
    if (PatcherComponent *c = canvas_of(v))
        c->scrollViewportTo(pt, animate != 0);
}

static void patcherview_scrollviewtoshow(t_patcherview *v, t_rect *r, kro_int animate)
{
    if (PatcherComponent *c = canvas_of(v))
        c->scrollViewportToShow(r, animate != 0);
}

static void patcherview_screentocanvas(t_patcherview *v, double x, double y, double *cx, double *cy)
{
    PatcherComponent *c = canvas_of(v);
    if (!c)
        return;
    const juce::Point<double> p = c->screenToCanvas(static_cast<int>(x), static_cast<int>(y));
    if (cx)
        *cx = p.x;
    if (cy)
        *cy = p.y;
}

static void patcherview_canvastoscreen(t_patcherview *v, double x, double y, double *sx, double *sy)
{
    PatcherComponent *c = canvas_of(v);
    if (!c)
        return;
    const juce::Point<int> p = c->canvasToScreen(x, y);
    if (sx)
        *sx = p.x;
    if (sy)
        *sy = p.y;
}

static void patcherview_resizenotify(t_patcherview *v)
{
    if (t_object *attr = object_attr_get(v, gensym("rect")))
        object_notify(v, gensym("attr_modified"), attr);
}

// The view's image at a zoom; the caller owns the surface.
static t_jsurface *patcherview_dogetimage(t_patcherview *v, const t_rect *r, double zoom)
{
    PatcherComponent *c = canvas_of(v);
    if (!c)
        return nullptr;
    const double old = c->getZoomFactor();
    c->setZoomFactor(zoom);
    juce::Image image = c->createPatcherSnapshot(r);
    c->setZoomFactor(old);
    return image.isValid() ? jgraphics_image_surface_create_from_juce_image(&image) : nullptr;
}

static t_jsurface *patcherview_getimage(t_patcherview *v, t_rect *r) { return patcherview_dogetimage(v, r, 1.0); }

static t_jsurface *patcherview_getzoomedimage(t_patcherview *v, t_rect *r, double zoom)
{
    return patcherview_dogetimage(v, r, zoom);
}

// "getboximage": one box at four times its size, or null without its view;
// the zoom, the scroll position and the selection come back as they were.
static t_jsurface *patcherview_getboximage(t_patcherview *v, t_object *box, t_rect *r)
{
    PatcherComponent *c = canvas_of(v);
    if (!c || !r)
        return nullptr;
    const double oldzoom = c->getZoomFactor();
    PatcherViewport *vp = c->getViewport();
    const int sx = vp ? vp->getViewPositionX() : 0, sy = vp ? vp->getViewPositionY() : 0;
    c->setZoomFactor(4.0);
    juce::Image image;
    if (BoxComponent *b = c->boxComponentFromBox(box)) {
        const double m = BoxComponent::getMargin();
        const juce::Rectangle<int> area(int(4 * m), int(4 * m), int(4 * r->width), int(4 * r->height));
        kro_int n = 0;
        t_atom *kept = nullptr;
        c->getSelectedBoxes(&n, &kept, 0, 0);
        c->setSelectedBoxes(0, nullptr);
        image = b->createComponentSnapshot(area, false);
        c->setSelectedBoxes(n, kept);
        sysmem_freeptr(kept);
    }
    c->setZoomFactor(oldzoom);
    if (vp)
        vp->setViewPosition(sx, sy);
    return image.isValid() ? jgraphics_image_surface_create_from_juce_image(&image) : nullptr;
}

void patcherview_exportimage(t_patcherview *v)
{
    PatcherComponent *c = canvas_of(v);
    if (!c || !v->patcher)
        return;
    const kro_int zoom = preferences_getlong(gensym("export_dpi")) / 72;
    if (linklist_getsize(v->patcher->boxes) == 0) {
        post("export image: nothing to do since patcher is empty");
        return;
    }
    t_rect span{0, 0, 0, 0};
    const t_rect *area = nullptr;
    kro_int n = 0;
    t_atom *sel = nullptr;
    c->getSelectedBoxes(&n, &sel, 0, 0);
    if (n > 0 && jpatcher_boxspan(v->patcher, &v->v_ob, n, sel, &span) == 0)
        area = &span;
    sysmem_freeptr(sel);
    t_jsurface *image = patcherview_dogetimage(v, area, zoom > 0 ? double(zoom) : 1.0);
    if (!image)
        return;
    t_symbol *name = object_attr_getsym(v->patcher, SYM(name));
    char file[KRO_FILENAME_MAX];
    std::snprintf(file, sizeof file, "%s.png", name && *name->s_name ? name->s_name : "Untitled");
    int16_t path = static_cast<int16_t>(v->patcher->pathid);
    t_fourcc type = KRO_FOURCC('P', 'N', 'G', ' ');
    const t_fourcc types[1] = {type};
    dialog_setkey(KRO_FOURCC('e', 'x', 'p', 'i'));
    if (saveasdialog_extended(file, &path, &type, types, 1) == 0)
        jgraphics_image_surface_writepng(image, file, path);
    jgraphics_surface_destroy(image);
}

// "tinge": flashes the boxes the atoms name; the tinge when flag c is set.
static void *patcherview_tinge(t_patcherview *v, kro_int count, t_atom *atoms, kro_int a, kro_int b, kro_int keep)
{
    PatcherComponent *c = canvas_of(v);
    if (!c || count <= 0 || !atoms || !v->patcher)
        return nullptr;
    std::vector<t_atom> boxes;
    for (kro_int i = 0; i < count; i++) {
        t_object *o = jpatcher_boxfromatom(v->patcher, &atoms[i]);
        t_object *box = nullptr;
        if (o && object_obex_lookup(o, SYM(hash_B), &box) == 0 && box) {
            t_atom at;
            atom_setobj(&at, box);
            boxes.push_back(at);
        }
    }
    if (boxes.empty())
        return nullptr;
    t_rect span{0, 0, 0, 0};
    if (jpatcher_boxspan(v->patcher, &v->v_ob, kro_int(boxes.size()), boxes.data(), &span) != 0 ||
        span.width <= 0 || span.height <= 0)
        return nullptr;
    juce::Component *t = c->tinge(span, a != 0, b != 0, keep != 0);
    return keep ? t : nullptr;
}

static void patcherview_fadetinge(t_patcherview *v, void *tinge)
{
    if (PatcherComponent *c = canvas_of(v))
        c->fadeTinge(static_cast<juce::Component *>(tinge));
}

// "getcomponent": the owner's when it answers, else the frame, else the canvas.
static void patcherview_getcomponent(t_patcherview *v, juce::Component **out)
{
    if (!out)
        return;
    *out = nullptr;
    if (v->owner && zgetfn(v->owner, SYM(getcomponent))) {  // only an owner that has one
        object_method(v->owner, SYM(getcomponent), out);
        return;
    }
    if (PatcherFrameComponent *f = frame_of(v))
        *out = f;
    else
        *out = canvas_of(v);
}

static void patcherview_nativewindow(t_patcherview *v, void **out)
{
    if (!out)
        return;
    PatcherComponent *c = canvas_of(v);
    juce::ComponentPeer *peer = c ? c->getPeer() : nullptr;
    *out = peer ? peer->getNativeHandle() : nullptr;
}

static void patcherview_dragactive(t_patcherview *v, kro_int flag)
{
    if (PatcherComponent *c = canvas_of(v))
        c->setDragAndDropActive(flag != 0);
}

static void patcherview_scrollselectedobjectsintoview(t_patcherview *v, kro_int animate)
{
    PatcherComponent *c = canvas_of(v);
    kro_int n = 0;
    t_atom *sel = nullptr;
    if (!c || !v->patcher)
        return;
    c->getSelectedBoxes(&n, &sel, 0, 0);
    t_rect span{0, 0, 0, 0};
    if (n > 0 && jpatcher_boxspan(v->patcher, &v->v_ob, n, sel, &span) == 0)
        c->scrollViewportToShow(&span, animate != 0);
    sysmem_freeptr(sel);
}

//==============================================================================
// Text editing in boxes, passed to the canvas.

void patcherview_begineditbox(t_patcherview *v, t_symbol *, kro_int argc, t_atom *argv)
{
    PatcherComponent *c = canvas_of(v);
    t_object *box = c && argc > 0 && argv && v->patcher ? jpatcher_boxfromatom(v->patcher, argv) : nullptr;
    if (box)
        c->beginEditBox(box, nullptr);
}

void patcherview_endeditbox(t_patcherview *v)
{
    if (PatcherComponent *c = canvas_of(v))
        c->endEditBox();
}

void patcherview_seteditboxhighlightedregion(t_patcherview *v, t_symbol *, kro_int argc, t_atom *argv)
{
    PatcherComponent *c = canvas_of(v);
    if (c && argc >= 2 && argv)
        c->setEditBoxHighlightedRegion(int(atom_getlong(&argv[0])), int(atom_getlong(&argv[1])));
}

void patcherview_seteditboxcaretposition(t_patcherview *v, t_symbol *, kro_int argc, t_atom *argv)
{
    PatcherComponent *c = canvas_of(v);
    if (c && argc >= 1 && argv)
        c->setEditBoxCaretPosition(int(atom_getlong(argv)));
}

// The messages of the same names, as the patcher model, the controller and
// the quick-reference menu send them: the box itself; the caret position;
// the start of the highlighted run and its length in characters, where a
// negative length reaches to the end of the text (0, -1 selects it all).
static void view_begineditbox(t_patcherview *v, t_object *box)
{
    PatcherComponent *c = canvas_of(v);
    if (c && box)
        c->beginEditBox(box, nullptr);
}

static void view_seteditboxcaretposition(t_patcherview *v, kro_int position)
{
    if (PatcherComponent *c = canvas_of(v))
        c->setEditBoxCaretPosition(int(position));
}

static void view_seteditboxhighlightedregion(t_patcherview *v, kro_int start, kro_int count)
{
    const int64_t end = int64_t(start) + count;  // past the text: the canvas stops at its end
    if (PatcherComponent *c = canvas_of(v))
        c->setEditBoxHighlightedRegion(int(start), count < 0 || end > INT32_MAX ? -1 : int(end));
}

// "insertboxtext" (box, text): the box's text is edited, starting with text.
static void patcherview_insertboxtext(t_patcherview *v, t_object *box, const char *text)
{
    if (PatcherComponent *c = canvas_of(v))
        c->beginEditBox(box, text);
}
static void patcherview_nothing(t_patcherview *) {}

t_object *patcherview_findpatcherview(int x, int y)
{
    if (!juce::MessageManager::getInstanceWithoutCreating())
        return nullptr;
    for (juce::Component *c = juce::Desktop::getInstance().findComponentAt({x, y}); c; c = c->getParentComponent())
        if (auto *canvas = dynamic_cast<PatcherComponent *>(c))
            return canvas->getPatcherView();
    return nullptr;
}

struct ViewMessage {
    const char *name;  // selector
    method fn;         // the method
    kro_int type;      // argument kind, or A_NOTHING for none
};

static const ViewMessage s_view_messages[] = {
    {"close", as_method(patcherview_close), A_CANT},
    {"activate", as_method(patcherview_activate), A_CANT},
    {"invalidatetoolbar", as_method(patcherview_invalidatetoolbar), A_CANT},
    {"vis", as_method(patcherview_vis), A_CANT},
    {"makevisible", as_method(patcherview_makevisible), A_CANT},
    {"makefrontmost", as_method(patcherview_vis), A_CANT},
    {"invis", as_method(patcherview_invis), A_CANT},
    {"getimage", as_method(patcherview_getimage), A_CANT},
    {"getzoomedimage", as_method(patcherview_getzoomedimage), A_CANT},
    {"getboximage", as_method(patcherview_getboximage), A_CANT},
    {"patchernotify", as_method(patcherview_patchernotify), A_GIMME},
    {"linenotify", as_method(patcherview_linenotify), A_GIMME},
    {"boxnotify", as_method(patcherview_boxnotify), A_GIMME},
    {"screentocanvas", as_method(patcherview_screentocanvas), A_CANT},
    {"canvastoscreen", as_method(patcherview_canvastoscreen), A_CANT},
    {"saveboxprototype", as_method(patcherview_nothing), A_CANT},
    {"listprototypes", as_method(patcherview_nothing), A_CANT},
    {"listboxprototype", as_method(patcherview_nothing), A_CANT},
    {"applyboxprototype", as_method(patcherview_nothing), A_CANT},
    {"listboxcontextitems", as_method(patcherview_nothing), A_CANT},
    {"boxcontextitems", as_method(patcherview_nothing), A_CANT},
    {"insertboxtext", as_method(patcherview_insertboxtext), A_CANT},
    {"sendboxmsg", as_method(patcherview_sendboxmsg), A_GIMME},
    {"patchercomponent", as_method(patcherview_patchercomponent), A_CANT},
    {"getholder", as_method(patcherview_getholder), A_CANT},
    {"getcomponent", as_method(patcherview_getcomponent), A_CANT},
    {"nativewindow", as_method(patcherview_nativewindow), A_CANT},
    {"boxcomponent", as_method(patcherview_boxcomponent), A_CANT},
    {"setcontainedcomponent", as_method(view_setcontainedcomponent), A_CANT},
    {"getcontainedcomponent", as_method(patcherview_getcontainedcomponent), A_CANT},
    {"getvisiblecanvasrect", as_method(patcherview_getvisiblecanvasrect), A_CANT},
    {"dragactive", as_method(patcherview_dragactive), A_CANT},
    {"scrollto", as_method(patcherview_scrollto), A_CANT},
    {"scrollviewtoshow", as_method(patcherview_scrollviewtoshow), A_CANT},
    {"scrollselectedobjectsintoview", as_method(patcherview_scrollselectedobjectsintoview), A_CANT},
    {"tinge", as_method(patcherview_tinge), A_CANT},
    {"fadetinge", as_method(patcherview_fadetinge), A_CANT},
    {"showtarget", as_method(patcherview_showtarget), A_CANT},
    {"resizenotify", as_method(patcherview_resizenotify), A_CANT},
    {"invalidateboxlayer", as_method(patcherview_invalidateboxlayer), A_CANT},
    {"removeboxlayer", as_method(patcherview_removeboxlayer), A_CANT},
    {"getboxlayer", as_method(patcherview_getboxlayer), A_CANT},
    {"invalidateallboxlayers", as_method(patcherview_invalidateallboxlayers), A_CANT},
    // Sent by the patcher model, its controller and the quick-reference menu; code only.
    {"begineditbox", as_method(view_begineditbox), A_CANT},
    {"endeditbox", as_method(patcherview_endeditbox), A_CANT},
    {"seteditboxhighlightedregion", as_method(view_seteditboxhighlightedregion), A_CANT},
    {"seteditboxcaretposition", as_method(view_seteditboxcaretposition), A_CANT},
    {nullptr, nullptr, A_NOTHING},
};

//==============================================================================
// Attributes.

static kro_int get_zoomfactor(t_patcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    PatcherComponent *c = canvas_of(v);
    atom_setfloat(*av, c ? c->getZoomFactor() : 1.0);
    return 0;
}

static kro_int set_zoomfactor(t_patcherview *v, t_object *, kro_int ac, t_atom *av)
{
    PatcherComponent *c = canvas_of(v);
    const double z = ac > 0 && av ? atom_getfloat(av) : 0;
    if (c && z > 0 && std::isfinite(z))
        c->ZoomTo(z);
    return 0;
}

static kro_int set_locked(t_patcherview *, t_object *, kro_int, t_atom *) { return 0; }

static kro_int set_presentation(t_patcherview *v, t_object *, kro_int ac, t_atom *av)
{
    if (!v->patcher || ac < 1 || !av)
        return 0;
    v->presentation = atom_getlong(av) ? 1 : 0;
    if (PatcherComponent *c = canvas_of(v))
        c->patcherviewnotify_presentation();
    patcherview_updatetitle(v);  // the title depends on the mode
    jpatcher_viewnotify();
    return 0;
}

// "toolbarvisible": the canvas keeps its screen area, so the window grows or
// shrinks by the toolbar.
static kro_int set_toolbarvisible(t_patcherview *v, t_object *, kro_int ac, t_atom *av)
{
    if (!v || ac < 1 || !av)
        return KRO_ERR_GENERIC;
    const char on = atom_getlong(av) ? 1 : 0;
    if (on == (v->toolbarvisible ? 1 : 0))
        return 0;
    t_rect r{0, 0, 0, 0};
    patcherview_getrect(v, &r);
    if (PatcherFrameComponent *f = frame_of(v))
        f->setToolbarVisible(on);
    v->toolbarvisible = on;
    patcherview_setrect(v, &r);
    return 0;
}

void patcherview_setenablescrollbars(t_patcherview *v, kro_int h, kro_int vert)
{
    if (!v)
        return;
    v->enablehscroll = h ? 1 : 0;
    v->enablevscroll = vert ? 1 : 0;
    if (PatcherComponent *c = canvas_of(v))
        if (PatcherViewport *vp = c->getViewport())
            vp->setScrollBarsShown(v->enablevscroll, v->enablehscroll);
}

// "enablehscroll" / "hashorizscroll" and the vertical pair: a long only.
static kro_int set_scroll(t_patcherview *v, t_object *attr, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av || av[0].a_type != A_LONG)
        return KRO_ERR_GENERIC;
    auto *name = static_cast<t_symbol *>(object_method(attr, SYM(getname)));
    const bool horizontal = name == gensym("enablehscroll") || name == gensym("hashorizscroll");
    const kro_int flag = atom_getlong(av);
    patcherview_setenablescrollbars(v, horizontal ? flag : v->enablehscroll, horizontal ? v->enablevscroll : flag);
    return 0;
}

static kro_int set_grid(t_patcherview *v, t_object *, kro_int ac, t_atom *av)
{
    if (!v || ac < 1 || !av)
        return KRO_ERR_GENERIC;
    const char on = atom_getlong(av) ? 1 : 0;
    if (on != (v->grid ? 1 : 0)) {
        v->grid = on;
        if (PatcherComponent *c = canvas_of(v))
            c->patcherviewnotify_grid();
    }
    return 0;
}

static kro_int set_minimumviewspan(t_patcherview *v, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 4 || !av)
        return KRO_ERR_GENERIC;
    v->minimumviewspan = {atom_getfloat(&av[0]), atom_getfloat(&av[1]), atom_getfloat(&av[2]), atom_getfloat(&av[3])};
    if (PatcherComponent *c = canvas_of(v))
        c->patcherviewnotify_viewspan();
    return 0;
}

// "nextview": the view after this one in its patcher's list, or none.
static kro_int get_nextview(t_patcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    void *next = nullptr;
    if (v->patcher && v->patcher->views)
        linklist_next(v->patcher->views, v, &next);
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    atom_setobj(*av, static_cast<t_object *>(next));
    return 0;
}

// Selection lists: the canvas's selected boxes or cords as object atoms.
static kro_int get_selectedboxes(t_patcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    PatcherComponent *c = canvas_of(v);
    *ac = 0;
    *av = nullptr;
    return c ? c->getSelectedBoxes(ac, av, 0, 0) : 0;
}

static kro_int set_selectedboxes(t_patcherview *v, t_object *, kro_int ac, t_atom *av)
{
    PatcherComponent *c = canvas_of(v);
    return c ? c->setSelectedBoxes(ac, av) : 0;
}

static kro_int get_selectedlines(t_patcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    PatcherComponent *c = canvas_of(v);
    *ac = 0;
    *av = nullptr;
    return c ? c->getSelectedLines(ac, av) : 0;
}

static kro_int set_selectedlines(t_patcherview *v, t_object *, kro_int ac, t_atom *av)
{
    PatcherComponent *c = canvas_of(v);
    return c ? c->setSelectedLines(ac, av) : 0;
}

// "visible": non-zero shows the view at the front ("vis"), zero hides it ("invis").
static kro_int set_visible(t_patcherview *v, t_object *, kro_int ac, t_atom *av)
{
    if (!v || ac < 1 || !av)
        return KRO_ERR_GENERIC;
    if (atom_getlong(av))
        patcherview_vis(v);
    else
        patcherview_invis(v);
    return KRO_ERR_NONE;
}

struct ViewAttr {
    const char *name;  // attribute name
    t_symbol *(*type)(); // its type
    size_t offset;     // field, or 0 for a computed attribute
    kro_int count;     // values (1, or 4 for rects)
    kro_int flags;     // attribute flags
    method get, set;   // accessors, or null for the field's
};

static t_symbol *t_char() { return SYM(char); }
static t_symbol *t_long() { return SYM(long); }
static t_symbol *t_obj() { return SYM(object); }
static t_symbol *t_sym() { return SYM(symbol); }
static t_symbol *t_f64() { return SYM(float64); }
static t_symbol *t_atom_type() { return SYM(atom); }

#define OFF(f) offsetof(t_patcherview, f)
static const ViewAttr s_attrs[] = {
    {"visible", t_char, OFF(visible), 1, 0, nullptr, as_method(set_visible)},
    {"locked", t_char, OFF(locked), 1, 0, nullptr, as_method(set_locked)},
    {"unlockedinteraction", t_char, OFF(unlockedinteraction), 1, 0, nullptr, nullptr},
    {"presentation", t_char, OFF(presentation), 1, 0, nullptr, as_method(set_presentation)},
    {"zoomfactor", t_f64, 0, 1, 0, as_method(get_zoomfactor), as_method(set_zoomfactor)},
    {"nextview", t_obj, 0, 1, 0x202, as_method(get_nextview), nullptr},
    {"minimumviewspan", t_f64, OFF(minimumviewspan), 4, 0, nullptr, as_method(set_minimumviewspan)},
    {"visiblecanvasrect", t_f64, 0, 4, 0, as_method(patcherview_rect_getter<patcherview_getvisiblecanvasrect>),
     as_method(patcherview_rect_setter<patcherview_setvisiblecanvasrect>)},
    {"patcher", t_obj, OFF(patcher), 1, 0x202, nullptr, nullptr},
    {"owner", t_obj, OFF(owner), 1, 0, nullptr, nullptr},
    {"listwindow", t_char, OFF(listwindow), 1, 0, nullptr, nullptr},
    {"enablehscroll", t_char, OFF(enablehscroll), 1, 0, nullptr, as_method(set_scroll)},
    {"enablevscroll", t_char, OFF(enablevscroll), 1, 0, nullptr, as_method(set_scroll)},
    {"hashorizscroll", t_char, OFF(enablehscroll), 1, 0, nullptr, as_method(set_scroll)},
    {"hasvertscroll", t_char, OFF(enablevscroll), 1, 0, nullptr, as_method(set_scroll)},
    {"selectedboxes", t_atom_type, 0, 1, 0, as_method(get_selectedboxes), as_method(set_selectedboxes)},
    {"selectedlines", t_atom_type, 0, 1, 0, as_method(get_selectedlines), as_method(set_selectedlines)},
    {"grid", t_char, OFF(grid), 1, 0, nullptr, as_method(set_grid)},
    {"gridsnap", t_char, OFF(gridsnap), 1, 0, nullptr, nullptr},
    {"toolbarid", t_sym, OFF(toolbarid), 1, 0, nullptr, nullptr},
    {"toolbarheight", t_long, OFF(toolbarheight), 1, 0, nullptr, nullptr},
    {"toolbarvisible", t_char, OFF(toolbarvisible), 1, 0, nullptr, as_method(set_toolbarvisible)},
    {"findmaster", t_obj, OFF(findmaster), 1, 0, nullptr, nullptr},
};
#undef OFF

static void add_attributes(t_class *c)
{
    for (const ViewAttr &a : s_attrs) {
        t_object *attr = a.count > 1 ? attr_offset_array_new(a.name, a.type(), a.count, a.flags, a.get, a.set, 0,
                                                             static_cast<kro_int>(a.offset))
                         : a.offset ? attr_offset_new(a.name, a.type(), a.flags, a.get, a.set,
                                                      static_cast<kro_int>(a.offset))
                                    : attribute_new(a.name, a.type(), a.flags, a.get, a.set);
        if (attr)
            class_addattr(c, attr);
    }
}

//==============================================================================
// The class and the views as a set.

// The newest view that is shown and still has its patcher, or null.
static t_patcherview *newest_shown(void)
{
    for (auto it = s_views.rbegin(); it != s_views.rend(); ++it)
        if ((*it)->visible && (*it)->patcher)
            return *it;
    return nullptr;
}

kro_int patcherview_closeall(void)
{
    // Each round frees the view it closes (and maybe its patcher), so the loop ends.
    while (t_patcherview *v = newest_shown())
        patcherview_close(v);
    return 0;
}

// At quit, before the toolkit goes: the components and windows of the views
// still alive are deleted (their patchers and boxes still stand), and the
// drawing paths their cords cached for them are dropped (rebuilt on demand).
static void patcherview_quittask(void *)
{
    patcherview_freetooltipwindow();
    // Deleting a canvas may free views hosted in it (an embedded patcher's):
    // the cords of every view's patcher first, then the views still alive.
    // A closebang run meanwhile may give a bpatcher new contents, shown and
    // drawn before their view goes: that view drops its cords' paths too.
    s_quitting = true;
    const std::vector<t_patcherview *> views = s_views.snapshot();
    for (t_patcherview *v : views)
        if (v->patcher)
            drop_cord_paths(v->patcher);
    for (t_patcherview *v : views) {
        if (!s_views.contains(v))
            continue;
        delete_components(v);
        if (v->wind) {
            object_detach_byptr(v, v->wind);
            object_free(v->wind);
            v->wind = nullptr;
        }
    }
    s_quitting = false;
}

void patcherview_initclass(void)
{
    if (s_patcherview_class)
        return;
    // The toolkit's look and feels and fonts are set up once here, at
    // start-up, rather than by the first canvas while documents run.
    patcherview_initjuce();
    t_class *c = class_new("patcherview", as_method(patcherview_new), as_method(patcherview_free),
                           sizeof(t_patcherview), nullptr, A_GIMME, 0);
    if (!c)
        return;
    // Calls still queued for a view (the activation hand-off) go with it.
    c->c_flags |= CLASS_FLAG_PURGE;
    class_obexoffset_set(c, static_cast<kro_int>(offsetof(t_patcherview, obex)));
    add_attributes(c);
    patcherview_addownerattributes(c);
    for (const ViewMessage *m = s_view_messages; m->name; m++) {
        if (m->type == A_NOTHING)
            class_addmethod(c, m->fn, m->name, 0);
        else
            class_addmethod(c, m->fn, m->name, m->type, 0);
    }
    patcherview_addwindowservices(c);
    patcherview_find_addmethods(c);
    patcherview_addcommands(c);
    patcherview_addinsertion(c);
    class_register(SYM(nobox), c);
    s_patcherview_class = c;
    gensym("patcherview_instances");
    gensym("helpname");
    quittask_install(as_method(patcherview_quittask), nullptr);
}
