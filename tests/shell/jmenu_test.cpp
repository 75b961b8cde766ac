// jmenu_test.cpp - the menu layer's model, the interface records read from
// JSON, shortcuts, dispatch, enabling, enumerated and folder menus, the
// window list and quitting.
#include <gtest/gtest.h>

#include "kro/jwind.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "files/pathcache.h"
#include "kernel/kroglobals.h"
#include "kernel/shellhooks.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/json.h"
#include "kro/msgdebug.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "shell/jmenu.h"
#include "shell/jwind_internal.h"
#include "shell/toplevelwindow.h"
#include "shell/sysmenubar.h"
#include "shell/sysmenu.h"
#include "shell/windowlist.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/menutarget.h"
#include "support/searchtree.h"
#include "window_owner.h"
#include "obex/json_internal.h"

using kro_native::as_method;

namespace {

using kro_test::g_log;
using kro_test::id_of;
using kro_test::json;
using kro_test::load;
using kro_test::t_target;

// Reads the native menu below the menu object, in menu order. Indexes into the result start at 0,
// whereas the sysmenu calls count items from 1.
std::vector<std::string> texts(t_object *menu)
{
    std::vector<std::string> out;
    for (const t_sysmenuitem &it : sysmenu_items(jmenu_sysmenu(menu)))
        out.push_back(it.text);
    return out;
}

using JmenuTest = kro_test::MenuTest;

//==============================================================================
// The native menu layer.

TEST_F(JmenuTest, AppendedTextsFollowTheRules)
{
    t_sysmenu *m = sysmenu_new(300, "T");
    // An empty text turns into a space and a lone dash into a separator. A dash with more text
    // after it gets a space in front and so stays an ordinary item, and slashes pass through
    // unchanged.
    for (const char *t : {"", "-", "-x", "a/b", "1/b", "plain"})
        sysmenu_appenditem(m, t);
    std::vector<std::string> got;
    for (const t_sysmenuitem &it : sysmenu_items(m))
        got.push_back(it.text);
    EXPECT_EQ(got, (std::vector<std::string>{" ", "-", " -x", "a/b", "1/b", "plain"}));
    EXPECT_TRUE(sysmenu_items(m)[1].separator);
    // The sixth item is "plain", found below at index 5.
    sysmenu_setshortcut(m, 6, 0, 'k', 1, 0, 0);  // kind 0: nothing
    EXPECT_EQ(sysmenu_items(m)[5].key, 0);
    EXPECT_EQ(sysmenu_items(m)[5].modifiers, 0);
    sysmenu_setshortcut(m, 6, 1, 'k', 1, 0, 0);
    EXPECT_EQ(sysmenu_items(m)[5].key, 'k');
    sysmenu_dispose(m);
    EXPECT_EQ(sysmenu_isvalid(m), 0);
    sysmenu_appenditem(m, "x");  // a stale handle does nothing
}

TEST_F(JmenuTest, PopupsAnswerMenuIdAndPositionOrTheCommandId)
{
    t_sysmenu *m = sysmenu_new(0x1234, "P");
    sysmenu_appenditem(m, "a");
    sysmenu_appenditem(m, "b");
    // The chooser takes the place of the user: it picks the second item of whichever menu pops up.
    sysmenu_set_chooser([](t_sysmenu *menu, kro_int, kro_int, kro_int) { return t_sysmenuchoice{menu, 2}; });
    // The menu's id is in the upper 16 bits and the item's position in the lower ones, which makes
    // 0x12340002 here.
    EXPECT_EQ(sysmenu_popup(m, 10, 20, 0), (0x1234 << 16) | 2);
    EXPECT_EQ(sysmenu_cmdid_popup(m, 10, 20, 0), 0u);  // items without ids
    sysmenu_cmdid_set(m, 2, 77);
    EXPECT_EQ(sysmenu_cmdid_popup(m, 10, 20, 0), 77u);
    // A choice without a menu means that the popup was dismissed, and this is answered with 0.
    sysmenu_set_chooser([](t_sysmenu *, kro_int, kro_int, kro_int) { return t_sysmenuchoice{}; });
    EXPECT_EQ(sysmenu_popup(m, 10, 20, 0), 0);
    sysmenu_dispose(m);
}

TEST_F(JmenuTest, TextsAreReadBackBounded)
{
    t_sysmenu *m = sysmenu_new(301, "T");
    sysmenu_appendrawitem(m, std::string(1000, 'x').c_str());
    // The spare bytes filled with z show any write past the limit. Of the 1000 characters
    // appended, SYSMENU_TEXTMAX - 1 come back, followed by the terminator.
    char buffer[SYSMENU_TEXTMAX + 8];
    std::memset(buffer, 'z', sizeof buffer);
    sysmenu_gettext(m, 1, buffer);
    EXPECT_EQ(std::strlen(buffer), size_t(SYSMENU_TEXTMAX - 1));
    EXPECT_EQ(buffer[SYSMENU_TEXTMAX], 'z');
    sysmenu_dispose(m);
}

//==============================================================================
// The interface definition.

TEST_F(JmenuTest, TheInstalledFileLoadsCleanlyWithIdsFromOne)
{
    jsonreader_initclass();  // the file reader makes its reader by class name
    int16_t folder = 0;
    char name[KRO_PATH_MAX];
    // Splits the path into a folder id and a file name, because the loader below takes the two
    // separately.
    ASSERT_EQ(path_frompathname(kro_fixture_path("../../interfaces").c_str(), &folder, name), 0);
    // Duplicate commands are reported on the standard output and undefined references in the
    // console, so both places are searched.
    testing::internal::CaptureStdout();
    ASSERT_EQ(jmenu_interface_fromfile("krointerface.json", folder), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("duplicate command"), std::string::npos) << out;
    for (const std::string &line : kro_test::console_texts())
        EXPECT_EQ(line.find("reference to undefined"), std::string::npos) << line;
    t_object *first = jmenu_lookup(gensym("filemenu"));
    ASSERT_NE(first, nullptr);
    // Item ids are handed out from 1 while the menus are read, so this also requires filemenu to
    // be the first menu with items in the file.
    EXPECT_EQ(id_of(first, 0), 1);
    EXPECT_EQ(id_of(first, 1), 2);
    EXPECT_GE(sysmenu_getid(jmenu_sysmenu(first)), SYSMENU_FIRSTID);
    for (const char *m : {"windowmenu", "helpmenu", "customfilemenu", "customeditmenu"})
        EXPECT_NE(jmenu_lookup(gensym(m)), nullptr) << m;
    for (const char *t : {"krowindow", "defaultswindow", "filepreferenceswindow", "docwindow"})
        EXPECT_NE(jtoolbar_lookup(gensym(t)), nullptr) << t;
    EXPECT_NE(jmenu_interface_getdictionary(), nullptr);
    EXPECT_EQ(jmenu_interface_fromfile("nosuch.json", folder), -1);
}

TEST_F(JmenuTest, WithoutAnInterfacesFolderTheStartUpSaysSo)
{
    // Sets the search path aside so that the start-up finds no interfaces folder. It is put back
    // before the checks, so that later tests have it whatever their outcome.
    pathlist_stash_for_tests();
    testing::internal::CaptureStdout();
    interface_init();
    std::string out = testing::internal::GetCapturedStdout();
    pathlist_unstash_for_tests();
    EXPECT_NE(out.find("no interfaces folder, you are in serious trouble!"), std::string::npos) << out;
    EXPECT_EQ(jcommand_lookup(gensym("quit")), nullptr);
}

TEST_F(JmenuTest, VariantKeysListsAndLaterMenus)
{
    load(R"({"interface": {
      "commands": [
        {"message": "a", "label": "A", "label_linux": "A linux"},
        {"message": "b", "label_mac": "B mac"},
        {"message": "c", "label": "C", "flags": 16}
      ],
      "menus": [
        {"id": "m1", "label": "M1", "commands": ["a"], "commands_runtime": ["b", "-", "c", "later"]},
        {"id": "later", "label": "L", "commands": ["c"]}
      ],
      "menubar": {"menus": ["m1"]}
    }})");
    t_object *m1 = jmenu_lookup(gensym("m1"));
    // commands_runtime takes the place of commands, so a is not in the menu. The label for the Mac
    // is not used for b, and its empty label shows as a space. The menu "later" is defined only
    // after m1, so the reference to it is reported and left out.
    EXPECT_EQ(texts(m1), (std::vector<std::string>{" ", "-", "C"}));  // "b" has no label of its own
    // The label for this platform goes before the general one.
    EXPECT_STREQ(jcommand_field(jcommand_lookup(gensym("a")), "label")->s_name, "A linux");
    EXPECT_STREQ(jcommand_field(jcommand_lookup(gensym("b")), "label")->s_name, "");
    EXPECT_EQ(kro_test::console_texts(),
              std::vector<std::string>{"jmenu: later: reference to undefined command or submenu"});
    EXPECT_TRUE(sysmenu_items(jmenu_sysmenu(m1))[2].mark);  // flags 16: checked
    EXPECT_TRUE(sysmenu_items(jmenu_sysmenu(jmenu_lookup(gensym("later"))))[0].mark);
    EXPECT_TRUE(sysmenu_barmenus().empty());  // a menu bar with only "menus" has none
}

