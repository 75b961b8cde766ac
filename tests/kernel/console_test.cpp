// console_test.cpp - console posting, the error count, the pending-line queue and mirroring.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/kroglobals.h"
#include "kro/console.h"
#include "kro/object.h"
#include "kernel/console_internal.h"

namespace console_test {
namespace {

namespace {

// A stand-in object: without the live magic word the console stores the
// pointer and shows it with the empty name.
t_object g_someobject{};
t_object *const kSomeObject = &g_someobject;

// What the hooks saw.
struct HookLog {
    // Counts calls of the arrival hook; the delay it receives is not kept.
    int arrived = 0;
    int shown = 0;
    std::vector<std::pair<t_object *, std::string>> dispatched;
    std::vector<std::pair<t_object *, std::string>> obtrusive;
    // What record_obtrusive answers. With 0 the error becomes a normal console line, with 1 it
    // counts as shown and no line is posted.
    kro_int obtrusive_answer = 0;
};
HookLog g_log;

void record_arrived(double) { g_log.arrived++; }
void record_dispatch(t_object *x, const char *text) { g_log.dispatched.emplace_back(x, text); }
kro_int record_obtrusive(t_object *x, const char *text)
{
    g_log.obtrusive.emplace_back(x, text);
    return g_log.obtrusive_answer;
}

// The hooks are told apart by position: arrival, show, dispatch, obtrusive error, and one slot
// left null. A null entry means that nothing is installed for that event.
const t_console_hooks kRecordingHooks = {record_arrived, nullptr, record_dispatch, record_obtrusive, nullptr};

// The queue, the hooks, the error count and the mirror flag are global, so each test starts from
// reset and ends with it. Tests post through the public functions and then look at the queue, at
// g_log or at captured output.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        g_kro_mirrortoconsole = 0;
        // The hooks go before the queue is emptied and g_log is cleared, so no recorder is still
        // installed when the log starts afresh.
        consolequeue_sethooks(nullptr);
        consolequeue_takelines();
        errorcount_set(0);
        g_log = HookLog();
    }

