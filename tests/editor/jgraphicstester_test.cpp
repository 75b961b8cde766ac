// jgraphicstester_test.cpp - the drawing test box in a patcher view painted
// into images: the snippets, autoscale, background patterns and gradients
// rebuilt from their stops, "read" of an image and an SVG file, the drawn
// cursor.
// Kept with the editor: the box is painted through the editor's patcher view (canvas_fixture.h).
#include <gtest/gtest.h>

#include <fstream>

#include "canvas_fixture.h"
#include "patcher/jgraphicstester.h"
#include "kro/jdraw.h"
#include "kro/qelem.h"
#include "support/console.h"
#include "support/tempdir.h"
#include "patcher/jpatcherview_internal.h"
#include "kernel/qelem_internal.h"
#include "graphics/jgraphics_internal.h"

using namespace kro_test;

namespace {

// Side of the tester box in pixels. Its half, 64, is the edge or the centre in many of the pixel
// checks below.
const int kSize = 128;

// Tests send messages to a tester box, paint the canvas into an image and look at the pixels of
// the box. make_tester() sets up box and view, send() delivers a message as typed atoms,
// box_pixels() paints, and ink() counts what was drawn.
class TesterTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        jgraphics_tester_initclass();
        // Called for its effect: it takes the lines printed so far, so a test sees just its own.
        console_texts();
    }
    // A tester box at (10, 10), kSize square (no size: the class's), and a
    // 300 x 300 view of its patcher.
    t_jgraphics_tester *make_tester(bool sized = true)
    {
        t_dictionary *d = dictionary_new();
        // The dictionary refers to the patcher without owning it, so freeing d below leaves the
        // patcher alone.
        dictionary_appendobject_flags(d, gensym("#P"), reinterpret_cast<t_object *>(patcher),
                                      DICTIONARY_ENTRY_REFERENCE);
        t_atom rect[4] = {flt(10), flt(10), flt(kSize), flt(kSize)};
        if (sized)
            dictionary_appendatoms(d, gensym("patching_rect"), 4, rect);
        t_atom a = obj(reinterpret_cast<t_object *>(d));
        auto *x = static_cast<t_jgraphics_tester *>(
            object_new_typed(_common_symbols->s_box, gensym("jgraphics_tester"), 1, &a));
        object_free(d);
        // The view is made with the first tester and kept for any further one in the same test.
        if (!view) {
            make_view(300, 300);
            reinterpret_cast<t_patcherview *>(view)->locked = 1;  // no box frame, only the drawing
        }
        return x;
    }
    static void send(t_jgraphics_tester *x, const char *sel, std::vector<t_atom> atoms = {})
    {
        // An empty list goes as a null pointer with count 0, since data() of an empty vector need
        // not be null.
        object_method_typed(x, gensym(sel), kro_int(atoms.size()), atoms.empty() ? nullptr : atoms.data(), nullptr);
    }
    // The box's pixels, as the canvas paints them (the box at 10, 10).
    juce::Image box_pixels()
    {
        jpatcher_redrawqfn(patcher);  // the redraws asked for, now rather than at the next flush
        const juce::Image all = snapshot(*canvas()->getPatcherContentComponent());
        // A clipped JUCE image shares its pixels with the whole one; the copy makes the result
        // independent, so two paints can be compared.
        return all.getClippedImage({10, 10, kSize, kSize}).createCopy();
    }
    // Pixels of image that are not the colour of the background.
    static int ink(const juce::Image &image, juce::Colour background = juce::Colours::white)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); y++)
            for (int x = 0; x < image.getWidth(); x++)
                n += image.getPixelAt(x, y) != background;
        return n;
    }
};

TEST_F(TesterTest, TheRectangleSnippetStrokesAUnitSquareAroundTheOrigin)
{
    t_jgraphics_tester *x = make_tester();
    ASSERT_NE(x, nullptr);
    send(x, "int", {lng(0)});
    const juce::Image image = box_pixels();
    // The square runs from (-64, -64) to (64, 64): only its corner shows.
    EXPECT_LT(image.getPixelAt(64, 30).getBrightness(), 0.3f) << "its right edge";
    EXPECT_LT(image.getPixelAt(30, 64).getBrightness(), 0.3f) << "its bottom edge";
    // This point lies inside the square and the next one outside it. Both are white, so the square
    // is stroked and not filled.
    EXPECT_EQ(image.getPixelAt(30, 30), juce::Colours::white);
    EXPECT_EQ(image.getPixelAt(100, 100), juce::Colours::white);
}

TEST_F(TesterTest, EverySnippetButTheTwoImageOnesDraws)
{
    t_jgraphics_tester *x = make_tester();
    // Counted before a snippet is chosen and subtracted below, so that drawn holds the snippet's
    // own pixels.
    const int blank = ink(box_pixels());  // the box's outline alone
    for (long n = 0; n < JGRAPHICS_TESTER_NUMSNIPPETS; n++) {
        send(x, "int", {lng(n)});
        for (int paints = n == 25 ? 40 : 0; paints > 0; paints--) {  // the strip chart moves one pixel a paint
            box_pixels();
            // Choosing the snippet again between paints leads to another paint, and 40 of them
            // give the chart enough width to pass the limit of 20 pixels.
            send(x, "int", {lng(n)});
        }
        const int drawn = ink(box_pixels()) - blank;
        // These two draw an image, and no file has been read in this test, so they add nothing to
        // the outline.
        if (n == 8 || n == 9)
            EXPECT_EQ(drawn, 0) << "snippet " << n;
        else
            EXPECT_GT(drawn, 20) << "snippet " << n;
    }
}

