// tapwindow_test.cpp - the Watchpoints window without a display: its rows,
// their cell texts and menus, the menus' actions, the number badge painted
// into an image, the column widths file and the remembered rectangle.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "inspector/wiretap_internal.h"
#include "kro/attrargs.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jdraw.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchline.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/preferences.h"
#include "kro/qelem.h"
#include "kro/sysmem.h"
#include "kro/sysqelem.h"
#include "kro/textprefs.h"
#include "reference/jed.h"
#include "shell/datavieweditor.h"
#include "shell/jdataview_internal.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/tempdir.h"
#include "patcher/jpatchline_internal.h"
#include "kernel/textprefs_internal.h"
#include "kernel/qelem_internal.h"
#include "obex/dictext_internal.h"
#include "obex/sysqelem_internal.h"
#include "graphics/jdraw_internal.h"

using namespace kro_test;

namespace {

// Runs the Watchpoints window against a small patcher and reads it back through its table. The
// fixture makes the patcher and its boxes, watched_cord() adds a cord with a watchpoint, and
// show() opens the window and fetches the view that the row helpers use, so it must come before
// them. cell() and menu() read a row, while choose() acts on it as a menu pick would. Work the
// window puts off happens only in run_queues(), which lets a test look at the state before and
// after it.
t_symbol *s(const char *text) { return gensym(text); }

class TapWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Preferences go to the temporary folder before any object is made, so the test's files
        // stay out of the user's own settings.
        textpreferences_setfolder(config.path.c_str());
        kro_test_patcher_api_init();
        t_dictionary *d = dictionary_fromtext("@defrect 0. 0. 400. 300. @title doc");
        t_atom a = obj(reinterpret_cast<t_object *>(d));
        patcher = static_cast<t_object *>(object_new_typed(s("nobox"), s("jpatcher"), 1, &a));
        object_free(d);
        ASSERT_NE(patcher, nullptr);
        adder = newobject_sprintf(patcher, "@kroclass newobj @text \"+ 0\" @patching_rect 10. 10. 60. 22.");
        print = newobject_sprintf(patcher, "@kroclass newobj @text print @patching_rect 10. 80. 60. 22.");
        ASSERT_NE(adder, nullptr);
        ASSERT_NE(print, nullptr);
        console_texts();
    }
    void TearDown() override
    {
        // The window goes before the patcher whose cords it lists. The queues then run while the
        // fixture still stands, and the folder is reset last, before the temporary one is deleted.
        close();
        object_free(patcher);
        run_queues();
        // Freeing the latest editor makes another one the latest, until none is left and the loop
        // ends.
        while (t_object *ed = jed_latest())
            object_free(ed);
        textpreferences_setfolder(nullptr);
    }
    // A cord from the adder to a new print box with a watchpoint of the id and flags.
    t_jpatchline *watched_cord(kro_int id, kro_int flags = 1)
    {
        // A print box of its own for the cord keeps two watched cords from joining the same outlet
        // and inlet.
        t_object *to = newobject_sprintf(patcher, "@kroclass newobj @text print @patching_rect 10. 80. 60. 22.");
        // In order: the patcher, the source box and its outlet 0, the target box and its inlet 0.
        std::vector<t_atom> av{obj(patcher), obj(adder), lng(0), obj(to), lng(0)};
        auto *l = static_cast<t_jpatchline *>(
            object_new_typed(s("nobox"), s("jpatchline"), kro_int(av.size()), av.data()));
        // An EXPECT, since a failing ASSERT returns without a value and cannot be used in a
        // function that returns a pointer.
        EXPECT_NE(l, nullptr);
        if (l)
            jpatchline_addwiretap(l, id, flags);
        return l;
    }
    // Opens the window and takes its table.
    void show()
    {
        tapcontroller_show();
        ASSERT_NE(tapcontroller_patcher(), nullptr);
        ASSERT_NE(jpatcher_get_firstview(tapcontroller_patcher()), nullptr);
        dv = tapviewer_dataview();
        ASSERT_NE(dv, nullptr);
    }
    // Frees the window's patcher, as closing the window does.
    void close()
    {
        // With no window there is nothing to free, so TearDown can call this again after a test
        // has closed the window itself.
        if (t_object *p = tapcontroller_patcher())
            object_free(p);
        run_queues();
        // The table belonged to the window, so the pointer is dropped until show() fetches a new
        // one.
        dv = nullptr;
    }
    void *row(kro_int i) { return jdataview_id2row(dv, i); }
    std::string cell(const char *col, kro_int i, kro_int size = 256)
    {
        // Filled with 'x' so that an empty result proves a closing zero was written, as in the
        // call with size 1.
        std::vector<char> text(size_t(size) + 8, 'x');
        jdataview_getcelltext(dv, s(col), row(i), text.data(), size);
        return text.data();
    }
    // Returns the item names and, if asked, appends whether they are enabled. It does not empty
    // the vector first, so a caller that reuses one must clear it between calls. A missing array
    // of flags counts as all disabled.
    std::vector<std::string> menu(const char *col, kro_int i, std::vector<bool> *enabled = nullptr)
    {
        t_atom items[16];
        kro_int count = 16;
        char *on = nullptr;
        jdataview_getcellmenu(dv, s(col), row(i), &count, items, &on);
        std::vector<std::string> out;
        for (kro_int k = 0; k < count; k++) {
            out.push_back(atom_getsym(&items[k])->s_name);
            if (enabled)
                enabled->push_back(on && on[k]);
        }
        // The view allocates the array of flags and the caller has to free it.
        if (on)
            sysmem_freeptr(on);
        return out;
    }
    void choose(const char *col, kro_int i, kro_int index)
    {
        // A menu pick travels as the item's index, not its text.
        t_atom v = lng(index);
        jdataview_setcellvalue(dv, s(col), row(i), 1, &v);
    }
    static void run_queues()
    {
        const double rate = g_kro_flushrate;
        g_kro_flushrate = 0;
        // Several passes over both queues, because a call run from one may put new work in the
        // other. The flush rate is zero only meanwhile and gets its old value back.
        for (int i = 0; i < 20; i++) {
            sysqelem_dequeue();
            sched_dequeue();
        }
        g_kro_flushrate = rate;
    }
    static void send_int(t_jpatchline *l, kro_int n)
    {
        t_atom a = lng(n);
        // Goes straight to the watchpoint and not through the cord, so the value arrives whatever
        // the flags say.
        object_method(l->wiretap, s("monitor"), s("int"), kro_int(1), &a);
    }

    // Declared first, so it is built before the other members and destroyed after them.
    juce::ScopedJuceInitialiser_GUI toolkit;
    TempDir config;
    t_object *patcher = nullptr, *adder = nullptr, *print = nullptr;
    t_jdataview *dv = nullptr;
};

