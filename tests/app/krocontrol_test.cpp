// krocontrol_test.cpp - the application-control object "kro": its instance
// and attributes, the reply convention of its queries, settings it refuses,
// plug-in patch files, documents opened by name, the documentation flags of
// its methods, browser launches and the file-usage declarations.
#include "kro/krocontrol.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/krocommands.h"
#include "kernel/krocontrol_internal.h"
#include "kernel/kroglobals.h"
#include "kernel/systimer_internal.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/fontpanel.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchline.h"
#include "kro/path.h"
#include "kro/wiretap.h"
#include "kro/jpatcher.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/outlet.h"
#include "kro/qelem.h"
#include "kro/sysqelem.h"
#include "kro/systimer.h"
#include "kro/tick.h"
#include "support/atoms.h"
#include "support/kernel_env.h"
#include "support/bintext.h"
#include "support/console.h"
#include "support/made.h"
#include "support/sink.h"
#include "kro/loader.h"
#include "kro/uishims.h"
#include "files/loader_internal.h"
#include "files/workgate.h"
#include "reference/fontpanel_internal.h"
#include "shell/jmenu.h"
#include "shell/jmenu_internal.h"
#include "kernel/qelem_internal.h"
#include "kernel/tick_internal.h"

namespace krocontrol_test {
namespace {

using namespace kro_test;

namespace {

// Looks the object up through its symbol at each call. The result is null while nothing is bound
// to "kro".
t_object *kro() { return gensym("kro")->s_thing; }

// Sends a message to the "kro" object.
void send(const char *selector, std::vector<t_atom> atoms = {})
{
    // An empty list is passed as a count of 0 with a null pointer. Attributes set this way go
    // through the user's path, which can refuse them, while object_attr_setvalueof is the path for
    // code.
    typedmess(kro(), gensym(selector), kro_int(atoms.size()), atoms.empty() ? nullptr : atoms.data());
}

// A fixture with a sink bound to "krotest_reply" for the query replies.
class KroControl : public ::testing::Test {
protected:
    // Both console_texts() and sink_taken() hand over what has gathered and empty it. Here they
    // are called only to drop what earlier tests left behind.
    void SetUp() override
    {
        console_texts();
        sink_taken();
        // The name "r" is the prefix of the sink's lines, as in "r: int 1". Queries find the sink
        // through the symbol bound on the next line.
        reply_ = sink_new("r");
        gensym("krotest_reply")->s_thing = reply_;
        // The application's tests in this program may have run the quit
        // sequence, which leaves "quitting" set.
        object_attr_setlong(kro(), gensym("quitting"), 0);
    }

    void TearDown() override
    {
        // The symbol is unbound before the sink is freed, so that no late reply can reach a freed
        // object.
        gensym("krotest_reply")->s_thing = nullptr;
        freeobject(reply_);
        sink_taken();
        console_texts();
    }

