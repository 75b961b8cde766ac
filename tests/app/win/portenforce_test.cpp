// portenforce_test.cpp - the "kro" object's report of the modifier keys on
// Windows: each key's asynchronous state as the system gives it (-32768 held,
// 0 not), read through a scripted key reader.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "shell/win/keystate.h"
#include "support/console.h"

namespace {

std::set<int> s_held;  // virtual keys held

SHORT scripted(int vk) { return s_held.count(vk) ? SHORT(0x8000) : 0; }

TEST(WinPortEnforce, PostsCtrlShiftAltAndTheRightButtonAsTheSystemsKeyStates)
{
    t_object *kro = gensym("kro")->s_thing;
    ASSERT_NE(kro, nullptr);
    keystate_set_reader(scripted);
    const struct {
        std::set<int> held;
        const char *line;
    } cases[] = {{{}, "cmd 0 shift 0 option 0 ctrl 0"},
                 {{VK_CONTROL, VK_MENU}, "cmd -32768 shift 0 option -32768 ctrl 0"},
                 {{VK_SHIFT, VK_RBUTTON}, "cmd 0 shift -32768 option 0 ctrl -32768"}};
    for (const auto &c : cases) {
        s_held = c.held;
        kro_test::console_texts();
        object_method(kro, gensym("portenforce"), 0);
        EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{c.line});
    }
    keystate_set_reader(nullptr);
}

}  // namespace