    // The one pending line, taken from the queue.
    static t_console_line only_line()
    {
        // Taking the lines also empties the queue, so a loop can call this after each post and see
        // only the newest line.
        std::vector<t_console_line> lines = consolequeue_takelines();
        // This has to be EXPECT: an ASSERT returns without a value and cannot stand in a function
        // that returns one.
        EXPECT_EQ(lines.size(), 1u);
        // With an empty queue the caller gets a line whose kind, flags and text match no expected
        // value, so its own checks fail too instead of indexing an empty vector.
        return lines.empty() ? t_console_line{nullptr, -1, -1, "<none>"} : lines[0];
    }
};

// One call and the line it must leave. The kinds expected in the table are 0 for a normal line, 1
// for an error, 2 for a warning and 3 for a bug.
struct PostCase {
    const char *name;
    std::function<void()> post_it;
    t_object *object;
    kro_int kind;
    std::string text;
};

TEST_F(ConsoleTest, EachPostingFunctionQueuesOneLineOfItsKindWithLevelSevenAndItsText)
{
    // The percent cases check that text is not formatted once too often: "50%d done" goes through
    // poststring as it is, and "a %ld b" is an argument of post, not a second format. Either would
    // otherwise read an argument that was not passed. The last case hands in kind 9, which is
    // stored as 0.
    const PostCase cases[] = {
        {"poststring keeps a percent sign", [] { poststring("50%d done"); }, nullptr, 0, "50%d done"},
        {"post of %s keeps a percent sign", [] { post("%s", "a %ld b"); }, nullptr, 0, "a %ld b"},
        {"post formats its values", [] { post("%d", 3); }, nullptr, 0, "3"},
        {"postlong", [] { postlong(-7); }, nullptr, 0, "-7"},
        {"postfloat", [] { postfloat(1.5); }, nullptr, 0, "1.500000"},
        {"xsetpost", [] { xsetpost(); }, nullptr, 0, ""},
        {"error", [] { error("e%d", 1); }, nullptr, 1, "e1"},
        {"warn", [] { warn("w%d", 2); }, nullptr, 2, "w2"},
        {"bug", [] { bug("b%d", 3); }, nullptr, 3, "b3"},
        {"object_post", [] { object_post(kSomeObject, "op"); }, kSomeObject, 0, "op"},
        {"object_error", [] { object_error(kSomeObject, "oe"); }, kSomeObject, 1, "oe"},
        {"object_warn", [] { object_warn(kSomeObject, "ow"); }, kSomeObject, 2, "ow"},
        {"object_bug", [] { object_bug(kSomeObject, "ob"); }, kSomeObject, 3, "ob"},
        {"post_displayrecent", [] { post_displayrecent(nullptr); }, nullptr, 3,
         "post_displayrecent: needs to be updated"},
        {"a kind out of range is normal", [] { object_poststring(nullptr, 9, 7, "k"); }, nullptr, 0, "k"},
    };
    for (const PostCase &c : cases) {
        SCOPED_TRACE(c.name);
        c.post_it();
        t_console_line line = only_line();
        EXPECT_EQ(line.object, c.object);
        EXPECT_EQ(line.kind, c.kind);
        // The level is the same whichever function posted the line, and also when
        // object_poststring gets 7 from its caller.
        EXPECT_EQ(line.flags, 7);
        EXPECT_EQ(line.text, c.text);
    }
}

TEST_F(ConsoleTest, ATextOfThreeThousandBytesIsCutToItsFirst2047)
{
    std::string big(3000, 'x');
    // Index 2046 is the last of the 2047 bytes kept. A cut one byte too early would lose this 'y',
    // and one too late would add an 'x', so the comparison catches both.
    big[2046] = 'y';
    // The unary plus turns each lambda into a plain function pointer. Without it the three would
    // have different types and could not share one initializer list.
    for (auto post_it : {+[](const char *t) { post("%s", t); }, +[](const char *t) { poststring(t); },
                         +[](const char *t) { object_poststring(nullptr, 0, 7, t); }}) {
        post_it(big.c_str());
        EXPECT_EQ(only_line().text, big.substr(0, 2047));
    }
}

TEST_F(ConsoleTest, ANullTextPostsNothing)
{
    poststring(nullptr);
    // The null text wins over a valid object and the error kind: no line is queued.
    object_poststring(kSomeObject, 1, 7, nullptr);
    EXPECT_EQ(consolequeue_pending(), 0u);
}

TEST_F(ConsoleTest, WithMirroringOnEveryLineOfEveryKindIsWrittenOnceToStandardOutput)
{
    g_kro_mirrortoconsole = 1;
    testing::internal::CaptureStdout();
    post("p%d", 1);
    error("e");
    warn("w");
    bug("b");
    object_post(kSomeObject, "op");
    object_error(kSomeObject, "oe");
    object_warn(kSomeObject, "ow");
    object_bug(kSomeObject, "ob");
    poststring("100%");
    std::string out = testing::internal::GetCapturedStdout();
    // Output follows the order of the calls, with one newline per line and no mark for the kind.
    // "100%" comes out unchanged because the text is not used as a format.
    EXPECT_EQ(out, "p1\ne\nw\nb\nop\noe\now\nob\n100%\n");
    EXPECT_EQ(consolequeue_pending(), 9u);  // mirrored lines are still queued for the window
}

TEST_F(ConsoleTest, WithMirroringOffNothingIsWrittenToStandardOutput)
{
    testing::internal::CaptureStdout();
    post("quiet");
    error("quiet");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ConsoleTest, MirroredLinesFromSeveralThreadsNeverInterleave)
{
    // 4 threads with 100 lines each make 400 lines, far below the ring's size, so none can be
    // dropped and the count at the end is exact.
    const int kThreads = 4, kLines = 100;
    g_kro_mirrortoconsole = 1;
    testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // Each thread takes its number by value, since t changes while the threads run. The 200
        // letters differ by thread, so a piece of another thread's line would show.
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; i++)
                post("thread %d line %d %s", t, i, std::string(200, char('a' + t)).c_str());
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // The capture may end only after the joins; before that a thread could still be writing.
    std::string out = testing::internal::GetCapturedStdout();

