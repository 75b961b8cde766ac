// jcontext_test.cpp - drawing contexts: their life, saved states and groups,
// paths in device space, arcs and shapes, hit tests, the user matrix and the
// fast calls.
#include <gtest/gtest.h>

#include <cmath>

#include <juce_graphics/juce_graphics.h>

#include "graphics/jgraphics_internal.h"
#include "graphics/surface_probe.h"
#include "graphics/jdraw_internal.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Reads the surface's reference count, which the tests use to see who still holds it.
kro_int count_of(t_jsurface *s) { return s->refcount.load(); }

// ==== Life of a context =====================================================

TEST(JContext, ANullTargetGivesAContextOnItsOwn1x1Surface)
{
    t_jgraphics *g = jgraphics_create(nullptr);
    ASSERT_NE(g, nullptr);
    // No reference is added for the test here, so own may be used only while g is alive.
    t_jsurface *own = jgraphics_get_target(g);
    EXPECT_EQ(jgraphics_image_surface_get_width(own), 1);
    EXPECT_EQ(jgraphics_image_surface_get_height(own), 1);
    EXPECT_EQ(count_of(own), 2);  // the context and its state, nobody else
    jgraphics_set_source_rgb(g, 1, 0, 0);
    jgraphics_paint(g);
    EXPECT_EQ(pixel(own, 0, 0), (Rgba8{255, 0, 0, 255}));
    // jgraphics_reference returns the same pointer and raises the count to 2. Each destroy returns
    // what is left, so the first gives 1 and the second, giving 0, ends the context.
    EXPECT_EQ(jgraphics_reference(g), g);
    EXPECT_EQ(jgraphics_destroy(g), 1);  // still alive
    EXPECT_EQ(jgraphics_destroy(g), 0);
}

TEST(JContext, SavedStatesComeBackAndThePathSurvivesTheRestore)
{
    Canvas c(20, 20);
    jgraphics_save(c.g);
    jgraphics_set_line_width(c.g, 5);
    // The translation is in force while the points are given, so they are stored at device (10,
    // 10) and (15, 15).
    jgraphics_translate(c.g, 10, 10);
    jgraphics_move_to(c.g, 0, 0);
    jgraphics_line_to(c.g, 5, 5);
    // Brings back the line width and the matrix but not the path. With the identity matrix in
    // place again, the current point reads as its device position, 15 and 15.
    jgraphics_restore(c.g);
    EXPECT_EQ(jgraphics_get_line_width(c.g), 1.0);
    t_jmatrix m;
    jgraphics_get_matrix(c.g, &m);
    EXPECT_EQ(m.xx, 1);
    EXPECT_EQ(m.yy, 1);
    EXPECT_EQ(m.x0, 0);
    EXPECT_EQ(m.y0, 0);
    double x = 0, y = 0;
    jgraphics_get_current_point(c.g, &x, &y);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(y, 15);
}

TEST(JContext, ARestoreWithNothingSavedChangesNothing)
{
    // Both settings are made without a save, so the restore has no state to go back to and must
    // leave them as they are.
    Canvas c(4, 4);
    jgraphics_set_line_width(c.g, 3);
    jgraphics_translate(c.g, 1, 0);
    jgraphics_restore(c.g);
    EXPECT_EQ(jgraphics_get_line_width(c.g), 3);
    jgraphics_rectangle(c.g, 0, 0, 1, 1);  // still translated by 1
    jgraphics_fill(c.g);
    EXPECT_EQ(c.at(0, 0).a, 0);
    EXPECT_EQ(c.at(1, 0).a, 255);
}

TEST(JContext, UnbalancedSavesAreFreedWithTheContext)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 4, 4);
    t_jpattern *p = jgraphics_pattern_create_rgba(0, 0, 1, 1);
    t_jgraphics *g = jgraphics_create(s);
    jgraphics_set_source(g, p);
    const double dashes[] = {1, 2};
    jgraphics_set_dash(g, dashes, 2, 0);
    // One reference from creating the surface, one held by the context and one by its current
    // state.
    EXPECT_EQ(count_of(s), 3);
    for (int i = 0; i < 3; ++i)
        jgraphics_save(g);
    EXPECT_EQ(count_of(s), 6);  // each saved state holds the surface and the source
    // One from creating the pattern, one from the current state and three from the saved ones.
    EXPECT_EQ(p->refcount, 5);
    // Destroying the context must also release the three states that were never restored, which
    // leaves only the test's own references to the surface and the pattern.
    jgraphics_destroy(g);
    EXPECT_EQ(count_of(s), 1);
    EXPECT_EQ(p->refcount, 1);
    jgraphics_pattern_destroy(p);
    jgraphics_surface_destroy(s);
}

