// jdataview_test.cpp - the table view model: columns, rows, notifications,
// sorting, type-ahead and the client protocol, with a test client and a
// recording component.
#include <gtest/gtest.h>

#include <memory>

#include "dataview_support.h"
#include "kro/atom.h"
#include "kro/dictionary.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/qelem_internal.h"

using namespace kro_test;

namespace {

// One model joined to one test client and one recording component. Messages to the client land in
// g_client_heard and notifications to the component in component->heard, so the two sides can be
// checked apart. rows owns the row objects, while the model is given only their addresses.
class DataViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dv = jdataview_new();
        // options() lets a derived fixture choose which messages the client answers. SetUp runs
        // after construction, so the derived version is the one called, which would not be so in
        // the constructor.
        client = testclient_new(options());
        jdataview_setclient(dv, client);
        component = std::make_unique<RecordingComponent>(dv);
        jdataview_attachcomponent(dv, component.get());
        // Cleared last, so that nothing said while the parts were being joined counts in a test.
        g_client_heard.clear();
    }
    void TearDown() override
    {
        // The model goes first, while the client, the component and the rows it refers to still
        // exist. The component and the rows are members and go with the fixture afterwards.
        object_free(dv);
        object_free(client);
    }
    virtual TestClientOptions options() { return {}; }

    // Adds rows whose column col holds the texts.
    void add_rows(const char *col, std::initializer_list<const char *> texts, std::initializer_list<float> values = {})
    {
        // Values are dealt out to the texts in order. If there are fewer values than texts, the
        // remaining rows keep the value a TestRow starts with.
        auto v = values.begin();
        for (const char *t : texts) {
            // Each row is allocated on its own, so its address stays the same while the vector
            // grows. The model is given that address and needs it to last.
            rows.push_back(std::make_unique<TestRow>());
            rows.back()->texts[col] = t;
            if (v != values.end())
                rows.back()->value = *v++;
            jdataview_addrow(dv, rows.back().get());
        }
    }
    // The texts of column col in display order.
    std::vector<std::string> order(const char *col)
    {
        std::vector<std::string> out;
        // jdataview_id2row takes a position in display order, so after a sort this loop gives the
        // sorted texts.
        for (kro_int i = 0; i < jdataview_getnumrows(dv); i++)
            out.push_back(static_cast<TestRow *>(jdataview_id2row(dv, i))->texts[col]);
        return out;
    }

    t_jdataview *dv = nullptr;
    t_object *client = nullptr;
    std::unique_ptr<RecordingComponent> component;
    std::vector<std::unique_ptr<TestRow>> rows;
};

TEST_F(DataViewTest, ColumnIdsGrowAcrossAllModelsAndAreNeverReused)
{
    // The columns are made in the order a, b, c across two models, and b is deleted before c is
    // made. A counter per model or an id used again would break one of the two comparisons below.
    t_jcolumn *a = jdataview_addcolumn(dv, gensym("a"), nullptr, 0);
    t_jdataview *other = jdataview_new();
    t_jcolumn *b = jdataview_addcolumn(other, gensym("b"), nullptr, 0);
    kro_int b_id = jcolumn_getid(b);
    jdataview_deletecolumn(other, b);
    t_jcolumn *c = jdataview_addcolumn(other, gensym("c"), nullptr, 0);
    EXPECT_LT(jcolumn_getid(a), b_id);
    EXPECT_LT(b_id, jcolumn_getid(c));
    EXPECT_EQ(jdataview_colname2id(other, gensym("b")), -1);
    EXPECT_EQ(jdataview_getnamedcolumn(other, gensym("c")), c);
    object_free(b);  // a deleted column is the caller's
    object_free(other);
}

TEST_F(DataViewTest, ColumnsGoBeforeTheNamedColumnOrAtTheEnd)
{
    jdataview_addcolumn(dv, gensym("a"), nullptr, 0);
    // The column named as the place does not exist, so c goes to the end, behind a. b is then put
    // before c, which gives abc.
    jdataview_addcolumn(dv, gensym("c"), gensym("nosuch"), 0);
    jdataview_addcolumn(dv, gensym("b"), gensym("c"), 0);
    jdataview_detachcomponent(dv, component.get());  // no component: the column list answers
    std::string names;
    for (kro_int i = 0; i < jdataview_getnumcolumns(dv); i++)
        names += jcolumn_getname(jdataview_getnthcolumn(dv, i))->s_name;
    EXPECT_EQ(names, "abc");
    // Three columns have the indexes 0 to 2, so 3 is the first one out of range and gives null.
    EXPECT_EQ(jdataview_getnthcolumn(dv, 3), nullptr);
}

