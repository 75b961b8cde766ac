// aspectratio.h - the aspect-ratio rule shared by box sizing and the scaling
// tool: the edges of a rectangle dragged by a sizing handle are adjusted so
// that the result keeps the start rectangle's proportions.
#pragma once

#include "kro/jgraphics.h"

// mode: the handle (0 top-left, 1 top, 2 top-right, 3 right, 4 bottom-right,
// 5 bottom, 6 bottom-left, 7 left); other modes change nothing. A start
// rectangle without width or height changes nothing either.
void constrainAspectRatio(int mode, double &left, double &top, double &right, double &bottom, const t_rect &start);
