// application_test.cpp - the "kroapplication" object (run levels, quit),
// the quit sequence while the debugger holds a message, the event timer,
// documents from the command line, application information and the
// in-memory document events.
#include "app/application.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/appinfo.h"
#include "kernel/kroglobals.h"
#include "kernel/shellhooks.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/outlet.h"
#include "kro/commonsyms.h"
#include "kro/msgdebug.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "platform/appevent.h"
#include "platform/appeventdispatch.h"
#include "kernel/sched_internal.h"
#include "kernel/tick_internal.h"
#include "kro/qelem.h"
#include "support/console.h"
#include "support/pumping.h"
#include "kro/jwind.h"
#include "shell/jwind_internal.h"

namespace {

// The toolkit's message manager and timer thread, made by the tests that
// need them, are released once every test has run.
class ToolkitRelease : public ::testing::Environment {
public:
    // googletest runs this once, after the last test, including in runs where no test made a
    // message manager.
    void TearDown() override
    {
        // Objects that JUCE deletes at shutdown go first, since their destructors may still use
        // the message manager.
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
};
// The variable is there only for its initializer, which registers the environment before main
// starts the tests. googletest owns the object from then on and deletes it itself.
const auto *const g_toolkit_release = ::testing::AddGlobalTestEnvironment(new ToolkitRelease);

int g_ends = 0;  // times the toolkit application was told to end
void record_end() { g_ends++; }

std::vector<std::string> g_alerts;
void record_alert(const char *title, const char *text, const char *button)
{
    // The three texts are joined with bars, so one string comparison checks title, text and button
    // together, and the size of the list gives the number of alerts.
    g_alerts.push_back(std::string(title) + "|" + text + "|" + button);
}

// A fresh "kroapplication" bound to its symbol, with recorders for the end
// of the application and for alerts.
class KroApplicationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kroapplication_initclass();
        app_ = static_cast<t_kroapplication *>(object_new(_common_symbols->s_nobox, _common_symbols->s_kroapplication));
        ASSERT_NE(app_, nullptr);
        // Quitting at run level 0 now calls record_end, so a test can end the application and
        // still go on to check the result.
        kroapplication_setendfunction(record_end);
        // Static, so the table outlives SetUp and is still there while the test body runs.
        static const shellhooks_table hooks = {record_alert, nullptr, nullptr};
        shellhooks_install(&hooks);
        // The recorders and the quit flag are globals shared by the whole process, so each test
        // starts them from zero.
        g_ends = 0;
        g_alerts.clear();
        g_kro_quit = 0;
    }
    void TearDown() override
    {
        // Cleared here as well as in the test, so that a test that stops early does not leave
        // later calls of wind_quit refused.
        g_msg_debug_intraceloop = 0;
        g_kro_quit = 0;
        object_free(app_);
        kroapplication_setendfunction(nullptr);
        shellhooks_install(nullptr);
    }

    // Sends "quit" as a message, the way wind_quit does. object_method answers with a
    // pointer-sized value, which is narrowed to kro_int through kro_word.
    kro_int quit(kro_int flag) { return kro_int(kro_word(object_method(app_, _common_symbols->s_quit, kro_word(flag)))); }

    t_kroapplication *app_ = nullptr;  // owned by the fixture
};

TEST_F(KroApplicationTest, QuitLowersTheRunLevelOrEndsTheApplicationOnlyAtLevelZeroWithAFlag)
{
    struct Case {
        kro_int level, flag;  // before
        kro_int level_after;
        int ends;
    };
    // Above level 0 a quit takes one level off, whatever the flag: {2, 1} gives level 1 and no
    // end. The flag counts only at level 0, where the level stays 0 and 1 ends the application.
    const Case cases[] = {
        {0, 0, 0, 0},  // nothing happens
        {0, 1, 0, 1},  // the application ends
        {2, 1, 1, 0},  // only the innermost loop ends
        {1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.level) + " " + std::to_string(c.flag));
        // The {0, 1} case leaves the count at 1; without this reset the {2, 1} case would see 1
        // where it expects 0.
        g_ends = 0;
        app_->a_runlevel = c.level;
        EXPECT_EQ(quit(c.flag), 0);
        EXPECT_EQ(app_->a_runlevel, c.level_after);
        EXPECT_EQ(g_ends, c.ends);
    }
}

