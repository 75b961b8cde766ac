// thispatcher_test.cpp - thispatcher made by name under a stand-in patcher
// that writes down what it gets: forwarding with the reply outlets in their
// slots, which messages wait for the low-priority queue, the "#Q" binding,
// and the lines it writes into legacy patcher text; in real patchers, "path"
// and "setbglock".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/binbuf.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/jpatcher.h"
#include "kro/loader.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/thispatcher.h"
#include "support/atoms.h"
#include "support/bintext.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/sink.h"
#include "patcher/jpatcher_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/qelem_internal.h"

using kro_native::as_method;
using kro_test::lng;
using kro_test::sym;

namespace {

//==============================================================================
// A stand-in patcher: writes "patcher: <message>" into the sink log and, for
// "where", answers "/folder/" from the right reply slot as "path" does.

struct t_thispatcher_patcher {
    t_object f_ob;  // header
};

t_messlist *s_thispatcher_patcher_class = nullptr;

// The outlet in the reply slot published under name, found as the patcher
// and the window object find it.
t_outlet *published(const char *name)
{
    t_object *slot = gensym(name)->s_thing;
    return slot ? *reinterpret_cast<t_outlet **>(slot) : nullptr;
}

void *fake_anything(t_thispatcher_patcher *x, t_symbol *s, kro_int ac, t_atom *av)
{
    (void)x;
    kro_test::sink_log("patcher: " + std::string(s->s_name), ac, av);
    if (s == gensym("where"))
        outlet_anything(published("g_thispatcher_out2"), gensym("/folder/"), 0, nullptr);
    if (s == gensym("info"))
        outlet_anything(published("g_thispatcher_out"), gensym("size"), 0, nullptr);
    return nullptr;
}

// "savewindow" (binbuf, receiver): one window message addressed to receiver.
void *fake_savewindow(t_thispatcher_patcher *x, t_binbuf *b, t_symbol *to)
{
    (void)x;
    binbuf_vinsert(b, "ssllll", to, gensym("window"), 1, 2, 3, 4);
    return nullptr;
}

void c_thispatcher_patcher(void)
{
    c_new(gensym("thispatcher_test_patcher"), nullptr, sizeof(t_thispatcher_patcher), 0, 0);
    addmess(as_method(fake_savewindow), "savewindow", A_CANT, 0);
    addanything(as_method(fake_anything));
}

using kro_test::binbuf_text;

class ThispatcherTest : public kro_test::SinkTest {
protected:
    void SetUp() override
    {
        SinkTest::SetUp();
        for (int i = 0; i < 10; i++)
            sched_dequeue();  // whatever earlier tests left
        patcher = static_cast<t_object *>(obj_new(&s_thispatcher_patcher_class, as_method(c_thispatcher_patcher)));
        saved_p_ = _common_symbols->s_hash_P->s_thing;
        _common_symbols->s_hash_P->s_thing = patcher;
    }

    void TearDown() override
    {
        _common_symbols->s_hash_P->s_thing = saved_p_;
        SinkTest::TearDown();
        freeobject(patcher);
        for (int i = 0; i < 10; i++)
            sched_dequeue();  // nothing is left for a later test
    }

    // Runs the low-priority queue once.
    static void run_queue() { sched_dequeue(); }

    t_object *patcher = nullptr;   // the stand-in patcher, "#P" while objects are made
    t_object *saved_p_ = nullptr;  // "#P" before the test
};

TEST_F(ThispatcherTest, ForwardsMessagesWithItsOutletsInTheReplySlots)
{
    t_object *x = make("thispatcher");
    ASSERT_NE(x, nullptr);
    ASSERT_EQ(outlet_count(x), 2);
    send(x, 0, "where");
    send(x, 0, "info");
    send(x, 0, "script", {sym("hide"), lng(3)});
    EXPECT_EQ(taken(), (std::vector<std::string>{"patcher: where", "1: /folder/", "patcher: info", "0: size",
                                                 "patcher: script hide 3"}));
    EXPECT_EQ(g_thispatcher_out, nullptr);  // set only during the call
    EXPECT_EQ(g_thispatcher_out2, nullptr);
}

TEST_F(ThispatcherTest, ReplacingAndRewindowingWaitForTheLowPriorityQueue)
{
    struct Case {
        const char *selector;  // message sent
        bool end_first;        // "end" sent before it (the legacy load is over)
        bool at_once;          // forwarded before the queue runs
    };
    const std::vector<Case> cases = {
        {"front", false, true},    {"front", true, true},    {"window", false, true},
        {"window", true, false},   {"replace", false, false}, {"patcher", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.selector) + (c.end_first ? " after end" : ""));
        t_object *x = make("thispatcher");
        ASSERT_NE(x, nullptr);
        if (c.end_first)
            send(x, 0, "end");
        send(x, 0, c.selector, {sym("flags"), lng(1)});
        std::vector<std::string> line{"patcher: " + std::string(c.selector) + " flags 1"};
        EXPECT_EQ(taken(), c.at_once ? line : std::vector<std::string>{});
        run_queue();
        EXPECT_EQ(taken(), c.at_once ? std::vector<std::string>{} : line);
        drop(x);
    }
}

