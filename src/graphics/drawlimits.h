// drawlimits.h - what the drawing layer can draw: the one limit that every
// size a document gives (a window's rectangle, a box's patching or
// presentation rectangle, a font size) is held to before a window, a
// component or an image is made from it.
//
// A side longer than DRAWLIMITS_MAXSIDE pixels is drawn DRAWLIMITS_MAXSIDE
// long, so no image the toolkit allocates for a window or a component grows
// with a number a document wrote; a position is held to +-DRAWLIMITS_MAXCOORD
// so that it converts to an int exactly; a font is never larger than
// DRAWLIMITS_MAXFONTSIZE. The document's own values are kept where the model
// keeps them: only what is drawn is held. Any thread.
#pragma once

#include <cmath>

// Longest side, in pixels, of a window, a component or an image drawn from a
// document's sizes (wider than a 4K screen; an image of it takes 64 MB).
constexpr int DRAWLIMITS_MAXSIDE = 4096;
// Farthest position, in pixels, from a canvas's origin.
constexpr int DRAWLIMITS_MAXCOORD = 1 << 20;
// Largest font size (a glyph is drawn into an image of about its size squared).
constexpr double DRAWLIMITS_MAXFONTSIZE = DRAWLIMITS_MAXSIDE / 8;

// v held to lo..hi; a NaN gives lo.
inline double drawlimits_hold(double v, double lo, double hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

// A length (width, height): 0..DRAWLIMITS_MAXSIDE.
inline double drawlimits_side(double v) { return drawlimits_hold(v, 0, DRAWLIMITS_MAXSIDE); }

// A position: -DRAWLIMITS_MAXCOORD..DRAWLIMITS_MAXCOORD (a NaN gives 0).
inline double drawlimits_coord(double v)
{
    return std::isnan(v) ? 0 : drawlimits_hold(v, -DRAWLIMITS_MAXCOORD, DRAWLIMITS_MAXCOORD);
}

// A font size: 0..DRAWLIMITS_MAXFONTSIZE.
inline double drawlimits_fontsize(double v) { return drawlimits_hold(v, 0, DRAWLIMITS_MAXFONTSIZE); }

// A position in whole pixels, halves rounded up.
inline int drawlimits_pixel(double v) { return int(std::floor(drawlimits_coord(v) + 0.5)); }

// A length in whole pixels, halves rounded up.
inline int drawlimits_pixelside(double v) { return int(std::floor(drawlimits_side(v) + 0.5)); }