TEST_F(KroApplicationTest, RunDispatchesUntilQuitLowersItsLevel)
{
    // The message manager has to exist before callAsync, which has no queue to post to without it.
    juce::MessageManager::getInstance();
    // Queued before "run" is sent, because "run" keeps this thread until a message lowers the
    // level; a quit written after it would not be reached.
    juce::MessageManager::callAsync([this] { quit(0); });
    object_method(app_, gensym("run"));
    EXPECT_EQ(app_->a_runlevel, 0);
    // The quit met a level above 0, so it ended the loop and not the application.
    EXPECT_EQ(g_ends, 0);
}

TEST_F(KroApplicationTest, QuittingWhileTheDebuggerHoldsAMessageIsRefusedWithAnAlert)
{
    g_msg_debug_intraceloop = 1;
    // wind_quit stops at the debugger check, before it asks the windows or sets g_kro_quit, so the
    // alert is the only trace it leaves.
    wind_quit();
    EXPECT_EQ(g_alerts, (std::vector<std::string>{
                            "Quitting is not possible now|Before you can quit, you need to finish debugging|OK"}));
    EXPECT_EQ(g_kro_quit.load(), 0);
    EXPECT_EQ(g_ends, 0);

    // The refused call also cleared its own "running" flag. If it had not, the next wind_quit
    // would return at once and both checks below would fail.
    g_msg_debug_intraceloop = 0;
    wind_quit();  // no windows to refuse: the application ends
    EXPECT_EQ(g_kro_quit.load(), 1);
    EXPECT_EQ(g_ends, 1);
}

TEST_F(KroApplicationTest, TheEventTimerTakesItsPeriodFromEventIntervalAtLeastOneMillisecond)
{
    juce::MessageManager::getInstance();
    t_object *x = &app_->a_ob;
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (kro) {
        // The "kro" object outlives this test, so its interval is kept here and put back at the
        // end.
        const kro_int saved = object_attr_getlong(kro, _common_symbols->s_eventinterval);
        object_attr_setlong(kro, _common_symbols->s_eventinterval, 2);
        kroapplication_setupeventtimer(x);
        // Pairs of the interval set and the period expected: 0 and -5 are raised to 1, while 10 is
        // kept as it is.
        EXPECT_EQ(kroapplication_eventtimerperiod(x), 2);
        // Each change of "eventinterval" re-installs the timer by itself.
        const kro_int cases[][2] = {{0, 1}, {-5, 1}, {10, 10}};
        for (const auto &c : cases) {
            object_attr_setlong(kro, _common_symbols->s_eventinterval, c[0]);
            EXPECT_EQ(kroapplication_eventtimerperiod(x), c[1]) << c[0];
        }
        object_attr_setlong(kro, _common_symbols->s_eventinterval, saved);
    } else {
        kroapplication_setupeventtimer(x);
        EXPECT_EQ(kroapplication_eventtimerperiod(x), 2);  // the default without a "kro" object
    }
    kroapplication_destroyeventtimer(x);
    // A period of 0 means that no timer is installed.
    EXPECT_EQ(kroapplication_eventtimerperiod(x), 0);
    kroapplication_destroyeventtimer(x);  // no timer: nothing
    kroapplication_destroyeventtimer(nullptr);
}

std::atomic<int> g_element_runs{0};
void count_element(void *) { g_element_runs++; }

// Dispatches toolkit messages until done() holds (a failure after a
// generous deadline).
::testing::AssertionResult dispatch_until(const std::function<bool()> &done)
{
    return kro_test::pump_for("the event timer's step", done);
}

