// navigatorpalette.cpp - the navigator: a picture of a whole patcher (at its
// view's zoom, never above 1) in a small patcher of its own, with a zoom box
// laid over it that frames the part the view shows. Moving or sizing the
// zoom box sets the view's visible canvas rect; the navigator's own changes
// to the zoom box are not taken as the user's. Main thread only.
#include "editor/navigatorpalette.h"

#include <cstdio>

#include "editor/patchercomponent.h"
#include "obex/objmethod_internal.h"
#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/attrcalls.h"
#include "kro/symbol.h"
#include "patcher/jpatcherview_internal.h"

using kro_native::as_method;

namespace {

// Builds a small patcher holding a reduced picture of a view with a zoom box over it, and carries
// changes both ways. Startup and update take the picture and its canvas span, fit its size, then
// lay both boxes over the same area; the view's scroll position reaches the zoom box as fractions
// of the viewed content. In the other direction, a notification from the zoom box is turned into a
// canvas rect with the stored span. The updating flag is raised while startup and update adjust
// the zoom box, so that such a notification is ignored. The preferred size is static and shared
// between navigators.
struct t_navigatepalette {
    t_object ob;
    t_object *picture;   // the "fpic" box
    t_object *patcher;   // the navigator's patcher
    t_object *zoombox;   // the "zoomer" box
    t_object *view;      // the view shown; not owned
    t_rect span;         // its "viewspan"
    double width, height;  // the picture's size
    char updating;       // the navigator itself moves the zoom box
};

t_class *s_navigate_class = nullptr;            // made on first use
// Written by the last resize and read at each later fit, so a new navigator opens at the size last
// chosen. While both are zero the fit uses a height of 120.
double s_preferred_width = 0, s_preferred_height = 0;  // 0: none
const t_jrgba s_background{0, 0, 0, 0.4};

// Takes the view's picture (at its zoom, at most 1) and its span.
t_jsurface *take_picture(t_navigatepalette *x, t_object *view)
{
    x->view = view;
    PatcherComponent *c = view ? static_cast<PatcherComponent *>(reinterpret_cast<t_patcherview *>(view)->patchercomponent)
                               : nullptr;
    // A view zoomed to 0.5 is drawn at 0.5, one zoomed to 2 is drawn at 1, and a view without a
    // patcher component also counts as 1.
    const double zoom = c && c->getZoomFactor() < 1 ? c->getZoomFactor() : 1;
    t_jsurface *image = nullptr;
    using Zoomed = t_jsurface *(*)(t_object *, t_rect *, double);
    // The method takes a double and returns a surface, so it is called through its exact
    // signature; the generic method type does not describe that double argument.
    if (method fn = view ? object_method_direct(view, gensym("getzoomedimage")) : nullptr)
        image = reinterpret_cast<Zoomed>(reinterpret_cast<void (*)(void)>(fn))(view, nullptr, zoom);
    // Without an image both sizes are zero, and the fit then gives an empty size instead of
    // dividing by zero.
    x->width = image ? jgraphics_image_surface_get_width(image) : 0;
    x->height = image ? jgraphics_image_surface_get_height(image) : 0;
    double span[4] = {0, 0, 0, 0};
    if (view)
        object_attr_getdouble_array(view, gensym("viewspan"), 4, span);
    x->span = {span[0], span[1], span[2], span[3]};
    // The caller must either hand this surface to the picture box or destroy it.
    return image;
}

void set_rect(t_object *box, double x, double y, double w, double h)
{
    if (!box)
        return;
    const t_rect r{x, y, w, h};
    jbox_set_patching_rect(box, &r);
}

// The zoom box follows the view's scroll position and visible size.
void set_zoombox(t_navigatepalette *x)
{
    PatcherComponent *c = x->view ? static_cast<PatcherComponent *>(
                                        reinterpret_cast<t_patcherview *>(x->view)->patchercomponent)
                                  : nullptr;
    if (!c || !x->zoombox)
        return;
    PatcherViewport *vp = c->getViewport();
    juce::Component *viewed = vp->getViewedComponent();
    // The viewed component's size divides everything below, so a missing or empty one ends the
    // update here.
    const double W = viewed ? viewed->getWidth() : 0, H = viewed ? viewed->getHeight() : 0;
    if (W <= 0 || H <= 0)
        return;
    const double vx = vp->getViewPositionX(), vy = vp->getViewPositionY(), vw = vp->getViewWidth(),
                 vh = vp->getViewHeight();
    // Position and size become fractions of the viewed component: scrolled to 400 in content 1600
    // wide with 800 visible gives a left edge of 0.25 and a width of 0.5.
    t_atom a[4];
    atom_setfloat(&a[0], vx / W);
    atom_setfloat(&a[1], vy / H);
    atom_setfloat(&a[2], vw / W);
    atom_setfloat(&a[3], vh / H);
    object_method_typed(x->zoombox, _common_symbols->s_list, 4, a, nullptr);
    atom_setfloat(&a[0], vw);
    atom_setfloat(&a[1], vh);
    object_method_typed(x->zoombox, gensym("aspect"), 2, a, nullptr);
    // The normal size is written while it is not yet positive; later calls leave the first value
    // alone even when the view's zoom has changed.
    if (!(object_attr_getfloat(x->zoombox, gensym("normalwidth")) > 0))
        object_attr_setfloat(x->zoombox, gensym("normalwidth"), vw / W);
    if (!(object_attr_getfloat(x->zoombox, gensym("normalheight")) > 0))
        object_attr_setfloat(x->zoombox, gensym("normalheight"), vh / H);
}

// Picture box and zoom box at (15, 15) with the fitted size.
void place_boxes(t_navigatepalette *x, double *fw, double *fh)
{
    // Relies on the picture size stored by take_picture. Both boxes get the same rect, so a
    // fraction of the zoom box is the same fraction of the picture.
    navigatepalette::fit(x->width, x->height, s_preferred_width, s_preferred_height, fw, fh);
    set_rect(x->picture, 15, 15, *fw, *fh);
    set_zoombox(x);
    set_rect(x->zoombox, 15, 15, *fw, *fh);
}

kro_int nav_minus_one(t_object *, t_symbol *, kro_int, t_atom *, t_atom *rv)
{
    atom_setlong(rv, -1);
    return 0;
}

kro_int nav_track(t_object *, t_symbol *, kro_int, t_atom *, t_atom *rv)
{
    atom_setsym(rv, gensym("__track__"));
    return 0;
}

kro_int nav_nothing(t_object *, t_symbol *, kro_int, t_atom *, t_atom *) { return 0; }

kro_int nav_holderoptions(t_object *, t_symbol *, kro_int, t_atom *, t_atom *rv)
{
    atom_setlong(rv, 5);
    return 0;
}

// Called directly with C pointers rather than atoms, hence A_CANT at registration; a null pointer
// skips that limit.
void nav_resizelimits_cant(t_object *, double *minw, double *minh, double *maxw, double *maxh)
{
    if (minw)
        *minw = 50;
    if (minh)
        *minh = 50;
    if (maxw)
        *maxw = 5000;
    if (maxh)
        *maxh = 5000;
}

kro_int nav_resizeaction(t_navigatepalette *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    if (rv)
        atom_setlong(rv, 0);
    if (ac < 2)
        return 0;
    // The last two arguments are the new width and height, and 30 is the margin of 15 on both
    // sides. A size of 430 by 330 prefers 400 by 300, and an 800 by 400 picture then shows at 400
    // by 200.
    s_preferred_width = atom_getfloat(&av[ac - 2]) - 30;
    s_preferred_height = atom_getfloat(&av[ac - 1]) - 30;
    double fw = 0, fh = 0;
    place_boxes(x, &fw, &fh);
    return 0;
}

// The user moved the zoom box: the view shows the framed part.
void nav_notify(t_navigatepalette *x, t_symbol *, t_symbol *msg, t_object *sender, void *data)
{
    // Changes made while updating is set come from the navigator itself; passing them on would
    // scroll the view in answer to its own scrolling.
    if (x->updating || sender != x->zoombox || msg != gensym("attr_modified") || !x->view)
        return;
    // Other attributes of the box, such as its normal size, also report changes; the name is
    // compared as a symbol pointer.
    if (object_method(data, gensym("getname")) != static_cast<void *>(gensym("zoombox")))
        return;
    // The box reports fractions of the picture, and the span turns them into canvas coordinates:
    // with a span starting at -100 and 800 wide, a left edge of 0.25 lands at 100.
    double z[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(x->zoombox, gensym("zoombox"), 4, z);
    const t_rect r{z[0] * x->span.width + x->span.x, z[1] * x->span.height + x->span.y, z[2] * x->span.width,
                   z[2] * x->span.height};
    patcherview_setvisiblecanvasrect(reinterpret_cast<t_patcherview *>(x->view), &r);
}

}  // namespace

namespace navigatepalette {

void fit(double w, double h, double pw, double ph, double *outW, double *outH)
{
    if (h <= 0 || w <= 0) {
        *outW = *outH = 0;
        return;
    }
    // With no preferred size, an 800 by 400 picture becomes 240 by 120. Otherwise a wide picture
    // follows the preferred width and a tall or square one the preferred height, and the other
    // measure comes from the picture's own ratio.
    if (pw <= 0 && ph <= 0) {
        *outH = 120;
        *outW = w / h * 120;
    } else if (w > h) {
        *outW = pw;
        *outH = pw * h / w;
    } else {
        *outH = ph;
        *outW = ph * w / h;
    }
}

}  // namespace navigatepalette

t_object *navigatepalette_startup(t_object **navigator, t_object *view)
{
    if (!s_navigate_class) {
        t_class *c = class_new("navigatepalette", nullptr, nullptr, sizeof(t_navigatepalette), nullptr, 0);
        class_addmethod(c, as_method(nav_minus_one), "clickaction", A_GIMMEBACK, 0);
        class_addmethod(c, as_method(nav_minus_one), "doubleclickaction", A_GIMMEBACK, 0);
        class_addmethod(c, as_method(nav_track), "trackaction", A_GIMMEBACK, 0);
        for (const char *m : {"keyaction", "caption", "invisaction"})
            class_addmethod(c, as_method(nav_nothing), m, A_GIMMEBACK, 0);
        class_addmethod(c, as_method(nav_resizeaction), "resizeaction", A_GIMMEBACK, 0);
        class_addmethod(c, as_method(nav_holderoptions), "holderoptions", A_GIMMEBACK, 0);
        class_addmethod(c, as_method(nav_resizelimits_cant), "resizelimits", A_CANT, 0);
        class_addmethod(c, as_method(nav_notify), "notify", A_CANT, 0);
        s_navigate_class = c;
    }
    auto *x = static_cast<t_navigatepalette *>(object_alloc(s_navigate_class));
    if (!x)
        return nullptr;
    t_jsurface *image = take_picture(x, view);
    double fw = 0, fh = 0;
    // The fit comes before the patcher is made, because the patcher's default rect is the fitted
    // size plus the margins: a 240 by 120 picture asks for 270 by 150.
    navigatepalette::fit(x->width, x->height, s_preferred_width, s_preferred_height, &fw, &fh);
    char text[512];
    std::snprintf(text, sizeof text,
                  "@defrect %.6f %.6f %.6f %.6f @title navigator @bgcolor %.6f %.6f %.6f %.6f @presentation 0 "
                  "@boxfadetime 0 @toolbarid \"\"",
                  0.0, 0.0, fw + 30, fh + 30, s_background.red, s_background.green, s_background.blue,
                  s_background.alpha);
    x->patcher = static_cast<t_object *>(object_new_parse(_common_symbols->s_nobox, _common_symbols->s_jpatcher, text));
    if (x->patcher) {
        x->picture = newobject_sprintf(x->patcher, "@kroclass fpic @patching_rect %.6f %.6f %.6f %.6f @autofit 1", 15.0,
                                       15.0, fw, fh);
        // Clearing image marks the surface as handed to the picture box, so the destroy further
        // down applies just to a surface nobody took.
        if (x->picture && image)
            object_method(jbox_get_object(x->picture), gensym("surfacebuffer"), image), image = nullptr;
        x->zoombox = newobject_sprintf(x->patcher, "@kroclass zoomer @patching_rect %.6f %.6f %.6f %.6f @orderfront 1",
                                       15.0, 15.0, fw, fh);
        x->updating = 1;
        set_zoombox(x);
        x->updating = 0;
        // Attaching to the zoom box is what makes its attribute changes arrive at nav_notify.
        if (x->zoombox)
            object_attach_byptr_register(x, x->zoombox, _common_symbols->s_nobox);
    }
    if (image)
        jgraphics_surface_destroy(image);
    if (navigator)
        *navigator = &x->ob;
    return x->patcher;
}

void navigatepalette_update(t_object *navigator, t_object *navview, t_object *view)
{
    auto *x = reinterpret_cast<t_navigatepalette *>(navigator);
    if (!x)
        return;
    t_jsurface *image = take_picture(x, view);
    double fw = 0, fh = 0;
    // Both the new rects and the new zoom fractions can raise notifications, so the flag covers
    // the whole placement.
    x->updating = 1;
    place_boxes(x, &fw, &fh);
    if (x->picture && image)
        object_method(jbox_get_object(x->picture), gensym("surfacebuffer"), image), image = nullptr;
    x->updating = 0;
    if (image)
        jgraphics_surface_destroy(image);
    if (navview) {
        // The current rect is read first so that the window keeps its position and just its size
        // follows the new picture.
        t_rect r{0, 0, 0, 0};
        patcherview_getrect(reinterpret_cast<t_patcherview *>(navview), &r);
        r.width = fw + 30;
        r.height = fh + 30;
        patcherview_setrect(reinterpret_cast<t_patcherview *>(navview), &r);
    }
}
