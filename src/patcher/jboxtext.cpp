// jboxtext.cpp - text boxes sized by their text: keeping a line count
// (reline), fitting the width to the text (bfixwidth), resetting a box to
// its class's default size, and font changes that keep a box's line count
// and its proportion of text to box.
//
// Invariant: every measurement is one question to the box's text field
// (its layout question, textfield.cpp), so sizes here agree with what the
// field lays out and paints. Text boxes made from a record put their sizing
// off until it is needed (jbox_internal.h). Functions do nothing for a box without a text field
// (except the default size, which needs none), with an empty text, or for a
// rectangle name other than "patching_rect" and "presentation_rect".
// Main thread only.

#include "kro/textfield.h"

#include <algorithm>
#include <cmath>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objmethod.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/fontinfo.h"
#include "patcher/jbox_internal.h"
#include "patcher/textfield_internal.h"
#include "settings/preferences_internal.h"

#define SYM(name) (_common_symbols->s_##name)

// The widest a text may grow while relining, and the widest bfixwidth fits
// a text to, canvas units.
static constexpr double kRelineMaxWidth = 1200;
static constexpr double kFixWidthMax = 600;

//==============================================================================
// Measuring.

static t_textfield *field_of(t_jbox *b) { return reinterpret_cast<t_textfield *>(jbox_textfield(b)); }

// The box's text field when it holds some text, else null.
static t_textfield *text_field(t_jbox *b)
{
    t_textfield *tf = field_of(b);
    return (tf && tf->text && *tf->text) ? tf : nullptr;
}

// Measures the text laid out at width w with height h (without size: only
// its lines, the widths that break it alike and the minimum size).
static t_fieldmeasure measure_at(t_textfield *tf, double w, double h, bool size = true)
{
    t_fieldmeasure m;
    if (!textfield_measure(tf, w, &m, size)) {
        m.width = w;  // no font: the question leaves the size as it was asked
        m.height = h;
        m.samefrom = m.sameto = w;
    }
    return m;
}

void jbox_measuretext(t_jbox *b, t_symbol *which, kro_int *lines, double *ratio)
{
    t_textfield *tf = text_field(b);
    t_rect r{};
    if (!tf || jbox_getrect(b, which, &r) != 0)
        return;
    t_fieldmeasure m = measure_at(tf, r.width, r.height);
    if (lines)
        *lines = m.lines;
    if (ratio)
        *ratio = r.width > 0 ? m.width / r.width : 0;
}

//==============================================================================
// Keeping a line count.

// Sets the rectangle and tells the views that the text's layout changed.
static void set_and_notify(t_jbox *b, t_symbol *which, const t_rect &r, double width, double height)
{
    jbox_setrect(b, which, r.x, r.y, width, height);
    jbox_boxnotify(b, SYM(textchanged));
}

// How far a step of the width may go from w in one move: one unit, or more
// while the text keeps breaking as it does at w (m: the answer at w), never
// past the first width at which the walk gives up (below the minimum width,
// or beyond the widest allowed). The widths skipped answer as w does, so the
// walk ends where a walk of single units would.
static double stride(double w, double step, const t_fieldmeasure &m)
{
    double units = step > 0 ? std::ceil(m.sameto - w) : std::ceil(w - m.samefrom);
    const double last = step > 0 ? std::floor(kRelineMaxWidth - w) + 1 : std::floor(w - m.minwidth) + 1;
    if (!(units >= 1))
        units = 1;
    if (last >= 1 && units > last)
        units = last;
    return units * step;
}

// Steps the width one unit at a time (widening when the text has more lines
// than wanted) until the text takes n lines; gives up below the minimum width
// or beyond the widest allowed. Widths that break the text as the last one
// did are skipped, so a long text costs a few measurements, not one per unit.
static void step_width(t_jbox *b, t_textfield *tf, t_symbol *which, const t_rect &r, kro_int n,
                       const t_fieldmeasure &first, double h)
{
    const double step = n < first.lines ? 1 : -1;
    for (double w = std::max(first.minwidth, first.width);;) {
        const t_fieldmeasure m = measure_at(tf, w, h, false);  // the lines decide; the size only at the end
        if (m.lines == n) {
            set_and_notify(b, which, r, w, measure_at(tf, w, h).height);
            return;
        }
        if (m.minwidth > w || w > kRelineMaxWidth) {
            set_and_notify(b, which, r, std::max(m.minwidth, r.width), measure_at(tf, w, h).height);
            return;
        }
        w += stride(w, step, m);
    }
}

void jbox_reline(t_jbox *b, t_symbol *which, kro_int n)
{
    t_textfield *tf = text_field(b);
    t_rect r{};
    if (!tf || jbox_getrect(b, which, &r) != 0 || n < 0)
        return;
    const bool oneline = (n == 0);
    if (oneline)
        n = 1;
    t_fieldmeasure m = measure_at(tf, r.width, r.height);
    const double h = std::max(r.height, m.minheight);
    if (m.lines == n || m.lines == 0) {
        if (m.width > r.width)
            jbox_setrect(b, which, r.x, r.y, m.width, h);
        return;
    }
    if (oneline) {
        // Widen by at most a fifth, and only for a text of two lines.
        if (m.lines != 2)
            return;
        t_fieldmeasure wider = measure_at(tf, r.width * 1.2, r.height);
        if (wider.lines != 2)
            jbox_setrect(b, which, r.x, r.y, wider.width, h);
        return;
    }
    step_width(b, tf, which, r, n, m, h);
}

