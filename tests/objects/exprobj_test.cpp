// exprobj_test.cpp - the "expr" box made by name through the registry: its
// inlets per variable slot, storing and converting values, output by result
// kind, creation errors and help texts.
#include <gtest/gtest.h>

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

// The tests build an "expr" box from atoms, send messages to its inlets and compare the outlet and
// console lines with expected text. play runs complete rows of this kind, while the other tests
// call make and send themselves to look at inlet counts, errors and help texts. Reading the
// console also empties it, so a read shows just what was logged since the one before and the order
// of calls matters.
class ExprObject : public kro_test::SinkTest {};

}  // namespace

TEST_F(ExprObject, StoresIntoEachSlotAndOutputsFromTheLeftInlet)
{
    // Inlets count from zero and slots from one: 4 at inlet 2 fills $i3 silently, then 3 at inlet
    // 0 fills $i1 and evaluates, giving 7. A float into $i1 is truncated, so 2.9 becomes 2 and the
    // result is 4. A slot not yet set counts as 0, hence 0 + 0.5 in the fifth row.
    play({
        {"expr", {sym("$i1"), sym("+"), sym("$i3")}, {{2, "int", {lng(4)}}, {0, "int", {lng(3)}}}, {"0: int 7"}},
        {"expr", {sym("$f1"), sym("*"), lng(2)}, {{0, "int", {lng(3)}}}, {"0: float 6"}},
        {"expr", {sym("$i1"), sym("*"), lng(2)}, {{0, "float", {flt(2.9)}}}, {"0: int 4"}},
        {"expr", {lng(1), sym("+"), lng(2)}, {{0, "int", {lng(9)}}}, {"0: int 3"}},
        {"expr", {sym("$i1"), sym("+"), sym("$f2")}, {{1, "float", {flt(0.5)}}, {0, "bang", {}}}, {"0: float 0.5"}},
        {"expr", {sym("$i2")}, {{0, "in1", {lng(5)}}, {0, "bang", {}}}, {"0: int 5"}},
    });
}

TEST_F(ExprObject, HasOneInletPerSlotUpToTheHighestUsed)
{
    // The highest slot decides: $i1 and $i3 give three inlets although $i2 is unused, and a
    // constant keeps one inlet to be triggered from.
    struct {
        std::vector<t_atom> args;
        kro_int inlets;
    } cases[] = {
        {{sym("$i1"), sym("+"), sym("$i3")}, 3},
        {{lng(1)}, 1},
        {{sym("$f9")}, 9},
    };
    for (const auto &c : cases) {
        t_object *x = make("expr", c.args);
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(inlet_count(x), c.inlets);
        EXPECT_EQ(outlet_count(x), 1);
    }
}

TEST_F(ExprObject, CreationErrorsMakeNoObject)
{
    EXPECT_EQ(make("expr"), nullptr);
    EXPECT_EQ(kro_test::console_texts(), strings{"missing an expression"});
    EXPECT_EQ(make("expr", {lng(1), sym(";"), lng(2)}), nullptr);
    EXPECT_EQ(kro_test::console_texts(), strings{"expr: ';' not implemented\n"});
}

TEST_F(ExprObject, StoringErrorsAreReportedWithTheSlotAsWritten)
{
    t_object *x = make("expr", {sym("$i1"), sym("+"), sym("$s2[0]")});
    ASSERT_NE(x, nullptr);
    // These errors count inlets from one, so in9 is reported as 10 and both bad values for $s2 as
    // inlet 2. The evaluation error after the bang counts from zero and calls the same slot inlet
    // 1.
    send(x, 0, "in9", {lng(3)});
    send(x, 0, "in1", {lng(3)});
    send(x, 0, "sm1", {lng(3)});
    EXPECT_EQ(kro_test::console_texts(), (strings{"expr_integer: inlet out of range 10",
                                                  "expr_integer: bad type for inlet 2",
                                                  "list: inlet 2 expects a symbol"}));
    send(x, 0, "bang");
    EXPECT_EQ(kro_test::console_texts(), strings{"no string for inlet 1"});
    EXPECT_EQ(taken(), strings{});
}

TEST_F(ExprObject, SignalVariablesGetNoInletAndNeverEvaluate)
{
    // The signal variable is reported at creation but the box is still made. The failure comes
    // back at evaluation, which logs an error and sends nothing.
    t_object *x = make("expr", {sym("$i1"), sym("+"), sym("$~2")});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(inlet_count(x), 1);
    EXPECT_EQ(kro_test::console_texts(), strings{"bad type (14) inlet = 1\n"});
    send(x, 0, "int", {lng(1)});
    EXPECT_EQ(kro_test::console_texts(), strings{"ex_eval: unexpected type 20"});
    EXPECT_EQ(taken(), strings{});
}

TEST_F(ExprObject, HelpTextsNameTheSlotOfEachInlet)
{
    t_object *x = make("expr", {sym("$i1"), sym("+"), sym("$i2")});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(assist(x, 1, 0), " Evaluate Expression, int $i1, float $f1, table $s1");
    EXPECT_EQ(assist(x, 1, 1), "int $i2, float $f2, table $s2");
    EXPECT_EQ(assist(x, 2, 0), " Expression Result");
}
