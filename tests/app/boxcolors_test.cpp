// boxcolors_test.cpp - the box colours set by the "kro" object's "boxcolor"
// message: an entry saved into the colours file, the entry that cannot be
// set, and the file read back at start-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "kernel/workorigin.h"
#include "kro/uishims.h"
#include "support/boxcolors.h"
#include "shell/uishims_internal.h"

namespace {

class BoxColors : public kro_test::BoxColorsTest {
protected:
    // The loader's origin of a document loading in no folder.
    const t_workorigin *document_ = workorigin_outside();
};

TEST_F(BoxColors, ASavedColourSetsItsEntryAndRewritesTheFile)
{
    send_boxcolor(3, 255, 0, 0, 1);
    const t_rgbcolor c = entry(3);
    EXPECT_EQ(c.red, 0xFF00);
    EXPECT_EQ(c.green, 0);
    EXPECT_EQ(c.blue, 0);
    const auto lines = file_lines();
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[3], "kro boxcolor 3 255 0 0 0;");
    EXPECT_EQ(lines[0], "kro boxcolor 0 170 170 170 0;");
}

TEST_F(BoxColors, EntryZeroCannotBeSetAndOutOfRangeReadersAnswerIt)
{
    send_boxcolor(0, 1, 2, 3, 0);
    send_boxcolor(16, 1, 2, 3, 0);
    const t_rgbcolor zero = entry(0);
    EXPECT_EQ(zero.red, 0xAAAA);
    EXPECT_EQ(zero.green, 0xAAAA);
    EXPECT_EQ(entry(99).red, 0xAAAA);
    EXPECT_EQ(entry(-1).blue, 0xAAAA);
    EXPECT_FALSE(std::filesystem::exists(prefs_.path + "/kroplay/" BOXCOLOR_FILENAME));
}

TEST_F(BoxColors, TheFileIsReadAtStartUp)
{
    std::filesystem::create_directories(prefs_.path + "/kroplay");
    FILE *f = std::fopen((prefs_.path + "/kroplay/" BOXCOLOR_FILENAME).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("kro boxcolor 5 0 255 0 0;\n", f);
    std::fclose(f);
    boxcolor_init();
    EXPECT_EQ(entry(5).green, 0xFF00);
    EXPECT_EQ(g_kro_devicecount, 1);
}

TEST_F(BoxColors, AColourADocumentSetsIsNotSavedWhenTheUserSavesAnother)
{
    send_boxcolor(3, 255, 0, 0, 1);  // the user's colour, saved
    const t_workorigin *was = workorigin_setloading(document_);
    send_boxcolor(3, 0, 0, 255, 1);  // a loading document's: not saved itself
    send_boxcolor(4, 0, 255, 0, 0);
    workorigin_setloading(was);
    EXPECT_EQ(entry(3).blue, 0xFF00);  // both hold for the session
    EXPECT_EQ(entry(4).green, 0xFF00);
    send_boxcolor(5, 1, 2, 3, 1);  // the user saves another entry
    auto lines = file_lines();
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[3], "kro boxcolor 3 255 0 0 0;");  // the user's, not the document's
    EXPECT_EQ(lines[4], "kro boxcolor 4 255 156 156 0;");
    EXPECT_EQ(lines[5], "kro boxcolor 5 1 2 3 0;");
    send_boxcolor(4, 9, 9, 9, 1);  // the user's own change of an entry the document set is saved
    lines = file_lines();
    EXPECT_EQ(lines[4], "kro boxcolor 4 9 9 9 0;");
}

}  // namespace
