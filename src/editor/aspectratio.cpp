// aspectratio.cpp - see aspectratio.h. For a corner handle, k tells on which
// side of the start rectangle's diagonal through the fixed corner the dragged
// corner lies; the edge on the other side follows.
#include "editor/aspectratio.h"

void constrainAspectRatio(int mode, double &left, double &top, double &right, double &bottom, const t_rect &s)
{
    if (s.width == 0 || s.height == 0)
        return;
    const double sx = s.x, sy = s.y, sw = s.width, sh = s.height;
    switch (mode) {
    case 1:
    case 5: {
        const double a = sw * (bottom - top) / sh - sw;
        left = sx - a / 2;
        right = sx + sw + a / 2;
        break;
    }
    case 3:
    case 7: {
        const double a = sh * (right - left) / sw - sh;
        top = sy - a / 2;
        bottom = sy + sh + a / 2;
        break;
    }
    case 0:
        if (sw * (top - sy) + sh * (sx - left) >= 0)
            top = bottom - sh * (right - left) / sw;
        else
            left = right - sw * (bottom - top) / sh;
        break;
    case 4:
        if (sw * (bottom - sy) + sh * (sx - right) > 0)
            right = left + sw * (bottom - top) / sh;
        else
            bottom = top + sh * (right - left) / sw;
        break;
    case 2:
        if (sw * (top - sy - sh) + sh * (right - sx) >= 0)
            top = bottom - sh * (right - left) / sw;
        else
            right = left + sw * (bottom - top) / sh;
        break;
    case 6:
        if (sw * (bottom - sy - sh) + sh * (left - sx) > 0)
            left = right - sw * (bottom - top) / sh;
        else
            bottom = top + sh * (right - left) / sw;
        break;
    default:
        break;
    }
}
