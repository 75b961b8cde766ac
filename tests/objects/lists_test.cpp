// lists_test.cpp - pack, unpack and trigger made by name through the
// registry: storing and converting elements, sending right to left, "send",
// the preset record, trigger's kinds and help texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/binbuf.h"
#include "kro/symbol.h"
#include "objects/lists.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/sink.h"
#include "kernel/binbuf_internal.h"
#include "kernel/outlet_internal.h"

using kro_test::flt;
using kro_test::lng;
using kro_test::play_case;
using kro_test::sym;

namespace {

class Lists : public kro_test::SinkTest {};

// Many long arguments, 1..n.
std::vector<t_atom> counting(kro_int n)
{
    // The list is empty when n is zero or negative, as the loop then never runs.
    std::vector<t_atom> atoms;
    for (kro_int i = 1; i <= n; i++)
        atoms.push_back(lng(i));
    return atoms;
}

}  // namespace

// A right inlet only stores; the left one stores its element and sends everything. In the third
// row 2.7 is cut to 2, the 4 at the last inlet empties the symbol, and "foo" turns the first
// element into 0, giving "list 0 4 " with a trailing blank. A leading number gives a "list"
// message, a leading symbol becomes the selector. "nth" counts from 1, so 0 and 4 send nothing
// from three elements.
TEST_F(Lists, PackStoresConvertedElementsAndSendsFromTheLeftInlet)
{
    play({
        {"pack", {}, {{1, "int", {lng(5)}}, {0, "int", {lng(3)}}}, {"0: list 3 5"}},
        {"pack", {sym("foo"), lng(1)}, {{0, "bang", {}}, {0, "symbol", {sym("bar")}}}, {"0: foo 1", "0: bar 1"}},
        // a float into a long element truncates; a symbol into a number stores 0;
        // a number into a symbol element stores the empty symbol
        {"pack",
         {sym("i"), sym("f"), sym("x")},
         {{0, "float", {flt(2.7)}}, {1, "int", {lng(4)}}, {2, "int", {lng(4)}}, {0, "symbol", {sym("foo")}}},
         {"0: list 2 0 x", "0: list 0 4 "}},
        {"pack", {lng(1), flt(2.5), sym("z")},
         {{0, "nth", {lng(1)}}, {0, "nth", {lng(2)}}, {0, "nth", {lng(3)}}, {0, "nth", {lng(0)}}, {0, "nth", {lng(4)}}},
         {"0: int 1", "0: float 2.5", "0: z"}},
        {"pack", {}, {{0, "set", {lng(1), lng(2)}}, {0, "bang", {}}}, {"0: list 1 2"}},
        // a list or a message at a right inlet fills from that element on, without sending
        {"pack", {lng(0), lng(0), lng(0)}, {{1, "list", {lng(7), lng(8)}}, {1, "bang", {}}, {0, "bang", {}}},
         {"0: list 0 7 8"}},
        {"pack", {lng(0), sym("x"), lng(0)}, {{1, "foo", {lng(9)}}, {0, "bang", {}}}, {"0: list 0 foo 9"}},
        {"list", {lng(1), lng(2)}, {{0, "list", {lng(3), lng(4), lng(5)}}}, {"0: list 3 4"}},
    });
}

TEST_F(Lists, PackSendGivesTheElementsToTheNamedObject)
{
    t_object *dest = sink(5);
    t_symbol *name = gensym("lists_test_destination");
    // "send" finds its target through the symbol's s_thing, so binding the sink here makes its
    // lines appear with the prefix "5:".
    name->s_thing = dest;
    t_object *numbers = make("pack", {lng(1), lng(2)});
    t_object *message = make("pack", {sym("go"), lng(2)});
    ASSERT_NE(numbers, nullptr);
    ASSERT_NE(message, nullptr);
    send(numbers, 0, "send", {sym(name->s_name)});
    send(message, 0, "send", {sym(name->s_name)});
    send(numbers, 1, "send", {sym(name->s_name)});  // nothing at a right inlet
    name->s_thing = nullptr;
    send(numbers, 0, "send", {sym(name->s_name)});  // nothing without a bound object
    EXPECT_EQ(taken(), (std::vector<std::string>{"5: list 1 2", "5: go 2"}));
    // Neither the right inlet nor the unbound name prints a complaint; a number in place of the
    // name, tried next, prints one line.
    EXPECT_TRUE(kro_test::console_texts().empty());
    send(numbers, 0, "send", {lng(3)});
    std::vector<std::string> lines = kro_test::console_texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("missing or incorrect arguments to send"), std::string::npos) << lines[0];
}

