// datavieweditor_test.cpp - the JUCE table of a table view model and its
// cell components, off the desktop: views made through the model, synthetic
// mouse and key events, tables painted into images.
// Kept with the inspector: its cells are driven without a display, and the shell's test program runs on one.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

#include "../shell/dataview_support.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/dictionary.h"
#include "kro/jdrag.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "shell/datavieweditor.h"
#include "shell/jdataview_internal.h"
#include "support/console.h"
#include "support/pumping.h"

using namespace kro_test;
using kro_native::as_method;

namespace {

// Builds a mouse event as the toolkit would hand it to the component. The press position and time
// are those of the event itself, so the drag distance an event reports is zero; a cell that
// follows a drag has to compare the positions of successive events. For the second press of a
// double click, pass 2 as clicks.
juce::MouseEvent event_at(juce::Component &c, int x, int y,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    const juce::Point<float> p{float(x), float(y)};
    const juce::Time now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                            &c, &c, now, p, now, clicks, false);
}

// Runs the message loop for about this many milliseconds, so that changes sent asynchronously are
// delivered before the next statement.
void pump(int ms) { juce::MessageManager::getInstance()->runDispatchLoopUntil(ms); }

// A stand-in patcher view: any object without canvas methods.
t_object *fake_view() { return testclient_new(); }

//==============================================================================
// The table fixture: a model with the shared test client, rows of one text
// column "name", and views made through the model.

class TableTest : public ::testing::Test {
protected:
    // The client is set before the column and rows are added. The record of what it heard is
    // emptied at the end, so a test finds just what its own steps caused.
    void SetUp() override
    {
        dv = jdataview_new();
        client = testclient_new();
        jdataview_setclient(dv, client);
        col = jdataview_addcolumn(dv, gensym("name"), nullptr, 0);
        jcolumn_setlabel(col, gensym("Name"));
        jcolumn_setwidth(col, 120);
        jcolumn_setmaxwidth(col, 400);
        jdataview_setsearchcolumn(dv, col);
        for (const char *t : {"apple", "banana", "berry", "date"}) {
            // The model is handed the bare address of a row. Holding each row by unique_ptr keeps
            // that address valid when the vector grows and moves its elements.
            rows.push_back(std::make_unique<TestRow>());
            rows.back()->texts["name"] = t;
            jdataview_addrow(dv, rows.back().get());
        }
        g_client_heard.clear();
        console_texts();
    }
    // The order matters: the views are hidden while the model and their objects still exist, then
    // the model goes, then the client it was given, and last the view objects. The rows outlive
    // the model, since they are members and are destroyed after TearDown.
    void TearDown() override
    {
        for (t_object *v : views)
            jdataview_patcherinvis(dv, v);
        object_free(dv);
        object_free(client);
        for (t_object *v : views)
            object_free(v);
    }
    // Shows the model in a new fake view and returns the table made for it, taken as the last in
    // the model's list of components. The test must not delete the table: hiding its view in
    // TearDown takes it away.
    DataViewComponent *make_view()
    {
        views.push_back(fake_view());
        jdataview_patchervis(dv, views.back());
        auto *c = dynamic_cast<DataViewComponent *>(jdataview_components(dv).back());
        // Without a size the table would have no room to lay out rows or to be painted.
        c->setSize(300, 200);
        c->setVisible(true);  // off the desktop, but hit-tested like a shown table
        return c;
    }
    // Reads through the model's order, not that of the rows vector: once the table is sorted or a
    // row is removed, index 0 here need not be rows[0].
    std::string text_at(int index) { return static_cast<TestRow *>(jdataview_id2row(dv, index))->texts["name"]; }

    // Declared first so that it is constructed before the other members and destroyed after them;
    // the toolkit is up through SetUp, the test and TearDown.
    juce::ScopedJuceInitialiser_GUI toolkit;
    t_jdataview *dv = nullptr;
    t_object *client = nullptr;
    t_jcolumn *col = nullptr;
    std::vector<std::unique_ptr<TestRow>> rows;
    std::vector<t_object *> views;
};

TEST_F(TableTest, SetUpBuildsHeaderFromModelColumns)
{
    DataViewComponent *c = make_view();
    auto &header = c->getTable()->getHeader();
    ASSERT_EQ(header.getNumColumns(false), 1);
    // The header knows a column by the id the model gave it, so the model's id works directly in
    // the header's calls.
    EXPECT_EQ(header.getColumnName(int(jcolumn_getid(col))), "Name");
    EXPECT_EQ(header.getColumnWidth(int(jcolumn_getid(col))), 120);
    EXPECT_EQ(c->getNumRows(), 4);

    // A column added later reaches the header; a hidden one stays hidden.
    t_jcolumn *hidden = jdataview_addcolumn_hidden(dv, gensym("size"), nullptr, 0);
    // Passing false counts hidden columns too, which is why the hidden one makes this 2.
    EXPECT_EQ(header.getNumColumns(false), 2);
    EXPECT_FALSE(header.isColumnVisible(int(jcolumn_getid(hidden))));
    EXPECT_EQ(c->headerWidth(jcolumn_getid(hidden)), 0);
}

