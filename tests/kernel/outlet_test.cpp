// outlet_test.cpp - outlets, inlets and connections: making them, connecting
// with the type and duplicate checks, sending through them, the list rule,
// substitution, and what happens when the stack runs out.
#include "kro/outlet.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/inlet.h"
#include "kernel/outlet_record.h"
#include "kernel/shellhooks.h"
#include "kernel/sysexception_internal.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/inlet.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/sched.h"
#include "kro/symbol.h"
#include "support/atoms.h"
#include "support/console.h"
#include "kernel/outlet_internal.h"
#include "kernel/sched_internal.h"
#include "kernel/inlet_internal.h"

namespace outlet_test {
namespace {

using kro_test::console_texts;

namespace {

using kro_native::as_method;

// What the probes heard, in order ("<name> <selector> <value>").
std::vector<std::string> g_heard;

void hear(const char *name, const char *what, const std::string &value = "")
{
    // An empty value adds no trailing space, so a bang is logged as "A bang" and an int as "A int
    // 7". The tests compare these lines exactly.
    g_heard.push_back(std::string(name) + " " + what + (value.empty() ? "" : " " + value));
}

std::string num(double f)
{
    char text[32];
    // %g drops trailing zeros, so 3.0 is logged as "3" and 2.5 as "2.5".
    std::snprintf(text, sizeof text, "%g", f);
    return text;
}

// A test object: it logs what arrives and, when asked, passes ints on or
// runs a hook inside its int method.
struct t_probe {
    // Comes first, so a t_probe and its t_object share one address. The ob() helpers and
    // object_alloc's result depend on this.
    t_object ob;                      // full header
    // Just the pointer is kept, so the text must live as long as the probe: a literal or a
    // symbol's name, not a temporary string.
    const char *name;                 // name in the log; not owned
    t_outlet *out;                    // its outlet, or null
    bool relay;                       // pass every int on through out (adding 1)
    void (*on_int)(t_probe *, kro_int);  // run inside the int method, or null
};

// The order is fixed: log, then hook, then relay. A probe's own line therefore stands before
// anything its hook or its outlet causes further down, and the log reads in the order of delivery.
void *probe_int(t_probe *x, kro_int n)
{
    hear(x->name, "int", std::to_string(n));
    if (x->on_int)
        x->on_int(x, n);
    // With relay set, out must not be null. Adding 1 shows how many relays a value has passed: 1
    // sent to A reaches the probe behind it as 2.
    if (x->relay)
        outlet_int(x->out, n + 1);
    return nullptr;
}
// The comma operator logs first and then yields the null that a method returns. The one-line
// methods below do the same.
void *probe_float(t_probe *x, double f) { return hear(x->name, "float", num(f)), nullptr; }
void *probe_bang(t_probe *x) { return hear(x->name, "bang"), nullptr; }
void *probe_in1(t_probe *x, kro_int n) { return hear(x->name, "in1", std::to_string(n)), nullptr; }
void *probe_in2(t_probe *x, kro_int n) { return hear(x->name, "in2", std::to_string(n)), nullptr; }
void *probe_ft1(t_probe *x, double f) { return hear(x->name, "ft1", num(f)), nullptr; }
void *probe_foo(t_probe *x, t_symbol *s, kro_int ac, t_atom *av)
{
    return hear(x->name, s->s_name, std::to_string(ac)), nullptr;
}
void *probe_list(t_probe *x, t_symbol *s, kro_int ac, t_atom *av)
{
    return hear(x->name, "list", std::to_string(ac)), nullptr;
}
void *probe_anything(t_probe *x, t_symbol *s, kro_int ac, t_atom *av)
{
    return hear(x->name, "anything", s->s_name), nullptr;
}
// A watcher's "monitor" (native call from dll_notify).
void *probe_monitor(t_probe *x, t_symbol *s, kro_word ac, t_atom *av)
{
    // The line starts with the watched message's selector, followed by its atoms.
    std::string value = s->s_name;
    // Only longs are printed by value; an atom of another type becomes "?". A watched 7 is logged
    // as "int 7", a watched 2.5 as "float ?", and a bang as "bang ?", since it arrives with one
    // atom that is not a long.
    for (kro_word i = 0; i < ac; i++)
        value += " " + (av[i].a_type == A_LONG ? std::to_string(av[i].a_w.w_long) : std::string("?"));
    return hear(x->name, "monitor", value), nullptr;
}

// "otest_probe": int, float, bang, in1, in2, ft1, foo, monitor; no list.
// "otest_lister": the same with "list" and "anything". "otest_mute": bang only.
t_class *probe_class(const char *name)
{
    t_class *c = class_new(name, nullptr, nullptr, sizeof(t_probe), nullptr, 0);
    class_addmethod(c, as_method(probe_bang), "bang", 0);
    // The mute class stops at bang, which gives the tests a receiver that an int outlet refuses
    // and that cannot answer a looked-up int or float.
    if (std::string(name) != "otest_mute") {
        class_addmethod(c, as_method(probe_int), "int", A_LONG, 0);
        class_addmethod(c, as_method(probe_float), "float", A_FLOAT, 0);
        class_addmethod(c, as_method(probe_in1), "in1", A_LONG, 0);
        class_addmethod(c, as_method(probe_in2), "in2", A_LONG, 0);
        class_addmethod(c, as_method(probe_ft1), "ft1", A_FLOAT, 0);
        class_addmethod(c, as_method(probe_foo), "foo", A_GIMME, 0);
        class_addmethod(c, as_method(probe_monitor), "monitor", A_CANT, 0);
    }
    // These two change how a receiver behaves: "list" takes a list whole instead of having it
    // spread over the inlets, and "anything" catches selectors that have no method of their own.
    if (std::string(name) == "otest_lister") {
        class_addmethod(c, as_method(probe_list), "list", A_GIMME, 0);
        class_addmethod(c, as_method(probe_anything), "anything", A_GIMME, 0);
    }
    class_register(gensym("nobox"), c);
    return c;
}

t_probe *new_probe(const char *classname, const char *name)
{
    // Each class is made once, on the first call, and shared by later probes. A class name other
    // than the first two falls through to the mute class.
    static t_class *const probe = probe_class("otest_probe");
    static t_class *const lister = probe_class("otest_lister");
    static t_class *const mute = probe_class("otest_mute");
    std::string k = classname;
    t_class *c = k == "otest_probe" ? probe : k == "otest_lister" ? lister : mute;
    // Only the name is set here. probe_int reads relay and on_int without further setup, so the
    // probe counts on object_alloc giving it zeroed memory.
    auto *x = static_cast<t_probe *>(object_alloc(c));
    x->name = name;
    return x;
}

// Inlets and outlets are connected and counted through t_object pointers, just as whole objects
// are. The three overloads keep the casts in one place.
t_object *ob(t_probe *x) { return &x->ob; }
t_object *ob(t_inlet *x) { return reinterpret_cast<t_object *>(x); }
t_object *ob(t_outlet *x) { return reinterpret_cast<t_object *>(x); }

using Lines = std::vector<std::string>;

class OutletTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // console_texts hands over the lines posted so far and removes them, so calling it for its
        // effect alone discards what earlier work left behind.
        console_texts();
        g_heard.clear();
    }
    void TearDown() override
    {
        // Cords first, as the patcher does, so no connection outlives its receiver.
        for (t_probe *p : made_)
            for (t_outlet *o = p->ob.o_outlet; o; o = o->o_next)
                while (o->o_connections)
                    outlet_rm(o, o->o_connections->d_receiver);
        // A second loop, since freeing inside the first one could destroy a receiver that a later
        // probe's outlet still points to.
        for (t_probe *p : made_)
            freeobject(ob(p));
        console_texts();
    }
    // A probe freed after the test.
    t_probe *probe(const char *name, const char *classname = "otest_probe")
    {
        // The probe now belongs to the fixture. A test that frees an object itself must take it
        // from new_probe instead, or TearDown would free it a second time.
        t_probe *p = new_probe(classname, name);
        made_.push_back(p);
        return p;
    }
    // A sender with one outlet of the type (null: any message).
    t_outlet *sender(const char *type)
    {
        // The sending probe is reached through its outlet alone. It is still in made_, so TearDown
        // finds the outlet and cuts its cords.
        t_probe *s = probe("sender");
        s->out = outlet_new(s, type);
        return s->out;
    }

