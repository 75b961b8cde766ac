/*
 * jqd.h - the pen-and-rectangle drawing calls of older plug-ins, on top of a
 * drawing context. A state object of class "qd" holds a pen (location and
 * size), foreground, background and operation colours and a recording mode;
 * each call becomes path operations, fills and strokes of the context it
 * wraps. The context is borrowed: the state never frees it.
 *
 * Rect (t_qdrect, jgraphics.h): integer edges top, left, bottom, right. A
 * Point is one 32-bit word, v in the low half and h in the high half
 * (QD_POINT builds one). A T-rect is a t_rect, a T-point a t_pt.
 *
 * Main thread only (painting).
 */
#ifndef KRO_JQD_H
#define KRO_JQD_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/jgraphics.h"
#include "kro/jdraw.h"

KRO_EXTERN_C_BEGIN

/* A Point word from h and v. */
#define QD_POINT(h, v) ((int32_t)(((uint32_t)(uint16_t)(int16_t)(h) << 16) | (uint16_t)(int16_t)(v)))
#define QD_POINT_H(p) ((int16_t)((uint32_t)(p) >> 16))
#define QD_POINT_V(p) ((int16_t)((uint32_t)(p)&0xffff))

/* Recording modes. */
enum { QD_DRAWING = 0, QD_RECORDING_POLY = 1, QD_RECORDING_RGN = 2 };

typedef struct _qd {
    t_object q_ob;        /* object header */
    t_pt q_penloc;        /* where the pen is */
    t_jgraphics *q_g;     /* context drawn into; borrowed, never freed here */
    t_jrgba q_fore;       /* foreground colour: the context's source */
    t_jrgba q_back;       /* background colour, used by the erase calls */
    double q_penwidth;    /* line width and inset */
    double q_penheight;   /* stored only */
    int16_t q_recording;  /* QD_DRAWING, QD_RECORDING_POLY or QD_RECORDING_RGN */
    double q_reserved[2]; /* kept and copied with the state; not read */
    int16_t q_reserved16[3];
    t_jrgba q_opcolor;    /* operation colour: stored and returned only */
} t_qd;

/* ==== State ============================================================== */

/* A state object for g (borrowed); freed with object_free. */
t_qd *qd_new(t_jgraphics *g);
/* Every field at its initial value, drawing into g. */
void qd_initialize(t_qd *qd, t_jgraphics *g);
/* Every field of src into dst except the context. */
void qd_copystate(t_qd *dst, const t_qd *src);

/* ==== Pen ================================================================ */

void qd_PenNormal(t_qd *qd);
void qd_PenSize(t_qd *qd, double width, double height);
void qd_GetPenSize(t_qd *qd, double *width, double *height);
void qd_GetPenLoc(t_qd *qd, t_pt *loc);
void qd_MoveTo(t_qd *qd, double x, double y);
void qd_Move(t_qd *qd, double dx, double dy);
/* While recording a line of the path; else a stroked segment from the pen
 * (offset by half the pen width, square caps, round when diagonal). */
void qd_LineTo(t_qd *qd, double x, double y);
void qd_Line(t_qd *qd, double dx, double dy);
void qd_LineSegment(t_qd *qd, double x1, double y1, double x2, double y2);

/* ==== Colours ============================================================ */

void qd_SetForeJColor(t_qd *qd, const t_jrgba *c);
void qd_SetBackJColor(t_qd *qd, const t_jrgba *c);
void qd_SetOpJColor(t_qd *qd, const t_jrgba *c);
void qd_GetForeJColor(t_qd *qd, t_jrgba *c);
void qd_GetBackJColor(t_qd *qd, t_jrgba *c);
void qd_GetOpJColor(t_qd *qd, t_jrgba *c);
void qd_RGBForeColor(t_qd *qd, const t_rgbcolor *c);
void qd_RGBBackColor(t_qd *qd, const t_rgbcolor *c);
void qd_OpColor(t_qd *qd, const t_rgbcolor *c);
void qd_GetForeColor(t_qd *qd, t_rgbcolor *c);
void qd_GetBackColor(t_qd *qd, t_rgbcolor *c);
void qd_GetPortOpColor(t_qd *qd, t_rgbcolor *c);
/* Component / 65535 with alpha 1; back: the integer part of c x 65535 + 0.5. */
void qd_RGBColorToJRGBA(const t_rgbcolor *in, t_jrgba *out);
void qd_JRGBAToRGBColor(const t_jrgba *in, t_rgbcolor *out);
void qd_BoxcolorIndexForeColor(t_qd *qd, kro_int index);
void qd_IndexForeColor(t_qd *qd, kro_int index);
void qd_IndexBackColor(t_qd *qd, kro_int index);
void qd_Black(t_qd *qd);
void qd_White(t_qd *qd);

