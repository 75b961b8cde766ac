// kutils_test.cpp - random numbers, bit arrays, quit tasks, event numbers,
// patcher helpers, inlet assistance and tracing.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/kutils.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/msgdebug.h"
#include "support/creator.h"
#include "obex/class_internal.h"
#include "kernel/kutils_internal.h"

namespace kutils_test {
namespace {

namespace {

using kro_native::as_method;

// The first draws of the generator seeded with 1 (shuffle table rebuilt).
const kro_int kSeedOneDraws[] = {893351816, 197493099, 1624379149, 1137522503, 1998097157, 823564440};

// The result depends on the seed last given to the shared generator, and each call moves that
// generator n draws further.
std::vector<kro_int> draws(size_t n)
{
    std::vector<kro_int> out;
    for (size_t i = 0; i < n; i++)
        out.push_back(rerand());
    return out;
}

}  // namespace

//==============================================================================
// Random numbers.

TEST(KutilsRandom, EverySeedingWithOneGivesTheSameSequence)
{
    const std::vector<kro_int> expected(std::begin(kSeedOneDraws), std::end(kSeedOneDraws));
    // Seeds outside 1 .. 2147483646 are folded into it first.
    for (kro_int seed : {1, -1, INT_MAX, 1}) {
        // The expected sequence is the same for each seed, so -1 and INT_MAX both have to end up
        // as 1. The final 1 runs after six draws have been taken, which shows that seeding again
        // discards the progress made so far.
        SCOPED_TRACE(seed);
        rand_setseed(seed);
        EXPECT_EQ(draws(expected.size()), expected);
    }
}

TEST(KutilsRandom, Ran1sDrawsTheSameGeneratorOverTheCallersStorage)
{
    // The whole generator lives in these three locals and carries over from call to call. The
    // table starts zeroed, so the first ran1s call has to fill it from state before the expected
    // values can come out.
    kro_int state = 1, table[32] = {}, last = 0;
    for (kro_int expected : kSeedOneDraws) {
        ran1s(&state, table, &last);
        EXPECT_EQ(last, expected);
    }
    ran1s(nullptr, table, &last);  // nothing to draw into: no effect
    EXPECT_EQ(last, kSeedOneDraws[5]);
}

TEST(KutilsRandom, DrawsFromSeveralThreadsAtOnceStayInRange)
{
    // This seed gives no predictable sequence, so only the range of the draws can be checked.
    rand_setseed(0);  // the tick count
    std::vector<std::thread> threads;
    // Each thread counts in its own int element, so the threads share no counter and need no lock
    // for the tally.
    std::vector<int> out_of_range(4, 0);
    for (int t = 0; t < 4; t++) {
        // The index t is captured by value because the loop changes it while earlier threads are
        // still running. The vector can be captured by reference because it outlives the joins
        // below.
        threads.emplace_back([t, &out_of_range] {
            for (int i = 0; i < 5000; i++) {
                kro_int r = rerand();
                out_of_range[t] += r < 1 || r > 2147483646;
            }
        });
    }
    // Joining must come before the tallies are read, and a std::thread destroyed while still
    // joinable would end the program.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(out_of_range, std::vector<int>(4, 0));
}

//==============================================================================
// Bit arrays and bit fields.

TEST(KutilsBits, WholeWordOperationsCoverTheWordsHoldingTheBits)
{
    // A count is rounded up to whole 32-bit words: 33 bits touch two words, and 1 bit still fills
    // all 32 bits of the first. No case reaches the third word, so it reveals a write past the
    // end. Zero and negative counts touch nothing.
    struct Case {
        int16_t n;
        uint32_t words[3];
    } cases[] = {
        {33, {0xFFFFFFFFu, 0xFFFFFFFFu, 0}},
        {32, {0xFFFFFFFFu, 0, 0}},
        {1, {0xFFFFFFFFu, 0, 0}},
        {0, {0, 0, 0}},
        {-5, {0, 0, 0}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.n);
        uint32_t array[3] = {};
        BSetAll(array, k.n);
        EXPECT_EQ(std::vector<uint32_t>(array, array + 3), std::vector<uint32_t>(k.words, k.words + 3));
        BClearAll(array, k.n);
        EXPECT_EQ(std::vector<uint32_t>(array, array + 3), std::vector<uint32_t>(3, 0));
    }
}

TEST(KutilsBits, SingleBitsAreSetClearedAndReadAlone)
{
    uint32_t array[2] = {};
    BSetAll(array, 64);
    // Both words start full, so each cleared bit shows up as the only hole. Bit 40 is bit 8 of the
    // second word, since 40 - 32 = 8.
    BClear1(array, 5);
    BClear1(array, 40);
    EXPECT_EQ(array[0], ~(1u << 5));
    EXPECT_EQ(array[1], ~(1u << 8));
    EXPECT_EQ(BGet1(array, 5), 0);
    EXPECT_EQ(BGet1(array, 6), 1);
    BSet1(array, 5);
    EXPECT_EQ(BGet1(array, 5), 1);
    BSet1(array, -1);  // negative indexes are ignored
    BClear1(array, -1);
    EXPECT_EQ(BGet1(array, -1), 0);
}

TEST(KutilsBits, BitFieldsAreReadAndReplacedByTheirLastBitAndCount)
{
    // Position names the field's highest bit, counted from 0 at the least significant end, so the
    // lowest bit is position - count + 1. For 240 with position 7 and count 4 the field is bits 7
    // to 4, which reads as 15. Writing 0 to bits 3 and 2 of 0xFF gives 0xF3. A field of 32 bits
    // replaces the whole word.
    struct Case {
        kro_int word;
        int16_t position, count, value;
        kro_int got, set;
    } cases[] = {
        {240, 7, 4, 15, 15, 240},
        {0, 7, 4, 15, 0, 240},
        {0xFF, 3, 2, 0, 3, 0xF3},
        {0, 31, 1, 1, 0, INT_MIN},
        {-1, 31, 32, 5, -1, 5},
        {0, 7, 4, -1, 0, 240},       // the value's low bits
        {77, 40, 4, 1, 0, 77},       // beyond bit 31: nothing
        {77, 2, 4, 1, 0, 77},        // starts below bit 0: nothing
        {77, 7, 0, 1, 0, 77},        // no bits
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.word);
        EXPECT_EQ(getbits(k.word, k.position, k.count), k.got);
        // The new word is the return value; the word passed in stays as it was.
        EXPECT_EQ(setbits(k.word, k.position, k.count, k.value), k.set);
    }
}

//==============================================================================
// Quit tasks.

namespace {

// Shared by several tests, so each one clears it before installing or running anything.
std::vector<std::string> g_ran;

// The letter tells which function ran and the text tells which argument it got, so one entry
// identifies the installed pair.
void task_a(void *arg) { g_ran.push_back(std::string("A") + static_cast<const char *>(arg)); }
void task_b(void *arg) { g_ran.push_back(std::string("B") + static_cast<const char *>(arg)); }

}  // namespace

TEST(KutilsQuitTasks, TheLastInstalledRunsFirstAndTheListEnds)
{
    g_ran.clear();
    quittask_install(as_method(task_a), const_cast<char *>("1"));
    quittask_install(as_method(task_b), const_cast<char *>("1"));
    quittask_exec();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"B1", "A1"}));
    // The first run used up the list, so a second run adds nothing.
    quittask_exec();
    EXPECT_EQ(g_ran.size(), 2u);
}