    std::vector<t_probe *> made_;  // freed in TearDown
};

}  // namespace

//==============================================================================
// Connections and their order.

TEST_F(OutletTest, CordsMadeAThenBReachBFirst)
{
    // A new connection goes to the head of the outlet's list and a send walks from the head, so
    // the order heard is the reverse of the order made. outlet_get gives the head, here B.
    t_outlet *out = sender("int");
    t_probe *a = probe("A");
    t_probe *b = probe("B");
    ASSERT_EQ(outlet_add(out, ob(a)), 0);
    ASSERT_EQ(outlet_add(out, ob(b)), 0);
    // A send that went out returns the number 1 in a pointer, not an address.
    EXPECT_EQ(outlet_int(out, 7), reinterpret_cast<void *>(1));
    EXPECT_EQ(g_heard, (Lines{"B int 7", "A int 7"}));
    EXPECT_EQ(outlet_get(out), ob(b));
}

TEST_F(OutletTest, TypedInletsConvertBetweenIntAndFloat)
{
    struct Case {
        const char *outlet_type;
        bool float_inlet;
        double value;
        const char *heard;
    } cases[] = {
        {"int", true, 3, "R ft1 3"},       // floatin gets 3 as 3.0
        {"float", false, 2.9, "R in1 2"},  // intin truncates toward zero
        {"float", false, -2.9, "R in1 -2"},
        {nullptr, false, 5, "R in1 5"},     // an untyped outlet finds "int" by name
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.heard);
        g_heard.clear();
        // Each case gets a new sender and receiver, so a cord from the case before cannot add a
        // line to the log.
        t_outlet *out = sender(k.outlet_type);
        t_probe *r = probe("R");
        t_inlet *in = k.float_inlet ? floatin(r, 1) : intin(r, 1);
        ASSERT_EQ(outlet_add(out, ob(in)), 0);
        // The call has to fit the outlet: outlet_float for a float outlet, and outlet_int for both
        // the int outlet and the untyped one.
        if (k.outlet_type && std::string(k.outlet_type) == "float")
            outlet_float(out, k.value);
        else
            outlet_int(out, kro_int(k.value));
        EXPECT_EQ(g_heard, (Lines{k.heard}));
    }
}