TEST_F(TesterTest, ANumberOutsideTheSnippetsKeepsTheChoice)
{
    t_jgraphics_tester *x = make_tester();
    send(x, "int", {lng(3)});
    // Numbers run from 0 to JGRAPHICS_TESTER_NUMSNIPPETS - 1; outside that range the message is
    // ignored and snippet 3 stays chosen.
    for (long n : {29L, 100L, -1L}) {
        send(x, "int", {lng(n)});
        EXPECT_EQ(x->paintmeth, jgraphics_tester_snippet_get(3)) << n;
    }
    send(x, "paintmeth", {sym("rectangle")});
    EXPECT_EQ(x->paintmeth, jgraphics_tester_rectangle);
    // An unknown name, unlike a number out of range, clears the choice.
    send(x, "paintmeth", {sym("other")});
    EXPECT_EQ(x->paintmeth, nullptr);
}

TEST_F(TesterTest, AutoscaleDrawsTheUnitSquareScaledToTheBox)
{
    t_jgraphics_tester *x = make_tester();
    for (long n : {3L, 11L, 17L}) {
        send(x, "int", {lng(n)});
        send(x, "autoscale", {lng(0)});
        const juce::Image own = box_pixels();
        send(x, "autoscale", {lng(1)});
        const juce::Image scaled = box_pixels();
        int differ = 0;
        for (int py = 0; py < kSize; py++)
            for (int px = 0; px < kSize; px++)
                differ += own.getPixelAt(px, py) != scaled.getPixelAt(px, py);
        // Fewer than 128 of the 16384 pixels may differ, under one percent, which leaves room for
        // small differences along the edges.
        EXPECT_LT(differ, kSize) << "snippet " << n << ": the same figure either way";
    }
}

TEST_F(TesterTest, TheUserMatrixMovesTheDrawing)
{
    t_jgraphics_tester *x = make_tester();
    send(x, "int", {lng(0)});
    // The right edge moves from x 64 to 96 and the bottom edge from y 64 to 96, so (96, 60) lies
    // on the right edge.
    send(x, "translate", {flt(32), flt(32)});
    juce::Image image = box_pixels();
    EXPECT_LT(image.getPixelAt(96, 60).getBrightness(), 0.3f) << "the right edge moved to x 96";
    // Resets the matrix, so that the rotation does not add to the translation before it.
    send(x, "identity");
    // Half a turn about (64, 64) takes (x, y) to (128 - x, 128 - y). The square from -64 to 64
    // then runs from 64 to 192, so its edge at x 64 starts at y 64 and goes down: (64, 100) is
    // dark and (64, 30) white.
    send(x, "rotate", {flt(180), flt(64), flt(64)});
    image = box_pixels();
    EXPECT_LT(image.getPixelAt(64, 100).getBrightness(), 0.3f) << "turned about the centre: the lower quarter";
    EXPECT_EQ(image.getPixelAt(64, 30), juce::Colours::white);
}

TEST_F(TesterTest, ASolidPatternFillsTheBoxUnderTheDrawing)
{
    t_jgraphics_tester *x = make_tester();
    const int blank = ink(box_pixels());
    // Three numbers make a solid colour with alpha 1. The two pixels checked lie near opposite
    // corners, so the colour covers the box.
    send(x, "setpattern", {flt(0), flt(0), flt(1)});
    const juce::Image image = box_pixels();
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colour(0xff0000ff));
    EXPECT_EQ(image.getPixelAt(120, 120), juce::Colour(0xff0000ff));
    // No image has been read, so there is nothing to make a pattern of: the blue goes too and the
    // box is back to its outline.
    send(x, "setpattern", {sym("image")});
    EXPECT_EQ(x->pattern, nullptr);
    EXPECT_EQ(ink(box_pixels()), blank);
}