    std::vector<std::string> expected, got;
    for (int t = 0; t < kThreads; t++) {
        for (int i = 0; i < kLines; i++)
            expected.push_back("thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                               std::string(200, char('a' + t)));
    }
    // Splits at newlines and stops when no more is found. Text after the last newline would be
    // left out.
    for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        got.push_back(out.substr(start, end - start));
    // The order between threads is not fixed, so both lists are sorted and compared as whole
    // lines. A mixed line would match none of the expected ones.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(consolequeue_pending(), size_t(kThreads * kLines));
}

TEST_F(ConsoleTest, ErrorsAreCountedAndDispatchedButWarningsAndBugsAreNot)
{
    consolequeue_sethooks(&kRecordingHooks);
    error("first %d", 1);
    object_error(kSomeObject, "second");
    warn("not an error");
    bug("not an error");
    object_warn(kSomeObject, "not an error");
    object_bug(kSomeObject, "not an error");
    // Six lines were posted, but only error and object_error count.
    EXPECT_EQ(errorcount_get(), 2);
    ASSERT_EQ(g_log.dispatched.size(), 2u);
    // error has no object, so the listener gets null, together with the finished text "first 1"
    // and not the format.
    EXPECT_EQ(g_log.dispatched[0], std::make_pair(static_cast<t_object *>(nullptr), std::string("first 1")));
    EXPECT_EQ(g_log.dispatched[1], std::make_pair(kSomeObject, std::string("second")));
}

TEST_F(ConsoleTest, ErrorCountCanBeSetAndCountsOnFromThere)
{
    errorcount_set(41);
    error("x");
    EXPECT_EQ(errorcount_get(), 42);
}

TEST_F(ConsoleTest, ErrorDispatchDoesNothingWhileNoListenerIsInstalled)
{
    // Called directly, error_dispatch only informs a listener. Queuing the line and raising the
    // count are done elsewhere, so both stay at 0 here.
    error_dispatch(kSomeObject, "nobody listens");
    EXPECT_EQ(consolequeue_pending(), 0u);
    EXPECT_EQ(errorcount_get(), 0);
}

TEST_F(ConsoleTest, AnObtrusiveErrorOfAnObjectOutsideAPatcherIsANormalErrorLine)
{
    for (bool hooks_installed : {false, true}) {
        SCOPED_TRACE(hooks_installed ? "patcher room says no patcher" : "no patcher room yet");
        // Sets the error count back to 0 between the two passes, so each can expect 1. It also
        // sets the hook's answer to 0, which means that no patcher showed the error.
        reset();
        if (hooks_installed)
            consolequeue_sethooks(&kRecordingHooks);
        object_error_obtrusive(kSomeObject, "bad %s", "value");
        t_console_line line = only_line();
        EXPECT_EQ(line.object, kSomeObject);
        EXPECT_EQ(line.kind, 1);
        EXPECT_EQ(line.text, "bad value");
        EXPECT_EQ(errorcount_get(), 1);
    }
}

TEST_F(ConsoleTest, AnObtrusiveErrorShownInItsPatcherPostsNoLine)
{
    consolequeue_sethooks(&kRecordingHooks);
    // SetUp has already cleared g_log, so the answer set here lasts until the call.
    g_log.obtrusive_answer = 1;
    object_error_obtrusive(kSomeObject, "in %d", 5);
    ASSERT_EQ(g_log.obtrusive.size(), 1u);
    // The hook receives the formatted text, as a console line would.
    EXPECT_EQ(g_log.obtrusive[0], std::make_pair(kSomeObject, std::string("in 5")));
    EXPECT_EQ(consolequeue_pending(), 0u);
}

TEST_F(ConsoleTest, CpostWritesToStandardOutputWithoutANewlineOrAConsoleLine)
{
    testing::internal::CaptureStdout();
    cpost("value %d", 7);
    cpost("%s", "%d\n");
    // The two outputs join directly, "value 7" and "%d\n", which shows that no newline is added.
    // The "%d" is an argument and stays as it is.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "value 7%d\n");
    EXPECT_EQ(consolequeue_pending(), 0u);
}

TEST_F(ConsoleTest, HateWritesItsTextAndANewlineToStandardError)
{
    testing::internal::CaptureStderr();
    hate("no space for symtab");
    hate(nullptr);
    // The null text adds nothing, not even an empty line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no space for symtab\n");
    EXPECT_EQ(consolequeue_pending(), 0u);
}

TEST_F(ConsoleTest, AFullRingDropsTextsUntilEmptiedThenOneErrorSaysSo)
{
    for (size_t i = 0; i < CONSOLEQUEUE_MAXLINES; i++)
        post("line %d", int(i));
    post("lost");
    t_console_line first{};
    // Taking one line frees a slot, yet the following post is dropped as well: once a text is
    // lost, dropping goes on until the ring is empty.
    ASSERT_EQ(consolequeue_dequeue(&first), 0);
    EXPECT_EQ(first.text, "line 0");
    post("lost too: the ring has not been emptied yet");

    std::vector<t_console_line> lines = consolequeue_takelines();
    ASSERT_EQ(lines.size(), CONSOLEQUEUE_MAXLINES);  // 9,999 waiting and the error
    EXPECT_EQ(lines[CONSOLEQUEUE_MAXLINES - 2].text, "line 9999");
    EXPECT_EQ(lines.back().kind, 1);
    EXPECT_EQ(lines.back().text,
              "Too many lines (> 10000) were posted to the Kro Window at once; output truncated.");

    // Emptying the ring ended the dropping, and the error is not repeated.
    post("after");
    EXPECT_EQ(only_line().text, "after");
}

TEST_F(ConsoleTest, PostsFromTheTimerThreadAndWorkersAllArriveUpToTheRingsSize)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([] {
            // 4 threads with 2,500 posts each give 10,000, which just fits. One post more would be
            // dropped and bring the error line.
            for (size_t i = 0; i < CONSOLEQUEUE_MAXLINES / 4; i++)
                poststring("x");
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(consolequeue_takelines().size(), CONSOLEQUEUE_MAXLINES);  // none lost, no error
}

double g_now = 0;
// Takes the place of the clock, so time moves only when the test sets g_now.
double fake_now() { return g_now; }
std::vector<double> g_delays;
// Keeps the delay asked for; 0 means drain at once.
void record_delay(double delay) { g_delays.push_back(delay); }
const t_console_hooks kPacingHooks = {record_delay, nullptr, nullptr, nullptr, nullptr};

TEST_F(ConsoleTest, DrainsArePacedAtMostOncePerTwoHundredMilliseconds)
{
    // The clock and the pacing state are set before the hook goes in, so the first post counts as
    // the first ever and earlier tests do not shift its delay.
    consolequeue_setclock(fake_now);
    consolequeue_resetpacing();
    consolequeue_sethooks(&kPacingHooks);
    g_delays.clear();
    g_now = 1000;
    post("a");  // first: drain now
    g_now = 1050;
    // The drain of 1000 allows the next one at 1200, and 1200 - 1050 leaves 150.
    post("b");  // within the period: one delay for the rest of it
    post("c");  // a delay is pending: nothing more
    // Reports that the delay asked for by "b" has run out, so a later post may ask for a new one.
    consolequeue_delayfired();
    g_now = 1100;
    consolequeue_flushdone();
    // 1250 - 1100 gives 150 again.
    post("d");  // next update at 1250 now
    g_now = 1300;
    // 1300 is past 1250, so nothing is left to wait for and the delay is 0.
    post("e");
    EXPECT_EQ(g_delays, (std::vector<double>{0, 150, 150, 0}));
    // reset does not touch the clock or the pacing, so the test undoes both itself; later tests
    // would otherwise run on a clock that stands still.
    consolequeue_setclock(nullptr);
    consolequeue_resetpacing();
}

TEST_F(ConsoleTest, DroppedLinesAreStillMirrored)
{
    // Mirroring is still off while the ring fills, so the fillers stay out of the output.
    for (size_t i = 0; i < CONSOLEQUEUE_MAXLINES; i++)
        poststring("filler");
    g_kro_mirrortoconsole = 1;
    testing::internal::CaptureStdout();
    // The ring has no room for this line, but mirroring does not depend on a place in the queue.
    poststring("dropped but mirrored");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "dropped but mirrored\n");
}

void count_shows() { g_log.shown++; }
const t_console_hooks kShowHooks = {nullptr, count_shows, nullptr, nullptr, nullptr};

TEST_F(ConsoleTest, TheConsoleWindowIsShownThroughTheShellOnceItIsInstalled)
{
    post_shownew();  // nothing installed yet: nothing happens
    consolequeue_sethooks(&kShowHooks);
    post_shownew();
    post_show();
    g_kro_startupwind = 0;
    post_mayshow();
    g_kro_startupwind = 1;
    post_mayshow();
    // post_shownew and post_show count once each after the hook is installed. Of the two
    // post_mayshow calls just one counts, as g_kro_startupwind decides.
    EXPECT_EQ(g_log.shown, 3);
}

}  // namespace

}  // namespace
}  // namespace console_test