// Each shortcut text parsed, and as its menu item shows it: the delete key
// as Delete with only its own modifiers, other keys with Ctrl.
TEST_F(JmenuTest, ShortcutsParseAndShowInTheMenus)
{
    // modifiers is a sum of bits: 1 for shift, 2 for alt or opt and 4 for ctrl, so "ctrl shift K"
    // has 5. The key is the last character of the text in the case it was written in, which is why
    // "shift" alone gives t with the shift bit set.
    struct Case {
        const char *text;
        int key, glyph, kind, modifiers;
        const char *shown;
    } cases[] = {
        {"del", 9, 23, 1, 0, "Delete"},           {"shift", 't', 0, 1, 1, "Ctrl+Shift+T"},
        {"ctrl shift K", 'K', 0, 1, 5, "Ctrl+Shift+K"}, {"opt del", 9, 23, 1, 2, "Alt+Delete"},
        {"ctrl del", 9, 23, 1, 4, "Ctrl+Delete"}, {"alt x", 'x', 0, 1, 2, "Ctrl+Alt+X"},
        {"", 0, 0, 0, 0, ""},
    };
    for (const Case &c : cases) {
        t_jshortcut k;
        jmenu_parseshortcut(c.text, &k);
        EXPECT_EQ(k.key, c.key) << c.text;
        EXPECT_EQ(k.glyph, c.glyph) << c.text;
        EXPECT_EQ(k.kind, c.kind) << c.text;
        EXPECT_EQ(k.modifiers, c.modifiers) << c.text;
        // The item is put together by hand from the parsed parts, so the shown text can be checked
        // without making a menu.
        t_sysmenuitem item;
        item.key = k.key;
        item.glyph = k.glyph;
        item.modifiers = k.modifiers;
        EXPECT_EQ(sysmenu_shortcuttext(item).toStdString(), c.shown) << c.text;
    }
}

