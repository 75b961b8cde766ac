// namedmess_test.cpp - send, receive and value made by name through the
// registry: fan-out order, re-targeting, the shared value and its life,
// name clashes and preset capture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/binbuf.h"
#include "kro/classic.h"
#include "kro/dispatch.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "objects/namedmess.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/made.h"
#include "kernel/classic_internal.h"

using kro_native::as_method;
using kro_test::flt;
using kro_test::lng;
using kro_test::sym;

namespace {

// A sink that writes every message it gets as "<tag>:<message text>".
struct t_named_sink {
    t_object s_ob;                // header
    const char *tag;              // static text naming the sink in the record
    void (*before)(t_named_sink *);     // called before a list or message is recorded, or null
    kro_int preset_atoms;         // atoms of the message "preset" appends to "_preset" (0: none)
};

std::vector<std::string> g_named_got;  // what the sinks got, oldest first; main thread
kro_int g_last_count = 0;         // atoms of the last list or message a sink got

// Builds the selector followed by each atom after a space. Symbols appear bare and other atoms as
// describe() gives them, so "list" with 1 and 2 becomes "list long:1 long:2", and "symbol" with a
// becomes "symbol a".
std::string text_of(t_symbol *s, kro_int ac, const t_atom *av)
{
    std::string t = s->s_name;
    for (kro_int i = 0; i < ac; i++) {
        const t_atom &a = av[i];
        t += " ";
        t += a.a_type == A_SYM ? a.a_w.w_sym->s_name : kro_test::describe(a);
    }
    return t;
}

void named_record(t_named_sink *x, const std::string &what) { g_named_got.push_back(std::string(x->tag) + ":" + what); }
// The comma expression records first and then yields null as the method's result; the other
// recording methods do the same.
void *named_sink_bang(t_named_sink *x) { return named_record(x, "bang"), nullptr; }
void *named_sink_int(t_named_sink *x, kro_int n) { return named_record(x, "int " + std::to_string(n)), nullptr; }
void *named_sink_float(t_named_sink *x, double f)
{
    // Going through an atom gives "float float:2.5", whereas named_sink_int writes its number
    // without a type, as in "int 7".
    t_atom a = flt(f);
    return named_record(x, text_of(ps_float, 1, &a)), nullptr;
}

void *named_sink_any(t_named_sink *x, t_symbol *s, kro_int ac, t_atom *av)
{
    // The hook must run before av is read: a sender that let its atoms be freed by the hook would
    // then show up as a wrong record.
    if (x->before)
        x->before(x);
    g_last_count = ac;
    return named_record(x, text_of(s, ac, av)), nullptr;
}

// "preset": appends one message of preset_atoms atoms (the sink, its class
// name, then 9s) to the binbuf bound to "_preset".
void *named_sink_preset(t_named_sink *x)
{
    // msg[0] and msg[1] are written unconditionally below, so a smaller count has to leave here.
    if (x->preset_atoms < 2)
        return nullptr;
    std::vector<t_atom> msg(size_t(x->preset_atoms), lng(9));
    // The message names the sink itself. The preset test later finds the send object and "send" in
    // these two places instead.
    msg[0] = kro_test::obj(&x->s_ob);
    msg[1] = sym("namedmess_test_sink");
    // The symbol holds the binbuf under an object pointer type, so it is cast back. A test must
    // bind "_preset" before it sends "preset".
    binbuf_insert(reinterpret_cast<t_binbuf *>(gensym("_preset")->s_thing), nullptr, x->preset_atoms, msg.data());
    return nullptr;
}

t_messlist *s_named_sink_class = nullptr;  // class variable of the sink

void c_named_sink(void)
{
    c_new(gensym("namedmess_test_sink"), nullptr, sizeof(t_named_sink), 0, 0);
    addbang(as_method(named_sink_bang));
    addint(as_method(named_sink_int));
    addfloat(as_method(named_sink_float));
    // Lists and all selectors without a method of their own share one function; A_GIMME hands it
    // the selector, which text_of needs.
    addmess(as_method(named_sink_any), "list", A_GIMME, 0);
    addmess(as_method(named_sink_any), "anything", A_GIMME, 0);
    addmess(as_method(named_sink_preset), "preset", 0);
}

class NamedMessages : public kro_test::MadeObjects {
protected:
    void SetUp() override
    {
        MadeObjects::SetUp();
        // The record is global and outlives a fixture, so messages left by an earlier test must be
        // removed.
        g_named_got.clear();
    }

