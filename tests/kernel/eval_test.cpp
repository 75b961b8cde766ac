// eval_test.cpp - the message evaluator: receivers named by symbols and
// arguments, leading numbers, "$" arguments, "#" placeholders, errors, the
// working area, a binbuf changed by its own messages, and the binbuf entry
// points built on the evaluator.
#include "kro/eval.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/shellhooks.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "kernel/binbuf_internal.h"
#include "kernel/eval_internal.h"

namespace eval_test {
namespace {

using kro_test::lng;
using kro_test::sym;

using kro_native::as_method;

namespace {

// What the receivers got, one "name selector args" line per message.
std::vector<std::string> g_log;
// The binbuf that the "grow" and "clear" methods change, or null.
t_binbuf *g_target = nullptr;
// The lock-out flag seen by the "lockout" method.
kro_int g_lockout_seen = -1;

// The header has to stay the first member: the kernel handles the receiver as a t_object, while
// the methods below get the same address as a t_recv.
struct t_recv {
    t_object ob;       // full header
    const char *name;  // the symbol it is bound to; not owned
};

// Floats get a trailing "f" so that the log tells the types apart: the long 2 is written "2" and
// the float 1.5 is written "1.5f". Types other than long, float and symbol come out as "?".
std::string describe(const t_atom &a)
{
    char text[64];
    switch (a.a_type) {
    case A_LONG:
        std::snprintf(text, sizeof text, "%d", int(a.a_w.w_long));
        return text;
    case A_FLOAT:
        std::snprintf(text, sizeof text, "%gf", double(a.a_w.w_float));
        return text;
    case A_SYM:
        return a.a_w.w_sym->s_name;
    default:
        return "?";
    }
}

// With ac 0 the loop reads nothing, so av may then be null.
void log_message(t_recv *x, const char *selector, kro_int ac, const t_atom *av)
{
    std::string line = std::string(x->name) + " " + selector;
    for (kro_int i = 0; i < ac; i++)
        line += " " + describe(av[i]);
    g_log.push_back(line);
}

// Like the other methods here it returns its receiver, which lets a test compare the result of an
// evaluation with r1 or r2 and so learn who got the last message.
void *recv_bang(t_recv *x)
{
    log_message(x, "bang", 0, nullptr);
    return x;
}

void *recv_int(t_recv *x, kro_int n)
{
    t_atom a{A_LONG, {.w_long = n}};
    log_message(x, "int", 1, &a);
    return x;
}

// The value arrives as a double and is narrowed to fit the atom. The tests use 1.5 and 2.5, which
// a float holds exactly.
void *recv_float(t_recv *x, double f)
{
    t_atom a{A_FLOAT, {.w_float = float(f)}};
    log_message(x, "float", 1, &a);
    return x;
}

// Serves both "list" and "anything". The selector passed in s is what gets logged, so "5 6" shows
// up as "r1 list 5 6" and "foo 1" as "r1 foo 1".
void *recv_anything(t_recv *x, t_symbol *s, kro_int ac, t_atom *av)
{
    log_message(x, s->s_name, ac, av);
    return x;
}

// Appends 200 messages "; r1 tail" to g_target in one call, which moves its
// value area up.
void *recv_grow(t_recv *x, t_symbol *s, kro_int ac, t_atom *av)
{
    log_message(x, "grow", 0, nullptr);
    std::vector<t_atom> more;
    for (int i = 0; i < 200; i++) {
        more.push_back(t_atom{A_SEMI, {.w_long = 0}});
        more.push_back(t_atom{A_SYM, {.w_sym = gensym("r1")}});
        more.push_back(t_atom{A_SYM, {.w_sym = gensym("tail")}});
    }
    // Inserts 600 atoms, three for each message. g_target must be set by the test before "grow" is
    // sent.
    binbuf_insq(g_target, kro_int(more.size()), more.data(), 0, 0);
    return x;
}

void *recv_clear(t_recv *x, t_symbol *s, kro_int ac, t_atom *av)
{
    log_message(x, "clear", 0, nullptr);
    // The evaluator is still working through this binbuf when the call empties it, because the
    // message comes from the binbuf itself.
    binbuf_clear(g_target);
    return x;
}

void *recv_lockout(t_recv *x, t_symbol *s, kro_int ac, t_atom *av)
{
    // lockout_set returns the former value, so the flag can only be read by setting it; the second
    // call puts back what was found. The method writes nothing to g_log.
    g_lockout_seen = lockout_set(0);
    lockout_set(g_lockout_seen);
    return x;
}

t_class *recv_class()
{
    // Built on the first call and then shared by all receivers, so the class is made and
    // registered once for the whole run.
    static t_class *c = [] {
        t_class *k = class_new("evaltest_recv", nullptr, nullptr, sizeof(t_recv), nullptr, 0);
        class_addmethod(k, as_method(recv_bang), "bang", 0);
        class_addmethod(k, as_method(recv_int), "int", A_LONG, 0);
        class_addmethod(k, as_method(recv_float), "float", A_FLOAT, 0);
        class_addmethod(k, as_method(recv_anything), "list", A_GIMME, 0);
        class_addmethod(k, as_method(recv_anything), "anything", A_GIMME, 0);
        class_addmethod(k, as_method(recv_grow), "grow", A_GIMME, 0);
        class_addmethod(k, as_method(recv_clear), "clear", A_GIMME, 0);
        class_addmethod(k, as_method(recv_lockout), "lockout", A_GIMME, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

// Alerts shown, by their text.
std::vector<std::string> g_alerts;
// Keeps the first of the three strings, which is the one the overflow test compares.
void record_alert(const char *title, const char *text, const char *button) { g_alerts.push_back(title); }

// Two receivers bound to "r1" and "r2", unbound and freed at the end.
class EvalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        r1 = make("r1");
        r2 = make("r2");
        g_log.clear();
        g_alerts.clear();
        // Static because only its address is handed over; the table has to stay in place until
        // TearDown installs null.
        static const shellhooks_table hooks = {record_alert, nullptr, nullptr};
        shellhooks_install(&hooks);
        // Throws away console lines left by earlier tests, so that errors() reports only what the
        // current test caused.
        consolequeue_takelines();
    }
    void TearDown() override
    {
        shellhooks_install(nullptr);
        // Each symbol is unbound before its receiver is freed; otherwise "r1" would go on naming
        // freed memory in the next evaluation.
        for (t_recv *x : {r1, r2}) {
            gensym(x->name)->s_thing = nullptr;
            object_free(x);
        }
        g_target = nullptr;
    }

    // Setting s_thing is what lets "; r1" find the receiver. Only the pointer to name is kept, so
    // the string must outlive the receiver; the callers pass literals.
    static t_recv *make(const char *name)
    {
        auto *x = static_cast<t_recv *>(object_alloc(recv_class()));
        x->name = name;
        gensym(name)->s_thing = &x->ob;
        return x;
    }

    // The atoms of the text, read by the lexer.
    static std::vector<t_atom> atoms(const std::string &text)
    {
        t_binbuf *b = binbuf_new();
        // binbuf_text takes the address of the text pointer, so it is given a local copy of it.
        char *p = const_cast<char *>(text.data());
        binbuf_text(b, &p, kro_int(text.size()));
        std::vector<t_atom> out;
        kro_int index = 0, offset = 0;
        t_atom a;
        // index and offset carry the reading position from one call to the next; the first result
        // other than 0 ends the loop.
        while (binbuf_getatom(b, &index, &offset, &a) == 0)
            out.push_back(a);
        freeobject(reinterpret_cast<t_object *>(b));
        return out;
    }

    // Evaluates a flat list of atoms with aeval. Here args[0] stands for "$0" and args[1] for
    // "$1", which is why the tests begin their arguments with lng(0). Without a receiver the text
    // must name one after a semicolon.
    static void *run(const std::string &text, std::vector<t_atom> args = {}, t_object *receiver = nullptr)
    {
        std::vector<t_atom> list = atoms(text);
        return aeval(kro_int(list.size()), list.data(), kro_int(args.size()), args.data(), receiver);
    }

    // Empties the console queue and returns the lines of kind 1, dropping the rest. A second call
    // therefore gives only errors reported since the first.
    static std::vector<std::string> errors()
    {
        std::vector<std::string> texts;
        for (const t_console_line &line : consolequeue_takelines())
            if (line.kind == 1)
                texts.push_back(line.text);
        return texts;
    }

    t_recv *r1 = nullptr;
    t_recv *r2 = nullptr;
};

// A binbuf of the text, freed at the end of the test.
struct Text {
    explicit Text(const std::string &text) : b(binbuf_new())
    {
        char *p = const_cast<char *>(text.data());
        binbuf_text(b, &p, kro_int(text.size()));
    }
    ~Text()
    {
        // A test that hands its binbuf to a function that frees it sets b to null, and nothing is
        // freed here.
        if (b)
            freeobject(reinterpret_cast<t_object *>(b));
    }
    // Two copies would hold the same binbuf and free it twice.
    Text(const Text &) = delete;
    Text &operator=(const Text &) = delete;
    t_binbuf *b;  // owned
};

}  // namespace

//==============================================================================
// Receivers and messages.

TEST_F(EvalTest, SemicolonsNameReceiversAndCommasRepeatTheSameOne)
{
    // "set 3" follows a comma and goes to r1 again, while "r2 7" has no selector and turns into
    // "int". The value of the whole evaluation is that of its last message, hence r2. The same
    // text is then run as a binbuf and must give the same log.
    const std::vector<std::string> expected = {"r1 bang", "r1 set 3", "r2 int 7"};
    EXPECT_EQ(run("; r1 bang , set 3 ; r2 7"), r2);
    EXPECT_EQ(g_log, expected);

    g_log.clear();
    Text text("; r1 bang , set 3 ; r2 7");
    EXPECT_EQ(binbuf_eval(text.b, 0, nullptr, nullptr), r2);
    EXPECT_EQ(g_log, expected);
    EXPECT_TRUE(errors().empty());
}

TEST_F(EvalTest, ALeadingNumberBecomesIntFloatOrList)
{
    struct Case {
        const char *text;
        const char *sent;
    };
    // A single number selects "int" or "float" by its type. Two or more numbers make a "list" in
    // which each keeps its own type, as in "list 1.5f 2".
    const Case cases[] = {{"5", "r1 int 5"},          {"5 6", "r1 list 5 6"}, {"1.5", "r1 float 1.5f"},
                          {"1.5 2", "r1 list 1.5f 2"}, {"foo 1", "r1 foo 1"}, {"bang", "r1 bang"}};
    for (const Case &c : cases) {
        g_log.clear();
        EXPECT_EQ(run(c.text, {}, &r1->ob), r1);
        EXPECT_EQ(g_log, std::vector<std::string>{c.sent}) << c.text;
    }
}

TEST_F(EvalTest, AReceiverThatCannotBeFoundSkipsItsMessageOnly)
{
    struct Case {
        const char *text;
        std::vector<t_atom> args;
        const char *error;
    };
    // In the second case the comma does not return to the missing receiver: "r1" after it is read
    // as a new receiver name. With three arguments "$2" gives the long 5, which cannot name an
    // object, and "$3" is the first index out of range. "$1-x" is composed to "r1-x" before it is
    // looked up.
    const Case cases[] = {
        {"; nobody hello 1 ; r1 bang", {}, "nobody: no such object"},
        {"; nobody hello , r1 bang", {}, "nobody: no such object"},
        {"; $2 hello ; r1 bang", {lng(0), sym("r1"), lng(5)}, "5: not a symbol"},
        {"; $3 hello ; r1 bang", {lng(0), sym("r1"), lng(5)}, "$3: argument out of range"},
        {"; $1-x hello ; r1 bang", {lng(0), sym("r1")}, "r1-x: no such object"},
        {"; $5-x hello ; r1 bang", {lng(0), sym("r1")}, "$5-x: argument out of range"},
        {"; 7 hello ; r1 bang", {}, "7: not a symbol"},
    };
    for (const Case &c : cases) {
        g_log.clear();
        run(c.text, c.args);
        EXPECT_EQ(g_log, std::vector<std::string>{"r1 bang"}) << c.text;
        EXPECT_EQ(errors(), std::vector<std::string>{c.error}) << c.text;
    }
    // The good case: "$1" is replaced by the symbol r2, which then names the receiver.
    run("; $1 hello", {lng(0), sym("r2")});
    EXPECT_EQ(g_log.back(), "r2 hello");
}

//==============================================================================
// Arguments and placeholders.

TEST_F(EvalTest, ADollarBeyondTheArgumentsIsReportedAndSentAsItsSymbol)
{
    // Two arguments cover "$0" and "$1" only. "$7" is reported, yet the message still goes out
    // with the symbol "$7" in its place.
    run("set $1 $7", {lng(0), sym("a")}, &r1->ob);
    EXPECT_EQ(g_log, std::vector<std::string>{"r1 set a $7"});
    EXPECT_EQ(errors(), std::vector<std::string>{"\"$\" variable out of range (7)"});

    g_log.clear();
    Text text("set $1 $7");
    t_atom args[] = {lng(0), sym("a")};
    binbuf_make(text.b, 2, args, r1);  // a binbuf's messages report it without the number
    EXPECT_EQ(g_log, std::vector<std::string>{"r1 set a $7"});
    EXPECT_EQ(errors(), std::vector<std::string>{"\"$\" variable out of range"});

    g_log.clear();
    // A "$" inside a longer symbol has an error text of its own, and the symbol is sent unchanged.
    run("set $2-x", {lng(0), sym("a")}, &r1->ob);
    EXPECT_EQ(g_log, std::vector<std::string>{"r1 set $2-x"});
    EXPECT_EQ(errors(), std::vector<std::string>{"\"$\" symbol variable out of range"});
}

TEST_F(EvalTest, DollarZeroIsANewInstanceNumberForEachBinbufEval)
{
    Text text("set $0-x $1");
    t_atom arg = sym("given");
    // The single argument fills "$1", not "$0": binbuf_eval supplies "$0" itself. This differs
    // from aeval, where the caller's first argument is "$0".
    binbuf_eval(text.b, 1, &arg, r1);
    binbuf_eval(text.b, 1, &arg, r1);
    ASSERT_EQ(g_log.size(), 2u);
    // The number itself is not predictable, so the test asks only that the two lines differ and
    // that the text around the number is right.
    EXPECT_NE(g_log[0], g_log[1]);
    for (const std::string &line : g_log) {
        EXPECT_EQ(line.rfind("r1 set ", 0), 0u);
        EXPECT_NE(line.find("-x given"), std::string::npos);
    }
}

TEST_F(EvalTest, PoundPlaceholdersBecomeZeros)
{
    // "#f" and "#i" followed by a digit from 1 up become a float or long zero. "#x" has no known
    // letter and "#f0" has the digit 0, so both stay symbols.
    run("set #f1 #i3 #x #f0", {}, &r1->ob);
    EXPECT_EQ(g_log, std::vector<std::string>{"r1 set 0f 0 #x #f0"});

    struct Case {
        const char *text;
        kro_int result;
        int16_t type;
    };
    // poundcheck gets the text after the "#". "i9x" shows that what follows the digit is ignored.
    // On a result of 0 the atom keeps its symbol type.
    const Case cases[] = {{"f1", 1, A_FLOAT}, {"i9x", 1, A_LONG}, {"f0", 0, A_SYM}, {"x1", 0, A_SYM}, {"", 0, A_SYM}};
    for (const Case &c : cases) {
        t_atom a = sym("unchanged");
        EXPECT_EQ(poundcheck(c.text, &a), c.result) << c.text;
        EXPECT_EQ(a.a_type, c.type) << c.text;
    }
    // Only "#" with a single digit counts here; a second digit or a letter makes ispound answer 0.
    const t_atom pound = sym("#1"), longer = sym("#12"), other = sym("#a");
    EXPECT_EQ(ispound(&pound), 1);
    EXPECT_EQ(ispound(&longer), 0);
    EXPECT_EQ(ispound(&other), 0);
}

TEST_F(EvalTest, GetdollsymComposesTheArgumentTextAndTheRest)
{
    t_atom args[] = {lng(17), sym("foo"), t_atom{A_FLOAT, {.w_float = 1.5f}}};
    // The text passed is what follows the "$". "1bar" takes args[1], "foo", and appends "bar"; the
    // float 1.5 is written with two decimals. An index at or beyond the argument count gives null,
    // as does text without a leading digit.
    EXPECT_EQ(getdollsym(gensym("0-x"), 3, args), gensym("17-x"));
    EXPECT_EQ(getdollsym(gensym("1bar"), 3, args), gensym("foobar"));
    EXPECT_EQ(getdollsym(gensym("2"), 3, args), gensym("1.50"));
    EXPECT_EQ(getdollsym(gensym("3x"), 3, args), nullptr);
    EXPECT_EQ(getdollsym(gensym("x"), 3, args), nullptr);
    EXPECT_EQ(getdollsym(gensym("0"), 0, args), nullptr);
    // "foo" and 2000 letters would make 2003 characters; the result is cut to 1023.
    const std::string longest(2000, 'y');
    EXPECT_EQ(std::string(getdollsym(gensym(("1" + longest).c_str()), 3, args)->s_name).size(), 1023u);
}

//==============================================================================
// Errors.

TEST_F(EvalTest, AnAtomThatCannotBeSentStopsItsMessageOnly)
{
    // The list is built by hand because it holds an object pointer. The bad atom spoils "set"
    // only, and evaluation resumes after the comma with "bang".
    t_atom list[] = {sym("set"), t_atom{A_OBJ, {.w_obj = &r2->ob}}, t_atom{A_COMMA, {.w_long = 0}}, sym("bang")};
    aeval(4, list, 0, nullptr, &r1->ob);
    EXPECT_EQ(g_log, std::vector<std::string>{"r1 bang"});
    EXPECT_EQ(errors(), std::vector<std::string>{"bad argument (4)"});

    g_log.clear();
    Text text("");
    binbuf_insq(text.b, 4, list, 0, 0);
    binbuf_make(text.b, 0, nullptr, r1);
    EXPECT_EQ(g_log, std::vector<std::string>{"r1 bang"});
    EXPECT_EQ(errors(), std::vector<std::string>{"evaltest_recv: bad argument"});

    g_log.clear();
    // Here the object takes the place of the selector, so there is no message to send at all and
    // the error is a different one.
    run("$1 2", {lng(0), t_atom{A_OBJ, {.w_obj = &r2->ob}}}, &r1->ob);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(errors(), std::vector<std::string>{"badly formed message"});
}

TEST_F(EvalTest, AFullWorkingAreaAlertsAndSkipsTheMessage)
{
    Text text("; r1 set 1 2 ; r1 bang");
    // Two slots are too few for "set 1 2" but enough for "bang", so the first message is dropped
    // and the second still arrives.
    t_atom area[2];
    eval_internal(text.b->b_stuff, text.b->b_valoffset, 0, nullptr, nullptr, area, 2);
    EXPECT_EQ(g_log, std::vector<std::string>{"r1 bang"});
    EXPECT_EQ(g_alerts, std::vector<std::string>{"Message stack overflow"});

    g_log.clear();
    g_alerts.clear();
    binbuf_eval_dynamic(text.b, 0, nullptr, nullptr, 2);
    EXPECT_EQ(g_log, std::vector<std::string>{"r1 bang"});
    EXPECT_EQ(g_alerts.size(), 1u);

    g_log.clear();
    for (kro_int size : {0, 300}) {  // the used size plus 20, and a heap area
        binbuf_eval_dynamic(text.b, 0, nullptr, nullptr, size);
        EXPECT_EQ(g_log.size(), 2u) << size;
        g_log.clear();
    }

    // More atoms than the working area holds. g_alerts was not cleared since the previous
    // overflow, so this second alert brings the count to 2.
    std::vector<t_atom> long_message(5000, lng(1));
    aeval(kro_int(long_message.size()), long_message.data(), 0, nullptr, &r1->ob);
    EXPECT_TRUE(g_log.empty());
    EXPECT_EQ(g_alerts.size(), 2u);
    // The limit itself: exactly EVAL_AREA_ATOMS atoms still fit and go out as one "list" message.
    std::vector<t_atom> largest(EVAL_AREA_ATOMS, lng(1));
    aeval(kro_int(largest.size()), largest.data(), 0, nullptr, &r1->ob);
    EXPECT_EQ(g_log.size(), 1u);
}

//==============================================================================
// A binbuf changed by its own messages.

TEST_F(EvalTest, AMessageThatGrowsTheBinbufDoesNotDisturbItsEvaluation)
{
    Text text("; r1 grow ; r1 set 1 2.5 foo ; r1 bang");
    g_target = text.b;
    binbuf_eval(text.b, 0, nullptr, nullptr);
    // Three messages of the text and 200 appended ones. The appended ones run in the same
    // evaluation, at log positions 3 to 202, and the original second and third messages keep their
    // values although the value area has moved.
    ASSERT_EQ(g_log.size(), 203u);
    EXPECT_EQ(g_log[1], "r1 set 1 2.5f foo");
    EXPECT_EQ(g_log[2], "r1 bang");
    EXPECT_EQ(g_log[202], "r1 tail");
}

TEST_F(EvalTest, AMessageThatEmptiesTheBinbufEndsItsEvaluation)
{
    Text text("; r1 clear ; r1 set 1 2.5 foo ; r1 bang");
    g_target = text.b;
    binbuf_eval(text.b, 0, nullptr, nullptr);
    // The evaluator must notice that the atoms are gone: neither "set" nor "bang" may be sent from
    // the emptied binbuf.
    EXPECT_EQ(g_log, std::vector<std::string>{"r1 clear"});
}

//==============================================================================
// The binbuf entry points.

TEST_F(EvalTest, TheShortEntryPointsPlaceTheirValuesFromSlotZero)
{
    Text text("; r1 set $1");
    // fixfix places 3 in "$0" and 4 in "$1", so "set 4" is sent. The int and float calls fill "$0"
    // alone and bang fills nothing, so in those three "$1" is out of range and sent as its symbol.
    binbuf_fixfix(text.b, 3, 4);
    binbuf_int(text.b, 5);
    binbuf_float(text.b, 2.5);
    binbuf_bang(text.b);
    EXPECT_EQ(g_log, (std::vector<std::string>{"r1 set 4", "r1 set $1", "r1 set $1", "r1 set $1"}));
    // Drops the out-of-range errors that the last three calls report.
    consolequeue_takelines();
}

TEST_F(EvalTest, MakeRaisesTheLockOutFlagMeanwhile)
{
    const kro_int before = lockout_set(0);
    lockout_set(before);
    Text text("; r1 lockout");
    binbuf_make(text.b, 0, nullptr, nullptr);
    EXPECT_EQ(g_lockout_seen, 1);
    // Setting the flag to before also returns its present value, which shows that binbuf_make put
    // it back.
    EXPECT_EQ(lockout_set(before), before);
}

TEST_F(EvalTest, LoadevalMakesTablesAndEvaluatesEverythingElse)
{
    // A text that starts with "table" sends no message and the call returns null, unlike the
    // ordinary messages below.
    Text table("table 1 2 3");
    EXPECT_EQ(binbuf_loadeval(table.b, 0, nullptr, nullptr), nullptr);
    EXPECT_TRUE(g_log.empty());

    Text messages("; r1 bang");
    EXPECT_EQ(binbuf_loadeval(messages.b, 0, nullptr, nullptr), r1);
    EXPECT_EQ(g_log, std::vector<std::string>{"r1 bang"});
}

TEST_F(EvalTest, BinloadEvaluatesAndFreesTheBinbuf)
{
    const kro_int before = lockout_set(0);
    lockout_set(before);
    Text text("; r1 lockout ; r2 bang");
    // The result is that of the last message, r2. The log holds only "r2 bang" because the
    // "lockout" method does not log.
    EXPECT_EQ(binbuf_binload(text.b, "doc", 0, nullptr), r2);
    text.b = nullptr;  // freed by the load
    EXPECT_EQ(g_lockout_seen, 1);
    EXPECT_EQ(g_log, std::vector<std::string>{"r2 bang"});
    EXPECT_EQ(lockout_set(before), before);
}

TEST_F(EvalTest, VfunCallsTheFunctionWithTheFormatsAtoms)
{
    struct Seen {
        void *x, *arg;
        std::string atoms;
    };
    // Static because the function below must not capture anything: only a lambda without captures
    // converts to a plain function pointer.
    static Seen seen;
    auto fn = [](void *x, void *arg, kro_int ac, t_atom *av) -> void * {
        seen.x = x;
        seen.arg = arg;
        for (kro_int i = 0; i < ac; i++)
            seen.atoms += describe(av[i]) + " ";
        return arg;
    };
    int object = 0, arg = 0;
    // Four format letters go with three values and three atoms: "l" takes 3, "s" the symbol and
    // "f" 0.5, while "q" takes no value and adds no atom.
    void *result = vfun(&object, kro_native::fn_cast<method>(+fn), &arg, "lsqf", 3, gensym("s"), 0.5);
    EXPECT_EQ(result, &arg);
    EXPECT_EQ(seen.x, &object);
    EXPECT_EQ(seen.atoms, "3 s 0.5f ");
}

}  // namespace
}  // namespace eval_test
