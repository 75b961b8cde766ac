// boxlayer.cpp - box drawing layers: cached images of parts of a box's
// drawing, one "boxlayer" object per (box, view, name), kept by the box view
// and reached through the view's "getboxlayer", "invalidateboxlayer",
// "invalidateallboxlayers" and "removeboxlayer".
//
// Invariant: a layer's image matches its width, height and zoom unless
// `invalid` is set; a pixel size that is zero, negative, not a number or
// past kMaxLayerSide / kMaxLayerPixels gives no image (and no context), so a
// plug-in's size never allocates beyond those bounds. Main thread only.
#include <cmath>

#include "kro/class.h"
#include "kro/jbox.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "patcher/viewgraphicshooks.h"
#include "patcher/jbox_internal.h"
#include "graphics/jgraphics_internal.h"

using kro_native::as_method;

namespace {
struct t_boxlayer {
    t_object ob;            // object header
    t_symbol *name;         // the layer's name
    double width;           // canvas units the image was made for
    double height;          // canvas units
    double zoom;            // the view's zoom the image was made for
    t_jsurface *surface;    // the cached image, owned; null until drawn or for a zero size
    t_jgraphics *graphics;  // context on the image while it is drawn, owned; else null
    kro_int invalid;        // non-zero: redraw; 1 at creation
};
}  // namespace

constexpr double kMaxLayerSide = 16384;            // pixels per side of a layer image
constexpr double kMaxLayerPixels = 4096.0 * 4096;  // pixels of a layer image (64 MB)

static t_class *s_boxlayer_class = nullptr;  // registered once, never freed

static void *boxlayer_new(t_symbol *name)
{
    auto *x = static_cast<t_boxlayer *>(object_alloc(s_boxlayer_class));
    if (!x)
        return nullptr;
    x->name = name;
    x->width = x->height = x->zoom = 0;
    x->surface = nullptr;
    x->graphics = nullptr;
    x->invalid = 1;
    return x;
}

static void boxlayer_free(t_boxlayer *x)
{
    if (x->graphics)
        jgraphics_destroy(x->graphics);
    if (x->surface)
        jgraphics_surface_destroy(x->surface);
    x->graphics = nullptr;
    x->surface = nullptr;
}

static void boxlayer_invalidate(t_boxlayer *x) { x->invalid = 1; }

void boxlayer_initclass(void)
{
    if (s_boxlayer_class)
        return;
    t_class *c = class_new("boxlayer", as_method(boxlayer_new), as_method(boxlayer_free), sizeof(t_boxlayer),
                           nullptr, A_SYM, 0);
    if (!c)
        return;
    class_addmethod(c, as_method(boxlayer_invalidate), "invalidate", A_CANT, 0);
    class_register(gensym("nobox"), c);
    s_boxlayer_class = c;
    for (const char *name : {"invalidateboxlayer", "invalidateallboxlayers", "removeboxlayer", "getboxlayer"})
        gensym(name);
}

t_object *jbox_get_layer(t_object *box, t_object *view, t_symbol *name)
{
    if (!box || !view || !name)
        return nullptr;
    static t_symbol *const s_getboxlayer = gensym("getboxlayer");
    return static_cast<t_object *>(object_method(view, s_getboxlayer, box, name));
}

// A layer's pixel count along one side: truncated, 0 when it gives no image.
static int layer_pixels(double units, double zoom)
{
    const double v = std::trunc(units * zoom);
    return (std::isfinite(v) && v > 0 && v <= kMaxLayerSide) ? static_cast<int>(v) : 0;
}

t_jgraphics *jbox_start_layer(t_object *box, t_object *view, t_symbol *name, double width, double height)
{
    auto *layer = reinterpret_cast<t_boxlayer *>(jbox_get_layer(box, view, name));
    if (!layer)
        return nullptr;
    const double zoom = patcherview_get_zoomfactor(view);
    if (width == 0 || height == 0) {
        t_rect r{0, 0, 0, 0};
        jbox_get_rect_for_view(box, view, &r);
        width = width == 0 ? r.width : width;
        height = height == 0 ? r.height : height;
    }
    int pw = layer_pixels(width, zoom), ph = layer_pixels(height, zoom);
    if (double(pw) * double(ph) > kMaxLayerPixels)
        pw = ph = 0;
    if (!layer->invalid) {
        if (!layer->surface || jgraphics_image_surface_get_width(layer->surface) != pw ||
            jgraphics_image_surface_get_height(layer->surface) != ph)
            layer->invalid = 1;
        else
            return nullptr;
    }
    boxlayer_free(layer);
    if (pw > 0 && ph > 0)
        layer->surface = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, pw, ph);
    layer->width = width;
    layer->height = height;
    layer->zoom = zoom;
    layer->invalid = 0;
    if (!layer->surface)
        return nullptr;
    layer->graphics = jgraphics_create_zoomed(layer->surface, zoom);
    return layer->graphics;
}

kro_int jbox_end_layer(t_object *box, t_object *view, t_symbol *name)
{
    auto *layer = reinterpret_cast<t_boxlayer *>(jbox_get_layer(box, view, name));
    if (!layer || !layer->graphics)
        return -1;
    jgraphics_destroy(layer->graphics);
    layer->graphics = nullptr;
    return 0;
}

kro_int jbox_paint_layer(t_object *box, t_object *view, t_symbol *name, double x, double y)
{
    auto *layer = reinterpret_cast<t_boxlayer *>(jbox_get_layer(box, view, name));
    t_jgraphics *g = view ? kro_upcall(kro_viewgraphicshooks.patcherview_get_jgraphics, view) : nullptr;
    if (!layer || !layer->surface || !g)
        return -1;
    jgraphics_translate(g, x, y);
    jgraphics_image_surface_draw_fast(g, layer->surface);
    jgraphics_translate(g, -x, -y);
    return 0;
}

// Sends one view the layer message for box and name (all layers when name is null).
static kro_int to_view(t_object *view, t_object *box, t_symbol *name, t_symbol *one, t_symbol *all)
{
    void *rv = name ? object_method(view, one, box, name) : object_method(view, all, box);
    return static_cast<kro_int>(reinterpret_cast<kro_word>(rv));
}

// to_view for view, or for every view of the box's patcher when view is null.
static kro_int to_views(t_object *box, t_object *view, t_symbol *name, t_symbol *one, t_symbol *all)
{
    if (!box)
        return 0;
    if (view)
        return to_view(view, box, name, one, all);
    kro_int last = 0;
    t_object *patcher = jbox_get_patcher(box);
    for (t_object *v = patcher ? jpatcher_get_firstview(patcher) : nullptr; v; v = patcherview_get_nextview(v))
        last = to_view(v, box, name, one, all);
    return last;
}

kro_int jbox_invalidate_layer(t_object *box, t_object *view, t_symbol *name)
{
    static t_symbol *const s_one = gensym("invalidateboxlayer"), *const s_all = gensym("invalidateallboxlayers");
    return to_views(box, view, name, s_one, s_all);
}

kro_int jbox_remove_layer(t_object *box, t_object *view, t_symbol *name)
{
    static t_symbol *const s_one = gensym("removeboxlayer");
    return name ? to_views(box, view, name, s_one, s_one) : 0;
}
