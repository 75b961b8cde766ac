// localize_test.cpp - interface texts by class and key: read from a file,
// later class entries replacing earlier ones, keys without a label showing
// as themselves.
#include "kro/localize.h"

#include <gtest/gtest.h>

#include <string>

#include "kro/jpatcher.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "support/kernel_env.h"
#include "patcher/localize_internal.h"

namespace {

// The text and result of one lookup.
std::pair<std::string, kro_int> lookup(const char *cls, const char *key)
{
    const char *text = nullptr;
    kro_int result = localize_lookupstring(gensym(cls), gensym(key), &text);
    return {text ? text : "<null>", result};
}

TEST(Localize, WithoutTheFileEveryKeyShowsAsItself)
{
    kro_test_kernel_init();
    localize_init();  // no "interfaces" folder in the tests' search path
    EXPECT_EQ(lookup("dialogs", "anything"), std::make_pair(std::string("anything"), kro_int(-1)));
}

TEST(Localize, ALaterClassEntryReplacesTheEarlierOne)
{
    kro_test_kernel_init();
    kro_test_patcher_api_init();  // the JSON reader
    int16_t folder = 0;
    char name[KRO_PATH_MAX] = "";
    ASSERT_EQ(path_frompathname(kro_fixture_path("patcher/localize").c_str(), &folder, name), 0);
    EXPECT_EQ(localize_interface_fromfile("nosuch.json", folder), -1);
    EXPECT_EQ(localize_interface_fromfile("kroelements.json", folder), 0);
    struct Case {
        const char *cls, *key, *text;
        kro_int result;
    };
    for (Case c : {Case{"dialogs", "cancel", "Stop", 0}, Case{"dialogs", "ok", "ok", -1},
                   Case{"dialogs", "nolabel", "nolabel", -1}, Case{"transactions", "move", "Move Boxes", 0},
                   Case{"dataview", "orphan", "orphan", -1}})
        EXPECT_EQ(lookup(c.cls, c.key), std::make_pair(std::string(c.text), c.result)) << c.cls << " " << c.key;
}

}  // namespace
