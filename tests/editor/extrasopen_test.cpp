// extrasopen_test.cpp - an item of the Extras menu opens its patcher file, in
// its window, by the id it sends; other ids open nothing, and an open file is
// brought forward rather than loaded again.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/objnew.h"
#include "kro/onecopy.h"
#include "kro/pathlist.h"
#include "shell/extras.h"
#include "shell/jmenu.h"
#include "shell/sysmenu.h"
#include "support/extrasmenu.h"
#include "files/pathlist_internal.h"

namespace {

using ExtrasTest = kro_test::ExtrasMenuTest;

// The numeric id of the menu's item with the text, or 0.
kro_int extras_id_of(t_object *menu, const std::string &text)
{
    const std::vector<t_sysmenuitem> &shown = sysmenu_items(jmenu_sysmenu(menu));
    for (t_jmenuitem *item : jmenu_items(menu))
        if (item->position >= 1 && size_t(item->position) <= shown.size() && shown[size_t(item->position - 1)].text == text)
            return item->id;
    return 0;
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

}  // namespace
