// jgraphicsutils.cpp - rectangle placement: the flags move the rectangle
// relative to a point or a reference rectangle, then the screen holding the
// point pulls it back inside, 10 pixels in from the edge it crossed.
#include "kro/jgraphicsutils.h"
#include "graphics/jgraphicsutils_internal.h"


// Keeps [pos, pos + size] inside [lo, hi], 10 in from an edge it crosses.
static double hold(double pos, double size, double lo, double hi)
{
    if (pos < lo)
        return lo + 10;
    if (pos + size > hi)
        return hi - 10 - size;
    return pos;
}

extern "C" {

void rect_positionrect_within(const t_rect *ref, double x, double y, t_rect *r, kro_int flags, double margin,
                              const t_rect *screen)
{
    if (!ref || !r)
        return;
    if (x == -1 && y == -1) {
        x = ref->x + ref->width / 2;
        y = ref->y + ref->height / 2;
    }
    if (flags & RECT_CENTER_H)
        r->x = x - r->width / 2;
    if (flags & RECT_CENTER_V)
        r->y = y - r->height / 2;
    if (flags & RECT_BELOW)
        r->y = y + margin;
    if (flags & RECT_ABOVE)
        r->y = y - margin - r->height;
    if (flags & RECT_LEFTOF)
        r->x = x - margin - r->width;
    if (flags & RECT_RIGHTOF)
        r->x = x + margin;
    if (flags & RECT_ALIGN_RIGHT)
        r->x = ref->x + ref->width - r->width;
    if (flags & RECT_ALIGN_LEFT)
        r->x = ref->x;
    if (flags & RECT_ALIGN_TOP)
        r->y = ref->y;
    if (flags & RECT_ALIGN_BOTTOM)
        r->y = ref->y + ref->height - r->height;
    if (screen) {
        r->x = hold(r->x, r->width, screen->x, screen->x + screen->width);
        r->y = hold(r->y, r->height, screen->y, screen->y + screen->height);
    }
}

void rect_positionrect(const t_rect *ref, double x, double y, t_rect *r, kro_int flags, double margin)
{
    if (!ref || !r)
        return;
    t_pt point = {x, y};
    if (x == -1 && y == -1)
        point = {ref->x + ref->width / 2, ref->y + ref->height / 2};
    t_rect screen = {0, 0, 0, 0};
    jmonitor_getdisplayrect_forpoint(1, point, &screen);
    rect_positionrect_within(ref, x, y, r, flags, margin, screen.width > 0 ? &screen : nullptr);
}

} // extern "C"