TEST_F(DataViewTest, SettersWithTheCurrentValueNotifyNothing)
{
    t_jcolumn *c = jdataview_addcolumn(dv, gensym("a"), nullptr, 0);
    component->heard.clear();
    // The values up to the first check are those a new column already has, such as a width of 50
    // and a greatest width of 100, so each of these calls has to stay silent.
    jcolumn_setwidth(c, 50);
    jcolumn_setmaxwidth(c, 100);
    jcolumn_setminwidth(c, 50);
    jcolumn_setlabel(c, gensym(""));
    jcolumn_setsortable(c, 1);
    jcolumn_setdraggable(c, 1);
    jcolumn_sethideable(c, 0);
    jcolumn_setvisible(c, 1);
    EXPECT_TRUE(component->heard.empty());
    jcolumn_setwidth(c, 60);
    jcolumn_setvisible(c, 0);
    jcolumn_setsortable(c, 0);
    // Three real changes give one notification each, in the order of the calls.
    EXPECT_EQ(component->heard, (std::vector<std::string>{"columnwidthchanged", "visibilitychanged", "sortablechanged"}));
}

TEST_F(DataViewTest, ColumnWidthsSaveZeroForHiddenColumnsAndRestoringZeroHides)
{
    t_jcolumn *a = jdataview_addcolumn(dv, gensym("a"), nullptr, 0);
    t_jcolumn *b = jdataview_addcolumn_hidden(dv, gensym("b"), nullptr, 0);
    jcolumn_setwidth(a, 80);
    t_dictionary *saved = nullptr;
    jdataview_savecolumnwidths(dv, &saved);
    // Starting at -1 keeps an entry missing from the dictionary from passing for a saved 0.
    kro_int wa = -1, wb = -1;
    dictionary_getlong(saved, gensym("a"), &wa);
    dictionary_getlong(saved, gensym("b"), &wb);
    EXPECT_EQ(wa, 80);
    EXPECT_EQ(wb, 0);

    // Both columns are moved away from the saved state so that restoring has something to do. The
    // saved 80 has to replace the 10, and the saved 0 has to hide b again.
    jcolumn_setvisible(b, 1);
    jcolumn_setwidth(a, 10);
    // A saved name that no longer has a column must be passed over without disturbing the others.
    dictionary_appendlong(saved, gensym("nosuch"), 5);
    jdataview_restorecolumnwidths(dv, saved);
    EXPECT_EQ(jcolumn_getvisible(b), 0);
    EXPECT_EQ(jcolumn_getwidth(a), 80);
    object_free(saved);
}

TEST_F(DataViewTest, EveryRowChangeNotifiesOnceAlsoForAnAbsentRow)
{
    add_rows("t", {"x", "y"});
    component->heard.clear();
    TestRow absent;
    jdataview_deleterow(dv, &absent);
    void *both[] = {rows[0].get(), rows[1].get()};
    jdataview_deleterows(dv, 2, both);
    jdataview_deleteztrows(dv, nullptr);  // nothing, no notification
    jdataview_clear(dv);
    // One comes from the row that was never added, one from deleting two rows together, and one
    // from clearing a model that is already empty. The call with a null list adds none.
    EXPECT_EQ(component->count("numrowschanged"), 3u);
    EXPECT_EQ(jdataview_getnumrows(dv), 0);
}

TEST_F(DataViewTest, ManyRedrawsBeforeTheQueueRunsGiveOneCellsChanged)
{
    add_rows("t", {"x"});
    component->heard.clear();
    for (int i = 0; i < 5; i++)
        jdataview_redrawrow(dv, rows[0].get());
    // A redraw request only marks the work as waiting. Running the queue sends it, and the five
    // requests come out as one notification.
    sched_dequeue();
    EXPECT_EQ(component->heard, std::vector<std::string>{"cellschanged"});
}

