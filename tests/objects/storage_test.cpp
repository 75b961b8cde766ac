// storage_test.cpp - number storage and data objects made by name through the
// registry: what each sends for a script of messages, outlet order, creation
// arguments and their errors.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/dispatch.h"
#include "kro/inlet.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/made.h"
#include "kernel/classic_internal.h"

using kro_native::as_method;
using kro_test::flt;
using kro_test::lng;
using kro_test::sym;

namespace {

// A sink that writes every message it gets as "<outlet index>:<message>".
struct t_storage_sink {
    t_object s_ob;             // header
    int index;                 // the outlet it listens to, from the left
    void (*before)(t_storage_sink *);  // called before an int is recorded, or null
};

std::vector<std::string> g_storage_got;  // what the sinks got, oldest first; main thread

void storage_record(t_storage_sink *x, const std::string &what) { g_storage_got.push_back(std::to_string(x->index) + ":" + what); }

void *storage_sink_bang(t_storage_sink *x) { return storage_record(x, "bang"), nullptr; }

void *storage_sink_int(t_storage_sink *x, kro_int n)
{
    if (x->before)
        x->before(x);
    return storage_record(x, std::to_string(n)), nullptr;
}

void *storage_sink_float(t_storage_sink *x, double f)
{
    char text[64];
    std::snprintf(text, sizeof text, "%gf", f);
    return storage_record(x, text), nullptr;
}

t_messlist *s_storage_sink_class = nullptr;  // class variable of the sink

void c_storage_sink(void)
{
    c_new(gensym("storage_test_sink"), nullptr, sizeof(t_storage_sink), 0, 0);
    addbang(as_method(storage_sink_bang));
    addint(as_method(storage_sink_int));
    addfloat(as_method(storage_sink_float));
}

// One message of a script: to inlet `inlet` (0 the object's own).
struct script_step {
    int inlet;                  // inlet from the left
    const char *selector;       // message name
    std::vector<t_atom> atoms;  // its atoms
};

script_step in(int inlet, kro_int n) { return {inlet, "int", {lng(n)}}; }
script_step fin(int inlet, double f) { return {inlet, "float", {flt(f)}}; }
script_step msg(const char *selector, std::vector<t_atom> atoms = {}) { return {0, selector, atoms}; }

using strings = std::vector<std::string>;

class Storage : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test::console_texts();
        g_storage_got.clear();
    }

    void TearDown() override
    {
        for (t_object *x : made_)
            freeobject(x);
        for (t_object *s : sinks_)
            freeobject(s);
        kro_test::console_texts();
    }

    // The object "name args" made through the registry with a sink on every
    // outlet; null when none was made.
    t_object *make(const char *name, std::vector<t_atom> args = {})
    {
        t_object *x = kro_test::new_by_name(name, std::move(args));
        if (!x)
            return nullptr;
        made_.push_back(x);
        for (kro_int i = 0; i < outlet_count(x); i++) {
            auto *s = static_cast<t_storage_sink *>(obj_new(&s_storage_sink_class, as_method(c_storage_sink)));
            s->index = int(i);
            sinks_.push_back(&s->s_ob);
            EXPECT_EQ(outlet_add(outlet_nth(x, i), &s->s_ob), 0);
        }
        return x;
    }

    // Runs the script on x and gives what its outlets sent.
    strings run(t_object *x, std::vector<script_step> script)
    {
        g_storage_got.clear();
        for (script_step &s : script) {
            auto *to = s.inlet == 0 ? x : static_cast<t_object *>(inlet_nth(x, s.inlet));
            typedmess(to, gensym(s.selector), kro_int(s.atoms.size()), s.atoms.data());
        }
        strings got = g_storage_got;
        g_storage_got.clear();
        return got;
    }

    // Makes "name args", runs the script and gives what was sent.
    strings sent(const char *name, std::vector<t_atom> args, std::vector<script_step> script)
    {
        t_object *x = make(name, args);
        EXPECT_NE(x, nullptr) << name;
        return x ? run(x, script) : strings{"no object"};
    }

    std::vector<t_object *> made_;
    std::vector<t_object *> sinks_;
};

}  // namespace