TEST_F(OutletTest, ConnectionChecksRefuseWithTheirLinesAndReturnOne)
{
    t_probe *owner = probe("S");
    t_outlet *out = outlet_new(owner, "int");
    t_probe *lister = probe("L", "otest_lister");
    // An inlet that takes "list" cannot accept what an int outlet sends, whatever methods its
    // owner has.
    t_inlet *list_inlet = c_inlet_new(ob(lister), ob(lister), gensym("list"), gensym("list"));
    t_probe *plain = probe("P");
    t_inlet *open_inlet = inlet_new(plain, nullptr);
    t_probe *mute = probe("M", "otest_mute");
    console_texts();

    // outlet_canadd gives the answer without posting. The two lines read after both calls are
    // those of outlet_add alone.
    EXPECT_EQ(outlet_canadd(out, ob(list_inlet)), 0);
    EXPECT_EQ(outlet_add(out, ob(list_inlet)), 1);
    EXPECT_EQ(console_texts(), (Lines{"can't connect (otest_probe) to (otest_lister)", "(doesn't match \"int\")"}));

    // An inlet with no type fits the int outlet, so the first connection succeeds. The second is
    // refused as a duplicate, not for its type.
    EXPECT_EQ(outlet_add(out, ob(open_inlet)), 0);
    EXPECT_EQ(outlet_canadd(out, ob(open_inlet)), 0);
    EXPECT_EQ(outlet_add(out, ob(open_inlet)), 1);
    EXPECT_EQ(console_texts(), (Lines{"outlet_add: already in table"}));

    EXPECT_EQ(outlet_add(out, ob(mute)), 1);  // neither "int" nor "anything": refused without a line
    EXPECT_EQ(outlet_add(out, nullptr), 1);
    // With no type on the outlet there is nothing to check when connecting. A message the receiver
    // lacks shows up at the send instead.
    EXPECT_EQ(outlet_add(outlet_new(owner, nullptr), ob(mute)), 0);  // an untyped outlet takes anyone
    EXPECT_EQ(console_texts(), Lines{});
}

TEST_F(OutletTest, OutletRmOfAReceiverNeverConnectedPostsAndChangesNothing)
{
    t_outlet *out = sender("int");
    t_probe *a = probe("A");
    t_probe *stranger = probe("X");
    // One real connection is made first, so the failed removal has something it could damage. The
    // int sent afterwards shows that A is still connected.
    outlet_add(out, ob(a));
    console_texts();
    outlet_rm(out, ob(stranger));
    EXPECT_EQ(console_texts(), (Lines{"outlet_rm: wasn't in table"}));
    outlet_int(out, 1);
    EXPECT_EQ(g_heard, (Lines{"A int 1"}));
}

TEST_F(OutletTest, AnOutletOfManyReceiversKeepsTheirOrderRefusesTwinsAndLetsEachGo)
{
    // 100 receivers (a name's receivers on its hub): the newest first, a
    // receiver connected again refused with its line, one taken out from
    // the middle, then connected again (first), and one never connected.
    t_outlet *out = sender("int");
    std::vector<t_probe *> r;
    for (int i = 0; i < 100; i++) {
        // The std::string is gone at the end of this statement while the probe keeps a bare
        // pointer, so the text is taken from the symbol.
        r.push_back(probe(gensym(("R" + std::to_string(i)).c_str())->s_name));  // names live on
        ASSERT_EQ(outlet_add(out, ob(r.back())), 0);
    }
    console_texts();
    // Refusing a twin must hold for a receiver deep in a long list: r[50] has 49 newer connections
    // in front of it.
    EXPECT_EQ(outlet_add(out, ob(r[50])), 1);
    EXPECT_EQ(outlet_canadd(out, ob(r[7])), 0);
    EXPECT_EQ(console_texts(), (Lines{"outlet_add: already in table"}));
    outlet_rm(out, ob(r[10]));
    outlet_rm(out, ob(probe("X")));
    EXPECT_EQ(console_texts(), (Lines{"outlet_rm: wasn't in table"}));
    // Once taken out, r[10] is no longer a twin. It comes back as the newest connection and so
    // moves from the middle to the front.
    ASSERT_EQ(outlet_add(out, ob(r[10])), 0);
    outlet_int(out, 3);
    // The expected order is R10, then R99 down to R0 with R10 left out, which makes 100 lines.
    Lines expected{"R10 int 3"};
    for (int i = 99; i >= 0; i--)
        if (i != 10)
            expected.push_back("R" + std::to_string(i) + " int 3");
    EXPECT_EQ(g_heard, expected);
}

TEST_F(OutletTest, ALookedUpMessageThatOneReceiverLacksGoesOnToTheNext)
{
    t_outlet *out = sender(nullptr);
    t_probe *a = probe("A");
    t_probe *mute = probe("M", "otest_mute");
    outlet_add(out, ob(a));
    // The mute probe is added last so that it is reached first. Its failure comes before A's turn,
    // so A's line shows that the send carried on.
    outlet_add(out, ob(mute));
    console_texts();
    outlet_float(out, 1.5);
    EXPECT_EQ(console_texts(), (Lines{"doesn't understand \"float\""}));
    EXPECT_EQ(g_heard, (Lines{"A float 1.5"}));
}

//==============================================================================
// Connections from outlets of any message keep the receiver's method.

