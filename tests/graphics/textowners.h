// textowners.h - fonts and text layouts that a test owns for its whole body.
#pragma once

#include "kro/jgraphics.h"

inline constexpr const char *kFamily = "Liberation Sans";

// A font of kFamily that the test owns for its whole body.
struct Font {
    explicit Font(double size, kro_int slant = 0, kro_int weight = 0) : f(jfont_create(kFamily, slant, weight, size))
    {
    }
    ~Font() { jfont_destroy(f); }
    operator t_jfont *() const { return f; }
    t_jfont *f;
};

// A layout that the test owns for its whole body.
struct Layout {
    Layout() : l(jtextlayout_create()) {}
    ~Layout() { jtextlayout_destroy(l); }
    operator t_jtextlayout *() const { return l; }
    t_jtextlayout *l;
};