TEST_F(KroApplicationTest, TheEventTimerSleepsWhileTheTickHasNothingToDoAndWorkFromAnyThreadWakesIt)
{
    juce::MessageManager::getInstance();
    t_object *x = &app_->a_ob;
    kroapplication_setupeventtimer(x);
    // The tick has to be asleep before the element is set. An element set while it is still awake
    // would run anyway and prove nothing about waking.
    EXPECT_TRUE(dispatch_until([] { return tick_asleep(); }));
    g_element_runs = 0;
    t_qelem *q = qelem_new(nullptr, kro_native::as_method(count_element));
    // The join makes sure the request was made, and made entirely on the other thread, before this
    // thread dispatches again.
    std::thread([q] { qelem_set(q); }).join();
    EXPECT_TRUE(dispatch_until([] { return g_element_runs.load() == 1; }));
    EXPECT_TRUE(dispatch_until([] { return tick_asleep(); }));  // and asleep again
    qelem_free(q);
    kroapplication_destroyeventtimer(x);
}

TEST(KroApplicationDocuments, ACommandLineNameOfNoExistingFileOpensAndReportsNothing)
{
    // Reading the console texts also empties them, so this drops what earlier tests wrote and the
    // last check sees only this test's output.
    kro_test::console_texts();
    EXPECT_EQ(app_opendocument("/no/such/folder/file.kropat"), 0);
    EXPECT_EQ(app_opendocument("\"/no/such/file.kropat\""), 0);
    EXPECT_EQ(app_opendocument(""), 0);
    EXPECT_EQ(app_opendocument(nullptr), 0);
    EXPECT_TRUE(kro_test::console_texts().empty());
}

// A key object stand-in: its int method logs what each outlet sends.
struct t_keyprobe {
    t_object ob;  // full header
};
std::vector<std::string> g_keys;
// Shared by both inlets; the word in front of the number tells in the log which outlet it came
// from.
void *keyprobe_in(t_keyprobe *, kro_int n, const char *which)
{
    g_keys.push_back(std::string(which) + " " + std::to_string(n));
    return nullptr;
}
void *keyprobe_int(t_keyprobe *x, kro_int n) { return keyprobe_in(x, n, "key"); }
void *keyprobe_in1(t_keyprobe *x, kro_int n) { return keyprobe_in(x, n, "mod"); }