// The record is built in storage of its own size, so no number of elements
// overruns it; binbuf_insert cuts a message beyond its limit with a warning.
TEST_F(Lists, PackPresetAppendsItsWholeRecordForAnyNumberOfElements)
{
    t_symbol *preset = gensym("_preset");
    // One short record and one long: the count checked below is 6 atoms for 2 elements and 304 for
    // 300.
    for (kro_int n : {2, 300}) {
        SCOPED_TRACE(n);
        t_binbuf *b = binbuf_new();
        ASSERT_NE(b, nullptr);
        t_object *x = make("pack", counting(n));
        ASSERT_NE(x, nullptr);
        // pack looks for the buffer behind this symbol. It is bound for the one message and
        // unbound straight after, because the buffer is freed at the end of each pass and the last
        // check needs the symbol to be empty.
        preset->s_thing = reinterpret_cast<t_object *>(b);
        send(x, 0, "preset");
        preset->s_thing = nullptr;
        EXPECT_EQ(binbuf_countatoms(b), 3 + n + 1);  // x, pack, list, elements, semicolon
        t_atom a;
        kro_int type = 0, value = 0;
        std::vector<t_atom> got;
        // binbuf_getatom returns nonzero when no atom is left, which ends the loop.
        while (!binbuf_getatom(b, &type, &value, &a))
            got.push_back(a);
        ASSERT_EQ(got.size(), size_t(3 + n + 1));
        EXPECT_EQ(got[0].a_type, A_OBJ);
        EXPECT_EQ(got[0].a_w.w_obj, x);
        EXPECT_EQ(got[1].a_w.w_sym, gensym("pack"));
        EXPECT_EQ(got[2].a_w.w_sym, gensym("list"));
        // The elements start at index 3, after the object, "pack" and "list". For 300 of them the
        // last sits at 302 and holds 300, with the semicolon at 303.
        EXPECT_EQ(got[3 + n - 1].a_w.w_long, n);
        freeobject(reinterpret_cast<t_object *>(b));
    }
    t_object *x = make("pack");
    send(x, 0, "preset");  // no preset being stored: nothing
    EXPECT_TRUE(taken().empty());
    EXPECT_TRUE(kro_test::console_texts().empty());
}

// With no arguments there are two int outlets, so a third list element is dropped. In "foo 1 2"
// the selector counts as the first element and becomes 0 for an int. A lone float changes and
// sends only the first element, 2.5 as 2; the bang afterwards sends all the stored ones, the
// untouched float still being 0.
TEST_F(Lists, UnpackSendsElementsRightToLeftByTheirDeclaredTypes)
{
    play({
        {"unpack", {}, {{0, "list", {lng(1), lng(2), lng(3)}}}, {"1: int 2", "0: int 1"}},
        {"unpack", {sym("f"), sym("s")}, {{0, "list", {lng(2), sym("foo")}}}, {"1: foo", "0: float 2"}},
        {"unpack", {lng(0), lng(0), lng(0)}, {{0, "foo", {lng(1), lng(2)}}}, {"2: int 2", "1: int 1", "0: int 0"}},
        {"unpack", {}, {{0, "list", {lng(1), lng(2)}}, {0, "bang", {}}},
         {"1: int 2", "0: int 1", "1: int 2", "0: int 1"}},
        {"unpack", {sym("i"), sym("f")}, {{0, "float", {flt(2.5)}}, {0, "bang", {}}},
         {"0: int 2", "1: float 0", "0: int 2"}},
    });
}

