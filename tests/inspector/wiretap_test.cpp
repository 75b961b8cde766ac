// wiretap_test.cpp - watchpoints: their ids, what "monitor" records as the
// last message, count and history, the history ring's texts, recording from
// another thread while the main thread reads, and the patcher views' command
// that removes them all.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "editor/patcherviewcommands.h"
#include "inspector/wiretap_internal.h"
#include "kro/attr.h"
#include "kro/jpatcher.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/kernel_env.h"

using namespace kro_test;

namespace {

// The fixture owns each watchpoint that a test makes through tap and frees what is left after the
// test. Ids and the count are shared by the whole process, so a watchpoint that outlived its test
// would change the ids the next one gets.
class WiretapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_patcher_api_init();
        // A fatal failure here keeps the test body from running with ids already taken.
        ASSERT_EQ(wiretap_count(), 0);
    }
    void TearDown() override
    {
        for (t_object *w : made)
            object_free(w);
        EXPECT_EQ(wiretap_count(), 0);
    }
    // A watchpoint on no connection, with the requested id and flags.
    t_object *tap(kro_int id = 0, kro_int flags = 1)
    {
        // Id 0 asks for no particular id, so the lowest free one is given.
        t_object *w = wiretap_new(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, id, flags);
        EXPECT_NE(w, nullptr);
        made.push_back(w);
        return w;
    }
    // Takes the watchpoint off the fixture's list before freeing it; a test that called
    // object_free directly would have it freed a second time in TearDown.
    void drop(t_object *w)
    {
        std::erase(made, w);
        object_free(w);
    }
    // What the kernel does for each message on a watched connection.
    static void send(t_object *w, const char *s, std::vector<t_atom> atoms)
    {
        // The atoms are a copy owned by this call, so the pointer handed over is good only until
        // it returns.
        object_method(w, gensym("monitor"), gensym(s), kro_int(atoms.size()), atoms.data());
    }
    static std::vector<std::string> last(t_object *w)
    {
        // With no memory offered, the getter supplies the array, and it has to be freed here once
        // the atoms have been turned into strings.
        kro_int ac = 0;
        t_atom *av = nullptr;
        EXPECT_EQ(object_attr_getvalueof(w, gensym("lastmessage"), &ac, &av), 0);
        std::vector<std::string> out = describe_all(ac, av);
        if (av)
            sysmem_freeptr(av);
        return out;
    }
    static std::string recent(t_object *w, kro_int n = 0, kro_int size = 256)
    {
        // The buffer is eight bytes longer than the size passed on and filled with x, so text
        // written past the limit shows up in the comparison.
        std::vector<char> text(size_t(size) + 8, 'x');
        wiretap_recenttext(w, n, text.data(), size);
        return text.data();
    }
    static std::string whole(t_object *w)
    {
        kro_int length = -1;
        char *text = wiretap_wholetext(w, &length);
        // The string is built from the reported length and not from a terminator, so a wrong
        // length fails the test too.
        std::string out = text ? std::string(text, size_t(length)) : "<null>";
        sysmem_freeptr(text);
        return out;
    }
    static std::vector<std::string> describe_all(kro_int ac, const t_atom *av)
    {
        std::vector<std::string> out;
        for (kro_int i = 0; i < ac; i++)
            out.push_back(describe(av[i]));
        return out;
    }

    // Kept in order of creation, which lets a test reach the oldest watchpoint as made[0] and the
    // newest as made.back().
    std::vector<t_object *> made;
};

TEST_F(WiretapTest, IdsAreTheRequestedOneWhenFreeElseTheLowestFree)
{
    t_object *one = tap(1), *two = tap(2);
    tap(4);
    // Ids 1, 2 and 4 are taken at this point, so the gap at 3 is filled before 5 is used.
    EXPECT_EQ(wiretap_getid(tap(0)), 3);
    EXPECT_EQ(wiretap_getid(tap(2)), 5);  // 2 is taken: the lowest free
    drop(two);
    EXPECT_EQ(wiretap_getid(tap(0)), 2);  // freeing gives the id back first
    // A requested id outside the table takes the lowest free one.
    for (kro_int outside : {-3, 1001, 5000}) {
        EXPECT_EQ(wiretap_getid(tap(outside)), 6) << outside;
        // Dropping the new watchpoint frees 6 again, so each outside id meets the same table with
        // 1 to 5 taken.
        drop(made.back());
    }
    EXPECT_EQ(wiretap_getid(one), 1);
    // The list stays in id order.
    for (kro_int i = 1; i < wiretap_count(); i++)
        EXPECT_LT(wiretap_getid(wiretap_getindex(i - 1)), wiretap_getid(wiretap_getindex(i)));
}

