// paramwindow_test.cpp - the Parameter Objects window: its columns, the texts,
// values and menus of its cells, edits through its value messages, and rows
// that follow the records (greyed when bogus).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../shell/dataview_support.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/hashtab.h"
#include "kro/jdataview.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "parameter_support.h"
#include "support/symbol_short.h"

using namespace kro_test;

namespace {

// Tests a table view by calling its cell functions directly and comparing the answers with one
// record's fields. SetUp makes and enables one object, takes its record and only then opens the
// window, so a test starts with a single row. From there text() reads a cell of that row and
// edit() writes one, both through the view, while the tests read or set the record's fields
// directly to see both sides. The viewer is kept beside its view because the last test sends
// getcelltext to it with buffer sizes of its own.
class ParamWindow : public ParameterTest {
protected:
    void SetUp() override
    {
        ParameterTest::SetUp();
        obj = make();
        enable(obj);
        run();
        p = rec(obj);
        param_hub_show_window(hub());
        ASSERT_NE(hub()->window, nullptr);
        viewer = static_cast<t_object *>(object_method(hub()->window, S("getviewer")));
        ASSERT_NE(viewer, nullptr);
        dv = reinterpret_cast<t_jdataview *>(object_attr_getobj(viewer, S("dv")));
        ASSERT_NE(dv, nullptr);
    }

    std::string text(const char *col)
    {
        // Larger than the 255 characters a cell gives at most, so this buffer never cuts a text
        // itself.
        char buf[512];
        jdataview_getcelltext(dv, S(col), p, buf, sizeof buf);
        return buf;
    }
    void edit(const char *col, std::vector<t_atom> atoms)
    {
        // The atoms go in as one list with its count, so a range edit of {10, 2} arrives as a
        // single value of two atoms.
        jdataview_setcellvalue(dv, S(col), p, kro_int(atoms.size()), atoms.data());
    }
    static t_atom L(kro_int v)
    {
        t_atom a;
        atom_setlong(&a, v);
        return a;
    }
    static t_atom Y(const char *s)
    {
        t_atom a;
        atom_setsym(&a, gensym(s));
        return a;
    }

