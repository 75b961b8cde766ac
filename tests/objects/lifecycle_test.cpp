// lifecycle_test.cpp - the load-bang queue inside the loader's load bracket,
// with stand-in patchers that keep their own queue links and write down the
// messages they get; and the life-cycle objects made by name.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/inlet.h"
#include "kro/loadbang.h"
#include "kro/loader.h"
#include "kro/objmethod.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/sink.h"
#include "files/loader_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/loadbang_internal.h"

using kro_native::as_method;
using kro_test::lng;
using kro_test::sym;

namespace {

//==============================================================================
// Stand-in patchers.

struct t_fakepatcher {
    // Has to stay the first member: patcher() hands out &x->f_ob as a t_object pointer, and
    // on_loadbang() casts that pointer back to the whole struct.
    t_object f_ob;                                 // header
    t_symbol *f_tag;                               // name written into the log
    t_object *f_next;                              // queue link ("setnextloadbang"); not owned
    std::function<void()> *f_onloadbang;           // run at "loadbang", or null; owned by the test
};

std::vector<std::string> g_log;           // "<tag> <message>", oldest first; main thread
// Null at the start; patcher() passes its address to obj_new together with c_fakepatcher.
t_messlist *s_fakepatcher_class = nullptr;

// The comma operator stores the link and then yields null as the method's result. The getter below
// answers through its out pointer, and its return value is null as well.
void *fake_setnext(t_fakepatcher *x, t_object *next) { return x->f_next = next, nullptr; }
void *fake_getnext(t_fakepatcher *x, t_object **out) { return *out = x->f_next, nullptr; }

// Writes its line before running the callback, so whatever the callback causes is logged after
// this patcher's "loadbang" and before its "clean".
void *fake_loadbang(t_fakepatcher *x)
{
    g_log.push_back(std::string(x->f_tag->s_name) + " loadbang");
    if (x->f_onloadbang)
        (*x->f_onloadbang)();
    return nullptr;
}

void *fake_clean(t_fakepatcher *x)
{
    g_log.push_back(std::string(x->f_tag->s_name) + " clean");
    return nullptr;
}

// The handlers take raw pointers, not atoms; "getnextloadbang", for one, is given the address of a
// t_object pointer to fill. The size passed to c_new covers the whole struct, so the tag, link and
// callback fields have room behind the header.
void c_fakepatcher(void)
{
    c_new(gensym("lifecycle_test_patcher"), nullptr, sizeof(t_fakepatcher), 0, 0);
    addmess(as_method(fake_setnext), "setnextloadbang", A_CANT, 0);
    addmess(as_method(fake_getnext), "getnextloadbang", A_CANT, 0);
    addmess(as_method(fake_loadbang), "loadbang", A_CANT, 0);
    addmess(as_method(fake_clean), "clean", A_CANT, 0);
}

// The load-bang queue, the log and the load depth are global, so this fixture empties the first
// two around each test and checks the third at the end.
class LoadBangQueueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        loadbang_clearqueue();
        g_log.clear();
        // Called for its side effect: console lines left by an earlier test are taken and dropped.
        kro_test::console_texts();
    }

    void TearDown() override
    {
        // The queue is emptied before the patchers are freed, because its links run through the
        // patchers' own f_next fields.
        loadbang_clearqueue();
        for (t_object *p : made_)
            freeobject(p);
        // A bracket left open would make the next test's outermost load look nested, and its queue
        // would not be served.
        EXPECT_EQ(g_loader_inlowload, 0);
    }

    // A stand-in patcher writing under tag; freed by the fixture.
    t_object *patcher(const char *tag)
    {
        auto *x = static_cast<t_fakepatcher *>(obj_new(&s_fakepatcher_class, as_method(c_fakepatcher)));
        x->f_tag = gensym(tag);
        // Taking a patcher out with loadbang_deleteobject() only unlinks it, so the fixture still
        // frees it here exactly once.
        made_.push_back(&x->f_ob);
        return &x->f_ob;
    }

    // Keeps only the pointer. The tests pass the address of a local function, so they set it back
    // to null before that local ends.
    static void on_loadbang(t_object *p, std::function<void()> *fn)
    {
        reinterpret_cast<t_fakepatcher *>(p)->f_onloadbang = fn;
    }

    // The log since the last call.
    static std::vector<std::string> taken()
    {
        std::vector<std::string> out;
        // The swap hands over the lines and leaves g_log empty in one step, so successive calls
        // return separate stretches of the log.
        out.swap(g_log);
        return out;
    }

    std::vector<t_object *> made_;
};

