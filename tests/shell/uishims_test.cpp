// uishims_test.cpp - the box colours' reader and look-up, the palette, the key
// map's queries, the tick count and the calls kept for old plug-ins.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

#include <filesystem>
#include <sstream>

#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/textprefs.h"
#include "kro/jpatcher.h"
#include "kro/symbol.h"
#include "kernel/shellhooks.h"
#include "kro/uishims.h"
#include "support/boxcolors.h"
#include "support/console.h"
#include "support/tempdir.h"
#include "shell/uishims_internal.h"

namespace {

using BoxColors = kro_test::BoxColorsTest;

TEST_F(BoxColors, TheReaderPostsItsBugLine)
{
    // The whole list is compared, so one extra posted line would fail this too.
    entry(1);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{"box_getcolor: we need a simple way to do this."});
}

TEST_F(BoxColors, ColoursAreFoundByTheirExactComponents)
{
    const t_rgbcolor grey = {0xAAAA, 0xAAAA, 0xAAAA}, odd = {1, 2, 3}, fifteen = {0xFFFF, 0x8A3C, 0xD709};
    // 0 is a valid index, so a caller must test for a negative result, not for zero, to learn that
    // a colour is missing.
    EXPECT_EQ(boxcolor_rgb2index(&grey), 0);
    EXPECT_EQ(boxcolor_rgb2index(&fifteen), 15);
    EXPECT_EQ(boxcolor_rgb2index(&odd), -1);
}

TEST(Palette, EntriesAndOutOfRange)
{
    t_rgbcolor c;
    // 47 is the last entry, as 48 already falls back to entry 0.
    palette_getcolor(nullptr, 47, &c);
    EXPECT_EQ(c.red, 0x5EB3);
    EXPECT_EQ(c.green, 0xCDDD);
    EXPECT_EQ(c.blue, 0xCDDD);
    patcher_getcolor(nullptr, 1, &c);
    EXPECT_EQ(c.red, 0);
    palette_getcolor(nullptr, 48, &c);  // out of range: entry 0, white
    EXPECT_EQ(c.red, 0xFFFF);
}

class KeyMap : public ::testing::Test {
protected:
    // The map outlives a single test, so the keys a test leaves down are released here, even when
    // one of its assertions failed.
    void TearDown() override { keymap_clear(); }
};

TEST_F(KeyMap, CommandAndPeriodAloneAreTheCancelKeys)
{
    keymap_setkey(KEYCODE_COMMAND, 1);
    keymap_setkey(KEYCODE_PERIOD, 1);
    EXPECT_TRUE(keymap_cmdperioddown());
    keymap_setkey(KEYCODE_SHIFT, 1);  // shift lies in the same group of keys
    EXPECT_FALSE(keymap_cmdperioddown());
    keymap_setkey(KEYCODE_SHIFT, 0);
    keymap_setkey(0, 1);  // a key outside the group does not matter
    EXPECT_TRUE(keymap_cmdperioddown());
}

TEST_F(KeyMap, ModifierQueriesAnswerTheirBits)
{
    EXPECT_EQ(AnyKeyDown(), 0);
    keymap_setkey(KEYCODE_COMMAND, 1);
    keymap_setkey(KEYCODE_OPTION, 1);
    EXPECT_EQ(CmdKeyDown(), 0x100);
    EXPECT_EQ(ShiftKeyDown(), 0);
    EXPECT_EQ(OptionKeyDown(), 0x800);
    // The bits of the held modifiers are combined: 0x100 for command and 0x800 for option give
    // 0x900.
    EXPECT_EQ(CurrentOptionKeysDown(), 0x900);
    EXPECT_EQ(IsKeyDown(KEYCODE_OPTION), 1);
    // A 16-byte map has room for keys 0 to 127, so 200 lies beyond it and must answer 0 rather
    // than read past the end.
    EXPECT_EQ(IsKeyDown(200), 0);
    EXPECT_NE(AnyKeyDown(), 0);
    unsigned char map[16] = {};
    InterruptGetKeys(map);
    // Key k is bit k % 8, counted from the lowest, of byte k / 8: key 10 would be bit 2 of byte 1.
    EXPECT_EQ(map[KEYCODE_COMMAND / 8], 1 << (KEYCODE_COMMAND % 8));
}

