// jpatcherview_test.cpp - views and loadbang: the order of the loadbang
// passes within a patcher and between a subpatcher and its container, at
// most one run per tick, closing every view, finding a visible view upward,
// and window commands kept until the first view exists.
// Kept with the editor: it needs the patcher view's class (patcherview_initclass), which is the editor's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "kernel/kroglobals.h"
#include "kro/hashtab.h"
#include "kro/jpatcherview.h"
#include "kro/jundo.h"
#include "kro/kutils.h"
#include "kro/linklist.h"
#include "kro/loadbang.h"
#include "kro/objmethod.h"
#include "kro/qelem.h"
#include "patcher/jbox_fixture.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jundo_internal.h"
#include "kernel/kutils_internal.h"
#include "kernel/loadbang_internal.h"
#include "kernel/qelem_internal.h"

using kro_native::as_method;

namespace {

//==============================================================================
// Objects of a chosen class name that log "<label> <pass>" when they get
// "loadbang", shown in plain test boxes.

struct Starter {
    t_object ob;                   // object header
    const char *label;             // name in the log
    std::function<void()> action;  // run after logging, or empty
};

std::vector<std::string> g_started;

void starter_loadbang(Starter *x, kro_int pass)
{
    g_started.push_back(std::string(x->label) + " " + std::to_string(pass));
    if (x->action)
        x->action();
}

t_class *starter_class(const char *classname)
{
    t_symbol *ns = gensym("x6_viewtest");  // a name space of its own: the names are real class names
    if (t_class *c = class_findbyname(ns, gensym(classname)))
        return c;
    t_class *c = class_new(classname, nullptr, nullptr, sizeof(Starter), nullptr, 0);
    class_addmethod(c, as_method(starter_loadbang), "loadbang", A_CANT, 0);
    class_register(ns, c);
    return c;
}

class ViewTest : public kro_test::BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        patcherview_initclass();
        jundo_initclass();
        jbox_set_boxnotify_fn(jpatcher_boxnotify);
        g_started.clear();
        g_kro_serialno.fetch_add(1);  // a fresh tick
    }
    void TearDown() override
    {
        BoxTest::TearDown();  // the boxes go before the objects they show
        for (t_object *o : owned) {
            reinterpret_cast<Starter *>(o)->action.~function();
            object_free(o);
        }
        jbox_set_boxnotify_fn(jpatcher_boxnotify);
        jbox_set_namechange_fn(jpatcher_appendnamechange);
    }
    // A box of p whose object is of class classname, logging as label.
    t_jbox *starter(t_jpatcher *p, const char *classname, const char *label)
    {
        t_jpatcher *keep = patcher;
        patcher = p;
        t_jbox *b = make();
        patcher = keep;
        auto *x = static_cast<Starter *>(object_alloc(starter_class(classname)));
        x->label = label;
        new (&x->action) std::function<void()>();
        b->object = &x->ob;
        owned.push_back(&x->ob);
        return b;
    }
    t_jpatcher *new_patcher()
    {
        return static_cast<t_jpatcher *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
    }
    static Starter *starter_of(t_jbox *b) { return reinterpret_cast<Starter *>(b->object); }
    std::vector<t_object *> owned;  // starters, freed after their boxes
};

//==============================================================================

TEST_F(ViewTest, PresetBoxesStartFirstAndLoadbangObjectsLast)
{
    // Made in this order, so the back-to-front walk meets them in reverse.
    starter(patcher, "preset", "preset");
    starter(patcher, "loadmess", "loadmess");
    starter(patcher, "counter", "other");
    starter(patcher, "loadbang", "loadbang");
    starter(patcher, "patcherargs", "patcherargs");
    jpatcher_loadbang(patcher);
    EXPECT_EQ(g_started, (std::vector<std::string>{"preset 0", "other 1", "patcherargs 2", "loadbang 2",
                                                   "loadmess 2"}));
}

TEST_F(ViewTest, ASubpatcherStartsBeforeItsContainerAndOnlyOncePerTick)
{
    t_jpatcher *inner = new_patcher();
    starter(inner, "loadbang", "inner");
    starter(patcher, "loadbang", "outer");
    t_jbox *holder = make();
    holder->object = &inner->p_ob;  // the subpatcher's box
    inner->box = holder;

    loadbang_clearqueue();
    jpatcher_pop(inner, 0);  // popped first, as a document load does
    jpatcher_pop(patcher, 0);
    loadbang_dequeue();
    EXPECT_EQ(g_started, (std::vector<std::string>{"inner 2", "outer 2"}));

    jpatcher_loadbang(patcher);  // the same tick: nothing
    EXPECT_EQ(g_started.size(), 2u);
    g_kro_serialno.fetch_add(1);
    jpatcher_loadbang(patcher);  // the next tick: the container and, through it, the subpatcher
    EXPECT_EQ(g_started.size(), 4u);

    holder->object = &holder->b_ob;
    inner->box = nullptr;
    object_free(inner);
}

TEST_F(ViewTest, APatcherLoadedBeforeTheFirstTickStillStarts)
{
    kro_int serial = g_kro_serialno.load();
    g_kro_serialno.store(0);
    t_jpatcher *p = new_patcher();
    starter(p, "loadbang", "early");
    jpatcher_loadbang(p);
    g_kro_serialno.store(serial);
    EXPECT_EQ(g_started, (std::vector<std::string>{"early 2"}));
    object_free(p);
}

