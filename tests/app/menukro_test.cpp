// menukro_test.cpp - menus whose items the "kro" object's own messages keep:
// a popup enabled by its window's owner when the menu is about to open
// ("updatemenu"), and the "kro" object's preferences shown as check marks
// ("updatecommand").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/attr.h"
#include "kro/commonsyms.h"
#include "shell/jmenu.h"
#include "shell/sysmenu.h"
#include "support/menutarget.h"

namespace {

using JmenuTest = kro_test::MenuTest;
using kro_test::g_log;
using kro_test::id_of;
using kro_test::load;
using kro_test::t_target;

// The popup is opened on wind, but both commands have the target "owner", so it is the associated
// object that says which items are enabled and that receives the chosen message.
TEST_F(JmenuTest, APopupAsksItsWindowsOwnerAndProcessesTheChoice)
{
    load(R"({"interface": {
      "commands": [{"message": "cut", "label": "Cut", "target": "owner"},
                   {"message": "copy", "label": "Copy", "target": "owner"}],
      "menus": [{"id": "m", "label": "M", "commands": ["cut", "copy"]}]}})");
    t_target *owner = target();
    *owner->answers = {{"cut", 0}, {"copy", 1}};
    t_target *wind = target();
    // Without this link nothing ties the window passed to jmenu_popup to the object that holds the
    // answers.
    wind->assoc = &owner->ob;
    std::vector<bool> seen;
    // The chooser stands in for the menu on screen and runs after the items were updated, so it
    // can record cut as disabled and copy as enabled. The preselected "copy" sits at index 1 of
    // the items and arrives here as 2.
    sysmenu_set_chooser([&](t_sysmenu *menu, kro_int, kro_int, kro_int selected) {
        for (const t_sysmenuitem &it : sysmenu_items(menu))
            seen.push_back(it.enabled);
        EXPECT_EQ(selected, 2);
        return t_sysmenuchoice{menu, 2};
    });
    EXPECT_EQ(jmenu_popup(jmenu_lookup(gensym("m")), &wind->ob, 5, 5, gensym("copy")), 0);
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_EQ(g_log, std::vector<std::string>{"copy " + std::to_string(id_of(jmenu_lookup(gensym("m")), 1))});
    EXPECT_EQ(jmenu_gettargetwind(), nullptr);
}

TEST_F(JmenuTest, KroPreferencesShowAsCheckMarks)
{
    load(R"({"interface": {"commands": [{"message": "overdrive", "label": "Overdrive", "flags": 1}],
      "menus": [{"id": "m", "label": "M", "commands": ["overdrive"]}]}})");
    t_object *kro = _common_symbols->s_kro->s_thing;
    ASSERT_NE(kro, nullptr);
    // The "kro" object outlives this test, so its preference is saved here and put back at the
    // end.
    kro_int before = object_attr_getlong(kro, gensym("overdrive"));
    object_attr_setlong(kro, gensym("overdrive"), 1);
    t_object *m = jmenu_lookup(gensym("m"));
    jmenu_update(m, nullptr);
    EXPECT_TRUE(sysmenu_items(jmenu_sysmenu(m))[0].mark);
    object_attr_setlong(kro, gensym("overdrive"), before);
}

}  // namespace
