// menu_test.cpp - Windows menus: item texts and their "&" marks, labels with
// accelerator texts, shortcut texts and accelerator entries, ids and the
// copying of items, over real Win32 menus (no window needed).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "console_double.h"
#include "platform/win/menubar.h"
#include "shell/sysmenu.h"
#include "shell/win/menutext.h"
#include "shell/win/sysmenu_win.h"

namespace {

// The buffer starts empty, so a call that writes nothing reads as "" and not as stray bytes.
std::string text_of(t_sysmenu *menu, int16_t index)
{
    char buffer[JMENU_LABELMAX * 3] = "";
    sysmenu_gettext(menu, index, buffer);
    return buffer;
}

// Parses the shortcut text first, then joins it with the item's text. A `navkey` of 0 asks for no
// mnemonic mark.
std::string label(const char *text, const char *shortcut, kro_int navkey = 0)
{
    t_jshortcut k;
    jmenu_parseshortcut_win(shortcut, &k);
    char out[JMENU_LABELMAX];
    jmenu_getlabelstring(out, navkey, text, &k);
    return out;
}

TEST(WinMenu, SetTextShowsAmpersandsLiterally)
{
    t_sysmenu *menu = sysmenu_new(300, "Edit");
    sysmenu_appendrawitem(menu, "x");
    sysmenu_settext(menu, 1, "a&b");
    EXPECT_EQ(text_of(menu, 1), "a&&b");
    sysmenu_processitemtext(menu, 1, "a&b");  // the label form keeps its mnemonic
    EXPECT_EQ(text_of(menu, 1), "a&b");
    // Doubling turns 600 marks into 1200 characters, more than a label holds. The 510 kept are 255
    // whole pairs; a cut inside a pair would leave a single "&", which a menu takes as a mnemonic
    // mark.
    sysmenu_settext(menu, 1, std::string(600, '&').c_str());  // cut to whole "&&" pairs
    EXPECT_EQ(text_of(menu, 1), std::string(510, '&'));
    sysmenu_dispose(menu);
}

TEST(WinMenu, PlainTextOfLabels)
{
    // The cases cover a tab that ends the visible text, a doubled mark, a mark with nothing after
    // it, which stays, and a mark before a two-byte UTF-8 letter, which must come out whole. The
    // last literals are split because "\x9f" followed directly by "e" would be read as one longer
    // hex escape.
    struct Case {
        const char *label;
        const char *plain;
    } cases[] = {
        {"Save &As\tCtrl+Shift+S", "Save As"},
        {"Fish && Chips", "Fish & Chips"},
        {"Trailing&", "Trailing&"},
        {"gr\xc3\xbc&\xc3\x9f" "e", "gr\xc3\xbc\xc3\x9f" "e"},
    };
    for (const Case &c : cases) {
        char out[JMENU_LABELMAX];
        jmenu_label_plaintext(c.label, out);
        EXPECT_STREQ(out, c.plain) << c.label;
    }
}

TEST(WinMenu, LabelsCarryMnemonicAndAcceleratorText)
{
    EXPECT_EQ(label("Save", "S"), "Save\tCtrl+S");
    // The mark goes before the capital A of "As", not before the small a in "Save".
    EXPECT_EQ(label("Save As", "shift S", 'A'), "Save &As\tCtrl+Shift+S");
    // A function key stands without Ctrl, while a letter gets it even when the shortcut text names
    // only shift or alt.
    EXPECT_EQ(label("Run", "shift F5"), "Run\tShift+F5");
    EXPECT_EQ(label("Find", "alt k"), "Find\tCtrl+Alt+k");
    EXPECT_EQ(label("Clear", "del"), "Clear\tDel");
    // There is no F0 key, so the label gets neither a tab nor an accelerator text.
    EXPECT_EQ(label("Nothing", "F0"), "Nothing");
    EXPECT_EQ(label("Plain", ""), "Plain");
}

TEST(WinMenu, ShortcutsBecomeAcceleratorEntries)
{
    // With FVIRTKEY set, `key` is a virtual key code and not a character. Letters have the code of
    // their capital, so "alt k" must give 'K'.
    struct Case {
        const char *shortcut;
        BYTE flags;
        WORD key;
    } cases[] = {
        {"shift F5", FVIRTKEY | FSHIFT, VK_F5},
        {"F12", FVIRTKEY, VK_F12},
        {"alt k", FVIRTKEY | FCONTROL | FALT, 'K'},
        {"S", FVIRTKEY | FCONTROL, 'S'},
        {"del", FVIRTKEY | FCONTROL, VK_DELETE},
    };
    for (const Case &c : cases) {
        t_jshortcut k;
        jmenu_parseshortcut_win(c.shortcut, &k);
        ACCEL a = {};
        ASSERT_EQ(jmenu_shortcut_toaccel(&k, 42, &a), 1) << c.shortcut;
        EXPECT_EQ(a.fVirt, c.flags) << c.shortcut;
        EXPECT_EQ(a.key, c.key) << c.shortcut;
        EXPECT_EQ(a.cmd, 42);
    }
    // An unreadable shortcut parses to kind 0, and the conversion then reports 0 entries made,
    // where the cases above report 1.
    t_jshortcut none;
    jmenu_parseshortcut_win("F0", &none);
    EXPECT_EQ(none.kind, 0);
    ACCEL untouched = {};
    EXPECT_EQ(jmenu_shortcut_toaccel(&none, 1, &untouched), 0);
}

TEST(WinMenu, CommandIdsFitSixteenBits)
{
    // Drops lines that earlier tests may have left, so that the comparison below sees this test's
    // line only.
    kro_wintest::console_lines();
    t_sysmenu *menu = sysmenu_new(301, "File");
    sysmenu_appenditem(menu, "Open");
    // 65536 is the first value that needs 17 bits, while WM_COMMAND carries the id in the low 16
    // bits of wParam. The item keeps id 0 and a line is posted; 65535 is the largest id accepted.
    sysmenu_cmdid_set(menu, 1, 65536);
    EXPECT_EQ(sysmenu_cmdid_get(menu, 1), 0u);
    EXPECT_EQ(kro_wintest::console_lines(), std::vector<std::string>{"sysmenu_cmdid_set: id out of range"});
    sysmenu_cmdid_set(menu, 1, 65535);
    EXPECT_EQ(sysmenu_cmdid_get(menu, 1), 65535u);
    sysmenu_dispose(menu);
}

TEST(WinMenu, MenusKeepTheirRecord)
{
    t_sysmenu *menu = sysmenu_new(302, "Extras");
    EXPECT_EQ(sysmenu_getid(menu), 302);
    char title[64] = "";
    sysmenu_gettitle(menu, title);
    EXPECT_STREQ(title, "Extras");
    // Items count from 1, so index 0 names none of them.
    sysmenu_setreference(menu, 0, 77);
    EXPECT_EQ(sysmenu_getreference(menu, 0), 77);
    EXPECT_EQ(sysmenu_getid(sysmenu_appbar()), 0);  // the bar has no record
    sysmenu_dispose(menu);
}

TEST(WinMenu, AppendKeepsRawTextsOnlyForKeyForms)
{
    t_sysmenu *menu = sysmenu_new(303, "M");
    // The texts with a slash are stored as given. "R&D" has none, so its "&" is doubled to be
    // shown literally.
    sysmenu_appenditem(menu, "Quit/Q");
    sysmenu_appenditem(menu, "1/2");
    sysmenu_appenditem(menu, "R&D");
    EXPECT_EQ(text_of(menu, 1), "Quit/Q");
    EXPECT_EQ(text_of(menu, 2), "1/2");
    EXPECT_EQ(text_of(menu, 3), "R&&D");
    sysmenu_setitem(menu, 2, 0);
    EXPECT_EQ(sysmenu_getitem(menu, 2), 0);
    sysmenu_checkitem(menu, 3, 1);
    // Starts at a value that is neither checked nor unchecked, so a call that failed to store the
    // state would show.
    kro_int state = -1;
    EXPECT_EQ(sysmenu_getcheck(menu, 3, &state), 1);
    EXPECT_EQ(state, 1) << "the state is also stored where the caller asked";
    EXPECT_EQ(sysmenu_getcheck(menu, 1, &state), 0);
    EXPECT_EQ(state, 0);
    sysmenu_dispose(menu);
}

TEST(WinMenu, CopyItemsAppendsAndIgnoresFirstPastTheEnd)
{
    t_sysmenu *source = sysmenu_new(304, "S");
    t_sysmenu *dest = sysmenu_new(305, "D");
    for (const char *t : {"a", "b", "c"})
        sysmenu_appenditem(source, t);
    sysmenu_appenditem(dest, "x");
    // Five items from item 2 would reach item 6, but the source ends at 3. So "b" and "c" are
    // added behind "x", which makes three.
    sysmenu_copyitems(source, 2, 5, dest, 1);  // count clamped to the source's last item
    ASSERT_EQ(sysmenu_itemcount(dest), 3);
    EXPECT_EQ(text_of(dest, 2), "b");
    EXPECT_EQ(text_of(dest, 3), "c");
    // Item 4 is one past the source's last, so nothing is copied.
    sysmenu_copyitems(source, 4, 1, dest, 0);
    EXPECT_EQ(sysmenu_itemcount(dest), 3);
    sysmenu_dispose(source);
    sysmenu_dispose(dest);
}

TEST(WinMenu, InsertWithNegativePositionLeavesTheBar)
{
    t_sysmenu *bar = sysmenu_appbar();
    t_sysmenu *menu = sysmenu_new(306, "Window");
    uint16_t before = sysmenu_itemcount(bar);
    sysmenu_insert(menu, -1);
    EXPECT_EQ(sysmenu_itemcount(bar), before);
    // Position 0, unlike -1, puts the menu into the bar, where it is found as the last item.
    sysmenu_insert(menu, 0);
    ASSERT_EQ(sysmenu_itemcount(bar), before + 1);
    EXPECT_EQ(text_of(bar, int16_t(before + 1)), "Window");
    // The bar is shared by the tests, so it is emptied for the next one. This comes before the
    // dispose so that the bar does not hold a menu that is gone.
    sysmenu_clearbar();
    EXPECT_EQ(sysmenu_itemcount(bar), 0);
    sysmenu_dispose(menu);
}

TEST(WinMenu, ItemsByCommandIdAreFoundInTheBarsMenus)
{
    t_sysmenu *menu = sysmenu_new(307, "Edit");
    sysmenu_appenditem(menu, "Copy");
    sysmenu_cmdid_set(menu, 1, 4101);
    // The calls by command id take no menu and search the bar, so the menu has to be in it first.
    sysmenu_insert(menu, 0);
    EXPECT_EQ(sysmenu_cmdid_getcheck(4101), 0);
    sysmenu_cmdid_check(4101, 1);
    EXPECT_EQ(sysmenu_cmdid_getcheck(4101), 1);
    sysmenu_cmdid_check(4101, 0);
    EXPECT_EQ(sysmenu_cmdid_getcheck(4101), 0);
    sysmenu_cmdid_settext(4101, "Copy & Paste");
    EXPECT_EQ(text_of(menu, 1), "Copy && Paste");  // shows the "&" itself
    // Ids that are not there, or cannot be, change nothing and are unchecked.
    sysmenu_cmdid_check(4102, 1);
    EXPECT_EQ(sysmenu_cmdid_getcheck(4102), 0);
    // 70000 does not fit in 16 bits; cut to them it would become 4464, another id.
    EXPECT_EQ(sysmenu_cmdid_getcheck(70000), 0);
    sysmenu_clearbar();
    sysmenu_dispose(menu);
}

}  // namespace

