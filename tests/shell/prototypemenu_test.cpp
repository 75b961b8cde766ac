// prototypemenu_test.cpp - menus of prototypes and templates: a class's
// prototype names as items, the templates folder beside the application as
// items whose chosen file is found again, and the legacy entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/path_internal.h"
#include "kro/atom.h"
#include "kro/json.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "patcher/prototype.h"
#include "patcher/prototypemenu.h"
#include "shell/jmenu.h"
#include "shell/jmenu_internal.h"
#include "shell/sysmenu.h"
#include "support/console.h"
#include "support/searchtree.h"
#include "files/pathlist_internal.h"
#include "obex/json_internal.h"

namespace {

// Gives each test a folder tree of its own and one freshly built menu. The tests have the
// enumeration functions fill that menu from the folders and compare the item texts.
class MenuFolderTest : public kro_test::SearchTree {
protected:
    MenuFolderTest() : SearchTree("/tmp/kro_protomenu_XXXXXX") {}
    void SetUp() override
    {
        SearchTree::SetUp();
        jmenu_reset();
        // The smallest interface that will do: a menu "m" to be filled and a command "items", the
        // message the tests pass when they enumerate.
        const char *text = R"({"interface": {"commands": [{"message": "items", "label": "Items", "enummsg": "fill"}],
            "menus": [{"id": "m", "label": "M"}]}})";
        t_jsonreader *r = jsonreader_new();
        t_atom result;
        // Preset to a number, so the check for A_OBJ passes only if the parser really stored a
        // dictionary.
        atom_setlong(&result, 0);
        jsonreader_parse(r, text, &result);
        jsonreader_free(r);
        ASSERT_EQ(result.a_type, A_OBJ);
        t_object *d = static_cast<t_object *>(result.a_w.w_obj);
        jmenu_interface_fromdictionary(d);
        // The menu is looked up after the dictionary is freed, so the interface must not depend on
        // it any longer.
        object_free(d);
        menu = jmenu_lookup(gensym("m"));
        ASSERT_NE(menu, nullptr);
    }
    void TearDown() override
    {
        templates_forget();
        // Empty unless use_app_folder ran, so tests that never moved the application folder skip
        // this.
        if (!appfolder.empty())
            path_setappfolder_for_tests(appfolder.c_str());
        jmenu_reset();
        SearchTree::TearDown();
    }
    // Makes a folder of the test's tree the application folder. The current one is saved first, in
    // native form, because TearDown needs it to restore the setting for later tests.
    void use_app_folder(const std::string &relative)
    {
        char native[KRO_PATH_MAX];
        ASSERT_EQ(path_tofsref(path_getapppath(), nullptr, native), 0);
        appfolder = native;
        path_setappfolder_for_tests((root_ + "/" + relative).c_str());
        path_getapppaths();  // the search path: the application folder's tree
    }
    std::vector<std::string> texts() const
    {
        std::vector<std::string> out;
        for (const t_sysmenuitem &it : sysmenu_items(jmenu_sysmenu(menu)))
            out.push_back(it.text);
        return out;
    }
    // Found by lookup and not owned: the fixture never frees it.
    t_object *menu = nullptr;
    std::string appfolder;  // the application folder to give back
};

TEST_F(MenuFolderTest, APrototypeClassListsItsNamesAnUnknownClassNothing)
{
    const int16_t protos = folder("protos");
    file("protos/cls/first.kroproto");
    file("protos/cls/second.kroproto");
    folder("protos/empty");
    prototype_readfolder(protos);
    ASSERT_EQ(prototype_enumerate(gensym("cls"), menu, gensym("items")), 0);
    std::vector<std::string> names = texts();
    // Sorted because the order in which a folder lists its files is not fixed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
    // A known class without prototypes succeeds and clears the two earlier items, whereas an
    // unknown class returns -1.
    EXPECT_EQ(prototype_enumerate(gensym("empty"), menu, gensym("items")), 0);
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(prototype_enumerate(gensym("nosuchclass"), menu, gensym("items")), -1);
    // No selected box in a patcher: the items go.
    prototype_enumerate(gensym("cls"), menu, gensym("items"));
    patcher_listprototypes(nullptr, menu, gensym("items"));
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(prototype_menulookup(), 0);
    EXPECT_EQ(templates_load(), 0);
}

TEST_F(MenuFolderTest, TemplatesBesideTheApplicationBecomeItemsAndTheirFilesAreFoundAgain)
{
    const int16_t templates = folder("app/templates");
    file("app/templates/starter.kropat");
    use_app_folder("app");
    templates_enumerate(menu, gensym("items"));
    ASSERT_EQ(texts(), std::vector<std::string>{"starter"});
    // The item's id is the only link back to the file: the item shows "starter", and
    // templates_fromcmd must return the full "starter.kropat" and its folder.
    const kro_int id = jmenu_items(menu).at(0)->id;
    char name[KRO_PATH_MAX] = "";
    int16_t path = 0;
    t_fourcc type = 0;
    ASSERT_EQ(templates_fromcmd(id, &type, name, &path), 0);
    EXPECT_STREQ(name, "starter.kropat");
    EXPECT_EQ(path, templates);
    // An id well past the single item's own belongs to no template and must be refused.
    EXPECT_NE(templates_fromcmd(id + 100, &type, name, &path), 0);
    // A new file shows at the next enumeration.
    file("app/templates/second.kropat");
    templates_enumerate(menu, gensym("items"));
    std::vector<std::string> names = texts();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"second", "starter"}));
}

TEST_F(MenuFolderTest, WithoutATemplatesFolderTheMenuStaysAsItWas)
{
    // The empty name makes the root of the test's tree the application folder, and that has no
    // templates folder in it.
    use_app_folder("");
    templates_enumerate(menu, gensym("items"));
    EXPECT_TRUE(texts().empty());
    EXPECT_NE(templates_fromcmd(1, nullptr, nullptr, nullptr), 0);
}

}  // namespace