TEST(JContext, AContextOverAToolkitGraphicsLeavesTheGraphicsToItsOwner)
{
    juce::Image image(juce::Image::ARGB, 30, 20, true);
    {
        // The inner block ends the painter before the pixels are read, so that all its drawing has
        // reached the image.
        juce::Graphics painter(image);
        const auto base = juce::AffineTransform::translation(5, 5);
        t_jgraphics *g = jgraphics_create_internal(&painter, &base, 30, 20);
        ASSERT_NE(g, nullptr);
        t_jsurface *wrapper = jgraphics_get_target(g);
        EXPECT_EQ(count_of(wrapper), 2);
        // The wrapper surface stands for the painter alone and has no image of its own to hand
        // out.
        EXPECT_EQ(jgraphics_surface_get_juce_image(wrapper), nullptr);
        // User (0, 0) to (2, 2) lands on (5, 5) to (7, 7) through the base transform, which is why
        // (5, 5) is painted and (4, 4) is not.
        jgraphics_rectangle(g, 0, 0, 2, 2);
        jgraphics_fill(g);
        EXPECT_EQ(jgraphics_destroy(g), 0);
        painter.setColour(juce::Colours::red);  // the painter lives on
        painter.fillRect(0, 0, 1, 1);
    }
    EXPECT_EQ(image.getPixelAt(5, 5).getAlpha(), 255);  // drawn through the base transform
    EXPECT_EQ(image.getPixelAt(4, 4).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colours::red);
}

// ==== Groups ================================================================

TEST(JContext, GroupsAreSizedFromTheDrawingAreaThroughTheBaseTransform)
{
    Canvas c(8, 8);
    jgraphics_push_group(c.g);
    t_jsurface *group = jgraphics_get_group_target(c.g);
    EXPECT_NE(group, c.surface);
    EXPECT_EQ(jgraphics_image_surface_get_width(group), 1);  // an image surface has no drawing area
    EXPECT_EQ(jgraphics_image_surface_get_height(group), 1);
    // Popping hands the group over as a pattern that the caller must destroy, and makes the canvas
    // the group target again.
    t_jpattern *p = jgraphics_pop_group(c.g);
    EXPECT_EQ(jgraphics_get_group_target(c.g), c.surface);
    EXPECT_EQ(jgraphics_pattern_get_type(p), JGRAPHICS_PATTERN_TYPE_SURFACE);
    jgraphics_pattern_destroy(p);

    // The image is larger than the expected group, so the sizes below can't have come from it by
    // mistake.
    juce::Image image(juce::Image::ARGB, 120, 60, true);
    juce::Graphics painter(image);
    const auto base = juce::AffineTransform::translation(10, 5);
    // The far corner of the 100 by 50 area goes through the base translation: 100 + 10 = 110 and
    // 50 + 5 = 55.
    t_jgraphics *g = jgraphics_create_internal(&painter, &base, 100, 50);
    jgraphics_push_group(g);
    t_jsurface *s = jgraphics_pop_group_surface(g);
    EXPECT_EQ(jgraphics_image_surface_get_width(s), 110);
    EXPECT_EQ(jgraphics_image_surface_get_height(s), 55);
    EXPECT_EQ(count_of(s), 1);  // the caller's reference alone
    jgraphics_surface_destroy(s);
    jgraphics_destroy(g);
}

TEST(JContext, AGroupPoppedToTheSourcePaintsWhatWasDrawnInIt)
{
    // A group over an image surface is 1x1, so a canvas of one pixel is covered completely when
    // the group is painted back.
    Canvas c(1, 1);
    jgraphics_push_group(c.g);
    jgraphics_set_source_rgb(c.g, 0, 0, 1);
    jgraphics_paint(c.g);
    EXPECT_EQ(c.at(0, 0).a, 0);  // drawn into the group, not the target
    // Ends the group and makes its content the source, so the next paint copies the blue pixel to
    // the canvas.
    jgraphics_pop_group_to_source(c.g);
    jgraphics_paint(c.g);
    EXPECT_EQ(c.at(0, 0), (Rgba8{0, 0, 255, 255}));
}

// ==== Paths =================================================================

