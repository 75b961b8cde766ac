// dispatch_test.cpp - messages by name: lookup, conversion of atoms to typed
// arguments, the call shapes, the creator, getfn and its kin, funcall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "support/atoms.h"
#include "kernel/dispatch_internal.h"

namespace dispatch_test {
namespace {

using kro_test::flt;
using kro_test::lng;
using kro_test::obj;
using kro_test::sym;

namespace {

//==============================================================================
// What the methods received: one line per call, "<selector> <arg> <arg>...",
// with longs as L<n>, floats as F<n>, symbols as S<text>, objects as O<name>;
// a receiver other than the probe shows as "<selector>@O<name>".

std::vector<std::string> g_calls;
t_object *g_self = nullptr;   // the probe that receives the messages
t_object *g_other = nullptr;  // a second live object, for object arguments

// The overloads of show turn a value into text by its C++ type, so a log line tells both what
// arrived and which type the method saw.
std::string show(kro_int v) { return "L" + std::to_string(v); }
std::string show(double v)
{
    char text[32];
    // %g drops trailing zeros, so 2.0 shows as "F2" and 2.5 as "F2.5".
    std::snprintf(text, sizeof text, "F%g", v);
    return text;
}
// A null symbol is shown as "<null>", which keeps it apart from the empty symbol, shown as a bare
// "S".
std::string show(t_symbol *s) { return std::string("S") + (s ? s->s_name : "<null>"); }
// The address of an object changes from run to run, so only the two known objects get names and
// others show as "O?".
std::string show(t_object *o) { return o == g_self ? "Oself" : o == g_other ? "Oother" : "O?"; }

template <class... T>
void *record(t_object *x, const char *name, T... v)
{
    // The probe is the usual receiver and is left out, which keeps the expected texts short.
    std::string line = x == g_self ? name : std::string(name) + "@" + show(x);
    ((line += " " + show(v)), ...);
    g_calls.push_back(line);
    // A fixed result that the tests can recognise when typedmess passes it back.
    return reinterpret_cast<void *>(kro_word(42));
}

// The parameters of these methods must agree with the types declared in probe_class. The
// dispatcher knows only the declaration, and a difference would make it call with the wrong shape.
void *m_int(t_object *x, kro_int a) { return record(x, "int", a); }
void *m_fl(t_object *x, double a, kro_int b) { return record(x, "fl", a, b); }
void *m_defs(t_object *x, double a, kro_int b) { return record(x, "defs", a, b); }
void *m_five(t_object *x, kro_int a, double b, t_symbol *c, double d, kro_int e) { return record(x, "five", a, b, c, d, e); }
void *m_sevenf(t_object *x, double a, double b, double c, double d, double e, double f, double g)
{
    return record(x, "sevenf", a, b, c, d, e, f, g);
}
void *m_sixfl(t_object *x, double a, double b, double c, double d, double e, double f, kro_int g)
{
    return record(x, "sixfl", a, b, c, d, e, f, g);
}
void *m_seven(t_object *x, kro_int a, t_symbol *b, double c, t_object *d, kro_int e, double f, t_symbol *g)
{
    return record(x, "seven", a, b, c, d, e, f, g);
}
void *m_dsym(t_object *x, t_symbol *a) { return record(x, "dsym", a); }
void *m_sym(t_object *x, t_symbol *a) { return record(x, "sym", a); }
void *m_obj(t_object *x, t_object *a) { return record(x, "obj", a); }
void *m_bang(t_object *x) { return record(x, "bang"); }
// A method of this kind gets the selector, the count and the atoms unconverted. The loop reads an
// atom as a float or else as a long, so the tests send it only those two. Unlike the others it
// returns null.
void *m_gimme(t_object *x, t_symbol *s, kro_int ac, t_atom *av)
{
    std::string line = x == g_self ? "gimme" : "gimme@" + show(x);
    line += " " + show(s) + " " + show(ac);
    for (kro_int i = 0; i < ac; ++i)
        line += " " + (av[i].a_type == A_FLOAT ? show(double(av[i].a_w.w_float)) : show(av[i].a_w.w_long));
    g_calls.push_back(line);
    return nullptr;
}
// Stands behind both "native" and "wrapped". Its entry in the log would show that a message got
// through to a method meant for direct calls only.
void *m_native(t_object *x, kro_word a) { return record(x, "native", kro_int(a)); }
// Reached only through the typed wrapper, so "wrapper" in the log tells which of the two "wrapped"
// methods ran.
void *m_wrapper(t_object *x, kro_int a) { return record(x, "wrapper", a); }
// Logs the selector and the count, but not the atoms themselves.
void *m_anything(t_object *x, t_symbol *s, kro_int ac, t_atom *av) { return record(x, "anything", s, ac); }

// Creator methods: no receiver.
t_object *g_made = reinterpret_cast<t_object *>(kro_word(0x5000));
// The first parameter is already the first atom. A receiver passed by mistake would appear here as
// a strange long.
void *make_typed(kro_int a, double b)
{
    g_calls.push_back("make " + show(a) + " " + show(b));
    return g_made;
}
void *make_gimme(t_symbol *s, kro_int ac, t_atom *)
{
    g_calls.push_back("makegimme " + show(s) + " " + show(ac));
    return g_made;
}
void *make_one(kro_int a)
{
    g_calls.push_back("makeone " + show(a));
    return g_made;
}

using kro_native::as_method;

// The probe class: one method per shape under test.
t_class *probe_class()
{
    // The class is built once, at first use, and the tests share it; the objects are made anew for
    // each test.
    static t_class *c = [] {
        t_class *k = class_new("dispatchprobe", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, as_method(m_int), "int", A_LONG, 0);
        class_addmethod(k, as_method(m_fl), "fl", A_FLOAT, A_LONG, 0);
        class_addmethod(k, as_method(m_defs), "defs", A_DEFFLOAT, A_DEFLONG, 0);
        class_addmethod(k, as_method(m_five), "five", A_LONG, A_FLOAT, A_SYM, A_FLOAT, A_LONG, 0);
        // Declaring seven floats is accepted. The refusal comes when the message is sent.
        class_addmethod(k, as_method(m_sevenf), "sevenf", A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT,
                        A_FLOAT, 0);
        class_addmethod(k, as_method(m_sixfl), "sixfl", A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT, A_FLOAT,
                        A_LONG, 0);
        class_addmethod(k, as_method(m_seven), "seven", A_LONG, A_SYM, A_FLOAT, A_OBJ, A_LONG, A_FLOAT, A_SYM, 0);
        class_addmethod(k, as_method(m_dsym), "dsym", A_DEFSYM, 0);
        class_addmethod(k, as_method(m_sym), "sym", A_SYM, 0);
        class_addmethod(k, as_method(m_obj), "obj", A_OBJ, 0);
        class_addmethod(k, as_method(m_bang), "bang", 0);
        class_addmethod(k, as_method(m_gimme), "gimme", A_GIMME, 0);
        class_addmethod(k, as_method(m_native), "native", A_CANT, 0);
        // The same selector is entered twice: here without types for direct calls, and below as a
        // wrapper with a long. A message has to take the wrapper, since the first entry does not
        // say how to convert atoms.
        class_addmethod(k, as_method(m_native), "wrapped", A_CANT, 0);
        class_addtypedwrapper(k, as_method(m_wrapper), "wrapped", A_LONG, 0);
        // 10 serves as a type code that the dispatcher does not know. With an atom this gives the
        // bug line about the type; without one the missing argument is noticed first.
        class_addmethod(k, as_method(m_int), "oddcode", 10, 0);
        class_addmethod(k, as_method(make_typed), "make", A_LONG, A_DEFFLOAT, 0);
        class_addmethod(k, as_method(make_gimme), "makegimme", A_GIMME, 0);
        class_addmethod(k, as_method(make_one), "makeone", A_LONG, 0);
        return k;
    }();
    return c;
}

// A class that answers every unknown selector with "anything".
t_class *anything_class()
{
    static t_class *c = [] {
        t_class *k = class_new("dispatchany", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        // The fallback method takes the original selector as its first argument, so it can tell
        // which message it answers.
        class_addmethod(k, as_method(m_anything), "anything", A_GIMME, 0);
        return k;
    }();
    return c;
}

// A console line cut down to what the tests compare. Whether it belongs to the probe is kept as a
// flag, because the pointer itself differs between tests.
struct Line {
    kro_int kind;
    std::string text;
    bool about_self;
    bool operator==(const Line &o) const { return kind == o.kind && text == o.text && about_self == o.about_self; }
};

// GoogleTest prints values through this operator, so a failed comparison shows the lines as text
// instead of bytes.
std::ostream &operator<<(std::ostream &os, const Line &l)
{
    return os << "{" << l.kind << ", \"" << l.text << "\", " << (l.about_self ? "self" : "-") << "}";
}

class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both objects are fresh for each test. The ASSERTs stop the test before a null object
        // could be used.
        g_self = static_cast<t_object *>(object_alloc(probe_class()));
        g_other = static_cast<t_object *>(object_alloc(anything_class()));
        ASSERT_NE(g_self, nullptr);
        ASSERT_NE(g_other, nullptr);
        g_calls.clear();
        consolequeue_takelines();
    }
    void TearDown() override
    {
        object_free(g_self);
        object_free(g_other);
        g_self = g_other = nullptr;
        // Symbols live on after the test, so the binding is removed here; otherwise it would still
        // point to the object freed above.
        gensym("dispatch_bound")->s_thing = nullptr;
    }

