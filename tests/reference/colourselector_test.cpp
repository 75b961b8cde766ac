// colourselector_test.cpp - the colour picker off the desktop (layout,
// number texts, colour model, change messages, storing a swatch) and the
// swatch bank's file.
#include "reference/colourselector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../editor/canvas_fixture.h"
#include "kro/path.h"
#include "kro/textprefs.h"
#include "reference/swatches.h"
#include "support/tempdir.h"
#include "kernel/textprefs_internal.h"

using namespace kro_test;

namespace {

// Counts the picker's change messages.
struct Changes : juce::ChangeListener {
    int count = 0;
    void changeListenerCallback(juce::ChangeBroadcaster *) override { count++; }
};

class PickerTest : public CanvasTest {
protected:
    // The folder is set before anything else so that preferences go to the temporary one. The
    // swatch bank and the default display mode are shared by the whole process, and earlier tests
    // change both, so they are put back to known values.
    void SetUp() override
    {
        textpreferences_setfolder(prefs.path.c_str());
        CanvasTest::SetUp();
        swatches_reset();
        JColourSelector::defaultDisplayMode = 2;
    }
    void TearDown() override
    {
        // The preferences folder is reset last; the temporary folder behind it is a member and
        // goes only when the fixture is destroyed, after this has run.
        CanvasTest::TearDown();
        swatches_reset();
        textpreferences_setfolder(nullptr);
    }
    // The preferences folder's file name (the folder made when missing).
    std::string pref_file(const char *name)
    {
        std::filesystem::create_directories(prefs.path + "/" TEXTPREFS_APPFOLDER);
        return prefs.path + "/" TEXTPREFS_APPFOLDER "/" + name;
    }
    int16_t pref_path()
    {
        int16_t path = 0;
        // An EXPECT and not an ASSERT, because an ASSERT returns without a value and so works only
        // in functions that return void.
        EXPECT_EQ(preferences_path(nullptr, 1, &path), 0);
        return path;
    }
    // A swatch file of n entries, entry i (r, g, b) = (i/100, 0.5, 0.25) with
    // the entry at `three` holding only three numbers.
    static std::string bank_text(int n, int three = -1)
    {
        // Entry 55, for example, gets the red value 0.55, so a value read back tells which entry
        // it came from. The default of -1 for three matches no index and leaves all entries with
        // four numbers.
        std::ostringstream s;
        s << "{\"swatches\": [";
        for (int i = 0; i < n; i++)
            s << (i ? "," : "") << "{\"color\": [" << i / 100.0 << ", 0.5, 0.25" << (i == three ? "" : ", 1.0")
              << "]}";
        s << "]}";
        return s.str();
    }