TEST(KroApplicationKeys, KeyEventsReachOnlyTheOutletsThatExist)
{
    EXPECT_EQ(kro_unicodekeydown('a', 0, 0, 0), 0);  // no key object: nothing
    EXPECT_EQ(kro_unicodekeyup('a', 0, 0, 0), 0);
    EXPECT_EQ(plug_dokey('a', 0, 0), 0);

    // Static, so the class is registered once even when the test is repeated in the same process.
    static t_class *const c = [] {
        t_class *k = class_new("apptest_keyprobe", nullptr, nullptr, sizeof(t_keyprobe), nullptr, 0);
        class_addmethod(k, kro_native::as_method(keyprobe_int), "int", A_LONG, 0);
        class_addmethod(k, kro_native::as_method(keyprobe_in1), "in1", A_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *owner = static_cast<t_keyprobe *>(object_alloc(c));
    auto *probe = static_cast<t_keyprobe *>(object_alloc(c));
    t_outlet *keyout = outlet_new(owner, nullptr);
    t_outlet *modout = outlet_new(owner, nullptr);
    outlet_add(keyout, &probe->ob);
    // The proxy turns an int into the message "in1", so numbers from the modifier outlet reach
    // keyprobe_in1 and not keyprobe_int.
    outlet_add(modout, reinterpret_cast<t_object *>(intin(probe, 1)));
    g_key_keyout = keyout;
    g_key_modout = modout;

    struct Case {
        kro_int character, platformkeycode, modifiers;
        // In sending order: the modifiers go out before the key, so a receiver has them when the
        // key arrives. Modifier 4 is sent as 4096, and 1 and 2 together as 768; in the second row
        // the key is 100 - 96 = 4.
        std::vector<std::string> expected;
    } cases[] = {
        {'a', 97, 0, {"mod 0", "key 97"}},
        {0, 100, 4, {"mod 4096", "key 4"}},   // control without a character: code - 96
        {0, -1, 4, {"mod 4096"}},             // no code: no key
        {'b', 98, 1 | 2, {"mod 768", "key 98"}},  // command and shift
    };
    for (const Case &k : cases) {
        g_keys.clear();
        EXPECT_EQ(kro_unicodekeydown(k.character, k.platformkeycode, k.modifiers, 0), 1);
        EXPECT_EQ(g_keys, k.expected);
    }
    g_key_keyout = nullptr;
    g_keys.clear();
    EXPECT_EQ(kro_unicodekeydown(0, 100, 4, 0), 1);  // the key outlet is gone: only the modifiers
    EXPECT_EQ(g_keys, (std::vector<std::string>{"mod 4096"}));
    // Both globals are null before the owner is freed, so no later key event goes to an outlet of
    // a freed object.
    g_key_modout = nullptr;
    object_free(owner);
    object_free(probe);
}

//==============================================================================
// Application information.

TEST(AppInfo, ASecondAcquireChangesNothingAndTheNameSymbolPointsAtTheName)
{
    sysinfo_acquire();
    const kro_int version = g_system_version;
    // A marker: if the second acquire gathered the information again, it would write over this
    // name.
    std::strcpy(g_kro_appname, "changed");
    sysinfo_acquire();
    EXPECT_EQ(g_system_version, version);
    EXPECT_STREQ(g_kro_appname, "changed");
    // Unlike the acquire, this writes the name each time it is called, which also removes the
    // marker.
    sysinfo_copyappname();
    EXPECT_STREQ(g_kro_appname, "app_tests");  // the executable's name
    EXPECT_STREQ(g_kro_appfilename, "app_tests");

    t_symbol *s = sysinfo_getappname();
    EXPECT_EQ(s, gensym("__#appname#__"));
    // The symbol holds the address of the name buffer itself, not a copy, so a later change of the
    // name shows through it.
    EXPECT_EQ(reinterpret_cast<char *>(s->s_thing), g_kro_appname);
}

TEST(AppInfo, TheVersionTextIsTheWordVersionAndTheVersion)
{
    char text[256];
    sysabout_getversion(text);
    EXPECT_STREQ(text, "Version " KRO_APP_VERSION);
}

//==============================================================================
// Document events.

// Visits files, answering false for the file named "stop".
std::vector<std::string> g_visited;
kro_int visit(const char *file)
{
    // Recorded before the answer is given, so a refused file is in the list too.
    g_visited.push_back(file);
    return std::strcmp(file, "stop") != 0;
}

std::string param_text(const t_appevent *x, uint32_t key)
{
    char out[256] = {};
    // Goes in as the room in the buffer and comes back as the length of the text, which is why the
    // string is built from a length and not up to a zero byte.
    size_t size = sizeof out;
    uint32_t type = 0;
    if (appevent_getparam(x, key, &type, out, &size) != 0 || type != APPEVENT_TYPE_TEXT)
        return "<none>";
    return std::string(out, size);
}

TEST(AppEvent, IterationStopsAtTheFirstFileItsHandlerRefuses)
{
    t_appevent *event = appevent_new();
    for (const char *f : {"one", "stop", "three"})
        appevent_adddocument(event, f);
    g_visited.clear();
    EXPECT_EQ(sysiac_iterate(event, nullptr, 0, visit), -1);
    EXPECT_EQ(g_visited, (std::vector<std::string>{"one", "stop"}));

    t_appevent *empty = appevent_new();
    EXPECT_EQ(sysiac_iterate(empty, nullptr, 0, visit), APPEVENT_ERR_NOTFOUND);  // no document list
    appevent_free(event);
    appevent_free(empty);
}

TEST(AppEvent, ErrorRepliesPutTextThenNumberEachTime)
{
    t_appevent *event = appevent_new();
    t_appevent *reply = appevent_new();
    appevent_adddocument(event, "x");
    // sysiac_returnerror takes no reply argument; it writes to the reply of the iteration under
    // way, so it is called from inside the handler.
    sysiac_iterate(event, reply, 0, [](const char *) -> kro_int {
        const unsigned char empty[] = {0};
        // The first byte is the length: 5, then the five characters of "oops!". The empty text
        // above is a length of 0 alone.
        const unsigned char text[] = {5, 'o', 'o', 'p', 's', '!'};
        EXPECT_EQ(sysiac_returnerror(-1, text), 1);
        EXPECT_EQ(sysiac_returnerror(-2, empty), 1);
        return 1;
    });
    // The empty text is counted as well, so texts and numbers stay in pairs. Reading a key that
    // was put twice gives the first value, "oops!" and -1.
    EXPECT_EQ(appevent_countparam(reply, APPEVENT_KEY_ERRTEXT), 2);
    EXPECT_EQ(appevent_countparam(reply, APPEVENT_KEY_ERRNUM), 2);
    EXPECT_EQ(param_text(reply, APPEVENT_KEY_ERRTEXT), "oops!");
    int16_t number = 0;
    size_t size = sizeof number;
    EXPECT_EQ(appevent_getparam(reply, APPEVENT_KEY_ERRNUM, nullptr, &number, &size), 0);
    EXPECT_EQ(number, -1);
    EXPECT_EQ(appevent_countparam(event, APPEVENT_KEY_ERRTEXT), 0);  // the target went back to the event
    appevent_free(event);
    appevent_free(reply);
}

TEST(AppEvent, AFrameworkThatDoesNotExistGivesTheFrameworkErrorAndNoBundle)
{
    // Starts as a non-null value, so the null found after the failure must have been written by
    // the call.
    void *bundle = reinterpret_cast<void *>(1);
    EXPECT_EQ(LoadFrameworkBundle("NoSuch.framework", &bundle), APPEVENT_ERR_FRAMEWORK);
    EXPECT_EQ(bundle, nullptr);
    EXPECT_EQ(LoadFrameworkBundle("libc.so.6", &bundle), 0);
    EXPECT_NE(bundle, nullptr);
    dlclose(bundle);
}


// The application's own events after app_setup: activation changes resume and
// suspend the scheduler once per change; a kind nobody listens to is passed on.
TEST(AppEvents, ForegroundChangesResumeAndSuspendTheSchedulerOncePerChange)
{
    app_setup();
    appevent_setforeground(true);
    EXPECT_EQ(g_sched_suspended.load(), 0);
    appevent_setforeground(false);
    EXPECT_EQ(g_sched_suspended.load(), 1);
    // Cleared by hand while the application is already in the background: a second suspend event
    // would set it to 1 again and be noticed.
    g_sched_suspended = 0;
    appevent_setforeground(false);  // no change: no event
    EXPECT_EQ(g_sched_suspended.load(), 0);
    appevent_setforeground(true);

    const t_app_event closed{APP_EVENT_MENUCLOSED};
    EXPECT_EQ(appevent_dispatch(&closed), 0);  // listened to, passed on
    const t_app_eventkind none[] = {APP_EVENT_MENUCLOSED};
    // Static, so the lambda can use it without a capture and still convert to a plain function
    // pointer.
    static int s_calls = 0;
    appevent_installhandler([](const t_app_event *) -> kro_int { return ++s_calls; }, none, 1);
    const t_app_event activated{APP_EVENT_ACTIVATED};
    // The handler is not called here, so its count is still 0 and the next dispatch answers 1, the
    // non-zero value that marks an event as handled.
    EXPECT_EQ(appevent_dispatch(&activated), 0);  // not a kind of this handler
    EXPECT_EQ(appevent_dispatch(&closed), 1);
    EXPECT_EQ(s_calls, 1);
    // Installing null takes the handler out, so it does not answer events in later tests.
    appevent_installhandler(nullptr, nullptr, 0);
    EXPECT_EQ(appevent_dispatch(&closed), 0);
}

}  // namespace