namespace {

TEST(WinMenu, AcceleratorTableHoldsOneEntryPerShortcut)
{
    // The empty text and "F0" give no entry, so five shortcuts make three. The ids 10, 12 and 14
    // show that each entry keeps the id of its own shortcut and that the order holds.
    const char *texts[] = {"S", "", "shift F5", "F0", "del"};
    kro_int ids[5] = {10, 11, 12, 13, 14};
    t_jshortcut shortcuts[5];
    for (int i = 0; i < 5; ++i)
        jmenu_parseshortcut_win(texts[i], &shortcuts[i]);
    ASSERT_EQ(jmenu_buildaccelerators(ids, shortcuts, 5), 0);
    kro_int count = 0;
    HACCEL table = jmenu_accelerators(&count);
    ASSERT_NE(table, nullptr);
    // Has to stop the test on a mismatch, because the entries are copied into an array of exactly
    // three.
    ASSERT_EQ(count, 3);
    ACCEL entries[3];
    ASSERT_EQ(CopyAcceleratorTableA(table, entries, 3), 3);
    EXPECT_EQ(entries[0].cmd, 10);
    EXPECT_EQ(entries[0].key, 'S');
    EXPECT_EQ(entries[1].cmd, 12);
    EXPECT_EQ(entries[1].key, VK_F5);
    EXPECT_EQ(entries[1].fVirt, FVIRTKEY | FSHIFT);
    EXPECT_EQ(entries[2].cmd, 14);
    EXPECT_EQ(entries[2].key, VK_DELETE);
}

}  // namespace
