/*
 * jgraphicsutils.h - placing a rectangle next to a point and keeping it on the
 * screen that holds the point (popups, tooltips, palettes).
 *
 * Main thread.
 */
#ifndef KRO_JGRAPHICSUTILS_H
#define KRO_JGRAPHICSUTILS_H

#include "kro/kro_types.h"
#include "kro/jgraphics.h"

KRO_EXTERN_C_BEGIN

/* Placement flags of rect_positionrect, applied in this order. */
enum {
    RECT_CENTER_H = 1,      /* centred horizontally on x */
    RECT_CENTER_V = 2,      /* centred vertically on y */
    RECT_BELOW = 4,         /* top at y + margin */
    RECT_ABOVE = 8,         /* bottom at y - margin */
    RECT_LEFTOF = 16,       /* right edge at x - margin */
    RECT_RIGHTOF = 32,      /* left edge at x + margin */
    RECT_ALIGN_RIGHT = 64,  /* right edges aligned with the reference */
    RECT_ALIGN_LEFT = 256,  /* left edges aligned */
    RECT_ALIGN_TOP = 512,   /* top edges aligned */
    RECT_ALIGN_BOTTOM = 128 /* bottom edges aligned */
};

KRO_EXTERN_C_END

#endif /* KRO_JGRAPHICSUTILS_H */