TEST_F(TableTest, RowHeightReachesEveryViewAndLaterOnes)
{
    DataViewComponent *a = make_view();
    DataViewComponent *b = make_view();
    jdataview_setheight(dv, 24);
    EXPECT_EQ(a->getTable()->getRowHeight(), 24);
    EXPECT_EQ(b->getTable()->getRowHeight(), 24);
    // This view is made after the height was set, so it must take the height from the model and
    // not from a notification.
    EXPECT_EQ(make_view()->getTable()->getRowHeight(), 24);
}

TEST_F(TableTest, UnknownNotificationIsPosted)
{
    // The message is posted by a table's own handler, so at least one view has to exist.
    make_view();
    jdataview_notifycomponents(dv, gensym("xyz"), nullptr);
    auto lines = console_texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "DataViewComponent::handleNotification: unknown notification [xyz]");
}

// Two views show the same model: the key is pressed in the first, and the second must lose the row
// as well.
TEST_F(TableTest, DeleteKeyRemovesSelectedRowsOnlyWhenEnabled)
{
    DataViewComponent *a = make_view();
    DataViewComponent *b = make_view();
    a->getTable()->selectRow(1);
    const juce::KeyPress del(juce::KeyPress::deleteKey);
    a->getTable()->keyPressed(del);
    EXPECT_EQ(jdataview_getnumrows(dv), 4);

    jdataview_setenabledeletekey(dv, 1);
    a->getTable()->keyPressed(del);
    EXPECT_EQ(jdataview_getnumrows(dv), 3);
    // Row 1 was "banana"; with it gone, "berry" moves up from index 2 to 1.
    EXPECT_EQ(text_at(1), "berry");
    EXPECT_EQ(a->getTable()->getNumRows(), 3);
    EXPECT_EQ(b->getTable()->getNumRows(), 3);
}

TEST_F(TableTest, HeaderSortOrderSortsTheModelBothWays)
{
    DataViewComponent *c = make_view();
    // Makes the starting order unsorted, with neither expected first row on top. Forwards gives
    // banana, berry, cherry, date and backwards the reverse, so each wait below can end only after
    // its own sort has run.
    rows[0]->texts["name"] = "cherry";  // cherry, banana, berry, date
    auto &header = c->getTable()->getHeader();
    // What a click on the column's header does (off the desktop the header
    // cannot be hit by the pointer): the header's sort column; its report
    // reaches the table asynchronously.
    auto click = [&](bool forwards) {
        header.setSortColumnId(int(jcolumn_getid(col)), forwards);
        EXPECT_TRUE(
            kro_test::pump_for("the table sorted", [&] { return text_at(0) == (forwards ? "banana" : "date"); }));
    };
    click(true);
    EXPECT_EQ(text_at(0), "banana");
    EXPECT_EQ(text_at(3), "date");
    click(false);
    EXPECT_EQ(text_at(0), "date");
    EXPECT_EQ(jdataview_getsortcolumn(dv), jcolumn_getid(col));
}

TEST_F(TableTest, TypingSelectsAndSpaceOnlyClears)
{
    DataViewComponent *c = make_view();
    // Sends a character as both key code and text, and returns whether the table used the key.
    auto type = [&](char ch) { return c->getTable()->keyPressed(juce::KeyPress(ch, 0, juce::juce_wchar(ch))); };
    EXPECT_FALSE(type('b'));
    // Both "banana" and "berry" begin with b; the first of them is taken.
    EXPECT_EQ(c->selectedRows(), std::vector<kro_int>{1});
    EXPECT_FALSE(type('e'));
    // The letters add up: "be" matches "berry" at row 2. Taken alone, e would match nothing, as no
    // row begins with it.
    EXPECT_EQ(c->selectedRows(), std::vector<kro_int>{2});
    ASSERT_FALSE(g_client_heard.empty());
    EXPECT_EQ(g_client_heard.back(), "selected name berry");
    EXPECT_TRUE(type(' '));  // used, changes nothing
    EXPECT_EQ(c->selectedRows(), std::vector<kro_int>{2});

    // Keys are ignored when the model is not key focusable.
    jdataview_setkeyfocusable(dv, 0);
    // A handled d would have moved the selection to "date" at row 3.
    EXPECT_FALSE(type('d'));
    EXPECT_EQ(c->selectedRows(), std::vector<kro_int>{2});
}

TEST_F(TableTest, CellClickSelectsAndTellsTheClient)
{
    DataViewComponent *c = make_view();
    // The table's callback is called directly with the row and the column id, so the test doesn't
    // depend on where the cell lies on screen.
    c->cellClicked(3, int(jcolumn_getid(col)), event_at(*c, 5, 5));
    EXPECT_EQ(c->selectedRows(), std::vector<kro_int>{3});
    EXPECT_EQ(jdataview_selectedrowcount(dv), 1);
    ASSERT_GE(g_client_heard.size(), 2u);
    // The client hears two messages in this order: first one beginning with "selectedrow", then
    // the one naming the column and the row's text.
    EXPECT_EQ(g_client_heard[g_client_heard.size() - 2].rfind("selectedrow", 0), 0u);
    EXPECT_EQ(g_client_heard.back(), "selected name date");
}