TEST_F(OutletTest, AKeptMethodAnswersAsTheLookUpByNameDoes)
{
    t_outlet *out = sender(nullptr);
    t_probe *a = probe("A");
    t_probe *mute = probe("M", "otest_mute");
    t_probe *w = probe("W");
    outlet_add(out, ob(a));
    outlet_add(out, ob(mute));
    // Only the connection to A is watched. The mute probe's bang therefore has no monitor line in
    // front of it, while A's messages each have one.
    outlet_addmonitor(out, ob(w), ob(a), _common_symbols->s_monitor, DLL_FLAG_WATCHED);
    console_texts();
    // The first round looks the methods up and the second uses what was kept. A kept "no such
    // method" must post its line again, so two rounds give four lines.
    for (int i = 0; i < 2; i++) {  // the second time from what the connection kept
        outlet_int(out, 7);
        outlet_float(out, 2.5);
        outlet_bang(out);
    }
    // The receiver without the method says so every time, and only what was
    // delivered reaches the watchers, before the receiver.
    EXPECT_EQ(console_texts(), (Lines{"doesn't understand \"int\"", "doesn't understand \"float\"",
                                      "doesn't understand \"int\"", "doesn't understand \"float\""}));
    const Lines once = {"W monitor int 7", "A int 7", "W monitor float ?", "A float 2.5",
                        "M bang",          "W monitor bang ?", "A bang"};
    // The second round must sound exactly like the first, so the expected log is one round written
    // twice.
    Lines twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(g_heard, twice);
}

TEST_F(OutletTest, AReceiverThatTakesAnotherClassGetsThatClassesMethods)
{
    t_outlet *out = sender(nullptr);
    t_probe *r = probe("R");
    outlet_add(out, ob(r));
    std::vector<t_atom> two = {kro_test::lng(1), kro_test::lng(2)};
    // The plain probe has no list method and no further inlets, so of the list 1 2 just the first
    // atom arrives, as an int. Both sends also let the connection keep methods of this class.
    outlet_list(out, nullptr, 2, two.data());
    outlet_anything(out, gensym("foo"), 0, nullptr);
    // The probe's own table is remembered so that it can be put back before the object is freed.
    t_messlist *own = r->ob.o_messlist;
    t_probe *l = probe("L", "otest_lister");
    // Swapping the table changes the receiver's class under a live connection. Methods kept from
    // the earlier sends no longer apply: the same list must now arrive whole, and "bar" must reach
    // "anything". The lines still begin with R, since the object and its name are the same.
    r->ob.o_messlist = l->ob.o_messlist;  // the receiver now answers as a lister
    outlet_list(out, nullptr, 2, two.data());
    outlet_anything(out, gensym("bar"), 0, nullptr);
    r->ob.o_messlist = own;
    EXPECT_EQ(g_heard, (Lines{"R int 1", "R foo 0", "R list 2", "R anything bar"}));
}

//==============================================================================
// The list rule and the other senders.

TEST_F(OutletTest, AListSpreadsOverTheInletsThenTheFirstAtomGoesToInt)
{
    struct Case {
        const char *name;
        std::vector<t_atom> atoms;
        Lines heard;
    };
    auto longs = [](std::vector<kro_int> v) {
        std::vector<t_atom> a(v.size());
        for (size_t i = 0; i < v.size(); i++)
            atom_setlong(&a[i], v[i]);
        return a;
    };
    // Starts as 1 0 3, and then the middle atom is replaced by a symbol to give 1 foo 3.
    std::vector<t_atom> mixed = longs({1, 0, 3});
    atom_setsym(&mixed[1], gensym("foo"));
    // The atoms after the first go to inlets 1, 2 and so on, and the first goes last to int, so
    // the receiver has its other values when the int arrives. A symbol takes up its place without
    // being delivered: in 1 foo 3 the 3 still goes to inlet 2. In 1 2 3 4 the 4 has no inlet and
    // is dropped, and an empty list sends nothing.
    const Case cases[] = {
        {"1 2 3", longs({1, 2, 3}), {"R in1 2", "R in2 3", "R int 1"}},
        {"1 foo 3", mixed, {"R in2 3", "R int 1"}},     // the symbol uses up inlet 1
        {"1 2 3 4", longs({1, 2, 3, 4}), {"R in1 2", "R in2 3", "R int 1"}},
        {"empty", {}, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        g_heard.clear();
        t_outlet *out = sender("list");
        t_probe *r = probe("R");
        intin(r, 2);  // made right to left: inlet 1 ends up first
        intin(r, 1);
        ASSERT_EQ(outlet_add(out, ob(r)), 0);
        // Copied because the case is const while outlet_list takes a pointer to atoms that may be
        // changed.
        std::vector<t_atom> atoms = k.atoms;
        outlet_list(out, gensym("list"), int16_t(atoms.size()), atoms.data());
        EXPECT_EQ(g_heard, k.heard);
    }
}

TEST_F(OutletTest, AReceiverWithAListMethodGetsTheWholeList)
{
    t_outlet *out = sender("list");
    // The lister has no further inlets, but its list method alone decides this: the three atoms
    // arrive in one call instead of 0 going to int.
    t_probe *r = probe("L", "otest_lister");
    outlet_add(out, ob(r));
    t_atom a[3];
    for (int i = 0; i < 3; i++)
        atom_setlong(&a[i], i);
    outlet_list(out, gensym("list"), 3, a);
    EXPECT_EQ(g_heard, (Lines{"L list 3"}));
}

TEST_F(OutletTest, OutletAtomsSendsTheMessageTheAtomsSpell)
{
    struct Case {
        const char *name;
        std::vector<t_atom> atoms;
        Lines heard;
    };
    t_atom n, f, s, o;
    atom_setlong(&n, 4);
    atom_setfloat(&f, 2.5);
    atom_setsym(&s, gensym("foo"));
    // An atom that is neither a number nor a symbol spells no message, so this case expects
    // silence.
    o.a_type = A_OBJ;
    o.a_w.w_obj = nullptr;
    // The first atom decides. One number is sent as int or float; a number with more atoms behind
    // it becomes a list that includes it, so 4 foo has a count of 2. A leading symbol becomes the
    // selector and is not counted: foo 4 4 arrives as foo with 2.
    const Case cases[] = {
        {"long", {n}, {"L int 4"}},
        {"float", {f}, {"L float 2.5"}},
        {"symbol", {s}, {"L foo 0"}},
        {"number first", {n, s}, {"L list 2"}},
        {"symbol first", {s, n, n}, {"L foo 2"}},
        {"object", {o}, {}},
        {"nothing", {}, {}},
    };
    t_outlet *out = sender(nullptr);
    t_probe *r = probe("L", "otest_lister");
    outlet_add(out, ob(r));
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        g_heard.clear();
        std::vector<t_atom> atoms = k.atoms;
        outlet_atoms(out, int16_t(atoms.size()), atoms.data());
        EXPECT_EQ(g_heard, k.heard);
    }
}

