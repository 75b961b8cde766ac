// itm_test.cpp - transports: tempo and positions, regular and permanent
// events fired by the scheduler, seeking, the time signature, notifications
// from a clock source and the sync record; time values read from atoms and
// written back; time objects quantizing and limiting their owner's task.
//
// Time is injected: each test sets the logical time and runs the poll.
#include "kro/itm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "kernel/sched_internal.h"
#include "kernel/workorigin.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/timeobject.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "kernel/itm_internal.h"

namespace itm_test {
namespace {

using namespace kro_test;

namespace {

constexpr double kStart = 10000.0;  // the logical time each test starts at

std::vector<std::string> g_fired;  // names of the events run, in order

// An event's owner: its name goes to g_fired when the event runs.
struct Owner {
    t_object ob;
    const char *name;
};

// The class is made on the first call and shared by every test, since the static outlives the
// fixture.
t_class *owner_class()
{
    static t_class *c = class_new("itmtest_owner", nullptr, nullptr, sizeof(Owner), nullptr, 0);
    return c;
}

void fire(Owner *o) { g_fired.push_back(o->name); }

class ItmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The kernel must be up before the transport classes are made, and these before itm_new
        // below.
        kro_test_kernel_init();
        itm_initclass();
        // 480 ticks to a quarter note; the tick and millisecond numbers in the tests rest on this.
        itm_setresolution(480);
        sched_time_set(kStart);
        g_fired.clear();
        // Empties the console so that a test sees only its own lines.
        console_texts();
        static int serial = 0;
        // The running number gives each test a transport name of its own, so none finds a
        // transport made by another.
        x = itm_new(gensym(("itmtest" + std::to_string(++serial)).c_str()));
        ASSERT_NE(x, nullptr);
    }
    void TearDown() override
    {
        // Events go first, since they point to their owners and may still be set on the transport;
        // then the owners, and the transport last.
        for (t_itmclock *e : events_)
            object_free(e);
        for (Owner *o : owners_)
            object_free(o);
        object_free(x);
        // The resolution is not part of x but applies to the transports at large, so a test that
        // changes it would otherwise upset the next one.
        itm_setresolution(480);
        sched_time_set(0);
    }

    // A new event named name (regular unless permanent).
    t_itmclock *event(const char *name, bool permanent = false)
    {
        // Each event gets its own owner, which is what puts the right name into g_fired. Both are
        // remembered for TearDown, so tests may drop the pointers.
        auto *o = static_cast<Owner *>(object_alloc(owner_class()));
        o->name = name;
        owners_.push_back(o);
        t_itmclock *e = itmclock_new(&o->ob, nullptr, kro_native::as_method(fire), nullptr, permanent);
        events_.push_back(e);
        return e;
    }
    // Runs the scheduler at the logical time kStart + ms.
    static void poll_at(double ms)
    {
        sched_time_set(kStart + ms);
        sched_takepoll();
    }
    // The transport running from position pos at kStart.
    void run_from(double pos)
    {
        itm_resume(x);
        itm_seek(x, itm_getticks(x), pos);
    }