TEST(KutilsQuitTasks, RemovingTakesTheFirstMatchingTaskOnly)
{
    g_ran.clear();
    quittask_install(as_method(task_a), const_cast<char *>("1"));
    quittask_install(as_method(task_a), const_cast<char *>("2"));
    quittask_install(as_method(task_b), const_cast<char *>("3"));
    quittask_install(as_method(task_b), const_cast<char *>("4"));
    // From newest to oldest the list is B4, B3, A2, A1. Removal by function alone drops A2, the
    // first A met; removal by function and argument passes over B4 to reach B3. B4 and A1 remain,
    // and run in that order.
    quittask_remove(as_method(task_a));                        // the newest A: "2"
    quittask_remove2(as_method(task_b), const_cast<char *>("3"));  // B with "3"
    quittask_exec();
    EXPECT_EQ(g_ran, (std::vector<std::string>{"B4", "A1"}));
}

//==============================================================================
// Event numbers.

TEST(KutilsEvents, EachThreadKindCountsItsOwnEventsAndTheEmptySymbolIsUnbound)
{
    kro_test::StandInCreator creator;  // an object to bind to the empty symbol
    // Counts are compared with a starting value because other tests in the same process may
    // already have advanced them.
    kro_int main_before = evnum_get();
    evnum_incr();
    EXPECT_EQ(evnum_get(), main_before + 1);

    kro_int other_before = 0, other_after = 0;
    // The temporary thread is joined within the same statement, so the locals captured by
    // reference stay alive and hold their final values afterwards.
    std::thread([&] {
        other_before = evnum_get();
        evnum_incr();
        other_after = evnum_get();
    }).join();
    // Numbers taken off the main thread begin at 100000 or above, which keeps them apart from
    // small main thread counts. The exact value is left open because earlier threads may have
    // counted too.
    EXPECT_GE(other_before, 100000);
    EXPECT_EQ(other_after, other_before + 1);
    EXPECT_EQ(evnum_get(), main_before + 1);

    // Advancing the event number also clears this binding. A live object is bound first so that
    // the null check afterwards proves something.
    gensym("")->s_thing = g_kro_qnewobj;
    evnum_incr();
    EXPECT_EQ(gensym("")->s_thing, nullptr);
}

