// palettefiles_test.cpp - what the object palette reads from the search
// path: the items of the palette files in "object-palettes" (boxes holding
// an action and a picture, in their categories and palette order) and the
// layout values of "models/palette-model.json" (the first marked box wins,
// unreadable values keep their defaults).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/objectpalette.h"
#include "kro/jpatcher.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "support/kernel_env.h"
#include "files/pathlist_internal.h"

namespace {

class PaletteFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        kro_test_patcher_api_init();
        folder = kro_fixture_path("palette");
    }
    void TearDown() override { path_removenamed(folder.c_str()); }
    void search_fixtures() { path_addnamed(PATHLIST_SEARCH, folder.c_str(), 1); }
    std::string folder;
};

}  // namespace

TEST_F(PaletteFiles, TheBoxesWithAnActionAndAPictureBecomeItemsInTheirCategories)
{
    t_object *palette = nullptr;
    ASSERT_NE(objectpalette_startup(&palette, nullptr), nullptr);
    EXPECT_EQ(objectpalette::read_palette_files(palette), 0) << "no folder in the search path yet";
    search_fixtures();
    EXPECT_EQ(objectpalette::read_palette_files(palette), 3);
    // "first" leads; the rest by action. The box without a picture is no item.
    EXPECT_EQ(objectpalette::category_actions(palette, "Fixture Timing"),
              (std::vector<std::string>{"fixfirst", "fixdelay", "fixmetro"}));
    EXPECT_EQ(objectpalette::category_actions(palette, "Fixture Basic"), std::vector<std::string>{"fixdelay"});
    const std::vector<std::string> all = objectpalette::category_actions(palette, "All");
    for (const char *action : {"fixfirst", "fixdelay", "fixmetro"})
        EXPECT_EQ(std::count(all.begin(), all.end(), action), 1) << action;
    EXPECT_EQ(std::count(all.begin(), all.end(), "fixnopic"), 0);
}

TEST_F(PaletteFiles, TheModelGivesTheLayoutAndKeepsDefaultsForWhatItCannotGive)
{
    objectpalette::Model defaults;
    const objectpalette::Model none = objectpalette::read_model(defaults);
    EXPECT_EQ(none.rect.width, 554);  // no "models" folder
    search_fixtures();
    const objectpalette::Model m = objectpalette::read_model(defaults);
    EXPECT_EQ(m.rect.x, 10);  // the first "palette_size" box
    EXPECT_EQ(m.rect.y, 20);
    EXPECT_EQ(m.rect.width, 300);
    EXPECT_EQ(m.rect.height, 200);
    ASSERT_NE(m.labelFont, nullptr);
    EXPECT_STREQ(m.labelFont->s_name, "Helvetica");
    EXPECT_EQ(m.labelFontSize, 12);  // "big" is no size
    EXPECT_EQ(m.iconSpacing.x, 8);
    EXPECT_EQ(m.iconSpacing.y, 30);
    EXPECT_NEAR(m.paletteColour.green, 0.2, 1e-6);
    EXPECT_NEAR(m.paletteColour.alpha, 0.4, 1e-6);
    EXPECT_EQ(m.labelColour.red, 1);  // two values are no colour
    EXPECT_EQ(m.iconDimensions.width, 48);  // no marker
}