//==============================================================================
// Fitting the width, default size.

t_symbol *jbox_whichviewrect(t_jbox *, kro_int argc, t_atom *argv, t_object **view)
{
    if (view)
        *view = nullptr;
    if (argc < 1 || !argv)
        return SYM(patching_rect);
    if (argv[0].a_type == A_SYM)
        return argv[0].a_w.w_sym ? argv[0].a_w.w_sym : SYM(patching_rect);
    if (argv[0].a_type == A_OBJ && argv[0].a_w.w_obj) {
        if (view)
            *view = argv[0].a_w.w_obj;
        return patcherview_get_presentation(argv[0].a_w.w_obj) ? SYM(presentation_rect) : SYM(patching_rect);
    }
    return SYM(patching_rect);
}

// The widest text bfixwidth allows for a box at x: up to the right edge of
// the view's visible canvas less 5, at most 600.
static double widest_text(t_object *view, double x)
{
    method visible = view ? jbox_findmethod(view, SYM(getvisiblecanvasrect)) : nullptr;
    if (!visible)
        return kFixWidthMax;
    t_rect v{};
    kro_native::fn_cast<void *(*)(t_object *, t_rect *)>(visible)(view, &v);
    return std::min(v.x + v.width - x - 5, kFixWidthMax);
}

// The "fixwidthratio" preference; 1 when it is not a usable factor.
static double fixwidth_ratio()
{
    double ratio = preferences_getfloat(gensym("fixwidthratio"));
    return (ratio > 0 && std::isfinite(ratio)) ? ratio : 1.0;
}

void jbox_bfixwidth(t_jbox *b, t_symbol *, kro_int argc, t_atom *argv)
{
    t_object *view = nullptr;
    t_symbol *which = jbox_whichviewrect(b, argc, argv, &view);
    t_textfield *tf = text_field(b);
    t_rect r{};
    if (!tf || jbox_getrect(b, which, &r) != 0)
        return;
    if (which == SYM(presentation_rect) && !b->presentation && (r.width <= 0 || r.height <= 0))
        return;
    t_fieldmeasure m = measure_at(tf, widest_text(view, r.x), r.height);
    r.height = std::max(m.height, m.minheight);
    r.width = std::max(m.width + 2, jbox_iowidth(b)) * fixwidth_ratio();
    jbox_set_rect_for_sym(reinterpret_cast<t_object *>(b), which, &r);
    jbox_boxnotify(b, SYM(textchanged));
}

// The prototype's entry key as a rectangle; false when it has none.
static bool proto_rect(t_dictionary *proto, t_symbol *key, t_rect *r)
{
    return dictionary_hasentry(proto, key) && dictionary_gettrect(proto, key, r) == KRO_ERR_NONE;
}

kro_int jbox_set_to_defaultsize(t_jbox *b, t_symbol *, kro_int argc, t_atom *argv)
{
    t_symbol *which = jbox_whichviewrect(b, argc, argv, nullptr);
    t_class *c = b ? object_class(b) : nullptr;
    auto *proto = c ? static_cast<t_dictionary *>(class_extra_lookup(c, SYM(prototype))) : nullptr;
    if (!proto || !jbox_rectfield(b, which))
        return 0;
    t_rect r{};
    bool found = proto_rect(proto, which, &r);
    if ((!found || r.width == 0 || r.height == 0) && which == SYM(presentation_rect))
        found = proto_rect(proto, SYM(patching_rect), &r);
    if (!found && !proto_rect(proto, SYM(rect), &r))
        return 0;
    t_size size{r.width, r.height};
    if (which == SYM(presentation_rect))
        jbox_set_presentation_size(reinterpret_cast<t_object *>(b), &size);
    else
        jbox_set_patching_size(reinterpret_cast<t_object *>(b), &size);
    return 0;
}

//==============================================================================
// Sizing on need.

void jbox_textsize_defer(t_jbox *b, char what)
{
    if (b)
        b->textpending = char(b->textpending | what);
}

void jbox_textsize_resolve_now(t_jbox *b)
{
    const char what = b->textpending;
    b->textpending = 0;  // the steps below read the rectangles themselves
    if (what & JBOX_TEXTPENDING_RELINE)
        jbox_reline(b, SYM(patching_rect), 1);
    if (what & JBOX_TEXTPENDING_RELINE_PRESENTATION)
        jbox_reline(b, SYM(presentation_rect), 1);
    if (what & JBOX_TEXTPENDING_VALIDATE)
        jbox_validaterects(b);
}

//==============================================================================
// Text size limits of the box base.