//==============================================================================
// Patchers for old code.

TEST(KutilsPatchers, OnlyLiveObjectsOfTheirClassesArePatchersOrObjectBoxes)
{
    kro_test::StandInCreator creator;  // a live object of no patcher class
    // A zeroed header that never came from object_alloc, so it stands for memory that is not a
    // live object. Together with null and a live object of another class it covers three ways to
    // be refused.
    t_object stale = {};
    for (t_object *x : {static_cast<t_object *>(nullptr), &stale, g_kro_qnewobj}) {
        EXPECT_EQ(ispatcher(x), 0);
        EXPECT_EQ(isbpatcher(x), 0);
        EXPECT_EQ(isnewex(x), 0);
        EXPECT_EQ(newex_knows(x, ps_bang), 0);
    }
}

namespace {

// An object with a list of subpatchers and answers for the walks.
struct t_walker {
    // Must stay the first member, because the code passes the same address as both t_walker and
    // t_object.
    t_object ob;          // header
    t_object *subs[3];    // answers of "subpatcher" for indexes 0..2; not owned
    // With 1, the walk skips this object when it finds it among its own subpatchers; with 0 it is
    // visited.
    kro_word nested;      // answer of "getvnewobj"
    kro_word stop;        // stop flag that "traverseunique" hands back
};

// Holds the objects in the order the walk reached them; both the traverse and the clear methods
// append here.
std::vector<t_object *> g_visited;
// Must be set before a walk starts, since walker_traverseunique reads the expected values through
// it.
t_eachdo *g_seen_record = nullptr;
// Starts at -1 so that a method that was never called can't pass for one asked about index 0.
kro_int g_typed_index = -1;

void *walker_subpatcher(t_walker *x, kro_word index, void *arg)
{
    // Null for an index outside the array tells the caller that there are no more subpatchers.
    return index >= 0 && index < 3 ? x->subs[index] : nullptr;
}
void walker_getvnewobj(t_walker *x, kro_word *out) { *out = x->nested; }
void walker_getparent(t_walker *x, kro_word *out) { *out = 0; }
void walker_traverseunique(t_walker *x, kro_word fn, void *arg, void *table, kro_word *stop)
{
    // The method records the visit and checks that function, argument and table arrive unchanged
    // from the record. It never calls the function itself.
    g_visited.push_back(&x->ob);
    EXPECT_EQ(fn, reinterpret_cast<kro_word>(g_seen_record->ed_fn));
    EXPECT_EQ(arg, g_seen_record->ed_arg);
    EXPECT_EQ(table, g_seen_record->ed_table);
    *stop = x->stop;
}
void walker_traverseclear(t_walker *x) { g_visited.push_back(&x->ob); }

// A "subpatcher" method of type 14: itself for index 0, else nothing.
kro_int typed_subpatcher(t_object *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    // The index arrives in the first argument atom and the answer goes back through rv, unlike
    // walker_subpatcher, which returns its pointer directly.
    g_typed_index = atom_getlong(av);
    atom_setobj(rv, g_typed_index == 0 ? x : nullptr);
    return 0;
}

t_class *walker_class()
{
    // The static local makes class creation and registration happen once, however many tests ask
    // for walkers.
    static t_class *c = [] {
        t_class *k = class_new("kutils_walker", nullptr, nullptr, sizeof(t_walker), nullptr, 0);
        class_addmethod(k, as_method(walker_subpatcher), "subpatcher", A_CANT, 0);
        class_addmethod(k, as_method(walker_getvnewobj), "getvnewobj", A_CANT, 0);
        class_addmethod(k, as_method(walker_getparent), "getparent", A_CANT, 0);
        class_addmethod(k, as_method(walker_traverseunique), "traverseunique", A_CANT, 0);
        class_addmethod(k, as_method(walker_traverseclear), "traverseclear", A_CANT, 0);
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return c;
}

t_walker *walker_new(kro_word nested, kro_word stop)
{
    // Only two fields are set here. ObjectSubpatcherAsksByIndexAndCountsOnlyWhenAnswered reads an
    // unset subs slot and expects null, so the fixture relies on object_alloc handing out zeroed
    // memory. The caller frees the object with freeobject.
    auto *w = static_cast<t_walker *>(object_alloc(walker_class()));
    w->nested = nested;
    w->stop = stop;
    return w;
}

}  // namespace

TEST(KutilsPatchers, ObjectSubpatcherAsksByIndexAndCountsOnlyWhenAnswered)
{
    kro_test::StandInCreator creator;  // a live object of no patcher class
    t_walker *w = walker_new(0, 0);
    t_walker *sub = walker_new(0, 0);
    w->subs[0] = &sub->ob;
    kro_int index = 0;
    EXPECT_EQ(object_subpatcher(&w->ob, &index, nullptr), &sub->ob);
    EXPECT_EQ(index, 1);
    // Slot 1 is empty, yet the index still moves from 1 to 2: a null answer counts as an answer,
    // and only a missing method leaves the index alone.
    EXPECT_EQ(object_subpatcher(&w->ob, &index, nullptr), nullptr);
    EXPECT_EQ(index, 2);

    // The same calls now go to a method that takes and returns atoms, so object_subpatcher has to
    // handle both calling forms with the same results.
    t_class *typed = class_new("kutils_typed_subpatcher", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(typed, as_method(typed_subpatcher), "subpatcher", A_GIMMEBACK, 0);
    class_register(_common_symbols->s_nobox, typed);
    auto *t = static_cast<t_object *>(object_alloc(typed));
    index = 0;
    EXPECT_EQ(object_subpatcher(t, &index, nullptr), t);
    EXPECT_EQ(g_typed_index, 0);
    EXPECT_EQ(object_subpatcher(t, &index, nullptr), nullptr);
    EXPECT_EQ(g_typed_index, 1);
    EXPECT_EQ(index, 2);

    index = 7;  // no "subpatcher" method: nothing, index kept
    EXPECT_EQ(object_subpatcher(g_kro_qnewobj, &index, nullptr), nullptr);
    EXPECT_EQ(index, 7);
    for (t_object *x : {&w->ob, &sub->ob, t})
        freeobject(x);
}

TEST(KutilsPatchers, TheWalkSkipsANestedOwnPatcherAndEndsAtAStopFlag)
{
    t_walker *top = walker_new(0, 0), *other = walker_new(1, 0), *stopper = walker_new(0, 1);
    t_walker *nested = walker_new(1, 0), *after = walker_new(0, 0);
    // In the first case other has nested set to 1 but is still visited, because the flag matters
    // only for the owner itself. In the second the owner is nested, so its own entry is passed
    // over and the walk goes on to after. In the third stopper is visited, raises the flag, and
    // after is never reached.
    struct Case {
        const char *what;
        t_walker *owner;
        std::vector<t_object *> subs;
        std::vector<t_object *> visited;
    } cases[] = {
        {"own patcher, then others", top, {&top->ob, &other->ob}, {&top->ob, &other->ob}},
        {"nested own patcher skipped", nested, {&nested->ob, &after->ob}, {&after->ob}},
        {"stop flag ends the walk", top, {&stopper->ob, &after->ob}, {&stopper->ob}},
    };
    // Only the address matters: it lets the walker recognise that the record's argument was passed
    // through.
    char arg = 0;
    t_eachdo record = {as_method(task_a), &arg, nullptr};
    g_seen_record = &record;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        // Owners are reused between cases, so old entries are cleared before the shorter list is
        // copied in.
        std::fill(std::begin(k.owner->subs), std::end(k.owner->subs), nullptr);
        std::copy(k.subs.begin(), k.subs.end(), k.owner->subs);
        g_visited.clear();
        // The result is 0 even when a stop flag cuts the walk short.
        EXPECT_EQ(patcher_doeachdo(&k.owner->ob, &record), 0);
        EXPECT_EQ(g_visited, k.visited);
    }
    g_visited.clear();
    top->subs[0] = &top->ob;
    top->subs[1] = &stopper->ob;  // clearing never stops
    top->subs[2] = &after->ob;
    patcher_cleareachdo(&top->ob);
    EXPECT_EQ(g_visited, (std::vector<t_object *>{&top->ob, &stopper->ob, &after->ob}));
    // The subs entries don't own what they point to, so each walker is freed exactly once here, in
    // any order.
    for (t_walker *w : {top, other, stopper, nested, after})
        freeobject(&w->ob);
}

TEST(KutilsPatchers, EachdoDoesNothingWhileNoWindowClassIsLoaded)
{
    g_ran.clear();
    // Had the function been called, g_ran would hold "Ax".
    patcher_eachdo(as_method(task_a), const_cast<char *>("x"));
    EXPECT_TRUE(g_ran.empty());
}

namespace {

// A copy of the creation arguments, kept so that the test can inspect them after the constructor
// has returned.
std::vector<t_atom> g_jpatcher_args;
// Must be set before jpatcher_new runs, since the constructor allocates from it.
t_class *g_jpatcher_class = nullptr;

void *jpatcher_new(t_symbol *s, kro_int ac, t_atom *av)
{
    g_jpatcher_args.assign(av, av + ac);
    return object_alloc(g_jpatcher_class);
}

}  // namespace

TEST(KutilsPatchers, VpatcherNewTakesTheGivenPatcherOrMakesOneFromItsRectangle)
{
    kro_test::StandInCreator creator;  // the kernel's program has no creator of its own
    t_object given = {};
    // A bound object is returned as it is and the binding is used up, so the next call has to
    // build a patcher instead.
    gensym("#PO")->s_thing = &given;
    EXPECT_EQ(vpatcher_new(10, 20, 110, 220), &given);
    EXPECT_EQ(gensym("#PO")->s_thing, nullptr);

    // The null result below holds only while no class of this name is registered, so the test
    // stops here if one already is.
    ASSERT_EQ(class_getifloaded(_common_symbols->s_nobox, _common_symbols->s_jpatcher), nullptr);
    EXPECT_EQ(vpatcher_new(10, 20, 110, 220), nullptr);  // no patcher class yet

    // A stand-in "jpatcher" that records what it is made from.
    g_jpatcher_class = class_new("jpatcher", as_method(jpatcher_new), nullptr, sizeof(t_object), nullptr, A_GIMME, 0);
    ASSERT_EQ(class_register(_common_symbols->s_nobox, g_jpatcher_class), 0);
    auto *p = static_cast<t_object *>(vpatcher_new(10, 20, 110, 220));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ispatcher(p), 1);
    ASSERT_EQ(g_jpatcher_args.size(), 6u);
    // The rectangle comes in as corners and goes out as origin and size: 110 - 10 = 100 wide and
    // 220 - 20 = 200 high. These whole numbers are exact as floats, so plain equality works.
    const float floats[] = {10.0f, 20.0f, 100.0f, 200.0f};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(g_jpatcher_args[i].a_type, A_FLOAT);
        EXPECT_EQ(atom_getfloat(&g_jpatcher_args[i]), floats[i]);
    }
    EXPECT_EQ(g_jpatcher_args[4].a_type, A_LONG);
    EXPECT_EQ(atom_getlong(&g_jpatcher_args[4]), 1);
    EXPECT_EQ(g_jpatcher_args[5].a_type, A_LONG);
    EXPECT_EQ(atom_getlong(&g_jpatcher_args[5]), 0);
    freeobject(p);
}

