// if_test.cpp - the "if" box made by name through the registry: choosing the
// then or else message, outlets and named receivers, slots and their
// inlets, truth by type, type conflicts and creation errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kro/inlet.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/sink.h"

using kro_test::flt;
using kro_test::lng;
using kro_test::sym;
using strings = std::vector<std::string>;

namespace {

// The tests write an "if" box as plain text, which words splits into the atoms that creation
// takes, then store slot values and check which message leaves by which outlet. A value at the
// left inlet is stored and then evaluated at once; the other inlets only store. Further tests
// check the inlets and outlets derived from the text, and the console lines for bad input.
class IfObject : public kro_test::SinkTest {};

// The atoms of the words of text, numbers as longs or floats.
std::vector<t_atom> words(const std::string &text)
{
    std::vector<t_atom> atoms;
    size_t at = 0;
    // After the last word at is one past the size, which ends the loop. Two spaces in a row give
    // an empty word, and that becomes an empty symbol.
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        std::string w = text.substr(at, end - at);
        at = end + 1;
        char *rest = nullptr;
        long n = std::strtol(w.c_str(), &rest, 10);
        // On an empty word strtol leaves rest at the terminator just as a full match does, so
        // emptiness is tested too. "0.5" stops strtol at the point and goes on to strtod.
        if (!w.empty() && *rest == '\0')
            atoms.push_back(lng(kro_int(n)));
        else if (double f = std::strtod(w.c_str(), &rest); !w.empty() && *rest == '\0')
            atoms.push_back(flt(f));
        else
            atoms.push_back(sym(w.c_str()));
    }
    return atoms;
}

}  // namespace

TEST_F(IfObject, SendsTheThenOrTheElseMessageWithTheSlotValues)
{
    // out2 is outlet index 1. Without an else a false condition sends nothing, as 0.2 shows. A $f2
    // not yet set goes out as int 0, and after 2.5 arrives as a float. In the last row a negated
    // 0.0 still counts as true.
    play({
        {"if", words("$i1 > 5 then big $i1 else small"), {{0, "int", {lng(7)}}, {0, "int", {lng(3)}}},
         {"0: big 7", "0: small"}},
        {"if", words("$i1 then out2 yes else no"), {{0, "int", {lng(1)}}, {0, "int", {lng(0)}}}, {"1: yes", "0: no"}},
        {"if", words("$f1 > 0.5 then $f1"), {{0, "float", {flt(0.7)}}, {0, "float", {flt(0.2)}}}, {"0: float 0.7"}},
        {"if", words("$i1 == 1 then $f2"), {{0, "int", {lng(1)}}, {1, "float", {flt(2.5)}}, {0, "int", {lng(1)}}},
         {"0: int 0", "0: float 2.5"}},
        {"if", words("-$f1 then yes"), {{0, "float", {flt(0.0)}}}, {"0: yes"}},
    });
}

TEST_F(IfObject, ALongConditionOnOneLevelIsNoNesting)
{
    // The sum holds no spaces, so it reaches the box as a single symbol of 6003 characters. 1 plus
    // 3000 ones is 3001 and true; starting from 0 it is 3000 and takes the else.
    std::string sum = "$i1";
    for (int i = 0; i < 3000; i++)
        sum += "+1";
    play({{"if", words(sum + " == 3001 then yes else no"), {{0, "int", {lng(1)}}, {0, "int", {lng(0)}}},
           {"0: yes", "0: no"}}});
}

TEST_F(IfObject, MakesOutletsForTheChosenTargetsAndInletsForEachSlot)
{
    // Both branches share the first outlet unless one names another, and a message for a named
    // receiver needs no outlet.
    struct {
        const char *text;
        kro_int inlets, outlets;
    } cases[] = {
        {"$i1 > 5 then big $i1 else small", 1, 1},
        {"$i1 then out2 yes else no", 1, 2},
        {"$i1 then send if_test_target $i1", 1, 0},
        {"$i3 then bang", 3, 1},
        {"$i1 == 1 then $f2", 2, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        t_object *x = make("if", words(c.text));
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(inlet_count(x), c.inlets);
        EXPECT_EQ(outlet_count(x), c.outlets);
    }
}

TEST_F(IfObject, SendsToANamedReceiver)
{
    t_object *x = make("if", words("$i1 then send if_test_target $i1"));
    ASSERT_NE(x, nullptr);
    // The symbol outlives this test, so the binding is cleared again before leaving; otherwise a
    // later message to that name would still go to this sink.
    gensym("if_test_target")->s_thing = sink(5);
    send(x, 0, "int", {lng(4)});
    send(x, 0, "int", {lng(0)});
    gensym("if_test_target")->s_thing = nullptr;
    EXPECT_EQ(taken(), strings{"5: int 4"});
}

TEST_F(IfObject, CreationErrorsMakeNoObject)
{
    EXPECT_EQ(make("if", words("1 2")), nullptr);
    EXPECT_EQ(kro_test::console_texts(), strings{"if: missing then"});
    EXPECT_EQ(make("if", words("then 1")), nullptr);
    // Only the last line is compared, so other lines may come before it. back() on an empty vector
    // is undefined, hence the assertion first.
    strings lines = kro_test::console_texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "bad expression ");
}

TEST_F(IfObject, AValueOfTheWrongTypeLeavesTheSlotAsItWas)
{
    t_object *x = make("if", words("$i1 then $s2"));
    ASSERT_NE(x, nullptr);
    send(x, 0, "in1", {lng(5)});
    EXPECT_EQ(kro_test::console_texts(), strings{"type conflict, 1, if 3, in 1"});

    send(x, 0, "sm1", {sym("hello")});
    send(x, 0, "int", {lng(1)});
    EXPECT_EQ(taken(), strings{"0: hello"});
}

TEST_F(IfObject, ASymbolSlotHoldsTheEmptySymbolUntilASymbolArrives)
{
    t_object *x = make("if", words("size(\"$s2\") == 0 then $s2"));
    ASSERT_NE(x, nullptr);
    send(x, 0, "bang");
    EXPECT_EQ(taken(), strings{"0: "});
    EXPECT_EQ(kro_test::console_texts(), strings{});
}

TEST_F(IfObject, HelpTextsDescribeInletsAndOutlets)
{
    t_object *x = make("if", words("$i1 then out2 yes else no"));
    ASSERT_NE(x, nullptr);
    // This text uses one slot and so has one inlet, yet index 1 still gets a help text naming slot
    // 2.
    EXPECT_EQ(assist(x, 1, 1), "int = $i2, float = $f2");
    EXPECT_EQ(assist(x, 2, 0), " Message Following \"then\" or \"else\"");
    EXPECT_EQ(assist(x, 2, 1), " Message if \"out2\" Follows then or else");
}