TEST_F(Storage, EachObjectSendsWhatItsScriptAsksFor)
{
    struct Case {
        const char *name;
        std::vector<t_atom> args;
        std::vector<script_step> script;
        strings out;
    } cases[] = {
        // int and float: the left inlet stores and sends, the right one and "set" only store
        {"i", {flt(3.7)}, {msg("bang")}, {"0:3"}},
        {"int", {}, {fin(0, 3.9), fin(0, -3.9)}, {"0:3", "0:-3"}},
        {"int", {}, {in(1, 4), msg("bang"), msg("set", {lng(6)}), msg("bang")}, {"0:4", "0:6"}},
        {"f", {lng(3)}, {msg("bang"), in(0, 2), fin(1, 0.5), msg("bang")}, {"0:3f", "0:2f", "0:0.5f"}},
        // accum: add, multiply, round half away from zero
        {"accum", {lng(2)}, {fin(2, 0.5), msg("bang")}, {"0:1"}},
        {"accum", {lng(-2)}, {fin(2, 0.5), msg("bang")}, {"0:-1"}},
        {"accum", {lng(16777217)}, {msg("bang")}, {"0:16777216"}},
        {"accum", {}, {in(1, 3), in(1, 4), fin(1, 2.9), msg("bang"), in(0, 10)}, {"0:9", "0:10"}},
        {"accum", {flt(1.5)}, {fin(1, 1.0), fin(2, 2.0), msg("bang")}, {"0:5f"}},
        // bag: removes by default; keeps one of each unless made with a symbol
        {"bag", {}, {in(0, 5), msg("bang")}, {}},
        {"bag", {}, {in(1, 1), in(0, 5), in(0, 7), in(0, 5), msg("bang"), msg("cut"), msg("length")},
         {"0:7", "0:5", "0:5", "0:1"}},
        {"bag", {sym("dups")}, {in(1, 1), in(0, 5), in(0, 6), in(0, 5), in(1, 0), in(0, 5), msg("bang")},
         {"0:6", "0:5"}},
        // change: transitions from the right first, modes "+" and "-"
        {"change", {}, {in(0, 0), in(0, 3)}, {"1:1", "0:3"}},
        {"change", {sym("+")}, {in(0, 3), in(0, 5), in(0, 2)}, {"1:1", "0:1", "0:1"}},
        {"change", {sym("-")}, {in(0, 5), in(0, 2), in(0, 0)}, {"1:1", "0:-1", "2:1", "0:-1"}},
        {"change", {}, {in(0, 2), fin(0, 2.5)}, {"1:1", "0:2"}},
        {"change", {}, {in(0, 16777216), in(0, 16777217)}, {"1:1", "0:16777216"}},
        {"change", {lng(5)}, {msg("set", {lng(0)}), in(0, 3)}, {"0:3"}},
        {"change", {flt(0.5)}, {fin(0, 0.0), fin(0, 0.25)}, {"2:1", "0:0f", "1:1", "0:0.25f"}},
        // swap and fswap: the left value leaves by the right outlet, first
        {"swap", {flt(2.5)}, {in(0, 3)}, {"1:3", "0:2.5f"}},
        {"swap", {}, {in(1, 7), fin(0, 1.9)}, {"1:1", "0:7"}},
        {"fswap", {lng(4)}, {fin(0, 1.5), msg("bang")}, {"1:1.5f", "0:4", "1:1.5f", "0:4"}},
        // random with range 1 always gives 0
        {"random", {lng(1), lng(7)}, {msg("bang"), msg("bang")}, {"0:0", "0:0"}},
        // abs: int mode wraps, float mode keeps floats
        {"abs", {}, {in(0, INT_MIN), in(0, -4), fin(0, -2.7)}, {"0:-2147483648", "0:4", "0:2"}},
        {"abs", {flt(0.0)}, {in(0, -4), fin(0, -2.5), fin(0, -0.0)}, {"0:4f", "0:2.5f", "0:0f"}},
        // bangbang: one bang per outlet, from the right
        {"b", {lng(3)}, {in(0, 9), msg("whatever")}, {"2:bang", "1:bang", "0:bang", "2:bang", "1:bang", "0:bang"}},
    };
    for (Case &c : cases)
        EXPECT_EQ(sent(c.name, c.args, c.script), c.out) << c.name << " (case " << (&c - cases) << ")";
    EXPECT_EQ(kro_test::console_texts(), strings{});
}

