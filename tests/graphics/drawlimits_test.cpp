// drawlimits_test.cpp - the limit every size a document gives is held to
// before anything is drawn from it: lengths, positions and font sizes, with
// numbers no screen can show, infinities and NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graphics/drawlimits.h"
#include "kro/jgraphics.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNan = std::nan("");

TEST(DrawLimits, LengthsPositionsAndFontSizesAreHeldToWhatIsDrawn)
{
    const struct {
        double v;
        double side, coord, fontsize;
    } cases[] = {
        {100.5, 100.5, 100.5, 100.5},
        {1e9, DRAWLIMITS_MAXSIDE, DRAWLIMITS_MAXCOORD, DRAWLIMITS_MAXFONTSIZE},
        {-1e9, 0, -DRAWLIMITS_MAXCOORD, 0},
        {kInf, DRAWLIMITS_MAXSIDE, DRAWLIMITS_MAXCOORD, DRAWLIMITS_MAXFONTSIZE},
        {-kInf, 0, -DRAWLIMITS_MAXCOORD, 0},
        {kNan, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(drawlimits_side(c.v), c.side);
        EXPECT_EQ(drawlimits_coord(c.v), c.coord);
        EXPECT_EQ(drawlimits_fontsize(c.v), c.fontsize);
    }
    EXPECT_EQ(drawlimits_pixel(2e9), DRAWLIMITS_MAXCOORD);  // converts without overflow
    EXPECT_EQ(drawlimits_pixel(-2.5), -2);                 // halves rounded up
    EXPECT_EQ(drawlimits_pixelside(1e300), DRAWLIMITS_MAXSIDE);
}

// A font asked for at a size no screen shows is made at the largest size the
// drawing layer draws.
TEST(DrawLimits, AFontIsNeverLargerThanTheLimit)
{
    auto height = [](double size) {
        t_jfont *f = jfont_create("Arial", 0, 0, size);
        t_jgraphics_font_extents e{};
        jfont_extents(f, &e);
        jfont_destroy(f);
        return e.height;
    };
    const double largest = height(DRAWLIMITS_MAXFONTSIZE);
    EXPECT_GT(largest, height(12));
    EXPECT_EQ(height(1e5), largest);
    EXPECT_EQ(height(kInf), largest);
}

}  // namespace
