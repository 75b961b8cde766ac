// picturebox.cpp - the picture box (patcher/picturebox.h): "pic" names an
// image file found through the search path; the box draws it, scaled to its
// rectangle with "autofit", else at its own size (cut at the box's edges).
// A name that cannot be found or read leaves the box empty and says so on
// the console.
//
// Invariant: `surface` is the picture of the current `pic` or null, and is
// released with the box.
#include "patcher/picturebox.h"

#include <cstddef>
#include <cstring>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/jpatcherview.h"
#include "kro/locatefile.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "patcher/boxnew.h"
#include "kro/jpatcher_accessors.h"
#include "patcher/viewgraphicshooks.h"

using kro_native::as_method;

namespace {

t_class *s_jfpic_class = nullptr;  // made once by jfpic_initclass; never freed

void drop_surface(t_jfpic *x)
{
    if (x->surface)
        jgraphics_surface_destroy(x->surface);
    x->surface = nullptr;
}

// Reads the picture of name (the empty symbol: none).
void load(t_jfpic *x, t_symbol *name)
{
    drop_surface(x);
    x->pic = name ? name : _common_symbols->s_empty;
    if (!x->pic->s_name[0])
        return;
    char file[KRO_FILENAME_MAX];
    std::strncpy(file, x->pic->s_name, sizeof file - 1);
    file[sizeof file - 1] = 0;
    int16_t path = 0;
    t_fourcc type = 0;
    if (std::strlen(x->pic->s_name) >= sizeof file || locatefile_extended(file, &path, &type, nullptr, 0) != 0)
        object_error(reinterpret_cast<t_object *>(x), "%s: can't find file", x->pic->s_name);
    else if (!(x->surface = jgraphics_image_surface_create_from_file(file, path)))
        object_error(reinterpret_cast<t_object *>(x), "%s: can't read picture", x->pic->s_name);
}

kro_int set_pic(t_jfpic *x, t_object *, kro_int argc, t_atom *argv)
{
    load(x, argc > 0 && argv[0].a_type == A_SYM ? argv[0].a_w.w_sym : _common_symbols->s_empty);
    jbox_redraw(&x->j_box);
    return 0;
}

kro_int set_autofit(t_jfpic *x, t_object *, kro_int argc, t_atom *argv)
{
    x->autofit = argc > 0 && atom_getlong(argv) != 0 ? 1 : 0;
    jbox_redraw(&x->j_box);
    return 0;
}

void jfpic_paint(t_jfpic *x, t_object *view)
{
    t_jgraphics *g = kro_upcall(kro_viewgraphicshooks.patcherview_get_jgraphics, view);
    t_rect r;
    if (!g || !x->surface || jbox_get_rect_for_view(&x->j_box.b_ob, view, &r) != 0)
        return;
    const double w = double(jgraphics_image_surface_get_width(x->surface));
    const double h = double(jgraphics_image_surface_get_height(x->surface));
    if (w <= 0 || h <= 0)
        return;
    if (x->autofit) {
        jgraphics_image_surface_draw(g, x->surface, t_rect{0, 0, w, h}, t_rect{0, 0, r.width, r.height});
    } else {
        const double cw = w < r.width ? w : r.width, ch = h < r.height ? h : r.height;
        jgraphics_image_surface_draw(g, x->surface, t_rect{0, 0, cw, ch}, t_rect{0, 0, cw, ch});
    }
}

void *jfpic_new(t_symbol *, kro_int argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = static_cast<t_jfpic *>(box_newinstance(s_jfpic_class, 0, argc, argv, &d));
    if (!x)
        return nullptr;
    x->pic = _common_symbols->s_empty;
    x->surface = nullptr;
    x->autofit = 0;
    attr_dictionary_process(x, d);
    jbox_ready(&x->j_box);
    return x;
}

void jfpic_free(t_jfpic *x)
{
    drop_surface(x);
    jbox_free(&x->j_box);
}

}  // namespace

void jfpic_initclass(void)
{
    if (s_jfpic_class)
        return;
    t_class *c = class_new("fpic", as_method(jfpic_new), as_method(jfpic_free), kro_int(sizeof(t_jfpic)), nullptr,
                           A_GIMME, 0);
    if (!c)
        return;
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addattr(c, attr_offset_new("pic", _common_symbols->s_symbol, 0, nullptr, as_method(set_pic),
                                     kro_int(offsetof(t_jfpic, pic))));
    class_attr_addattr_parse(c, "pic", "save", _common_symbols->s_long, 0, "1");
    class_attr_addattr_parse(c, "pic", "label", _common_symbols->s_symbol, 0, "Picture");
    class_addattr(c, attr_offset_new("autofit", _common_symbols->s_long, 0, nullptr, as_method(set_autofit),
                                     kro_int(offsetof(t_jfpic, autofit))));
    class_attr_addattr_parse(c, "autofit", "save", _common_symbols->s_long, 0, "1");
    class_attr_addattr_parse(c, "autofit", "style", _common_symbols->s_symbol, 0, "onoff");
    class_attr_addattr_parse(c, "autofit", "label", _common_symbols->s_symbol, 0, "\"Scale to Fit\"");
    class_addmethod(c, as_method(jfpic_paint), "paint", A_CANT, 0);
    class_register(_common_symbols->s_box, c);
    s_jfpic_class = c;
}
