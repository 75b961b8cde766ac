// sketchtext.h - text of the sketch engine: measured and drawn into a native
// image with the text backend, in image pixels with y growing downwards.
//
// Every font name resolves: "Geneva" stands for "DejaVu Sans", other names
// go through the family resolution of fontfamily.h and fall back to the
// default sans-serif family. An empty name draws nothing and measures 0.
//
// Threads: main thread only.
#pragma once

#include "graphics/sketchsys.h"

// Where a line of text goes.
struct t_sketch_text_place {
    const char *halign;  // "left" (pen moves), "right", "center"
    const char *valign;  // "top", "center", else the baseline is at y
    bool fsaa;           // the image is double resolution (measured width + 4 instead of + 2)
};

// |right - left| of the text's ink at size pixels (0 when empty or no font).
float sketch_text_inkwidth(const char *font, int size, const char *text);

// Draws text in the colour's red, green and blue at (*x, y), aligned by
// place; *x becomes the pen's new place. Returns the measured width.
int sketch_text_draw(t_sketch_native_image *image, const char *font, int size, const char *text,
                     const float *rgba, const t_sketch_text_place &place, float *x, float y);