TEST(JPath, OvalTakesDeviceCoordinatesWhileEllipseIsScaled)
{
    // Both get the same numbers under a scale of 2. The oval stays at 0 to 10 in device space,
    // while the ellipse grows to 0 to 20, with its centre at (10, 10). Pixel (12, 5) is therefore
    // inside the ellipse only.
    Canvas oval(40, 40), ellipse(40, 40);
    for (Canvas *c : {&oval, &ellipse}) {
        jgraphics_scale(c->g, 2, 2);
        (c == &oval ? jgraphics_oval : jgraphics_ellipse)(c->g, 0, 0, 10, 10);
        jgraphics_fill(c->g);
    }
    look(oval.surface, "oval");
    look(ellipse.surface, "ellipse");
    EXPECT_EQ(oval.at(12, 5).a, 0);
    EXPECT_EQ(ellipse.at(12, 5).a, 255);
    EXPECT_EQ(oval.at(5, 5).a, 255);
    EXPECT_EQ(ellipse.at(18, 10).a, 255);
}

TEST(JPath, AnArcRunsClockwiseFromAngle1ToAngle2)
{
    Canvas c(40, 40);
    // With y pointing down, growing angles turn clockwise on screen. The sweep from pi to 2 pi
    // passes (20, 10), and the fill closes it along the line y = 20, leaving the upper half
    // filled.
    jgraphics_arc(c.g, 20, 20, 10, kPi, 0);  // angle 2 raised to 2 pi: over the top
    jgraphics_fill(c.g);
    look(c.surface, "arc");
    EXPECT_EQ(c.at(20, 14).a, 255);
    EXPECT_EQ(c.at(20, 26).a, 0);

    Canvas n(40, 40);
    // The angle falls from pi to 0 and passes pi / 2, which is the point (20, 30), so the lower
    // half is filled.
    jgraphics_arc_negative(n.g, 20, 20, 10, kPi, 0);  // the other way: under the centre
    jgraphics_fill(n.g);
    EXPECT_EQ(n.at(20, 14).a, 0);
    EXPECT_EQ(n.at(20, 26).a, 255);
}

TEST(JPath, AnArcAfterALoneMoveStartsItsOwnSubPath)
{
    // The paths differ by one short line. A move alone leaves nothing for the arc to connect to,
    // whereas after the line the arc is joined by a straight piece from (0, 1).
    Canvas lone(40, 40), joined(40, 40);
    jgraphics_move_to(lone.g, 0, 0);
    jgraphics_move_to(joined.g, 0, 0);
    jgraphics_line_to(joined.g, 0, 1);
    for (Canvas *c : {&lone, &joined}) {
        jgraphics_arc(c->g, 20, 20, 10, kPi, 1.5 * kPi);
        jgraphics_set_line_width(c->g, 2);
        jgraphics_stroke(c->g);
    }
    look(joined.surface, "arc_joined");
    // The join from (0, 1) to the arc's start (10, 20) passes (5, 10.5).
    EXPECT_EQ(lone.at(5, 10).a, 0);
    // The joining line is slanted and may cover the pixel only partly, so the test asks for clear
    // coverage and not for 255.
    EXPECT_GT(joined.at(5, 10).a, 100);
}

TEST(JPath, RoundedRectanglesLimitTheirCornersAndZeroGivesAPlainRectangle)
{
    struct Case {
        double ow, oh;
        int corner_alpha;  // of the pixel in the top-left corner
    };
    // A zero or negative corner size in either direction gives square corners, so the corner pixel
    // is filled. The 100 by 100 case is far larger than the 20 by 20 rectangle and has to be
    // limited.
    const Case cases[] = {{0, 8, 255}, {8, 0, 255}, {8, 8, 0}, {100, 100, 0}, {-4, 8, 255}};
    for (const Case &k : cases) {
        Canvas c(40, 40);
        jgraphics_rectangle_rounded(c.g, 10, 10, 20, 20, k.ow, k.oh);
        jgraphics_fill(c.g);
        EXPECT_EQ(c.at(10, 10).a, k.corner_alpha) << k.ow << " " << k.oh;
        EXPECT_EQ(c.at(20, 20).a, 255);
        EXPECT_EQ(c.at(20, 11).a, 255);  // below the top edge's middle is always inside
        EXPECT_EQ(c.at(31, 20).a, 0);
        if (k.ow == 100) {
            look(c.surface, "rounded_limited");  // limited to the sides: a circle
            // The limited shape is a circle of radius 10 around (20, 20). The centre of this
            // pixel, (12.5, 12.5), is about 10.6 away. Corners as small as in the 8 by 8 case
            // would have left it filled.
            EXPECT_EQ(c.at(12, 12).a, 0);
        }
    }
}

