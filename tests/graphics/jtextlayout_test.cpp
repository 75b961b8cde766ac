// jtextlayout_test.cpp - text layouts with native text rendering on, and
// text drawn by layouts and at a context's current point. Headless, with
// "Liberation Sans"; set KRO_DRAW_DIR to look at the drawings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "graphics/desktopswitches.h"
#include "graphics/jgraphics_internal.h"
#include "graphics/surface_probe.h"
#include "graphics/textowners.h"

namespace {

// Native text rendering on for the test's body.
struct NativeText {
    // The switch is global, so the destructor turns it off even when an ASSERT leaves the test
    // early. It sets 0 and does not bring back an earlier value, so a nested guard would end the
    // outer one.
    NativeText() { jgraphics_setnativetextrendering(1); }
    ~NativeText() { jgraphics_setnativetextrendering(0); }
};

// Reads the characters back out of the layout, so the result shows what was kept after wrapping or
// cutting. Each is narrowed to a char, which is right for the ASCII texts used here.
std::string text_of(t_jtextlayout *l)
{
    std::string s;
    for (kro_int i = 0; i < jtextlayout_getnumchars(l); ++i) {
        kro_int ch = 0;
        jtextlayout_getchar(l, i, &ch);
        s += char(ch);
    }
    return s;
}

// The box of every pixel drawn (alpha above 0), and whether every pixel
// drawn at full strength has the colour.
struct Ink {
    // The box starts inside out, so the first pixel found replaces all four sides. If nothing is
    // drawn it stays so and a check such as left >= 2 passes, which is why the tests also ask for
    // solid pixels or a width.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool all_of_colour = true;
    int solid = 0;
};

// Only fully opaque pixels are compared with the colour; the soft edges of glyphs count towards
// the box alone. With no opaque pixel all_of_colour stays true, so it means something only along
// with solid.
Ink ink(const Canvas &c, int width, int height, Rgba8 colour)
{
    Ink k;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgba8 p = c.at(x, y);
            if (p.a == 0)
                continue;
            k.left = std::min(k.left, x), k.right = std::max(k.right, x);
            k.top = std::min(k.top, y), k.bottom = std::max(k.bottom, y);
            if (p.a == 255) {
                ++k.solid;
                k.all_of_colour = k.all_of_colour && p == colour;
            }
        }
    return k;
}