TEST_F(OutletTest, AnUnknownSelectorGoesToAnythingUnlessTheSendIsExact)
{
    t_outlet *out = sender(nullptr);
    t_probe *r = probe("L", "otest_lister");
    outlet_add(out, ob(r));
    outlet_anything(out, gensym("bar"), 0, nullptr);
    EXPECT_EQ(g_heard, (Lines{"L anything bar"}));
    console_texts();
    g_heard.clear();
    // The same message to the same receiver, sent exactly: "anything" is not tried, and the
    // receiver is reported as not understanding it.
    outlet_anything_exact(out, gensym("bar"), 0, nullptr);
    EXPECT_EQ(g_heard, Lines{});
    EXPECT_EQ(console_texts(), (Lines{"doesn't understand \"bar\""}));
}

TEST_F(OutletTest, DisintPassesOverDisabledOutlets)
{
    t_outlet *hub = sender("int");
    t_probe *on = probe("on");
    t_probe *off = probe("off");
    on->out = outlet_new(on, nullptr);
    off->out = outlet_new(off, nullptr);
    outlet_add(on->out, ob(probe("A")));
    outlet_add(off->out, ob(probe("B")));
    // The hub's receivers are outlets, not the probes that own them. A message passes straight
    // through to what those outlets are connected to, so "on" and "off" never log anything.
    ASSERT_EQ(outlet_add(hub, ob(on->out)), 0);
    ASSERT_EQ(outlet_add(hub, ob(off->out)), 0);
    outlet_enable(off->out, 0);
    outlet_disint(hub, 4);
    EXPECT_EQ(g_heard, (Lines{"A int 4"}));
    g_heard.clear();
    outlet_int(hub, 5);  // only outlet_disint reads the mark
    // B comes first because off's outlet was connected to the hub last.
    EXPECT_EQ(g_heard, (Lines{"B int 5", "A int 5"}));
}

TEST_F(OutletTest, WatchersHearEveryMessageOfAWatchedConnectionUntilRemoved)
{
    t_outlet *out = sender("int");
    t_probe *r = probe("R");
    t_probe *w = probe("W");
    outlet_add(out, ob(r));
    outlet_addmonitor(out, ob(w), ob(r), _common_symbols->s_monitor, DLL_FLAG_WATCHED);
    outlet_int(out, 5);
    // The watch is taken off by naming the watched receiver, not the watcher. The connection
    // itself stays, so 6 still reaches R.
    outlet_removemonitor(out, ob(r), _common_symbols->s_monitor, DLL_FLAG_WATCHED);
    outlet_int(out, 6);
    EXPECT_EQ(g_heard, (Lines{"W monitor int 5", "R int 5", "R int 6"}));
}

TEST_F(OutletTest, EachTypedMessageOfAWatchedConnectionReachesTheWatcherFirstThenTheReceiver)
{
    const struct {
        const char *type;
        // A plain function pointer is enough, since the lambdas in the table capture nothing.
        void (*send)(t_outlet *);
        Lines heard;
    } cases[] = {
        {"bang", [](t_outlet *o) { outlet_bang(o); }, {"W monitor bang ?", "R bang", "S bang", "R bang", "S bang"}},
        {"int", [](t_outlet *o) { outlet_int(o, 7); }, {"W monitor int 7", "R int 7", "S int 7", "R int 7", "S int 7"}},
        {"float", [](t_outlet *o) { outlet_float(o, 2.5); },
         {"W monitor float ?", "R float 2.5", "S float 2.5", "R float 2.5", "S float 2.5"}},
    };
    for (const auto &c : cases) {
        g_heard.clear();
        t_outlet *out = sender(c.type);
        t_probe *s = probe("S");
        t_probe *r = probe("R");
        t_probe *w = probe("W");
        outlet_add(out, ob(s));
        outlet_add(out, ob(r));  // order R, S; only R is watched
        outlet_addmonitor(out, ob(w), ob(r), _common_symbols->s_monitor, DLL_FLAG_WATCHED);
        c.send(out);
        outlet_removemonitor(out, ob(r), _common_symbols->s_monitor, DLL_FLAG_WATCHED);
        c.send(out);
        EXPECT_EQ(g_heard, c.heard) << c.type;
    }
}