TEST_F(ThispatcherTest, IsBoundToHashQFromCreationUntilEndOrFree)
{
    t_symbol *q = gensym("#Q");
    t_object *a = make("thispatcher");
    EXPECT_EQ(q->s_thing, a);
    send(a, 0, "end");
    EXPECT_EQ(q->s_thing, nullptr);
    t_object *b = make("thispatcher");
    EXPECT_EQ(q->s_thing, b);
    drop(b);  // a freed thispatcher leaves no binding behind
    EXPECT_EQ(q->s_thing, nullptr);
}

TEST_F(ThispatcherTest, WritesItselfAndOnRequestTheWindowIntoLegacyText)
{
    struct Case {
        kro_int savewindow;  // "savewindow" flag sent
        const char *text;    // lines written by "save"
    };
    const std::vector<Case> cases = {
        {0, "#N thispatcher;\n#Q end;\n"},
        {1, "#N thispatcher;\n#Q window 1 2 3 4;\n#Q savewindow 1;\n#Q end;\n"},
    };
    for (const Case &c : cases) {
        t_object *x = make("thispatcher");
        ASSERT_NE(x, nullptr);
        send(x, 0, "savewindow", {lng(c.savewindow)});
        t_binbuf *b = binbuf_new();
        object_method(x, gensym("save"), b);
        EXPECT_EQ(binbuf_text(b), c.text);
        freeobject(reinterpret_cast<t_object *>(b));
        drop(x);
    }
    EXPECT_EQ(taken(), std::vector<std::string>{});  // nothing was forwarded
}

TEST_F(ThispatcherTest, AnswersAssistance)
{
    t_object *x = make("thispatcher");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(assist(x, 1, 0), " Messages (write,dispose,etc.) to Send to Patcher");
    EXPECT_EQ(assist(x, 2, 0), " Output From window info Messages");
    EXPECT_EQ(assist(x, 2, 1), " Pathname If patcher Is a File");
}

//==============================================================================
// "path" in real patchers: one loaded from a file, one never saved.

class ThispatcherPathTest : public kro_test::SinkTest {
protected:
    void SetUp() override
    {
        SinkTest::SetUp();
        jpatcher_initclass();
        char name[KRO_PATH_MAX] = "";
        ASSERT_EQ(path_frompathname(kro_fixture_path("patcher").c_str(), &folder_, name), 0);
    }

    void TearDown() override
    {
        SinkTest::TearDown();
        for (t_object *p : patchers_)
            object_free(p);
    }

    // A thispatcher made in p, with its outlets wired to the sinks.
    t_object *thispatcher_in(t_object *p)
    {
        t_object *saved = _common_symbols->s_hash_P->s_thing;
        _common_symbols->s_hash_P->s_thing = p;
        t_object *x = make("thispatcher");
        _common_symbols->s_hash_P->s_thing = saved;
        return x;
    }

    t_object *keep(void *p)
    {
        if (p)
            patchers_.push_back(static_cast<t_object *>(p));
        return static_cast<t_object *>(p);
    }

    int16_t folder_ = 0;               // path id of tests/fixtures/patcher
    std::vector<t_object *> patchers_;  // freed after the objects made in them
};

TEST_F(ThispatcherPathTest, PathSendsTheFolderOfASavedPatcherAsASelectorFromTheRightOutlet)
{
    t_object *saved = keep(fileload("thispatcher.kropat", folder_));
    ASSERT_NE(saved, nullptr);
    t_object *x = thispatcher_in(saved);
    ASSERT_NE(x, nullptr);
    send(x, 0, "path");
    std::vector<std::string> lines = taken();
    ASSERT_EQ(lines.size(), 1u);
    const std::string tail = "/fixtures/patcher/";  // the folder, ending in a separator, and no atoms
    ASSERT_GE(lines[0].size(), tail.size());
    EXPECT_EQ(lines[0].rfind("1: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail) << lines[0];

    t_object *unsaved = keep(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
    ASSERT_NE(unsaved, nullptr);
    jpatcher_pop(reinterpret_cast<t_jpatcher *>(unsaved), 0);  // gives "#P" back
    send(thispatcher_in(unsaved), 0, "path");
    EXPECT_EQ(taken(), std::vector<std::string>{});  // no file, no answer
}

TEST_F(ThispatcherPathTest, SetbglockLocksThePatchersBackground)
{
    t_object *p = keep(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
    ASSERT_NE(p, nullptr);
    jpatcher_pop(reinterpret_cast<t_jpatcher *>(p), 0);  // gives "#P" back
    t_object *x = thispatcher_in(p);
    ASSERT_NE(x, nullptr);
    kro_test::console_texts();
    send(x, 0, "setbglock", {lng(1)});
    EXPECT_EQ(object_attr_getlong(p, _common_symbols->s_bglocked), 1);
    send(x, 0, "setbglock", {lng(0)});
    EXPECT_EQ(object_attr_getlong(p, _common_symbols->s_bglocked), 0);
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});  // understood, nothing posted
}

}  // namespace