TEST_F(LoadBangQueueTest, InnerPatchersGetLoadbangThenCleanBeforeTheirContainerOnceAfterTheWholeLoad)
{
    // The return value is the depth before this load: 0 for the outermost, 1 for one inside it. It
    // must be handed back to the matching lowload_postload(), which serves the queue when given 0
    // and leaves it waiting when given 1.
    int8_t outer = lowload_preload(0);
    ASSERT_EQ(outer, 0);
    t_object *sub = patcher("sub");
    int8_t nested = lowload_preload(0);  // the subpatcher's document, loaded inside
    EXPECT_EQ(nested, 1);
    t_object *inner = patcher("inner");
    loadbang_queueobject(inner);
    lowload_postload(nested);
    EXPECT_EQ(taken(), std::vector<std::string>{});  // nested loads only add to the queue
    loadbang_queueobject(sub);
    loadbang_queueobject(patcher("top"));
    lowload_postload(outer);
    EXPECT_EQ(taken(), (std::vector<std::string>{"inner loadbang", "inner clean", "sub loadbang", "sub clean",
                                                 "top loadbang", "top clean"}));
    // Run outside a bracket to show that serving took the patchers out: a second pass has nobody
    // left to bang.
    loadbang_dequeue();  // the queue is empty now
    EXPECT_EQ(taken(), std::vector<std::string>{});
}

// "stale" is queued while no load is open. The preload at depth 0 then empties the queue, so only
// "fresh" is left when the bracket closes.
TEST_F(LoadBangQueueTest, ThePatchersOfAnEarlierLoadAreDroppedWhenTheNextOutermostLoadBegins)
{
    loadbang_queueobject(patcher("stale"));
    int8_t outer = lowload_preload(0);
    loadbang_queueobject(patcher("fresh"));
    lowload_postload(outer);
    EXPECT_EQ(taken(), (std::vector<std::string>{"fresh loadbang", "fresh clean"}));
}

// The queue, oldest first, goes a, b, c; queuing a again gives b, c, a; taking out b gives c, a.
// That is the order served, each patcher with its "loadbang" and "clean" together.
TEST_F(LoadBangQueueTest, APatcherRemovedOrQueuedTwiceIsServedAtMostOnce)
{
    t_object *a = patcher("a"), *b = patcher("b"), *c = patcher("c"), *loose = patcher("loose");
    int8_t outer = lowload_preload(0);
    loadbang_queueobject(a);
    loadbang_queueobject(b);
    loadbang_queueobject(c);
    loadbang_queueobject(a);       // again: it stays queued once, at its newest place
    loadbang_deleteobject(b);      // freed during the load
    loadbang_deleteobject(loose);  // never queued: nothing changes
    lowload_postload(outer);
    EXPECT_EQ(taken(), (std::vector<std::string>{"c loadbang", "c clean", "a loadbang", "a clean"}));
}

// For "q0q2r4" the order 0 1 2 3 4 becomes 1 2 3 4 0, then 1 3 4 0 2, then 1 3 0 2. Removal at
// either end and in the middle is covered because each relinks a different part of the chain.
TEST_F(LoadBangQueueTest, TakingOutTheNewestTheOldestOrAMiddlePatcherKeepsTheOthersInTheirOrder)
{
    // Each case queues p0..p4, then removes (r) or queues again (q) the patchers named.
    struct Case {
        const char *steps;                   // pairs: operation and index
        std::vector<std::string> served;     // the patchers served, oldest first
    };
    const Case cases[] = {
        {"r4", {"p0", "p1", "p2", "p3"}},                 // the newest, the queue's head
        {"r0", {"p1", "p2", "p3", "p4"}},                 // the oldest, the chain's end
        {"r2r3", {"p0", "p1", "p4"}},                     // neighbours in the middle
        {"q0q2r4", {"p1", "p3", "p0", "p2"}},             // queued again: moved to the newest place
        {"r1q1r1", {"p0", "p2", "p3", "p4"}},             // removed, queued again, removed again
        {"r0r1r2r3r4q3", {"p3"}},                         // emptied, then one queued
    };
    for (const Case &c : cases) {
        // Each case makes five new patchers that reuse the tags p0 to p4; those of earlier cases
        // stay allocated until TearDown().
        std::vector<t_object *> ps;
        for (const char *tag : {"p0", "p1", "p2", "p3", "p4"})
            ps.push_back(patcher(tag));
        // Opened before anything is queued, since an outermost preload drops patchers already
        // waiting.
        int8_t outer = lowload_preload(0);
        for (t_object *p : ps)
            loadbang_queueobject(p);
        for (const char *step = c.steps; step[0] && step[1]; step += 2) {
            // The digit is an index into ps, so '3' gives 3; a step may name only 0 to 4.
            t_object *p = ps[size_t(step[1] - '0')];
            if (step[0] == 'r')
                loadbang_deleteobject(p);
            else
                loadbang_queueobject(p);
        }
        lowload_postload(outer);
        std::vector<std::string> served;
        // " loadbang" is 9 characters long. "p0 loadbang" has 11, so its first 2 are kept as "p0";
        // "p0 clean" has only 8 and is passed over.
        for (const std::string &line : taken())
            if (line.size() > 9 && line.compare(line.size() - 9, 9, " loadbang") == 0)
                served.push_back(line.substr(0, line.size() - 9));
        EXPECT_EQ(served, c.served) << c.steps;
    }
}