TEST_F(Storage, BangbangClampsItsOutletsAndSwapWarnsOfExtraArguments)
{
    EXPECT_EQ(outlet_count(make("bangbang", {lng(50)})), 40);
    EXPECT_EQ(outlet_count(make("bangbang", {lng(0)})), 2);
    EXPECT_NE(make("swap", {lng(1), lng(2)}), nullptr);
    EXPECT_EQ(kro_test::console_texts(), strings{"swap: too many arguments"});
}

TEST_F(Storage, BadCreationArgumentsMakeNoObject)
{
    EXPECT_EQ(make("accum", {sym("x")}), nullptr);
    EXPECT_EQ(kro_test::console_texts(), strings{"accum: bad input arg"});
    EXPECT_EQ(make("bag", {lng(3)}), nullptr);
    EXPECT_EQ(kro_test::console_texts().size(), 1u);
}

TEST_F(Storage, SendPassesTheValueToTheObjectBoundToTheName)
{
    t_object *target = make("int", {});
    gensym("st_target")->s_thing = target;
    t_object *i = make("int", {lng(8)});
    t_object *f = make("float", {flt(1.5)});
    t_object *bag = make("bag", {});
    run(bag, {in(1, 1), in(0, 4), in(0, 6)});

    EXPECT_EQ(run(i, {msg("send", {sym("st_target")}), msg("send", {sym("st_target"), lng(9)})}),
              (strings{"0:8", "0:9"}));
    EXPECT_EQ(run(f, {msg("send", {sym("st_target"), lng(16777217)})}), strings{"0:16777216"});
    EXPECT_EQ(run(bag, {msg("send", {sym("st_target")}), msg("send", {sym("st_target"), sym("length")})}),
              (strings{"0:6", "0:4", "0:2"}));
    EXPECT_TRUE(run(i, {msg("send", {sym("st_nobody")})}).empty());
    kro_test::console_texts();
    run(i, {msg("send", {lng(3)}), msg("send")});
    EXPECT_EQ(kro_test::console_texts(),
              (strings{"missing or incorrect arguments to send", "missing or incorrect arguments to send"}));
    gensym("st_target")->s_thing = nullptr;
}

// Clears the bag of the test below from inside its dump.
t_object *g_dumping_bag = nullptr;
void clear_the_bag(t_storage_sink *) { typedmess(g_dumping_bag, gensym("clear"), 0, nullptr); }

TEST_F(Storage, ABagDumpSurvivesAReceiverThatClearsTheBag)
{
    g_dumping_bag = make("bag", {sym("dups")});
    run(g_dumping_bag, {in(1, 1), in(0, 1), in(0, 2), in(0, 3)});
    reinterpret_cast<t_storage_sink *>(sinks_.back())->before = clear_the_bag;
    EXPECT_EQ(run(g_dumping_bag, {msg("bang")}), (strings{"0:3", "0:2", "0:1"}));
    reinterpret_cast<t_storage_sink *>(sinks_.back())->before = nullptr;
    EXPECT_TRUE(run(g_dumping_bag, {msg("bang")}).empty());
}

TEST_F(Storage, AssistanceTextsAreGivenFromTheLeft)
{
    struct Case {
        const char *name;
        std::vector<t_atom> args;
        kro_int kind, index;
        const char *text;
    } cases[] = {
        {"int", {}, 1, 1, " Set Value Without Output"},
        {"accum", {}, 1, 2, " Multiplies Current Value by Input"},
        {"change", {}, 2, 2, " 1 for Logical Transition from Non-Zero to 0"},
        {"swap", {}, 2, 0, " Value From Right Inlet"},
        {"bangbang", {lng(3)}, 2, 2, "First bang Output"},
        {"bangbang", {lng(3)}, 2, 1, "bang Output After Right Outlet"},
        {"bangbang", {lng(3)}, 2, 0, "Last bang Output"},
    };
    for (Case &c : cases) {
        t_object *x = make(c.name, c.args);
        char text[256] = "unset";
        method fn = zgetfn(x, gensym("assist"));
        ASSERT_NE(fn, nullptr) << c.name;
        kro_native::fn_cast<void *(*)(t_object *, void *, kro_int, kro_int, char *)>(fn)(x, nullptr, c.kind,
                                                                                        c.index, text);
        EXPECT_STREQ(text, c.text) << c.name;
    }
}