    // Takes the lines out of the queue, so each call shows only what was posted since the last
    // one. Tests also call it just to throw lines away.
    static std::vector<Line> lines()
    {
        std::vector<Line> out;
        for (const t_console_line &l : consolequeue_takelines())
            out.push_back({l.kind, l.text, l.object == g_self});
        return out;
    }
};

// The atoms are passed by value and so live until typedmess returns. Without atoms it gets a null
// pointer and a count of 0.
void *send(t_object *x, const char *sel, std::vector<t_atom> atoms)
{
    return typedmess(x, gensym(sel), kro_int(atoms.size()), atoms.empty() ? nullptr : atoms.data());
}

//==============================================================================

struct ConversionCase {
    const char *what;
    const char *selector;
    std::vector<t_atom> atoms;
    const char *call;         // what the method received, or null when it must not be called
    std::vector<Line> posted; // console lines, in order
};

TEST_F(DispatchTest, AtomsAreConvertedToTheDeclaredTypesOrTheMessageIsRefusedWithOneLine)
{
    // Gives the symbol an object to stand for, so "obj" can be tested with a bound and an unbound
    // symbol.
    gensym("dispatch_bound")->s_thing = g_other;
    // The numbers show the rules for a long: 2.7 becomes 2 and -2.7 becomes -2, so truncation goes
    // toward zero, while 1e20 is held at 2147483647. Refusals come in two forms: an error of kind
    // 1 tied to the receiver, or a line of kind 0 that has no object and names the class in its
    // text. Extra atoms do not refuse the message: the method runs with the first atom and a
    // warning of kind 2 follows.
    const ConversionCase cases[] = {
        {"long as is", "int", {lng(-7)}, "int L-7", {}},
        {"float to long truncates toward zero", "int", {flt(2.7)}, "int L2", {}},
        {"negative float truncates toward zero", "int", {flt(-2.7)}, "int L-2", {}},
        {"huge float clamps", "int", {flt(1e20)}, "int L2147483647", {}},
        {"placeholder symbol is 0 for a long", "int", {sym("#1")}, "int L0", {}},
        {"other symbol for a long", "int", {sym("x")}, nullptr,
         {{1, "bad arguments for message \"int\"", true}}},
        {"long to float", "fl", {lng(3), lng(4)}, "fl F3 L4", {}},
        {"placeholder is 0.0 for a float", "fl", {sym("#2"), lng(1)}, "fl F0 L1", {}},
        {"object for a float", "fl", {obj(g_other), lng(1)}, nullptr,
         {{0, "dispatchprobe: bad arguments for message \"fl\"", false}}},
        {"float then a missing long", "fl", {flt(1.5)}, nullptr,
         {{1, "missing arguments for message \"fl\"", true}}},
        {"defaults fill missing atoms", "defs", {}, "defs F0 L0", {}},
        {"default symbol is the empty symbol", "dsym", {}, "dsym S", {}},
        {"long for a symbol", "sym", {lng(1)}, nullptr,
         {{0, "dispatchprobe: bad arguments for message \"sym\"", false}}},
        {"extra atoms are dropped with a warning", "int", {lng(1), lng(2), lng(3)}, "int L1",
         {{2, "dispatchprobe: extra arguments for message \"int\"", false}}},
        {"object atom", "obj", {obj(g_other)}, "obj Oother", {}},
        {"symbol bound to an object", "obj", {sym("dispatch_bound")}, "obj Oother", {}},
        {"symbol bound to nothing", "obj", {sym("dispatch_unbound")}, nullptr,
         {{1, "dispatch_unbound: no such object", false}}},
        {"float for an object", "obj", {flt(1)}, nullptr,
         {{1, "bad arguments for message \"obj\"", true}}},
        {"unknown type code with an atom", "oddcode", {lng(1)}, nullptr,
         {{3, "unknown message argument type", false}}},
        {"unknown type code without atoms", "oddcode", {}, nullptr,
         {{1, "missing arguments for message \"oddcode\"", true}}},
        {"native-only method from a message", "native", {lng(1)}, nullptr,
         {{3, "unknown message argument type", false}}},
        {"native-only method with a typed wrapper", "wrapped", {lng(9)}, "wrapper L9", {}},
        {"seven floats are too long", "sevenf",
         {flt(1), flt(2), flt(3), flt(4), flt(5), flt(6), flt(7)}, nullptr,
         {{1, "message too long (\"sevenf\")", true}}},
        {"six floats and a long fit", "sixfl",
         {flt(1), flt(2), flt(3), flt(4), flt(5), flt(6), lng(7)}, "sixfl F1 F2 F3 F4 F5 F6 L7",
         {}},
        {"unknown selector", "nosuch", {}, nullptr, {{1, "doesn't understand \"nosuch\"", true}}},
    };
    for (const ConversionCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, since the log is compared as a whole and an earlier call would
        // count as a wrong one.
        g_calls.clear();
        send(g_self, c.selector, c.atoms);
        // A case with a null call expects an empty log, so a method that runs in spite of a
        // refusal makes it fail.
        EXPECT_EQ(g_calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
        EXPECT_EQ(lines(), c.posted);
    }
}

struct ShapeCase {
    const char *selector;
    std::vector<t_atom> atoms;
    const char *call;
};

TEST_F(DispatchTest, EachMethodReceivesExactlyItsValuesWhateverMixOfWordsAndDoubles)
{
    // Common calling conventions pass words and doubles in separate registers, so a call through a
    // wrong function type can swap or lose values. The cases therefore mix the two kinds in
    // changing order, with values that differ within a case.
    const ShapeCase cases[] = {
        {"bang", {}, "bang"},
        {"int", {lng(-123456)}, "int L-123456"},
        {"five", {lng(1), flt(2.5), sym("abc"), flt(-0.25), lng(-5)}, "five L1 F2.5 Sabc F-0.25 L-5"},
        {"seven", {lng(7), sym("s"), flt(1.5), obj(g_other), lng(-1), flt(3.25), sym("t")},
         "seven L7 Ss F1.5 Oother L-1 F3.25 St"},
        {"sixfl", {flt(0.5), flt(1.5), flt(2.5), flt(3.5), flt(4.5), flt(5.5), lng(2147483647)},
         "sixfl F0.5 F1.5 F2.5 F3.5 F4.5 F5.5 L2147483647"},
        {"gimme", {lng(3), flt(0.5)}, "gimme Sgimme L2 L3 F0.5"},
        {"gimme", {}, "gimme Sgimme L0"},
    };
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(c.selector);
        g_calls.clear();
        send(g_self, c.selector, c.atoms);
        // "gimme" is also called without atoms: it still runs and gets its selector and a count of
        // 0, with no complaint about missing arguments.
        EXPECT_EQ(g_calls, std::vector<std::string>{c.call});
        EXPECT_EQ(lines(), std::vector<Line>{});
    }
}

TEST_F(DispatchTest, TypedmessReturnsTheMethodsResultAndZeroWhenRefused)
{
    EXPECT_EQ(send(g_self, "int", {lng(1)}), reinterpret_cast<void *>(kro_word(42)));
    // A refused message yields null, which differs from the 42 of a method that ran.
    EXPECT_EQ(send(g_self, "int", {sym("x")}), nullptr);
    lines();
}

TEST_F(DispatchTest, MessagesToTheCreatorCallWithoutReceiverAndKeepTheNewestObject)
{
    t_object *saved = g_kro_qnewobj;
    // For the length of the test the probe plays the creator, so messages to it are called without
    // a receiver. The old value is put back at the end because other code shares the global.
    g_kro_qnewobj = g_self;
    // Cleared before each send, so that g_made can be found here only if that very call stored it.
    g_kro_newest = nullptr;
    // Only the long is given; the second argument has a default and arrives as 0, hence "make L4
    // F0" below.
    EXPECT_EQ(send(g_self, "make", {lng(4)}), g_made);
    EXPECT_EQ(g_kro_newest, g_made);
    g_kro_newest = nullptr;
    EXPECT_EQ(send(g_self, "makegimme", {lng(1), lng(2)}), g_made);
    EXPECT_EQ(g_kro_newest, g_made);
    g_kro_newest = nullptr;
    EXPECT_EQ(send(g_self, "makeone", {lng(3)}), g_made);  // one long to one long: still no receiver
    EXPECT_EQ(g_kro_newest, g_made);
    // The checks above are EXPECTs, which do not leave the test, so this line is reached even when
    // one fails.
    g_kro_qnewobj = saved;
    g_kro_newest = nullptr;
    EXPECT_EQ(g_calls, (std::vector<std::string>{"make L4 F0", "makegimme Smakegimme L2", "makeone L3"}));
}

// This method and the next differ only in the name they log, which shows which of two equal
// selectors was found.
void *m_first(t_object *x, kro_int a) { return record(x, "first", a); }
void *m_second(t_object *x, kro_int a) { return record(x, "second", a); }

TEST_F(DispatchTest, ARegisteredClassAboveTwentyEntriesAnswersFromItsMethodsTable)
{
    // "dup" twice, then fillers up to 22 entries: the list's first "dup" is
    // shadowed by the table's last one once the class is registered.
    t_class *k = class_new("dispatchbig", nullptr, nullptr, sizeof(t_object), nullptr, 0);
    class_addmethod(k, as_method(m_first), "dup", A_LONG, 0);
    // The second entry of the same selector. Before registration the first one answers, afterwards
    // this one.
    class_addmethod(k, as_method(m_second), "dup", A_LONG, 0);
    for (int i = 0; i < 17; ++i)
        class_addmethod(k, as_method(m_int), ("filler" + std::to_string(i)).c_str(), A_LONG, 0);
    // The test adds 19 entries, 2 and 17, and the count includes three more that the class holds
    // besides. The check makes sure that the class is above twenty, without which the table would
    // not be tested.
    ASSERT_EQ(k->c_messcount, 22);
    // Made before registration, so its message is looked up in the list and finds m_first.
    t_object *before = static_cast<t_object *>(object_alloc(k));
    send(before, "dup", {lng(1)});
    ASSERT_EQ(class_register(_common_symbols->s_nobox, k), 0);
    t_object *after = static_cast<t_object *>(object_alloc(k));
    send(after, "dup", {lng(2)});
    // A method found through the table still gets converted arguments: 3.5 arrives as 3.
    send(after, "dup", {flt(3.5)});
    // The table must also report a selector it does not hold. The line is not marked as the
    // probe's, since the receiver is another object.
    send(after, "nosuch", {lng(4)});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first@O? L1", "second@O? L2", "second@O? L3"}));
    EXPECT_EQ(lines(), (std::vector<Line>{{1, "doesn't understand \"nosuch\"", false}}));
    object_free(before);
    object_free(after);
}

TEST_F(DispatchTest, AnObjectPointingIntoAnOlderListOfItsClassIsAnsweredFromTheClasssList)
{
    // A copy of the list whose "int" leads elsewhere stands for the list the
    // object was made with; the class's own list decides.
    const t_class *c = probe_class();
    // The copy has the same entries at other addresses, so a lookup that trusted the object's
    // pointer would read from here. It has to outlive stale, which points into it.
    std::vector<t_messlist> older(c->c_messlist, c->c_messlist + c->c_messcount);
    for (t_messlist &m : older)
        if (m.m_sym == gensym("int"))
            m.m_fun = as_method(m_bang);
    t_object stale = *g_self;
    // Points one entry into the copy and not at its start, as the object's pointer need not be the
    // first entry of a list.
    stale.o_messlist = older.data() + 1;
    EXPECT_EQ(send(&stale, "int", {lng(4)}), reinterpret_cast<void *>(kro_word(42)));
    send(&stale, "fl", {flt(1.5), lng(2)});
    EXPECT_EQ(g_calls, (std::vector<std::string>{"int@O? L4", "fl@O? F1.5 L2"}));
    EXPECT_EQ(lines(), std::vector<Line>{});
}

TEST_F(DispatchTest, UnknownSelectorsGoToAnythingUnlessTheCallerForbidsIt)
{
    t_symbol *sel = gensym("whatever");
    // With 0 as the last argument the lookup may fall back on "anything", and finding it posts
    // nothing.
    EXPECT_NE(typedmess_lookup(g_other, sel, 0), nullptr);
    EXPECT_EQ(lines(), std::vector<Line>{});
    // With 1 the fallback is barred, so the same selector gives null and one console line.
    EXPECT_EQ(typedmess_lookup(g_other, sel, 1), nullptr);
    ASSERT_EQ(lines().size(), 1u);

    g_calls.clear();
    t_atom a = lng(1);
    typedmess(g_other, sel, 1, &a);
    // The method sees "whatever", the selector that was sent, and not "anything", the name under
    // which it was found.
    EXPECT_EQ(g_calls, std::vector<std::string>{"anything@Oother Swhatever L1"});
}

TEST_F(DispatchTest, AnInvalidObjectIsRefusedWithABugLine)
{
    // A copy is spoiled, not the probe itself, which TearDown still has to free as a valid object.
    t_object dead = *g_self;
    dead.o_magic = 0;
    // The object is checked before anything else. A look at the arguments would have complained
    // about the missing long instead.
    EXPECT_EQ(typedmess(&dead, gensym("int"), 0, nullptr), nullptr);
    EXPECT_EQ(typedmess(nullptr, gensym("int"), 0, nullptr), nullptr);
    EXPECT_EQ(lines(), (std::vector<Line>{{3, "typedmess: int: corrupt object", false},
                                          {3, "typedmess: int: corrupt object", false}}));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(DispatchTest, GetfnPostsForAMissingMethodEgetfnAndZgetfnDoNot)
{
    t_symbol *have = gensym("int"), *missing = gensym("nosuch");
    // Gives the address of nullfn the type method, so it can be compared with what the lookups
    // return.
    const method nullfn_m = reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(&nullfn));
    EXPECT_EQ(getfn(g_self, have), as_method(m_int));
    EXPECT_EQ(egetfn(g_self, have), as_method(m_int));
    EXPECT_EQ(zgetfn(g_self, have), as_method(m_int));
    EXPECT_EQ(lines(), std::vector<Line>{});

    // zgetfn answers null for a missing method, so a caller must test the result before calling
    // it. The other two give nullfn, which can be called and returns null.
    EXPECT_EQ(zgetfn(g_self, missing), nullptr);
    EXPECT_EQ(egetfn(g_self, missing), nullfn_m);
    EXPECT_EQ(lines(), std::vector<Line>{});
    EXPECT_EQ(getfn(g_self, missing), nullfn_m);
    EXPECT_EQ(lines(), (std::vector<Line>{{1, "doesn't understand \"nosuch\"", true}}));

    t_object dead = *g_self;
    dead.o_magic = 0;
    EXPECT_EQ(getfn(&dead, have), nullfn_m);
    EXPECT_EQ(egetfn(&dead, have), nullfn_m);
    // For a corrupt object even zgetfn returns nullfn, and each of the three posts a bug line. A
    // result other than null from zgetfn is therefore no proof that the method exists.
    EXPECT_EQ(zgetfn(&dead, have), nullfn_m);
    EXPECT_EQ(lines(), (std::vector<Line>{{3, "getfn (int): corrupt object", false},
                                          {3, "egetfn (int): corrupt object", false},
                                          {3, "zgetfn (int): corrupt object", false}}));
    EXPECT_EQ(nullfn(), nullptr);
}

TEST_F(DispatchTest, GetmlFindsTheFirstEntryOfTheSelectorInTheList)
{
    t_messlist *m = getml(g_self, gensym("fl"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_fun, as_method(m_fl));
    // The result is the list entry itself, so the declared argument types can be read as well as
    // the function.
    EXPECT_EQ(m->m_type[0], A_FLOAT);
    EXPECT_EQ(getml(g_self, gensym("nosuch")), nullptr);
    // A null selector is simply not found. Like the unknown one above it gives null without a
    // console line.
    EXPECT_EQ(getml(g_self, nullptr), nullptr);
    EXPECT_EQ(lines(), std::vector<Line>{});
}

//==============================================================================
// funcall: every combination of one to three longs, floats and symbols.

template <int T> struct ctype;
// These specialisations tie each type code to the C++ type of the parameter, so one template can
// produce a function for any combination of the three.
template <> struct ctype<A_LONG> { using type = kro_int; };
template <> struct ctype<A_FLOAT> { using type = double; };
template <> struct ctype<A_SYM> { using type = t_symbol *; };

template <int... T>
void *fc_impl(typename ctype<T>::type... v)
{
    // Builds the log line as record does, but without a receiver. The result 7 differs from the 42
    // of record.
    std::string line = "fc";
    ((line += " " + show(v)), ...);
    g_calls.push_back(line);
    return reinterpret_cast<void *>(kro_word(7));
}

template <int... T>
void *ofc_impl(t_object *x, typename ctype<T>::type... v)
{
    // The receiver comes first, followed by the same values, which is the shape that ob_funcall
    // needs.
    return record(x, "ofc", v...);
}

// Combination code -> (function, function with receiver).
using FuncallTable = std::map<int, std::pair<method, method>>;

template <int... T>
void add(FuncallTable &t)
{
    // Packs the types into one number with four bits for each argument, the first in the lowest
    // place. The types 1, 2, 3 give 1 + 2*16 + 3*256 = 801.
    int code = 0, scale = 1;
    ((code += T * scale, scale *= 16), ...);
    // Instantiates both functions for the combination, so the table holds matching functions under
    // each code.
    t[code] = {as_method(fc_impl<T...>), as_method(ofc_impl<T...>)};
}
// Enters the pair itself and its three extensions by a third argument, 4 combinations. add1 adds
// the single argument to three such groups, which makes 13 for each first type.
template <int A, int B>
void add2(FuncallTable &t) { add<A, B>(t); add<A, B, 1>(t); add<A, B, 2>(t); add<A, B, 3>(t); }
template <int A>
void add1(FuncallTable &t) { add<A>(t); add2<A, 1>(t); add2<A, 2>(t); add2<A, 3>(t); }

t_atom atom_of_type(int type, int i)
{
    // Longs and floats get a value that depends on the position, such as 10, 11, 12 or 0.5, 1.5,
    // 2.5, so exchanged arguments show in the log. Symbols differ only between the first place and
    // the later ones.
    return type == A_LONG ? lng(10 + i) : type == A_FLOAT ? flt(i + 0.5) : sym(i ? "b" : "a");
}

std::string shown(const t_atom &a)
{
    // Writes the atom as the called function would log it, so the expected line comes from the
    // same show functions.
    return a.a_type == A_LONG ? show(a.a_w.w_long) : a.a_type == A_FLOAT ? show(double(a.a_w.w_float)) : show(a.a_w.w_sym);
}

TEST_F(DispatchTest, FuncallAcceptsExactlyTheCombinationsHoldingAFloat)
{
    // The codes with at least one digit 2, the float, when written in base 16: 1 of one argument,
    // 5 of two and 19 of three. Code 33 is accepted as a 1 followed by a 2, while 17, two 1s, is
    // missing.
    const std::vector<int> accepted = {2,   18,  33,  34,  35,  50,  274, 289, 290, 291, 306, 529, 530,
                                       531, 545, 546, 547, 561, 562, 563, 786, 801, 802, 803, 818};
    FuncallTable table;
    add1<1>(table);
    add1<2>(table);
    add1<3>(table);
    // 3 times 13 gives 39. A smaller size would mean that two combinations had the same code and
    // one was overwritten.
    ASSERT_EQ(table.size(), 39u);
    for (const auto &[code, fns] : table) {
        SCOPED_TRACE(code);
        std::vector<t_atom> atoms;
        std::string expect = "fc", expect_ob = "ofc";
        // Unpacks the code from its lowest digit, which is the first argument: 801 gives 1, then
        // 50 gives 2, then 3, and at 0 the loop ends.
        for (int c = code, i = 0; c; c /= 16, ++i) {
            atoms.push_back(atom_of_type(c % 16, i));
            expect += " " + shown(atoms.back());
            expect_ob += " " + shown(atoms.back());
        }
        const bool ok = std::find(accepted.begin(), accepted.end(), code) != accepted.end();
        g_calls.clear();
        void *r = funcall(fns.first, gensym("fsel"), kro_int(atoms.size()), atoms.data());
        // The same atoms go to the form with a receiver, so both functions are held to the same
        // list of accepted codes.
        void *r2 = ob_funcall(fns.second, g_self, gensym("fsel"), kro_int(atoms.size()), atoms.data());
        if (ok) {
            EXPECT_EQ(r, reinterpret_cast<void *>(kro_word(7)));
            // One line from each function, in the order of the two calls.
            EXPECT_EQ(g_calls, (std::vector<std::string>{expect, expect_ob}));
            EXPECT_EQ(lines(), std::vector<Line>{});
        } else {
            // The refusal names the selector and the code in decimal. It is not tied to the probe
            // even when ob_funcall had it as receiver.
            const Line refusal{1, "fsel: " + std::to_string(code) + ": unknown argument combination", false};
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(r2, nullptr);
            EXPECT_TRUE(g_calls.empty());
            EXPECT_EQ(lines(), (std::vector<Line>{refusal, refusal}));
        }
    }
}

TEST_F(DispatchTest, FuncallRefusesNoAtomsFourAtomsAndObjects)
{
    // A function of one float, which would be acceptable by itself; the atoms alone cause the
    // refusals.
    const method fn = as_method(fc_impl<A_FLOAT>);
    std::vector<t_atom> four = {flt(1), flt(2), flt(3), flt(4)};
    t_atom held = obj(g_other);
    EXPECT_EQ(funcall(fn, gensym("f"), 0, nullptr), nullptr);
    EXPECT_EQ(funcall(fn, gensym("f"), 4, four.data()), nullptr);
    EXPECT_EQ(funcall(fn, gensym("f"), 1, &held), nullptr);
    EXPECT_TRUE(g_calls.empty());
    // The codes follow the same packing: no atoms give 0, an object gives 4, and four floats give
    // 2 + 32 + 512 + 8192 = 8738.
    EXPECT_EQ(lines(), (std::vector<Line>{{1, "f: 0: unknown argument combination", false},
                                          {1, "f: 8738: unknown argument combination", false},
                                          {1, "f: 4: unknown argument combination", false}}));
}

}  // namespace

}  // namespace
}  // namespace dispatch_test
