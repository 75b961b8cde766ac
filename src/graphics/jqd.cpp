// jqd.cpp - the pen-and-rectangle drawing calls over a drawing context. The
// state object's foreground is kept as the context's source; between an
// open and a close call pen moves and lines become parts of the context's
// path instead of being drawn. Main thread only.
#include "kro/jqd.h"

#include <cmath>
#include <cstring>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objnew.h"
#include "graphics/jqd_internal.h"

// Turns pen moves, rectangles and 16-bit colours into path, fill and stroke calls on the context
// held in q_g. A record is set up by qd_new, or by qd_initialize on memory the caller owns, before
// other calls use it. The pen calls keep q_penloc up to date and look at q_recording to decide
// whether a line is stroked at once or added to the path; the shape calls do not look at it.
// Foreground setters write both q_fore and the context's source, while the background is just
// stored until an erase needs it. Integer rectangles are converted to t_rect before they are
// drawn.
static t_class *s_qd_class = nullptr; // class "qd"; made once, never freed

static const t_jrgba k_black = {0, 0, 0, 1};
static const t_jrgba k_white = {1, 1, 1, 1};

// A Rect as a T-rect.
static t_rect trect_of(const t_qdrect *r)
{
    // Edges become an origin and a size: left 10 and right 30 give x 10 and width 20. A rectangle
    // whose right lies before its left gets a negative width.
    return {double(r->left), double(r->top), double(r->right - r->left), double(r->bottom - r->top)};
}

static t_rect inset_by_half_pen(const t_qd *qd, const t_qdrect *r)
{
    // A stroke is centred on its path, so the path moves in by half a pen to keep the stroke's
    // outer edge on the rectangle: with pen width 2, a 10 by 10 rectangle at 0, 0 becomes 1, 1, 8,
    // 8. Both directions use the pen width.
    t_rect t = trect_of(r);
    qd_InsetTRect(&t, qd->q_penwidth / 2, qd->q_penwidth / 2);
    return t;
}

// A wedge or arc's angles in the context's radians: 0 degrees at twelve o'clock.
static void arc_angles(kro_int start, kro_int arc, double *a, double *b)
{
    *a = start * M_PI / 180 + 3 * M_PI / 2;
    *b = *a + arc * M_PI / 180;
}

// The wedge of the rectangle's oval from start through arc, as a closed path.
static void wedge(t_qd *qd, const t_qdrect *r, kro_int start, kro_int arc)
{
    t_rect t = trect_of(r);
    double cx = t.x + t.width / 2, cy = t.y + t.height / 2, a = 0, b = 0;
    // Start 0 and arc 90 give a = 3π/2 and b = 2π, the quarter from twelve to three o'clock.
    arc_angles(start, arc, &a, &b);
    // The path is left in the context for the caller to fill or stroke. The line to the centre has
    // to come after the arc: it makes one straight side of the wedge, and closing the path makes
    // the other.
    jgraphics_new_path(qd->q_g);
    jgraphics_ovalarc(qd->q_g, cx, cy, t.width / 2, t.height / 2, a, b);
    jgraphics_line_to(qd->q_g, cx, cy);
    jgraphics_close_path(qd->q_g);
}

static void open_recording(t_qd *qd, int16_t mode)
{
    // An open call during a recording is ignored, whichever kind is running, so the segments
    // collected so far are kept.
    if (!qd || qd->q_recording != QD_DRAWING)
        return;
    qd->q_recording = mode;
    jgraphics_new_path(qd->q_g);
}

static t_jpath *close_recording(t_qd *qd, int16_t mode)
{
    // The mode must match the one that opened the recording: closing a polygon while a region is
    // being recorded returns null and leaves the region's recording running.
    if (!qd || qd->q_recording != mode)
        return nullptr;
    // Joins the last point to the start of its subpath before the copy is taken, so the copy
    // includes the closing side. The caller owns the returned path and frees it with qd_KillPoly
    // or qd_DisposeRgn.
    jgraphics_close_path(qd->q_g);
    qd->q_recording = QD_DRAWING;
    return jgraphics_copy_path(qd->q_g);
}