TEST_F(JmenuTest, ALaterDefinitionKeepsTheEarlierRecordAlive)
{
    load(R"({"interface": {
      "commands": [{"message": "dup", "label": "First", "target": "testtarget"}],
      "menus": [{"id": "m", "label": "M", "commands": ["dup"]}]}})");
    t_target *t = target("testtarget");
    // Taken before the second load, so it is the id of an item that was made from the first
    // record.
    kro_int first = id_of(jmenu_lookup(gensym("m")), 0);
    t_jcommand *old = jcommand_lookup(gensym("dup"));
    testing::internal::CaptureStdout();
    // This definition has commands only, so the menu m and its item from the first load stay in
    // place.
    load(R"({"interface": {"commands": [{"message": "dup", "label": "Second", "target": "testtarget"}]}})");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("jcommand_new: duplicate command for dup"), std::string::npos);
    EXPECT_NE(jcommand_lookup(gensym("dup")), old);
    // The old record is marked as replaced but not freed, because the menu item still refers to
    // it.
    EXPECT_EQ(jcommand_replaced(old), 1);
    EXPECT_EQ(jmenu_process(first, nullptr), 0);  // the old item still reaches its record
    EXPECT_EQ(g_log, std::vector<std::string>{"dup " + std::to_string(first)});
    (void)t;
}

//==============================================================================
// Dispatch.

TEST_F(JmenuTest, DispatchSendsTheRightMessage)
{
    load(R"({"interface": {
      "commands": [
        {"message": "inv", "label": "On", "invmsg": "invoff", "invlabel": "Off", "target": "testtarget"},
        {"message": "tog", "label": "Tog", "flags": 1, "target": "testtarget"},
        {"message": "quiet", "label": "Quiet", "flags": 3, "target": "testtarget"},
        {"message": "own", "label": "Own", "target": "owner"},
        {"message": "pick", "label": "Pick", "enummsg": "fill", "enumtarget": "enumfill", "target": "testtarget"}
      ],
      "menus": [{"id": "m", "label": "M", "commands": ["inv", "tog", "quiet", "own"]}]}})");
    target("testtarget");
    t_target *kro = target();
    // Puts a logging target in the place of the kro object, so that what the dispatcher sends to
    // kro is written to g_log as well.
    _common_symbols->s_kro->s_thing = &kro->ob;
    t_object *m = jmenu_lookup(gensym("m"));
    // An id that belongs to no item is answered with -1 and sends nothing.
    EXPECT_EQ(jmenu_process(9999, nullptr), -1);
    kro_int inv = id_of(m, 0), tog = id_of(m, 1), quiet = id_of(m, 2), own = id_of(m, 3);
    jmenu_process(inv, nullptr);
    // While a command is inverted its invmsg is sent instead of its message, so the three calls
    // give inv, invoff and inv.
    jmenu_command_invert(gensym("inv"), 1);
    jmenu_process(inv, nullptr);
    jmenu_command_invert(gensym("inv"), 0);
    jmenu_process(inv, nullptr);
    jmenu_process(tog, nullptr);  // unchecked: 1
    jmenu_command_setstate(gensym("tog"), 1);
    jmenu_process(tog, nullptr);  // checked: 0
    jmenu_process(quiet, nullptr);
    EXPECT_EQ(jmenu_process(own, nullptr), -1);  // "owner" without a window
    // pick is in no command list of the menu, so the text is appended behind the four loaded items
    // and gets index 4.
    jmenu_addenum(m, gensym("pick"), "first choice");
    kro_int pick = id_of(m, 4);
    jmenu_process(pick, nullptr);
    std::string i = std::to_string(inv);
    // A toggling command sends the state it is to change to. With flags 1 optionsdirty follows,
    // with flags 3 it does not. own leaves no entry because it had no window, and an enumerated
    // item sends its text ahead of its id.
    EXPECT_EQ(g_log, (std::vector<std::string>{"inv " + i, "invoff " + i, "inv " + i, "tog 1", "optionsdirty", "tog 0",
                                               "optionsdirty", "quiet 1", "pick first choice " + std::to_string(pick)}));
}

TEST_F(JmenuTest, OwnerCommandsGoToTheWindowsOwner)
{
    load(R"({"interface": {
      "commands": [{"message": "cut", "label": "Cut", "target": "owner"}],
      "menus": [{"id": "m", "label": "M", "commands": ["cut"]}]}})");
    t_target *owner = target();
    t_target *wind = target();
    // The window target leads to the owner through assoc. The command is for "owner", so it has to
    // go on from the window that is passed in to that object.
    wind->assoc = &owner->ob;
    EXPECT_EQ(jmenu_process(id_of(jmenu_lookup(gensym("m")), 0), &wind->ob), 0);
    EXPECT_EQ(g_log.size(), 1u);
    // The window is known as the target only while the command runs and is forgotten afterwards.
    EXPECT_EQ(jmenu_gettargetwind(), nullptr);
}

