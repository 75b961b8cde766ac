// jpatchline_internal.h - what the patcher library's own files and tests see
// of the cord class beyond its public header. Main thread only.
#pragma once

#include "kro/jpatchline.h"

// The class record of "jpatchline", or null before jpatchline_initclass.
t_class *jpatchline_class(void);
// Adds "lineup", "cleanup" and "movementcost" (jpatchlinelineup.cpp).
void jpatchline_lineup_addmethods(t_class *c);
