// textfield_internal.h - the text field's layout question in the form the
// box's text sizing uses (jboxtext.cpp): the answer of "getlayoutinfo" and
// the box widths that give the same answer, so that stepping through widths
// skips those that change nothing.
//
// Main thread only.
#pragma once

#include "kro/textfield.h"

// One answer of the field for a box of the given size.
struct t_fieldmeasure {
    double width = 0;      // width the text needs, margins included
    double height = 0;     // height the text needs, margins included
    kro_int lines = 0;     // number of lines
    double minwidth = 0;   // one "M" plus margins
    double minheight = 0;  // one line plus margins
    double samefrom = 0;   // every box width strictly between samefrom and sameto
    double sameto = 0;     // gives this same answer
};

// textfield_getlayoutinfo(x, 1, &width, ...) for a box of that width (an
// infinite width: no wrapping), with the range of box widths that answer the
// same. Without size, the width and height the text needs are not measured
// (only the lines, the range and the minimum size), at a few steps per line.
// False, and *out all zero, without a font. The box's height plays no part.
bool textfield_measure(t_textfield *x, double width, t_fieldmeasure *out, bool size = true);
