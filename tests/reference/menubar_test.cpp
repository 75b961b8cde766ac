// menubar_test.cpp - the menubar object: menus and outlets, the script and
// its errors, item marks, the standard commands redirected to outlets,
// installing and restoring the bar, saving and editing the script.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/binbuf.h"
#include "kro/objmethod.h"
#include "kro/outlet.h"
#include "kro/sysmem.h"
#include "objects/menubar.h"
#include "reference/jdialog.h"
#include "shell/sysmenu.h"
#include "support/atoms.h"
#include "support/kernel_env.h"
#include "support/sink.h"
#include "kernel/binbuf_internal.h"

namespace {

using namespace kro_test;

// Drives menubar objects by message and checks what comes out: console lines, outlet output, the
// current system bar and the script that save writes. A script is sent as a run of messages from
// "about" to "end"; after that "int 1" installs the bar and "int 0" or "stop" restores the earlier
// one. The helpers cover the two indirect routes: one sends to whatever object is bound to the
// symbol "menubar", the other turns the saved binbuf into a list of lines to compare. The bar and
// the dialog handler are global state, so the tests that set them put them back to null.
class MenubarTest : public SinkTest {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        menubar_initclass();
        SinkTest::SetUp();
    }

    // Sends a message to the receiver bound to "menubar", as a menu command does.
    static void command(const char *name, kro_int arg = 1)
    {
        send(gensym("menubar")->s_thing, 0, name, {lng(arg)});
    }

    // The script lines save writes.
    static std::vector<std::string> saved(t_object *x)
    {
        t_binbuf *b = binbuf_new();
        object_method(x, gensym("save"), b);
        t_handle h = sysmem_newhandle(0);
        kro_int length = 0;
        binbuf_totext(b, h, &length);
        // The text is copied by its reported length, not up to a terminator, and before the handle
        // that holds it is freed.
        std::string text(*h, size_t(length));
        sysmem_freehandle(h);
        binbuf_free(b);
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find(';', at);
            // The newline left after the last semicolon has no semicolon of its own, so it ends
            // the loop here instead of adding an empty line.
            if (end == std::string::npos)
                break;
            std::string line = text.substr(at, end - at);
            line.erase(0, line.find_first_not_of(" \n"));
            lines.push_back(line);
            at = end + 1;
        }
        return lines;
    }
};

TEST_F(MenubarTest, NumberOfMenusIsHeldWithinFourAndSixtyFour)
{
    struct Case {
        kro_int asked, outlets;
    };
    // Requests are clamped, not refused: 2 becomes 4 and 100 becomes 64, while 6 passes unchanged.
    // There is one outlet for each menu.
    for (const Case &c : {Case{2, 4}, Case{6, 6}, Case{100, 64}}) {
        t_object *x = make("menubar", {lng(c.asked)}, false);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(outlet_count(x), c.outlets) << c.asked;
    }
    t_object *x = make("menubar", {lng(5)}, false);
    EXPECT_EQ(assist(x, 2, 1), "File Menu Item Index Chosen");
    // Outlet indexes count from 0 and menu numbers from 1, so index 4 is menu 5.
    EXPECT_EQ(assist(x, 2, 4), "Menu 5 Item Index Chosen");
    EXPECT_EQ(assist(x, 1, 0), "1 Enables Menus, 0 Disables Menus");
}

TEST_F(MenubarTest, ScriptErrors)
{
    t_object *x = make("menubar", {lng(6)});
    struct Case {
        const char *selector;
        std::vector<t_atom> atoms;
        const char *line;
    };
    // The order matters, because all the cases go to one object and build on its state. "file"
    // fails first since no script is open, the valid "about" opens one, and "end" closes it before
    // "append" is tried. With six menus, 6 is in range but was never given a title, while 9 is out
    // of range.
    const Case cases[] = {
        {"file", {lng(1), sym("a")}, "file: not reading a script"},
        {"about", {}, "about: bad or missing arguments"},
        {"about", {sym("My"), sym("App")}, nullptr},
        {"menutitle", {lng(4), sym("x")}, "menutitle: index must be >= 5 (was 4)"},
        {"menutitle", {lng(7), sym("x")}, "menutitle: index must be <= 6 (was 7)"},
        {"item", {lng(5), lng(1), sym("a")}, "item: menu 5 not initialized with menutitle message"},
        {"item", {lng(3), lng(1), sym("a")}, "item: 3 illegal as item number"},
        {"file", {sym("a")}, "file: bad or missing arguments"},
        {"end", {}, nullptr},
        {"append", {lng(6), lng(1), sym("a")}, "append: menu 6 not initialized"},
        {"append", {lng(9), lng(1), sym("a")}, "append: 9 illegal as item number"},
    };
    for (const Case &c : cases) {
        send(x, 0, c.selector, c.atoms);
        // A null line means the message must print nothing.
        EXPECT_EQ(console_texts(), c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{})
            << c.selector;
    }
}