// Each outlet converts the same input by its own kind: 2.5 leaves as 2.5 for f, 2 for i and a bang
// for b. Arguments such as "quit", 5 or 1.5 are constants sent whatever comes in. A number has no
// symbol form, so s sends an empty one, and a plain message such as "foo" counts as 0 for i and f.
// From a list, i, f and #1 take the first element, here 4.
TEST_F(Lists, TriggerAnswersFromTheRightmostOutletByEachElementsKind)
{
    play({
        {"trigger", {sym("b"), sym("i"), sym("f")}, {{0, "float", {flt(2.5)}}},
         {"2: float 2.5", "1: int 2", "0: bang"}},
        {"t", {sym("quit")}, {{0, "bang", {}}, {0, "int", {lng(1)}}}, {"0: quit", "0: quit"}},
        {"t", {sym("l")}, {{0, "foo", {lng(1)}}, {0, "int", {lng(3)}}}, {"0: foo 1", "0: list 3"}},
        {"t", {sym("s")}, {{0, "bang", {}}, {0, "int", {lng(3)}}}, {"0: bang", "0: "}},
        {"t", {}, {{0, "int", {lng(7)}}}, {"1: int 7", "0: int 7"}},
        {"t", {lng(5), flt(1.5)}, {{0, "bang", {}}}, {"1: float 1.5", "0: int 5"}},
        {"t", {sym("i"), sym("f")}, {{0, "foo", {}}, {0, "list", {lng(4), lng(5)}}},
         {"1: float 0", "0: int 0", "1: float 4", "0: int 4"}},
        {"t", {sym("#1")}, {{0, "list", {lng(4), lng(5)}}, {0, "foo", {lng(1)}}, {0, "bang", {}}},
         {"0: int 4", "0: foo 1", "0: bang"}},
        {"t", {sym("b")}, {{0, "list", {}}}, {}},  // an empty list is ignored
    });
}

// A symbol starting with "get" leaves the outlet untyped, so "getter" does too, while "ge" falls
// short of that prefix and is a constant whose type is its own name.
TEST_F(Lists, TriggerDeclaresItsOutletsByKindAndLeavesGetSymbolsUntyped)
{
    struct Case {
        t_atom arg;
        const char *type;  // null: untyped
    } cases[] = {
        {lng(1), "int"}, {flt(1.5), "float"}, {sym("i"), "int"}, {sym("f"), "float"}, {sym("b"), "bang"},
        {sym("l"), nullptr}, {sym("s"), nullptr}, {sym("#2"), nullptr}, {sym("get"), nullptr},
        {sym("getter"), nullptr}, {sym("ge"), "ge"}, {sym("int"), "int"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(kro_test::describe(k.arg));
        t_object *x = make("trigger", {k.arg});
        ASSERT_NE(x, nullptr);
        // One argument must give exactly one outlet, which makes index 0 the right one to ask
        // about below.
        ASSERT_EQ(outlet_count(x), 1);
        EXPECT_TRUE(outlet_s2(outlet_nth(x, 0), k.type ? gensym(k.type) : nullptr));  // null: untyped
    }
}

// The order number is the outlet count less the index: of six outlets, index 0 is number 6 and
// index 5 is number 1, since the rightmost sends first. Constants show their value in brackets,
// other kinds a word.
TEST_F(Lists, HelpTextsNameElementsAndOrder)
{
    t_object *p = make("pack", {lng(0), flt(0.5), sym("x")});
    t_object *u = make("unpack");
    t_object *t = make("t", {lng(3), flt(1.5), sym("go"), sym("s"), sym("#1"), sym("b")});
    struct Case {
        t_object *x;
        kro_int kind, index;
        const char *text;
    } cases[] = {
        {p, 1, 0, "int to be Element 1 In List, Causes Output"},
        {p, 1, 1, "float to be Element 2 In List"},
        {p, 1, 2, "symbol to be Element 3 In List"},
        {p, 2, 0, "Combined list from Inputs"},
        {u, 1, 0, "List to be Unpacked"},
        {u, 2, 1, "Element 2 of List"},
        {t, 1, 0, "Message to be Fanned to Multiple Outputs"},
        {t, 2, 0, "Output Order 6 (3)"},
        {t, 2, 1, "Output Order 5 (1.500000)"},
        {t, 2, 2, "Output Order 4 (go)"},
        {t, 2, 3, "Output Order 3 (symbol)"},
        {t, 2, 4, "Output Order 2 (anything)"},
        {t, 2, 5, "Output Order 1 (bang)"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(assist(k.x, k.kind, k.index), k.text);
    // Seven entries for six outlets: the last asks about index 6, one past the end, which is
    // answered with "bang".
    const char *kinds[] = {"int", "float", "symbol", "symbol", "anything", "bang", "bang"};
    for (kro_int i = 0; i < 7; i++) {
        // Reset on each pass so that an answer left from the previous index cannot satisfy the
        // check.
        t_symbol *s = nullptr;
        trigger_formatsym(t, i, &s);
        EXPECT_EQ(s, gensym(kinds[i])) << i;
    }
}