TEST_F(TableTest, DraggedRowsCarryTheFirstRowsObjectOnlyWhenDraggingIsEnabled)
{
    DataViewComponent *c = make_view();
    t_object *objects[] = {testclient_new(), testclient_new()};
    // Rows 1 and 2 get an object while rows 0 and 3 have none, so row 0 can serve below as the row
    // that can't be dragged.
    rows[1]->object = objects[0];
    rows[2]->object = objects[1];
    juce::SparseSet<int> dragged;
    // The end of a range is not included: {1, 3} selects rows 1 and 2.
    dragged.addRange({1, 3});

    EXPECT_TRUE(c->getDragSourceDescription(dragged).toString().isEmpty());  // dragging off
    jdataview_setdragenabled(dv, 1);
    EXPECT_TRUE(c->getDragSourceDescription({}).toString().isEmpty());  // nothing selected
    juce::SparseSet<int> without;
    without.addRange({0, 1});
    EXPECT_TRUE(c->getDragSourceDescription(without).toString().isEmpty());  // a row without object

    // The description is a string that jdrag_fromstring turns back into the drag object. Two rows
    // are dragged, yet it holds one item, the object of row 1.
    const juce::String first = c->getDragSourceDescription(dragged).toString();
    t_object *drag = jdrag_fromstring(first.toRawUTF8());
    ASSERT_NE(drag, nullptr);
    ASSERT_EQ(jdrag_itemcount(drag), 1);
    EXPECT_EQ(jdrag_getobject(drag, 0), objects[0]);

    dragged.clear();
    dragged.addRange({2, 3});
    const juce::String second = c->getDragSourceDescription(dragged).toString();
    EXPECT_EQ(jdrag_fromstring(first.toRawUTF8()), nullptr);  // the earlier drag is gone
    drag = jdrag_fromstring(second.toRawUTF8());
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(jdrag_getobject(drag, 0), objects[1]);

    // The rows stay in the model until TearDown, so their pointers are cleared before the objects
    // are freed.
    rows[1]->object = rows[2]->object = nullptr;
    for (t_object *o : objects)
        object_free(o);
}

