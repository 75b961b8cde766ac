// jsvg_test.cpp - SVG drawings parsed from text and files, measured and
// rendered into contexts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/surface_probe.h"
#include "kro/jsvg.h"
#include "kro/path.h"
#include "support/console.h"
#include "files/path_internal.h"

namespace {

// The root has no width, height or viewBox, so a size can come only from the drawing itself.
const char *const kRect =
    "<svg xmlns=\"http://www.w3.org/2000/svg\">"
    "<rect x=\"10\" y=\"10\" width=\"40\" height=\"20\" fill=\"red\"/></svg>";

class JSvg : public ::testing::Test {
protected:
    // Each test gets its own fixture, so JUCE is initialised before the body and shut down after
    // the body's locals, canvases included, are gone.
    juce::ScopedJuceInitialiser_GUI gui_;
};

TEST_F(JSvg, TheSizeIsTheFarEdgeOfTheDrawingAndRenderingPaintsIt)
{
    t_jsvg *svg = jsvg_create_from_xmlstring(kRect);
    ASSERT_NE(svg, nullptr);
    double w = 0, h = 0;
    // Measured from the origin, not from the rectangle's corner: 10 + 40 = 50 and 10 + 20 = 30.
    jsvg_get_size(svg, &w, &h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 30);
    Canvas c(64, 64);
    jsvg_render(svg, c.g);
    look(c.surface, "svg");
    EXPECT_EQ(c.at(30, 20), (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(c.at(5, 5).a, 0);
    EXPECT_EQ(c.at(50, 20).a, 0);

    Canvas scaled(64, 64);  // through the user matrix
    // The order matters: the shift is applied after the scale, so x becomes 0.5 * x - 10. The
    // other way round, the shift would be halved and the left edge would land at 0 instead of -5.
    jgraphics_translate(scaled.g, -10, 0);
    jgraphics_scale(scaled.g, 0.5, 2);
    jsvg_render(svg, scaled.g);  // x 10..50 -> -5..15, y 10..30 -> 20..60
    EXPECT_EQ(scaled.at(0, 20).a, 255);
    // The last pixel inside the far corner; the three checks after it lie just past the right,
    // bottom and top edges.
    EXPECT_EQ(scaled.at(14, 59).a, 255);
    EXPECT_EQ(scaled.at(15, 30).a, 0);
    EXPECT_EQ(scaled.at(5, 60).a, 0);
    EXPECT_EQ(scaled.at(5, 19).a, 0);
    jsvg_destroy(svg);
}

TEST_F(JSvg, TextWithoutARootElementGivesNullAndOtherRootsDrawNothing)
{
    // Null stands for text that does not parse to a root element. Well-formed XML with another
    // root still gives an object, which has size 0, draws nothing and must be destroyed.
    EXPECT_EQ(jsvg_create_from_xmlstring("hello"), nullptr);
    EXPECT_EQ(jsvg_create_from_xmlstring(""), nullptr);
    EXPECT_EQ(jsvg_create_from_xmlstring("<svg><rect"), nullptr);
    EXPECT_EQ(jsvg_create_from_xmlstring(nullptr), nullptr);
    t_jsvg *other = jsvg_create_from_xmlstring("<html><body/></html>");
    ASSERT_NE(other, nullptr);
    double w = 9, h = 9;
    jsvg_get_size(other, &w, &h);
    EXPECT_EQ(w + h, 0);
    Canvas c(4, 4);
    jsvg_render(other, c.g);
    jsvg_render(nullptr, c.g);
    jsvg_render(other, nullptr);
    jsvg_get_size(nullptr, &w, nullptr);
    EXPECT_EQ(w, 0);
    jsvg_destroy(other);
    jsvg_destroy(nullptr);
}

TEST_F(JSvg, FilesAreReadFromTheirFolder)
{
    char native[KRO_PATH_MAX];
    ASSERT_EQ(path_tonativename(path_tempfolder(), "rect.svg", native), 0);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is read below.
    std::ofstream(native) << kRect;
    t_jsvg *svg = jsvg_create_from_file("rect.svg", path_tempfolder());
    ASSERT_NE(svg, nullptr);
    double w = 0;
    jsvg_get_size(svg, &w, nullptr);
    EXPECT_EQ(w, 50);
    jsvg_destroy(svg);
    std::filesystem::remove(native);
    // Called only to take the lines posted so far, since the last check expects exactly the one
    // line of the failed load.
    kro_test::console_texts();
    EXPECT_EQ(jsvg_create_from_file("rect.svg", path_tempfolder()), nullptr);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"jsvg_create_from_file: can't get pathname"});
}

}  // namespace
