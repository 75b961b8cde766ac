// krowindow_test.cpp - the console: texts posted into the ring become rows of
// its table, joined by their flags; rows are coloured by kind, batched,
// sorted, saved as text, and forget freed objects.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/console.h"
#include "kro/jpatcher.h"
#include "kro/linklist.h"
#include "kro/msgdebug.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysqelem.h"
#include "kro/tick.h"
#include "shell/datavieweditor.h"
#include "shell/jdataview_internal.h"
#include "shell/kroviewer.h"
#include "shell/krowindow.h"
#include "support/console.h"
#include "support/consolewindow.h"
#include "support/kernel_env.h"
#include "support/tempfolder.h"
#include "kernel/tick_internal.h"
#include "files/loader_internal.h"
#include "files/workgate.h"

namespace {

// A view that only keeps a selection.
class SelectionOnly : public JDataViewComponent {
public:
    std::vector<kro_int> selection;
    void patchervis(t_object *) override {}
    void patcherinvis() override {}
    t_object *patcherView() const override { return nullptr; }
    void handleNotification(const t_jdv_notifier &) override {}
    std::vector<kro_int> selectedRows() const override { return selection; }
    void selectRange(kro_int first, kro_int last) override
    {
        selection.clear();
        for (kro_int i = first; i <= last; i++)
            selection.push_back(i);
    }
    std::vector<kro_int> headerColumns() const override { return {}; }
    kro_int headerWidth(kro_int) const override { return 0; }
    kro_int sortColumn() const override { return 0; }
    void setScrollVisible(bool, bool) override {}
    void setScrollRange(bool, double, double) override {}
    bool getScrollValues(bool, double *, double *, double *, double *) const override { return false; }
    void forceCellVisible(kro_int, kro_int) override {}
    void deferredSetup() override {}
    void cellEditorCommand(int) override {}
    bool cellEditorHasSelection(bool) const override { return false; }
};

using ConsoleWindowTest = kro_test::ConsoleWindowFixture;

TEST_F(ConsoleWindowTest, APartialLineIsJoinedWithTheNextTextOfItsObject)
{
    object_poststring(a, 0, 2, "a");
    object_poststring(a, 0, 6, "b");
    jkrowindow_qfn(console);
    EXPECT_EQ(rows(), std::vector<std::string>{"linklist|a b"});
    EXPECT_EQ(postrow_getobject(row(0)), a);
}

TEST_F(ConsoleWindowTest, AnotherObjectsNewRowFinishesThePendingLineUnderItsOwner)
{
    object_poststring(a, 0, 2, "x");
    object_poststring(b, 0, 9, "");
    jkrowindow_qfn(console);
    ASSERT_EQ(jdataview_getnumrows(dv), 1);
    EXPECT_STREQ(postrow_gettext(row(0)), "x");
    EXPECT_EQ(postrow_getobject(row(0)), a);
}

TEST_F(ConsoleWindowTest, AJoinedLineIsCutAt2049Characters)
{
    std::string part(2000, 'y');
    object_poststring(a, 0, 2, part.c_str());
    object_poststring(a, 0, 6, part.c_str());
    jkrowindow_qfn(console);
    ASSERT_EQ(jdataview_getnumrows(dv), 1);
    EXPECT_EQ(strlen(postrow_gettext(row(0))), 2049u);
}

TEST_F(ConsoleWindowTest, WholeLinesBecomeRowsInPostingOrderWithTheirKinds)
{
    post("one");
    object_error(a, "two");
    object_warn(a, "three");
    jkrowindow_qfn(console);
    EXPECT_EQ(rows(), (std::vector<std::string>{"|one", "linklist|two", "linklist|three"}));
    EXPECT_EQ(postrow_getkind(row(1)), 1);
    EXPECT_EQ(postrow_getkind(row(2)), 2);
}

TEST_F(ConsoleWindowTest, AFloodFillsTheRingThenOneErrorRowFollowsOnTheNextFlush)
{
    for (size_t i = 0; i <= CONSOLEQUEUE_MAXLINES; i++)  // the last one is lost
        post("line");
    jkrowindow_qfn(console);  // takes 10,000 entries, no more
    EXPECT_EQ(jdataview_getnumrows(dv), kro_int(CONSOLEQUEUE_MAXLINES));
    EXPECT_EQ(consolequeue_pending(), 1u);  // the truncation error waits for the next run
    jkrowindow_qfn(console);
    ASSERT_EQ(jdataview_getnumrows(dv), kro_int(CONSOLEQUEUE_MAXLINES) + 1);
    t_postrow *last = row(jdataview_getnumrows(dv) - 1);
    EXPECT_EQ(postrow_getkind(last), 1);
    EXPECT_STREQ(postrow_gettext(last),
                 "Too many lines (> 10000) were posted to the Kro Window at once; output truncated.");
}

TEST_F(ConsoleWindowTest, WhileTracingLinesReachTheTableDuringTheDebuggersPause)
{
    // The debugger holds a message: the tick leaves the low-priority queue
    // alone and runs only the paced system queue, which the flush rides on.
    const double rate = g_kro_flushrate;
    g_kro_flushrate = -1;  // the paced queue runs on every tick
    g_kro_trace = 1;
    g_msg_debug_intraceloop = 1;
    post("held");
    kro_tick();
    const std::vector<std::string> shown = rows();
    g_msg_debug_intraceloop = 0;
    g_kro_trace = 0;
    kro_tick();  // whatever waited on the low-priority queue runs now
    g_kro_flushrate = rate;
    EXPECT_EQ(shown, std::vector<std::string>{"|held"});
    EXPECT_EQ(rows(), std::vector<std::string>{"|held"});
}

TEST_F(ConsoleWindowTest, RowsForgetTheirObjectWhenItIsFreedAlsoBeforeTheFlush)
{
    object_post(a, "kept");
    object_free(a);  // freed while its text waits in the ring
    a = nullptr;
    object_post(b, "shown");
    jkrowindow_qfn(console);
    ASSERT_EQ(jdataview_getnumrows(dv), 2);
    EXPECT_EQ(postrow_getobject(row(0)), nullptr);
    EXPECT_STREQ(postrow_getname(row(0))->s_name, "linklist");  // the name stays
    EXPECT_EQ(postrow_getobject(row(1)), b);
    object_free(b);
    b = nullptr;
    EXPECT_EQ(postrow_getobject(row(1)), nullptr);
}

TEST_F(ConsoleWindowTest, RowsAreColouredByKindAndDarkenedOnOddLinesExceptPosts)
{
    t_postrow *error = kroviewer_addrow(nullptr, nullptr, gensym(""), "e", 1);
    t_postrow *plain = kroviewer_addrow(nullptr, nullptr, gensym(""), "p", 0);
    t_jrgba c;
    jdataview_getrowcolor(dv, error, 1, &c);
    EXPECT_DOUBLE_EQ(c.red, 1 / 1.07);
    EXPECT_DOUBLE_EQ(c.green, 0.75 / 1.07);
    EXPECT_DOUBLE_EQ(c.blue, 0.74 / 1.07);
    EXPECT_DOUBLE_EQ(c.alpha, 1);
    jdataview_getrowcolor(dv, plain, 1, &c);
    EXPECT_EQ(c.red, 0.96);
    EXPECT_EQ(c.green, 0.96);
    EXPECT_EQ(c.blue, 0.96);
    jdataview_getrowcolor(dv, plain, 0, &c);
    EXPECT_EQ(c.red, 1);
    kroviewer_flushrows(nullptr, 1);
}

TEST_F(ConsoleWindowTest, TheHundredTwentyEighthRowHandsTheWholeBatchOver)
{
    for (int i = 0; i < KROVIEWER_BATCH - 1; i++)
        kroviewer_addrow(nullptr, nullptr, gensym(""), "r", 0);
    EXPECT_EQ(jdataview_getnumrows(dv), 0);
    kroviewer_addrow(nullptr, nullptr, gensym(""), "r", 0);
    EXPECT_EQ(jdataview_getnumrows(dv), KROVIEWER_BATCH);
    EXPECT_EQ(kroviewer_batchcount(kroviewer_instance()), 0);
}

TEST_F(ConsoleWindowTest, SortByTimeAfterClearingSomeRowsKeepsPostingOrder)
{
    SelectionOnly view;
    jdataview_attachcomponent(dv, &view);
    for (const char *t : {"c", "a", "b", "d"})
        post("%s", t);
    jkrowindow_qfn(console);
    jdataview_sort(dv, gensym("message"), 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"|a", "|b", "|c", "|d"}));
    view.selectRange(1, 1);
    EXPECT_EQ(jkrowindow_commandenabled(console, gensym("clr")), 1);
    EXPECT_EQ(jkrowindow_command(console, gensym("clr")), 1);
    EXPECT_EQ(jkrowindow_command(console, gensym("sortbytime")), 1);
    EXPECT_EQ(rows(), (std::vector<std::string>{"|c", "|a", "|d"}));
    EXPECT_EQ(jkrowindow_commandenabled(console, gensym("clr")), 0);
    jdataview_detachcomponent(dv, &view);
}

