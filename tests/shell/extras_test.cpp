// extras_test.cpp - the font map and the Extras menu: mappings for reading,
// the save map apart, and the extras folder listed with its subfolders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/fontmap.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "shell/extras.h"
#include "support/searchtree.h"

namespace {

TEST(FontmapTest, LaterMappingsReplaceAndTheSaveMapStaysApart)
{
    kro_test_kernel_init();
    fontmap_init();
    char mapped = 1;
    EXPECT_EQ(fontmap_getmapping(gensym("Geneva"), &mapped), gensym("Geneva"));
    EXPECT_EQ(mapped, 0);
    fontmap_add(nullptr, gensym("Geneva"), gensym("Arial"));
    fontmap_addgeneric(nullptr, gensym("Geneva"), gensym("Helvetica"));
    fontmap_addsave(nullptr, gensym("Monaco"), gensym("Courier"));
    EXPECT_EQ(fontmap_getmapping(gensym("Geneva"), &mapped), gensym("Helvetica"));
    EXPECT_EQ(mapped, 1);
    EXPECT_EQ(fontmap_getmapping(gensym("Monaco"), &mapped), gensym("Monaco"));
    EXPECT_EQ(mapped, 0);
    EXPECT_EQ(fontmap_getsavemapping(gensym("Monaco"), &mapped), gensym("Courier"));
    fontmap_init();
}

class ExtrasTest : public kro_test::SearchTree {
protected:
    ExtrasTest() : SearchTree("/tmp/kro_extras_XXXXXX") {}

    void SetUp() override
    {
        SearchTree::SetUp();
        extras_reset();
    }

    void TearDown() override
    {
        extras_reset();
        SearchTree::TearDown();
    }

    // The entries as "submenu|text".
    static std::vector<std::string> listed()
    {
        std::vector<std::string> out;
        for (const t_extraentry &e : extras_entries())
            out.push_back(e.submenu + "|" + e.text);
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ExtrasTest, ListsPatchersWithSubfoldersAsSubmenus)
{
    file("patches/extras/a.kropat");
    file("patches/extras/.x.kropat");
    file("patches/extras/notes.dat");
    file("patches/extras/More/b.kropat");
    path_build(&g_path_pathlist_search, folder(""), 1);
    extras_enumerate(nullptr, gensym("extra"));
    EXPECT_EQ(listed(), (std::vector<std::string>{"More|b", "|a"}));
    extras_fromcmd(0);   // no entry 0
    extras_fromcmd(99);  // nor 99
}

TEST_F(ExtrasTest, AnExtrasFolderAloneIsFound)
{
    file("lib/extras/c.kropat");
    path_build(&g_path_pathlist_search, folder("lib"), 1);
    extras_enumerate(nullptr, gensym("extra"));
    EXPECT_EQ(listed(), std::vector<std::string>{"|c"});
}

TEST_F(ExtrasTest, NoFolderListsNothing)
{
    path_build(&g_path_pathlist_search, folder("empty"), 1);
    extras_enumerate(nullptr, gensym("extra"));
    EXPECT_TRUE(extras_entries().empty());
}

}  // namespace