    t_object *obj = nullptr;
    t_param_object *p = nullptr;
    t_object *viewer = nullptr;
    t_jdataview *dv = nullptr;
};

TEST_F(ParamWindow, SeventeenColumnsFromOrderToInfo)
{
    const char *labels[] = {"Order",   "Name",    "Short Name", "Type",         "Range",   "Value",
                            "LiMin.",  "LiMax.",  "LiValue",    "",             "Initial Val.", "Scaling",
                            "Exponent", "Steps",  "Speedlim",   "Units",        "Info"};
    // A wrong count stops the test here, before the loop asks for columns that may not exist. The
    // empty label is the column at index 9, between LiValue and Initial Val.
    ASSERT_EQ(jdataview_getnumcolumns(dv), 17);
    for (kro_int i = 0; i < 17; i++)
        EXPECT_EQ(std::string(jcolumn_getlabel(jdataview_getnthcolumn(dv, i))->s_name), labels[i]) << i;
    EXPECT_EQ(jdataview_getnumrows(dv), 1);
    // The record's own address serves as the row id, and the row object is the ob member inside
    // it.
    EXPECT_EQ(jdataview_getrowobject(dv, p), &p->ob);
}

TEST_F(ParamWindow, CellsShowNamesOfTypesAndScalingAndTheRange)
{
    // The fields are set directly, so the texts must come from the record when read. Type 1 prints
    // its range as "0 127", type 0 prints the same limits with points, and type 2 shows none.
    // Scale mode 5 has no name and gives an empty text.
    struct Case {
        kro_int type, scalemode;
        const char *typetext, *scaletext, *range;
    } cases[] = {{1, 5, "Int", "", "0 127"}, {0, 1, "Float", "Exponential", "0. 127."}, {2, 2, "Enum", "Logarithmic", ""}};
    for (const Case &c : cases) {
        p->type = c.type;
        p->scalemode = c.scalemode;
        EXPECT_EQ(text("parameter_type"), c.typetext);
        EXPECT_EQ(text("parameter_scalemode"), c.scaletext);
        EXPECT_EQ(text("parameter_range"), c.range);
    }
    EXPECT_EQ(text("parameter_longname"), "param_tester");
    EXPECT_EQ(text("parameter_order"), "0");

    t_atom items[8];
    // The count is the room in items on the way in and the number filled on the way out. The last
    // case above left type at 2, hence Enum as the value below.
    kro_int count = 8;
    jdataview_getcellmenu(dv, S("parameter_type"), p, &count, items, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(atom_getsym(items + 2), S("Enum"));
    count = 1;
    jdataview_getcellvalue(dv, S("parameter_type"), p, &count, items);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(atom_getsym(items), S("Enum"));
}

TEST_F(ParamWindow, EditsSetTheRecord)
{
    edit("parameter_type", {Y("Int")});
    EXPECT_EQ(p->type, 1);
    // The larger number comes first, and the pair is stored in order: 2 as minimum, 10 as maximum.
    edit("parameter_range", {L(10), L(2)});
    EXPECT_EQ(p->mmin, 2);
    EXPECT_EQ(p->mmax, 10);
    edit("parameter_range", {L(50)});
    EXPECT_EQ(p->mmax, 10) << "a single number changes nothing";
    edit("parameter_type", {Y("Enum")});
    EXPECT_EQ(p->type, 2);
    EXPECT_EQ(p->lmax, -1) << "no items";
    // An unknown name does not leave the type at 2 but sets it to 0, the Float type.
    edit("parameter_type", {Y("nonsense")});
    EXPECT_EQ(p->type, 0);
    edit("parameter_scalemode", {Y("Logarithmic")});
    EXPECT_EQ(p->scalemode, 2);
    edit("parameter_units", {Y("Hz")});
    EXPECT_EQ(p->units, S("Hz"));

    // The Name changes the long name, not the key in the table.
    t_symbol *key = p->longname;
    // The key had to be saved first, since this edit overwrites longname.
    edit("parameter_longname", {Y("cutoff")});
    EXPECT_EQ(p->longname, S("cutoff"));
    t_object *held = nullptr;
    EXPECT_EQ(hashtab_lookup(reinterpret_cast<t_hashtab *>(param_object_findtable(p->tablename)), key, &held), 0);
    EXPECT_EQ(held, &p->ob);
}

TEST_F(ParamWindow, TheSecondRangeIsPlainText)
{
    p->lmin = 3;
    for (const char *col : {"parameter_lmin", "parameter_lmax"}) {
        kro_int options = -1;
        EXPECT_EQ(jdataview_getcellcomponent(dv, S(col), p, &options), JCOLUMN_COMPONENT_NONE) << col;
        EXPECT_EQ(jcolumn_getsortable(jdataview_getnamedcolumn(dv, S(col))), 0) << col;
    }
    // The same call that changes other cells leaves lmin at 3 here.
    edit("parameter_lmin", {L(9)});
    EXPECT_EQ(p->lmin, 3);
    EXPECT_EQ(text("parameter_lmin"), "3.");
    kro_int options = -1;
    EXPECT_EQ(jdataview_getcellcomponent(dv, S("parameter_type"), p, &options), JCOLUMN_COMPONENT_MENU);
    EXPECT_EQ(jdataview_getcellcomponent(dv, S("parameter_initial_enable"), p, &options), JCOLUMN_COMPONENT_CHECKBOX);
    EXPECT_EQ(jdataview_getcellcomponent(dv, S("parameter_order"), p, &options), JCOLUMN_COMPONENT_TEXTEDITOR);
}

TEST_F(ParamWindow, AnEditRedrawsItsCellAndABogusRecordGreysItsRow)
{
    RecordingComponent rc(dv);
    jdataview_attachcomponent(dv, &rc);
    edit("parameter_shortname", {Y("f")});
    // The redraw is run by hand, so the count of one can be checked without waiting for a timer.
    jdataview_runredraw(dv);
    EXPECT_EQ(p->shortname, S("f"));
    EXPECT_EQ(rc.count("cellschanged"), 1u);
    EXPECT_EQ(rc.count("numrowschanged"), 0u);

    enable(obj, false);
    EXPECT_EQ(rc.count("rowenabled"), 1u);
    EXPECT_EQ(jdataview_getnumrows(dv), 1) << "the row stays";
    // The component is a local and is destroyed before the window, so it must leave the view
    // first.
    jdataview_detachcomponent(dv, &rc);
}

TEST_F(ParamWindow, CellTextsNeverPassTheCallersSizeNor256Bytes)
{
    char small[16];
    memset(small, 'Z', sizeof small);
    // A size of 4 gives three characters and the closing zero; small[4] still holds its 'Z', which
    // shows that nothing was written past the size.
    object_method(viewer, S("getcelltext"), S("parameter_longname"), p, small, kro_int(4));
    EXPECT_STREQ(small, "par");
    EXPECT_EQ(small[4], 'Z');

    std::string huge(400, 'q');
    p->longname = S(huge.c_str());
    char big[512];
    // The buffer has room for all 400 characters, so the cut to 255 plus the zero comes from the
    // cell's own limit.
    object_method(viewer, S("getcelltext"), S("parameter_longname"), p, big, kro_int(sizeof big));
    EXPECT_EQ(strlen(big), 255u);
}

}  // namespace
