// keystate_test.cpp - the classic key vocabulary over Windows keys (through
// a scripted key reader).
#include <gtest/gtest.h>

#include <set>

#include "kro/uishims.h"
#include "shell/win/keystate.h"
#include "shell/uishims_internal.h"

namespace {

std::set<int> s_held;  // virtual keys held
bool s_caps = false;   // the Caps Lock toggle

SHORT scripted(int vk)
{
    SHORT state = s_held.count(vk) ? SHORT(0x8000) : 0;
    if (vk == VK_CAPITAL && s_caps)
        state |= 1;
    return state;
}

struct Keys : ::testing::Test {
    void SetUp() override
    {
        s_held.clear();
        s_caps = false;
        keystate_set_reader(scripted);
    }
    void TearDown() override { keystate_set_reader(nullptr); }
};

TEST_F(Keys, CommandIsCtrlAndControlIsTheRightButton)
{
    s_held = {VK_CONTROL};
    EXPECT_EQ(CmdKeyDown(), 0x8000);
    EXPECT_EQ(CtrlKeyDown(), 0);
    s_held = {VK_RBUTTON};
    EXPECT_EQ(CmdKeyDown(), 0);
    EXPECT_EQ(CtrlKeyDown(), 0x8000);
    EXPECT_EQ(IsKeyDown(KEYCODE_CONTROL), 0x8000);
    s_held = {VK_MENU};
    EXPECT_EQ(OptionKeyDown(), 0x8000);
    EXPECT_EQ(IsKeyDown(KEYCODE_OPTION), 0x8000);
    EXPECT_EQ(IsKeyDown(12), 0);  // not a modifier code
}

TEST_F(Keys, ModifierBitsAddUp)
{
    s_held = {VK_CONTROL, VK_SHIFT};
    s_caps = true;
    EXPECT_EQ(CurrentOptionKeysDown(), 0x0700);
    s_held.clear();
    EXPECT_EQ(IsKeyDown(KEYCODE_CAPSLOCK), 1);  // the toggle, with the key up
    s_caps = false;
    EXPECT_EQ(CurrentOptionKeysDown(), 0);
}

TEST_F(Keys, CancelChordNeedsCtrlAndPeriod)
{
    s_held = {VK_OEM_PERIOD};
    EXPECT_EQ(keymap_cmdperioddown(), 0);
    s_held = {VK_OEM_PERIOD, VK_CONTROL};
    EXPECT_EQ(keymap_cmdperioddown(), 1);
}

}  // namespace