    // A sink tagged tag, connected to x's outlet.
    t_named_sink *listen(t_object *x, const char *tag)
    {
        auto *s = static_cast<t_named_sink *>(obj_new(&s_named_sink_class, as_method(c_named_sink)));
        // Only the tag is set here. Tests that want the hook or preset atoms set them on the
        // returned sink.
        s->tag = tag;
        made_.insert(made_.begin(), &s->s_ob);  // freed after the objects that send to it
        EXPECT_EQ(outlet_add(outlet_nth(x, 0), &s->s_ob), 0);
        return s;
    }

    // Copies the record and empties it, so each call gives only what arrived since the previous
    // one, in order of arrival.
    std::vector<std::string> taken()
    {
        std::vector<std::string> got = g_named_got;
        g_named_got.clear();
        return got;
    }
};

using strings = std::vector<std::string>;

}  // namespace

TEST_F(NamedMessages, ASendReachesTheReceiveMadeLastFirst)
{
    t_object *a = make("r", {sym("nm_foo")});
    t_object *b = make("receive", {sym("nm_foo")});
    t_object *s = make("s", {sym("nm_foo")});
    ASSERT_TRUE(a && b && s);
    listen(a, "A");
    listen(b, "B");
    t_atom one = lng(1);
    typedmess(s, ps_int, 1, &one);
    // b was made after a, so its sink hears the message first. The order of the strings is part of
    // the check.
    EXPECT_EQ(taken(), (strings{"B:int 1", "A:int 1"}));
}

TEST_F(NamedMessages, SetWithTheSameNameChangesNothingAndRetargetingMovesTheReceiveFirst)
{
    t_object *a = make("r", {sym("nm_set")});
    t_object *b = make("r", {sym("nm_set")});
    t_object *s = make("s", {sym("nm_set")});
    listen(a, "A");
    listen(b, "B");
    t_atom foo = sym("nm_set"), bar = sym("nm_bar");
    // a already listens to this name, so its place must not change: B, the later made, still comes
    // first.
    typedmess(a, ps_set, 1, &foo);
    typedmess(s, ps_bang, 0, nullptr);
    EXPECT_EQ(taken(), (strings{"B:bang", "A:bang"}));
    // Leaving for nm_bar and coming back makes a the newest receive of nm_set, which puts A ahead
    // of B.
    typedmess(a, ps_set, 1, &bar);
    typedmess(a, ps_set, 1, &foo);
    typedmess(s, ps_bang, 0, nullptr);
    EXPECT_EQ(taken(), (strings{"A:bang", "B:bang"}));
}

TEST_F(NamedMessages, AReceiveSetToNothingIsDetachedAndTheLastUserFreesTheHub)
{
    t_object *r = make("r", {sym("nm_alone")});
    ASSERT_NE(through_lookup(gensym("nm_alone")), nullptr);
    // A "set" without arguments takes r off its name. r was the only user, so the symbol ends up
    // bound to nothing although r itself still exists.
    typedmess(r, ps_set, 0, nullptr);
    EXPECT_EQ(gensym("nm_alone")->s_thing, nullptr);
}