    // The transport under test, made anew for each test.
    t_itm *x = nullptr;
    std::vector<t_itmclock *> events_;
    std::vector<Owner *> owners_;
};

//==============================================================================
// Transports

TEST_F(ItmTest, At120BpmAnEventNineHundredSixtyTicksAheadFiresOneSecondLater)
{
    // 120 beats of 480 ticks in 60000 ms make 0.96 ticks per ms, so 960 ticks take 1000 ms. The
    // polls at 999 and 1000 enclose that moment.
    EXPECT_DOUBLE_EQ(x->ticksperms, 0.96);
    run_from(0);
    itmclock_delay(event("a"), x, nullptr, 960, 0);
    poll_at(999);
    EXPECT_TRUE(g_fired.empty());
    poll_at(1000);
    EXPECT_EQ(g_fired, (std::vector<std::string>{"a"}));
}

// The origin each event ran under (kernel/workorigin.h), by its name.
std::map<std::string, const t_workorigin *> g_origins;
// Takes the place of fire in the next test and stores the origin that is current while the event
// runs.
void note_origin(Owner *o) { g_origins[o->name] = workorigin_current(); }

TEST_F(ItmTest, AnEventRunsUnderTheOriginOfWhoeverSetIt)
{
    // Only the address matters: it is compared and not read through.
    const char document = 0;  // a stand-in for a document's origin
    const auto *docs = reinterpret_cast<const t_workorigin *>(&document);
    run_from(0);
    auto make = [&](const char *name) {
        t_itmclock *e = event(name);
        // event() installs fire; the method is swapped before the event is set.
        e->fn = kro_native::as_method(note_origin);
        return e;
    };
    t_itmclock *by_document = make("document's"), *by_user = make("user's");
    {
        // The origin holds while this object lives, so the event set inside the block belongs to
        // the document and the one set after it to no document.
        WorkOriginScope running(docs);  // a document's work sets its event
        itmclock_delay(by_document, x, nullptr, 960, 0);
    }
    itmclock_delay(by_user, x, nullptr, 480, 0);  // then the user one earlier, on the same clock
    // At 0.96 ticks per ms the user's event is due at 500 ms and the document's at 1000 ms. The
    // later setting moves the shared clock forward, and that must not change the origin under
    // which the document's event runs.
    g_origins.clear();
    poll_at(500);
    poll_at(1000);
    const std::map<std::string, const t_workorigin *> expected = {{"document's", docs}, {"user's", nullptr}};
    EXPECT_EQ(g_origins, expected);
}

TEST_F(ItmTest, EventsOfOneTickRunInInstallOrderWithOneTwoTicksAhead)
{
    run_from(0);
    // Set first but due last of the three, so position must count before the order of setting; "a"
    // and "b" share tick 480 and keep the order in which they were set.
    itmclock_set(event("c"), x, nullptr, 482);
    itmclock_set(event("a"), x, nullptr, 480);
    itmclock_set(event("b"), x, nullptr, 480);
    itmclock_set(event("later"), x, nullptr, 484);
    // The poll reaches tick 480 and also takes "c" at 482, two ticks ahead. "later" at 484 is
    // beyond that and has to wait.
    poll_at(500);  // 480 ticks
    EXPECT_EQ(g_fired, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ItmTest, APermanentEventWithinTheWindowRunsAtOnceAndOneBeyondItWaits)
{
    run_from(0);
    t_itmclock *near = event("near", true), *far = event("far", true);
    itmclock_set(near, x, nullptr, 300);
    itmclock_set(far, x, nullptr, 600);
    // From position 0 the event at 300 lies within the window and runs without any poll, while the
    // one at 600 does not.
    itm_permtick(x);
    EXPECT_EQ(g_fired, (std::vector<std::string>{"near"}));
    // 624 ms make 599.04 ticks, just short of 600; one more millisecond reaches it exactly.
    poll_at(624);
    EXPECT_EQ(g_fired.size(), 1u);
    poll_at(625);  // 600 ticks
    EXPECT_EQ(g_fired, (std::vector<std::string>{"near", "far"}));
    EXPECT_EQ(near->itm, x);  // permanent events stay
}

TEST_F(ItmTest, SeekingMovesLaterEventsKeepsQuantaAndDropsPastOnes)
{
    run_from(1000);
    t_itmclock *plain = event("plain"), *grid = event("grid"), *past = event("past");
    itmclock_set(plain, x, nullptr, 1500);
    // The last argument is the quantum: this event has to fall on a multiple of 480 ticks.
    itmclock_delay(grid, x, nullptr, 500, 480);
    itmclock_set(past, x, nullptr, 800);
    // "plain" was 500 ticks ahead of 1000 and stays 500 ahead of 5000. "grid" does not shift by
    // the same amount but lands on 5280, which is 11 times 480. "past" at 800 lay behind the
    // position, so it ends up on no transport and two events remain.
    EXPECT_EQ(itm_seek(x, 1000, 5000), 1);
    EXPECT_DOUBLE_EQ(plain->time, 5500);
    EXPECT_DOUBLE_EQ(grid->time, 5280);
    EXPECT_EQ(past->itm, nullptr);
    EXPECT_EQ(linklist_getsize(x->regular), 2);
    EXPECT_DOUBLE_EQ(itm_getticks(x), 5000);
}

TEST_F(ItmTest, PausingStopsThePositionAndItsEvents)
{
    run_from(0);
    // 96 ticks take 100 ms. The pause comes after 50 ms with 48 ticks done, and the time spent
    // paused does not count.
    itmclock_delay(event("a"), x, nullptr, 96, 0);
    sched_time_set(kStart + 50);
    itm_pause(x);
    EXPECT_DOUBLE_EQ(itm_getticks(x), 48);
    poll_at(500);
    EXPECT_TRUE(g_fired.empty());
    // Resumed at 500 ms with 48 ticks to go, which is 50 ms, so the event is due at 550.
    itm_resume(x);
    poll_at(550);  // 48 more ticks
    EXPECT_EQ(g_fired, (std::vector<std::string>{"a"}));
}

TEST_F(ItmTest, ATempoNotAboveZeroIsRefusedByTheAttributeAndTheNotification)
{
    // Each tempo is tried through both the attribute and the notification, which makes the four
    // console lines expected below. The notification passes the tempo as a pointer to a double.
    for (double tempo : {0.0, -10.0}) {
        object_attr_setfloat(x, _common_symbols->s_tempo, kro_float(tempo));
        object_method(x, _common_symbols->s_notify, gensym("source"), _common_symbols->s_tempo, nullptr, &tempo);
    }
    EXPECT_EQ(console_texts(), std::vector<std::string>(4, "cannot set master clock tempo negative or zero"));
    EXPECT_DOUBLE_EQ(x->tempo, 120);
    double tempo = 60;
    // The same notification with a valid tempo is accepted: 60 beats of 480 ticks in 60000 ms give
    // 0.48 ticks per ms.
    object_method(x, _common_symbols->s_notify, gensym("source"), _common_symbols->s_tempo, nullptr, &tempo);
    EXPECT_DOUBLE_EQ(x->ticksperms, 0.48);
}

TEST_F(ItmTest, TheTimeSignatureKeepsABeatOfAtLeastOneTick)
{
    struct Case {
        kro_int num, den, want_num, want_den;
    };
    // A numerator or denominator below 1 becomes 1. The denominator is capped at 1920, the ticks
    // of a whole note at 480 per quarter, where a beat is one tick long; 5000 would make it
    // shorter than that.
    for (Case c : {Case{3, 0, 3, 1}, Case{0, 4, 1, 4}, Case{-2, -8, 1, 1}, Case{7, 5000, 7, 1920}}) {
        itm_settimesignature(x, c.num, c.den);
        kro_int num = 0, den = 0;
        itm_gettimesignature(x, &num, &den);
        EXPECT_EQ(num, c.want_num) << c.num << "/" << c.den;
        EXPECT_EQ(den, c.want_den) << c.num << "/" << c.den;
    }
}

TEST_F(ItmTest, DefaultAndEmptyNamesGiveTheGlobalTransport)
{
    t_itm *global = itm_getglobal();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(itm_getname(global), gensym("__masterclock__"));
    EXPECT_EQ(itm_getnamed(gensym("<default>"), 0), global);
    EXPECT_EQ(itm_getnamed(gensym(""), 0), global);
    // With 0 as the second argument an unknown name gives null.
    EXPECT_EQ(itm_getnamed(gensym("itmtest_nosuch"), 0), nullptr);
    EXPECT_EQ(itm_getnamed(x->name, 0), x);
}

TEST_F(ItmTest, AnExternalClockSourceDrivesItsTransportsByNotification)
{
    EXPECT_EQ(object_attr_getlong(x, gensym("externalsync")), 0);
    // Naming the source in the attribute is enough for it to exist: the lookup that follows must
    // find it, and it is the one the transport holds.
    object_attr_setsym(x, gensym("clocksource"), gensym("itmtest_source"));
    t_clocksource *source = itm_clocksource_getnamed(gensym("itmtest_source"), 0);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(x->source, source);
    EXPECT_EQ(object_attr_getlong(x, gensym("externalsync")), 1);
    EXPECT_EQ(itm_getstate(x), 0);  // a new source answers 0 until its owner says otherwise

    // The seek notification carries two positions, and the second becomes the sync position.
    double ticks[2] = {0, 960};
    object_notify(source, gensym("seek"), ticks);
    EXPECT_DOUBLE_EQ(x->syncpos, 960);
    // Numerator and denominator, in this order.
    kro_int sig[2] = {6, 8};
    object_notify(source, gensym("timesigchanged"), sig);
    EXPECT_EQ(x->numerator, 6);
    EXPECT_EQ(x->denominator, 8);
    double tempo = 90;
    object_notify(source, _common_symbols->s_tempo, &tempo);
    EXPECT_DOUBLE_EQ(x->tempo, 90);

    kro_int count = 0;
    t_symbol **names = nullptr;
    itm_getclocksources(&count, &names);
    // The array of names is allocated for the caller, who frees it; the symbols in it are not
    // freed.
    EXPECT_NE(std::find(names, names + count, gensym("itmtest_source")), names + count);
    sysmem_freeptr(names);
    // Going back to the default source ends the external sync, so the transport is on its own
    // again before TearDown frees it.
    object_attr_setsym(x, gensym("clocksource"), gensym("default"));
    EXPECT_EQ(object_attr_getlong(x, gensym("externalsync")), 0);
}

TEST_F(ItmTest, APermanentEventOfANamedListRunsOnlyWhileItsListIsCurrent)
{
    run_from(0);
    t_itmclock *e = event("listed", true);
    // Position 100 is within the window of itm_permtick, so the event stays silent only because
    // its list is not the current one.
    itmclock_set(e, x, gensym("verse"), 100);
    itm_permtick(x);
    EXPECT_TRUE(g_fired.empty());
    itm_switcheventlist(x, gensym("verse"));
    itm_permtick(x);
    EXPECT_EQ(g_fired, (std::vector<std::string>{"listed"}));
    kro_int count = 0;
    t_symbol **names = nullptr;
    itm_geteventlistnames(x, &count, &names);
    EXPECT_EQ(std::vector<t_symbol *>(names, names + count), std::vector<t_symbol *>{gensym("verse")});
    sysmem_freeptr(names);
    // Deleting the list that is current also clears currentlist and takes its events off the
    // transport. The event object itself remains and is freed by TearDown.
    itm_deleteeventlist(x, gensym("verse"));
    EXPECT_EQ(x->currentlist, nullptr);
    EXPECT_EQ(e->itm, nullptr);
}

void *g_preprocess = nullptr;
void fake_setpreprocess(method fn) { g_preprocess = reinterpret_cast<void *>(fn); }

TEST_F(ItmTest, AReferenceHandsThePreprocessHookToABoundAudioEngine)
{
    t_symbol *hook = gensym("dsp_setpreprocess");
    // The symbol holds the address of a function here, not an object, and the casts only make it
    // fit the field.
    hook->s_thing = reinterpret_cast<t_object *>(reinterpret_cast<intptr_t>(&fake_setpreprocess));
    itm_reference(x);
    // Cleared at once, because other users of the symbol's binding would take the function for an
    // object.
    hook->s_thing = nullptr;
    EXPECT_EQ(g_preprocess, reinterpret_cast<void *>(kro_native::as_method(itm_process)));
    EXPECT_EQ(x->refcount, 1);
    // Balances the itm_reference above before the transport is freed.
    itm_dereference(x);
}

TEST_F(ItmTest, TheSyncRecordTellsThePositionInQuarterNotesBarsAndBeats)
{
    // The record bound to this symbol belongs to the global transport; the test transport has its
    // own in x->sync.
    auto *p = reinterpret_cast<t_psy *>(gensym("##plugsync_host##")->s_thing);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->itm, itm_getglobal());
    run_from(5400);
    // The fields read below are filled in by this call, so it has to follow the seek.
    x->sync->syncproc(x->sync);
    // 5400 / 480 = 11.25 quarter notes. At four beats to the bar that is two whole bars and 3.25
    // beats; bar and beat count from 1, hence bar 3, beat 4 and a remainder of 0.25.
    EXPECT_DOUBLE_EQ(x->sync->position, 11.25);
    EXPECT_EQ(x->sync->bar, 3);
    EXPECT_EQ(x->sync->beat, 4);
    EXPECT_DOUBLE_EQ(x->sync->units, 0.25);
    EXPECT_EQ(x->sync->running, 1);
    EXPECT_EQ(x->sync->flags, 0x1e);
    // A beat at 120 per minute lasts half a second, which is 22050 samples at 44100 per second.
    EXPECT_DOUBLE_EQ(x->sync->samplesperbeat, 22050);
}

//==============================================================================
// Time values

struct ParseCase {
    const char *what;
    std::vector<t_atom> atoms;
    kro_int flags;
    // The expected results. The form of the value and the flags decide which of the two is filled;
    // a result that does not apply is expected to be 0.
    double ticks, ms;
    const char *unit;
};

TEST_F(ItmTest, ParsingReadsEveryFormOfATimeValue)
{
    // At 480 ticks and four beats to the bar, "2.3.120" is 2 * 1920 + 3 * 480 + 120 = 5400 ticks.
    // With flag 1 bars and beats count from 1, giving 1920 + 960 + 120 = 3000. In "0:0:1.5" the
    // part after the point is a count of milliseconds, so the result is 1005 and not 1500. A
    // frequency of 0 must give 0 instead of dividing by it. "1:30:00" fills both results: 5400000
    // ms * 0.96 = 5184000 ticks.
    const ParseCase cases[] = {
        {"note value", {sym("4n")}, 0, 480, 0, "notevalues"},
        {"clock text", {sym("1:30:00")}, 0, 5184000, 5400000, "hh:mm:ss"},
        {"clock text with ms", {sym("0:0:1.5")}, 0x4, 0, 1005, "hh:mm:ss"},
        {"bars beats units", {sym("2.3.120")}, 0, 5400, 0, "bbu"},
        {"bars beats units at the origin", {sym("2.3.120")}, 1, 3000, 0, "bbu"},
        {"hours as a list", {lng(2), lng(0), lng(0), sym("hh:mm:ss")}, 0, 0, 7200000, "hh:mm:ss"},
        {"beats and units", {lng(1), lng(240), sym("bars.beats.units")}, 0, 720, 0, "bars.beats.units"},
        {"one number and a list unit", {lng(5), sym("bars.beats.units")}, 0, 0, 0, "bars.beats.units"},
        {"frequency", {lng(10), sym("hz")}, 0, 0, 100, "hz"},
        {"no frequency", {lng(0), sym("hz")}, 0, 0, 0, "hz"},
        {"no frequency in ticks", {lng(0), sym("hz")}, 0x2, 0, 0, "hz"},
        {"no frequency in ms", {lng(0), sym("hz")}, 0x4, 0, 0, "hz"},
        {"negative ms clipped", {lng(-500), sym("ms")}, 0x4000, 0, 0, "ms"},
        {"ms as ticks", {lng(1000), sym("ms")}, 0x2, 960, 0, "ms"},
        {"a plain number", {flt(250)}, 0, 0, 250, "ms"},
        {"a plain number in ticks", {lng(250)}, 0x2, 250, 0, "ticks"},
        {"a text of nothing", {sym("abc")}, 0, 0, 0, "bbu"},
    };
    for (const ParseCase &c : cases) {
        // Both start at -1, so a result that itm_parse leaves unwritten fails the comparison.
        double ticks = -1, ms = -1;
        t_symbol *unit = nullptr;
        kro_int bbu[3] = {0, 0, 0};
        char source = 0;
        EXPECT_EQ(itm_parse(x, kro_int(c.atoms.size()), c.atoms.data(), c.flags, &ticks, &ms, &unit, bbu, &source),
                  0)
            << c.what;
        EXPECT_DOUBLE_EQ(ticks, c.ticks) << c.what;
        EXPECT_DOUBLE_EQ(ms, c.ms) << c.what;
        EXPECT_EQ(unit, gensym(c.unit)) << c.what;
    }
    double ticks = 1, ms = 1;
    // No atoms is an error with the result -1, yet ticks is still set to 0. The last three outputs
    // may be null.
    EXPECT_EQ(itm_parse(x, 0, nullptr, 0, &ticks, &ms, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ticks, 0);
}

TEST_F(ItmTest, BarsBeatsAndUnitsAreRememberedWithTheirSource)
{
    t_atom a = sym("2.3.120");
    kro_int bbu[3] = {0, 0, 0};
    char source = 0;
    itm_parse(x, 1, &a, 0, nullptr, nullptr, nullptr, bbu, &source);
    EXPECT_EQ(source, 1);
    // The three numbers are kept as written and not converted to ticks.
    EXPECT_EQ(std::vector<kro_int>(bbu, bbu + 3), (std::vector<kro_int>{2, 3, 120}));
    t_atom n = lng(5);
    itm_parse(x, 1, &n, 0, nullptr, nullptr, nullptr, bbu, &source);
    // A plain number must reset source, otherwise the older bars and beats would seem to describe
    // the new value.
    EXPECT_EQ(source, 0);
}

TEST_F(ItmTest, NoteValuesFollowTheResolutionBothWays)
{
    // Doubles the ticks of a quarter note, so "4n" is now 960 ticks in both directions; TearDown
    // sets 480 again.
    itm_setresolution(960);
    t_atom a = sym("4n");
    double ticks = 0;
    itm_parse(x, 1, &a, 0, &ticks, nullptr, nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(ticks, 960);
    kro_int ac = 0;
    t_atom *av = nullptr;
    ASSERT_EQ(itm_format(x, 0, 960, 0, gensym("notevalues"), &ac, &av), 0);
    EXPECT_EQ(describe_all(ac, av), (std::vector<std::string>{"sym:4n", "sym:notevalues"}));
    sysmem_freeptr(av);
}

struct FormatCase {
    // The value to write, given in the one that suits the unit; the other is 0.
    double ms, ticks;
    kro_int flags;
    const char *unit;
    std::vector<std::string> atoms;
};

TEST_F(ItmTest, FormattingWritesEachUnitsAtoms)
{
    // Flag 0x1000 leaves out the unit symbol, and flag 1 counts bars and beats from 1. -100 ticks
    // is written as the place 100 ticks before the end of a bar: 1820 = 3 * 480 + 380. A dotted
    // 128th lasts 15 * 1.5 = 22.5 ticks and is matched by 22, while 23 matches no note value and
    // gives 0. 250 ms is a period of 4 hz, and 10 ms are 441 samples at 44100 per second.
    const FormatCase cases[] = {
        {1250, 0, 0, "hh:mm:ss", {"long:0", "long:0", "long:1", "long:250", "sym:hh:mm:ss"}},
        {5400000, 0, 0x1000, "hh:mm:ss", {"long:1", "long:30", "long:0", "long:0"}},
        {0, 5400, 0, "bbu", {"long:2", "long:3", "long:120", "sym:bbu"}},
        {0, 5400, 1, "bbu", {"long:3", "long:4", "long:120", "sym:bbu"}},
        {0, -100, 0, "bars.beats.units", {"long:0", "long:3", "long:380", "sym:bars.beats.units"}},
        {0, 22, 0, "notevalues", {"sym:128nd", "sym:notevalues"}},
        {0, 23, 0, "notevalues", {"float:0", "sym:notevalues"}},
        {250, 0, 0, "hz", {"float:4", "sym:hz"}},
        {10, 0, 0, "samples", {"float:441", "sym:samples"}},
        {0, 96, 0, "ticks", {"float:96", "sym:ticks"}},
    };
    for (const FormatCase &c : cases) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        ASSERT_EQ(itm_format(x, c.ms, c.ticks, c.flags, gensym(c.unit), &ac, &av), 0) << c.unit;
        EXPECT_EQ(describe_all(ac, av), c.atoms) << c.unit << " " << c.ticks;
        // Each call allocates its atoms for the caller, so they are freed in every round.
        sysmem_freeptr(av);
    }
}

//==============================================================================
// Time objects

std::vector<double> g_task_times;  // logical times of the task's runs
// Stores the logical time of each run, so a test can check when the task ran as well as how often.
void task(t_object *, kro_int) { g_task_times.push_back(sched_time_get()); }

struct TimeOwner {
    t_object ob;
    // The class has to be told the offset of this slot with class_obexoffset_set before an object
    // is made from it.
    void *obex;
};

class TimeObjectTest : public ItmTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the kernel must be initialized before the class is made.
        ItmTest::SetUp();
        static t_class *c = [] {
            t_class *k = class_new("itmtest_timeowner", nullptr, nullptr, sizeof(TimeOwner), nullptr, 0);
            class_obexoffset_set(k, kro_int(offsetof(TimeOwner, obex)));
            return k;
        }();
        owner = static_cast<TimeOwner *>(object_alloc(c));
        g_task_times.clear();
    }
    void TearDown() override
    {
        // The time objects refer to their owner and so are freed before it. The base TearDown
        // comes last, since it frees the transport and resets the logical time.
        for (t_time *t : times_)
            object_free(t);
        object_free(owner);
        ItmTest::TearDown();
    }
    t_time *make(const char *name, kro_int flags, std::vector<t_atom> value)
    {
        t_time *t = time_new(&owner->ob, gensym(name), kro_native::as_method(task), flags);
        times_.push_back(t);
        // The value is set after creation, in the same atoms that itm_parse reads, such as
        // {lng(100), sym("ms")}.
        time_setvalue(t, nullptr, kro_int(value.size()), value.data());
        return t;
    }
    TimeOwner *owner = nullptr;
    std::vector<t_time *> times_;
};