TEST_F(TableTest, PaintsRowColoursTextAndBackgroundBands)
{
    DataViewComponent *c = make_view();
    t_jrgba c1{1, 1, 1, 1}, c2{0.8, 0.9, 1, 1};
    jdataview_setrowcolor1(dv, &c1);
    jdataview_setrowcolor2(dv, &c2);
    c->getTable()->selectRow(2);
    juce::Image image = c->createComponentSnapshot(c->getLocalBounds());
    // The y where row 0 starts in the snapshot: the header's height plus one pixel. The middle of
    // row n is then header + n * rh + rh / 2.
    const int header = int(jdataview_getcolumnheaderheight(dv)) + 1;
    const int rh = int(c->rowHeight());
    // The colour as six hex digits without alpha, so opaque white reads "FFFFFF".
    auto at = [&](int x, int y) { return image.getPixelAt(x, y).toDisplayString(false).toStdString(); };
    // Row 1 (odd), beyond the text: row colour 2; the empty area below the
    // rows carries on the bands (row 4 is even).
    EXPECT_EQ(at(100, header + rh + rh / 2), juce::Colour::fromFloatRGBA(0.8f, 0.9f, 1, 1).toDisplayString(false).toStdString());
    // The model has rows 0 to 3, so the bands at 4 and 5 lie below the last row. Row 2 is selected
    // and its colour is not looked at.
    EXPECT_EQ(at(100, header + 4 * rh + rh / 2), "FFFFFF");
    EXPECT_EQ(at(100, header + 5 * rh + rh / 2), juce::Colour::fromFloatRGBA(0.8f, 0.9f, 1, 1).toDisplayString(false).toStdString());
    // Some dark text pixels in row 0.
    int dark = 0;
    // Counts dark pixels instead of comparing glyphs, so the check holds whatever font draws the
    // text.
    for (int x = 4; x < 60; x++)
        for (int y = header; y < header + rh; y++)
            dark += image.getPixelAt(x, y).getBrightness() < 0.5f;
    EXPECT_GT(dark, 10);
    // Leaves the snapshot in the temporary folder to be looked at; nothing is checked on it. The
    // old file has to be gone first, because a FileOutputStream on an existing file appends to it.
    if (auto out = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("kro_dataview_table.png");
        out.deleteFile()) {
        juce::FileOutputStream stream(out);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
}

//==============================================================================
// Cells: a client whose column "v" shows one cell component type per test.

struct CellRow {
    // One cell's value as a list of atoms: a single number or symbol, a number followed by its
    // unit, or the parts of a colour.
    std::vector<t_atom> value;
};

// What the client answers and what it has heard. A test fills in the answers before the table is
// shown and reads heard afterwards.
struct CellSettings {
    kro_int type = 0, options = 0;
    kro_int max = 1000;                  // values are clamped here
    std::vector<const char *> menu;      // "getcellmenu"
    std::vector<const char *> units;     // "getcellunitsyms"
    std::vector<std::string> heard;      // "begin", "end", "value ..."
};

// One instance shared by the tests and the client's plain functions. It outlives each test, so
// SetUp, and each case of a looping test, assigns a fresh CellSettings.
CellSettings &cells()
{
    static CellSettings s;
    return s;
}

// Just the object header: the client keeps its state in cells(), and a row's value is in the
// CellRow passed to each method.
struct t_cellclient {
    t_object ob;
};

// Joins atoms with single spaces; 20 and the symbol ms give "20 ms". Floats go through
// std::to_string and so have six decimals, as in "1.000000", which the expected strings of the
// colour test rely on.
std::string atoms_line(kro_int count, const t_atom *values)
{
    std::string out;
    for (kro_int i = 0; i < count; i++) {
        const t_atom *a = values + i;
        out += i ? " " : "";
        if (a->a_type == A_SYM)
            out += atom_getsym(a)->s_name;
        else if (a->a_type == A_FLOAT)
            out += std::to_string(atom_getfloat(a));
        else
            out += std::to_string(atom_getlong(a));
    }
    return out;
}

void cc_getcelltext(t_cellclient *, t_symbol *, void *row, char *text, kro_int size)
{
    auto *r = static_cast<CellRow *>(row);
    // Text longer than the buffer is cut to size - 1 characters and still ends in a null.
    snprintf(text, size_t(size), "%s", atoms_line(kro_int(r->value.size()), r->value.data()).c_str());
}
// On entry count is the room in values, on return the number of atoms written; a row with more
// atoms than fit is cut short.
void cc_getcellvalue(t_cellclient *, t_symbol *, void *row, kro_int *count, t_atom *values)
{
    auto *r = static_cast<CellRow *>(row);
    kro_int n = std::min<kro_int>(*count, kro_int(r->value.size()));
    for (kro_int i = 0; i < n; i++)
        values[i] = r->value[size_t(i)];
    *count = n;
}
// Notes the value as it was sent, then stores it, clamped to max. With max 9 a sent 10 is heard as
// "value 10" while the row holds 9, so the two can differ.
void cc_setvalue(t_cellclient *, t_symbol *, void *row, kro_int count, t_atom *values)
{
    cells().heard.push_back("value " + atoms_line(count, values));
    auto *r = static_cast<CellRow *>(row);
    r->value.assign(values, values + count);
    // The limit applies to a single integer; floats, symbols and lists are stored as sent.
    if (count == 1 && values->a_type == A_LONG && atom_getlong(values) > cells().max)
        atom_setlong(&r->value[0], cells().max);
}
void cc_begin(t_cellclient *, t_symbol *, void *) { cells().heard.push_back("begin"); }
void cc_end(t_cellclient *, t_symbol *, void *) { cells().heard.push_back("end"); }
void cc_component(t_cellclient *, t_symbol *, void *, kro_int *type, kro_int *options)
{
    *type = cells().type;
    *options = cells().options;
}
// Every cell of this client can be edited.
kro_int cc_editable(t_cellclient *, t_symbol *, void *) { return 1; }
// Uses count both ways, as getcellvalue does: the room on entry, the number of items on return.
void cc_getcellmenu(t_cellclient *, t_symbol *, void *, kro_int *count, t_atom *items, char **)
{
    kro_int n = std::min<kro_int>(*count, kro_int(cells().menu.size()));
    for (kro_int i = 0; i < n; i++)
        atom_setsym(items + i, gensym(cells().menu[size_t(i)]));
    *count = n;
}
// Unlike the menu items, the units are not written into the caller's array: the client allocates
// one and hands it over, keeping no pointer to it.
void cc_getcellunitsyms(t_cellclient *, t_symbol *, void *, kro_int *count, t_atom **units)
{
    *count = kro_int(cells().units.size());
    *units = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom) * cells().units.size()));
    for (size_t i = 0; i < cells().units.size(); i++)
        atom_setsym(*units + i, gensym(cells().units[i]));
}

