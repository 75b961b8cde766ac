// patcherview.cpp - the class "patcherview": one view of a patcher. It makes
// its canvas when it is made and fills it with every box and cord, turns the
// model's "boxnotify", "linenotify" and "patchernotify" into calls on the
// canvas, and offers the canvas's services by message (drawing-context
// hand-off, components, box layers, coordinates, scrolling, images). No
// window object is made yet: "vis" only marks the view shown.
//
// Invariants: a view is in its patcher's view list from creation to free;
// the canvas lives exactly as long as the view; `jgraphics` is set only
// around an object's "paint". Main thread only.
#include <algorithm>
#include <vector>

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/patcherviewcommands.h"
#include "editor/patchlinecomponent.h"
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
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"

using kro_native::as_method;

#define SYM(name) (_common_symbols->s_##name)

static t_class *s_patcherview_class = nullptr;      // registered once, never freed
static std::vector<t_patcherview *> s_views;        // live views, oldest first; not owned
static kro_int s_patcherview_instances = 0;         // live views

static PatcherComponent *canvas_of(t_patcherview *v)
{
    return v ? static_cast<PatcherComponent *>(v->patchercomponent) : nullptr;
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
    PatcherComponent *c = canvas_of(v);
    t_object *p = &v->patcher->p_ob;
    for (t_object *b = jpatcher_get_firstobject(p); b; b = jbox_get_nextobject(b))
        c->boxnotify_newobject(b);
    for (t_object *l = jpatcher_get_firstline(p); l; l = jpatchline_get_nextline(l))
        c->linenotify_newobject(l);
    c->patcherviewnotify_viewspan();
    c->patchernotify_bglocked();
}

// The grid flag from the patcher's "...onopen" value: 0 takes the default.
static char grid_on_open(t_jpatcher *p, const char *attr)
{
    const kro_int v = object_attr_getlong(p, gensym(attr));
    return v == 0 ? 0 : (v == 1 ? 0 : 1);
}

static void *patcherview_new(t_symbol *, kro_int argc, t_atom *argv)
{
    if (argc < 1 || !argv || argv[0].a_type != A_OBJ || !argv[0].a_w.w_obj)
        return nullptr;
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
    v->grid = grid_on_open(v->patcher, "gridonopen");
    v->gridsnap = grid_on_open(v->patcher, "gridsnaponopen");
    v->toolbarvisible = static_cast<char>(object_attr_getlong(p, gensym("toolbarvisible")));
    v->toolbarheight = object_attr_getlong(p, gensym("toolbarheight"));
    v->toolbarid = object_attr_getsym(p, gensym("toolbarid"));
    v->patchercomponent = new PatcherComponent(p, &v->v_ob);
    jpatcher_linkview(v->patcher, &v->v_ob);
    s_views.push_back(v);
    patcherview_init(v);
    s_patcherview_instances++;
    return v;
}