TEST_F(WiretapTest, WhenAllThousandIdsAreTakenTheNextGetsZeroAndFreeingItFreesNothing)
{
    // Asking for 0 each time fills the table from 1 upwards, so made[0] holds id 1.
    for (kro_int i = 0; i < WIRETAP_MAX_ID; i++)
        tap();
    t_object *extra = tap(7);
    EXPECT_EQ(wiretap_getid(extra), 0);
    EXPECT_EQ(wiretap_getindex(0), extra);  // before the first greater id
    // Id 0 is no entry of the table, so freeing its holder must not release an id. The next
    // watchpoint therefore gets 0 as well.
    drop(extra);
    EXPECT_EQ(wiretap_getid(tap()), 0);  // still full
    drop(made[0]);                       // id 1 back
    EXPECT_EQ(wiretap_getid(tap()), 1);
}

TEST_F(WiretapTest, EachMessageIsRecordedAsItsAtomsAndCounted)
{
    t_object *w = tap();
    // Numbers are recorded without their selector, also after "set", while "set" with a symbol
    // keeps it. A message without atoms is recorded as its selector alone. The float case expects
    // 0.1 as rounded to 32 bits.
    struct Case {
        const char *selector;
        std::vector<t_atom> atoms;
        std::vector<std::string> recorded;
    } cases[] = {
        {"float", {flt(0.1)}, {describe(flt(double(0.1f)))}},
        {"int", {lng(7)}, {"long:7"}},
        {"set", {lng(1), lng(2)}, {"long:1", "long:2"}},
        {"set", {sym("foo")}, {"sym:set", "sym:foo"}},
        {"list", {lng(1), lng(2)}, {"long:1", "long:2"}},
        {"bang", {}, {"sym:bang"}},
        {"hello", {}, {"sym:hello"}},
    };
    kro_int count = 0;
    for (const Case &c : cases) {
        send(w, c.selector, c.atoms);
        EXPECT_EQ(last(w), c.recorded) << c.selector;
        EXPECT_EQ(wiretap_getcount(w), ++count) << c.selector;
    }
    // The seven messages record 1+1+2+2+2+1+1 atoms, so the history count is 10 while the message
    // count is 7.
    EXPECT_EQ(wiretap_historycount(w), 10);  // every recorded atom
}

TEST_F(WiretapTest, WithHistoryOffOnlyTheLastMessageAndCountChange)
{
    t_object *w = tap();
    send(w, "int", {lng(1)});
    send(w, "int", {lng(2)});
    wiretap_sethistoryon(w, 0);
    send(w, "int", {lng(3)});
    EXPECT_EQ(last(w), std::vector<std::string>{"long:3"});
    EXPECT_EQ(wiretap_getcount(w), 3);
    // Switching history off keeps what was recorded before; the 3 is missing although it is the
    // last message.
    EXPECT_EQ(whole(w), "1 2");
    wiretap_resetcount(w);
    EXPECT_EQ(wiretap_getcount(w), 0);
}

TEST_F(WiretapTest, TheViewsRemoveAllCommandIsEnabledExactlyWhileAWatchpointExists)
{
    EXPECT_EQ(patcherview_removeallwiretaps_enable(nullptr, nullptr), 0);
    t_object *w = tap(4);
    EXPECT_EQ(patcherview_removeallwiretaps_enable(nullptr, nullptr), 1);
    drop(w);
    EXPECT_EQ(patcherview_removeallwiretaps_enable(nullptr, nullptr), 0);
}

