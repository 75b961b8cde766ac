// jpaint_test.cpp - sources, patterns and their brushes, stroke settings and
// dashes, fills and paints, the shared pattern and hatching.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include <juce_graphics/juce_graphics.h>

#include "graphics/jgraphics_internal.h"
#include "graphics/surface_probe.h"
#include "graphics/jdraw_internal.h"

namespace {

// A horizontal line from (x1, y) to (x2, y) in user units, stroked.
void hline(t_jgraphics *g, double x1, double x2, double y)
{
    // The stroke empties the path, so successive calls do not add up to one growing path.
    jgraphics_move_to(g, x1, y);
    jgraphics_line_to(g, x2, y);
    jgraphics_stroke(g);
}

// Alphas of row y from x0 to x1 (excluded), as a string of '#' (opaque) and
// '.' (clear), '?' between.
std::string row(const Canvas &c, int y, int x0, int x1)
{
    std::string out;
    // Partly covered pixels show as '?', so a soft edge in a row compared against '#' and '.'
    // fails visibly.
    for (int x = x0; x < x1; ++x) {
        const int a = c.at(x, y).a;
        out += a == 255 ? '#' : a == 0 ? '.' : '?';
    }
    return out;
}

// ==== Stroke widths and dashes =============================================

TEST(JStroke, WidthsScaleWithTheMatrixDashedOrNot)
{
    const double dashes[] = {4, 2};
    struct Case {
        double sx, sy;
        bool dashed;
        double coverage;  // summed down a column through the line
    };
    // The device width is the user width times the root of the mean of the squared scales. For 3
    // by 1 that is 2 x sqrt((9 + 1) / 2) = 2 x sqrt(5), about 4.47, although the line is
    // horizontal and the vertical scale is 1.
    const Case cases[] = {
        {3, 3, false, 6.0},
        {3, 3, true, 6.0},
        {3, 1, false, 2 * std::sqrt(5.0)},
        {1, 1, false, 2.0},
    };
    for (const Case &k : cases) {
        Canvas c(100, 60);
        jgraphics_scale(c.g, k.sx, k.sy);
        jgraphics_set_line_width(c.g, 2);
        if (k.dashed)
            jgraphics_set_dash(c.g, dashes, 2, 0);
        // Dividing by the scales puts each line at device x 2 to 90. Column 10 then lies in the
        // first dash, which covers 2 to 14 at scale 3, so dashed and solid lines can share one
        // expected coverage.
        hline(c.g, 2 / k.sx, 90 / k.sx, 30 / k.sy);  // device y 30
        EXPECT_NEAR(column_coverage(c.surface, 10), k.coverage, 0.02) << k.sx << " " << k.sy << " " << k.dashed;
    }
}

TEST(JStroke, DashesAlternateOnAndOffFromTheStartAndTheOffsetIsStoredOnly)
{
    const double dashes[] = {4, 2};
    Canvas plain(80, 20), offset(80, 20);
    // Both canvases get the same line and dashes; only the offset differs, 3 against 0. At scale 3
    // the lengths 4 and 2 become 12 pixels on and 6 off, starting at x 6.
    for (Canvas *c : {&plain, &offset}) {
        jgraphics_scale(c->g, 3, 3);
        jgraphics_set_dash(c->g, dashes, 2, c == &offset ? 3 : 0);
        hline(c->g, 2, 26, 3.5);  // device x 6 .. 78
    }
    look(plain.surface, "dashes");
    EXPECT_EQ(row(plain, 10, 0, 42), "......############......############......");
    // An offset that took effect would shift the dashes by 3 x 3 = 9 pixels, so comparing the
    // whole row catches it. The first difference ends the test.
    for (int x = 0; x < 80; ++x)
        ASSERT_EQ(plain.at(x, 10), offset.at(x, 10)) << x;
}

TEST(JStroke, DashesStartAgainAtEverySubPath)
{
    const double dashes[] = {4, 2};
    Canvas c(60, 40);
    jgraphics_set_dash(c.g, dashes, 2, 0);
    // Width 2 centred on y 10 covers rows 9 and 10 completely, which keeps the row strings free of
    // '?'.
    jgraphics_set_line_width(c.g, 2);
    jgraphics_move_to(c.g, 5, 10);
    jgraphics_line_to(c.g, 28, 10);
    jgraphics_move_to(c.g, 5, 30);
    jgraphics_line_to(c.g, 28, 30);
    // The left side is 10 long, so a dash ends exactly at the top corner, and the pattern carries
    // on around it instead of starting again. Along the top the dashes start at x 42 and 48, the
    // last one running on to the right corner at 50.
    jgraphics_rectangle(c.g, 40, 5, 10, 10);  // from its bottom-left corner, upward
    jgraphics_stroke(c.g);
    look(c.surface, "dash_subpaths");
    EXPECT_EQ(row(c, 10, 0, 30), ".....####..####..####..####...");
    EXPECT_EQ(row(c, 30, 0, 30), row(c, 10, 0, 30));
    // Up the left side on 4, off 2, on 4 to the corner; along the top off 2,
    // on 4, off 2 (the left side's stroke covers the corner pixel).
    EXPECT_EQ(row(c, 5, 40, 50), "#.####..##");
    EXPECT_EQ(c.at(35, 20).a, 0);  // nothing joins the sub-paths
}

TEST(JStroke, DashesThatCannotAdvanceStrokeSolidLines)
{
    // These lengths would leave a walk along the dashes standing still or nearly so. The tiny pair
    // adds up to 2e-9, which over a line of 42 units means about 21 billion steps, so such
    // settings have to fall back to a solid stroke.
    const double zeros[] = {0, 0}, negatives[] = {-3, -1}, tiny[] = {1e-9, 1e-9};
    struct Case {
        const char *what;
        const double *dashes;
        kro_int count;
    };
    const Case cases[] = {
        {"a negative count", zeros, -2},
        {"only zero lengths", zeros, 2},
        {"only negative lengths", negatives, 2},
        {"lengths adding up to almost nothing", tiny, 2},
    };
    for (const Case &k : cases) {
        Canvas c(40, 10);
        jgraphics_set_line_width(c.g, 4);
        jgraphics_set_dash(c.g, k.dashes, k.count, 0);
        // The line runs from -1 to 41, past both sides of the canvas, so its ends cannot leave
        // soft pixels in the row.
        hline(c.g, -1, 41, 5);
        EXPECT_EQ(row(c, 5, 0, 39), std::string(39, '#')) << k.what;
    }
}

TEST(JStroke, OddCapsAreSquareAndOddJoinsBevelled)
{
    struct Case {
        kro_int cap;
        int alpha_past_the_end;
    };
    // Cap 0 is flat, 1 round, and the unknown 7 draws square, yet the getter still returns the 7
    // that was set. With width 6 a cap reaches 3 pixels before x 10, so pixel 8 is inside it and
    // the corner pixel (7, 17) tells square from round.
    for (const Case &k : {Case{0, 0}, Case{1, 255}, Case{7, 255}}) {
        Canvas c(40, 40);
        jgraphics_set_line_width(c.g, 6);
        jgraphics_set_line_cap(c.g, k.cap);
        EXPECT_EQ(jgraphics_get_line_cap(c.g), k.cap);
        hline(c.g, 10, 30, 20);
        EXPECT_EQ(c.at(8, 20).a, k.alpha_past_the_end) << k.cap;
        // A round cap leaves the corner (but for a little smoothing).
        EXPECT_NEAR(c.at(7, 17).a, k.cap == 7 ? 255 : 0, 8) << k.cap;
    }
    // The legs meet at (20, 10). With a half width of 3 the miter's tip rises to about y 3.3,
    // while a bevel cuts the corner off near y 8.7. Row 5 therefore separates the two joins, and
    // row 9 is solid in both.
    for (kro_int join : {0, 9}) {
        Canvas c(40, 40);
        jgraphics_set_line_width(c.g, 6);
        jgraphics_set_line_join(c.g, join);
        jgraphics_move_to(c.g, 10, 30);
        jgraphics_line_to(c.g, 20, 10);
        jgraphics_line_to(c.g, 30, 30);
        jgraphics_stroke(c.g);
        look(c.surface, join ? "join_bevel" : "join_miter");
        EXPECT_EQ(c.at(20, 5).a, join == 0 ? 255 : 0) << join;  // the miter's tip
        EXPECT_EQ(c.at(20, 9).a, 255);
    }
}

TEST(JStroke, FillThenStrokeUsesOnePathAndFillEmptiesIt)
{
    Canvas c(20, 20);
    jgraphics_rectangle(c.g, 5, 5, 10, 10);
    jgraphics_set_source_rgb(c.g, 0, 0, 1);
    // The preserving fill leaves the rectangle in place for the stroke. The stroke is centred on
    // the edge at x 5, so it covers pixels 4 and 5 and overwrites the fill in the latter.
    jgraphics_fill_preserve(c.g);
    jgraphics_set_source_rgb(c.g, 1, 0, 0);
    jgraphics_set_line_width(c.g, 2);
    jgraphics_stroke(c.g);
    EXPECT_EQ(c.at(10, 10), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(c.at(5, 10), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(c.at(4, 10), (Rgba8{255, 0, 0, 255}));
    double x1, x2;
    // Null is accepted for extents that are not wanted. A width of 0 shows that the stroke has
    // emptied the path.
    jgraphics_fill_extents(c.g, &x1, nullptr, &x2, nullptr);
    EXPECT_EQ(x2 - x1, 0);
}

// ==== Sources ===============================================================

TEST(JSource, TheColourTransformActsOnColoursSetAfterIt)
{
    Canvas c(4, 1);
    jgraphics_set_source_rgb(c.g, 1, 1, 1);
    // The transform is applied when a colour is set, not when it is drawn, so the white already in
    // place is untouched. The next white becomes 1 x 0.5, stored as 128.
    jgraphics_scale_source_rgba(c.g, 0.5, 0.5, 0.5, 1);
    jgraphics_rectangle_fill_fast(c.g, 0, 0, 1, 1);  // set before: stays white
    jgraphics_set_source_rgb(c.g, 1, 1, 1);
    jgraphics_rectangle(c.g, 1, -1, 1, 3);
    jgraphics_fill(c.g);
    EXPECT_EQ(c.at(0, 0), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(c.at(1, 0), (Rgba8{128, 128, 128, 255}));

    jgraphics_scale_source_rgba(c.g, 2, 2, 2, 1);
    jgraphics_save(c.g);
    // The shift lives in the saved state: inside it alpha is 1 - 0.5 = 0.5, and after the restore
    // the same red is opaque again.
    jgraphics_translate_source_rgba(c.g, 0, 0, 0, -0.5);
    jgraphics_set_source_rgba(c.g, 1, 0, 0, 1);
    jgraphics_rectangle_fill_fast(c.g, 2, 0, 1, 1);
    jgraphics_restore(c.g);
    jgraphics_set_source_rgba(c.g, 1, 0, 0, 1);
    jgraphics_rectangle_fill_fast(c.g, 3, 0, 1, 1);
    const Rgba8 half = c.at(2, 0);
    // Reading back divides by alpha, so a stored 127 of 128 returns as 253, which the tolerance
    // allows.
    EXPECT_NEAR(half.r, 255, 2);  // stored premultiplied: 127 or 128 of 128
    EXPECT_NEAR(half.a, 128, 1);
    EXPECT_EQ(c.at(3, 0), (Rgba8{255, 0, 0, 255}));
}

TEST(JSource, SettingTheCurrentSourceAgainKeepsItsPatternTransform)
{
    Canvas c(4, 4);
    t_jpattern *p = jgraphics_pattern_create_linear(0, 0, 4, 0);
    jgraphics_set_source(c.g, p);
    jgraphics_translate(c.g, 3, 0);
    // Setting the pattern that is already current must do nothing. Otherwise the translation by 3
    // would enter the pattern's transform, and a further reference might be counted.
    jgraphics_set_source(c.g, p);
    EXPECT_TRUE(c.g->state->pattern.isIdentity());
    // One reference belongs to this test and one to the graphics state; clearing the source gives
    // up the second.
    EXPECT_EQ(p->refcount, 2);
    jgraphics_set_source(c.g, nullptr);
    EXPECT_EQ(p->refcount, 1);
    EXPECT_EQ(c.g->state->source, nullptr);
    jgraphics_rectangle(c.g, 0, 0, 1, 1);
    jgraphics_fill(c.g);  // without a source: nothing asked of any pattern
    jgraphics_pattern_destroy(p);
    // A null colour and a null context have to be tolerated; these calls pass by not crashing.
    jgraphics_set_source_jrgba(c.g, nullptr);
    jgraphics_set_source_jrgba(nullptr, nullptr);
}

TEST(JSource, TheSharedPatternIsACheckerboardAndOtherIndicesChangeNothing)
{
    jgraphics_init();
    Canvas c(4, 4, JGRAPHICS_FORMAT_RGB24);
    jgraphics_set_source_rgb(c.g, 1, 0, 0);
    // Indices other than 0 are ignored, so the red set before them still fills the first pixel.
    jgraphics_set_source_shared(c.g, 1);
    jgraphics_set_source_shared(c.g, -1);
    jgraphics_rectangle(c.g, 0, 0, 1, 1);
    jgraphics_fill(c.g);
    EXPECT_EQ(c.at(0, 0), (Rgba8{255, 0, 0, 255}));
    jgraphics_set_source_shared(c.g, 0);
    EXPECT_EQ(jgraphics_pattern_get_type(c.g->state->source), JGRAPHICS_PATTERN_TYPE_SURFACE);
    jgraphics_paint(c.g);
    // The cells are one pixel wide: black where x + y is even, white where it is odd, as (0, 0),
    // (1, 0) and (1, 1) show.
    EXPECT_EQ(c.at(0, 0), (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(c.at(1, 0), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(c.at(1, 1), (Rgba8{0, 0, 0, 255}));
}

// ==== Patterns and brushes =================================================

TEST(JPattern, ALinearGradientRunsBetweenItsPoints)
{
    // The canvas is 101 wide so that pixel 100 lies at the end point and pixel 50 halfway.
    Canvas c(101, 1);
    t_jpattern *p = jgraphics_pattern_create_linear(0, 0, 100, 0);
    EXPECT_EQ(jgraphics_pattern_get_type(p), JGRAPHICS_PATTERN_TYPE_LINEAR);
    EXPECT_EQ(jgraphics_pattern_get_extend(p), 3);
    jgraphics_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 1, 1, 1, 1, 1);
    jgraphics_set_source(c.g, p);
    jgraphics_paint(c.g);
    EXPECT_EQ(c.at(0, 0).r, 0);
    EXPECT_NEAR(c.at(50, 0).r, 127, 2);
    EXPECT_EQ(c.at(100, 0).r, 255);
    jgraphics_pattern_destroy(p);
}

TEST(JPattern, BeforeTheFirstStopAndAfterTheLastTheEndColoursHold)
{
    Canvas c(101, 1);
    t_jpattern *p = jgraphics_pattern_create_linear(0, 0, 100, 0);
    // The stops are added out of order on purpose: 0.75 comes before 0.25 and must still be sorted
    // behind it. The offset 1.5 becomes 1, so the colour stays black up to 0.25, ramps through
    // about 127 at pixel 50 and stays white from 0.75.
    jgraphics_pattern_add_color_stop_rgba(p, 0.75, 1, 1, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 0.25, 0, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 1.5, 1, 1, 1, 1);  // offsets are limited to 0..1
    jgraphics_set_source(c.g, p);
    jgraphics_paint(c.g);
    look(c.surface, "stops", 4);
    EXPECT_EQ(c.at(10, 0).r, 0);
    EXPECT_EQ(c.at(24, 0).r, 0);
    EXPECT_NEAR(c.at(50, 0).r, 127, 3);
    EXPECT_EQ(c.at(76, 0).r, 255);
    EXPECT_EQ(c.at(95, 0).r, 255);
    jgraphics_pattern_destroy(p);

    // A stop at 0 goes in front of the others rather than over the first.
    Canvas d(101, 1);
    p = jgraphics_pattern_create_linear(0, 0, 100, 0);
    jgraphics_pattern_add_color_stop_rgba(p, 0.5, 1, 0, 0, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 0, 0, 0, 1, 1);
    // The offset -2 is limited to 0, where a stop already exists. The two count as one, which
    // leaves 2 colours in all and not 3.
    jgraphics_pattern_add_color_stop_rgba(p, -2, 0, 0, 1, 1);
    jgraphics_set_source(d.g, p);
    jgraphics_paint(d.g);
    EXPECT_GT(d.at(0, 0).b, 250);  // blue at the start, turning red by the middle
    EXPECT_EQ(d.at(75, 0), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(static_cast<jpattern_gradient *>(p)->gradient.getNumColours(), 2);
    jgraphics_pattern_destroy(p);
}

TEST(JPattern, AGradientWithoutStopsPaintsNothing)
{
    Canvas c(10, 10);
    // Both kinds of gradient are painted onto the same canvas, so one clear pixel at the end
    // covers the two of them.
    for (t_jpattern *p :
         {jgraphics_pattern_create_linear(0, 0, 10, 0), jgraphics_pattern_create_radial(5, 5, 0, 5, 9, 4)}) {
        jgraphics_set_source(c.g, p);
        jgraphics_paint(c.g);
        jgraphics_pattern_destroy(p);
    }
    EXPECT_EQ(c.at(5, 5).a, 0);
}

TEST(JPattern, StopsOnlyChangeGradientsAndRadialGradientsAreType3)
{
    t_jpattern *solid = jgraphics_pattern_create_rgba(0.2, 0.4, 0.6, 1);
    jgraphics_pattern_add_color_stop_rgba(solid, 0.5, 1, 1, 1, 1);
    EXPECT_EQ(jgraphics_pattern_get_type(solid), JGRAPHICS_PATTERN_TYPE_SOLID);
    // The cast is valid only because the type check above has shown that the pattern is still
    // solid. The components must be exactly those given at creation, untouched by the ignored
    // stop.
    auto *s = static_cast<jpattern_solid *>(solid);
    EXPECT_EQ(s->red, 0.2);
    EXPECT_EQ(s->blue, 0.6);
    t_jpattern *radial = jgraphics_pattern_create_radial(0.45, 0.4, 0.1, 0.4, 0.4, 0.5);
    EXPECT_EQ(jgraphics_pattern_get_type(radial), JGRAPHICS_PATTERN_TYPE_RADIAL);
    EXPECT_EQ(jgraphics_pattern_get_type(nullptr), -1);
    jgraphics_pattern_set_extend(radial, 1);
    EXPECT_EQ(jgraphics_pattern_get_extend(radial), 1);
    t_jmatrix m, back;
    jgraphics_matrix_init_scale(&m, 2, 3);
    jgraphics_pattern_set_matrix(radial, &m);
    jgraphics_pattern_get_matrix(radial, &back);
    EXPECT_EQ(back.xx, 2);
    EXPECT_EQ(back.yy, 3);
    // Referencing returns the same pointer and raises the count to 2. Each destroy returns the
    // count that remains, 1 and then 0, and after the 0 the pointer must not be used.
    EXPECT_EQ(jgraphics_pattern_reference(radial), radial);
    EXPECT_EQ(jgraphics_pattern_destroy(radial), 1);
    EXPECT_EQ(jgraphics_pattern_destroy(radial), 0);
    jgraphics_pattern_destroy(solid);
}

TEST(JPattern, ARadialGradientRunsOutToTheDistanceOfItsSecondPoint)
{
    Canvas c(40, 40);
    jgraphics_scale(c.g, 40, 40);
    // Centre (20, 20); colours run out 10 pixels away; the radii shape nothing.
    t_jpattern *p = jgraphics_pattern_create_radial(0.5, 0.5, 0.9, 0.5, 0.75, 0.01);
    jgraphics_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 1);
    jgraphics_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 1);
    jgraphics_set_source(c.g, p);
    // The graphics state holds its own reference, so the pattern can be given up before the fill
    // that uses it.
    jgraphics_pattern_destroy(p);
    // The arc's radius is 0.4 x 40 = 16 pixels, wider than the gradient's 10. Pixel 25 is halfway
    // out and mid-grey, pixel 32 is past the end and holds the last colour, and (1, 1) is outside
    // the arc.
    jgraphics_arc(c.g, 0.5, 0.5, 0.4, 0, 6.283185307179586);
    jgraphics_fill(c.g);
    look(c.surface, "radial");
    EXPECT_GT(c.at(20, 20).r, 230);
    EXPECT_NEAR(c.at(25, 20).r, 128, 20);
    EXPECT_NEAR(c.at(20, 15).r, 128, 20);
    EXPECT_EQ(c.at(32, 20), (Rgba8{0, 0, 0, 255}));
    EXPECT_EQ(c.at(1, 1).a, 0);
}

TEST(JPattern, ImagesTileFromWhereTheSourceWasSet)
{
    t_jsurface *tile = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 2, 2);
    const t_jrgba colours[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    // The tile is filled row by row: red and green on top, blue and white below, so each pixel
    // tells its place in the tile.
    for (int i = 0; i < 4; ++i)
        jgraphics_image_surface_set_pixel(tile, i % 2, i / 2, colours[i]);
    Canvas c(20, 30);
    jgraphics_translate(c.g, 10, 20);
    jgraphics_set_source_surface(c.g, tile);
    // Going back to the identity after setting the source must not move the tiles, since their
    // origin was fixed at (10, 20) when it was set.
    jgraphics_identity_matrix(c.g);
    jgraphics_paint(c.g);
    EXPECT_EQ(c.at(10, 20), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(c.at(11, 20), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(c.at(10, 21), (Rgba8{0, 0, 255, 255}));
    EXPECT_EQ(c.at(12, 22), (Rgba8{255, 0, 0, 255}));
    // One pixel up and left of the origin wraps to the tile's last pixel, white. At (0, 0) the
    // distances 10 and 20 are both multiples of 2, so it is red again.
    EXPECT_EQ(c.at(9, 19), (Rgba8{255, 255, 255, 255}));
    EXPECT_EQ(c.at(0, 0), (Rgba8{255, 0, 0, 255}));
    auto *p = static_cast<jpattern_image *>(c.g->state->source);
    EXPECT_EQ(p->transformed.getWidth(), 2);
    EXPECT_EQ(p->transformed_x, 10);
    EXPECT_EQ(p->transformed_y, 20);
    jgraphics_surface_destroy(tile);
}

TEST(JPattern, ATransformedImageIsMadeOncePerTransform)
{
    t_jsurface *tile = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 2, 2);
    Canvas c(8, 8);
    jgraphics_scale(c.g, 0.25, 0.25);
    jgraphics_set_source_surface(c.g, tile);
    auto *p = static_cast<jpattern_image *>(c.g->state->source);
    jgraphics_paint(c.g);
    EXPECT_EQ(p->transformed.getWidth(), 1);  // 0.5 x 0.5 raised to 1
    EXPECT_EQ(p->transformed.getHeight(), 1);
    // The address of the pixel data identifies the scaled copy: if a second paint made a new one,
    // the comparison would fail.
    const juce::ImagePixelData *made = p->transformed.getPixelData();
    jgraphics_paint(c.g);
    EXPECT_EQ(p->transformed.getPixelData(), made);
    // The scales multiply to 0.25 x 4 = 1, so no scaled copy is needed.
    jgraphics_scale(c.g, 4, 4);
    jgraphics_set_source_surface(c.g, tile);  // identity: the image itself
    // The source is fetched again because setting the surface may have replaced the pattern that
    // the old pointer named.
    p = static_cast<jpattern_image *>(c.g->state->source);
    jgraphics_paint(c.g);
    EXPECT_FALSE(p->transformed.isValid());
    jgraphics_surface_destroy(tile);
}

TEST(JPattern, PaintWithAlphaAppliesToThatRequestOnly)
{
    Canvas c(2, 2);
    jgraphics_set_source_rgb(c.g, 0, 0, 0);
    jgraphics_paint(c.g);
    jgraphics_set_source_rgb(c.g, 1, 1, 1);
    // White at half strength over opaque black gives about 127 and leaves the alpha at 255. The
    // plain paint after it reaches 255, so the alpha did not stick to the source.
    jgraphics_paint_with_alpha(c.g, 0.5);
    EXPECT_NEAR(c.at(0, 0).r, 127, 1);
    EXPECT_EQ(c.at(0, 0).a, 255);
    jgraphics_paint(c.g);
    EXPECT_EQ(c.at(0, 0).r, 255);
}

// ==== Hatching ==============================================================

TEST(JHatch, DiagonalStrokesStartEvery2Point5LineWidths)
{
    Canvas c(100, 20);
    jgraphics_diagonal_line_fill(c.g, 5, 0, 0, 100, 20);
    look(c.surface, "hatch", 4);
    // Along the middle row the strokes come back every 12.5 pixels, each
    // 5 x sqrt(2) wide at 45 degrees.
    // Every 25 pixels of a row hold two strokes' worth of coverage.
    for (int y : {2, 10, 17}) {
        // A window of 25 pixels spans two whole periods of 2.5 x 5 = 12.5, so its sum is the same
        // wherever the strokes happen to cross the row: 2 x 7.07 = 14.14.
        for (int x0 = 0; x0 < 100; x0 += 25) {
            double covered = 0;
            for (int x = x0; x < x0 + 25; ++x)
                covered += c.at(x, y).a / 255.0;
            EXPECT_NEAR(covered, 2 * 5 * std::sqrt(2.0), 0.2) << x0 << " " << y;
        }
    }
    EXPECT_EQ(jgraphics_get_line_width(c.g), 1.0);  // the state was restored
    // Nothing to hatch: an empty box, a line of no width.
    Canvas e(10, 10);
    jgraphics_diagonal_line_fill(e.g, 5, 0, 0, 10, 0);
    // A width of 0 would also make the spacing 2.5 x 0 = 0, and a loop stepping by it could never
    // cross the box.
    jgraphics_diagonal_line_fill(e.g, 0, 0, 0, 10, 10);
    jgraphics_diagonal_line_fill(e.g, 5, 0, 0, 0, 10);
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(e.at(x, 5).a, 0);
}

}  // namespace
