// sysexception_test.cpp - registration, recovery points and the jump back.
//
// Each test runs on a thread of its own, since a registration lasts as long
// as its thread.
#include "kro/sysexception.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/kroglobals.h"
#include "kernel/sysexception_internal.h"
#include "kro/critical.h"

namespace sysexception_test {
namespace {

namespace {

// Joins before it returns, so the function may capture the test's locals by reference and the test
// may read them right afterwards.
template <class Fn>
void on_new_thread(Fn fn)
{
    std::thread(fn).join();
}

std::vector<std::string> take_console_texts()
{
    std::vector<std::string> texts;
    // Taking the lines empties the queue; the tests call this once beforehand to drop what others
    // left.
    for (const t_console_line &line : consolequeue_takelines())
        texts.push_back(line.text);
    return texts;
}

// What the counting handler saw.
thread_local int t_handler_calls = 0;
// Being thread-local, the count and the record start at zero and null on each new thread, so no
// case has to reset them.
thread_local void *t_handler_record = nullptr;

void counting_handler(void *record)
{
    t_handler_calls++;
    t_handler_record = record;
}

}  // namespace

TEST(Sysexception, RestoreAbandonsTheStepRunsTheHandlerOnceAndTheNextStepRuns)
{
    struct Case {
        t_sysexception_handler handler;
        int calls;
    };
    // Only a real function is called. Null and the two named constants also abandon the step, but
    // no handler runs for them.
    const Case cases[] = {
        {counting_handler, 1},
        {nullptr, 0},
        {SYSEXCEPTION_NOTHING, 0},
        {SYSEXCEPTION_QUIET, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("handler " + std::to_string(reinterpret_cast<intptr_t>(c.handler)));
        on_new_thread([&] {
            ASSERT_EQ(sysexception_set(SYSEXCEPTION_KIND_THREAD), 0);
            bool finished_first = false, ran_second = false;
            // The jump leaves the function from inside sysexception_restore, so the assignment
            // after it is not reached and the guard answers false.
            EXPECT_FALSE(sysexception_guard(0, [&] {
                sysexception_restore(c.handler);
                finished_first = true;
            }));
            // Uses the same point 0 again: a jump must not use up the point or leave it in a state
            // that stops the next step.
            EXPECT_TRUE(sysexception_guard(0, [&] { ran_second = true; }));
            EXPECT_FALSE(finished_first);
            EXPECT_TRUE(ran_second);
            EXPECT_EQ(t_handler_calls, c.calls);
            if (c.calls) {
                // The handler is given the record of the thread that jumped, the same pointer the
                // thread gets when it asks for its own.
                EXPECT_EQ(t_handler_record, sysexception_currentthreadbuf());
            }
        });
    }
}

TEST(Sysexception, TheMainThreadsPollKeepsItsTicksPointWhileOtherThreadsCatchInThePoll)
{
    struct Case {
        kro_int kind;
        bool tick_completes;
    };
    // Point 0 encloses point 1. For a plain thread the inner guard catches the jump, so the poll
    // fails and the tick completes. For the main kind the jump passes the inner guard and ends the
    // tick.
    const Case cases[] = {
        {SYSEXCEPTION_KIND_THREAD, true},
        {SYSEXCEPTION_KIND_MAIN, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind));
        on_new_thread([&] {
            sysexception_set(c.kind);
            // Starts as true because with the main kind the jump skips the assignment below; the
            // value then still reads true, which is what the check expects.
            bool poll_completed = true;
            bool tick_completed = sysexception_guard(0, [&] {
                poll_completed = sysexception_guard(1, [] { sysexception_restore(nullptr); });
            });
            EXPECT_EQ(poll_completed, !c.tick_completes);
            EXPECT_EQ(tick_completed, c.tick_completes);
        });
    }
}

TEST(Sysexception, RestoreWithoutARecoveryPointPostsABugAndReturns)
{
    take_console_texts();
    bool returned_unregistered = false, returned_unguarded = false;
    on_new_thread([&] {
        // First case: the thread has no record at all. The call has to return without running the
        // handler.
        sysexception_restore(counting_handler);
        returned_unregistered = t_handler_calls == 0;
        sysexception_set(SYSEXCEPTION_KIND_THREAD);
        // Second case: the thread is registered and a bare save is made, but no guard is running,
        // so there is still nowhere to jump to.
        sysexception_save(0);
        sysexception_restore(counting_handler);
        returned_unguarded = t_handler_calls == 0;
    });
    // Each flag also proves that the call came back, since a jump would have skipped the
    // assignment and left it false.
    EXPECT_TRUE(returned_unregistered);
    EXPECT_TRUE(returned_unguarded);
    EXPECT_EQ(take_console_texts(),
              (std::vector<std::string>{"no matching exception", "no matching exception"}));
}

TEST(Sysexception, SetRegistersOnceAndCurrentThreadBufNeedsARecord)
{
    take_console_texts();
    on_new_thread([] {
        // Asking before registration gives null and posts the one line expected at the end.
        EXPECT_EQ(sysexception_currentthreadbuf(), nullptr);
        EXPECT_EQ(sysexception_set(SYSEXCEPTION_KIND_THREAD), 0);
        // A second registration answers 1, even with another kind, and posts nothing.
        EXPECT_EQ(sysexception_set(SYSEXCEPTION_KIND_MAIN), 1);
        void *token = sysexception_currentthreadbuf();
        EXPECT_NE(token, nullptr);
        EXPECT_EQ(sysexception_currentthreadbuf(), token);
    });
    EXPECT_EQ(take_console_texts(), std::vector<std::string>{"no matching exception"});
}

TEST(Sysexception, SaveWithoutARecordComplainsOnlyInDebugMode)
{
    const kro_int old_debug = g_kro_debug.load();
    for (kro_int debug : {0, 1}) {
        g_kro_debug.store(debug);
        take_console_texts();
        // The answer is 0 in both modes; debug mode changes only whether a line is posted.
        on_new_thread([] { EXPECT_EQ(sysexception_save(0), 0); });
        std::vector<std::string> want;
        if (debug)
            want.push_back("attempt to save an unset exception");
        EXPECT_EQ(take_console_texts(), want) << "debug " << debug;
    }
    // The debug setting is shared by the whole process, so later tests need the old value back.
    g_kro_debug.store(old_debug);
}

TEST(Sysexception, AnEventPointEndsTheHandlingAndSkipsAnUnregisteredThread)
{
    take_console_texts();
    on_new_thread([] {
        bool handled = false;
        // Without a record there is no point to set, yet the handling still has to run, and it
        // counts as completed.
        EXPECT_TRUE(sysexception_guardevent([&] { handled = true; }));
        EXPECT_TRUE(handled);
        sysexception_set(SYSEXCEPTION_KIND_MAIN);
        EXPECT_FALSE(sysexception_guardevent([] { sysexception_restore(SYSEXCEPTION_QUIET); }));
        EXPECT_FALSE(sysexception_guardevent([] { sysexception_restore(counting_handler); }));
        // Of the two abandoned events just the second named a real handler, hence one call.
        EXPECT_EQ(t_handler_calls, 1);
    });
    EXPECT_EQ(take_console_texts(), std::vector<std::string>{"no matching exception"});
}

TEST(Sysexception, AUsersEventHoldsOnlyWhileItsHandlingRunsAndNotForTheTicksOrThePollsSteps)
{
    on_new_thread([] {
        sysexception_set(SYSEXCEPTION_KIND_MAIN);
        EXPECT_FALSE(workorigin_inuserevent());
        // Each flag starts as the opposite of what is expected, so a step that was skipped cannot
        // pass.
        bool in_event = false, in_tick = true, in_poll = true, after_tick = false, other_thread = true;
        sysexception_guardevent([&] {
            in_event = workorigin_inuserevent();
            // A guarded step inside the event hides the event while it runs. The old state has to
            // return afterwards, which after_tick checks.
            sysexception_guard(0, [&] {  // a nested event loop's tick runs a clock
                in_tick = workorigin_inuserevent();
                sysexception_guard(1, [&] { in_poll = workorigin_inuserevent(); });
            });
            after_tick = workorigin_inuserevent();
            // The mark belongs to one thread: another thread started during the event must not see
            // it.
            on_new_thread([&] { other_thread = workorigin_inuserevent(); });
        });
        EXPECT_TRUE(in_event);
        EXPECT_FALSE(in_tick);
        EXPECT_FALSE(in_poll);
        EXPECT_TRUE(after_tick);
        EXPECT_FALSE(other_thread);
        EXPECT_FALSE(workorigin_inuserevent());
        EXPECT_FALSE(sysexception_guardevent([] { sysexception_restore(SYSEXCEPTION_QUIET); }));
        EXPECT_FALSE(workorigin_inuserevent());  // an abandoned handling ends the event too
        {
            // The object marks a user's event for as long as it lives, so the braces around it
            // decide where the event ends.
            workorigin_userevent click;
            EXPECT_TRUE(workorigin_inuserevent());
        }
        EXPECT_FALSE(workorigin_inuserevent());
    });
}

TEST(Sysexception, RegionsEnteredByTheAbandonedStepAreGivenBack)
{
    bool free_after = false, outer_held = false;
    on_new_thread([&] {
        sysexception_set(SYSEXCEPTION_KIND_THREAD);
        // Entered before the guard, so the jump must leave it held; only what the step itself
        // entered is given back.
        critical_enter(CRITICAL_TIMER);
        sysexception_guard(0, [] {
            critical_enter(g_clock_critical);
            // The same thread enters twice, so both entries must be undone. With one left over,
            // the region would stay closed to others.
            critical_enter(g_clock_critical);
            sysexception_restore(nullptr);
        });
        // The question is asked from another thread, because the owner can enter its own region
        // again and would learn nothing. A result of 0 means that the region was entered.
        std::thread([&] {
            free_after = critical_tryenter(g_clock_critical) == 0;
            if (free_after)
                critical_exit(g_clock_critical);
            outer_held = critical_tryenter(g_timer_critical) != 0;
        }).join();
        critical_exit(CRITICAL_TIMER);
    });
    EXPECT_TRUE(free_after);
    EXPECT_TRUE(outer_held);
}

namespace {

// A handler that overflows again while it reports, as the report's error
// line does when an error object feeds a loop: its second jump must end only
// itself, with no handler of its own.
thread_local int t_reports = 0;
thread_local bool t_report_finished = false;

void reporting_handler(void *)
{
    t_reports++;
    // The inner jump names this very handler, yet must not run it again. It ends just the guarded
    // part, and control goes on to the next line.
    sysexception_guardpart([] { sysexception_restore(reporting_handler); });  // a listener's loop
    t_report_finished = true;
}

}  // namespace

TEST(Sysexception, AnOverflowWhileTheReportIsMadeEndsOnlyThatPartAndRunsNoSecondReport)
{
    take_console_texts();
    on_new_thread([] {
        sysexception_set(SYSEXCEPTION_KIND_MAIN);
        EXPECT_FALSE(sysexception_guardevent([] { sysexception_restore(reporting_handler); }));
        EXPECT_EQ(t_reports, 1);
        EXPECT_TRUE(t_report_finished);
        // The handler's own part, overflowing without a guarded part, ends
        // the handler but never reaches the event's point again.
        t_reports = 0;
        // Here the second jump has no guarded part around it. It cuts the handler short, and the
        // event is still answered once, with false.
        EXPECT_FALSE(sysexception_guardevent([] {
            sysexception_restore([](void *) {
                t_reports++;
                sysexception_restore(reporting_handler);
            });
        }));
        // The count would be above 1 if the second jump had run the handler named in it.
        EXPECT_EQ(t_reports, 1);
        EXPECT_TRUE(sysexception_guardevent([] {}));  // the thread's points are all closed
    });
    EXPECT_EQ(take_console_texts(), std::vector<std::string>{});
}

}  // namespace
}  // namespace sysexception_test