t_object *cellclient_new()
{
    // The class is built and registered on the first call; later calls just allocate another
    // object of it.
    static t_class *c = [] {
        t_class *k = class_new("jdvcellclient", nullptr, nullptr, sizeof(t_cellclient), nullptr, 0);
        class_addmethod(k, as_method(cc_getcelltext), "getcelltext", A_CANT, 0);
        class_addmethod(k, as_method(cc_getcellvalue), "getcellvalue", A_CANT, 0);
        // The names from here to "component" must match the symbols CellTest::SetUp gives the
        // column, since the column sends its messages by those names.
        class_addmethod(k, as_method(cc_setvalue), "setvalue", A_CANT, 0);
        class_addmethod(k, as_method(cc_begin), "begin", A_CANT, 0);
        class_addmethod(k, as_method(cc_end), "end", A_CANT, 0);
        class_addmethod(k, as_method(cc_component), "component", A_CANT, 0);
        class_addmethod(k, as_method(cc_editable), "getcelleditable", A_CANT, 0);
        class_addmethod(k, as_method(cc_getcellmenu), "getcellmenu", A_CANT, 0);
        class_addmethod(k, as_method(cc_getcellunitsyms), "getcellunitsyms", A_CANT, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

// A model with one row and one column whose cell type is chosen in each test. Nothing is shown in
// SetUp: cell() shows the table once the test has set the client's answers.
class CellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cells() = CellSettings{};
        dv = jdataview_new();
        client = cellclient_new();
        jdataview_setclient(dv, client);
        col = jdataview_addcolumn(dv, gensym("v"), nullptr, 0);
        jcolumn_setwidth(col, 150);
        jcolumn_setmaxwidth(col, 300);
        jcolumn_setvaluemsg(col, gensym("setvalue"), gensym("begin"), gensym("end"));
        jcolumn_setrowcomponentmsg(col, gensym("component"));
        jdataview_addrow(dv, &row);
        view = testclient_new();
        // The runners are shared by the whole program. Tests replace them with lambdas that refer
        // to their own locals, so TearDown has to put the old ones back.
        saved = dataview_runners();
    }
    void TearDown() override
    {
        dataview_runners() = saved;
        // Some tests have already hidden the view themselves and come here a second time. As in
        // TableTest, the view goes before the model and the client.
        jdataview_patcherinvis(dv, view);
        object_free(dv);
        object_free(client);
        object_free(view);
    }
    // Shows the table with the cell type and options; the cell of row 0.
    template <class T>
    T *cell(kro_int type, kro_int options)
    {
        // Type and options have to be set before the table is shown, because the client reports
        // them when the column sends "component".
        cells().type = type;
        cells().options = options;
        jdataview_patchervis(dv, view);
        table = dynamic_cast<DataViewComponent *>(jdataview_components(dv).back());
        table->setSize(300, 100);
        // Has the table build its rows now instead of on a later update, so that the cell exists
        // on the next line.
        table->getTable()->updateContent();
        // Null when there is no cell component or when it is of another type, so the callers'
        // ASSERT_NE checks the type too. The pointer is good until the view is hidden; a loop
        // hides the view before asking for the next cell.
        return dynamic_cast<T *>(table->getCellComponent(0, int(jcolumn_getid(col))));
    }
    void answer_menu(const char *item)
    {
        // Stands in for showing the menu: returns the id of the first item with this text, or 0,
        // the toolkit's result for a menu closed without a choice. The text is kept by pointer, so
        // it must outlive the test's clicks; string literals do.
        dataview_runners().menu = [item](juce::PopupMenu &menu, juce::Rectangle<int>) {
            for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
                if (it.getItem().text == item)
                    return it.getItem().itemID;
            return 0;
        };
    }

    juce::ScopedJuceInitialiser_GUI toolkit;
    t_jdataview *dv = nullptr;
    t_object *client = nullptr, *view = nullptr;
    t_jcolumn *col = nullptr;
    CellRow row;
    DataViewComponent *table = nullptr;
    DataViewRunners saved;
};

TEST_F(CellTest, CheckBoxReportsOnMouseDownEachClickInBeginEnd)
{
    row.value = {};
    atom_setlong(&row.value.emplace_back(), 0);
    auto *c = cell<CheckBoxCustomComponent>(JCOLUMN_COMPONENT_CHECKBOX, 0);
    ASSERT_NE(c, nullptr);
    juce::Component &b = c->button();  // the toolkit's mouse calls, as the button hears them
    b.mouseDown(event_at(b, 3, 3));
    // The whole report is there before the button is released; the mouseUp that follows adds
    // nothing.
    EXPECT_EQ(cells().heard, (std::vector<std::string>{"begin", "value 1", "end"}));
    b.mouseUp(event_at(b, 3, 3));
    // The second press of a double click counts as a click of its own and switches the box back to
    // 0.
    b.mouseDown(event_at(b, 3, 3, juce::ModifierKeys::leftButtonModifier, 2));
    b.mouseUp(event_at(b, 3, 3));
    EXPECT_EQ(cells().heard, (std::vector<std::string>{"begin", "value 1", "end", "begin", "value 0", "end"}));
}

TEST_F(CellTest, IntegerLabelDragsByOnePerPixelAndHonoursTheClientsLimit)
{
    struct Case {
        kro_int start, max, expected;
    };
    // Five steps up from 7 give 12. With a limit of 9 the row ends at 9.
    for (Case k : {Case{7, 1000, 12}, Case{7, 9, 9}}) {
        SCOPED_TRACE(k.start);
        cells() = CellSettings{};
        cells().max = k.max;
        row.value.assign(1, t_atom{});
        atom_setlong(&row.value[0], k.start);
        auto *c = cell<LabelCustomComponent>(JCOLUMN_COMPONENT_TEXTEDITOR, 0x200);
        ASSERT_NE(c, nullptr);
        auto &label = c->label();
        label.mouseDown(event_at(label, 5, 10));
        // Moves from y 10 to y 5 in five events of one pixel each; up is more.
        for (int y = 9; y >= 5; y--)
            label.mouseDrag(event_at(label, 5, y));
        label.mouseUp(event_at(label, 5, 5));
        EXPECT_EQ(atom_getlong(&row.value[0]), k.expected);
        EXPECT_EQ(cells().heard.front(), "begin");
        EXPECT_EQ(cells().heard.back(), "end");
        // One value goes out for each drag event, even when the client's limit keeps the row where
        // it is.
        EXPECT_EQ(std::count_if(cells().heard.begin(), cells().heard.end(),
                                [](const std::string &s) { return s.rfind("value", 0) == 0; }),
                  5);
        jdataview_patcherinvis(dv, view);
    }
}

TEST_F(CellTest, UnitLabelEditKeepsTheUnitAndUnitMenuReplacesIt)
{
    row.value.assign(2, t_atom{});
    atom_setlong(&row.value[0], 10);
    atom_setsym(&row.value[1], gensym("ms"));
    cells().units = {"ms", "s", "ticks"};
    auto *c = cell<LabelCustomComponent>(JCOLUMN_COMPONENT_TEXTEDITOR, 0x80);
    ASSERT_NE(c, nullptr);
    // The label shows the number without its unit, which is drawn and clicked outside the label.
    EXPECT_EQ(c->label().getText(), "10");
    c->edit();
    ASSERT_NE(c->label().getCurrentTextEditor(), nullptr);
    c->label().getCurrentTextEditor()->setText("20");
    // False keeps the typed text; true would throw it away. The label then sends the new number
    // followed by the row's old unit.
    c->label().hideEditor(false);
    EXPECT_EQ(cells().heard, (std::vector<std::string>{"begin", "value 20 ms", "end"}));

    // A click on the unit pops up the units; "s" replaces the last atom.
    answer_menu("s");
    cells().heard.clear();
    // Five pixels from the right edge, where the unit is. The number stays 20 and just the last
    // atom changes.
    c->mouseDown(event_at(*c, c->getWidth() - 5, 5));
    EXPECT_EQ(cells().heard, (std::vector<std::string>{"begin", "value 20 s", "end"}));
}

TEST_F(CellTest, MenuSendsIndexOrItem)
{
    struct Case {
        kro_int options;
        const char *sent;
    };
    // The same choice sent in two ways: with option 0x1 as the index counted from 0, so "c" is 2,
    // and without it as the item's name.
    for (Case k : {Case{0x1, "value 2"}, Case{0, "value c"}}) {
        SCOPED_TRACE(k.options);
        cells() = CellSettings{};
        cells().menu = {"a", "b", "c"};
        row.value.assign(1, t_atom{});
        atom_setlong(&row.value[0], 0);
        auto *c = cell<MenuCustomComponent>(JCOLUMN_COMPONENT_MENU, k.options);
        ASSERT_NE(c, nullptr);
        answer_menu("c");
        c->mouseDown(event_at(*c, 5, 5));
        EXPECT_EQ(cells().heard, (std::vector<std::string>{"begin", k.sent, "end"}));
        jdataview_patcherinvis(dv, view);
    }
}

// The menu runs the program's loop: the table may be hidden while it is open
// (the inspected object freed, the window closed), deleting the cell. The
// choice then changes nothing and touches nothing freed.
TEST_F(CellTest, AMenuCellHiddenWhileItsMenuIsOpenChangesNothing)
{
    struct Case {
        kro_int options;
        const char *chosen;
    };
    // The second case takes the font menu, which has a "Clear" item, through the same steps.
    for (Case k : {Case{0, "c"}, Case{0x2 | 0x20, "Clear"}}) {
        SCOPED_TRACE(k.options);
        cells() = CellSettings{};
        cells().menu = {"a", "b", "c"};
        row.value.assign(1, t_atom{});
        atom_setsym(&row.value[0], gensym("a"));
        auto *c = cell<MenuCustomComponent>(JCOLUMN_COMPONENT_MENU, k.options);
        ASSERT_NE(c, nullptr);
        // Turns null by itself when the component is deleted, so the test can ask about the cell
        // without touching freed memory.
        juce::Component::SafePointer<juce::Component> shown(c);
        // Hides the table first and then still returns a real choice. The silence checked below
        // therefore comes from the cell being gone, not from a menu closed without a choice.
        dataview_runners().menu = [&](juce::PopupMenu &menu, juce::Rectangle<int>) {
            jdataview_patcherinvis(dv, view);
            for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
                if (it.getItem().text == k.chosen)
                    return it.getItem().itemID;
            return 0;
        };
        c->mouseDown(event_at(*c, 5, 5));
        EXPECT_EQ(shown, nullptr) << "hiding the table deleted the cell";
        // Not even "begin" is heard, so it must not be sent before the menu has returned.
        EXPECT_TRUE(cells().heard.empty());
    }
}

// The font lists as the font panel keeps them, and what the menu asked of it.
struct FontLists {
    t_dictionary *recent = nullptr, *favorites = nullptr;
    std::vector<std::string> added;
    // A static instance, because the font panel's hooks are plain function pointers and can't
    // capture the test's locals.
    static FontLists &get()
    {
        static FontLists lists;
        return lists;
    }
};

// Notes every call, including those that add nothing. An empty name or one already listed leaves
// the dictionary as it is; the names are the keys, and the entries carry an empty symbol.
void fonts_add(t_dictionary *d, t_symbol *name, const char *what)
{
    FontLists::get().added.push_back(std::string(what) + " " + name->s_name);
    if (name != gensym("") && !dictionary_hasentry(d, name))
        dictionary_appendsym(d, name, gensym(""));
}

TEST_F(CellTest, TheFontMenuListsRecentFontsAndFavouritesAndSendsTheChosenName)
{
    FontLists &lists = FontLists::get();
    // The lists outlive the test, so they start over here, without pointers or calls from an
    // earlier run.
    lists = FontLists{};
    lists.recent = dictionary_new();
    lists.favorites = dictionary_new();
    dictionary_appendsym(lists.recent, gensym("Lato"), gensym(""));
    dictionary_appendsym(lists.favorites, gensym("Times"), gensym(""));
    const t_dataview_fontpanel hooks = {nullptr, [](t_symbol *s) { fonts_add(FontLists::get().recent, s, "recent"); },
                                        [](t_symbol *s) { fonts_add(FontLists::get().favorites, s, "favourite"); },
                                        [] { return FontLists::get().recent; },
                                        [] { return FontLists::get().favorites; }};
    jdataview_setfontpanel(&hooks);

    struct Case {
        const char *chosen;
        const char *sent;  // empty: no value
    };
    for (Case k :
         {Case{"Lato", "value Lato"}, Case{"Times", "value Times"}, Case{"Add \"Courier\" to Favorites", ""}}) {
        SCOPED_TRACE(k.chosen);
        cells() = CellSettings{};
        row.value.assign(1, t_atom{});
        atom_setsym(&row.value[0], gensym("Courier"));
        auto *c = cell<MenuCustomComponent>(JCOLUMN_COMPONENT_MENU, 0x2 | 0x20);
        ASSERT_NE(c, nullptr);
        std::vector<std::string> shown;
        dataview_runners().menu = [&](juce::PopupMenu &menu, juce::Rectangle<int>) {
            int id = 0;
            for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
                const juce::PopupMenu::Item &item = it.getItem();
                // Writes each item as one string: a heading in brackets, a separator as "-", and
                // any other item as its id and text, with " *" when ticked.
                shown.push_back(item.isSectionHeader ? "[" + item.text.toStdString() + "]"
                                : item.isSeparator   ? "-"
                                                     : std::to_string(item.itemID) + " " + item.text.toStdString() +
                                                         (item.isTicked ? " *" : ""));
                if (item.text == k.chosen)
                    id = item.itemID;
            }
            return id;
        };
        c->mouseDown(event_at(*c, 5, 5));
        if (k.chosen == std::string("Lato")) {
            // The current font joins the recent fonts (sorted) before the menu
            // shows; items of the recent fonts follow Clear.
            EXPECT_EQ(shown, (std::vector<std::string>{"1 Show Fonts", "2 Clear", "-", "[Recently Used:]",
                                                       "3 Courier *", "4 Lato", "-", "[Favorites:]", "1000 Times", "-",
                                                       "2000 Add \"Courier\" to Favorites"}));
        }
        // The begin/end pair is sent even when the choice gives no value, as when a font is added
        // to the favourites.
        std::vector<std::string> heard = {"begin"};
        if (*k.sent)
            heard.push_back(k.sent);
        heard.push_back("end");
        EXPECT_EQ(cells().heard, heard);
        jdataview_patcherinvis(dv, view);
    }
    // The current font is offered to the recent fonts each time a menu opens, hence three calls
    // for one entry. Choosing Lato or Times adds nothing here; the last call comes from the
    // favourites item.
    EXPECT_EQ(lists.added,
              (std::vector<std::string>{"recent Courier", "recent Courier", "recent Courier", "favourite Courier"}));
    // Taken away before the dictionaries are freed, since the hooks would otherwise go on
    // returning them.
    jdataview_setfontpanel(nullptr);
    object_free(lists.recent);
    object_free(lists.favorites);
}