TEST_F(NamedMessages, AMessageToTheObjectBoundToTheNameReachesEveryReceive)
{
    t_object *r = make("r", {sym("nm_bound")});
    listen(r, "R");
    t_atom five = lng(5);
    // No send object is involved: the message goes straight to whatever the symbol is bound to.
    typedmess(gensym("nm_bound")->s_thing, ps_int, 1, &five);
    EXPECT_EQ(taken(), strings{"R:int 5"});
}

TEST_F(NamedMessages, AValueSharesItsValueAndLosesItWithItsLastUser)
{
    t_object *v1 = make("v", {sym("nm_val"), lng(1), lng(2), lng(3)});
    t_object *v2 = make("value", {sym("nm_val")});
    ASSERT_TRUE(v1 && v2);
    listen(v2, "V");
    // v2 was made with a name only, so the three numbers it outputs can only come from what v1
    // stored.
    typedmess(v2, ps_bang, 0, nullptr);
    EXPECT_EQ(taken(), strings{"V:list long:1 long:2 long:3"});

    // Both users have to go before the name is unbound. v3, made afterwards under the same name,
    // then starts empty and a bang draws no output.
    drop(v1);
    drop(v2);
    EXPECT_EQ(gensym("nm_val")->s_thing, nullptr);
    t_object *v3 = make("v", {sym("nm_val")});
    listen(v3, "V");
    typedmess(v3, ps_bang, 0, nullptr);
    EXPECT_TRUE(taken().empty());
}

TEST_F(NamedMessages, AValueOutputsWhatItStoredAsTheMessageItSpells)
{
    // Each row is a message sent to the value, with the text its sink should record after a bang.
    // The "set" row shows that a value stores that message like any other, whereas a receive takes
    // it as a change of name.
    struct Case {
        const char *selector;
        std::vector<t_atom> atoms;
        std::string out;
    } cases[] = {
        {"float", {flt(2.5)}, "V:float float:2.5"},
        {"symbol", {sym("a")}, "V:symbol a"},
        {"hello", {lng(1)}, "V:hello long:1"},
        {"set", {lng(5)}, "V:set long:5"},
        {"list", {lng(1), lng(2)}, "V:list long:1 long:2"},
    };
    t_object *v = make("v", {sym("nm_kinds")});
    listen(v, "V");
    typedmess(v, ps_bang, 0, nullptr);
    EXPECT_TRUE(taken().empty()) << "an empty value outputs nothing";
    for (Case &c : cases) {
        // Every row replaces what the row before it stored, so one object serves them all.
        typedmess(v, gensym(c.selector), kro_int(c.atoms.size()), c.atoms.data());
        typedmess(v, ps_bang, 0, nullptr);
        EXPECT_EQ(taken(), strings{c.out}) << c.selector;
    }
}

TEST_F(NamedMessages, AValueLongerThanAMessageCanCarryIsCutAndSaysSo)
{
    t_object *v = make("v", {sym("nm_long")});
    listen(v, "V");
    // 40000 atoms are 7233 more than the 32767 that are kept.
    std::vector<t_atom> many(40000, lng(1));
    typedmess(v, ps_list, kro_int(many.size()), many.data());
    // The console line is checked before the bang, so the cut is reported when the value is
    // stored, not when it is output.
    EXPECT_EQ(kro_test::console_texts(), strings{"value nm_long: more than 32767 atoms, the rest is dropped"});
    typedmess(v, ps_bang, 0, nullptr);
    EXPECT_EQ(taken().size(), 1u);
    EXPECT_EQ(g_last_count, 32767);
}

// Stores the shorter value 7 into the value of "nm_loop", freeing the old one.
t_object *g_loop_value = nullptr;
// Runs as a sink's before hook, thus while the value is in the middle of its output. It ignores
// the sink and reaches the value through g_loop_value.
void store_seven(t_named_sink *)
{
    t_atom seven = lng(7);
    typedmess(g_loop_value, ps_int, 1, &seven);
}