static void draw_path(t_qd *qd, t_jpath *path, bool fill)
{
    if (!qd || !path)
        return;
    // Starting a new path keeps older segments out of the drawing, but also drops whatever has
    // been recorded since an open call. The path passed in is not freed, so it can be drawn again.
    jgraphics_new_path(qd->q_g);
    jgraphics_append_path(qd->q_g, path);
    if (fill)
        jgraphics_fill(qd->q_g);
    else
        jgraphics_stroke(qd->q_g);
}

extern "C" {

//==============================================================================
// State

void qd_initclass(void)
{
    // Makes repeated calls harmless, which lets qd_new call this each time. The pointer is set
    // only after registration, so a failed class_new is tried again on the next call.
    if (s_qd_class)
        return;
    t_class *c = class_new("qd", nullptr, nullptr, kro_int(sizeof(t_qd)), nullptr, 0);
    if (!c)
        return;
    class_register(_common_symbols->s_nobox, c);
    s_qd_class = c;
}

t_qd *qd_new(t_jgraphics *g)
{
    qd_initclass();
    // The class has no constructor of its own, so the fields are filled by qd_initialize after
    // allocation. The result is null when the class or the object cannot be made.
    auto *qd = s_qd_class ? static_cast<t_qd *>(object_alloc(s_qd_class)) : nullptr;
    if (qd)
        qd_initialize(qd, g);
    return qd;
}

void qd_initialize(t_qd *qd, t_jgraphics *g)
{
    if (!qd)
        return;
    // Sets the fields after the object header and leaves the header alone. The context pointer is
    // stored without taking a reference, and the context's source stays as it was until a
    // foreground setter runs.
    qd->q_penloc = {0, 0};
    qd->q_g = g;
    qd->q_fore = k_black;
    qd->q_back = k_black;
    qd->q_penwidth = qd->q_penheight = 1;
    qd->q_recording = QD_DRAWING;
    std::memset(qd->q_reserved, 0, sizeof qd->q_reserved);
    std::memset(qd->q_reserved16, 0, sizeof qd->q_reserved16);
    qd->q_opcolor = {0, 0, 0, 0};
}

void qd_copystate(t_qd *dst, const t_qd *src)
{
    // Copying a record onto itself must stop here, because memcpy does not allow overlapping
    // memory.
    if (!dst || !src || dst == src)
        return;
    // The copy starts after the t_object header, so dst keeps its identity as an object. It
    // overwrites q_g too, which is why dst's context is saved first and put back afterwards. Only
    // the record changes; no call is made on the context.
    t_jgraphics *g = dst->q_g;
    std::memcpy(reinterpret_cast<char *>(dst) + sizeof(t_object), reinterpret_cast<const char *>(src) + sizeof(t_object),
                sizeof(t_qd) - sizeof(t_object));
    dst->q_g = g;
}

//==============================================================================
// Pen

void qd_PenNormal(t_qd *qd) { qd_PenSize(qd, 1, 1); }

void qd_PenSize(t_qd *qd, double width, double height)
{
    if (!qd)
        return;
    // Nothing is sent to the context here. Calls that use the pen width read it when they draw, so
    // a change affects later drawing only.
    qd->q_penwidth = width;
    qd->q_penheight = height;
}

void qd_GetPenSize(t_qd *qd, double *width, double *height)
{
    if (qd && width)
        *width = qd->q_penwidth;
    if (qd && height)
        *height = qd->q_penheight;
}

void qd_GetPenLoc(t_qd *qd, t_pt *loc)
{
    if (qd && loc)
        *loc = qd->q_penloc;
}

void qd_MoveTo(t_qd *qd, double x, double y)
{
    if (!qd)
        return;
    // While recording, a move starts a new subpath; otherwise only the pen location changes.
    if (qd->q_recording != QD_DRAWING)
        jgraphics_move_to(qd->q_g, x, y);
    qd->q_penloc = {x, y};
}

void qd_Move(t_qd *qd, double dx, double dy)
{
    if (qd)
        qd_MoveTo(qd, qd->q_penloc.x + dx, qd->q_penloc.y + dy);
}

void qd_LineTo(t_qd *qd, double x, double y)
{
    if (!qd)
        return;
    // When drawing, each line is a stroke of its own, so consecutive lines are not joined as one
    // path. The pen location is updated last because the segment starts from the old one.
    if (qd->q_recording != QD_DRAWING)
        jgraphics_line_to(qd->q_g, x, y);
    else
        qd_LineSegment(qd, qd->q_penloc.x, qd->q_penloc.y, x, y);
    qd->q_penloc = {x, y};
}

void qd_Line(t_qd *qd, double dx, double dy)
{
    if (qd)
        qd_LineTo(qd, qd->q_penloc.x + dx, qd->q_penloc.y + dy);
}

void qd_LineSegment(t_qd *qd, double x1, double y1, double x2, double y2)
{
    if (!qd)
        return;
    t_jgraphics *g = qd->q_g;
    // Recorded points are stored exactly as given; the half-pen shift below applies only to lines
    // drawn at once. Neither case moves the pen.
    if (qd->q_recording != QD_DRAWING) {
        jgraphics_move_to(g, x1, y1);
        jgraphics_line_to(g, x2, y2);
        return;
    }
    // The shift makes the pen hang right of and below its coordinates. With width 1, a line from
    // 10, 10 to 20, 10 runs along y 10.5 from x 10.5 to 20.5; the square caps extend it to cover x
    // 10 to 21 and y 10 to 11.
    double w = qd->q_penwidth;
    jgraphics_new_path(g);
    jgraphics_move_to(g, x1 + w / 2, y1 + w / 2);
    jgraphics_line_to(g, x2 + w / 2, y2 + w / 2);
    jgraphics_set_line_width(g, w);
    jgraphics_set_line_cap(g, x1 != x2 && y1 != y2 ? 1 : 2); // round when diagonal, else square
    jgraphics_stroke(g);
}

//==============================================================================
// Colours

void qd_RGBColorToJRGBA(const t_rgbcolor *in, t_jrgba *out)
{
    // Full scale 65535 becomes 1.0, and alpha is always 1. With a null input the output keeps its
    // old value, which the background and op colour setters rely on.
    if (in && out)
        *out = {in->red / 65535.0, in->green / 65535.0, in->blue / 65535.0, 1.0};
}

void qd_JRGBAToRGBColor(const t_jrgba *in, t_rgbcolor *out)
{
    // Adding 0.5 before the cut rounds to the nearest step: 0.5 gives 32767.5, then 32768, and 1.0
    // still ends at 65535. Components must lie in 0..1 to fit 16 bits. Alpha is dropped.
    if (in && out)
        *out = {uint16_t(in->red * 65535 + 0.5), uint16_t(in->green * 65535 + 0.5), uint16_t(in->blue * 65535 + 0.5)};
}

void qd_SetForeJColor(t_qd *qd, const t_jrgba *c)
{
    if (!qd || !c)
        return;
    // The record and the source have to change together, since qd_EraseTRect restores the source
    // from q_fore.
    qd->q_fore = *c;
    jgraphics_set_source_jrgba(qd->q_g, c);
}

void qd_SetBackJColor(t_qd *qd, const t_jrgba *c)
{
    if (qd && c)
        qd->q_back = *c;
}

void qd_SetOpJColor(t_qd *qd, const t_jrgba *c)
{
    if (qd && c)
        qd->q_opcolor = *c;
}

void qd_GetForeJColor(t_qd *qd, t_jrgba *c)
{
    if (qd && c)
        *c = qd->q_fore;
}

void qd_GetBackJColor(t_qd *qd, t_jrgba *c)
{
    if (qd && c)
        *c = qd->q_back;
}

void qd_GetOpJColor(t_qd *qd, t_jrgba *c)
{
    if (qd && c)
        *c = qd->q_opcolor;
}

void qd_RGBForeColor(t_qd *qd, const t_rgbcolor *c)
{
    t_jrgba j = k_black;
    qd_RGBColorToJRGBA(c, &j);
    // Without this check a null colour would set the foreground to the black that j starts with.
    if (c)
        qd_SetForeJColor(qd, &j);
}

void qd_RGBBackColor(t_qd *qd, const t_rgbcolor *c)
{
    if (qd)
        qd_RGBColorToJRGBA(c, &qd->q_back);
}

void qd_OpColor(t_qd *qd, const t_rgbcolor *c)
{
    if (qd)
        qd_RGBColorToJRGBA(c, &qd->q_opcolor);
}

void qd_GetForeColor(t_qd *qd, t_rgbcolor *c)
{
    if (qd)
        qd_JRGBAToRGBColor(&qd->q_fore, c);
}

void qd_GetBackColor(t_qd *qd, t_rgbcolor *c)
{
    if (qd)
        qd_JRGBAToRGBColor(&qd->q_back, c);
}

void qd_GetPortOpColor(t_qd *qd, t_rgbcolor *c)
{
    if (qd)
        qd_JRGBAToRGBColor(&qd->q_opcolor, c);
}

void qd_BoxcolorIndexForeColor(t_qd *qd, kro_int index)
{
    t_jrgba c = k_black;
    set_jrgba_from_boxcolor_index(index, &c);
    qd_SetForeJColor(qd, &c);
}

void qd_IndexForeColor(t_qd *qd, kro_int index)
{
    t_jrgba c = k_black;
    set_jrgba_from_palette_index(index, &c);
    qd_SetForeJColor(qd, &c);
}

void qd_IndexBackColor(t_qd *qd, kro_int index)
{
    if (qd)
        set_jrgba_from_palette_index(index, &qd->q_back);
}

void qd_Black(t_qd *qd) { qd_SetForeJColor(qd, &k_black); }
void qd_White(t_qd *qd) { qd_SetForeJColor(qd, &k_white); }

//==============================================================================
// Pixels

void qd_SetCPixel(t_jsurface *s, kro_int h, kro_int v, const t_rgbcolor *c)
{
    t_jrgba j = k_black;
    qd_RGBColorToJRGBA(c, &j);
    if (s && c)
        jgraphics_image_surface_set_pixel(s, int16_t(h), int16_t(v), j);
}

void qd_GetCPixel(t_jsurface *s, kro_int x, kro_int y, t_rgbcolor *c)
{
    // Gives the conversion below defined values even if the read stores nothing.
    t_jrgba j = {0, 0, 0, 0};
    if (!s || !c)
        return;
    jgraphics_image_surface_get_pixel(s, x, y, &j);
    qd_JRGBAToRGBColor(&j, c);
}

//==============================================================================
// Points and rectangles

void qd_PointToTPt(int32_t pt, t_pt *out)
{
    if (out)
        *out = {double(QD_POINT_H(pt)), double(QD_POINT_V(pt))};
}

int32_t qd_TPtToPoint(const t_pt *pt)
{
    // For coordinates from 0 up this rounds to the nearest whole number: 10.4 becomes 10 and 10.5
    // becomes 11.
    return pt ? QD_POINT(kro_int(pt->x + 0.5), kro_int(pt->y + 0.5)) : 0;
}

void qd_SetRect(t_qdrect *r, kro_int left, kro_int top, kro_int right, kro_int bottom)
{
    // The arguments come as left, top, right, bottom, but the structure holds top, left, bottom,
    // right; the initialiser must follow the structure's order.
    if (r)
        *r = {int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

void qd_InsetRect(t_qdrect *r, kro_int dh, kro_int dv)
{
    // Negative amounts enlarge the rectangle. Nothing stops the edges from crossing: insetting
    // left 0, right 4 by 3 gives left 3, right 1.
    if (r)
        *r = {int16_t(r->top + dv), int16_t(r->left + dh), int16_t(r->bottom - dv), int16_t(r->right - dh)};
}

void qd_OffsetRect(t_qdrect *r, kro_int dh, kro_int dv)
{
    if (r)
        *r = {int16_t(r->top + dv), int16_t(r->left + dh), int16_t(r->bottom + dv), int16_t(r->right + dh)};
}

kro_int qd_EqualRect(const t_qdrect *a, const t_qdrect *b)
{
    return a && b && a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

kro_int qd_PtInRect(int32_t pt, const t_qdrect *r)
{
    kro_int h = QD_POINT_H(pt), v = QD_POINT_V(pt);
    // All four edges count as inside, so a point on the shared edge of two adjoining rectangles is
    // in both.
    return r && r->left <= h && h <= r->right && r->top <= v && v <= r->bottom;
}

void qd_SetTRect(t_rect *r, double left, double top, double right, double bottom)
{
    if (r)
        *r = {left, top, right - left, bottom - top};
}

void qd_InsetTRect(t_rect *r, double dh, double dv)
{
    // The size shrinks by twice the inset, once for each side: x 0, width 10 inset by 1 becomes x
    // 1, width 8.
    if (r)
        *r = {r->x + dh, r->y + dv, r->width - 2 * dh, r->height - 2 * dv};
}

void qd_OffsetTRect(t_rect *r, double dh, double dv)
{
    if (r) {
        r->x += dh;
        r->y += dv;
    }
}

kro_int qd_EqualTRect(const t_rect *a, const t_rect *b)
{
    // Compares the doubles exactly, without a tolerance. Two null pointers do not count as equal.
    return a && b && a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
}

kro_int qd_TPtInTRect(double x, double y, const t_rect *r)
{
    return r && r->x <= x && x <= r->x + r->width && r->y <= y && y <= r->y + r->height;
}

void qd_TRectToRect(const t_rect *in, t_qdrect *out)
{
    // Each edge is cut to a whole number, not the size: x 1.5 with width 2 gives left 1 and right
    // 3. Edges must fit 16 bits.
    if (in && out)
        *out = {int16_t(in->y), int16_t(in->x), int16_t(in->y + in->height), int16_t(in->x + in->width)};
}

void qd_RectToTRect(const t_qdrect *in, t_rect *out)
{
    if (in && out)
        *out = trect_of(in);
}

void qd_TRectToRectZero(const t_rect *in, t_qdrect *out)
{
    if (in && out)
        *out = {0, 0, int16_t(in->height), int16_t(in->width)};
}

void qd_TRectToTRectZero(const t_rect *in, t_rect *out)
{
    if (in && out)
        *out = {0, 0, in->width, in->height};
}

//==============================================================================
// Shapes

void qd_PaintTRect(t_qd *qd, const t_rect *r)
{
    if (qd && r)
        jgraphics_rectangle_fill_fast(qd->q_g, r->x, r->y, r->width, r->height);
}

void qd_PaintRect(t_qd *qd, const t_qdrect *r)
{
    if (!r)
        return;
    t_rect t = trect_of(r);
    qd_PaintTRect(qd, &t);
}

void qd_EraseTRect(t_qd *qd, const t_rect *r)
{
    if (!qd || !r)
        return;
    // The background is the source just for this fill. Restoring the foreground afterwards is
    // needed because the paint calls use whatever source the context has.
    jgraphics_set_source_jrgba(qd->q_g, &qd->q_back);
    jgraphics_rectangle_fill_fast(qd->q_g, r->x, r->y, r->width, r->height);
    jgraphics_set_source_jrgba(qd->q_g, &qd->q_fore);
}

void qd_EraseRect(t_qd *qd, const t_qdrect *r)
{
    if (!r)
        return;
    t_rect t = trect_of(r);
    qd_EraseTRect(qd, &t);
}

void qd_FrameRect(t_qd *qd, const t_qdrect *r)
{
    if (!qd || !r)
        return;
    t_rect t = trect_of(r);
    jgraphics_rectangle_draw_fast(qd->q_g, t.x, t.y, t.width, t.height, qd->q_penwidth);
}

void qd_PaintTOval(t_qd *qd, const t_rect *r)
{
    if (!qd || !r)
        return;
    jgraphics_oval(qd->q_g, r->x, r->y, r->width, r->height);
    jgraphics_fill(qd->q_g);
}

void qd_PaintOval(t_qd *qd, const t_qdrect *r)
{
    if (!r)
        return;
    t_rect t = trect_of(r);
    qd_PaintTOval(qd, &t);
}

void qd_FrameOval(t_qd *qd, const t_qdrect *r)
{
    if (!qd || !r)
        return;
    // The inset must be taken from the same pen width that is set for the stroke, or the outline
    // would not end at the rectangle's edge.
    t_rect t = inset_by_half_pen(qd, r);
    jgraphics_oval(qd->q_g, t.x, t.y, t.width, t.height);
    jgraphics_set_line_width(qd->q_g, qd->q_penwidth);
    jgraphics_stroke(qd->q_g);
}

void qd_PaintArc(t_qd *qd, const t_qdrect *r, kro_int start, kro_int arc)
{
    if (!qd || !r)
        return;
    wedge(qd, r, start, arc);
    jgraphics_fill(qd->q_g);
}

void qd_FramePie(t_qd *qd, const t_qdrect *r, kro_int start, kro_int arc)
{
    if (!qd || !r)
        return;
    wedge(qd, r, start, arc);
    jgraphics_stroke(qd->q_g);
}

void qd_FrameArc(t_qd *qd, const t_qdrect *r, kro_int start, kro_int arc)
{
    if (!qd || !r)
        return;
    t_rect t = trect_of(r);
    double half = qd->q_penwidth / 2, a = 0, b = 0;
    arc_angles(start, arc, &a, &b);
    jgraphics_new_path(qd->q_g);
    // The centre stays put and only the radii shrink by half a pen: a 20-wide rectangle with pen
    // width 2 gives radius 9, so the stroke covers 8 to 10. The path is not closed, so no lines to
    // the centre are drawn.
    jgraphics_ovalarc(qd->q_g, t.x + t.width / 2, t.y + t.height / 2, t.width / 2 - half, t.height / 2 - half, a, b);
    jgraphics_set_line_width(qd->q_g, qd->q_penwidth);
    jgraphics_stroke(qd->q_g);
}

void qd_PaintRoundTRect(t_qd *qd, const t_rect *r, double ovalwidth, double ovalheight)
{
    if (!qd || !r)
        return;
    jgraphics_rectangle_rounded(qd->q_g, r->x, r->y, r->width, r->height, ovalwidth, ovalheight);
    jgraphics_fill(qd->q_g);
}

void qd_PaintRoundRect(t_qd *qd, const t_qdrect *r, kro_int ovalwidth, kro_int ovalheight)
{
    if (!qd || !r)
        return;
    t_rect t = inset_by_half_pen(qd, r);
    jgraphics_rectangle_rounded(qd->q_g, t.x, t.y, t.width, t.height, ovalwidth, ovalheight);
    // The path has to survive the fill, because the stroke that follows uses it again.
    jgraphics_fill_preserve(qd->q_g);
    jgraphics_stroke(qd->q_g);
}

void qd_FrameRoundRect(t_qd *qd, const t_qdrect *r, kro_int ovalwidth, kro_int ovalheight)
{
    if (!qd || !r)
        return;
    t_rect t = inset_by_half_pen(qd, r);
    jgraphics_rectangle_rounded(qd->q_g, t.x, t.y, t.width, t.height, ovalwidth, ovalheight);
    jgraphics_set_line_width(qd->q_g, qd->q_penwidth);
    jgraphics_stroke(qd->q_g);
}

//==============================================================================
// Polygons and regions

void qd_OpenPoly(t_qd *qd) { open_recording(qd, QD_RECORDING_POLY); }
t_jpath *qd_ClosePoly(t_qd *qd) { return close_recording(qd, QD_RECORDING_POLY); }
void qd_PaintPoly(t_qd *qd, t_jpath *poly) { draw_path(qd, poly, true); }
void qd_FramePoly(t_qd *qd, t_jpath *poly) { draw_path(qd, poly, false); }
// The state is not used, so null will do for it. The path must not be drawn after this.
void qd_KillPoly(t_qd *, t_jpath *poly) { jgraphics_path_destroy(poly); }
void qd_OpenRgn(t_qd *qd) { open_recording(qd, QD_RECORDING_RGN); }
// Regions are recorded and drawn as plain paths just like polygons; only the mode differs, which
// keeps one kind's close call from ending the other's recording.
t_jpath *qd_CloseRgn(t_qd *qd) { return close_recording(qd, QD_RECORDING_RGN); }
void qd_PaintRgn(t_qd *qd, t_jpath *rgn) { draw_path(qd, rgn, true); }
void qd_FrameRgn(t_qd *qd, t_jpath *rgn) { draw_path(qd, rgn, false); }
void qd_DisposeRgn(t_qd *, t_jpath *rgn) { jgraphics_path_destroy(rgn); }

} // extern "C"
