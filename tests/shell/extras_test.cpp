// extras_test.cpp - the font map and the Extras menu: mappings for reading,
// the save map apart, and the extras folder listed into the menu with its
// subfolders as submenus, an item opening its file by the id it sends.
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
#include "kro/onecopy.h"
#include "kernel/consolequeue.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "shell/extras.h"
#include "shell/jmenu.h"
#include "shell/sysmenu.h"
#include "support/kernel_env.h"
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

// The Extras command and an empty menu "m" to fill, as the interface
// definition makes them (items go into the menu given).
void load_interface()
{
    t_jsonreader *r = jsonreader_new();
    t_atom result;
    atom_setlong(&result, 0);
    jsonreader_parse(r, R"({"interface": {
      "commands": [{"message": "extra", "label": "Extras", "enummsg": "listextras"}],
      "menus": [{"id": "m", "label": "M"}]}})", &result);
    jsonreader_free(r);
    ASSERT_EQ(result.a_type, A_OBJ);
    jmenu_interface_fromdictionary(static_cast<t_object *>(result.a_w.w_obj));
    object_free(result.a_w.w_obj);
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

// The numeric id of the menu's item with the text, or 0.
kro_int extras_id_of(t_object *menu, const std::string &text)
{
    const std::vector<t_sysmenuitem> &shown = sysmenu_items(jmenu_sysmenu(menu));
    for (t_jmenuitem *item : jmenu_items(menu))
        if (item->position >= 1 && size_t(item->position) <= shown.size() && shown[size_t(item->position - 1)].text == text)
            return item->id;
    return 0;
}

class ExtrasTest : public kro_test::SearchTree {
protected:
    ExtrasTest() : SearchTree("/tmp/kro_extras_XXXXXX") {}

    void SetUp() override
    {
        SearchTree::SetUp();
        kro_test_patcher_api_init();  // the patcher classes, for the files chosen
        extras_reset();
        jmenu_reset();
        load_interface();
        menu = jmenu_lookup(gensym("m"));
        ASSERT_NE(menu, nullptr);
    }

    void TearDown() override
    {
        extras_reset();
        jmenu_reset();
        SearchTree::TearDown();
    }

    void fill() { extras_enumerate(menu, gensym("extra")); }

    // A patcher whose loadbang posts "<name>: bang".
    void patcher_file(const std::string &relative, const std::string &name)
    {
        std::filesystem::path full = root_ + "/" + relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full) << R"({"patcher":{"fileversion":1,"rect":[0,0,200,100],"boxes":[
  {"box":{"id":"obj-1","kroclass":"newobj","text":"loadbang","numinlets":1,"numoutlets":1,"patching_rect":[10,10,60,22]}},
  {"box":{"id":"obj-2","kroclass":"newobj","text":"print )" << name << R"(","numinlets":1,"numoutlets":0,"patching_rect":[10,50,60,22]}}],
  "lines":[{"patchline":{"source":["obj-1",0],"destination":["obj-2",0]}}]}})";
    }

    t_object *menu = nullptr;
};

TEST_F(ExtrasTest, ListsPatchersWithSubfoldersAsSubmenus)
{
    file("patches/extras/a.kropat");
    file("patches/extras/.x.kropat");
    file("patches/extras/notes.dat");
    file("patches/extras/More/b.kropat");
    path_build(&g_path_pathlist_search, folder(""), 1);
    for (int i = 0; i < 2; i++) {  // a second filling replaces the first
        fill();
        EXPECT_EQ(extras_texts(menu), (std::vector<std::string>{"More", "a"}));
        t_object *more = jmenu_lookup(gensym("enumeratepath_More"));
        ASSERT_NE(more, nullptr);
        EXPECT_EQ(extras_texts(more), std::vector<std::string>{"b"});
    }
}

// "name: text" of each console line posted since the last call.
std::vector<std::string> named_lines()
{
    std::vector<std::string> out;
    for (const t_console_line &line : consolequeue_takelines())
        out.push_back(std::string(line.name ? line.name->s_name : "") + ": " + line.text);
    return out;
}

TEST_F(ExtrasTest, AnItemOpensItsFileByTheIdItSendsAndOtherIdsNothing)
{
    patcher_file("patches/extras/first.kropat", "first");
    patcher_file("patches/extras/More/second.kropat", "second");
    path_build(&g_path_pathlist_search, folder(""), 1);
    fill();
    t_object *more = jmenu_lookup(gensym("enumeratepath_More"));
    ASSERT_NE(more, nullptr);
    const kro_int first = extras_id_of(menu, "first"), second = extras_id_of(more, "second");
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    named_lines();
    for (kro_int wrong : {kro_int(0), kro_int(1), first + second + 100})
        if (wrong != first && wrong != second)
            extras_fromcmd(wrong);
    EXPECT_TRUE(named_lines().empty());
    extras_fromcmd(second);
    EXPECT_EQ(named_lines(), std::vector<std::string>{"second: bang"});
    extras_fromcmd(first);
    EXPECT_EQ(named_lines(), std::vector<std::string>{"first: bang"});
    extras_fromcmd(first);  // open already: brought forward, not loaded again
    EXPECT_TRUE(named_lines().empty());

    // The open copies, as a second load gives them, closed.
    for (const auto &[name, where] : {std::pair{"first.kropat", "patches/extras"}, std::pair{"second.kropat", "patches/extras/More"}})
        if (auto *patcher = static_cast<t_object *>(onecopy_fileload(name, folder(where))))
            object_free(patcher);
}

TEST_F(ExtrasTest, AnExtrasFolderAloneIsFound)
{
    file("lib/extras/c.kropat");
    path_build(&g_path_pathlist_search, folder("lib"), 1);
    fill();
    EXPECT_EQ(extras_texts(menu), std::vector<std::string>{"c"});
}

TEST_F(ExtrasTest, NoFolderListsNothing)
{
    path_build(&g_path_pathlist_search, folder("empty"), 1);
    fill();
    EXPECT_TRUE(extras_texts(menu).empty());
}

}  // namespace
