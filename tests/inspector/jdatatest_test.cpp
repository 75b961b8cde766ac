// jdatatest_test.cpp - the sample table clients: "jdatatest" (five columns,
// rows 1 to 4, answers per column) and "fcb" (a grid of numbers read and
// written through the box's inlet and outlet).
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>
#include <vector>

#include "inspector/jdatatest.h"
#include "kro/atom.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/jbox.h"
#include "kro/jdataview.h"
#include "kro/jpatcher.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/sink.h"
#include "support/symbol_short.h"
#include "patcher/jbox_internal.h"
#include "kernel/qelem_internal.h"
#include "obex/dictext_internal.h"

using namespace kro_test;

namespace {

// Row ids are pointer-sized handles. The integer goes through intptr_t so that R(3) is simply the
// pointer value 3, which this code never dereferences.
void *R(kro_int n) { return reinterpret_cast<void *>(intptr_t(n)); }

// Each test gets a fresh patcher built from dictionary text, and the boxes under test are made
// inside it. A test that needs to watch an outlet stores its sink in the member, which leaves the
// freeing to TearDown.
class SampleClients : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_patcher_api_init();
        jdatatest_initclass();
        t_dictionary *d = dictionary_fromtext("@defrect 0. 0. 400. 300.");
        t_atom a;
        atom_setobj(&a, d);
        patcher = static_cast<t_object *>(object_new_typed(S("nobox"), S("jpatcher"), 1, &a));
        object_free(d);
        // Both logs are emptied here, so that lines and messages from set-up do not show up in a
        // test's exact comparisons.
        console_texts();
        sink_taken();
    }
    void TearDown() override
    {
        object_free(patcher);
        if (sink)
            freeobject(sink);
        // The number of rounds is fixed, so teardown ends even if queued work keeps adding more.
        for (int i = 0; i < 20; i++)
            sched_dequeue();
    }

    t_object *box(const char *cls)
    {
        t_object *b = newobject_sprintf(patcher, "@kroclass %s @patching_rect 0. 0. 200. 200.", cls);
        // This has to be EXPECT rather than ASSERT, because a fatal gtest assertion needs a
        // function that returns void.
        EXPECT_NE(jdatatest_dataview(b), nullptr) << cls;
        return b;
    }
    std::string text(t_jdataview *dv, const char *col, kro_int row)
    {
        char buf[512];
        jdataview_getcelltext(dv, S(col), R(row), buf, sizeof buf);
        return buf;
    }
    static void send(t_object *o, const char *selector, std::vector<t_atom> atoms)
    {
        // The atom count is taken from the vector, so an empty list sends the selector with a
        // count of 0.
        typedmess(o, S(selector), kro_int(atoms.size()), atoms.data());
    }
    static t_atom L(kro_int v)
    {
        t_atom a;
        atom_setlong(&a, v);
        return a;
    }
    static t_atom F(double v)
    {
        t_atom a;
        atom_setfloat(&a, v);
        return a;
    }

    t_object *patcher = nullptr;
    t_object *sink = nullptr;
    juce::ScopedJuceInitialiser_GUI toolkit;
};

TEST_F(SampleClients, JdatatestShowsFourRowsAndAnswersPerColumn)
{
    t_object *b = box("jdatatest");
    t_jdataview *dv = jdatatest_dataview(b);
    ASSERT_EQ(jdataview_getnumrows(dv), 4);
    // Indexes start at 0 and row ids at 1, so index 0 gives id 1 and index 3 gives id 4. The row
    // added below follows on: index 4, id 5.
    for (kro_int i = 0; i < 4; i++)
        EXPECT_EQ(jdataview_id2row(dv, i), R(i + 1));
    send(b, "addrow", {});
    ASSERT_EQ(jdataview_getnumrows(dv), 5);
    EXPECT_EQ(jdataview_id2row(dv, 4), R(5));

    EXPECT_EQ(text(dv, "two", 3), "6");
    EXPECT_EQ(text(dv, "one", 2), "1--2");
    // Cells are asked for by row id, not by index. Row 7 is not among the five listed rows, yet
    // the column still answers with text.
    EXPECT_EQ(text(dv, "three", 7), "3--0");
    EXPECT_EQ(std::string(jcolumn_getlabel(jdataview_getnamedcolumn(dv, S("four")))->s_name), "checked?");

    // Asking changes the answer for row 2, so the number and order of these calls matter. The
    // first answer serves as the reference, the second must differ and the third must match it
    // again.
    kro_int first = jdataview_getcelleditable(dv, S("one"), R(2));
    EXPECT_NE(jdataview_getcelleditable(dv, S("one"), R(2)), first) << "row 2: every other ask";
    EXPECT_EQ(jdataview_getcelleditable(dv, S("one"), R(2)), first);
    EXPECT_EQ(jdataview_getcelleditable(dv, S("one"), R(1)), 1);

    kro_int kind = jdataview_getcellcomponent(dv, S("five"), R(3), nullptr);
    EXPECT_EQ(kind, JCOLUMN_COMPONENT_SLIDER);
    t_atom v = F(0.5);
    // The console is emptied just before the write, so the exact comparison below sees only the
    // line that this write posts.
    console_texts();
    jdataview_setcellvalue(dv, S("five"), R(1), 1, &v);
    EXPECT_EQ(console_texts(), std::vector<std::string>{"row one value5"});
    t_atom got[2];
    // The count starts at the room in the got array, 2, and comes back as the number of values
    // delivered, 1.
    kro_int count = 2;
    jdataview_getcellvalue(dv, S("five"), R(1), &count, got);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getfloat(got), 0.5);
}