void jbox_checktextsize(t_jbox *b, t_rect *r)
{
    t_textfield *tf = field_of(b);
    if (!tf || !r || b->growboth)
        return;
    t_fieldmeasure m = measure_at(tf, r->width, r->height);
    if (m.minwidth > r->width) {
        r->width = m.minwidth;
        m = measure_at(tf, r->width, r->height);
    }
    r->height = std::max(m.height, m.minheight);
}

//==============================================================================
// Fonts.

void jbox_fontfixwidth(t_jbox *b, t_symbol *which, kro_int lines, double ratio)
{
    if (!text_field(b) || !(ratio > 0))
        return;
    jbox_reline(b, which, lines);
    t_rect r{};
    if (jbox_getrect(b, which, &r) != 0)
        return;
    t_fieldmeasure m = measure_at(text_field(b), r.width, r.height);
    jbox_setrect(b, which, r.x, r.y, std::ceil(m.width / ratio), r.height);
}

void jbox_fontchanged(t_jbox *b)
{
    if (!b)
        return;
    jbox_validaterects(b);
    jbox_boxnotify(b, SYM(fontchanged));
    jbox_redraw(b);
}

// Line count and text-to-box ratio of one rectangle, kept across a font change.
namespace {
struct kept_width {
    kro_int lines = 0; // line count before the change
    double ratio = 0;  // measured text width over box width before the change
};
} // namespace

void jbox_updatefont(t_jbox *b, t_symbol *name, double size, kro_int face)
{
    if (!b)
        return;
    jbox_textsize_resolve(b);  // sizing put off runs with the old font
    // While its record is read a box has no text field yet (no width to keep)
    // and is not in its patcher (no view to tell): a record that gives it the
    // font it has (its patcher's, as most records do) changes nothing, and
    // its rectangles are validated when it becomes ready.
    if (jbox_readingrecord(b) && !jbox_hastextfield(b) && b->fontname == (name ? name : SYM(empty)) &&
        b->fontsize == size && b->fontface == char(face))
        return;
    static t_symbol *const s_fixwidth = gensym("fixwidthonfontchange");  // read for every box a record makes
    const bool fix = preferences_getchar(s_fixwidth) && jbox_findmethod(b, SYM(measuretext));
    kept_width patching, presentation;
    if (fix) {
        jbox_measuretext(b, SYM(patching_rect), &patching.lines, &patching.ratio);
        if (b->presentation)
            jbox_measuretext(b, SYM(presentation_rect), &presentation.lines, &presentation.ratio);
    }
    b->fontname = name ? name : SYM(empty);
    b->fontsize = size;
    b->fontface = char(face);
    if (fix) {
        jbox_fontfixwidth(b, SYM(patching_rect), patching.lines, patching.ratio);
        if (b->presentation)
            jbox_fontfixwidth(b, SYM(presentation_rect), presentation.lines, presentation.ratio);
    }
    jbox_fontchanged(b);
}

void jbox_setfontname(t_jbox *b, t_symbol *name)
{
    if (b && name)
        jbox_updatefont(b, name, b->fontsize, b->fontface);
}

void jbox_setfontface(t_jbox *b, kro_int face)
{
    if (b)
        jbox_updatefont(b, b->fontname, b->fontsize, face);
}

// A size read from a legacy document (patcher "fileversion" 0) was meant for
// fonts whose size is their full height: scale it by 1.333333333333 over the
// font's height-to-character-height ratio.
static double legacy_fontsize(t_jbox *b, double size)
{
    if (!b->patcher || b->patcher->fileversion != 0)
        return size;
    t_jfont *font = jfont_create(b->fontname ? b->fontname->s_name : "", 0, 0, size);
    double ratio = jfont_get_heighttocharheightratio(font);
    jfont_destroy(font);
    return ratio > 0 ? size * 1.333333333333 / ratio : size;
}

void jbox_setfontsize(t_jbox *b, double size)
{
    if (b)
        jbox_updatefont(b, b->fontname, legacy_fontsize(b, size), b->fontface);
}

void jbox_bfont(t_jbox *b, int16_t size, int16_t font)
{
    if (!b)
        return;
    jbox_textsize_resolve(b);
    t_symbol *name = fontinfo_getname(font);
    if (name && *name->s_name)
        b->fontname = name;
    if (size > 0)
        b->fontsize = size;
    object_method(b, SYM(fontchanged));
}

void jbox_setrect_scalefontsize(t_jbox *b, t_symbol *which, const t_rect *r)
{
    t_rect current{};
    if (!b || !r || jbox_getrect(b, which, &current) != 0)
        return;
    t_textfield *tf = text_field(b);
    if (!tf || b->growboth || current.height <= 0) {
        jbox_set_rect_for_sym(reinterpret_cast<t_object *>(b), which, r);
        return;
    }
    kro_int lines = measure_at(tf, current.width, current.height).lines;
    jbox_set_fontsize(reinterpret_cast<t_object *>(b), b->fontsize * r->height / current.height);
    jbox_set_rect_for_sym(reinterpret_cast<t_object *>(b), which, r);
    jbox_reline(b, which, lines);
}