TEST(JPath, TheMatrixMapsPointsWhenTheyAreGivenNotLater)
{
    Canvas c(40, 40);
    jgraphics_move_to(c.g, 5, 5);
    jgraphics_scale(c.g, 2, 2);
    jgraphics_line_to(c.g, 10, 5);  // device (20, 10)
    // The copy belongs to the test and stays usable after jgraphics_new_path clears the context's
    // own path. Its points are in device units: x from 5 to 20 and y from 5 to 10.
    t_jpath *copy = jgraphics_copy_path(c.g);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->path.getBounds(), juce::Rectangle<float>(5, 5, 15, 5));
    double x1, y1, x2, y2;
    // The device box is divided by the scale of 2, so 5 becomes 2.5 although that point was given
    // before the scale was set.
    jgraphics_fill_extents(c.g, &x1, &y1, &x2, &y2);  // back in user units
    EXPECT_EQ(x1, 2.5);
    EXPECT_EQ(y1, 2.5);
    EXPECT_EQ(x2, 10);
    EXPECT_EQ(y2, 5);
    // Appending takes the path's points as user coordinates: mapped again.
    jgraphics_new_path(c.g);
    // The copied x values 5 and 20 are stored as 10 and 40, and the extents halve them back to 5
    // and 20.
    jgraphics_append_path(c.g, copy);
    jgraphics_fill_extents(c.g, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 5);
    EXPECT_EQ(x2, 20);
    jgraphics_path_destroy(copy);
    jgraphics_path_destroy(nullptr);
}

TEST(JPath, EmptyPathsHaveZeroExtentsAndStartAtTheOrigin)
{
    Canvas c(10, 10);
    // The 9s make sure that the zeros below were really written for the empty path.
    double e[4] = {9, 9, 9, 9};
    jgraphics_fill_extents(c.g, &e[0], &e[1], &e[2], &e[3]);
    for (double v : e)
        EXPECT_EQ(v, 0);
    // Any output the caller doesn't want may be null, here all four of them.
    jgraphics_fill_extents(c.g, nullptr, nullptr, nullptr, nullptr);
    jgraphics_line_to(c.g, 4, 0);  // from the device origin
    // Relative to the current point (4, 0), so the path ends at (4, 3).
    jgraphics_rel_line_to(c.g, 0, 3);
    double x, y;
    jgraphics_get_current_point(c.g, &x, &y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 3);
    // The box starts at x = 0, which shows that the implied starting point at the origin is part
    // of the path.
    jgraphics_fill_extents(c.g, &e[0], &e[1], &e[2], &e[3]);
    EXPECT_EQ(e[0], 0);
    EXPECT_EQ(e[2], 4);
}

TEST(JPath, HitTestsFollowTheWindingRuleAndTheLines)
{
    Canvas c(40, 40);
    jgraphics_rectangle(c.g, 0, 0, 30, 30);
    jgraphics_rectangle(c.g, 10, 10, 10, 10);
    EXPECT_TRUE(jgraphics_in_fill(c.g, 15, 15));  // non-zero: the inner square counts twice
    // Setting the rule changes only the context's state. The hit test follows the rule carried by
    // the path, so a fill is needed before the next checks.
    jgraphics_set_fill_rule(c.g, 1);
    jgraphics_fill_preserve(c.g);  // copies even-odd onto the path
    EXPECT_FALSE(jgraphics_in_fill(c.g, 15, 15));
    EXPECT_TRUE(jgraphics_in_fill(c.g, 5, 5));
    EXPECT_EQ(c.at(15, 15).a, 0);
    // The line runs from the ring into the inner square and crosses its left edge at x = 10.
    EXPECT_TRUE(jgraphics_path_intersects_line(c.g, 5, 15, 15, 15));
    EXPECT_FALSE(jgraphics_path_intersects_line(c.g, 2, 2, 8, 8));  // inside, crossing nothing
}

// ==== The user matrix and points ===========================================