    TempDir prefs;
};

TEST_F(PickerTest, TheTableCellsPickerLaysItselfOut)
{
    ColourSelectorWithSwatches p(29, 4, 7);
    EXPECT_EQ(p.getBounds(), juce::Rectangle<int>(0, 0, 300, 420));
    // Across the 300 pixels, the colour space ends at 251, the hue strip runs from 255 to 296, and
    // 4 remain at the right. Both end at y 138, where the first slider starts; the sliders follow
    // at 161, 184 and 207, above the buttons at 234.
    EXPECT_EQ(p.colourSpace()->getBounds(), juce::Rectangle<int>(4, 4, 247, 134));
    EXPECT_EQ(p.hueStrip()->getBounds(), juce::Rectangle<int>(255, 4, 41, 134));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(p.slider(i)->getBounds(), juce::Rectangle<int>(60, 138 + 23 * i, 216, 21)) << i;
    const int xs[6] = {8, 58, 98, 142, 192, 242};
    for (int id = 1; id <= 6; id++) {
        EXPECT_EQ(p.button(id)->getX(), xs[id - 1]) << id;
        EXPECT_EQ(p.button(id)->getY(), 234) << id;
        EXPECT_EQ(p.button(id)->getHeight(), 20) << id;
    }
    // The 56 views are seven rows of eight, 22 pixels apart. Swatch 8 therefore opens the second
    // row at 286, and swatch 55, in the last row, sits at 396 and ends at 414, inside the height
    // of 420.
    ASSERT_EQ(p.numSwatchViews(), 56);
    EXPECT_EQ(p.swatch(0)->getBounds(), juce::Rectangle<int>(10, 264, 31, 18));
    EXPECT_EQ(p.swatch(8)->getBounds(), juce::Rectangle<int>(10, 286, 31, 18));
    EXPECT_EQ(p.swatch(55)->getY(), 264 + 6 * 22);  // seven rows
    EXPECT_TRUE(p.slider(3)->isVisible());
}

TEST_F(PickerTest, NumbersShowInTheModeChosenLastAndReadBackClamped)
{
    ColourSelectorWithSwatches first(29, 4, 7);
    EXPECT_EQ(first.getDisplayMode(), 2);
    EXPECT_TRUE(first.button(2)->getToggleState());
    // Buttons 1 to 3 have the number of their display mode as id. Choosing one also changes the
    // shared default, which is why the picker made later in this test opens in mode 3.
    first.button(3)->setToggleState(true, juce::sendNotification);
    EXPECT_EQ(first.getDisplayMode(), 3);
    EXPECT_FALSE(first.button(2)->getToggleState());
    // A click on the chosen mode keeps it chosen.
    first.button(3)->setToggleState(false, juce::sendNotification);
    EXPECT_TRUE(first.button(3)->getToggleState());
    EXPECT_EQ(first.slider(0)->getTextFromValue(255), "FF");
    EXPECT_EQ(first.slider(0)->getTextFromValue(10), "A");

    ColourSelectorWithSwatches later(29, 4, 7);
    EXPECT_EQ(later.getDisplayMode(), 3);
    EXPECT_TRUE(later.button(3)->getToggleState());

    // Mode 1 reads decimal numbers, mode 2 fractions of 255 and mode 3 hexadecimal, and all are
    // limited to 0 to 255: in mode 2 "0.5" gives 127.5, and in mode 3 "1FF" is 511 and becomes
    // 255. An unknown mode reads as 0.
    struct Case {
        int mode;
        const char *text;
        double value;
    };
    for (Case c : {Case{2, "2", 255}, Case{2, "-1", 0}, Case{2, "0.5", 127.5}, Case{1, "300", 255}, Case{1, "7", 7},
                   Case{3, "ff", 255}, Case{3, "1FF", 255}, Case{9, "5", 0}})
        EXPECT_DOUBLE_EQ(JColourComponentSlider::valueOf(c.mode, c.text), c.value) << c.mode << " " << c.text;
    EXPECT_EQ(JColourComponentSlider::textOf(1, 128), "128");
    EXPECT_EQ(JColourComponentSlider::textOf(2, 255), "1.00");
    EXPECT_EQ(JColourComponentSlider::textOf(0, 255), "");
}

TEST_F(PickerTest, OnlyARealChangeIsAnnouncedAndWithoutAlphaColoursAreOpaque)
{
    // Clearing the lowest bit turns 29 into 28 and takes the alpha channel away: the fourth slider
    // is hidden and colours are made opaque.
    ColourSelectorWithSwatches p(29 & ~1, 4, 7);
    Changes changes;
    p.addChangeListener(&changes);
    p.setCurrentColour(juce::Colour(10, 20, 30));
    // Change messages are delivered later and not from inside setCurrentColour, so the pending
    // ones must be dispatched before the count means anything.
    p.dispatchPendingMessages();
    EXPECT_EQ(changes.count, 1);
    p.setCurrentColour(juce::Colour(10, 20, 30));
    p.setCurrentColour(juce::Colour::fromRGBA(10, 20, 30, 128));  // opaque here: the same
    p.dispatchPendingMessages();
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(p.getCurrentColour().getAlpha(), 255);
    EXPECT_FALSE(p.slider(3)->isVisible());
    EXPECT_EQ(p.slider(2)->getValue(), 30);
    // The sliders make the colour.
    p.slider(0)->setValue(200, juce::sendNotificationSync);
    EXPECT_EQ(p.getCurrentColour(), juce::Colour(200, 20, 30));
    // The listener is declared after the picker and so is destroyed before it; it has to be taken
    // off the list first.
    p.removeChangeListener(&changes);

    ColourSelectorWithSwatches alpha(29, 4, 7);
    alpha.setCurrentColour(juce::Colour::fromRGBA(10, 20, 30, 128));
    EXPECT_EQ(alpha.getCurrentColour().getAlpha(), 128);
}

TEST_F(PickerTest, AGreyKeepsTheLastHue)
{
    // A grey has no hue in its red, green and blue values, so the picker must keep the hue itself.
    // Turning saturation down to 0 and up again would otherwise lose the 0.3. The colour's own hue
    // is compared with a tolerance because its components are rounded to 8 bits.
    ColourSelectorWithSwatches p(29, 4, 7);
    p.setHue(0.3f);
    p.setSV(0.0f, 0.5f);
    EXPECT_EQ(p.getCurrentColour().getSaturation(), 0.0f);
    p.setSV(1.0f, 1.0f);
    EXPECT_NEAR(p.getCurrentColour().getHue(), 0.3f, 0.01f);
    EXPECT_FLOAT_EQ(p.getHue(), 0.3f);
}

TEST_F(PickerTest, StoreThenASwatchTakesTheColourAndTheStoreButtonIsReleased)
{
    ColourSelectorWithSwatches p(29, 4, 7);
    const juce::Colour c(12, 34, 56);
    p.setCurrentColour(c);
    EXPECT_FALSE(swatches_isdirty());
    // Storing lasts for one click: the next swatch pressed takes the current colour, marks the
    // bank as changed, and ends the mode along with the button's pressed state.
    p.button(JColourSelector::storeButton)->setToggleState(true, juce::sendNotification);
    EXPECT_TRUE(p.getStoringMode());
    p.swatch(5)->mouseDown(event_at(*p.swatch(5), 3, 3));
    EXPECT_FALSE(p.getStoringMode());
    EXPECT_FALSE(p.button(JColourSelector::storeButton)->getToggleState());
    EXPECT_EQ(p.getSwatchColour(5), c);
    EXPECT_TRUE(swatches_isdirty());
    // Not storing: a click takes the swatch's colour.
    ColourSelectorWithSwatches later(29, 4, 7);
    later.swatch(5)->mouseDown(event_at(*later.swatch(5), 3, 3));
    EXPECT_EQ(later.getCurrentColour(), c);
}

TEST_F(PickerTest, TheBankFileIsReadEntryByEntry)
{
    const int16_t path = pref_path();
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before swatches_read opens the file.
    std::ofstream(pref_file("long.kroswatches")) << bank_text(60, 3);
    ASSERT_EQ(swatches_read("long.kroswatches", path), 0);
    EXPECT_FLOAT_EQ(float(swatches_get(55).red), 0.55f);
    EXPECT_FLOAT_EQ(float(swatches_get(2).red), 0.02f);
    // The short entry is passed over but keeps its place: the entries after it are not moved up,
    // as entry 55 reading 0.55 shows.
    EXPECT_EQ(swatches_get(3).red, 0.827451);  // three numbers: the default stays

    std::ofstream(pref_file("empty.kroswatches")) << R"({"swatches": []})";
    std::ofstream(pref_file("none.kroswatches")) << R"({"other": 1})";
    // A list without entries, a file without the swatches key and a missing file all count as
    // failures.
    EXPECT_EQ(swatches_read("empty.kroswatches", path), -1);
    EXPECT_EQ(swatches_read("none.kroswatches", path), -1);
    EXPECT_EQ(swatches_read("missing.kroswatches", path), -1);

    // Written and read back.
    swatches_set(7, {0.25, 0.5, 0.75, 0.5});
    ASSERT_EQ(swatches_write("copy.kroswatches", path), 0);
    t_jrgba before[SWATCHES_COUNT];
    for (int i = 0; i < SWATCHES_COUNT; i++)
        before[i] = swatches_get(i);
    // Clears the bank between writing and reading, so the values compared below must come from the
    // file. They are compared as floats because the written text need not keep all digits of a
    // double.
    swatches_reset();
    ASSERT_EQ(swatches_read("copy.kroswatches", path), 0);
    for (int i = 0; i < SWATCHES_COUNT; i++) {
        EXPECT_FLOAT_EQ(float(swatches_get(i).red), float(before[i].red)) << i;
        EXPECT_FLOAT_EQ(float(swatches_get(i).alpha), float(before[i].alpha)) << i;
    }
}

TEST_F(PickerTest, TheOlderFileStandsInAndQuitWritesOnlyAChangedBank)
{
    // With no swatches.kroswatches present, loading falls back to this older file. Loading is not
    // a change, so the first shutdown writes nothing; the second follows a swatches_set and does
    // write.
    std::ofstream(pref_file("swatches.kropref")) << bank_text(56);
    swatches_loadonce();
    EXPECT_FLOAT_EQ(float(swatches_get(40).red), 0.40f);
    swatches_shutdown();
    EXPECT_FALSE(std::filesystem::exists(pref_file("swatches.kroswatches")));
    swatches_set(40, {0.9, 0, 0, 1});
    swatches_shutdown();
    EXPECT_TRUE(std::filesystem::exists(pref_file("swatches.kroswatches")));
    // The reset also lets swatches_loadonce load again. Both files now exist, with 0.40 in the
    // older one and 0.9 in the new one, so the value read tells which was used.
    swatches_reset();
    swatches_loadonce();  // the new file wins over the older one
    EXPECT_FLOAT_EQ(float(swatches_get(40).red), 0.9f);
}

}  // namespace