TEST_F(OutletTest, IntinOutsideOneToNineIsRefusedWithAnExternalError)
{
    t_probe *r = probe("R");
    EXPECT_EQ(intin(r, 12), nullptr);
    EXPECT_EQ(floatin(r, 0), nullptr);
    Lines lines = console_texts();
    // A refusal posts two lines, so two refusals give four. The line with the number is the second
    // of each pair, at index 1 and 3.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "inlet 12 out of range");
    EXPECT_EQ(lines[3], "inlet 0 out of range");
    // The count of 1 is the object itself, its leftmost inlet, so neither refused call left an
    // inlet behind.
    EXPECT_EQ(inlet_count(ob(r)), 1);
}

//==============================================================================
// Lists of inlets and outlets.

TEST_F(OutletTest, CountsAndIndexesFollowTheListOrder)
{
    t_probe *x = probe("X");
    // outlet_new puts an outlet at the front and outlet_append puts it at the end. Three calls
    // give the order left, right, last, with indexes 0, 1 and 2.
    t_outlet *right = outlet_new(x, "int");
    t_outlet *left = outlet_new(x, "int");
    t_outlet *last = outlet_append(ob(x), nullptr, gensym("bang"));
    t_inlet *in2 = intin(x, 2);
    t_inlet *in1 = intin(x, 1);
    EXPECT_EQ(outlet_count(ob(x)), 3);
    EXPECT_EQ(outlet_nth(ob(x), 0), left);
    EXPECT_EQ(outlet_nth(ob(x), 1), right);
    EXPECT_EQ(outlet_nth(ob(x), 3), nullptr);
    EXPECT_EQ(outlet_ordinal(last), 2);
    // The object itself counts as inlet 0, so two made inlets give three.
    EXPECT_EQ(inlet_count(ob(x)), 3);
    EXPECT_EQ(inlet_nth(ob(x), 0), ob(x));
    EXPECT_EQ(inlet_nth(ob(x), 1), in1);
    EXPECT_EQ(inlet_nth(ob(x), 2), in2);
    EXPECT_EQ(inlet_nth(ob(x), 3), nullptr);
    // The ordinal counts the made inlets alone, from 0. The inlet that inlet_nth finds at 2
    // therefore has ordinal 1.
    EXPECT_EQ(inlet_ordinal(in2), 1);
}

TEST_F(OutletTest, ANewFirstInletTakesOverTheExtensionPlaceholdersTable)
{
    t_probe *x = probe("X");
    // Asking for the table on an object without inlets puts a placeholder in the inlet list to
    // hold it.
    t_object *table = object_obex_enforce(x);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(inlet_isplaceholder(x->ob.o_inlet));
    // The placeholder is not an inlet that messages can use. While it stands alone the object
    // reports no inlets, not even itself.
    EXPECT_EQ(inlet_count(ob(x)), 0);
    EXPECT_EQ(inlet_nth(ob(x), 0), nullptr);
    t_inlet *in = intin(x, 1);
    EXPECT_EQ(x->ob.o_inlet, in);
    // The new inlet replaces the placeholder instead of being linked in front of it, and the table
    // moves over with its address unchanged, so pointers to it stay good.
    EXPECT_EQ(in->i_next, nullptr);
    EXPECT_EQ(object_obex_get(x), table);
    EXPECT_EQ(inlet_count(ob(x)), 2);
}

//==============================================================================
// Freeing and removing while messages are under way.

TEST_F(OutletTest, FreeingAnObjectDisconnectsTheCordsArrivingAtItsInlets)
{
    t_outlet *out = sender("int");
    // Taken from new_probe because the test frees it. The sender still belongs to the fixture.
    t_probe *r = new_probe("otest_probe", "R");
    t_inlet *in = intin(r, 1);
    ASSERT_EQ(outlet_add(out, ob(in)), 0);
    // The inlet records which connections arrive at it. Freeing the receiver needs that record to
    // find the outlets that point at it.
    ASSERT_NE(in->i_backlist, nullptr);
    freeobject(ob(r));
    EXPECT_EQ(outlet_get(out), nullptr);
    outlet_int(out, 1);  // nothing left to reach (ASan: no use of the freed inlet)
    EXPECT_EQ(g_heard, Lines{});
    EXPECT_EQ(console_texts(), Lines{});
}

TEST_F(OutletTest, FreeingAnOutletRemovesTheBackRecordsOfItsConnections)
{
    // The opposite direction: here the sender is freed and the receiver lives on, so the inlet
    // must not keep a record of a connection that no longer exists.
    t_probe *s = new_probe("otest_probe", "S");
    t_outlet *out = outlet_new(s, "int");
    t_probe *r = probe("R");
    t_inlet *in = intin(r, 1);
    outlet_add(out, ob(in));
    freeobject(ob(s));
    EXPECT_EQ(in->i_backlist, nullptr);
    EXPECT_EQ(console_texts(), Lines{});
}