// If the clear inside the callback took effect, "third" would be lost. If the run had fetched its
// next patcher before the callback, "second" would still be served.
TEST_F(LoadBangQueueTest, ALoadbangThatFreesALaterPatcherOrClearsTheQueueDoesNotDisturbTheRun)
{
    t_object *first = patcher("first"), *second = patcher("second"), *third = patcher("third");
    std::function<void()> free_second = [&] {
        loadbang_clearqueue();  // refused while the queue runs
        loadbang_deleteobject(second);
    };
    on_loadbang(first, &free_second);
    int8_t outer = lowload_preload(0);
    for (t_object *p : {first, second, third})
        loadbang_queueobject(p);
    lowload_postload(outer);
    // free_second is a local of this test, while the patcher lives until TearDown(); the pointer
    // is dropped before the function goes away.
    on_loadbang(first, nullptr);
    EXPECT_EQ(taken(), (std::vector<std::string>{"first loadbang", "first clean", "third loadbang", "third clean"}));
    EXPECT_EQ(loadbang_running(), 0);
}

// The outer bracket is already closed when the queue runs, so the load started by the callback
// gets depth 0 and counts as outermost. Its postload serves "opened" before returning, which puts
// those lines between the opener's "loadbang" and "clean". Beginning this load must not drop
// "later", although an outermost load otherwise empties the queue.
TEST_F(LoadBangQueueTest, ALoadStartedByALoadbangGetsItsOwnBangsAtItsEnd)
{
    t_object *opener = patcher("opener"), *later = patcher("later"), *opened = patcher("opened");
    std::function<void()> load_another = [&] {
        int8_t again = lowload_preload(0);
        EXPECT_EQ(again, 0);
        loadbang_queueobject(opened);
        lowload_postload(again);
    };
    on_loadbang(opener, &load_another);
    int8_t outer = lowload_preload(0);
    loadbang_queueobject(opener);
    loadbang_queueobject(later);
    lowload_postload(outer);
    on_loadbang(opener, nullptr);
    EXPECT_EQ(taken(), (std::vector<std::string>{"opener loadbang", "opened loadbang", "opened clean",
                                                 "opener clean", "later loadbang", "later clean"}));
}

// Closing the outermost bracket while suspended leaves "held" in the queue. The resume, with no
// load open, serves it at once, without a further dequeue call.
TEST_F(LoadBangQueueTest, SuspendedLoadBangsWaitForTheResume)
{
    loadbang_suspend();
    int8_t outer = lowload_preload(0);
    loadbang_queueobject(patcher("held"));
    lowload_postload(outer);
    EXPECT_EQ(taken(), std::vector<std::string>{});
    loadbang_resume();
    EXPECT_EQ(taken(), (std::vector<std::string>{"held loadbang", "held clean"}));
}

//==============================================================================
// The life-cycle objects.

class LifeCycleObjectTest : public kro_test::SinkTest {};