TEST_F(NamedMessages, AValueOutputStaysIntactWhenAReceiverStoresANewValueMeanwhile)
{
    g_loop_value = make("v", {sym("nm_loop"), lng(1), lng(2), lng(3)});
    listen(g_loop_value, "V")->before = store_seven;
    typedmess(g_loop_value, ps_bang, 0, nullptr);
    // By the time the sink reads its atoms the stored value is already 7, yet the output under way
    // must still show the old three.
    EXPECT_EQ(taken(), strings{"V:list long:1 long:2 long:3"});
    typedmess(g_loop_value, ps_bang, 0, nullptr);
    // The int goes to named_sink_int, which does not call the hook, so nothing is stored during
    // this second output.
    EXPECT_EQ(taken(), strings{"V:int 7"});
}

TEST_F(NamedMessages, ANameBoundToAnotherObjectMakesNoObjectAndSaysItAlreadyExists)
{
    t_binbuf *other = binbuf_new();
    // A binbuf serves as the foreign object: it is neither a receive hub nor a value, so all three
    // classes must refuse the name.
    gensym("nm_taken")->s_thing = reinterpret_cast<t_object *>(other);
    EXPECT_EQ(make("r", {sym("nm_taken")}), nullptr);
    EXPECT_EQ(make("s", {sym("nm_taken")}), nullptr);
    EXPECT_EQ(make("v", {sym("nm_taken")}), nullptr);
    // A number in place of the name is refused for another reason, hence the different last line
    // below.
    EXPECT_EQ(make("v", {lng(3)}), nullptr);
    EXPECT_EQ(kro_test::console_texts(), (strings{"nm_taken: already exists", "nm_taken: already exists",
                                                  "value: nm_taken: already exists",
                                                  "value: new: missing or bad arguments"}));
    // Unbound before the binbuf is freed, so the symbol does not keep a dangling pointer.
    gensym("nm_taken")->s_thing = nullptr;
    freeobject(reinterpret_cast<t_object *>(other));
}

TEST_F(NamedMessages, SendWithoutANameMakesNoObjectAndDrawsTheMissingArgumentsError)
{
    EXPECT_EQ(make("send"), nullptr);
    strings lines = kro_test::console_texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("missing arguments for message \"send\""), std::string::npos) << lines[0];
}

TEST_F(NamedMessages, PresetCaptureKeepsEveryAtomOfALongMessageAddressedToTheSend)
{
    t_object *r = make("r", {sym("nm_preset")});
    t_object *s = make("s", {sym("nm_preset")});
    // "preset" travels from s through r to this sink, which then appends 300 atoms to the binbuf.
    listen(r, "R")->preset_atoms = 300;
    t_binbuf *presets = binbuf_new();
    gensym("_preset")->s_thing = reinterpret_cast<t_object *>(presets);
    typedmess(s, gensym("preset"), 0, nullptr);
    // Whatever happens to the binding during the capture, the same binbuf must be bound again
    // afterwards.
    EXPECT_EQ(gensym("_preset")->s_thing, reinterpret_cast<t_object *>(presets));

    std::vector<t_atom> got;
    kro_int type = 0, value = 0;
    t_atom a;
    while (binbuf_getatom(presets, &type, &value, &a) == 0)
        got.push_back(a);
    ASSERT_EQ(got.size(), 301u);  // 300 atoms and the semicolon
    EXPECT_EQ(got[0].a_type, A_OBJ);
    // The sink wrote itself here, but the captured message has to address the send it came
    // through.
    EXPECT_EQ(got[0].a_w.w_obj, s);
    EXPECT_EQ(got[1].a_w.w_sym, gensym("send"));
    // Index 299 is the last of the 300 atoms, so a 9 here shows that the end of the message
    // survived the rewriting.
    EXPECT_EQ(got[299].a_w.w_long, 9);
    EXPECT_EQ(got[300].a_type, A_SEMI);
    gensym("_preset")->s_thing = nullptr;
    freeobject(reinterpret_cast<t_object *>(presets));
}