TEST_F(MenubarTest, SavesItsScriptWithItemMarks)
{
    t_object *x = make("menubar", {lng(5), lng(1)});
    send(x, 0, "about", {sym("About"), sym("Me")});
    send(x, 0, "saveas", {lng(4)});
    send(x, 0, "file", {lng(1), sym("(Quit/Q")});
    send(x, 0, "edit", {lng(2), sym("Tidy")});
    send(x, 0, "menutitle", {lng(5), sym("Tools")});
    send(x, 0, "item", {lng(5), lng(1), sym("Run/R")});
    send(x, 0, "end");
    // "end" must leave #X unbound, or later #X lines would still reach this menubar.
    EXPECT_EQ(gensym("#X")->s_thing, nullptr);
    // "closeitem" was never sent; save writes it anyway, without a number. Marks such as "(" and
    // "/Q" come back exactly as typed.
    EXPECT_EQ(saved(x), (std::vector<std::string>{"#N menubar 5 1", "#X about About Me", "#X saveas 4",
                                                  "#X closeitem", "#X file 1 (Quit/Q", "#X edit 2 Tidy",
                                                  "#X menutitle 5 Tools", "#X item 5 1 Run/R", "#X end"}));
    EXPECT_EQ(console_texts(), std::vector<std::string>{});
}

TEST_F(MenubarTest, StandardCommandsGoToTheFileMenusOutlet)
{
    t_object *x = make("menubar");
    send(x, 0, "about", {sym("A")});
    send(x, 0, "saveas", {lng(4)});
    send(x, 0, "newitem", {lng(7)});
    send(x, 0, "end");
    command("customsave");  // not installed: nothing hears it
    EXPECT_EQ(taken(), std::vector<std::string>{});
    send(x, 0, "int", {lng(1)});
    EXPECT_EQ(menubar_installed(x), 1);
    for (const char *name : {"customsave", "customsaveas", "customnew", "customabout", "customclose"})
        command(name);
    // Five commands give four outputs: "customclose" is silent, as no close item number was set. 4
    // and 7 are the numbers given to "saveas" and "newitem"; 3 arrives without any message having
    // set it.
    EXPECT_EQ(taken(), (std::vector<std::string>{"1: int 3", "1: int 4", "1: int 7", "0: int 1"}));
    command("backtokro");  // restores later, on the low-priority queue
    EXPECT_EQ(menubar_installed(x), 1);
    // "stop" restores before it returns, without waiting for the queue.
    send(x, 0, "stop");
    EXPECT_EQ(menubar_installed(x), 0);
}

TEST_F(MenubarTest, InstallingAndRestoringSwapTheBar)
{
    // Only the address of this variable matters: it stands in for an earlier bar that can be
    // recognised when it is restored.
    int before = 0;
    sysmenu_setbar(&before);
    t_object *x = make("menubar");
    send(x, 0, "int", {lng(1)});
    EXPECT_NE(sysmenu_getbar(), &before);
    // If the second install saved the current bar again, the menubar's own bar would replace the
    // remembered one and the next restore would not bring back &before.
    send(x, 0, "int", {lng(1)});  // already installed: nothing
    send(x, 0, "int", {lng(0)});
    EXPECT_EQ(sysmenu_getbar(), &before);
    send(x, 0, "int", {lng(1)});
    drop(x);  // freeing an installed menubar restores first
    EXPECT_EQ(sysmenu_getbar(), &before);
    // The global pointer must not outlive the local variable it points to.
    sysmenu_setbar(nullptr);
}

// "dblclick" from code (a double click on the box) and as a typed message.
TEST_F(MenubarTest, EditingTheScriptReplacesIt)
{
    const std::function<void(t_object *)> senders[] = {
        [](t_object *x) { object_method(x, gensym("dblclick")); },
        [](t_object *x) { EXPECT_EQ(object_method_typed(x, gensym("dblclick"), 0, nullptr, nullptr), 0); },
    };
    for (const auto &send_dblclick : senders) {
        t_object *x = make("menubar", {lng(5)});
        send(x, 0, "about", {sym("Old")});
        send(x, 0, "file", {lng(1), sym("Gone")});
        send(x, 0, "end");
        send_dblclick(x);  // no editor: cancelled, nothing changes
        // Element 0 is the "#N menubar" line, so the script proper starts at 1.
        EXPECT_EQ(saved(x)[1], "#X about Old");
        // Static because the handler below captures nothing and could not reach an ordinary local.
        // It also survives from one round to the next, hence the clear.
        static std::string s_seen;
        s_seen.clear();
        jdialog_install([](t_object *, const char *title, const char *text, std::string *edited) -> kro_int {
            s_seen = std::string(title) + "|" + text;
            *edited = "#X about New;\n#X menutitle 5 Tools;\n#X item 5 2 Go;\n#X end;\n";
            // Returning 0 accepts the edited text, which then replaces the script.
            return 0;
        });
        send_dblclick(x);
        // Removed before the next round, whose first double click relies on there being no editor.
        jdialog_install(nullptr);
        EXPECT_EQ(s_seen.substr(0, 28), "menubar script|#X about Old;");
        // The old "file" item is gone, so the new text replaces the script and is not merged into
        // it. The "#N" line was not part of the edited text and keeps its 5 menus; the omitted
        // second argument is saved as 0.
        EXPECT_EQ(saved(x), (std::vector<std::string>{"#N menubar 5 0", "#X about New", "#X closeitem",
                                                      "#X menutitle 5 Tools", "#X item 5 2 Go", "#X end"}));
    }
}

}  // namespace