// Rows deleted from the table are freed by the console's commands (and by
// kroviewer_freedeletedrows), except the row a line still continues and rows
// waiting in the batch.
TEST_F(ConsoleWindowTest, DeletedRowsAreFreedButTheRowALineContinuesStays)
{
    kroviewer_freedeletedrows(nullptr, nullptr);  // rows earlier tests cleared
    for (int i = 0; i < 3; i++)
        kroviewer_addrow(nullptr, nullptr, gensym(""), "r", 0);
    kroviewer_flushrows(nullptr, 1);
    t_postrow *waiting = kroviewer_addrow(nullptr, nullptr, gensym(""), "w", 0);
    t_postrow *kept = row(0);
    jdataview_clear(dv);
    EXPECT_EQ(kroviewer_freedeletedrows(nullptr, kept), 2);
    EXPECT_EQ(kroviewer_freedeletedrows(nullptr, kept), 0);
    EXPECT_STREQ(postrow_gettext(kept), "r");
    kroviewer_flushrows(nullptr, 1);
    EXPECT_EQ(row(0), waiting);
    jdataview_clear(dv);

    SelectionOnly view;
    jdataview_attachcomponent(dv, &view);
    object_poststring(a, 0, 6, "part");  // a row that the next text of a continues
    jkrowindow_qfn(console);
    t_postrow *current = jkrowindow_currentrow(console);
    ASSERT_NE(current, nullptr);
    view.selectRange(0, jdataview_getnumrows(dv) - 1);
    EXPECT_EQ(jkrowindow_command(console, gensym("kroclearall")), 1);
    EXPECT_EQ(jdataview_getnumrows(dv), 0);
    EXPECT_EQ(kroviewer_freedeletedrows(nullptr, current), 0);  // the command freed the rest
    object_poststring(a, 0, 6, "end");
    jkrowindow_qfn(console);
    EXPECT_STREQ(postrow_gettext(current), "part end");
    jdataview_detachcomponent(dv, &view);
}

