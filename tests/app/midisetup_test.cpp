// midisetup_test.cpp - the MIDI setup window without a display, over the
// MIDI system with the loopback driver (ports loop1 and loop2 each way): the
// locked patcher "MIDI Setup" with its one table box, a row per port inputs
// first, the cells' texts, values, menus, components, colours and styles, the
// choices written into the port records, autosetup and deleted ports seen by
// the open window, and the rectangle it remembers when closed.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/machoglue.h"
#include "inspector/jmidisetup.h"
#include "kernel/workorigin.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/dispatch.h"
#include "kro/jbox.h"
#include "kro/jdataview.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/sysqelem.h"
#include "kro/textprefs.h"
#include "midi/sysmidi.h"
#include "midistage.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "kernel/qelem_internal.h"
#include "obex/sysqelem_internal.h"

namespace fs = std::filesystem;
using kro_test::lng;
using kro_test::sym;

namespace {

// The MIDI system of the stage; taken down at the end, after the window that
// shows its ports.
class MidiSetupWindow : public ::testing::Test, protected kro_test::MidiStage {
protected:
    void SetUp() override { stage_up(); }
    void TearDown() override
    {
        close_setup();  // before the ports it shows go
        stage_down();
    }
    static void close_setup();

    juce::ScopedJuceInitialiser_GUI toolkit;
};

// Runs the paced and the low-priority queues until they are empty.
void run_queues()
{
    const double rate = g_kro_flushrate;
    g_kro_flushrate = 0;
    for (int i = 0; i < 20; i++) {
        sysqelem_dequeue();
        sched_dequeue();
    }
    g_kro_flushrate = rate;
}

// The window's table after midisetup_show, once its view exists.
t_jdataview *show_setup()
{
    kro_test_patcher_api_init();
    midisetup_show();
    run_queues();
    return midisetup_patcher() && jpatcher_get_firstview(midisetup_patcher()) ? midisetup_dataview() : nullptr;
}

// Closes the window as its close box does: its patcher goes.
void MidiSetupWindow::close_setup()
{
    if (t_object *p = midisetup_patcher())
        object_free(p);
    run_queues();
}

std::string cell(t_jdataview *dv, const char *col, kro_int row)
{
    char text[64] = "?";
    jdataview_getcelltext(dv, gensym(col), jdataview_id2row(dv, row), text, sizeof text);
    return text;
}

// "kind name abbrev offset" of every row of the table.
std::vector<std::string> table_rows(t_jdataview *dv)
{
    std::vector<std::string> out;
    for (kro_int i = 0; i < jdataview_getnumrows(dv); i++)
        out.push_back(cell(dv, "kind", i) + " " + cell(dv, "name", i) + " " + cell(dv, "abbrev", i) + " " +
                      cell(dv, "offset", i));
    return out;
}

// The table's rectangle, as its view keeps it.
std::vector<double> view_rect()
{
    t_object *view = midisetup_patcher() ? jpatcher_get_firstview(midisetup_patcher()) : nullptr;
    std::vector<double> out;
    t_atom *av = nullptr;
    kro_int ac = 0;
    if (view && object_attr_getvalueof(view, gensym("rect"), &ac, &av) == 0)
        for (kro_int i = 0; i < ac; i++)
            out.push_back(atom_getfloat(av + i));
    if (av)
        sysmem_freeptr(av);
    return out;
}


TEST_F(MidiSetupWindow, ShowsOneRowPerPortInputsFirstInALockedPatcher)
{
    start();
    sm("portoffset", {sym("innum"), sym("loop2"), lng(32)});
    t_jdataview *dv = show_setup();
    ASSERT_NE(dv, nullptr);
    t_object *p = midisetup_patcher();
    EXPECT_EQ(jpatcher_get_title(p), gensym("MIDI Setup"));
    EXPECT_EQ(object_attr_getlong(p, gensym("locked")), 1);
    t_object *box = jpatcher_get_firstobject(p);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(object_classname(jbox_get_object(box)), gensym("deviceviewer"));
    EXPECT_EQ(jbox_get_nextobject(box), nullptr);
    EXPECT_EQ(table_rows(dv), (std::vector<std::string>{"input loop1 - 0", "input loop2 - 32", "output loop1 - 0",
                                                        "output loop2 - 0"}));
    std::vector<std::string> labels;
    for (const char *col : {"kind", "enable", "name", "abbrev", "offset"})
        labels.push_back(jcolumn_getlabel(jdataview_getnamedcolumn(dv, gensym(col)))->s_name);
    EXPECT_EQ(labels, (std::vector<std::string>{"Type", "On", "Name", "Abbrev", "Offset"}));
    // The menu's "midisetup" to "kro" shows the same window again.
    ASSERT_NE(gensym("kro")->s_thing, nullptr);
    object_method(gensym("kro")->s_thing, gensym("midisetup"));
    run_queues();
    EXPECT_EQ(midisetup_patcher(), p);
    EXPECT_EQ(midisetup_dataview(), dv);
}

TEST_F(MidiSetupWindow, TheMidiSystemsOpenMessageShowsItLater)
{
    start();
    kro_test_patcher_api_init();
    sm("open");
    EXPECT_EQ(midisetup_patcher(), nullptr);  // on the low-priority queue
    run_queues();
    ASSERT_NE(midisetup_patcher(), nullptr);
    ASSERT_NE(jpatcher_get_firstview(midisetup_patcher()), nullptr);
    EXPECT_EQ(jdataview_getnumrows(midisetup_dataview()), 4);
}

TEST_F(MidiSetupWindow, RowsAreAddedToTheGivenOrTheLatestViewerAndDeletedFromIt)
{
    start();
    deviceviewer_addinputdevice(nullptr, nullptr);  // no viewer yet: nothing
    t_jdataview *dv = show_setup();
    ASSERT_NE(dv, nullptr);
    t_object *viewer = jbox_get_object(jpatcher_get_firstobject(midisetup_patcher()));
    auto *loop1 = static_cast<t_midiportinfo *>(linklist_getindex(sysmidi_portlist(0), 0));
    deviceviewer_addoutputdevice(loop1, nullptr);
    deviceviewer_addinputdevice(loop1, viewer);
    ASSERT_EQ(jdataview_getnumrows(dv), 6);
    EXPECT_EQ(table_rows(dv)[4], "output loop1 - 0");
    EXPECT_EQ(table_rows(dv)[5], "   ");  // the output port is not an input port: nothing read
    auto *row = static_cast<t_object *>(jdataview_id2row(dv, 4));
    deviceviewer_notify_freed(viewer, row);
    deviceviewer_notify_freed(viewer, row);  // gone already: nothing
    EXPECT_EQ(jdataview_getnumrows(dv), 5);
}

TEST_F(MidiSetupWindow, CellsGiveValuesMenusComponentsColoursAndStyles)
{
    start();
    sm("portoffset", {sym("innum"), sym("loop2"), lng(32)});
    t_jdataview *dv = show_setup();
    ASSERT_NE(dv, nullptr);
    void *loop2 = jdataview_id2row(dv, 1);
    auto value = [&](const char *col, void *row) {
        t_atom a[2];
        kro_int count = 2;
        jdataview_getcellvalue(dv, gensym(col), row, &count, a);
        return count == 1 ? atom_getlong(a) : -1;
    };
    EXPECT_EQ(value("enable", loop2), 1);
    EXPECT_EQ(value("abbrev", loop2), 0);
    EXPECT_EQ(value("offset", loop2), 2);
    EXPECT_EQ(value("name", loop2), -1);  // no value

    auto menu = [&](const char *col) {
        t_atom items[40];
        kro_int count = 40;
        char *enabled = nullptr;
        jdataview_getcellmenu(dv, gensym(col), loop2, &count, items, &enabled);
        std::vector<std::string> out;
        bool all_enabled = enabled != nullptr;
        for (kro_int i = 0; i < count; i++) {
            out.push_back(atom_gettype(items + i) == A_SYM ? atom_getsym(items + i)->s_name
                                                            : std::to_string(atom_getlong(items + i)));
            all_enabled = all_enabled && enabled[i];
        }
        if (enabled)
            sysmem_freeptr(enabled);
        EXPECT_TRUE(all_enabled || out.empty()) << col;
        return out;
    };
    const std::vector<std::string> letters = menu("abbrev"), offsets = menu("offset");
    ASSERT_EQ(letters.size(), 27u);
    EXPECT_EQ(letters[0], "_");
    EXPECT_EQ(letters[1], "a");
    EXPECT_EQ(letters[26], "z");
    ASSERT_EQ(offsets.size(), 20u);
    EXPECT_EQ(offsets[2], "32");  // the third entry for offset 32
    EXPECT_EQ(offsets[19], "304");
    EXPECT_TRUE(menu("name").empty());

    struct Component {
        const char *col;
        kro_int kind, options;
    };
    for (const Component &c : {Component{"enable", JCOLUMN_COMPONENT_CHECKBOX, 0},
                               Component{"abbrev", JCOLUMN_COMPONENT_MENU, 9},
                               Component{"offset", JCOLUMN_COMPONENT_MENU, 9}}) {
        kro_int options = -1;
        EXPECT_EQ(jdataview_getcellcomponent(dv, gensym(c.col), loop2, &options), c.kind) << c.col;
        EXPECT_EQ(options, c.options) << c.col;
    }

    // Input rows alternate between the input stripes, output rows between theirs.
    auto red = [&](kro_int row, kro_int odd) {
        t_jrgba c{};
        jdataview_getrowcolor(dv, jdataview_id2row(dv, row), odd, &c);
        return c.red;
    };
    EXPECT_NEAR(red(0, 1), .96, 1e-6);
    EXPECT_NEAR(red(0, 0), 0.99, 1e-6);
    EXPECT_NEAR(red(2, 1), .90, 1e-6);
    EXPECT_NEAR(red(2, 0), .933, 1e-6);

    // A port kept in the settings file is shown in italics (style 2).
    auto style = [&](kro_int row) {
        kro_int s = 0, align = 0;
        jdataview_getcelltextstyle(dv, gensym("name"), jdataview_id2row(dv, row), &s, &align);
        return s;
    };
    EXPECT_EQ(style(1), 2);
}

TEST_F(MidiSetupWindow, ChoicesWriteStraightIntoThePortRecord)
{
    start();
    t_jdataview *dv = show_setup();
    ASSERT_NE(dv, nullptr);
    void *loop2 = jdataview_id2row(dv, 1);
    struct Case {
        const char *col;
        kro_int chosen;
        const char *port;  // the port after it
        const char *row;   // the row's texts after it
    };
    const Case cases[] = {
        {"offset", 5, "loop2 2 0 80 1", "input loop2 - 80"},
        {"offset", 40, "loop2 2 0 304 1", "input loop2 - 304"},  // past the menu: its last entry
        {"abbrev", 2, "loop2 2 2 304 1", "input loop2 b 304"},
        {"abbrev", 99, "loop2 2 26 304 1", "input loop2 z 304"},
        {"abbrev", -3, "loop2 2 0 304 1", "input loop2 - 304"},
        {"enable", 0, "loop2 2 0 304 0", "input loop2 - 304"},
        {"enable", 1, "loop2 2 0 304 1", "input loop2 - 304"},
    };
    for (const Case &c : cases) {
        t_atom v = lng(c.chosen);
        jdataview_setcellvalue(dv, gensym(c.col), loop2, 1, &v);
        EXPECT_EQ(ports(1)[1], c.port) << c.col << " " << c.chosen;
        EXPECT_EQ(table_rows(dv)[1], c.row) << c.col << " " << c.chosen;
    }
    EXPECT_EQ(ports(0)[1], "loop2 4 0 0 1");  // the output of the same name is another port
}

TEST_F(MidiSetupWindow, AChoiceIsTheUsersAndSavedEvenWhereItEqualsADocumentsChange)
{
    const fs::path file = root_ / "prefs" / "kroplay" / "midi@loopback.txt";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "kro midi driverselect \"\";\n#SM portoffset innum loop1 16;\n#SM portenable loop1 1 0;\n";
    start();
    const char document = 0;  // a stand-in for a document's origin
    {
        WorkOriginScope running(reinterpret_cast<const t_workorigin *>(&document));  // a clock of the document's
        sm("portoffset", {sym("innum"), sym("loop1"), lng(32)});
        sm("portenable", {sym("loop1"), lng(0), lng(0)});
    }
    t_jdataview *dv = show_setup();
    ASSERT_NE(dv, nullptr);
    void *loop1 = jdataview_id2row(dv, 0);
    const std::pair<const char *, kro_int> choices[] = {{"offset", 2}, {"enable", 1}, {"enable", 0}};
    for (const auto &[col, chosen] : choices) {  // the user picks 32, switches the port on, then off
        t_atom v = lng(chosen);
        jdataview_setcellvalue(dv, gensym(col), loop1, 1, &v);
    }
    sysmidi_saveprefs(static_cast<t_sysmidi *>(static_cast<void *>(sysmidi_getinstance())));
    std::stringstream saved;
    saved << std::ifstream(file).rdbuf();
    EXPECT_NE(saved.str().find("#SM portoffset innum loop1 32;"), std::string::npos) << saved.str();
    EXPECT_NE(saved.str().find("#SM portenable loop1 0 0;"), std::string::npos) << saved.str();
}

TEST_F(MidiSetupWindow, TheOpenWindowShowsWhatAutosetupGave)
{
    start();
    t_jdataview *dv = show_setup();
    ASSERT_NE(dv, nullptr);
    sm("autosetup");
    run_queues();
    EXPECT_EQ(table_rows(dv), (std::vector<std::string>{"input loop1 a 0", "input loop2 b 16", "output loop1 a 0",
                                                        "output loop2 b 16"}));
}

TEST_F(MidiSetupWindow, ARowWhosePortWasDeletedIsLeftEmpty)
{
    start();
    sm("createinport", {sym("x"), sym("loopback")});
    t_jdataview *dv = show_setup();
    ASSERT_NE(dv, nullptr);
    ASSERT_EQ(jdataview_getnumrows(dv), 5);
    EXPECT_EQ(table_rows(dv)[2], "input x - 0");
    sm("deleteinport", {sym("x")});
    EXPECT_EQ(table_rows(dv)[2], "   ");
    t_atom v = lng(3);
    jdataview_setcellvalue(dv, gensym("abbrev"), jdataview_id2row(dv, 2), 1, &v);  // nothing to write into
    EXPECT_EQ(table_rows(dv)[1], "input loop2 - 0");
}

TEST_F(MidiSetupWindow, WithoutPortsTheTableIsEmpty)
{
    fs::remove(root_ / "drivers" / "loopback.qzo");
    start();
    t_jdataview *dv = show_setup();
    ASSERT_NE(dv, nullptr);
    EXPECT_EQ(jdataview_getnumrows(dv), 0);
}

TEST_F(MidiSetupWindow, OpensAtTheRememberedRectangleFilledByTheTableAndAnewAfterClosing)
{
    // Without a display the view keeps the rectangle it was made with; the
    // window moved and opened again is in midisetup_display_test.cpp.
    double r[4];
    midisetup_getrect(r);
    EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{300, 100, 400, 400}));
    start();
    kro_test_patcher_api_init();
    midisetup_show();  // the patcher and its box now, the view on the queue
    ASSERT_NE(midisetup_patcher(), nullptr);
    t_object *box = jpatcher_get_firstobject(midisetup_patcher());
    ASSERT_NE(box, nullptr);
    t_rect rect{};
    jbox_get_patching_rect(box, &rect);
    EXPECT_EQ(std::vector<double>({rect.x, rect.y, rect.width, rect.height}),
              (std::vector<double>{0, 0, 400, 400}));
    ASSERT_NE(show_setup(), nullptr);
    EXPECT_EQ(view_rect(), (std::vector<double>{300, 100, 400, 400}));
    close_setup();
    EXPECT_EQ(midisetup_patcher(), nullptr);
    EXPECT_EQ(midisetup_dataview(), nullptr);
    midisetup_getrect(r);
    EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{300, 100, 400, 400}));
    t_jdataview *again = show_setup();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(jdataview_getnumrows(again), 4);  // new rows for the new window
}

}  // namespace