// A button whose command no menu holds reaches the command's target like a
// menu item does; so does one whose command a menu holds too.
TEST_F(JmenuTest, AToolbarButtonReachesItsCommandWhetherOrNotAMenuHoldsIt)
{
    load(R"({"interface": {
      "commands": [{"message": "only", "label": "Only", "target": "owner"},
                   {"message": "both", "label": "Both", "target": "owner"}],
      "menus": [{"id": "m", "label": "M", "commands": ["both"]}],
      "toolbars": [{"id": "tb", "commands": ["only", "both"]}]}})");
    t_target *owner = target();
    t_target *wind = target();
    wind->assoc = &owner->ob;
    const std::vector<t_jtoolbaritem *> &items = *jtoolbar_lookup(gensym("tb"))->items;
    for (t_jtoolbaritem *item : items)
        EXPECT_EQ(jtoolbaritem_processclick(item, &wind->ob, 0, 0, 0), 0) << item->name->s_name;
    ASSERT_EQ(g_log.size(), 2u);
    // Only the start of the entry is compared, since no menu holds this command and there is no
    // item to take an id from. The other command must arrive with the id of its menu item.
    EXPECT_EQ(g_log[0].rfind("only ", 0), 0u) << g_log[0];
    EXPECT_EQ(g_log[1], "both " + std::to_string(id_of(jmenu_lookup(gensym("m")), 0)));
}

TEST_F(JmenuTest, TheBarModelShowsTheBarWithHelpLastAndDispatchesChoices)
{
    // The toolkit has to be running for the menu classes used below. Declared first, it is also
    // destroyed last, after the model and the menus.
    juce::ScopedJuceInitialiser_GUI toolkit;
    load(R"({"interface": {
      "commands": [{"message": "go", "label": "Go", "target": "testtarget", "shortcut": "ctrl shift K"},
                   {"message": "about", "label": "About", "target": "testtarget"}],
      "menus": [{"id": "m1", "label": "M1", "commands": ["go"]},
                {"id": "helpmenu", "label": "Hilfe", "commands": ["about"]}],
      "menubar": {"menus_runtime": ["helpmenu", "m1"]}}})");
    target("testtarget");
    // The model asks this function for the window its commands are for. There is none here, and
    // the command finds its target by name.
    SysMenuBarModel model([] { return static_cast<t_object *>(nullptr); });
    // The help menu is given first and labelled Hilfe, yet the bar puts it last and titles it
    // Help.
    EXPECT_EQ(model.getMenuBarNames(), juce::StringArray({"M1", "Help"}));
    juce::PopupMenu menu = model.getMenuForIndex(0, "M1");
    juce::PopupMenu::MenuItemIterator items(menu);
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getItem().text, "Go");
    EXPECT_EQ(items.getItem().shortcutKeyDescription, "Ctrl+Shift+K");
    // Hands the item's own id back to the model, as the toolkit does when an item is clicked.
    model.menuItemSelected(items.getItem().itemID, 0);
    EXPECT_EQ(g_log, std::vector<std::string>{"go " + std::to_string(id_of(jmenu_lookup(gensym("m1")), 0))});
    // The shortcut was written with a capital K and with ctrl, but it is found by the small letter
    // and the shift bit alone.
    EXPECT_EQ(jmenu_shortcut_find('k', 1), id_of(jmenu_lookup(gensym("m1")), 0));
}