TEST_F(CellTest, ColourCellPaintsOpaqueFromThreeAtomsAndSendsPickerChanges)
{
    row.value.assign(3, t_atom{});
    atom_setfloat(&row.value[0], 1);
    atom_setfloat(&row.value[1], 0);
    atom_setfloat(&row.value[2], 0);
    auto *c = cell<ColorCustomComponent>(JCOLUMN_COMPONENT_COLOR, 0);
    ASSERT_NE(c, nullptr);
    // Three atoms carry no alpha, and the colour is taken as fully opaque. What the cell sends
    // back below has four, alpha last.
    EXPECT_EQ(c->colour(), juce::Colour(255, 0, 0));
    juce::Image image = c->createComponentSnapshot(c->getLocalBounds());
    EXPECT_EQ(image.getPixelAt(5, 5), juce::Colour(255, 0, 0));

    // Two changes in the picker make one begin/end pair; no second picker.
    int pickers = 0;
    // Runs in place of the picker window, while popUpColourSelector is still on the stack.
    dataview_runners().picker = [&](juce::ColourSelector &s, juce::Component &) {
        pickers++;
        s.setCurrentColour(juce::Colours::blue, juce::sendNotificationAsync);
        // Lets the first change be delivered before the second is made; change messages still
        // waiting are merged into one, and blue would not be heard.
        pump(30);
        s.setCurrentColour(juce::Colours::white, juce::sendNotificationAsync);
        pump(30);
        // Asks for a picker while one is open. It must be ignored: otherwise this runner would
        // call itself again, and pickers would not stay 1.
        c->popUpColourSelector();
    };
    c->popUpColourSelector();
    EXPECT_EQ(pickers, 1);
    const auto &heard = cells().heard;
    // At least begin, two values and end. The count is left open because the picker may report a
    // colour more than once.
    ASSERT_GE(heard.size(), 4u) << ::testing::PrintToString(heard);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "begin"), 1);
    EXPECT_EQ(heard.front(), "begin");
    EXPECT_NE(std::find(heard.begin(), heard.end(), "value 0.000000 0.000000 1.000000 1.000000"), heard.end());
    EXPECT_EQ(heard[heard.size() - 2], "value 1.000000 1.000000 1.000000 1.000000");
    EXPECT_EQ(cells().heard.back(), "end");
}