    t_object *reply_ = nullptr;
};

//==============================================================================
// The instance and its attributes.

TEST_F(KroControl, StartUpBindsKroToARegisteredKroObjectWithDefaultAttributes)
{
    ASSERT_NE(kro(), nullptr);
    EXPECT_STREQ(object_classname(kro())->s_name, "kro");
    EXPECT_EQ(object_attr_getlong(kro(), gensym("eventinterval")), 2);
    EXPECT_EQ(object_attr_getobj(kro(), gensym("activewindow")), nullptr);
    t_symbol *space = nullptr, *name = nullptr;
    // A result of 0 means that the object was found in the registry, and only then are the name
    // space and the name filled in.
    EXPECT_EQ(object_findregisteredbyptr(&space, &name, kro()), 0);
    EXPECT_EQ(space, _common_symbols->s_nobox);
}

TEST_F(KroControl, EventIntervalChangesReinstallTheEventTimer)
{
    // Declared first so that the toolkit is up before the application object starts its timer, and
    // goes down only after that object is freed.
    juce::ScopedJuceInitialiser_GUI toolkit;  // the event timer is a toolkit timer
    kroapplication_initclass();
    auto *app = reinterpret_cast<t_object *>(kroapplication_new());
    ASSERT_NE(app, nullptr);

    // The message and the attribute have different limits. "seteventinterval" ignores 0 and
    // negative values, while "eventinterval" stores 0 and leaves it to the timer to keep its
    // period at 1 ms or more.
    send("seteventinterval", {lng(10)});
    EXPECT_EQ(kroapplication_eventtimerperiod(app), 10);
    send("seteventinterval", {lng(0)});  // ignored
    send("seteventinterval", {lng(-3)});
    EXPECT_EQ(object_attr_getlong(kro(), gensym("eventinterval")), 10);

    send("eventinterval", {lng(0)});  // the attribute itself takes 0; the timer runs at 1 ms
    EXPECT_EQ(object_attr_getlong(kro(), gensym("eventinterval")), 0);
    EXPECT_EQ(kroapplication_eventtimerperiod(app), 1);

    // Puts the default of 2 back while the application object still exists. The instance is shared
    // by the tests, and others expect to read 2.
    send("eventinterval", {lng(2)});
    object_free(app);
    EXPECT_EQ(console_texts(), std::vector<std::string>{});
}

TEST_F(KroControl, UsersCannotSetTheWindowOrQuitAttributesButCodeCan)
{
    t_object *other = sink_new("w");
    // Sent as messages, both settings are refused and each attribute keeps its value. The same
    // window set through object_attr_setvalueof below is accepted.
    send("activewindow", {obj(other)});
    send("quitting", {lng(1)});
    EXPECT_EQ(object_attr_getobj(kro(), gensym("activewindow")), nullptr);
    EXPECT_EQ(object_attr_getlong(kro(), gensym("quitting")), 0);
    console_texts();  // the refusals' own lines

    t_atom a = obj(other);
    object_attr_setvalueof(kro(), gensym("activewindow"), 1, &a);
    EXPECT_EQ(object_attr_getobj(kro(), gensym("activewindow")), other);
    a = lng(7);  // no object: the window becomes null
    object_attr_setvalueof(kro(), gensym("activewindow"), 1, &a);
    EXPECT_EQ(object_attr_getobj(kro(), gensym("activewindow")), nullptr);
    // Freed only now that the attribute no longer points at it.
    freeobject(other);
}

TEST_F(KroControl, TheFontPanelColourGetsAlphaOneFromThreeValues)
{
    // Three values are set and four are read back, so the fourth can only come from the setter,
    // which fills in an alpha of 1.
    std::vector<t_atom> rgb = {flt(0.25), flt(0.5), flt(0.75)};
    object_attr_setvalueof(kro(), gensym("fontpanelfontcolor"), 3, rgb.data());
    double c[4] = {};
    object_attr_getdouble_array(kro(), gensym("fontpanelfontcolor"), 4, c);
    EXPECT_DOUBLE_EQ(c[0], 0.25);
    EXPECT_DOUBLE_EQ(c[2], 0.75);
    EXPECT_DOUBLE_EQ(c[3], 1.0);
}

//==============================================================================
// Queries and settings.

TEST_F(KroControl, QueriesAnswerTheObjectBoundToTheirSymbol)
{
    struct Case {
        const char *selector;  // the query, sent with "krotest_reply"
        const char *expect;    // the sink's line
    };
    // The numbers are the start-up defaults, so any test that changes one has to put it back. A
    // number arrives as an "int" or "float" message, while the platform's name arrives as a
    // message of that name without arguments.
    const Case cases[] = {
        {"getrefreshrate", "r: float 30"},   {"getruntime", "r: int 1"},
        {"getsystem", "r: linux"},           {"getdefaultpatcherwidth", "r: int 600"},
        {"geteventinterval", "r: int 2"},    {"getenablerefresh", "r: int 1"},
        {"getpollthrottle", "r: int 20"},    {"getslop", "r: float 25"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        send(c.selector, {sym("krotest_reply")});
        // Taking the lines also empties the sink, so each query is compared with its own reply
        // alone.
        EXPECT_EQ(sink_taken(), std::vector<std::string>{c.expect});
    }
    send("getsleep", {sym("krotest_nobody")});  // nothing bound: nothing sent, nothing said
    EXPECT_EQ(console_texts(), std::vector<std::string>{});
}

TEST_F(KroControl, RefreshRateIsStoredAsMillisecondsPerFlushAndNonsenseIsIgnored)
{
    // The rate is a global that "getrefreshrate" reports, so the old value is kept here and put
    // back at the end.
    double before = g_kro_flushrate;
    send("refreshrate", {flt(60)});
    // The message gives flushes per second and the global holds milliseconds: 1000 / 60 =
    // 16.666667.
    EXPECT_NEAR(g_kro_flushrate, 16.666667, 1e-5);
    send("refreshrate", {flt(0)});
    send("refreshrate", {flt(NAN)});  // would stop the paced queue for good
    // Still the value from 60: neither 0 nor NaN was stored.
    EXPECT_NEAR(g_kro_flushrate, 16.666667, 1e-5);
    g_kro_flushrate = before;
}

TEST_F(KroControl, IntervalAcceptsOneToTwentyMilliseconds)
{
    double before = g_timer_increment.load();
    // Cleared first, so that the checks can tell a refused value, which must not mark the options
    // as changed, from an accepted one, which sets the flag to 1.
    g_kro_optionsdirty = 0;
    // Just below the range, above it, and not a number. NaN needs a case of its own because every
    // ordered comparison with it is false, so a test written as "too small or too large" would let
    // it through.
    send("interval", {flt(0.5)});
    send("interval", {flt(25)});
    send("interval", {flt(NAN)});
    EXPECT_EQ(g_timer_increment.load(), before);
    EXPECT_EQ(g_kro_optionsdirty.load(), 0);
    // The upper limit itself is accepted.
    send("interval", {flt(20)});
    EXPECT_EQ(g_timer_increment.load(), 20.0);
    EXPECT_EQ(g_kro_optionsdirty.load(), 1);
    g_timer_increment = before;
}

TEST_F(KroControl, BoxColourComponentsBecomeSixteenBitsAndOutOfRangeIndexesAreIgnored)
{
    // The index comes first, then red, green and blue from 0 to 255. Each is stored times 256: 255
    // becomes 65280 and 128 becomes 32768.
    send("boxcolor", {lng(3), lng(255), lng(128), lng(0), lng(0)});
    t_rgbcolor c = {};
    box_getcolor(nullptr, 3, &c);
    EXPECT_EQ(c.red, 65280);
    EXPECT_EQ(c.green, 32768);
    EXPECT_EQ(c.blue, 0);
    // The first index past the end, as the colours run from 0 to 15. The query after it shows that
    // colour 3 is untouched and is reported in the 0 to 255 scale again.
    send("boxcolor", {lng(16), lng(1), lng(1), lng(1), lng(0)});
    send("getboxcolor", {lng(3), sym("krotest_reply")});
    EXPECT_EQ(sink_taken(), std::vector<std::string>{"r: list 255 128 0"});
}

TEST_F(KroControl, SystemAndRuntimeResendOnlyForThisPlatformAndANonZeroFlag)
{
    // The atoms after the first are a message to "kro" itself, here a query that makes the sink
    // print "r: int 1". Of the four sends the right platform and the flag 1 get through, hence two
    // lines.
    send("system", {sym("linux"), sym("getruntime"), sym("krotest_reply")});
    send("system", {sym("macintosh"), sym("getruntime"), sym("krotest_reply")});
    send("runtime", {lng(1), sym("getruntime"), sym("krotest_reply")});
    send("runtime", {lng(0), sym("getruntime"), sym("krotest_reply")});
    EXPECT_EQ(sink_taken(), (std::vector<std::string>{"r: int 1", "r: int 1"}));
}

TEST_F(KroControl, CommandsWithoutEffectHereAndIgnoredValuesSayNothing)
{
    struct Case {
        const char *selector;      // the message
        std::vector<t_atom> atoms; // its atoms
    };
    // Some of these do nothing on this platform and others carry a value outside the accepted
    // range. Neither kind may print a line, which is checked after each one.
    const std::vector<Case> cases = {
        {"setsleep", {lng(-1)}},           {"setdefaultpatcherwidth", {lng(100)}},
        {"setdefaultpatcherwidth", {lng(70000)}},  // would not fit 16 bits
        {"setslop", {flt(0.5)}},           {"setpollthrottle", {lng(0)}},
        {"enablepathcache", {lng(0)}},     {"importfontscale", {flt(3)}},
        {"fileformat", {sym(".x")}},       {"tinge", {sym("krotest_doc"), sym("box")}},
        {"showtinge", {lng(1), lng(2)}},   {"db.filter", {lng(1)}},
        {"newpatcher", {}},                {"int", {lng(5)}},
        {"crash", {}},                     {"doctesting", {}},
        {"preempt", {lng(0)}},
        {"buildcollective", {sym("c")}},   {"hidecursor", {}},
        {"hidecursor", {}},                {"showcursor", {}},
        {"makeamp", {}},                   {"midi", {sym("ports")}},
        {"definejargon", {sym("clear"), sym("words")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        std::vector<t_atom> atoms = c.atoms;
        send(c.selector, atoms);
        EXPECT_EQ(console_texts(), std::vector<std::string>{});
    }
    // Neither 100 nor 70000 from the table was stored.
    EXPECT_EQ(g_kro_defaultpatcherwidth.load(), 600);
    // The smallest width accepted: 100 was ignored and 101 is taken.
    send("setdefaultpatcherwidth", {lng(101)});
    EXPECT_EQ(g_kro_defaultpatcherwidth.load(), 101);
    // Back to the default, which the test of the queries expects.
    send("setdefaultpatcherwidth", {lng(600)});
}

TEST_F(KroControl, ShowdocAndOpenwebWithoutArgumentsSayWhatTheyNeed)
{
    // Without atoms the pointer passed is null, so each method has to check the count before it
    // reads its first argument.
    send("showdoc");
    send("openweb");
    EXPECT_EQ(console_texts(), (std::vector<std::string>{"kro showdoc needs URL/filename and optional style arg",
                                                          "kro showweb needs URL/filename"}));
}

//==============================================================================
// Files.

// A private folder made for one test and removed after it.
class KroFiles : public KroControl {
protected:
    void SetUp() override
    {
        KroControl::SetUp();
        // mkdtemp writes the folder's real name over the six X characters, so the template must be
        // a writable array and not a string literal.
        char tmpl[] = "/tmp/krocontrol_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override
    {
        // Removes the folder together with all that the test wrote into it.
        std::filesystem::remove_all(dir_);
        KroControl::TearDown();
    }
    std::string path(const char *name) const { return dir_ + "/" + name; }

    std::string dir_;
};

TEST_F(KroFiles, MakeampWrapsAPatcherFileInAPlugInPatchFile)
{
    // The content is not a patcher at all. It only has to come out unchanged behind the header, so
    // any 100 bytes will do.
    std::string data(100, 'x');
    std::ofstream(path("f.json"), std::ios::binary) << data;
    // The output lies beside the input under the same name, with .amp in place of .json.
    send("makeamp", {sym("midi"), sym(path("f.json").c_str())});

    std::ifstream in(path("f.amp"), std::ios::binary);
    std::string amp((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A header of 20 bytes and the 100 bytes of data.
    ASSERT_EQ(amp.size(), 120u);
    // The header is "ampf", the number 4, "mmmm" for midi, "ptch" and the data size, 0x64 = 100.
    // Numbers are four bytes, lowest first. The length 20 is given because the text contains zero
    // bytes, at which the string would otherwise end.
    EXPECT_EQ(amp.substr(0, 20), std::string("ampf\x04\0\0\0mmmmptch\x64\0\0\0", 20));
    EXPECT_EQ(amp.substr(20), data);
    EXPECT_EQ(console_texts(), std::vector<std::string>{});
}

TEST_F(KroFiles, MakeampReplacesOnlyAPlugInPatchFile)
{
    std::ofstream(path("f.json"), std::ios::binary) << std::string(10, 'x');
    // A file with the output's name but without the plug-in header, which is how "makeamp" tells
    // that it is not one of its own.
    std::ofstream(path("f.amp"), std::ios::binary) << "the user's own file";
    send("makeamp", {sym("audio"), sym(path("f.json").c_str())});
    // Reads the file afresh at each call, so it shows what is on disk at that moment.
    auto amp = [&] {
        std::ifstream in(path("f.amp"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(amp(), "the user's own file");
    EXPECT_EQ(console_texts(),
              std::vector<std::string>{"makeamp: f.amp exists and is not a plug-in patch file: not replaced"});

    // With the foreign file gone, the next "makeamp" creates one of its own, which the last one is
    // then allowed to replace.
    std::filesystem::remove(path("f.amp"));
    send("makeamp", {sym("audio"), sym(path("f.json").c_str())});
    std::ofstream(path("f.json"), std::ios::binary) << std::string(20, 'y');
    send("makeamp", {sym("midi"), sym(path("f.json").c_str())});  // its own file: replaced
    // 20 bytes of header and the 20 new bytes. The first version, made from 10 bytes, would have
    // 30.
    EXPECT_EQ(amp().size(), 40u);
    // Bytes 8 to 11 hold the kind, which now says midi although the file was first made for audio.
    EXPECT_EQ(amp().substr(8, 4), "mmmm");
    EXPECT_EQ(console_texts(), std::vector<std::string>{});
}

TEST_F(KroFiles, ClosefileAskedForFromPatcherCodeWaitsForTheLowPriorityQueue)
{
    // t b sends into an if that asks kro to close a name bound to no patcher:
    // the answer (the refusal) comes only once the queue runs.
    t_object *trigger = kro_test::new_by_name("t", {sym("b")});
    // The condition is the constant 1, so each bang takes the "then" branch and sends "closefile
    // krotest_closed" to "kro".
    t_object *ask = kro_test::new_by_name("if", {lng(1), sym("then"), sym("send"), sym("kro"), sym("closefile"),
                                                 sym("krotest_closed")});
    ASSERT_NE(trigger, nullptr);
    ASSERT_NE(ask, nullptr);
    // Connects the first outlet of the t object to the if object, as a cord in a patcher would.
    outlet_add(reinterpret_cast<t_outlet *>(trigger->o_outlet), ask);
    console_texts();
    typedmess(trigger, gensym("bang"), 0, nullptr);
    // Nothing is printed yet: the bang has returned, but the request is still waiting in the
    // queue.
    EXPECT_EQ(console_texts(), std::vector<std::string>{});
    // Runs the waiting request, and the refusal appears.
    sched_dequeue();
    EXPECT_EQ(console_texts(), std::vector<std::string>{"closefile: no patcher associated with krotest_closed"});
    send("closefile", {sym("krotest_closed")});  // from outside patcher code: at once
    EXPECT_EQ(console_texts(), std::vector<std::string>{"closefile: no patcher associated with krotest_closed"});
    freeobject(trigger);  // the sender first: its outlet still holds the connection into ask
    freeobject(ask);
}

TEST_F(KroFiles, OpenfileRefusesABoundNameAndReportsAMissingFile)
{
    // Stands for any object that is bound to a name and is not a patcher.
    t_object *thing = sink_new("d");
    gensym("krotest_doc")->s_thing = thing;
    // The folder holds no f.json, yet the line printed is about the name: the symbol is checked
    // before the file is looked for.
    send("openfile", {sym("krotest_doc"), sym("f.json")});
    send("closefile", {sym("krotest_doc")});
    EXPECT_EQ(gensym("krotest_doc")->s_thing, thing);  // not a patcher: kept
    // This name is unbound, so the request gets as far as the search for the file and fails there.
    send("openfile", {sym("krotest_free"), sym("krotest_no_such_file.json")});
    EXPECT_EQ(console_texts(), (std::vector<std::string>{
                                   "openfile: krotest_doc: symbol in use",
                                   "closefile: no patcher associated with krotest_doc",
                                   "openfile: krotest_no_such_file.json: file not found",
                               }));
    // Unbound before the object is freed, so the symbol does not keep a pointer to freed memory.
    gensym("krotest_doc")->s_thing = nullptr;
    freeobject(thing);
}

//==============================================================================
// Method documentation flags.

TEST_F(KroControl, MethodsCarryTheirUndocumentedFlag)
{
    t_class *c = object_class(kro());
    // Gives 1 or 0 for the flag's value. The answer is -1 when the method's object has no such
    // attribute, and also when there is no object for that name.
    auto flag = [c](const char *name) -> kro_int {
        t_object *mo = class_getmethod_object(c, gensym(name));
        if (!mo || !object_attr_get(mo, gensym("undocumented")))
            return -1;  // no such attribute
        return object_attr_getlong(mo, gensym("undocumented"));
    };
    EXPECT_EQ(flag("dspstatus"), -1);
    EXPECT_EQ(flag("set"), 1);
    EXPECT_EQ(flag("quit"), 0);
    EXPECT_EQ(flag("makeamp"), 1);
    EXPECT_EQ(flag("getenablepathcache"), 0);
}

//==============================================================================
// Launches.

std::vector<std::vector<std::string>> g_launches;  // argument vectors the recorder saw

// Takes the place of the real launcher, so the tests start no program. The argument list ends at a
// null pointer. The strings are copied because the caller's array need not outlive the call, and 0
// is returned as the result of the launch.
int record_launch(const char *const *argv)
{
    std::vector<std::string> args;
    for (; *argv; argv++)
        args.emplace_back(*argv);
    g_launches.push_back(args);
    return 0;
}

TEST_F(KroControl, LaunchbrowserStartsXdgOpenWithAnArgumentVectorForWebAndFileUrlsOnly)
{
    // The list is global, so whatever an earlier test recorded is dropped first.
    g_launches.clear();
    kro_set_launcher(record_launch);
    // The space in the first URL must stay inside one argument, which shows that the command is
    // not put together as one line of text and split again.
    for (const char *url : {"https://example.com/a b", "http://x", "file:///tmp/x.html"})
        send("launchbrowser", {sym(url)});
    // Another scheme, something that looks like an option, a scheme that is neither web nor file,
    // and shell text. Each of the four is refused with a line.
    for (const char *url : {"javascript:alert(1)", "-n", "ftp://x", "; rm -rf /"})
        send("launchbrowser", {sym(url)});
    // An argument that is not a symbol starts nothing and prints nothing, so the count below stays
    // at 4 and does not reach 5.
    send("launchbrowser", {lng(3)});
    kro_set_launcher(nullptr);

    EXPECT_EQ(g_launches, (std::vector<std::vector<std::string>>{
                              {"xdg-open", "https://example.com/a b"},
                              {"xdg-open", "http://x"},
                              {"xdg-open", "file:///tmp/x.html"},
                          }));
    EXPECT_EQ(console_texts().size(), 4u);  // one refusal line per refused URL
}

TEST_F(KroControl, LaunchbrowserIsRefusedWhileADocumentIsLoading)
{
    g_launches.clear();
    kro_set_launcher(record_launch);
    // Marks a document as loading. The value returned has to be handed to lowload_postload, which
    // ends that state, so the two calls must stay paired.
    int8_t nested = lowload_preload(0);
    // A file URL would be launched at any other time, as the test above shows, so it is the load
    // alone that stops this one.
    send("launchbrowser", {sym("file:///etc/passwd")});
    lowload_postload(nested);
    send("launchbrowser", {sym("https://example.com")});  // the user's own request, after the load
    kro_set_launcher(nullptr);
    EXPECT_EQ(g_launches, (std::vector<std::vector<std::string>>{{"xdg-open", "https://example.com"}}));
    // The expected line is built by workgate_refusal, so the test fixes what is reported and not
    // the wording.
    EXPECT_EQ(console_texts(), std::vector<std::string>{
                                   workgate_refusal("launchbrowser", "file:///etc/passwd", "opened", "loading", "")});
}

TEST_F(KroControl, HtmlrefOfAPageOutsideTheSearchPathSaysSoAndLaunchesNothing)
{
    g_launches.clear();
    kro_set_launcher(record_launch);
    // The name is given without an extension, and the report shows that ".html" was added before
    // the search.
    send("htmlref", {sym("krotest_no_such_page")});
    kro_set_launcher(nullptr);
    EXPECT_TRUE(g_launches.empty());
    EXPECT_EQ(console_texts(), (std::vector<std::string>{
                                   "Kro could not locate krotest_no_such_page.html",
                                   "Please make sure that the html object ",
                                   "reference is in the Kro search path.",
                               }));
}

// The user's "htmlref" starts one launch, on the page's own file name.
TEST_F(KroFiles, HtmlrefOpensTheLocatedPageOnceByItsFileName)
{
    std::ofstream(path("krotest_page.html")) << "<html></html>";
    char leaf[KRO_PATH_MAX] = "";
    int16_t folder = 0;
    // Turns the folder's path into the number by which the path functions know it. The default
    // folder is set with that number.
    ASSERT_EQ(path_frompathname(dir_.c_str(), &folder, leaf), 0);
    // The default folder is program-wide state. It is kept here and put back before the checks, so
    // a failing one cannot leave it pointing at a folder that TearDown deletes.
    const int16_t kept = path_getdefault();
    path_setdefault(folder, 0);
    g_launches.clear();
    kro_set_launcher(record_launch);
    send("htmlref", {sym("krotest_page")});
    kro_set_launcher(nullptr);
    path_setdefault(kept, 0);
    // One launch only, with the page's full path and the extension that the message left out.
    EXPECT_EQ(g_launches, (std::vector<std::vector<std::string>>{{"xdg-open", path("krotest_page.html")}}));
    EXPECT_EQ(console_texts(), std::vector<std::string>{});
}

// What a loading document asks of kro is asked by the document: a file it
// would write outside its folder, a setting of the user's it would save and
// a program it would start are each refused with a line; the same messages
// work once the load is over.
TEST_F(KroFiles, WhileADocumentLoadsKroWritesSavesAndLaunchesNothing)
{
    // The input exists, so nothing but the load can keep "makeamp" from writing its file.
    std::ofstream(path("f.json"), std::ios::binary) << std::string(10, 'x');
    g_launches.clear();
    kro_set_launcher(record_launch);
    int8_t nested = lowload_preload(0);  // a document of no folder: every write is outside
    send("makeamp", {sym("audio"), sym(path("f.json").c_str())});
    send("setdialogpath", {sym("JSON"), sym(dir_.c_str())});
    send("favoritefont", {sym("krotest_font")});
    send("htmlref", {sym("krotest_page")});
    // Ends the load before anything is checked. Until then the user's own requests further down
    // would be refused as well.
    lowload_postload(nested);
    EXPECT_FALSE(std::filesystem::exists(path("f.amp")));
    EXPECT_TRUE(g_launches.empty());
    // One line for each request, in the order sent. For "makeamp" the file named is the one it
    // would have written, f.amp, and not the input.
    EXPECT_EQ(console_texts(), (std::vector<std::string>{
                                   workgate_refusal("makeamp", path("f.amp"), "written", "loading", ""),
                                   workgate_refusal("setdialogpath", dir_, "saved", "loading", ""),
                                   workgate_refusal("favoritefont", "krotest_font", "saved", "loading", ""),
                                   workgate_refusal("htmlref", "krotest_page", "opened", "loading", ""),
                               }));

    // The user's own requests.
    send("makeamp", {sym("audio"), sym(path("f.json").c_str())});
    send("favoritefont", {sym("krotest_font")});
    kro_set_launcher(nullptr);
    EXPECT_TRUE(std::filesystem::exists(path("f.amp")));
    // The favourites are shared by the whole program, so the entry is deleted again once it has
    // been found.
    t_dictionary *favourites = fontpanel_getfavorites();
    ASSERT_NE(favourites, nullptr);
    EXPECT_TRUE(dictionary_hasentry(favourites, gensym("krotest_font")));
    dictionary_deleteentry(favourites, gensym("krotest_font"));
    EXPECT_EQ(console_texts(), std::vector<std::string>{});
}

// A document whose cord was saved with a watchpoint; the menu item "Remove
// All Watchpoints" sends the same message to the "kro" object.
TEST_F(KroControl, RemoveallwiretapsTakesEveryWatchpointOffItsCord)
{
    // The patcher classes must be set up before a document can be loaded.
    jpatcher_api_init();
    const int16_t folder = path_fromfsref(kro_fixture_path("inspector").c_str());
    // The document is loaded again for each way, because the first pass takes its only watchpoint
    // off.
    for (bool menu : {false, true}) {
        SCOPED_TRACE(menu ? "the menu item" : "the message");
        t_object *doc = static_cast<t_object *>(fileload("watchpoints.kropat", folder));
        ASSERT_NE(doc, nullptr);
        // The count must be 1 before the removal, or the 0 expected after it would prove nothing.
        ASSERT_EQ(wiretap_count(), 1);
        if (menu) {
            // The program's own menu definition, read as start-up reads it.
            if (!jcommand_lookup(gensym("removeallwiretaps")))
                jmenu_interface_fromjsonfile("krointerface.json",
                                             path_fromfsref(kro_fixture_path("../../interfaces").c_str()));
            // Looked up again after the menu file may have been read, since that is what defines
            // the command. The menu item is then run through the command's id.
            t_jcommand *command = jcommand_lookup(gensym("removeallwiretaps"));
            ASSERT_NE(command, nullptr);
            EXPECT_EQ(jmenu_process(command->id, nullptr), 0);
        } else {
            send("removeallwiretaps");
        }
        EXPECT_EQ(wiretap_count(), 0);
        int cords = 0;
        // The loop counts the cords as it checks them, so the test after it can tell that there
        // was a cord to look at. Each cord must have let go of its watchpoint, besides the total
        // being 0.
        for (t_object *l = jpatcher_get_firstline(doc); l; l = jpatchline_get_nextline(l), cords++)
            EXPECT_EQ(reinterpret_cast<t_jpatchline *>(l)->wiretap, nullptr);
        EXPECT_GT(cords, 0);
        send("removeallwiretaps");  // none left: nothing
        object_free(doc);
    }
}

TEST_F(KroControl, DebugStoresTheFlagAndSaysSoWithoutStoppingWhenNoDebuggerIsAttached)
{
    // Both values are sent, so the global flag is back at 0 when the test ends.
    send("debug", {lng(1)});
    EXPECT_EQ(g_kro_debug.load(), 1);
    send("debug", {lng(0)});
    EXPECT_EQ(g_kro_debug.load(), 0);
    EXPECT_EQ(console_texts(), (std::vector<std::string>{"turning on debugging", "turning off debugging"}));
}

TEST(KroUrl, EncodingEscapesSpacesAndUnsafeCharactersOnly)
{
    // An escaped character takes three places. Here the space and the two braces are escaped, so 7
    // characters become 4 + 9 = 13 and a closing zero.
    char out[64];
    ASSERT_EQ(kro_urlencode("a b{z}9", out), 0);
    EXPECT_STREQ(out, "a%20b%7Bz%7D9");
    // A null source is reported with -1.
    EXPECT_EQ(kro_urlencode(nullptr, out), -1);
}

//==============================================================================
// File-usage declarations.

TEST(KroFileUsage, EachCallAppendsOneMessageToTheCollectiveBuilder)
{
    t_binbuf *b = binbuf_new();
    ASSERT_NE(b, nullptr);
    // The three values after the buffer appear in the message in the same order. Each message ends
    // with a semicolon and a new line, and the second call adds to the buffer without replacing
    // the first.
    fileusage_addfile(b, 0, "x.json", -3);
    fileusage_makefolder(b, "media");
    EXPECT_EQ(kro_test::binbuf_text(b), "#CX addfile 0 x.json -3;\n#CX makefolder media;\n");
    // The buffer is an object too and is freed as one.
    freeobject(reinterpret_cast<t_object *>(b));
}

}  // namespace

}  // namespace
}  // namespace krocontrol_test