namespace {
// A hook receives just the probe and the int, so the outlet and the other receiver are passed to
// it through these globals.
t_outlet *g_cut_outlet;     // the outlet the cutting probe disconnects from
t_probe *g_cut_victim;      // the other receiver it disconnects

void cut_both(t_probe *x, kro_int)
{
    // The next receiver goes first and then the running one, so both the connection being
    // delivered and the one after it vanish while the outlet is still walking its list.
    outlet_rm(g_cut_outlet, ob(g_cut_victim));
    outlet_rm(g_cut_outlet, ob(x));
}
}  // namespace

TEST_F(OutletTest, AReceiverMayDisconnectItselfAndOthersDuringTheSend)
{
    t_outlet *out = sender("int");
    t_probe *c = probe("C");
    t_probe *b = probe("B");
    t_probe *a = probe("A");
    outlet_add(out, ob(c));
    outlet_add(out, ob(b));
    outlet_add(out, ob(a));  // order A, B, C
    a->on_int = cut_both;
    g_cut_outlet = out;
    g_cut_victim = b;
    outlet_int(out, 1);
    // B was cut before its turn and hears nothing, while C, after both removed connections, is
    // still reached. The second send shows that the removals last.
    EXPECT_EQ(g_heard, (Lines{"A int 1", "C int 1"}));
    g_heard.clear();
    outlet_int(out, 2);
    EXPECT_EQ(g_heard, (Lines{"C int 2"}));
}

namespace {
// Work put off until no send is under way: it hears when it runs, at which
// nesting count.
void after_sends() { hear("after", "nesting", std::to_string(outlet_nesting())); }
void ask_after_twice(t_probe *, kro_int)
{
    // The same function is asked for twice before any send returns, and the test expects one run:
    // a repeated request is not queued again.
    outlet_aftersends(after_sends);
    outlet_aftersends(after_sends);
}
}  // namespace

TEST_F(OutletTest, WorkPutOffUntilNoSendRunsOnceWhenTheOutermostSendReturns)
{
    t_outlet *out = sender("int");
    t_probe *a = probe("A");
    t_probe *b = probe("B");
    a->out = outlet_new(a, "int");
    a->relay = true;
    outlet_add(out, ob(a));
    outlet_add(a->out, ob(b));
    // B is reached through A's relay, so the request is made inside two sends. The inner one
    // returning must not start the work; the logged nesting of 0 shows that it waited for the
    // outer one.
    b->on_int = ask_after_twice;  // asked twice, two sends deep
    outlet_int(out, 1);
    EXPECT_EQ(g_heard, (Lines{"A int 1", "B int 2", "after nesting 0"}));
    g_heard.clear();
    outlet_aftersends(after_sends);  // outside every send: at once
    EXPECT_EQ(g_heard, (Lines{"after nesting 0"}));
}

//==============================================================================
// Substitution.

TEST_F(OutletTest, SubstitutionLendsTheConnectionsOfTheGivenOutletsForOneMessage)
{
    t_probe *grab = probe("G");
    // The two outlets have separate jobs: into carries the message out to the relay, and result
    // supplies the connections that the relay's outlet borrows in the meantime.
    t_outlet *into = outlet_new(grab, nullptr);   // the outlet that sends
    t_outlet *result = outlet_append(ob(grab), nullptr, nullptr);
    t_probe *heard_by = probe("H");
    outlet_add(result, ob(heard_by));

    t_probe *relay = probe("R");
    relay->out = outlet_new(relay, "int");
    relay->relay = true;
    t_probe *own = probe("O");
    // The relay's normal receiver. It must stay silent during the substituted message and hear the
    // relay's outlet again afterwards.
    outlet_add(relay->out, ob(own));
    outlet_add(into, ob(relay));

    t_atom a;
    atom_setlong(&a, 1);
    // The 1 goes through into to the relay, which logs it and sends 2 from its own outlet. That
    // outlet is using result's connections for now, so H hears the 2 and O does not.
    outlet_substmess(into, result, gensym("int"), 1, &a);
    EXPECT_EQ(g_heard, (Lines{"R int 1", "H int 2"}));
    g_heard.clear();
    outlet_int(relay->out, 9);  // its own connections are back
    EXPECT_EQ(g_heard, (Lines{"O int 9"}));
}

TEST_F(OutletTest, FanmessPassesOverReceiversThatAreNotOutlets)
{
    t_probe *hub_owner = probe("hub");
    t_outlet *hub = outlet_new(hub_owner, nullptr);
    t_probe *stray = probe("S");  // an object, not an outlet
    // The stray probe does have an int method, so its silence shows that it was passed over for
    // not being an outlet, not for failing to understand.
    outlet_add(hub, ob(stray));
    t_outlet *receive = outlet_new(probe("recv"), nullptr);
    outlet_add(hub, ob(receive));
    t_probe *target = probe("T");
    outlet_add(receive, ob(target));
    t_atom a;
    atom_setlong(&a, 3);
    // Goes through the hub to the receive outlet, and from there to T as int 3.
    outlet_fanmess(hub, nullptr, gensym("int"), 1, &a);
    EXPECT_EQ(g_heard, (Lines{"T int 3"}));
}

//==============================================================================
// Stack overflow.