TEST_F(CellTest, TypeZeroGivesNoComponentAndDisabledOptionDisables)
{
    EXPECT_EQ(cell<DataTableComponent>(0, 0), nullptr);
    // Hides the view so that cell() can show it anew with the next type.
    jdataview_patcherinvis(dv, view);
    auto *c = cell<CheckBoxCustomComponent>(JCOLUMN_COMPONENT_CHECKBOX, 0x1000);
    ASSERT_NE(c, nullptr);
    EXPECT_FALSE(c->isEnabled());
}


//==============================================================================
// The picker's plain holder (displays without semi-transparent windows).

TEST(PlainCallOutTest, ShowsThePickerOpaqueInAThinFrameBesideTheCell)
{
    juce::ScopedJuceInitialiser_GUI toolkit;
    juce::ColourSelector selector(29, 4, 7);
    selector.setSize(300, 280);
    {
        PlainCallOut box(selector, {100, 100, 40, 16});
        EXPECT_TRUE(box.isOpaque());
        // The picker's 300 by 280 plus a frame of one pixel on each side gives 302 by 282. The
        // cell ends at x 140, and a gap of 2 puts the box at 142.
        EXPECT_EQ(box.getBounds(), juce::Rectangle<int>(142, 100, 302, 282));
        EXPECT_EQ(selector.getParentComponent(), &box);
        juce::Image image(juce::Image::ARGB, box.getWidth(), box.getHeight(), true);  // transparent black
        {
            // The Graphics is closed before the pixels are read, so that all drawing has reached
            // the image.
            juce::Graphics g(image);
            box.paintEntireComponent(g, true);
        }
        int black = 0, clear = 0;
        for (int y = 0; y < image.getHeight(); y++)
            for (int x = 0; x < image.getWidth(); x++) {
                const juce::Colour p = image.getPixelAt(x, y);
                // The image starts out transparent, so a pixel the box did not fill keeps an alpha
                // below 255.
                clear += p.getAlpha() < 255 ? 1 : 0;
                black += p.getARGB() == 0xff000000 ? 1 : 0;
            }
        EXPECT_EQ(clear, 0) << "every pixel covered: nothing shows through as black";
        // Some black is allowed for the picker's own drawing, up to a fiftieth of the pixels: 302
        // * 282 / 50 is 1703.
        EXPECT_LT(black, image.getWidth() * image.getHeight() / 50);
        EXPECT_EQ(image.getPixelAt(0, 0), juce::Colours::grey) << "the frame";
    }
    // The box is gone at the end of the scope, but the selector belongs to the test and must be
    // left without a parent.
    EXPECT_EQ(selector.getParentComponent(), nullptr) << "the picker is handed back";
}

TEST(PlainCallOutTest, StaysOnTheDisplayBesideItsTarget)
{
    const juce::Rectangle<int> area(0, 0, 1000, 800);
    // Worked out for a box of 300 by 200 and a gap of 2. Right: 100 + 40 + 2 is 142. Left: 942 +
    // 300 would pass 1000, so 900 - 2 - 300 is 598. Up: 700 + 200 would pass 800, so y becomes 800
    // - 200, which is 600.
    const struct {
        juce::Rectangle<int> target;
        juce::Rectangle<int> placed;
    } cases[] = {
        {{100, 100, 40, 16}, {142, 100, 300, 200}},  // right of the cell
        {{900, 100, 40, 16}, {598, 100, 300, 200}},  // no room on the right: left of it
        {{100, 700, 40, 16}, {142, 600, 300, 200}},  // pushed up to stay on the display
    };
    for (const auto &c : cases)
        EXPECT_EQ(PlainCallOut::placeBeside({300, 200}, c.target, area), c.placed) << c.target.toString();
}

}  // namespace
