// patcherfind_test.cpp - the patcher view as the find bar's master: the
// result labels of a search through a patcher and its subpatchers, stepping
// through the matches, opening the bar, and the subpatcher results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/findcomponent.h"
#include "editor/patcherview_internal.h"
#include "editor/patcherfind.h"
#include "editor/patcherframecomponent.h"
#include "editor/patchermarkers.h"
#include "kro/attr.h"
#include "kro/jpatcherservices.h"
#include "unlocked_fixture.h"
#include "patcher/jpatcher_internal.h"

using namespace kro_test;

namespace {

// A subpatcher box "p NAME" holding the boxes.
std::string subpatcher(const char *id, const char *name, const std::string &boxes, int x)
{
    // The boxes text is pasted straight into the JSON array, so several boxes must arrive already
    // joined by commas and an empty string gives a patcher without boxes. The y position is fixed
    // at 300; only x varies.
    return object_box(id, std::string("p ") + name, x, 300,
                      ",\"patcher\":{\"fileversion\":1,\"boxes\":[" + boxes + "],\"lines\":[]}");
}

kro_int s_menu_calls = 0;
// Stands in for the popup menu of subpatcher results. It opens nothing, returns -1 for every call
// and counts the calls, so a test can tell whether a menu was asked for.
kro_int count_menu(kro_int, const char *const *, double, double)
{
    s_menu_calls++;
    return -1;
}

class Find : public UnlockedTest {
protected:
    void SetUp() override
    {
        UnlockedTest::SetUp();
        s_menu_calls = 0;
        // The chooser is a process-wide hook, so it is set again for each test and taken out in
        // TearDown.
        patcherview_setfindchooser(count_menu);
    }
    void TearDown() override
    {
        patcherview_setfindchooser(nullptr);
        UnlockedTest::TearDown();
    }
    t_patcherview *v() const { return reinterpret_cast<t_patcherview *>(view); }
    FindComponent *bar() const { return patcherview_frame(v())->getFindComponent(); }
    // Runs a whole search at once: text and flags go in as messages, then the queue function is
    // called directly. The results and labels are therefore ready when this returns, without
    // running the message loop.
    void search(const char *text)
    {
        object_method(view, gensym("setfindtext"), const_cast<char *>(text));
        object_method(view, gensym("setfindflags"), reinterpret_cast<void *>(intptr_t(JPATCHER_FIND_TEXT)));
        patcherview_findqfn(v());
    }
    std::string labels() const
    {
        return (bar()->getResult1Text() + " " + bar()->getResult2Text()).trim().toStdString();
    }
    std::vector<t_object *> selected() const
    {
        kro_int n = 0;
        t_atom *av = nullptr;
        // The getter hands back an atom array that the caller owns. The pointers are copied out
        // before the array is released; the boxes themselves are not owned here.
        object_attr_getvalueof(view, gensym("selectedboxes"), &n, &av);
        std::vector<t_object *> out;
        for (kro_int i = 0; i < n; i++)
            out.push_back(static_cast<t_object *>(atom_getobj(&av[i])));
        sysmem_freeptr(av);
        return out;
    }
};

TEST_F(Find, LabelsCountMatchesHereAndBelow)
{
    // For "metro" the top level has obj-1 and obj-2, and obj-5 lies in "one": 2 matches, 1
    // subpatcher. For "t " the top level has obj-3, while obj-6 and obj-8 lie in two different
    // subpatchers: 1 match, 2 subpatchers. The second number counts subpatchers, not the matches
    // inside them.
    open(document_of(object_box("obj-1", "metro 10", 20, 20) + "," + object_box("obj-2", "metro 20", 100, 20) + "," +
                     object_box("obj-3", "t b", 180, 20) + "," +
                     subpatcher("obj-4", "one", object_box("obj-5", "metro 1", 10, 10) + "," +
                                                    object_box("obj-6", "t i", 10, 50), 20) +
                     "," + subpatcher("obj-7", "two", object_box("obj-8", "t f", 10, 10), 120)));
    ASSERT_NE(bar(), nullptr);
    const struct {
        const char *text;
        const char *labels;
    } cases[] = {
        {"t b", "1 match"},
        {"nothing here", "0 matches"},
        {"metro", "2 matches (1 in a subpatcher)"},
        {"t ", "1 match (2 subpatchers have matches)"},
    };
    for (const auto &k : cases) {
        search(k.text);
        EXPECT_EQ(labels(), k.labels) << k.text;
    }
    // The bar's enablement follows the latest result, so it has to come back after an empty
    // search.
    search("nothing here");
    EXPECT_FALSE(bar()->getEnablement());
    search("metro");
    EXPECT_TRUE(bar()->getEnablement());
}

TEST_F(Find, NextCyclesAndPreviousStartsAtTheLast)
{
    open(document_of(object_box("obj-1", "metro 1", 20, 20) + "," + object_box("obj-2", "metro 2", 100, 20) + "," +
                     object_box("obj-3", "metro 3", 180, 20) + "," + object_box("obj-4", "t b", 260, 20)));
    search("metro");
    ASSERT_EQ(v()->numfound, 3);
    auto match = [this](int i) { return static_cast<t_object *>(atom_getobj(&v()->found[i])); };
    // No match is current yet, so stepping back lands on the last of the three, index 2.
    object_method(view, gensym("findprevclicked"));
    EXPECT_EQ(selected(), std::vector<t_object *>{match(2)});
    std::vector<t_object *> order;
    // Starting from index 2, the first step wraps to 0; the four steps give 0, 1, 2, 0.
    for (int i = 0; i < 4; i++) {
        object_method(view, gensym("findnextclicked"));
        ASSERT_EQ(selected().size(), 1u);
        order.push_back(selected()[0]);
    }
    EXPECT_EQ(order, (std::vector<t_object *>{match(0), match(1), match(2), match(0)}));
    object_method(view, gensym("findselectallclicked"));
    EXPECT_EQ(selected().size(), 3u);
    // A shorter result keeps the current match inside it.
    object_method(view, gensym("findnextclicked"));
    object_method(view, gensym("findnextclicked"));  // index 2
    search("t b");
    // The new result holds one match, so an index of 2 kept from the old result would point past
    // the end of the found array.
    EXPECT_LT(v()->foundindex, v()->numfound);
    object_method(view, gensym("findprevclicked"));
    // With a single match, stepping back wraps round to that same box.
    EXPECT_EQ(selected(), std::vector<t_object *>{box_by_id("obj-4")});
    // Without matches the selection stays.
    search("nothing");
    object_method(view, gensym("findnextclicked"));
    object_method(view, gensym("findprevclicked"));
    EXPECT_EQ(selected(), std::vector<t_object *>{box_by_id("obj-4")});
}

TEST_F(Find, ReturnTingesTheMatchesOfThePreviousSearch)
{
    open(document_of(object_box("obj-1", "metro 1", 20, 20) + "," + object_box("obj-2", "metro 2", 100, 20) + "," +
                     object_box("obj-3", "t b", 180, 20)));
    // The tools layer can hold other kinds of component, so only children that really are a
    // TingeComponent are counted.
    auto tinges = [this] {
        int n = 0;
        for (juce::Component *c : canvas()->getToolsLayer()->getChildren())
            n += dynamic_cast<TingeComponent *>(c) != nullptr;
        return n;
    };
    search("metro");
    ASSERT_EQ(v()->numfound, 2);
    EXPECT_EQ(tinges(), 0);
    // A new text and Return: the search is only queued, the two old matches flash.
    object_method(view, gensym("setfindtext"), const_cast<char *>("t b"));
    object_method(view, gensym("findreturnkeypressed"));
    EXPECT_EQ(tinges(), 2);
    EXPECT_EQ(v()->numfound, 2);
    // Does by hand what the queue would do later. Until here numfound still describes the "metro"
    // search; now it becomes 1 for "t b".
    patcherview_findqfn(v());
    EXPECT_EQ(v()->numfound, 1);
    EXPECT_EQ(labels(), "1 match");
}

TEST_F(Find, ALockedViewWithoutAMasterOpensNothing)
{
    // The second argument opens the view locked; clearing the locked field further down is what
    // lets the same message open the bar.
    open(document_of(object_box("obj-1", "metro 1", 20, 20)), true);
    auto *frame = patcherview_frame(v());
    patcherview_find(v());
    EXPECT_FALSE(v()->findvisible);
    object_method(view, gensym("executefind"), const_cast<char *>("metro"));
    EXPECT_FALSE(frame->isFindVisible());
    reinterpret_cast<t_patcherview *>(view)->locked = 0;
    object_method(view, gensym("executefind"), const_cast<char *>("metro"));
    EXPECT_TRUE(v()->findvisible);
    // The message does more than show the bar: it fills in the text and makes this view the bar's
    // master.
    EXPECT_EQ(bar()->getFindText(), "metro");
    EXPECT_EQ(bar()->getFindMaster(), view);
    object_method(view, gensym("finddoneclicked"));
    EXPECT_FALSE(v()->findvisible);
}

TEST_F(Find, OneSubpatcherResultOpensItWithoutAMenu)
{
    open(document_of(subpatcher("obj-1", "one", object_box("obj-2", "metro 1", 10, 10), 20)));
    search("metro");
    ASSERT_EQ(v()->numsubfound, 1);
    // The subpatcher results are stored as patcher id symbols, not as object pointers, so the
    // patcher has to be looked up and the lookup can come back null.
    t_jpatcher *sub = jpatcher_frompatcherid(atom_getsym(&v()->subfound[0]));
    ASSERT_NE(sub, nullptr);
    jpatcher_set_locked(&sub->p_ob, 0);  // its view is made unlocked, so it can search
    // An untyped message passes its arguments as pointer-sized words, hence the casts of the two
    // coordinates.
    object_method(view, gensym("findresults2clicked"), reinterpret_cast<void *>(intptr_t(10)), reinterpret_cast<void *>(intptr_t(10)));
    // With one result there is nothing to choose, so the chooser must not have been called and the
    // subpatcher must have a view of its own.
    EXPECT_EQ(s_menu_calls, 0);
    t_object *subview = jpatcher_get_firstview(&sub->p_ob);
    ASSERT_NE(subview, nullptr);
    auto *sv = reinterpret_cast<t_patcherview *>(subview);
    auto *frame = patcherview_frame(sv);
    ASSERT_NE(frame, nullptr);
    object_method(&sub->p_ob, gensym("invis"));
}

}  // namespace