// "reveal" and "dialog" act on the object of the one selected row, while it
// lives; without a selected row they are not handled.
TEST_F(ConsoleWindowTest, RevealAndDialogNeedOneSelectedRowWhoseObjectLives)
{
    SelectionOnly view;
    jdataview_attachcomponent(dv, &view);
    object_post(a, "from a");
    object_post(b, "from b");
    jkrowindow_qfn(console);
    const struct {
        std::vector<kro_int> selected;
        bool freeFirst;
        kro_int enabled, result;
    } cases[] = {
        {{}, false, 0, -1},
        {{0}, false, 1, 1},
        {{0, 1}, false, 0, 1},
        {{0}, true, 0, 1},
    };
    for (const auto &c : cases) {
        view.selection = c.selected;
        if (c.freeFirst) {
            object_free(a);
            a = nullptr;
        }
        for (const char *command : {"reveal", "dialog"}) {
            EXPECT_EQ(jkrowindow_commandenabled(console, gensym(command)), c.enabled) << command;
            EXPECT_EQ(jkrowindow_command(console, gensym(command)), c.result) << command;
        }
    }
    // The view's menus reach the commands as the console's messages.
    view.selection = {1};
    t_atom rv;
    atom_setlong(&rv, 0);
    EXPECT_EQ(object_method_typed(console, gensym("selectall"), 0, nullptr, &rv), 0);
    EXPECT_EQ(atom_getlong(&rv), 1);
    EXPECT_EQ(view.selection, (std::vector<kro_int>{0, 1}));
    jdataview_detachcomponent(dv, &view);
}

