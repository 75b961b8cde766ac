// systemfonts_test.cpp - the installed families on Windows: a family is
// checked without the whole list being read (under wine that list opens
// every font file), and each answer is the one the toolkit's own list gives.
#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "graphics/systemfonts.h"
#include "graphics/win/systemfonts_win.h"

namespace {

int s_lists = 0;  // lists read through count_lists

juce::StringArray count_lists()
{
    ++s_lists;
    return juce::Font::findAllTypefaceNames();
}

// Installs count_lists for the life of the guard.
struct CountedLists {
    t_systemfonts_lister previous = systemfonts_setlister(count_lists);
    CountedLists() { s_lists = 0; }
    ~CountedLists() { systemfonts_setlister(previous); }
};

TEST(WinSystemFonts, CheckingFamiliesReadsNoListAndTheMenuReadsOne)
{
    const juce::StringArray listed = juce::Font::findAllTypefaceNames();
    ASSERT_FALSE(listed.isEmpty());
    CountedLists counted;
    EXPECT_TRUE(systemfonts_has_family(listed[listed.size() - 1]));
    EXPECT_FALSE(systemfonts_has_family("No Such Family Of Kroplay"));
    EXPECT_EQ(s_lists, 0);
    EXPECT_EQ(systemfonts_families(), listed);
    EXPECT_EQ(s_lists, 1);
}

// The toolkit's list decides: its own names in full, and names it lacks in
// every way a name can be near one (case, the vertical mark, a substitute
// name, a raster family, a name longer than GDI keeps, no name).
TEST(WinSystemFonts, EachAnswerIsTheToolkitsList)
{
    const juce::StringArray listed = juce::Font::findAllTypefaceNames();
    ASSERT_FALSE(listed.isEmpty());
    juce::StringArray names = listed;
    names.addArray({"", "@" + listed[0], listed[0].toLowerCase(), listed[0].toUpperCase(), "MS Shell Dlg",
                    "System", "Courier", "Arial", "Tahoma", "No Such Family Of Kroplay",
                    "A Family Name Longer Than Thirty-One Characters"});
    for (const juce::String &name : names)
        EXPECT_EQ(systemfonts_has_family(name), listed.contains(name)) << "\"" << name << "\"";
}

}  // namespace