/* ==== Pixels ============================================================= */

void qd_SetCPixel(t_jsurface *s, kro_int h, kro_int v, const t_rgbcolor *c);
void qd_GetCPixel(t_jsurface *s, kro_int x, kro_int y, t_rgbcolor *c);

/* ==== Points and rectangles ============================================== */

void qd_PointToTPt(int32_t pt, t_pt *out);
/* h = x + 0.5 and v = y + 0.5, truncated. */
int32_t qd_TPtToPoint(const t_pt *pt);
void qd_SetRect(t_qdrect *r, kro_int left, kro_int top, kro_int right, kro_int bottom);
void qd_InsetRect(t_qdrect *r, kro_int dh, kro_int dv);
void qd_OffsetRect(t_qdrect *r, kro_int dh, kro_int dv);
kro_int qd_EqualRect(const t_qdrect *a, const t_qdrect *b);
/* 1 when the point lies inside or on any edge. */
kro_int qd_PtInRect(int32_t pt, const t_qdrect *r);
void qd_SetTRect(t_rect *r, double left, double top, double right, double bottom);
void qd_InsetTRect(t_rect *r, double dh, double dv);
void qd_OffsetTRect(t_rect *r, double dh, double dv);
kro_int qd_EqualTRect(const t_rect *a, const t_rect *b);
kro_int qd_TPtInTRect(double x, double y, const t_rect *r);
void qd_TRectToRect(const t_rect *in, t_qdrect *out);
void qd_RectToTRect(const t_qdrect *in, t_rect *out);
void qd_TRectToRectZero(const t_rect *in, t_qdrect *out);
void qd_TRectToTRectZero(const t_rect *in, t_rect *out);

/* ==== Shapes ============================================================= */

void qd_PaintTRect(t_qd *qd, const t_rect *r);
void qd_PaintRect(t_qd *qd, const t_qdrect *r);
void qd_EraseRect(t_qd *qd, const t_qdrect *r);
void qd_EraseTRect(t_qd *qd, const t_rect *r);
void qd_FrameRect(t_qd *qd, const t_qdrect *r);
void qd_PaintTOval(t_qd *qd, const t_rect *r);
void qd_PaintOval(t_qd *qd, const t_qdrect *r);
void qd_FrameOval(t_qd *qd, const t_qdrect *r);
/* Angles in degrees, 0 at twelve o'clock, clockwise. */
void qd_PaintArc(t_qd *qd, const t_qdrect *r, kro_int start, kro_int arc);
void qd_FramePie(t_qd *qd, const t_qdrect *r, kro_int start, kro_int arc);
void qd_FrameArc(t_qd *qd, const t_qdrect *r, kro_int start, kro_int arc);
void qd_PaintRoundTRect(t_qd *qd, const t_rect *r, double ovalwidth, double ovalheight);
void qd_PaintRoundRect(t_qd *qd, const t_qdrect *r, kro_int ovalwidth, kro_int ovalheight);
void qd_FrameRoundRect(t_qd *qd, const t_qdrect *r, kro_int ovalwidth, kro_int ovalheight);

/* ==== Polygons and regions: paths recorded between open and close ======== */

void qd_OpenPoly(t_qd *qd);
/* The recorded path (caller frees with qd_KillPoly), or null when no polygon
 * is being recorded. */
t_jpath *qd_ClosePoly(t_qd *qd);
void qd_PaintPoly(t_qd *qd, t_jpath *poly);
void qd_FramePoly(t_qd *qd, t_jpath *poly);
void qd_KillPoly(t_qd *qd, t_jpath *poly);
void qd_OpenRgn(t_qd *qd);
t_jpath *qd_CloseRgn(t_qd *qd);
void qd_PaintRgn(t_qd *qd, t_jpath *rgn);
void qd_FrameRgn(t_qd *qd, t_jpath *rgn);
void qd_DisposeRgn(t_qd *qd, t_jpath *rgn);

KRO_EXTERN_C_END

#endif /* KRO_JQD_H */