TEST_F(ConsoleWindowTest, SaveToWritesVisibleCellsJoinedAndEndedByCarriageReturns)
{
    t_object *print = a;
    object_post(print, "hi");
    post("plain");
    jkrowindow_qfn(console);
    ASSERT_EQ(jkrowindow_saveto(console, "console.txt", path_), 0);
    EXPECT_EQ(read("console.txt"), "linklist: hi\rplain\r");
}

// A document's own work (here its load, from another folder) saves no
// console: the save is refused with the gate's line and writes nothing.
TEST_F(ConsoleWindowTest, SaveToDuringADocumentsLoadWritesNothing)
{
    kro_test::TempDir document;
    const int8_t nested = lowload_preload(id_of(document.path));
    const kro_int err = jkrowindow_saveto(console, "console.txt", path_);
    lowload_postload(nested);
    EXPECT_NE(err, 0);
    EXPECT_FALSE(std::filesystem::exists(at("console.txt")));
    const std::vector<std::string> lines = kro_test::console_texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), workgate_refusal("write", at("console.txt"), "written", "loading", ""));
}

TEST_F(ConsoleWindowTest, SaveToAFileThatCannotBeMadeAnswersNonZeroWithAnError)
{
    EXPECT_NE(jkrowindow_saveto(console, "no/such/folder.txt", path_), 0);
    std::vector<std::string> lines = kro_test::console_texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("saveto"), std::string::npos);
}

}  // namespace

namespace {

// The console font: with the console the table takes name, size and the row
// height of the font; through the preferences only the stored values change.
TEST_F(ConsoleWindowTest, FontGoesToTheTableAndPreferencesKeepItForLater)
{
    const kro_int before = jdataview_getheight(dv);
    jkrowindow_setfont(console, gensym("DejaVu Sans"), 24);
    EXPECT_EQ(jdataview_getfontname(dv), gensym("DejaVu Sans"));
    EXPECT_EQ(jdataview_getfontsize(dv), 24);
    EXPECT_GT(jdataview_getheight(dv), before);
    EXPECT_EQ(preferences_getsym(gensym("krowindow_fontname")), gensym("DejaVu Sans"));
    EXPECT_EQ(preferences_getlong(gensym("krowindow_fontsize")), 24);

    preferences_setlong(gensym("krowindow_fontsize"), 9);
    EXPECT_EQ(jkrowindow_getfontsize(), 9);
    EXPECT_EQ(jdataview_getfontsize(dv), 24);  // the shown table keeps its font

    t_atom rect[4];
    for (int i = 0; i < 4; i++)
        atom_setfloat(rect + i, 10.25 * (i + 1));
    preferences_setatoms(gensym("krowindow_rect"), 4, rect);
    double got[4];
    jkrowindow_getrect(got);
    EXPECT_EQ(got[3], 41.0);
    const double defaults[4] = {730, 100, 475, 480};
    for (int i = 0; i < 4; i++)
        atom_setfloat(rect + i, defaults[i]);
    preferences_setatoms(gensym("krowindow_rect"), 4, rect);
    jkrowindow_setfont(console, gensym("Arial"), 12);
}

}  // namespace