TEST_F(JmenuTest, AWindowShowsTheBarWhileItHasAMenuAndRunsItsCtrlShortcuts)
{
    load(R"({"interface": {
      "commands": [{"message": "go", "label": "Go", "target": "testtarget", "shortcut": "ctrl shift K"}],
      "menus": [{"id": "m1", "label": "M1", "commands": ["go"]}],
      "menubar": {"menus_runtime": ["m1"]}}})");
    target("testtarget");
    kro_test::OwnedWindow w;
    KroTopLevelWindow *window = w.wind()->window;
    ASSERT_NE(window, nullptr);
    // The window is shown before the bar is looked at, since the bar's height and the content's
    // place are read from the laid-out window.
    window->makeVisible();
    ASSERT_TRUE(window->hasMenu());
    const juce::Component *bar = window->getMenuBarComponent();
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(bar->getHeight(), 0);
    EXPECT_EQ(w.owner->content->getY(), bar->getBottom());  // the patcher sits below the bar
    // The bar is part of the frame: the window's "rect" is its content's, on
    // screen where it was set, with or without the bar.
    const juce::Rectangle<int> content(120, 140, 300, 200);
    window->setContentRect(content);
    EXPECT_EQ(window->getContentRect(), content);
    // withTop leaves the bottom edge where it is, so the frame grows upwards by the height of the
    // bar. If the bar ended 24 pixels down, the frame would run from 116 to 340 around a content
    // from 140 to 340.
    EXPECT_EQ(window->getBounds(), content.withTop(content.getY() - bar->getBottom()));

    const juce::ModifierKeys ctrl_shift(juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier);
    // The first key has the wrong letter and the second lacks shift. Both must be left unhandled,
    // so that other components can still use them.
    EXPECT_FALSE(window->keyPressed(juce::KeyPress('J', ctrl_shift, 0)));
    EXPECT_FALSE(window->keyPressed(juce::KeyPress('K', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE(g_log.empty());
    EXPECT_TRUE(window->keyPressed(juce::KeyPress('K', ctrl_shift, 0)));
    EXPECT_EQ(g_log, std::vector<std::string>{"go " + std::to_string(id_of(jmenu_lookup(gensym("m1")), 0))});

    // Turning the attribute off removes the bar, and the window stops answering the menu shortcuts
    // with it: the key that worked above is refused at the end.
    object_attr_setlong(w.windobj(), gensym("hasmenu"), 0);
    EXPECT_FALSE(window->hasMenu());
    EXPECT_EQ(window->getMenuBarComponent(), nullptr);
    EXPECT_EQ(w.owner->content->getY(), 0);
    EXPECT_EQ(window->getBounds(), content);  // the content stays in place
    g_log.clear();
    EXPECT_FALSE(window->keyPressed(juce::KeyPress('K', ctrl_shift, 0)));
    EXPECT_TRUE(g_log.empty());
}

// In a window too narrow for its bar the menus that do not fit go under a
// last title, each as a submenu, so that every menu stays reachable.
TEST_F(JmenuTest, ANarrowWindowsBarKeepsTheMenusThatDoNotFitUnderALastTitle)
{
    load(R"({"interface": {
      "commands": [{"message": "go", "label": "Go", "target": "testtarget"},
                   {"message": "about", "label": "About", "target": "testtarget"}],
      "menus": [{"id": "m1", "label": "File", "commands": ["go"]},
                {"id": "m2", "label": "Options", "commands": ["go"]},
                {"id": "m3", "label": "Window", "commands": ["go"]},
                {"id": "helpmenu", "label": "Help", "commands": ["about"]}],
      "menubar": {"menus_runtime": ["m1", "m2", "m3", "helpmenu"]}}})");
    target("testtarget");
    // Wide enough for all four titles, so the bar starts out without the extra title.
    kro_test::OwnedWindow w(100, 100, 600, 200);
    KroTopLevelWindow *window = w.wind()->window;
    window->makeVisible();
    ASSERT_NE(window->getMenuBarModel(), nullptr);
    // The same model is kept through both changes of size, which shows that it follows the
    // window's width by itself.
    SysMenuBarModel &model = *window->getMenuBarModel();
    EXPECT_EQ(model.getMenuBarNames(), juce::StringArray({"File", "Options", "Window", "Help"}));

    window->setContentRect({100, 100, 120, 200});
    const juce::StringArray names = model.getMenuBarNames();
    ASSERT_GE(names.size(), 2);
    // How many titles fit into 120 pixels depends on the font, so a range is allowed: one to three
    // menus of their own and the last title, which makes two to four names.
    ASSERT_LT(names.size(), 5);
    EXPECT_EQ(names[names.size() - 1], SysMenuBarModel::overflowName());
    juce::PopupMenu rest = model.getMenuForIndex(names.size() - 1, names[names.size() - 1]);
    std::vector<std::string> hidden;
    juce::PopupMenu::MenuItemIterator items(rest);
    while (items.next()) {
        hidden.push_back(items.getItem().text.toStdString());
        // Without a submenu the hidden menu would be a title only and its commands could not be
        // reached. The check also guards the dereference further down.
        ASSERT_NE(items.getItem().subMenu, nullptr);
    }
    ASSERT_FALSE(hidden.empty());
    EXPECT_EQ(hidden.back(), "Help");
    // The last title itself is taken off the count. If only File fitted, that would be 1 shown and
    // 3 hidden menus.
    EXPECT_EQ(names.size() - 1 + int(hidden.size()), 4);  // every menu once
    // A choice in a submenu of the last title runs its command.
    juce::PopupMenu::MenuItemIterator top(rest);
    ASSERT_TRUE(top.next());
    juce::PopupMenu::MenuItemIterator first(*top.getItem().subMenu);
    ASSERT_TRUE(first.next());
    // The second argument is the index of the title the choice was made under, which is the last
    // one here although the item sits in a submenu.
    model.menuItemSelected(first.getItem().itemID, names.size() - 1);
    EXPECT_EQ(g_log.size(), 1u);

    // Widening the window again has to bring back all the titles and drop the extra one.
    window->setContentRect({100, 100, 600, 200});
    EXPECT_EQ(model.getMenuBarNames(), juce::StringArray({"File", "Options", "Window", "Help"}));
}

// Window commands come with the item's numeric id, which the window object
// takes without complaint: Close closes.
TEST_F(JmenuTest, CloseFromTheMenuClosesTheWindowQuietly)
{
    load(R"({"interface": {
      "commands": [{"message": "close", "label": "Close", "target": "window", "shortcut": "ctrl w"}],
      "menus": [{"id": "m", "label": "M", "commands": ["close"]}],
      "menubar": {"menus_runtime": ["m"]}}})");
    kro_test::OwnedWindow w(100, 100, 300, 200);
    w.wind()->window->makeVisible();
    // The command is meant for "window", so the window object passed in here is the receiver
    // itself and not its owner.
    EXPECT_EQ(jmenu_process(id_of(jmenu_lookup(gensym("m")), 0), w.windobj()), 0);
    EXPECT_EQ(w.count("close"), 1);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

