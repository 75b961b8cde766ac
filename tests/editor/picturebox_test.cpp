// picturebox_test.cpp - the picture box "fpic" painted in a locked view:
// its picture at its own size from the box's corner, or stretched over the
// whole box with "autofit"; a missing file leaves the box empty and says so.
// Kept with the editor: the box is painted through the editor's patcher view (canvas_fixture.h).
#include <gtest/gtest.h>

#include <string>

#include "canvas_fixture.h"
#include "kro/attr.h"
#include "kro/dictext.h"
#include "patcher/picturebox.h"
#include "support/console.h"
#include "support/tempdir.h"

using namespace kro_test;

namespace {

const juce::Colour kLeft = juce::Colour(200, 30, 30), kRight = juce::Colour(30, 30, 200);

class PictureBoxTest : public CanvasTest {
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        jfpic_initclass();
        const t_jrgba white{1, 1, 1, 1};
        jpatcher_set_bgcolor(&patcher->p_ob, &white);
        object_attr_setlong(&patcher->p_ob, gensym("locked"), 1);
        // A 4 x 2 picture: its left half red, its right half blue.
        juce::Image image(juce::Image::RGB, 4, 2, false);
        for (int y = 0; y < 2; y++)
            for (int x = 0; x < 4; x++)
                image.setPixelAt(x, y, x < 2 ? kLeft : kRight);
        juce::FileOutputStream out{juce::File(file)};
        juce::PNGImageFormat().writeImageToStream(image, out);
        console_texts();
    }

    // A picture box at (40, 30, 80, 40) showing pic; its view's content as an image.
    juce::Image shown(const std::string &pic, int autofit)
    {
        newobject_sprintf(&patcher->p_ob, "@kroclass fpic @patching_rect 40. 30. 80. 40. @pic \"%s\" @autofit %d",
                          pic.c_str(), autofit);
        make_view(200, 120);
        return snapshot(*canvas()->getPatcherContentComponent());
    }

    TempDir dir;
    const std::string file = dir.file("two colours.png");
};

bool near(juce::Colour a, juce::Colour b)
{
    return std::abs(a.getRed() - b.getRed()) <= 8 && std::abs(a.getGreen() - b.getGreen()) <= 8 &&
           std::abs(a.getBlue() - b.getBlue()) <= 8;
}

TEST_F(PictureBoxTest, AutofitStretchesThePictureOverTheWholeBox)
{
    const juce::Image image = shown(file, 1);
    EXPECT_TRUE(near(image.getPixelAt(50, 50), kLeft));   // left half of the box
    EXPECT_TRUE(near(image.getPixelAt(110, 50), kRight)); // right half
    EXPECT_TRUE(near(image.getPixelAt(45, 66), kLeft));   // down to its bottom
    EXPECT_TRUE(near(image.getPixelAt(30, 50), juce::Colours::white));  // outside: the background
    EXPECT_TRUE(near(image.getPixelAt(130, 50), juce::Colours::white));
}

TEST_F(PictureBoxTest, WithoutAutofitThePictureKeepsItsSizeAtTheBoxCorner)
{
    const juce::Image image = shown(file, 0);
    EXPECT_TRUE(near(image.getPixelAt(40, 30), kLeft));
    EXPECT_TRUE(near(image.getPixelAt(43, 31), kRight));
    EXPECT_TRUE(near(image.getPixelAt(50, 50), juce::Colours::white));  // the rest of the box is not painted
}

TEST_F(PictureBoxTest, AMissingFileLeavesTheBoxEmptyAndSaysSo)
{
    const juce::Image image = shown("no such picture.png", 1);
    EXPECT_TRUE(near(image.getPixelAt(50, 50), juce::Colours::white));
    EXPECT_EQ(console_texts(), std::vector<std::string>{"no such picture.png: can't find file"});
}

}  // namespace