TEST_F(DataViewTest, HeldRowNotificationsComeOutOnceBeforeAnythingElseAndWhenTheHoldEnds)
{
    jdataview_holdrownotifications(dv, true);
    jdataview_holdrownotifications(dv, true);  // holds nest
    add_rows("t", {"x", "y"});
    jdataview_showrow(dv, rows[1].get());
    add_rows("t", {"z"});
    jdataview_showrow(dv, rows[2].get());
    EXPECT_TRUE(component->heard.empty());
    jdataview_enablerow(dv, rows[0].get(), 0);  // comes after the rows it may be about
    // Enabling a row is not held back, so what is waiting goes out before it. The two additions
    // have become one numrowschanged and the two requests to show a row one showrow.
    EXPECT_EQ(component->heard, (std::vector<std::string>{"numrowschanged", "showrow", "rowenabled"}));
    component->heard.clear();
    add_rows("t", {"w"});
    // Two holds were begun, so one is still in force after this call. Only the next call, which
    // ends the last one, sends the waiting numrowschanged.
    jdataview_holdrownotifications(dv, false);
    EXPECT_TRUE(component->heard.empty());
    jdataview_holdrownotifications(dv, false);
    EXPECT_EQ(component->heard, std::vector<std::string>{"numrowschanged"});
    jdataview_holdrownotifications(dv, false);  // no hold left: nothing
    EXPECT_EQ(jdataview_getnumrows(dv), 4);
}

TEST_F(DataViewTest, WithoutAComponentSelectionQueriesAnswerNothing)
{
    add_rows("t", {"x"});
    // These questions are answered with the help of the component, so without one the model gives
    // 0 or null although it still has a row.
    jdataview_detachcomponent(dv, component.get());
    EXPECT_EQ(jdataview_selectedrowcount(dv), 0);
    EXPECT_EQ(jdataview_getselectedrows(dv), nullptr);
    EXPECT_EQ(jdataview_getallrows(dv), nullptr);
    EXPECT_EQ(jdataview_getsortcolumn(dv), 0);
}

TEST_F(DataViewTest, DeletingSelectedRowsTakesThemFromTheModelAndClearsTheSelection)
{
    add_rows("t", {"a", "b", "c"});
    // Positions count from 0, so this selects b and c and leaves a.
    component->selectRange(1, 2);
    jdataview_deleteselectedrows(dv);
    EXPECT_EQ(order("t"), std::vector<std::string>{"a"});
    EXPECT_TRUE(component->selection.empty());
}

//==============================================================================
// Sorting.

class NumericSortTest : public DataViewTest {
    // Makes the client answer getcellvalue, which the numeric sort takes its keys from. The texts
    // then serve to tell rows with equal values apart.
    TestClientOptions options() override { return {.values = true}; }
};

TEST_F(NumericSortTest, TiesComeOutReversedForwardsAndKeptBackwards)
{
    t_jcolumn *c = jdataview_addcolumn(dv, gensym("n"), nullptr, 0);
    jcolumn_setnumeric(c, 1);
    add_rows("n", {"2", "1 first", "1 second"}, {2, 1, 1});
    jdataview_sort(dv, gensym("n"), 1);
    // Both rows with the value 1 come before 2, but in the opposite order to the one they were
    // added in.
    EXPECT_EQ(order("n"), (std::vector<std::string>{"1 second", "1 first", "2"}));
    EXPECT_EQ(jcolumn_getsortdirection(c), 1);

    rows.clear();
    jdataview_clear(dv);
    add_rows("n", {"2", "1 first", "1 second"}, {2, 1, 1});
    jdataview_sort(dv, gensym("n"), 0);
    // Direction 0 sorts from high to low, and here the tied rows keep the order they were added
    // in.
    EXPECT_EQ(order("n"), (std::vector<std::string>{"2", "1 first", "1 second"}));
    EXPECT_EQ(jcolumn_getsortdirection(c), 0);
}

TEST_F(DataViewTest, TextSortIgnoresCaseAndKeepsTiesInOrder)
{
    jdataview_addcolumn(dv, gensym("t"), nullptr, 0);
    add_rows("t", {"b", "A", "a"});
    jdataview_sort(dv, gensym("t"), 1);
    // A and a are equal when case is ignored and stay as they were added, unlike the ties of the
    // numeric sort.
    EXPECT_EQ(order("t"), (std::vector<std::string>{"A", "a", "b"}));
    rows.clear();
    jdataview_clear(dv);
    add_rows("t", {"b", "A", "a"});
    jdataview_sort(dv, gensym("t"), 0);
    // The tie keeps its order downwards as well, so the result is not the upward one read
    // backwards, which would be b, a, A.
    EXPECT_EQ(order("t"), (std::vector<std::string>{"b", "A", "a"}));
}