TEST_F(LifeCycleObjectTest, LifeCycleObjectsSendWhatTheirMomentsCallFor)
{
    // A row holds the object's name, its arguments, the messages sent as inlet, selector and
    // atoms, and the expected output as "outlet: message". "active" reduces its input to 0 or 1,
    // so -1 comes out as 1.
    play({
        {"loadbang", {}, {{0, "loadbang", {}}, {0, "bang", {}}}, {"0: bang", "0: bang"}},
        {"active", {}, {{0, "int", {lng(5)}}, {0, "int", {lng(0)}}, {0, "int", {lng(-1)}}},
         {"0: int 1", "0: int 0", "0: int 1"}},
    });
    t_object *fb = make("freebang");
    ASSERT_NE(fb, nullptr);
    // Called as a method with no atoms, whereas "closebang" below is sent a typed "bang"; the two
    // expected lines come one from each object.
    object_method(fb, gensym("freebang"));
    t_object *cb = make("closebang");
    ASSERT_NE(cb, nullptr);
    typedmess(cb, gensym("bang"), 0, nullptr);
    EXPECT_EQ(taken(), (std::vector<std::string>{"0: bang", "0: bang"}));
}

TEST_F(LifeCycleObjectTest, AssistanceTextsBeginWithASpace)
{
    // Kind 1 asks for an inlet's text and kind 2 for an outlet's; index counts from 0.
    struct Case {
        const char *name;
        kro_int kind, index;
        const char *text;
    };
    const Case cases[] = {
        {"loadbang", 1, 0, " Outputs bang When Patcher Window is Loaded"},
        {"loadbang", 2, 0, " Outputs bang When Patcher Window is Loaded"},
        {"closebang", 2, 0, " Sends bang When Patcher Window Is Closed"},
        {"freebang", 2, 0, " Sends bang When Patcher Is Freed"},
        {"active", 2, 0, " 1 When Window Active, O When Window Inactive"},
        {"opened", 1, 0, " bang Reports Opened Filename and Type"},
        {"opened", 2, 0, " Pathname"},
        {"opened", 2, 1, " Filename"},
        {"opened", 2, 2, " Four-character Type Code"},
    };
    for (const Case &c : cases) {
        t_object *x = make(c.name, {}, false);
        ASSERT_NE(x, nullptr) << c.name;
        EXPECT_EQ(assist(x, c.kind, c.index), c.text) << c.name << " " << c.kind << " " << c.index;
    }
}

TEST_F(LifeCycleObjectTest, ClosebangFreebangAndActiveShowNoInletOfTheirOwn)
{
    for (const char *name : {"closebang", "freebang", "active"}) {
        t_object *x = make(name, {}, false);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(inlet_count(x), 0) << name;
    }
    EXPECT_EQ(inlet_count(make("loadbang", {}, false)), 1);
}

// Without an argument "opened" accepts files of any type; with TEXT it accepts that type alone.
// opened_load() gives 1 when an object took the report and 0 when none did.
TEST_F(LifeCycleObjectTest, OpenedObjectsTakeTheReportsOfTheirTypeAndSendThemRightToLeft)
{
    t_object *any = make("opened");
    ASSERT_NE(any, nullptr);
    t_object *text_only = make("opened", {sym("TEXT")}, false);
    ASSERT_NE(text_only, nullptr);
    char folder[KRO_PATH_MAX] = "";
    int16_t path = 0;
    ASSERT_EQ(path_frompathname(kro_fixture_path("loader").c_str(), &path, folder), 0);

    EXPECT_EQ(opened_load("notpatcher.txt", path, KRO_FOURCC('J', 'S', 'O', 'N')), 1);  // only "any" takes it
    // The report is only stored by opened_load(); the bang sends it. The log is first read after
    // both calls and holds just three lines, type first and pathname last.
    typedmess(any, gensym("bang"), 0, nullptr);
    std::vector<std::string> lines = taken();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "2: symbol JSON");
    EXPECT_EQ(lines[1], "1: symbol notpatcher.txt");
    // rfind with position 0 tests for a prefix. The full pathname depends on where the fixtures
    // lie, so only its start and its tail are checked.
    EXPECT_EQ(lines[2].rfind("0: symbol ", 0), 0u);
    EXPECT_NE(lines[2].find("/loader/notpatcher.txt"), std::string::npos) << lines[2];
    EXPECT_EQ(opened_load("x.txt", path, KRO_FOURCC('A', 'I', 'F', 'F')), 1);  // "any" again
    // With the object that takes any type gone, AIFF finds no taker, while TEXT still reaches
    // text_only.
    drop(any);
    EXPECT_EQ(opened_load("x.txt", path, KRO_FOURCC('A', 'I', 'F', 'F')), 0);  // nobody left for it
    EXPECT_EQ(opened_load("x.txt", path, KRO_FOURCC('T', 'E', 'X', 'T')), 1);
}

}  // namespace