TEST_F(ViewTest, ABoxTakenOutDuringAPassIsSkippedAndOneMadeDuringItWaitsForTheNextPass)
{
    // Back to front: "c" starts first, then "b", then "a".
    t_jbox *a = starter(patcher, "loadbang", "a");
    starter(patcher, "loadbang", "b");
    t_jbox *c = starter(patcher, "loadbang", "c");
    starter_of(a)->action = [] { ADD_FAILURE() << "a freed box started"; };
    t_jbox *made = nullptr;
    starter_of(c)->action = [&, once = true]() mutable {
        if (!once)
            return;
        once = false;
        object_free(a);  // a goes before its turn
        made = starter(patcher, "loadbang", "made during the pass");
    };
    jpatcher_loadbang(patcher);
    EXPECT_EQ(g_started, (std::vector<std::string>{"c 2", "b 2"}));
    ASSERT_NE(made, nullptr);

    g_kro_serialno.fetch_add(1);
    g_started.clear();
    jpatcher_loadbang(patcher);  // the next tick: the new box takes part
    EXPECT_EQ(g_started, (std::vector<std::string>{"made during the pass 2", "c 2", "b 2"}));
}

TEST_F(ViewTest, APatcherFreedByOneOfItsBoxesDuringItsPassStopsStartingBoxes)
{
    t_jpatcher *p = new_patcher();
    starter(p, "loadbang", "never");
    t_jbox *first = starter(p, "loadbang", "first");
    starter_of(first)->action = [p] { object_free(p); };
    jpatcher_loadbang(p);
    EXPECT_EQ(g_started, (std::vector<std::string>{"first 2"}));
}

TEST_F(ViewTest, WcloseClosesEveryView)
{
    for (int i = 0; i < 3; i++)
        ASSERT_NE(jpatcher_makeview(patcher), nullptr);
    ASSERT_EQ(linklist_getsize(patcher->views), 3);
    const kro_int live = jpatcher_livecount();
    jpatcher_wclose(patcher);
    EXPECT_EQ(jpatcher_livecount(), live - 1);  // the last view's window took the patcher along
    patcher = nullptr;
}

TEST_F(ViewTest, ClosingAllFreesTheShownTopLevelPatchersAndKeepsSubpatchers)
{
    t_jpatcher *doc = new_patcher(), *inner = new_patcher(), *hidden = new_patcher();
    t_jbox *holder = make();
    inner->box = holder;
    jpatcher_vis(doc);
    jpatcher_vis(inner);
    jpatcher_makeview(hidden);  // never shown: no window to close
    kro_int live = jpatcher_livecount();

    EXPECT_EQ(patcherview_closeall(), 0);

    EXPECT_EQ(jpatcher_livecount(), live - 1);  // doc went with its window
    EXPECT_EQ(linklist_getsize(inner->views), 0);
    EXPECT_EQ(linklist_getsize(hidden->views), 1);
    inner->box = nullptr;
    object_free(inner);
    object_free(hidden);
}

TEST_F(ViewTest, AHiddenSubpatcherFindsTheVisibleViewOfItsContainer)
{
    t_jpatcher *inner = new_patcher();
    t_jbox *holder = make();
    inner->box = holder;
    t_object *outerview = jpatcher_vis(patcher);
    t_object *innerview = jpatcher_makeview(inner);
    ASSERT_NE(outerview, nullptr);
    EXPECT_EQ(patcherview_get_visible(outerview), 1);
    EXPECT_EQ(patcherview_get_visible(innerview), 0);
    EXPECT_EQ(jpatcher_getview(inner, 1), nullptr);
    EXPECT_EQ(jpatcher_getview(inner, 1 | 4), outerview);
    EXPECT_EQ(jpatcher_getview(inner, 0), innerview);
    inner->box = nullptr;
    object_free(inner);  // its view goes with it
    jpatcher_wclose(patcher);
    patcher = nullptr;  // closed with its window
}

TEST_F(ViewTest, DisposeFreesThePatcherOnlyWhenTheQueueRuns)
{
    t_jpatcher *p = new_patcher();
    kro_int live = jpatcher_livecount();
    object_method(p, gensym("dispose"));
    EXPECT_EQ(jpatcher_livecount(), live);  // never at once, whoever asks
    sched_dequeue();
    EXPECT_EQ(jpatcher_livecount(), live - 1);
}

TEST_F(ViewTest, WindowCommandsWaitForTheFirstViewAndRunInOrder)
{
    t_atom first[2] = {kro_test::sym("flags"), kro_test::sym("grow")};
    t_atom second[2] = {kro_test::sym("flags"), kro_test::sym("nogrow")};
    jpatcher_appendvismessage(patcher, gensym("window"), 2, first);
    jpatcher_appendvismessage(patcher, gensym("window"), 2, second);
    ASSERT_EQ(jundo_commandgroup_getsize(patcher->vismessages), 2);
    auto *view = reinterpret_cast<t_jpatcherview *>(jpatcher_vis(patcher));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(patcher->vismessages, nullptr);  // replayed once the view exists, then dropped
    if (object_getmethod(patcher, gensym("window"))) {  // the patcher's own "window" passes them on
        EXPECT_EQ(view->windowcount, 2);
        EXPECT_EQ(view->lastwindow, gensym("nogrow"));
    }
    EXPECT_EQ(view->visible, 1);
    jpatcher_wclose(patcher);
    patcher = nullptr;  // closed with its window
}

}  // namespace

namespace {

// The quit sequence frees the global patcher-name table; a patcher freed
// after it (a window closed late) must not reach for the table. Run in a
// child process, since quitting cannot be undone here.
TEST(PatcherAfterQuit, APatcherFreedAfterQuitLeavesTheGoneNameTableAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            jpatcher_initclass();
            auto *p = static_cast<t_jpatcher *>(
                object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
            p->globalpatchername = gensym("x6_global");
            hashtab_store(jpatcher_globalnames(), p->globalpatchername, &p->p_ob);
            quittask_exec();
            bool gone = jpatcher_globalnames() == nullptr;
            object_free(p);
            std::_Exit(gone ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