//==============================================================================
// Inlet assistance, tracing and old entry points.

TEST(KutilsAssistance, EveryInletButTheLeftmostIsMarkedAndMissingStringsEmptyTheText)
{
    // Index 0 is the leftmost inlet and keeps its 0; the others become 1.
    char flags[3] = {0, 0, 0};
    for (kro_int i = 0; i < 3; i++)
        stdinletinfo(nullptr, nullptr, i, &flags[i]);
    EXPECT_EQ(std::vector<char>(flags, flags + 3), (std::vector<char>{0, 1, 1}));

    // The old content shows that the call really empties the buffer and doesn't just leave it
    // alone.
    char text[256] = "stale";
    assist_string(3000, 1, 2, 1, 5, text, 42);
    EXPECT_STREQ(text, "");
}

TEST(KutilsTracing, TracingSwitchesOnceEachWay)
{
    // Each value is given twice, so repeating a request must leave the flag as it is and not
    // toggle it.
    for (kro_int on : {1, 1, 0, 0}) {
        trace_enable(on);
        EXPECT_EQ(g_kro_trace.load(), on);
    }
}

TEST(KutilsOldEntryPoints, EachReadsOrSetsItsSetting)
{
    // The values differ from one another, so a getter reading the wrong variable would be noticed.
    g_kro_version = 0x460;
    g_kro_temp_resfile = 3;
    g_oms_externaltime = 1234;
    g_oms_externalformat = 2;
    wind_noworrymove(1);
    EXPECT_EQ(kroversion(), 0x460);
    EXPECT_EQ(tempfile(), 3);
    EXPECT_EQ(getexttime(), 1234);
    EXPECT_EQ(clock_getextfmt(), 2);
    EXPECT_EQ(g_kro_noworrymove, 1);
    // These settings are global to the process, so they are put back to zero for the tests that
    // run later.
    g_kro_version = g_kro_temp_resfile = g_oms_externalformat = g_kro_noworrymove = 0;
    g_oms_externaltime = 0;
}

}  // namespace
}  // namespace kutils_test
