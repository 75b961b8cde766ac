// extras_test.cpp - the font map and the Extras menu: mappings for reading,
// the save map apart, and the extras folder listed into the menu with its
// subfolders as submenus.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/fontmap.h"
#include "kro/jpatcher.h"
#include "kro/json.h"
#include "kro/objnew.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "shell/extras.h"
#include "shell/jmenu.h"
#include "shell/sysmenu.h"
#include "support/kernel_env.h"
#include "support/extrasmenu.h"
#include "support/searchtree.h"
#include "files/pathlist_internal.h"
#include "settings/fontmap_internal.h"

namespace {

// Reading and saving have separate maps, and each lookup reports through mapped whether it found
// an entry. A font without one comes back as itself.
TEST(FontmapTest, LaterMappingsReplaceAndTheSaveMapStaysApart)
{
    kro_test_kernel_init();
    // The maps belong to the whole program, so they are reset before the first lookup and again at
    // the end. Otherwise these mappings would reach later tests.
    fontmap_init();
    // Starts at 1 so that the 0 expected after the first lookup must have been written by
    // fontmap_getmapping.
    char mapped = 1;
    EXPECT_EQ(fontmap_getmapping(gensym("Geneva"), &mapped), gensym("Geneva"));
    EXPECT_EQ(mapped, 0);
    fontmap_add(nullptr, gensym("Geneva"), gensym("Arial"));
    fontmap_addgeneric(nullptr, gensym("Geneva"), gensym("Helvetica"));
    fontmap_addsave(nullptr, gensym("Monaco"), gensym("Courier"));
    EXPECT_EQ(fontmap_getmapping(gensym("Geneva"), &mapped), gensym("Helvetica"));
    EXPECT_EQ(mapped, 1);
    // Monaco is only in the save map, so a lookup for reading gives the name back unmapped.
    EXPECT_EQ(fontmap_getmapping(gensym("Monaco"), &mapped), gensym("Monaco"));
    EXPECT_EQ(mapped, 0);
    EXPECT_EQ(fontmap_getsavemapping(gensym("Monaco"), &mapped), gensym("Courier"));
    fontmap_init();
}

// The menu's item texts, sorted (the folder's order is the system's).
std::vector<std::string> extras_texts(t_object *menu)
{
    std::vector<std::string> out;
    for (const t_sysmenuitem &it : sysmenu_items(jmenu_sysmenu(menu)))
        out.push_back(it.text);
    std::sort(out.begin(), out.end());
    return out;
}

using ExtrasTest = kro_test::ExtrasMenuTest;

// Of the files directly in the folder only a.kropat is listed, without its suffix; the dotted file
// and notes.dat are passed over. The subfolder becomes an item whose submenu is registered as
// enumeratepath_More.
TEST_F(ExtrasTest, ListsPatchersWithSubfoldersAsSubmenus)
{
    file("patches/extras/a.kropat");
    file("patches/extras/.x.kropat");
    file("patches/extras/notes.dat");
    file("patches/extras/More/b.kropat");
    path_build(&g_path_pathlist_search, folder(""), 1);
    for (int i = 0; i < 2; i++) {  // a second filling replaces the first
        fill();
        // The texts are sorted by byte value, so More with its capital comes before a.
        EXPECT_EQ(extras_texts(menu), (std::vector<std::string>{"More", "a"}));
        // Looked up again in each round, so that no menu pointer from the filling before is used.
        t_object *more = jmenu_lookup(gensym("enumeratepath_More"));
        ASSERT_NE(more, nullptr);
        EXPECT_EQ(extras_texts(more), std::vector<std::string>{"b"});
    }
}

// The search starts at lib, where extras lies directly inside and there is no patches folder
// around it.
TEST_F(ExtrasTest, AnExtrasFolderAloneIsFound)
{
    file("lib/extras/c.kropat");
    path_build(&g_path_pathlist_search, folder("lib"), 1);
    fill();
    EXPECT_EQ(extras_texts(menu), std::vector<std::string>{"c"});
}

// Filling must also work when the search turns up no extras folder, and then leaves the menu
// without items.
TEST_F(ExtrasTest, NoFolderListsNothing)
{
    path_build(&g_path_pathlist_search, folder("empty"), 1);
    fill();
    EXPECT_TRUE(extras_texts(menu).empty());
}

}  // namespace