TEST_F(KeyMap, TheToolkitsModifiersSetTheModifierKeysOfTheMap)
{
    // Ctrl is the command key, the right mouse button the control key; caps
    // lock is off on the test program's server.
    struct Case {
        int flags;
        kro_int keys;  // CurrentOptionKeysDown
    };
    // The map is not cleared between cases, so each update must also release what the case before
    // had set; the last one, with no flags, expects nothing left down.
    const Case cases[] = {
        {juce::ModifierKeys::ctrlModifier, 0x100},
        {juce::ModifierKeys::rightButtonModifier, 0x1000},
        {juce::ModifierKeys::shiftModifier | juce::ModifierKeys::altModifier, 0x200 | 0x800},
        {juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::rightButtonModifier, 0x100 | 0x1000},
        {0, 0},
    };
    // The toolkit keeps its modifiers in one static for the whole process. The loop uses only
    // EXPECT checks, which do not return early, so the value is put back even after a failure.
    const juce::ModifierKeys before = juce::ModifierKeys::currentModifiers;
    for (const Case &c : cases) {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(c.flags);
        keymap_update_from_toolkit();
        EXPECT_EQ(CurrentOptionKeysDown(), c.keys) << c.flags;
        EXPECT_EQ(CtrlKeyDown(), c.keys & 0x1000) << c.flags;
        EXPECT_EQ(AlphaLockDown(), 0);
    }
    juce::ModifierKeys::currentModifiers = before;
}

TEST_F(KeyMap, CapsLockCountsWhileItIsOnOnTheServer)
{
    // The lock is switched on the private X server (shell tests run one)
    // through Xlib, which the server set-up loaded.
    void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD gives a handle only if the library is already in the process; null means that
    // the set-up did not load it.
    ASSERT_NE(x11, nullptr);
    using Open = void *(*)(const char *);
    using Lock = int (*)(void *, unsigned, unsigned, unsigned);
    using Sync = int (*)(void *, int);
    using Close = int (*)(void *);
    // The signatures are spelled out locally, with the display as a plain void pointer, so no Xlib
    // header is needed.
    auto open = reinterpret_cast<Open>(dlsym(x11, "XOpenDisplay"));
    auto lock = reinterpret_cast<Lock>(dlsym(x11, "XkbLockModifiers"));
    auto sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
    auto close = reinterpret_cast<Close>(dlsym(x11, "XCloseDisplay"));
    ASSERT_TRUE(open && lock && sync && close);
    // A null name makes Xlib take the display from the DISPLAY environment variable.
    void *d = open(nullptr);
    ASSERT_NE(d, nullptr);
    const unsigned core_keyboard = 0x100, lock_mask = 2;
    kro_int seen[2] = {-1, -1};
    // On comes first and off last, so the lock is off again for the tests that expect
    // AlphaLockDown to be 0.
    for (int on = 1; on >= 0; on--) {
        // The third argument names the modifiers to change and the fourth their new state, so 0
        // there unlocks caps lock and leaves the others alone.
        lock(d, core_keyboard, lock_mask, on ? lock_mask : 0);
        // Xlib buffers requests; XSync sends them and waits until the server has handled them, so
        // the update that follows cannot see the old lock state.
        sync(d, 0);
        keymap_update_from_toolkit();
        seen[on] = AlphaLockDown();
        EXPECT_EQ(IsKeyDown(KEYCODE_CAPSLOCK), on);
    }
    close(d);
    dlclose(x11);
    EXPECT_EQ(seen[1], 0x400);
    EXPECT_EQ(seen[0], 0);
}

TEST(TickCount, RisesFromCallToCall)
{
    // The declarators are initialised from left to right, so the calls run in the order a, b, c;
    // as arguments of one call their order would not be fixed.
    const kro_int a = UniqueTickCount(), b = UniqueTickCount(), c = UniqueTickCount();
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

TEST(OldCalls, PostThatTheyAreNotSupported)
{
    // The result is dropped: this call is here to keep lines posted earlier out of the comparison
    // below.
    kro_test::console_texts();
    arrowcursor();
    box_color(nullptr);
    drawstr("x");
    plug_setloopfun(nullptr);
    wind_setcursor(11);  // no such cursor: nothing
    wind_setcursor(2);
    EXPECT_EQ(kro_test::console_texts(), (std::vector<std::string>{"arrowcursor: not supported", "box_color: not supported",
                                                         "drawstr: no longer supported",
                                                         "plug_setloopfun: no longer supported in kro 5.",
                                                         "waitcursor: not supported"}));
    EXPECT_EQ(usecolor(), 1);
}

}  // namespace
