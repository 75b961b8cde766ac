// jfont_internal.h - what the drawing layer's fonts offer the rooms above it
// beyond the exported interface: a wrapped measurement that also tells how
// far the wrap width may move before the text breaks differently, so that
// callers stepping through widths can skip the ones that change nothing.
//
// Threads: any (the measuring caches take their own lock).
#pragma once

#include "kro/jgraphics.h"

// One measurement of a wrapped text.
struct t_textmeasure {
    double width = 0;     // width of the visible glyphs (spaces where lines break left out)
    double height = 0;    // height of the visible glyphs' lines
    long lines = 0;       // number of lines
    double samefrom = 0;  // every wrap width strictly between samefrom and sameto
    double sameto = 0;    // breaks the lines at the same places, so measures the same
};

// jfont_text_measure_wrapped (includewhitespace 0) with the range of wrap
// widths that give the same lines. Without size only the lines and the range
// are measured (width and height stay 0), at a few steps per line. A null
// font or text measures nothing and gives the whole range.
void jfont_text_measure_wrapped_range(t_jfont *font, const char *utf8, double wrapwidth, t_textmeasure *out,
                                      bool size = true);