namespace {

// Runs fn on a new thread with a small stack (256 KB, the size other tests
// ask for too, so a stack that the thread library keeps for reuse never hands
// them more than they asked for).
template <class Fn>
void on_small_stack(Fn fn)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    // A thread's start routine takes a single void pointer, so the callable travels by address and
    // a lambda without captures casts it back.
    auto body = [](void *arg) -> void * {
        (*static_cast<Fn *>(arg))();
        return nullptr;
    };
    // gtest's ASSERT macros return from the function they stand in, so this helper has to return
    // void.
    ASSERT_EQ(pthread_create(&thread, &attr, body, &fn), 0);
    // Waiting here keeps fn, and the locals it refers to, alive while the thread runs. It also
    // means the results are ready when the helper returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Written by the hook on the overflowing thread and read once that thread has been joined.
std::vector<std::string> g_alerts;  // titles of the alerts asked for
void record_alert(const char *title, const char *, const char *) { g_alerts.push_back(title); }

}  // namespace

TEST_F(OutletTest, AFeedbackLoopOverflowsBackToTheRecoveryPointAndStopsTheScheduler)
{
    // Typed outlets, and outlets of any message whose loop runs through an
    // outlet passing the value on (as behind a send hub).
    for (bool passing : {false, true}) {
        t_probe *a = probe("A");
        t_probe *b = probe("B");
        t_probe *m = probe("M");
        const char *type = passing ? nullptr : "int";
        a->out = outlet_new(a, type);
        b->out = outlet_new(b, type);
        m->out = outlet_new(m, nullptr);
        a->relay = b->relay = true;
        // Closes the loop by one of two ways: A to B directly, or A into M's outlet, which passes
        // the value on to B. The cord from B back to A is the same in both.
        if (passing) {
            outlet_add(a->out, ob(m->out));
            outlet_add(m->out, ob(b));
        } else {
            outlet_add(a->out, ob(b));
        }
        outlet_add(b->out, ob(a));
        // A separate outlet outside the loop starts it, so the first send is not itself part of
        // the cycle.
        t_outlet *drive = sender("int");
        outlet_add(drive, ob(a));
        // Only the alert hook is filled in. It must be installed before the loop runs, since the
        // alert is asked for during recovery.
        const shellhooks_table recorder = {record_alert, nullptr, nullptr};
        shellhooks_install(&recorder);
        g_alerts.clear();

        // Both start at values the checks below would reject, so the test fails if the thread's
        // body never ran.
        bool completed = true;
        kro_int nesting_after = -1;
        on_small_stack([&] {
            sysexception_set(SYSEXCEPTION_KIND_THREAD);
            // The guard is the recovery point: the overflow abandons the sends above it and comes
            // back here with false. The nesting read next must be 0 although none of those sends
            // returned in the usual way.
            completed = sysexception_guard(0, [&] { outlet_int(drive, 0); });
            nesting_after = outlet_nesting();
        });
        // The table is a local of this loop pass, so it is uninstalled before it goes out of
        // scope.
        shellhooks_install(nullptr);
        // The loop logged a line at every turn until the stack ran out. How many there are depends
        // on frame sizes, so they are thrown away unchecked.
        g_heard.clear();

        EXPECT_FALSE(completed) << passing;
        EXPECT_EQ(nesting_after, 0) << passing;
        EXPECT_EQ(g_kro_ouchstop.load(), 1) << passing;
        EXPECT_EQ(g_alerts, (Lines{"Stack overflow."})) << passing;
        // The lines are taken whole instead of through console_texts, because the object that each
        // one names is checked too.
        std::vector<t_console_line> lines = consolequeue_takelines();
        ASSERT_EQ(lines.size(), 1u) << passing;
        EXPECT_EQ(lines[0].text, "this object was involved in a stack overflow");
        // Which member of the loop was running when the stack ran out depends on frame sizes, so
        // any of the three is accepted.
        EXPECT_TRUE(lines[0].object == ob(a) || lines[0].object == ob(b) || lines[0].object == ob(m)) << passing;
        // The overflow stopped the scheduler through a global flag. It is started again so that
        // the next pass and later tests begin with it running.
        sched_restart();
    }
}

TEST_F(OutletTest, WithoutARecoveryPointTheLoopIsCutAndTheCountIsZero)
{
    t_probe *a = probe("A");
    t_probe *b = probe("B");
    a->out = outlet_new(a, "int");
    b->out = outlet_new(b, "int");
    a->relay = b->relay = true;
    outlet_add(a->out, ob(b));
    outlet_add(b->out, ob(a));
    void *sent = nullptr;
    kro_int nesting_after = -1;
    on_small_stack([&] {
        // No guard is set around this send. With nowhere to jump back to, the deepest send gives
        // up and the others return one by one, which brings the nesting count down to 0.
        sent = outlet_int(a->out, 0);
        nesting_after = outlet_nesting();
    });
    g_heard.clear();
    EXPECT_EQ(sent, reinterpret_cast<void *>(1));  // the outermost send went out; the deepest gave up
    EXPECT_EQ(nesting_after, 0);
    // The one line says that no recovery point was found. The scheduler is not stopped in this
    // case, so there is nothing to restart.
    EXPECT_EQ(console_texts(), (Lines{"no matching exception"}));
    EXPECT_EQ(g_kro_ouchstop.load(), 0);
    EXPECT_EQ(g_kro_overflow_owner, nullptr);  // no report will come for it
}

}  // namespace
}  // namespace outlet_test