TEST(JContext, NewTransformsActFirstAndTheInverseKeepsInStep)
{
    Canvas c(10, 10);
    jgraphics_translate(c.g, 10, 0);
    jgraphics_scale(c.g, 2, 2);  // scale first, then translate
    double x = 1, y = 1;
    // (1, 1) is scaled to (2, 2) and then moved to (12, 2). Each way back below checks that the
    // inverse was updated along with the matrix.
    jgraphics_user_to_device(c.g, &x, &y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 2);
    jgraphics_device_to_user(c.g, &x, &y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    jgraphics_rotate(c.g, kPi / 2);
    // The rotation is the newest transform and acts first: (1, 0) turns to (0, 1), is scaled to
    // (0, 2) and moved to (10, 2). Rotation brings in rounding, hence the tolerances.
    x = 1, y = 0;
    jgraphics_user_to_device(c.g, &x, &y);
    EXPECT_NEAR(x, 10, 1e-5);
    EXPECT_NEAR(y, 2, 1e-5);
    jgraphics_device_to_user(c.g, &x, &y);
    EXPECT_NEAR(x, 1, 1e-5);
    EXPECT_NEAR(y, 0, 1e-5);

    t_jmatrix m;
    jgraphics_matrix_init_translate(&m, 0, 5);
    // Setting a matrix replaces the earlier translate, scale and rotate instead of adding to them.
    jgraphics_set_matrix(c.g, &m);
    jgraphics_transform(c.g, &m);  // in front: 0 5 then 0 5
    x = 0, y = 0;
    jgraphics_user_to_device(c.g, &x, &y);
    EXPECT_EQ(y, 10);
    jgraphics_device_to_user(c.g, &x, &y);
    EXPECT_EQ(y, 0);
    jgraphics_identity_matrix(c.g);
    jgraphics_get_matrix(c.g, &m);
    EXPECT_EQ(m.y0, 0);
}

TEST(JContext, ScreenPointsGoThroughTheBaseTransformToo)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 4, 4);
    t_jgraphics *g = jgraphics_create_zoomed(s, 2);
    jgraphics_translate(g, 1, 0);
    // (1, 1) is translated to (2, 1) by the user matrix and then doubled to (4, 2) by the zoom,
    // which is kept in the base transform.
    double x = 1, y = 1;
    jgraphics_user_to_screen(g, &x, &y);
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 2);
    jgraphics_screen_to_user(g, &x, &y);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
}

// ==== Fast calls ============================================================

TEST(JContext, FastCallsRoundTheMappedCornersToWholePixels)
{
    Canvas c(20, 20);
    jgraphics_scale(c.g, 2, 2);
    jgraphics_set_source_rgb(c.g, 0, 1, 0);
    // The corners are rounded after scaling: 2.4 goes to 2 and 8.4 to 8. The far edge is
    // exclusive, so pixel 8 stays empty, and the edges are not blended.
    jgraphics_rectangle_fill_fast(c.g, 1.2, 1.2, 3, 3);  // device 2.4 .. 8.4: pixels 2..7
    EXPECT_EQ(c.at(1, 1).a, 0);
    EXPECT_EQ(c.at(2, 2), (Rgba8{0, 255, 0, 255}));
    EXPECT_EQ(c.at(7, 7).a, 255);
    EXPECT_EQ(c.at(8, 8).a, 0);
    EXPECT_EQ(jgraphics_in_fill(c.g, 2, 2), 0);  // no path was made

    Canvas d(20, 20);
    // The rectangle covers pixels 2 to 11. A border of 2 takes pixels 2 and 3 on the left and 10
    // and 11 on the right, so (4, 6) is hollow and (12, 12) lies outside. No source is set, so the
    // default one must be opaque.
    jgraphics_rectangle_draw_fast(d.g, 2, 2, 10, 10, 2);  // border inside the rectangle
    look(d.surface, "draw_fast");
    EXPECT_EQ(d.at(2, 2).a, 255);
    EXPECT_EQ(d.at(3, 6).a, 255);
    EXPECT_EQ(d.at(4, 6).a, 0);
    EXPECT_EQ(d.at(11, 11).a, 255);
    EXPECT_EQ(d.at(12, 12).a, 0);

    Canvas l(20, 20);
    // A thickness of 3 around y = 10.5 reaches from 9 to 12, exactly three whole pixels, so the
    // coverage summed down column 10 should be 3.
    jgraphics_line_draw_fast(l.g, 0, 10.5, 20, 10.5, 3);
    EXPECT_NEAR(column_coverage(l.surface, 10), 3.0, 0.02);
}

}  // namespace