// The front document window is the one the menus are updated for: its
// window commands are enabled.
TEST_F(JmenuTest, TheFrontWindowIsTheTopWindowAndEnablesItsWindowCommands)
{
    load(R"({"interface": {
      "commands": [{"message": "close", "label": "Close", "target": "window"},
                   {"message": "windsave", "label": "Save", "target": "window"}],
      "menus": [{"id": "m", "label": "M", "commands": ["close", "windsave"]}],
      "menubar": {"menus_runtime": ["m"]}}})");
    t_object *m = jmenu_lookup(gensym("m"));
    // Updating for no window first disables the window commands, so the later checks cannot pass
    // on the state the items started with.
    interface_setmenus_forwindow(nullptr, jmenu_sysmenu(m));
    EXPECT_FALSE(jmenu_items(m).at(0)->enabled);
    kro_test::OwnedWindow back(100, 100, 300, 200), front(150, 150, 300, 200);
    back.wind()->window->makeVisible();
    front.wind()->window->makeVisible();
    // The argument false raises the window without asking for the keyboard focus, so the test
    // depends on the window order alone.
    front.wind()->window->toFront(false);
    EXPECT_EQ(interface_gettopwindow(), front.windobj());
    interface_setmenus_forwindow(interface_gettopwindow(), jmenu_sysmenu(m));
    EXPECT_TRUE(jmenu_items(m).at(0)->enabled);
    EXPECT_TRUE(jmenu_items(m).at(1)->enabled);
}

//==============================================================================
// Enabling.

TEST_F(JmenuTest, UpdateCommandEnablesDisablesOrLeaves)
{
    load(R"({"interface": {
      "commands": [
        {"message": "on", "target": "testtarget"}, {"message": "off", "target": "testtarget"},
        {"message": "leave", "target": "testtarget"}
      ],
      "menus": [{"id": "m", "label": "M", "commands": ["on", "off", "leave"]}]}})");
    t_target *t = target("testtarget");
    *t->answers = {{"on", 1}, {"off", 0}, {"leave", -1}};
    t_object *m = jmenu_lookup(gensym("m"));
    // Two items are switched off beforehand: the answer 1 has to bring "on" back, while -1 has to
    // keep "leave" off. "off" is still enabled at this point and is switched off by its answer 0.
    jmenu_command_enable(gensym("on"), 0);
    jmenu_command_enable(gensym("leave"), 0);
    jmenu_update(m, nullptr);
    const auto &items = sysmenu_items(jmenu_sysmenu(m));
    EXPECT_TRUE(items[0].enabled);
    EXPECT_FALSE(items[1].enabled);
    EXPECT_FALSE(items[2].enabled);  // -1: left as it was
}