TEST_F(TimeObjectTest, QuantizingAZeroValueFindsTheNearestGridLine)
{
    t_time *zero = make("zero", 0x2, {lng(0)});
    t_time *grid = make("grid", 0x2, {lng(480)});
    t_itm *global = itm_getglobal();
    struct Case {
        double pos, delay;
    };
    // With a grid of 480 ticks the lines around 1000 are 960 and 1440; the nearer one is 40 ticks
    // away. 1200 lies halfway between them, 240 from either. The result is that distance in ticks.
    for (Case c : {Case{1000, 40}, Case{1200, 240}}) {
        itm_seek(global, itm_getticks(global), c.pos);
        EXPECT_DOUBLE_EQ(time_calcquantize(zero, global, grid), c.delay) << c.pos;
    }
    // The global transport is shared by all tests, so its position is put back.
    itm_seek(global, itm_getticks(global), 0);
}

TEST_F(TimeObjectTest, ALimitedScheduleRunsOnceAtOnceAndOnceAtTheEndOfItsInterval)
{
    t_time *t = make("interval", 0x10 | 0x20, {lng(100), sym("ms")});
    EXPECT_TRUE(time_isfixedunit(t));
    // The first call runs the task at once, at kStart. The calls at 10 and 20 ms fall within the
    // 100 ms interval and together lead to a single run at its end, so three calls give two runs.
    time_schedule_limit(t, nullptr);
    sched_time_set(kStart + 10);
    time_schedule_limit(t, nullptr);
    sched_time_set(kStart + 20);
    time_schedule_limit(t, nullptr);
    poll_at(99);
    EXPECT_EQ(g_task_times, (std::vector<double>{kStart}));
    poll_at(100);
    EXPECT_EQ(g_task_times, (std::vector<double>{kStart, kStart + 100}));
    time_stop(t);
}