static void patcherview_free(t_patcherview *v)
{
    std::erase(s_views, v);
    patcherview_freewindow(v);
    delete canvas_of(v);
    v->patchercomponent = nullptr;
    s_patcherview_instances--;
    if (!v->patcher)
        return;
    object_detach_byptr(v->patcher, v);
    jpatcher_unlinkview(v->patcher, &v->v_ob);
    v->patcher = nullptr;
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

static BoxHandler handler_for(const ChangeEntry *table, t_symbol *name)
{
    for (const ChangeEntry *e = table; e->name; e++)
        if (name == gensym(e->name))
            return e->handler;
    return nullptr;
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
    PatcherComponent *c = canvas_of(v);
    if (!box || !c)
        return;
    if (BoxHandler h = handler_for(s_box_changes, v->lastnote))
        (c->*h)(box);
}

static void patcherview_linenotify(t_patcherview *v, t_symbol *, kro_int argc, t_atom *argv)
{
    if (argc < 2 || !note(v, argc, argv))
        return;
    auto *line = static_cast<t_object *>(atom_getobj(&argv[1]));
    PatcherComponent *c = canvas_of(v);
    if (!line || !c)
        return;
    if (BoxHandler h = handler_for(s_line_changes, v->lastnote))
        (c->*h)(line);
}

static void patcherview_vis(t_patcherview *v);
static void patcherview_invis(t_patcherview *v);

static void patcherview_patchernotify(t_patcherview *v, t_symbol *, kro_int argc, t_atom *argv)
{
    if (!note(v, argc, argv))
        return;
    t_symbol *s = v->lastnote;
    PatcherComponent *c = canvas_of(v);
    if (s == SYM(free)) {
        // The patcher is going: the canvas goes while its boxes still stand,
        // and the view lets go of the patcher.
        if (argc >= 2 && v->patcher && atom_getobj(&argv[1]) == &v->patcher->p_ob) {
            delete c;
            v->patchercomponent = nullptr;
            object_detach_byptr(v->patcher, v);
            v->patcher = nullptr;
        }
        return;
    }
    if (s == SYM(vis))
        patcherview_vis(v);
    else if (s == gensym("invis"))
        patcherview_invis(v);
    else if (!c)
        return;
    else if (s == gensym("redraw") || s == gensym("snaptogrid"))
        c->repaint();
    else if (s == SYM(bgcolor))
        c->patchernotify_bgcolor();
    else if (s == gensym("bglocked"))
        c->patchernotify_bglocked();
}

//==============================================================================
// Showing, hiding, closing.

static void patcherview_vis(t_patcherview *v)
{
    v->visible = 1;
    patcherview_showwindow(v);
    if (PatcherComponent *c = canvas_of(v))
        c->patcherviewnotify_viewspan();
}

static void patcherview_invis(t_patcherview *v)
{
    if (!v->visible)
        return;
    if (v->owner && object_getmethod(v->owner, gensym("patcherview_invis")))
        object_method(v->owner, gensym("patcherview_invis"), v);
    if (v->patcher && !v->noclosebang)
        object_method(v->patcher, SYM(closebang));
    v->visible = 0;
    if (PatcherComponent *c = canvas_of(v))
        c->freeCachedImages();
}

// "wclose": the view's window closes, which frees the view.
static void patcherview_wclose(t_patcherview *v) { object_free(v); }

static void patcherview_getholder(t_patcherview *v, t_object **out)
{
    if (out)
        *out = v->wind;
}

static void patcherview_ignore(t_patcherview *) {}

// "window" (patcher, count, atoms): counted, its last symbol kept.
static void patcherview_window(t_patcherview *v, t_jpatcher *, kro_int argc, t_atom *argv)
{
    v->windowcount++;
    if (argc > 0 && argv)
        v->lastwindow = atom_getsym(&argv[argc - 1]);
    patcherview_forwardwindow(v, gensym("window"), argc, argv);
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

static BoxComponent *box_view(t_patcherview *v, t_object *box)
{
    PatcherComponent *c = canvas_of(v);
    return c ? c->boxComponentFromBox(box) : nullptr;
}

static void *patcherview_getboxlayer(t_patcherview *v, t_object *box, t_symbol *name)
{
    BoxComponent *b = box_view(v, box);
    return b ? b->getLayer(name, true) : nullptr;
}

static kro_word patcherview_invalidateboxlayer(t_patcherview *v, t_object *box, t_symbol *name)
{
    BoxComponent *b = box_view(v, box);
    return b ? b->invalidateLayer(name) : -1;
}

static kro_word patcherview_removeboxlayer(t_patcherview *v, t_object *box, t_symbol *name)
{
    BoxComponent *b = box_view(v, box);
    return b ? b->removeLayer(name) : -1;
}

static kro_word patcherview_invalidateallboxlayers(t_patcherview *v, t_object *box)
{
    BoxComponent *b = box_view(v, box);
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

struct ViewMessage {
    const char *name;  // selector
    method fn;         // the method
    kro_int type;      // argument kind, or A_NOTHING for none
};

static const ViewMessage s_messages[] = {
    {"boxnotify", as_method(patcherview_boxnotify), A_GIMME},
    {"linenotify", as_method(patcherview_linenotify), A_GIMME},
    {"patchernotify", as_method(patcherview_patchernotify), A_GIMME},
    {"vis", as_method(patcherview_vis), A_CANT},
    {"makevisible", as_method(patcherview_vis), A_CANT},
    {"makefrontmost", as_method(patcherview_vis), A_CANT},
    {"invis", as_method(patcherview_invis), A_CANT},
    {"wclose", as_method(patcherview_wclose), A_NOTHING},
    {"getholder", as_method(patcherview_getholder), A_CANT},
    {"moveifoffdisplay", as_method(patcherview_ignore), A_NOTHING},
    {"window", as_method(patcherview_window), A_CANT},
    {"fullscreen", as_method(patcherview_ignore), A_CANT},
    {"topmost", as_method(patcherview_ignore), A_CANT},
    {"savewindow", as_method(patcherview_ignore), A_CANT},
    {"tinge", as_method(patcherview_ignore), A_CANT},
    {"fadetinge", as_method(patcherview_ignore), A_CANT},
    {"patchercomponent", as_method(patcherview_patchercomponent), A_CANT},
    {"boxcomponent", as_method(patcherview_boxcomponent), A_CANT},
    {"getboxlayer", as_method(patcherview_getboxlayer), A_CANT},
    {"invalidateboxlayer", as_method(patcherview_invalidateboxlayer), A_CANT},
    {"removeboxlayer", as_method(patcherview_removeboxlayer), A_CANT},
    {"invalidateallboxlayers", as_method(patcherview_invalidateallboxlayers), A_CANT},
    {"getvisiblecanvasrect", as_method(patcherview_getvisiblecanvasrect), A_CANT},
    {"scrollto", as_method(patcherview_scrollto), A_CANT},
    {"scrollviewtoshow", as_method(patcherview_scrollviewtoshow), A_CANT},
    {"screentocanvas", as_method(patcherview_screentocanvas), A_CANT},
    {"canvastoscreen", as_method(patcherview_canvastoscreen), A_CANT},
    {"resizenotify", as_method(patcherview_resizenotify), A_CANT},
    {"getimage", as_method(patcherview_getimage), A_CANT},
    {"getzoomedimage", as_method(patcherview_getzoomedimage), A_CANT},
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
    if (c && ac > 0 && av)
        c->setZoomFactor(atom_getfloat(av));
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
    jpatcher_viewnotify();
    return 0;
}

static kro_int set_grid(t_patcherview *v, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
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

static kro_int get_visiblecanvasrect(t_patcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    t_rect r{0, 0, 0, 0};
    patcherview_getvisiblecanvasrect(v, &r);
    char alloc = 0;
    if (kro_int err = atom_alloc_array(4, ac, av, &alloc))
        return err;
    atom_setfloat(&(*av)[0], r.x);
    atom_setfloat(&(*av)[1], r.y);
    atom_setfloat(&(*av)[2], r.width);
    atom_setfloat(&(*av)[3], r.height);
    return 0;
}

// "nextview": the view after this one in its patcher's list, or none.
static kro_int get_nextview(t_patcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    t_object *next = nullptr;
    if (v->patcher && v->patcher->views) {
        const kro_int n = linklist_getsize(v->patcher->views);
        for (kro_int i = 0; i + 1 < n; i++)
            if (linklist_getindex(v->patcher->views, i) == v) {
                next = static_cast<t_object *>(linklist_getindex(v->patcher->views, i + 1));
                break;
            }
    }
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    atom_setobj(*av, next);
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
    {"visible", t_char, OFF(visible), 1, 0, nullptr, nullptr},
    {"locked", t_char, OFF(locked), 1, 0, nullptr, as_method(set_locked)},
    {"unlockedinteraction", t_char, OFF(unlockedinteraction), 1, 0, nullptr, nullptr},
    {"presentation", t_char, OFF(presentation), 1, 0, nullptr, as_method(set_presentation)},
    {"zoomfactor", t_f64, 0, 1, 0, as_method(get_zoomfactor), as_method(set_zoomfactor)},
    {"nextview", t_obj, 0, 1, 0x202, as_method(get_nextview), nullptr},
    {"minimumviewspan", t_f64, OFF(minimumviewspan), 4, 0, nullptr, as_method(set_minimumviewspan)},
    {"visiblecanvasrect", t_f64, 0, 4, 0x202, as_method(get_visiblecanvasrect), nullptr},
    {"patcher", t_obj, OFF(patcher), 1, 0x202, nullptr, nullptr},
    {"owner", t_obj, OFF(owner), 1, 0, nullptr, nullptr},
    {"listwindow", t_char, OFF(listwindow), 1, 0, nullptr, nullptr},
    {"enablehscroll", t_char, OFF(enablehscroll), 1, 0, nullptr, nullptr},
    {"enablevscroll", t_char, OFF(enablevscroll), 1, 0, nullptr, nullptr},
    {"selectedboxes", t_atom_type, 0, 1, 0, as_method(get_selectedboxes), as_method(set_selectedboxes)},
    {"selectedlines", t_atom_type, 0, 1, 0, as_method(get_selectedlines), as_method(set_selectedlines)},
    {"title", t_sym, OFF(title), 1, 0, nullptr, nullptr},
    {"grid", t_char, OFF(grid), 1, 0, nullptr, as_method(set_grid)},
    {"gridsnap", t_char, OFF(gridsnap), 1, 0, nullptr, nullptr},
    {"toolbarid", t_sym, OFF(toolbarid), 1, 0, nullptr, nullptr},
    {"toolbarheight", t_long, OFF(toolbarheight), 1, 0, nullptr, nullptr},
    {"toolbarvisible", t_char, OFF(toolbarvisible), 1, 0, nullptr, nullptr},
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

kro_int patcherview_get_visible(t_object *view)
{
    return view ? object_attr_getlong(view, SYM(visible)) != 0 : 0;
}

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
    // Each round frees the view it closes, so the loop ends.
    while (t_patcherview *v = newest_shown()) {
        t_jpatcher *p = v->patcher;
        object_method(p, SYM(closebang));  // the window is hidden first
        object_free(v);
        // Closing the last view of a patcher that stands by itself frees it.
        if (!p->box && linklist_getsize(p->views) == 0)
            object_free(p);
    }
    return 0;
}

// At quit, before the toolkit goes: the canvases of the views still alive
// are deleted (their patchers and boxes still stand), and the drawing paths
// their cords cached for them are dropped (rebuilt on demand).
static void patcherview_quittask(void *)
{
    for (t_patcherview *v : s_views) {
        delete canvas_of(v);
        v->patchercomponent = nullptr;
        if (!v->patcher)
            continue;
        for (t_object *o = jpatcher_get_firstline(&v->patcher->p_ob); o; o = jpatchline_get_nextline(o)) {
            auto *l = reinterpret_cast<t_jpatchline *>(o);
            jgraphics_path_destroy(reinterpret_cast<t_jpath *>(l->path));
            l->path = nullptr;
        }
    }
}

void patcherview_initclass(void)
{
    if (s_patcherview_class)
        return;
    // The toolkit's look and feel and fonts are set up once here, at start-up,
    // rather than by the first canvas while documents run.
    jfont_copy_juce_platform_fontname(nullptr, 0);
    juce::LookAndFeel::getDefaultLookAndFeel();
    t_class *c = class_new("patcherview", as_method(patcherview_new), as_method(patcherview_free),
                           sizeof(t_patcherview), nullptr, A_GIMME, 0);
    if (!c)
        return;
    class_obexoffset_set(c, static_cast<kro_int>(offsetof(t_patcherview, obex)));
    add_attributes(c);
    for (const ViewMessage *m = s_messages; m->name; m++) {
        if (m->type == A_NOTHING)
            class_addmethod(c, m->fn, m->name, 0);
        else
            class_addmethod(c, m->fn, m->name, m->type, 0);
    }
    patcherview_addwindowmessages(c);
    patcherview_addcommands(c);
    class_register(SYM(nobox), c);
    s_patcherview_class = c;
    quittask_install(as_method(patcherview_quittask), nullptr);
}