TEST_F(JmenuTest, EnumerationsStandInsAnchorsAndFreedIds)
{
    load(R"({"interface": {
      "commands": [
        {"message": "loose", "label": "Loose", "enummsg": "fill", "enumtarget": "nobodyhere"},
        {"message": "sub", "label": "Sub", "enummsg": "fill", "enumtarget": "nobodyhere", "flags": 8}
      ],
      "menus": [{"id": "m", "label": "M", "commands": ["loose", "sub"]}]}})");
    t_object *m = jmenu_lookup(gensym("m"));
    // Nobody answers for the enumerations, so each shows one "standin" item. For loose it is in
    // the menu itself. For sub, whose flags are 8, it is in a submenu below an item with the
    // command's label.
    EXPECT_EQ(texts(m), (std::vector<std::string>{"standin", "Sub"}));
    t_object *sub = jmenu_lookup(gensym("sub_submenu"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(texts(sub), std::vector<std::string>{"standin"});
    int16_t subid = sysmenu_getid(jmenu_sysmenu(sub));
    // Each pass builds the submenu again. Repeating it shows that the item it hangs from is not
    // added once more every time.
    for (int i = 0; i < 3; i++)
        jmenu_command_invalidate(gensym("sub"), nullptr, nullptr);
    EXPECT_EQ(texts(m), (std::vector<std::string>{"standin", "Sub"}));  // one anchor
    t_object *fresh = jmenu_lookup(gensym("sub_submenu"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(sysmenu_getid(jmenu_sysmenu(fresh)), subid);  // the freed id is taken again
    t_sysmenu *hung = nullptr;
    // Item 2 counted from 1 is Sub. It has to lead to the rebuilt submenu and not to the one that
    // was disposed of.
    EXPECT_EQ(sysmenu_getsubmenu(jmenu_sysmenu(m), 2, &hung), 1);
    EXPECT_EQ(hung, jmenu_sysmenu(fresh));
    jmenu_command_invalidate(gensym("loose"), nullptr, nullptr);
    // The items of loose are taken out and made again, and they now come after Sub.
    EXPECT_EQ(texts(m), (std::vector<std::string>{"Sub", "standin"}));
}

TEST_F(JmenuTest, AttributeChecksMoveWithTheValue)
{
    load(R"({"interface": {
      "commands": [{"message": "wcolor", "label": "Color", "target": "owner",
                    "attributes": [{"name": "colorvalue", "type": "index"}]}],
      "menus": [{"id": "m", "label": "M"}]}})");
    t_object *m = jmenu_lookup(gensym("m"));
    for (const char *t : {"a", "b", "c"})
        jmenu_addenum(m, gensym("wcolor"), t);
    t_jcommand *c = jcommand_lookup(gensym("wcolor"));
    object_attr_setlong(c, gensym("colorvalue"), 1);
    // An attribute of type index checks the enumerated item at that position, counted from 0.
    // Going from 1 to 2 has to take the mark off b and put it on c.
    object_attr_setlong(c, gensym("colorvalue"), 2);
    const auto &items = sysmenu_items(jmenu_sysmenu(m));
    EXPECT_FALSE(items[1].mark);
    EXPECT_TRUE(items[2].mark);
}

// Built on the search tree and not on the menu fixture, so it has to reset the menus itself.
// Without that the folder's items would still be there in the next test.
class JmenuFolderTest : public kro_test::SearchTree {
protected:
    JmenuFolderTest() : SearchTree("/tmp/kro_jmenu_XXXXXX") {}
    void TearDown() override
    {
        jmenu_reset();
        SearchTree::TearDown();
    }
};

TEST_F(JmenuFolderTest, FolderMenusStripSuffixesAddDotsAndSkipHiddenFiles)
{
    load(R"({"interface": {"commands": [{"message": "files", "label": "Files", "enummsg": "fill"}],
      "menus": [{"id": "m", "label": "M"}]}})");
    int16_t path = folder("f");
    file("f/a.kropat");
    file("f/.x.kropat");
    file("f/sub/b.kropat");
    t_object *m = jmenu_lookup(gensym("m"));
    // The second pass has to replace the items of the first and not add to them.
    for (int i = 0; i < 2; i++)
        jmenu_enumerate_path(m, gensym("files"), path, 7, nullptr, 0, nullptr, nullptr);
    std::vector<std::string> listed = texts(m);
    std::sort(listed.begin(), listed.end());  // folder order
    // a.kropat loses its suffix and gets dots, the dotted file is skipped, and the folder is shown
    // by its plain name because it opens a submenu.
    EXPECT_EQ(listed, (std::vector<std::string>{"a...", "sub"}));
    t_object *sub = jmenu_lookup(gensym("enumeratepath_sub"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(texts(sub), std::vector<std::string>{"b..."});
}

//==============================================================================
// The window list and quitting.

struct t_fakewind {
    // Has to stay first, since the objects are passed around and freed by their t_object address.
    t_object ob;
    // Slot for the attributes that owner_new adds to each single object. The class is told its
    // offset when it is made.
    t_object *obex;
};
std::vector<t_object *> g_owners;  // what the fake window class iterates, first to last

// Goes through g_owners from the back to the front and stops at the first owner for which fn
// answers nonzero. fn gets the owner, the caller's argument and null.
void *fake_iterate(kro_word, method fn, void *arg)
{
    for (auto it = g_owners.rbegin(); it != g_owners.rend(); ++it)
        if (kro_native::fn_cast<kro_word (*)(t_object *, void *, t_object *)>(fn)(*it, arg, nullptr))
            break;
    return nullptr;
}

// What the fake closeall answers. Anything but 0 stands for a window that refuses to close, so a
// test that changes it has to set it back.
kro_int g_closeall_answer = 0;
// The number is carried in the returned pointer itself, which must not be followed.
void *fake_closeall(kro_word) { return reinterpret_cast<void *>(kro_word(g_closeall_answer)); }

// Makes an object with the attributes the window list asks for. With a null title there is no
// title attribute at all, which is the untitled case. visible is 1 for every owner made here, so
// listed alone decides whether it appears.
t_object *owner_new(const char *title, kro_int listed)
{
    // The class is made and registered on the first call and then shared by the owners of all
    // tests.
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("fakeowner", nullptr, nullptr, kro_int(sizeof(t_fakewind)), nullptr, 0);
        class_obexoffset_set(c, kro_int(offsetof(t_fakewind, obex)));
        class_register(_common_symbols->s_nobox, c);
    }
    auto *o = static_cast<t_object *>(object_alloc(c));
    t_atom a;
    atom_setlong(&a, listed);
    object_addattr(o, attribute_new_atoms("listwindow", gensym("long"), 0, 1, &a));
    atom_setlong(&a, 1);
    object_addattr(o, attribute_new_atoms("visible", gensym("long"), 0, 1, &a));
    if (title) {
        atom_setsym(&a, gensym(title));
        object_addattr(o, attribute_new_atoms("title", gensym("symbol"), 0, 1, &a));
    }
    return o;
}