TEST_F(TimeObjectTest, ATempoRelativeValueSchedulesThroughItsTransport)
{
    t_time *t = make("beat", 0x10, {sym("4n")});
    // The length of "4n" in milliseconds depends on the tempo, so it is not a fixed unit, unlike
    // the 100 ms above.
    EXPECT_FALSE(time_isfixedunit(t));
    EXPECT_EQ(time_getnamed(&owner->ob, gensym("beat")), t);
    t_itm *global = itm_getglobal();
    // No transport is named, so the time object follows the global one, and that has to be running
    // for the task to come due.
    itm_resume(global);
    time_schedule(t, nullptr);
    poll_at(499);
    EXPECT_TRUE(g_task_times.empty());
    // A quarter note is 480 ticks, which take 500 ms at 0.96 ticks per ms.
    poll_at(500);
    EXPECT_EQ(g_task_times.size(), 1u);
    EXPECT_DOUBLE_EQ(time_getms(t), 500);
    // Stops the shared transport again, so that later tests do not find it running.
    itm_pause(global);
}

TEST_F(TimeObjectTest, ATimeAttributeFormatsAndParsesItsOwnersValue)
{
    static t_class *c = [] {
        t_class *k = class_new("itmtest_timeattr", nullptr, nullptr, sizeof(TimeOwner), nullptr, 0);
        class_obexoffset_set(k, kro_int(offsetof(TimeOwner, obex)));
        class_time_addattr(k, "interval", "Interval", 0x100);
        return k;
    }();
    auto *o = static_cast<TimeOwner *>(object_alloc(c));
    // The name must match that of the attribute, since that is how the attribute finds the time
    // object in its owner. There is no task, because nothing is scheduled here.
    t_time *t = time_new(&o->ob, gensym("interval"), nullptr, 0);
    t_atom value[2] = {lng(250), sym("ms")};
    EXPECT_EQ(object_attr_setvalueof(o, gensym("interval"), 2, value), 0);
    EXPECT_DOUBLE_EQ(time_getms(t), 250);
    kro_int ac = 0;
    t_atom *av = nullptr;
    object_attr_getvalueof(o, gensym("interval"), &ac, &av);
    // The long 250 that went in comes back as a float, followed by its unit.
    EXPECT_EQ(describe_all(ac, av), (std::vector<std::string>{"float:250", "sym:ms"}));
    sysmem_freeptr(av);
    // class_time_addattr was asked only for "interval", yet with these flags the class also has a
    // "transport" attribute, which names the default one.
    EXPECT_EQ(object_attr_getsym(o, gensym("transport")), gensym("<default>"));
    // Freed by hand before its owner, because neither was made by the fixture and TearDown does
    // not know them.
    object_free(t);
    object_free(o);
}

}  // namespace

}  // namespace
}  // namespace itm_test