TEST_F(DataViewTest, AColumnThatIsNotSortableChangesNothing)
{
    t_jcolumn *c = jdataview_addcolumn(dv, gensym("t"), nullptr, 0);
    jcolumn_setsortable(c, 0);
    add_rows("t", {"b", "a"});
    // Direction 0 is asked for, but the column refuses. The rows stay as added and the direction
    // remains at 1, the value a new column has.
    jdataview_sort(dv, gensym("t"), 0);
    EXPECT_EQ(order("t"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(jcolumn_getsortdirection(c), 1);
}

//==============================================================================
// Type-ahead.

TEST_F(DataViewTest, TypeAheadSelectsTheBestMatchAndTellsTheClient)
{
    t_jcolumn *c = jdataview_addcolumn(dv, gensym("t"), nullptr, 0);
    jdataview_setsearchcolumn(dv, c);
    // Added out of alphabetical order, so that the first match by alphabet differs from the first
    // row.
    add_rows("t", {"date", "berry", "apple", "banana"});
    struct Case {
        const char *typed;
        const char *selects;
    };
    // Read against the order apple, banana, berry, date. b takes the first text beginning with it;
    // bx begins none, but banana is the first to share its b. Nothing begins with c, so the next
    // text, date, is taken. z lies past the end and takes the last text, 0 lies before the start
    // and takes the first. Capitals make no difference.
    const Case cases[] = {
        {"b", "banana"}, {"be", "berry"}, {"bx", "banana"}, {"c", "date"},
        {"z", "date"},   {"0", "apple"},  {"BE", "berry"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.typed);
        jdataview_keynavigate(dv, "");
        // Emptied after the call that starts the case and not before it, so that only what the
        // typed text causes is compared.
        g_client_heard.clear();
        jdataview_keynavigate(dv, k.typed);
        ASSERT_EQ(component->selection.size(), 1u);
        // The component keeps a row position, which order() turns back into the text shown there.
        EXPECT_EQ(order("t")[size_t(component->selection[0])], k.selects);
        EXPECT_EQ(g_client_heard, std::vector<std::string>{std::string("selected t ") + k.selects});
    }
}

TEST_F(DataViewTest, TypeAheadWithoutASearchColumnOrRowsDoesNothing)
{
    // At first both the search column and the rows are missing. Further down the column is set and
    // only the rows are missing.
    jdataview_keynavigate(dv, "a");
    t_jcolumn *c = jdataview_addcolumn(dv, gensym("t"), nullptr, 0);
    jdataview_setsearchcolumn(dv, c);
    jdataview_keynavigate(dv, "a");
    EXPECT_TRUE(component->selection.empty());
    EXPECT_TRUE(g_client_heard.empty());
}

//==============================================================================
// The client protocol.

TEST_F(DataViewTest, AClientWithOnlyCellTextGivesTextOfRowsJoinedBySeparators)
{
    jdataview_addcolumn(dv, gensym("one"), nullptr, 0);
    jdataview_addcolumn(dv, gensym("two"), nullptr, 0);
    jdataview_addcolumn_hidden(dv, gensym("hidden"), nullptr, 0);
    // This fills only column one, so the first row has nothing in two, the second gets its c on
    // the next line, and the third stays empty.
    add_rows("one", {"a", "b", ""});
    rows[1]->texts["two"] = "c";
    rows[0]->texts["hidden"] = "never";
    void *list[] = {rows[0].get(), rows[1].get(), rows[2].get(), nullptr};
    char *text = nullptr;
    jdataview_gettextinrows(dv, list, "\t", &text);
    ASSERT_NE(text, nullptr);
    // Cells are joined by the separator that was passed in and rows by a carriage return. No tab
    // follows a because that row has no second text, the hidden column's text is left out, and the
    // empty third row adds nothing after the last return.
    EXPECT_STREQ(text, "a\rb\tc\r");
    // The text is allocated for the caller, who has to free it with sysmem_freeptr.
    sysmem_freeptr(text);

    char untouched[] = "keep";
    // When none of the rows has any text the pointer is not written, so a caller has to set it
    // beforehand to tell the two outcomes apart.
    text = untouched;
    void *empty[] = {rows[2].get(), nullptr};
    jdataview_gettextinrows(dv, empty, "\t", &text);
    EXPECT_EQ(text, untouched);
}

TEST_F(DataViewTest, UnansweredRequestsLeaveTheirPresets)
{
    jdataview_addcolumn(dv, gensym("t"), nullptr, 0);
    add_rows("t", {"x"});
    void *row = rows[0].get();
    t_atom values[16];
    // Goes in as the room in values and comes back as the number of atoms filled in. This client
    // has no getcellvalue, so that number is 0.
    kro_int count = 16;
    EXPECT_EQ(jdataview_getcellvalue(dv, gensym("t"), row, &count, values), 0);
    EXPECT_EQ(count, 0);
    kro_int length = 99;
    // The answer -1 says that the client did not reply. The length is set to 0 all the same, so
    // the 99 must not survive.
    EXPECT_EQ(jdataview_getcelltextlength(dv, gensym("t"), row, &length), -1);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(jdataview_getcelleditable(dv, gensym("t"), row), 1);
    char text[8];
    // Even with a null row the buffer is left holding a valid, empty string.
    EXPECT_EQ(jdataview_getcelltext(dv, gensym("t"), nullptr, text, sizeof text), -1);
    EXPECT_STREQ(text, "");
    t_jrgba color;
    jdataview_getrowcolor(dv, row, 1, &color);
    EXPECT_EQ(color.red, 0.95);
    jdataview_getcelltextcolor(dv, gensym("t"), row, &color);
    EXPECT_EQ(color.red, 0);
    EXPECT_EQ(color.alpha, 1);
}

// Zero is chosen because it is also the length a client without the method is given. Only the
// returned 0 in place of -1 shows that the client was asked and replied.
class TextLengthTest : public DataViewTest {
    TestClientOptions options() override { return {.textlength = true, .textlength_answer = 0}; }
};

TEST_F(TextLengthTest, AnAnsweredTextLengthOfZeroIsSentAndAnswered)
{
    jdataview_addcolumn(dv, gensym("t"), nullptr, 0);
    add_rows("t", {"x"});
    kro_int length = 5;
    EXPECT_EQ(jdataview_getcelltextlength(dv, gensym("t"), rows[0].get(), &length), 0);
    EXPECT_EQ(length, 0);
}

TEST_F(DataViewTest, ACellChangeIsBracketedAndTheValueGoesToTheValueMessage)
{
    t_jcolumn *c = jdataview_addcolumn(dv, gensym("t"), nullptr, 0);
    // The first symbol names the message that carries a new value, the other two the messages sent
    // when a change begins and ends.
    jcolumn_setvaluemsg(c, gensym("setvalue"), gensym("begin"), gensym("end"));
    add_rows("t", {"x"});
    t_atom v[2];
    atom_setlong(&v[0], 20);
    atom_setsym(&v[1], gensym("ms"));
    jdataview_begincellchange(dv, gensym("t"), rows[0].get());
    // The model counts as being in a change from the begin call to the end call, and the flag is
    // checked on both sides of it.
    EXPECT_EQ(jdataview_inchange(dv), 1);
    jdataview_setcellvalue(dv, gensym("t"), rows[0].get(), 2, v);
    jdataview_endcellchange(dv, gensym("t"), rows[0].get());
    EXPECT_EQ(jdataview_inchange(dv), 0);
    // Both atoms travel in a single setvalue message, and it arrives between the begin and the end
    // messages.
    EXPECT_EQ(g_client_heard, (std::vector<std::string>{"begin t x", "setvalue 20 ms t x", "end t x"}));
}

TEST_F(DataViewTest, FreeingTheModelDuringACellChangeNotifiesWantFree)
{
    t_jcolumn *c = jdataview_addcolumn(dv, gensym("t"), nullptr, 0);
    jcolumn_setvaluemsg(c, gensym("setvalue"), gensym("begin"), gensym("end"));
    add_rows("t", {"x"});
    // The change is deliberately left open, so the model is freed with no end call before it.
    jdataview_begincellchange(dv, gensym("t"), rows[0].get());
    object_free(dv);
    dv = jdataview_new();  // for TearDown
    // The component was attached to the old model only, so its log still ends with what that model
    // sent while it was being freed.
    EXPECT_EQ(component->heard.back(), "wantfree");
}

}  // namespace