TEST_F(TapWindowTest, WatchpointsMadeWhileClosedGetTheirRowsInIdOrderWhenItOpens)
{
    // Id 5 is made before id 2, yet row 0 must be the cord with id 2. Its flags of 3 are what the
    // action cell returns below.
    t_jpatchline *b = watched_cord(5), *a = watched_cord(2, 3);
    show();
    ASSERT_EQ(jdataview_getnumrows(dv), 2);
    EXPECT_EQ(jdataview_getrowobject(dv, row(0)), row(0));
    struct Case {
        kro_int row;
        const char *col, *text;
    } cases[] = {
        {0, "classname", "+"}, {0, "patchername", "doc"}, {0, "value", ""}, {0, "count", "0"},
        {0, "history", ""},        {0, "number", ""},         {1, "count", "0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cell(c.col, c.row), c.text) << c.col << c.row;
    t_atom v[2];
    // Room for two atoms goes in; the view must set it to the one it filled.
    kro_int n = 2;
    jdataview_getcellvalue(dv, s("action"), row(0), &n, v);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getlong(v), 3);
    EXPECT_EQ(menu("action", 0), (std::vector<std::string>{"none", "watch", "break", "break/watch"}));
    // A watchpoint made while the window is open gets its row at once.
    t_jpatchline *c = watched_cord(0);
    EXPECT_EQ(jdataview_getnumrows(dv), 3);
    // Of the five values, the last shows as the value and the history cell lists the three before
    // it, newest first: 4 3 2. Row 0 is still the cord with id 2, although another row was added.
    for (kro_int i = 1; i <= 5; i++)
        send_int(a, i);
    EXPECT_EQ(cell("value", 0), "5");
    EXPECT_EQ(cell("count", 0), "5");
    EXPECT_EQ(cell("history", 0), "4 3 2");
    // The size includes the closing zero: 1 leaves no room for a character, and 3 turns "doc" into
    // "do".
    EXPECT_EQ(cell("value", 0, 1), "");  // cut to the caller's size
    EXPECT_EQ(cell("patchername", 0, 3), "do");
    object_free(c);  // its row goes with the watchpoint
    EXPECT_EQ(jdataview_getnumrows(dv), 2);
    object_free(b);
    object_free(a);
    EXPECT_EQ(jdataview_getnumrows(dv), 0);
}

TEST_F(TapWindowTest, TheNumberMenuFollowsTheHistoryAndItsItemsAct)
{
    t_jpatchline *l = watched_cord(1);
    show();
    std::vector<bool> on;
    // The last two items need a history and are off while it is empty. The "-" is a separator and
    // is off as well.
    EXPECT_EQ(menu("number", 0, &on),
              (std::vector<std::string>{"Remove Watchpoint", "Show in Patcher", "Reset Count", "-", "Disable History",
                                        "Clear History", "Open History in Text Window"}));
    EXPECT_EQ(on, (std::vector<bool>{true, true, true, false, true, false, false}));  // empty history
    for (kro_int i = 1; i <= 3; i++)
        send_int(l, i);
    on.clear();
    menu("number", 0, &on);
    EXPECT_TRUE(on[5] && on[6]);

    // Only the count goes to zero; the recorded values stay, as the text window further down
    // shows.
    choose("number", 0, 2);  // Reset Count
    EXPECT_EQ(cell("count", 0), "0");
    choose("number", 0, 4);  // Disable History
    EXPECT_EQ(menu("number", 0)[4], "Enable History");
    // With the history off, 4 becomes the value but is not recorded. The cell leaves out the
    // newest recorded value, 3, and so shows "2 1".
    send_int(l, 4);
    EXPECT_EQ(cell("history", 0), "2 1");  // 4 went only to the last message
    EXPECT_EQ(cell("value", 0), "4");

    choose("number", 0, 6);  // the whole history in a text window
    t_object *ed = jed_latest();
    ASSERT_NE(ed, nullptr);
    EXPECT_EQ(object_attr_getsym(ed, s("title")), s("Wiretap History (+)"));
    // Oldest first here, the reverse of the cell, and with the 3 that the cell leaves out.
    EXPECT_STREQ(static_cast<const char *>(object_method(ed, s("gettext"))), "1 2 3");
    EXPECT_EQ(object_attr_getchar(ed, s("dirty")), 0);

    choose("number", 0, 5);  // Clear History
    on.clear();
    menu("number", 0, &on);
    EXPECT_FALSE(on[5] || on[6]);
    choose("number", 0, 6);  // nothing to open
    // The latest editor is still the earlier one, so no second window was made for the empty
    // history.
    EXPECT_EQ(jed_latest(), ed);
}

TEST_F(TapWindowTest, ActionNoneKeepsTheRowAndRemoveWaitsForTheQueueAndLooksTheWatchpointUp)
{
    t_jpatchline *l = watched_cord(3, 3), *other = watched_cord(4);
    show();
    // Action 0 clears the flags but leaves the watchpoint on its cord, so both rows remain.
    choose("action", 0, 0);
    EXPECT_EQ(jdataview_getnumrows(dv), 2);
    ASSERT_NE(l->wiretap, nullptr);
    EXPECT_EQ(wiretap_getflags(l->wiretap), 0);
    choose("action", 0, 9);  // outside 0..3: only a redraw
    EXPECT_EQ(wiretap_getflags(l->wiretap), 0);

    // The pick only queues the removal, so cord and row are unchanged until the queues run.
    choose("number", 0, 0);  // Remove Watchpoint: after the current event
    EXPECT_NE(l->wiretap, nullptr);
    EXPECT_EQ(jdataview_getnumrows(dv), 2);
    run_queues();
    EXPECT_EQ(l->wiretap, nullptr);
    EXPECT_EQ(jdataview_getnumrows(dv), 1);

    // A watchpoint removed before the deferred call runs is left alone.
    choose("number", 0, 0);
    // Row 0 is now the other cord, and its removal is already queued. The new watchpoint has the
    // same id 4, so a lookup by id would remove it; the lookup by registered name finds nothing
    // and it survives.
    jpatchline_removewiretap(other);
    jpatchline_addwiretap(other, 4, 1);  // a new one: another registered name
    run_queues();
    EXPECT_NE(other->wiretap, nullptr);
    EXPECT_EQ(jdataview_getnumrows(dv), 1);
}

TEST_F(TapWindowTest, TheConnectionCallsTheWatchpointOnlyWhileItWatches)
{
    t_jpatchline *l = watched_cord(1, 0);
    // With flags 0 the 5 passes through the cord uncounted. After the change to 1, the 6 and the
    // 0.1 are counted, giving 2 and the text "6 0.1".
    outlet_int(static_cast<t_outlet *>(l->outlet), 5);
    EXPECT_EQ(wiretap_getcount(l->wiretap), 0);
    wiretap_changeflags(l->wiretap, 1);
    outlet_int(static_cast<t_outlet *>(l->outlet), 6);
    outlet_float(static_cast<t_outlet *>(l->outlet), 0.1);
    EXPECT_EQ(wiretap_getcount(l->wiretap), 2);
    kro_int n = 0;
    char *text = wiretap_wholetext(l->wiretap, &n);
    EXPECT_STREQ(text, "6 0.1");
    // The text is allocated for the caller, who frees it.
    sysmem_freeptr(text);
}

TEST_F(TapWindowTest, TheBadgeIsACircleInTheFlagsColourWithTheIdOnIt)
{
    // With flags 3 the dot is the ring's colour moved 68 percent towards the colour of flags 2:
    // its green goes from 0.631 to about 0.389. The other cases leave the dot empty, as it is
    // checked for flags 3 alone.
    struct Case {
        kro_int flags;
        juce::Colour ring, dot;
    } cases[] = {
        {3, juce::Colour::fromFloatRGBA(0.921569f, 0.631373f, 0.345098f, 1.0f),
         juce::Colour::fromFloatRGBA(0.921569f, 0.631373f, 0.345098f, 1.0f)
             .interpolatedWith(juce::Colour::fromFloatRGBA(0.866667f, 0.274510f, 0.321569f, 1.0f), 0.68f)},
        {2, juce::Colour::fromFloatRGBA(0.866667f, 0.274510f, 0.321569f, 1.0f), {}},
        {0, juce::Colour::fromFloatRGBA(0.8f, 0.858824f, 0.8f, 1.0f), {}},
    };
    // Allows 3 steps of 255 for a channel, enough for rounding in the drawing.
    auto near = [](juce::Colour a, juce::Colour b) {
        return std::abs(a.getRed() - b.getRed()) <= 3 && std::abs(a.getGreen() - b.getGreen()) <= 3 &&
               std::abs(a.getBlue() - b.getBlue()) <= 3;
    };
    for (const Case &c : cases) {
        juce::Image image(juce::Image::RGB, 22, 22, true);
        {
            // The inner block ends the drawing before pixels are read: first the jgraphics that
            // wraps g, then g itself.
            juce::Graphics g(image);
            g.fillAll(juce::Colours::white);
            t_jgraphics *jg = jgraphics_create_internal(&g, nullptr, 22, 22);
            tapviewer_paintbadge(jg, 22, c.flags, 7);
            jgraphics_destroy(jg);
        }
        EXPECT_TRUE(near(image.getPixelAt(4, 11), c.ring)) << c.flags;    // the ring, left of the dot
        EXPECT_EQ(image.getPixelAt(2, 2), juce::Colours::white) << c.flags;  // outside the circle
        if (c.flags == 3) {
            EXPECT_TRUE(near(image.getPixelAt(7, 9), c.dot)) << image.getPixelAt(7, 9).toDisplayString(false);
        }
        // The id's ink: white on a set badge, black on a plain one.
        bool white = false, black = false;
        // Looks for ink anywhere in the middle of the badge, so the test does not depend on the
        // font's exact shapes. It stays inside the circle because the page around it is white and
        // would count as ink.
        for (int y = 4; y < 18; y++)
            for (int x = 7; x < 16; x++) {
                const juce::Colour p = image.getPixelAt(x, y);
                // The plain badge has a brightness of about 0.86 and the ring of flags 3 about
                // 0.92, so neither passes for white or black ink.
                white |= p.getBrightness() > 0.97f;
                black |= p.getBrightness() < 0.2f;
            }
        EXPECT_EQ(white, c.flags != 0) << c.flags;
        EXPECT_EQ(black, c.flags == 0) << c.flags;
    }
}

TEST_F(TapWindowTest, ClosingWritesTheColumnWidthsAndReopeningKeepsThemAndTheRectangle)
{
    watched_cord(1);
    show();
    jcolumn_setwidth(jdataview_getnamedcolumn(dv, s("history")), 200);
    // Closes through the view as a user would, and close() then frees the patcher if it is still
    // there. The width of 200 can only come back from what was stored, since show() makes a new
    // table.
    object_method(jpatcher_get_firstview(tapcontroller_patcher()), s("close"));
    run_queues();
    close();
    EXPECT_TRUE(std::filesystem::exists(config.path + "/kroplay/tapwindow.kropref"));
    show();
    EXPECT_EQ(jcolumn_getwidth(jdataview_getnamedcolumn(dv, s("history"))), 200);
    // The watchpoint lives on its cord, so it outlasts the window and gets its row again.
    EXPECT_EQ(jdataview_getnumrows(dv), 1);
}

TEST_F(TapWindowTest, TheRectanglePreferenceTakesFourNumbersOrNothing)
{
    // Only the first list has four numbers; the others are one short or have a symbol among them.
    std::vector<t_atom> four{flt(10), flt(20), flt(300), flt(250.25)}, three{flt(1), flt(2), flt(3)},
        words{flt(1), sym("a"), flt(3), flt(4)};
    preferences_setatoms(s("tapwindow_rect"), kro_int(four.size()), four.data());
    preferences_setatoms(s("tapwindow_rect"), kro_int(three.size()), three.data());
    preferences_setatoms(s("tapwindow_rect"), kro_int(words.size()), words.data());
    kro_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(preferences_getatoms(s("tapwindow_rect"), &ac, &av), 0);
    ASSERT_EQ(ac, 4);
    // Still the 10 of the first list and not the 1 that starts the other two, so both were
    // refused. The fraction in 250.25 is kept too.
    EXPECT_EQ(atom_getfloat(av), 10);
    EXPECT_EQ(atom_getfloat(av + 3), 250.25);
    // The getter allocated this array, and the caller frees it.
    sysmem_freeptr(av);
    // Puts another valid rectangle in place of the tested one.
    std::vector<t_atom> back{flt(300), flt(100), flt(380), flt(400)};
    preferences_setatoms(s("tapwindow_rect"), 4, back.data());
}

TEST_F(TapWindowTest, TheSymbolTapcontrollerShowOpensTheWindow)
{
    // The symbol's s_thing holds a function's address, so it is cast by way of an integer to a
    // function pointer before the call.
    auto *show_fn = reinterpret_cast<void (*)(void)>(reinterpret_cast<kro_word>(s("tapcontroller_show")->s_thing));
    ASSERT_NE(show_fn, nullptr);
    show_fn();
    ASSERT_NE(tapcontroller_patcher(), nullptr);
    EXPECT_EQ(jpatcher_get_title(tapcontroller_patcher()), s("Watchpoints"));
    // No cord was made here, so the window also opens with no watchpoints at all.
    EXPECT_EQ(wiretap_count(), 0);
}

}  // namespace