TEST(NativeLayout, LinesAreWholeAndMeasuredAsTheFontMeasuresThem)
{
    NativeText on;
    Font font(12);
    Layout l;
    const char *text = "one two three four five six";
    // The box is 70 wide, too narrow for the six words, so the text has to wrap to more than two
    // lines.
    jtextlayout_set(l, text, font, 0, 0, 70, 200, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
    EXPECT_EQ(text_of(l), text);  // every character, blanks kept
    double w = 0, h = 0, mw = 0, mh = 0;
    kro_int lines = 0, mlines = 0;
    jtextlayout_measure(l, 0, -1, 0, &w, &h, &lines);
    jfont_text_measure_wrapped(font, text, 70, 0, &mw, &mh, &mlines);
    EXPECT_GT(lines, 2);
    // Compared as one vector, so a failure prints width, height and line count together. They must
    // be equal to the bit, as the layout and the font have to agree on where lines break.
    EXPECT_EQ(std::vector<double>({w, h, double(lines)}), std::vector<double>({mw, mh, double(mlines)}));

    // Setting the layout again replaces its text. Empty text measures as no lines, not as one
    // empty line.
    jtextlayout_set(l, "", font, 0, 0, 70, 200, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
    jtextlayout_measure(l, 0, -1, 0, &w, &h, &lines);
    EXPECT_EQ(std::vector<double>({w, h, double(lines)}), std::vector<double>({0, 0, 0}));
}

TEST(NativeLayout, CutLinesAndPlacementFollowTheFlags)
{
    NativeText on;
    Font font(12);
    Layout cut, dots, right;
    const char *text = "a rather long line of text";
    jtextlayout_set(cut, text, font, 0, 0, 60, 20, 1, JGRAPHICS_TEXTLAYOUT_NOWRAP);
    jtextlayout_set(dots, text, font, 0, 0, 60, 20, 1, JGRAPHICS_TEXTLAYOUT_USEELLIPSIS);
    const std::string c = text_of(cut), d = text_of(dots);
    EXPECT_EQ(c, std::string(text).substr(0, c.size()));
    EXPECT_EQ(d.substr(d.size() - 3), "...");
    // The ellipsis takes the place of the last character that fitted: if the plain cut keeps n
    // characters, the dotted one keeps n - 1 and then the dots.
    EXPECT_EQ(d.substr(0, d.size() - 3), c.substr(0, c.size() - 1));

    // The box ends at 10 + 200 = 210 across and 20 + 60 = 80 down, the two edges checked below.
    jtextlayout_set(right, "Right", font, 10, 20, 200, 60, JGRAPHICS_TEXT_JUSTIFICATION_RIGHT | 16,
                    JGRAPHICS_TEXTLAYOUT_NOWRAP);
    t_rect last;
    // Index 4 is the "t", the last character, so its right edge is that of the line.
    jtextlayout_getcharbox(right, 4, &last);
    EXPECT_NEAR(last.x + last.width, 210.0, 1e-3);
    t_jgraphics_font_extents e;
    jfont_extents(font, &e);
    EXPECT_NEAR(last.y + e.height, 80.0, 1e-4);
}

TEST(TextDrawing, ALayoutDrawsInItsColourThroughTheColourTransform)
{
    Canvas c(60, 30);
    Font font(16);
    Layout l;
    const t_jrgba white = {1, 1, 1, 1};
    jtextlayout_set(l, "HHH", font, 2, 2, 56, 26, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
    jtextlayout_settextcolor(l, &white);
    jgraphics_set_source_rgba(c.g, 0, 0, 1, 1);  // the context's own source, untouched by drawing
    // White times (1, 0, 0, 1) gives red. Had the context's blue been used instead, the same
    // factors would give black, so red proves both the layout's colour and the transform.
    jgraphics_scale_source_rgba(c.g, 1, 0, 0, 1);
    jtextlayout_draw(l, c.g);
    look(c.surface, "layout_red");
    const Ink k = ink(c, 60, 30, {255, 0, 0, 255});
    EXPECT_GT(k.solid, 10);
    EXPECT_TRUE(k.all_of_colour);
    EXPECT_GE(k.left, 2);
    EXPECT_GE(k.top, 2);
    // The stored colour is still the unscaled blue, so the layout neither leaves its own colour
    // behind nor writes the scaled one back.
    EXPECT_EQ(c.g->state->colour, juce::Colour(0, 0, 255));  // as it was
}

TEST(TextDrawing, ALayoutDrawsThroughTheUserMatrix)
{
    // Both ways of drawing text must obey the matrix, so the same checks run with the switch off
    // and on.
    for (bool native : {false, true}) {
        jgraphics_setnativetextrendering(native);
        Canvas c(80, 40);
        Font font(10);
        Layout l;
        jtextlayout_set(l, "HH", font, 0, 0, 40, 20, JGRAPHICS_TEXT_JUSTIFICATION_LEFT, 0);
        jgraphics_translate(c.g, 30, 10);
        // Scaling after the translation keeps the layout's origin at (30, 10) while the text
        // doubles in size.
        jgraphics_scale(c.g, 2, 2);
        jtextlayout_draw(l, c.g);
        const Ink k = ink(c, 80, 40, {0, 0, 0, 255});
        EXPECT_GE(k.left, 30) << native;
        EXPECT_GE(k.top, 10) << native;
        EXPECT_GT(k.right - k.left, 20) << native;  // twice the size of the text
        EXPECT_TRUE(k.all_of_colour) << native;
    }
    // No guard object is used here, so the switch is put back by hand; the checks above are all
    // EXPECTs, which do not leave the test early.
    jgraphics_setnativetextrendering(0);
}

TEST(TextDrawing, ShowTextDrawsAtTheCurrentPointInTheSourceAndKeepsThePath)
{
    Canvas c(60, 30);
    Font font(16);
    jgraphics_select_jfont(c.g, font);
    jgraphics_set_source_rgba(c.g, 0, 0.5, 0, 1);
    // The point gives the left end of the baseline, not the top of the text, hence ink at or right
    // of 20 and not below 24.
    jgraphics_move_to(c.g, 20, 24);
    jgraphics_show_text(c.g, "HH");
    look(c.surface, "show_text");
    double x = 0, y = 0;
    jgraphics_get_current_point(c.g, &x, &y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 24);
    const Ink k = ink(c, 60, 30, {0, 128, 0, 255});
    EXPECT_GT(k.solid, 10);
    EXPECT_TRUE(k.all_of_colour);
    EXPECT_GE(k.left, 20);
    EXPECT_LE(k.bottom, 24);  // above the baseline: "H" has no descender
    // Allows for 20.8 pixels above the baseline, so a text placed a whole line too high would be
    // caught.
    EXPECT_GE(k.top, 24 - 16 * 1.3);

    jgraphics_line_to(c.g, 50, 24);  // the path goes on from where it was
    jgraphics_get_current_point(c.g, &x, &y);
    EXPECT_EQ(x, 50);
}

}  // namespace
