// graphicsclasses.h - the graphics room's steps of the patcher library's class
// set-up (kernel/classsteps.h): the drawing functions, "mgraphics" and the QuickDraw-style calls.
#pragma once

#include "kernel/classsteps.h"

extern const t_classsteps graphics_classsteps;