// While it lives, the window class answers "iterate" and "closeall" from the
// test; its own methods come back after, for the window tests of this program.
class FakeWindowMethods {
public:
    FakeWindowMethods()
    {
        // Makes sure that the window class is registered before it is looked up, so that c_ can be
        // used without a check.
        jwind_initclass();
        c_ = class_findbyname(_common_symbols->s_nobox, _common_symbols->s_jwind);
        // The two methods have to be read before the fakes are added under the same names.
        // Afterwards the lookup would give the fakes, and the destructor would put those back.
        iterate_ = class_method(c_, gensym("iterate"));
        closeall_ = class_method(c_, gensym("closeall"));
        class_addmethod(c_, as_method(fake_iterate), "iterate", A_CANT, 0);
        class_addmethod(c_, as_method(fake_closeall), "closeall", A_CANT, 0);
    }
    ~FakeWindowMethods()
    {
        class_addmethod(c_, iterate_, "iterate", A_CANT, 0);
        class_addmethod(c_, closeall_, "closeall", A_CANT, 0);
    }

private:
    t_class *c_ = nullptr;
    method iterate_ = nullptr;
    method closeall_ = nullptr;
};

TEST_F(JmenuTest, TheWindowMenuListsVisibleListedWindowsByTitle)
{
    // Has to live as long as the owners are listed. When it goes at the end of the test, the
    // window class has its own methods again.
    FakeWindowMethods fake_windows;
    load(R"({"interface": {"commands": [{"message": "window", "label": "W", "enummsg": "listwindows"}],
      "menus": [{"id": "m", "label": "M"}]}})");
    g_owners = {owner_new("b", 1), owner_new("hidden", 0), owner_new(nullptr, 1), owner_new("A", 1)};
    t_object *m = jmenu_lookup(gensym("m"));
    interface_listwindows(m, gensym("window"));
    // The owners reach the list as A, the untitled one, hidden and b, and come out sorted by
    // title. hidden is left out because its listwindow attribute is 0.
    EXPECT_EQ(texts(m), (std::vector<std::string>{"<untitled>", "A", "b"}));
    // Each item remembers the object it was made for. The second item is A, which was put last
    // into g_owners and so has index 3 there.
    EXPECT_EQ(jmenu_items(m)[1]->owner, kro_word(g_owners[3]));
    interface_listwindows(m, gensym("window"));
    for (t_object *o : g_owners)
        object_free(o);
    g_owners.clear();
    // The items still stand for objects that have just been freed. Listing again with no owners
    // has to leave none of them in the menu.
    interface_listwindows(m, gensym("window"));
    EXPECT_TRUE(texts(m).empty());
}

TEST_F(JmenuTest, TheWindowMenuShowsTitlesThatAreNotUtf8Readably)
{
    // Titles made from names another program wrote in Latin-1; the long one
    // is cut before the menu's limit on a whole character.
    FakeWindowMethods fake_windows;
    load(R"({"interface": {"commands": [{"message": "window", "label": "W", "enummsg": "listwindows"}],
      "menus": [{"id": "m", "label": "M"}]}})");
    // The byte e9 is one letter in Latin-1 but two bytes in UTF-8, so the title grows from 400 to
    // 800 bytes before it is cut. A cut between the two bytes of a letter would fail the check for
    // valid text below.
    const std::string long_title(400, '\xe9');
    g_owners = {owner_new("caf\xe9.kropat", 1), owner_new(long_title.c_str(), 1)};
    t_object *m = jmenu_lookup(gensym("m"));
    interface_listwindows(m, gensym("window"));
    std::vector<std::string> got = texts(m);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "caf\u00e9.kropat");
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(got[1].c_str(), int(got[1].size()))) << got[1];
    // Four bytes are two whole letters, which shows that the title was converted and not just
    // shortened.
    EXPECT_EQ(got[1].substr(0, 4), "\u00e9\u00e9");
    for (t_object *o : g_owners)
        object_free(o);
    g_owners.clear();
}

std::vector<std::string> g_alerts;
// Takes the place of the alert window and keeps title and text as one string with a bar between
// them. The third argument is ignored.
void record_alert(const char *title, const char *text, const char *)
{
    g_alerts.push_back(std::string(title) + "|" + text);
}

TEST_F(JmenuTest, QuittingIsRefusedInTheTraceLoopAndByAWindow)
{
    FakeWindowMethods fake_windows;
    t_object *kro = _common_symbols->s_kro->s_thing;
    ASSERT_NE(kro, nullptr);
    shellhooks_table recorder = {record_alert, nullptr, nullptr};
    shellhooks_install(&recorder);
    // Raised only around the call. Quitting must stop at this flag with an alert and leave the
    // quitting attribute at 0.
    g_msg_debug_intraceloop = 1;
    wind_quit();
    g_msg_debug_intraceloop = 0;
    EXPECT_EQ(g_alerts,
              std::vector<std::string>{"Quitting is not possible now|Before you can quit, you need to finish debugging"});
    EXPECT_EQ(object_attr_getlong(kro, _common_symbols->s_quitting), 0);
    // Now a window refuses, through the answer of closeall. The quitting attribute has to be 0
    // again and g_kro_quit unset, so that the program carries on as before.
    g_closeall_answer = 1;
    wind_quit();
    g_closeall_answer = 0;
    EXPECT_EQ(object_attr_getlong(kro, _common_symbols->s_quitting), 0);
    EXPECT_EQ(g_kro_quit, 0);
    // Takes the recorder out again. The table is a local of this test, and alerts of later tests
    // must not end up in g_alerts.
    shellhooks_install(nullptr);
}

}  // namespace