TEST_F(WiretapTest, FlagsZeroKeepTheWatchpointButTheConnectionStopsCallingIt)
{
    // (The connection's side is shown with real cords in the cord tests.)
    t_object *w = tap(9, 3);
    // Changing the flags to 0 is not the same as freeing: the watchpoint still holds id 9 and is
    // still counted.
    wiretap_changeflags(w, 0);
    EXPECT_EQ(wiretap_getflags(w), 0);
    EXPECT_EQ(wiretap_getid(w), 9);
    EXPECT_EQ(wiretap_count(), 1);
}

TEST_F(WiretapTest, TheRecentTextLeavesOutTheNewestAndGoesBackInTime)
{
    t_object *w = tap();
    send(w, "int", {lng(1)});
    EXPECT_EQ(recent(w), "");  // one atom: nothing before the newest
    for (kro_int i = 2; i <= 5; i++)
        send(w, "int", {lng(i)});
    EXPECT_EQ(recent(w), "4 3 2");
    for (kro_int i = 6; i <= 20; i++)
        send(w, "int", {lng(i)});
    // The newest atom, 20, is left out, and a request for 20 is held to 16 atoms, which gives 19
    // down to 4.
    EXPECT_EQ(recent(w, 20), "19 18 17 16 15 14 13 12 11 10 9 8 7 6 5 4");  // at most 16
    EXPECT_EQ(recent(w, 2), "19 18");
    // The size includes the terminator, so 5 bytes hold four characters and the cut may fall
    // inside a number.
    EXPECT_EQ(recent(w, 0, 5), "19 1");  // cut to the caller's size
}

TEST_F(WiretapTest, AfterTheRingWrapsTheOldestAtomIsGoneAndTheWholeTextRunsAcrossTheWrap)
{
    t_object *w = tap();
    // One atom more than the 2048 the ring holds, so the 1 is overwritten and the text starts at
    // 2.
    for (kro_int i = 1; i <= 2049; i++)
        send(w, "int", {lng(i)});
    EXPECT_EQ(wiretap_historycount(w), 2048);
    std::string expected;
    for (kro_int i = 2; i <= 2049; i++)
        expected += (i > 2 ? " " : "") + std::to_string(i);
    EXPECT_EQ(whole(w), expected);

    t_history *h = history_new(4);
    ASSERT_NE(h, nullptr);
    std::vector<t_atom> atoms{lng(1), lng(2), lng(3), lng(4), lng(5), lng(6)};
    // Six atoms in one call into a ring of four leave 3, 4, 5 and 6. Index 0 is the oldest one
    // kept, and 4 is the first invalid index.
    history_append(h, 6, atoms.data());
    t_atom a;
    ASSERT_EQ(history_getatom(h, 0, &a), 0);
    EXPECT_EQ(atom_getlong(&a), 3);
    EXPECT_EQ(history_getatom(h, 4, &a), -1);
    // The full text "3 4 5 6" needs 8 bytes; 6 bytes take "3 4 5" and its terminator.
    char small[6];
    kro_int size = sizeof small;
    char *into = small;
    history_wholetext(h, &into, &size);
    EXPECT_STREQ(small, "3 4 5");  // cut to the buffer
    history_clear(h);
    EXPECT_EQ(history_count(h), 0);
    object_free(h);
}

TEST_F(WiretapTest, RecordingOnAnotherThreadWhileTheMainThreadReads)
{
    t_object *w = tap();
    std::atomic<bool> done{false};
    std::thread sender([&] {
        for (kro_int i = 0; i < 20000; i++) {
            // Messages cycle through one to five atoms, 60000 in all, so the ring wraps many times
            // while it is being read.
            std::vector<t_atom> atoms(size_t(1 + i % 5), lng(i));
            object_method(w, gensym("monitor"), gensym("list"), kro_int(atoms.size()), atoms.data());
        }
        done = true;
    });
    while (!done) {
        (void)last(w);
        (void)recent(w);
        kro_int n = 0;
        sysmem_freeptr(wiretap_wholetext(w, &n));
    }
    // The thread uses w and done by reference, so it must end before they go away. Only then are
    // the count and last message final: 19999 % 5 is 4, which makes five atoms.
    sender.join();
    EXPECT_EQ(wiretap_getcount(w), 20000);
    EXPECT_EQ(last(w).size(), size_t(1 + 19999 % 5));
}

}  // namespace