TEST_F(SampleClients, JdatatestDrawsWithTheDefaultsAndClearColours)
{
    auto *b = reinterpret_cast<t_jbox *>(box("jdatatest"));
    t_jboxdrawparams p{};
    jbox_getdrawparams(b, nullptr, &p);  // overflowed the stack before
    // The sizes are compared with the patcher's own parameters instead of fixed numbers, so the
    // test does not depend on what the defaults are.
    const t_jboxdrawparams &d = reinterpret_cast<t_jpatcher *>(patcher)->drawparams;
    EXPECT_EQ(p.inletheight, d.inletheight);
    EXPECT_EQ(p.cornersize, d.cornersize);
    EXPECT_EQ(p.bordercolor.alpha, 0);
    EXPECT_EQ(p.fillcolor.alpha, 0);
}

TEST_F(SampleClients, FcbCellsAreReadAndWrittenThroughTheBox)
{
    t_object *b = box("fcb");
    t_jdataview *dv = jdatatest_dataview(b);
    ASSERT_EQ(jdataview_getnumrows(dv), 10);
    ASSERT_EQ(jdataview_getnumcolumns(dv), 10);
    // The number in a column name is the grid column itself, while row ids are one higher than the
    // grid row, so R(4) is grid row 3.
    EXPECT_EQ(text(dv, "c 4", 4), "32.00") << "grid (3, 4): 3 * 4 + 20";
    sink = sink_new("out");
    ASSERT_EQ(outlet_add(outlet_nth(b, 0), sink), 0);
    // Two numbers read a cell: the outlet sends row, column and value. The same message also marks
    // the cell, which the colour check below relies on.
    send(b, "list", {L(3), L(4)});
    EXPECT_EQ(sink_taken(), std::vector<std::string>{"out: list 3 4 32"});
    t_jrgba c;
    jdataview_getcellcolor(dv, S("c 4"), R(4), 0, &c);
    EXPECT_NEAR(c.red, 0.67, 1e-9) << "the cell is marked";

    send(b, "setcell", {L(0), L(0), F(1.5)});
    EXPECT_EQ(text(dv, "c 0", 1), "1.50");
    t_atom edit;
    atom_setsym(&edit, S("abc"));
    jdataview_setcellvalue(dv, S("c 0"), R(1), 1, &edit);
    EXPECT_EQ(text(dv, "c 0", 1), "1.50") << "a symbol changes nothing";
    edit = F(2.25);
    jdataview_setcellvalue(dv, S("c 0"), R(1), 1, &edit);
    EXPECT_EQ(text(dv, "c 0", 1), "2.25");

    // Outside the grid nothing is read or written.
    send(b, "setcell", {L(10), L(0), F(9)});
    send(b, "setcell", {L(-1), L(3), F(9)});
    // Valid indexes run from 0 to 9 here, so 10 is the first one past the end and -1 the last one
    // before the start. The read and the three-number list must send nothing to the sink either.
    send(b, "list", {L(0), L(10)});
    send(b, "list", {L(99), L(99), F(9)});
    EXPECT_EQ(sink_taken(), std::vector<std::string>{});

    // Growing keeps values and marks in place.
    send(b, "addcolumn", {});
    send(b, "addrow", {});
    EXPECT_EQ(jdataview_getnumcolumns(dv), 11);
    EXPECT_EQ(jdataview_getnumrows(dv), 11);
    EXPECT_EQ(text(dv, "c 4", 4), "32.00");
    EXPECT_EQ(text(dv, "c 0", 1), "2.25");
    // The new corner is grid cell (10, 10), that is column "c 10" and row id 11. It starts at 0,
    // not at the 120 that row * column + 20 would give.
    EXPECT_EQ(text(dv, "c 10", 11), "0.00");
    jdataview_getcellcolor(dv, S("c 4"), R(4), 0, &c);
    EXPECT_NEAR(c.red, 0.67, 1e-9);
    send(b, "list", {L(10), L(10)});
    EXPECT_EQ(sink_taken(), std::vector<std::string>{"out: list 10 10 0"});
}

}  // namespace