TEST_F(TesterTest, AGradientIsBuiltFromItsStoredGeometryOnceTwoStopsAreHeld)
{
    t_jgraphics_tester *x = make_tester();
    // Five numbers follow the type: the start point and its radius, then the end point. The
    // geometry is stored even though no pattern can be built yet.
    send(x, "setpattern", {sym("radial"), flt(64), flt(64), flt(0), flt(64), flt(64)});
    EXPECT_EQ(x->r1, 1.0) << "a missing end radius is 1";
    EXPECT_EQ(x->pattern, nullptr) << "no stops, no gradient";
    send(x, "addcolorstop", {flt(0), flt(1), flt(0), flt(0)});
    EXPECT_EQ(x->pattern, nullptr) << "one stop, no gradient";
    // The second stop makes the gradient possible, and it is built at once from the geometry sent
    // before. The fifth number is the alpha.
    send(x, "addcolorstop", {flt(1), flt(0), flt(0), flt(1), flt(0.5)});
    ASSERT_EQ(x->nstops, 2);
    // Stops lie flat in the array, five numbers to a stop: offset, red, green, blue, alpha. Index
    // 4 is the alpha of the first stop and 9 that of the second.
    EXPECT_EQ(x->stops[4], 1.0) << "alpha 1 when four numbers are given";
    EXPECT_EQ(x->stops[9], 0.5);
    EXPECT_EQ(jgraphics_pattern_get_type(x->pattern), JGRAPHICS_PATTERN_TYPE_RADIAL);

    // Uses the two stops still held, so the new gradient exists without sending them again.
    send(x, "setpattern", {sym("linear"), flt(0), flt(0), flt(kSize), flt(0)});
    EXPECT_EQ(jgraphics_pattern_get_type(x->pattern), JGRAPHICS_PATTERN_TYPE_LINEAR);
    const juce::Image image = box_pixels();
    EXPECT_GT(image.getPixelAt(4, 64).getRed(), 200) << "red at the start";
    // The last stop is half transparent, so the white below shows through; blue is compared with
    // red rather than with a fixed value.
    EXPECT_GT(image.getPixelAt(124, 64).getBlue(), image.getPixelAt(124, 64).getRed()) << "towards blue at the end";

    send(x, "clearcolorstops");
    EXPECT_EQ(x->nstops, 0);
    EXPECT_EQ(x->pattern, nullptr) << "a gradient goes with its stops";
    send(x, "setpattern", {flt(0), flt(1), flt(0)});
    send(x, "clearcolorstops");
    EXPECT_NE(x->pattern, nullptr) << "a solid pattern stays";
}

TEST_F(TesterTest, AStopWithoutItsFourNumbersIsRefused)
{
    t_jgraphics_tester *x = make_tester();
    // Zero, one and three numbers: a stop needs at least its offset and three colour parts.
    const std::vector<std::vector<t_atom>> short_stops = {{}, {flt(0.5)}, {flt(0.5), flt(1), flt(0)}};
    for (const std::vector<t_atom> &atoms : short_stops) {
        send(x, "addcolorstop", atoms);
        EXPECT_EQ(x->nstops, 0) << atoms.size() << " numbers";
        EXPECT_EQ(console_texts(), std::vector<std::string>{"addcolorstop: needs offset, red, green and blue"});
    }
}

TEST_F(TesterTest, ReadSelectsTheImageOrTheSvgDrawingAfterwards)
{
    // Declared first so that the folder lasts until the deferred reads have run.
    TempDir dir;
    {
        juce::Image red(juce::Image::ARGB, 8, 8, true);
        red.clear(red.getBounds(), juce::Colours::red);
        ASSERT_EQ(jgraphics_write_image_to_png(&red, dir.file("red.png").c_str()), 0);
        // The upper-case extension checks that an SVG file is recognised whatever the case of its
        // name. The temporary stream closes at the end of the statement, so the file is complete
        // before it is read.
        std::ofstream(dir.file("blue.SVG")) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                               "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#0000ff\"/></svg>";
    }
    t_jgraphics_tester *x = make_tester();
    send(x, "read", {sym(dir.file("red.png").c_str())});
    EXPECT_EQ(x->image, nullptr) << "read runs later, at low priority";
    // Runs the queued read; until then the box keeps what it had.
    sched_dequeue();
    ASSERT_NE(x->image, nullptr);
    EXPECT_EQ(box_pixels().getPixelAt(64, 64), juce::Colour(0xffff0000)) << "the image fills the box";

    send(x, "read", {sym(dir.file("blue.SVG").c_str())});
    sched_dequeue();
    ASSERT_NE(x->svg, nullptr);
    // Image and drawing replace each other: reading the SVG has dropped the PNG.
    EXPECT_EQ(x->image, nullptr);
    EXPECT_EQ(box_pixels().getPixelAt(64, 64), juce::Colour(0xff0000ff)) << "the SVG fills the box";

    // Takes earlier lines away, so the one line counted below is about the missing file.
    console_texts();
    send(x, "read", {sym(dir.file("missing.png").c_str())});
    sched_dequeue();
    EXPECT_NE(x->svg, nullptr) << "a file that is not found changes nothing";
    EXPECT_EQ(console_texts().size(), 1u);
}

TEST_F(TesterTest, TheDrawnCursorIsSetOnEntering)
{
    t_jgraphics_tester *x = make_tester();
    BoxComponent *c = box_view(reinterpret_cast<t_object *>(x));
    ASSERT_NE(c, nullptr);
    c->mouseEnter(event_at(*c, 5, 5));
    EXPECT_EQ(c->getMouseCursor(), juce::MouseCursor()) << "no choice: nothing set";
    send(x, "setmouse", {lng(-2)});
    // The mouse enters again after the choice, as the cursor is set on entering.
    c->mouseEnter(event_at(*c, 5, 5));
    EXPECT_NE(c->getMouseCursor(), juce::MouseCursor());
}

}  // namespace
