// operators_test.cpp - operator objects made by name through the registry:
// arithmetic, right-inlet storage, lists into the left inlet, float classes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objnew.h"
#include "kro/dispatch.h"
#include "kro/inlet.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "objects/operators.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "support/made.h"
#include "kernel/outlet_internal.h"
#include "kernel/classic_internal.h"

using kro_native::as_method;
using kro_test::flt;
using kro_test::lng;

namespace {

// One message that reached the sink.
struct received {
    bool is_float;  // "float" (true) or "int"
    double value;   // the value as received (ints converted)
};

std::vector<received> g_received;  // what the sink got, oldest first; main thread

void *operator_sink_int(t_object *, kro_int n)
{
    // An int widened to double stays exact at 32 bits, so even INT_MIN can later be compared with
    // == against the expected value.
    g_received.push_back({false, double(n)});
    return nullptr;
}

void *operator_sink_float(t_object *, double f)
{
    g_received.push_back({true, f});
    return nullptr;
}

void describe_sink(void)
{
    // addint and addfloat name no class, so they have to follow the c_new whose class they extend.
    c_new(gensym("operators_test_sink"), nullptr, sizeof(t_object), 0, 0);
    addint(as_method(operator_sink_int));
    addfloat(as_method(operator_sink_float));
}

t_messlist *s_operator_sink_class = nullptr;  // class variable of the sink

// Makes operators by name, with the sink connected to their outlet.
class Operator : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Reading the console also empties it, so a test that counts lines sees just its own.
        kro_test::console_texts();
        g_received.clear();
        sink_ = static_cast<t_object *>(obj_new(&s_operator_sink_class, as_method(describe_sink)));
        ASSERT_NE(sink_, nullptr);
    }

    void TearDown() override
    {
        // The operators go before the sink because their outlets are still connected to it. A test
        // must not free an object that make returned, or it would be freed twice.
        for (t_object *x : made_)
            freeobject(x);
        freeobject(sink_);
        kro_test::console_texts();
    }

    // The operator "name args", connected to the sink; null when none was made.
    t_object *make(const char *name, std::vector<t_atom> args = {})
    {
        t_object *x = kro_test::new_by_name(name, std::move(args));
        // A null result is passed on without a failure here, since one test expects a refused
        // operator; callers that need the object assert it themselves.
        if (x) {
            // Recorded before the connection is checked, so the object is freed in TearDown even
            // if that check fails.
            made_.push_back(x);
            EXPECT_EQ(outlet_add(outlet_nth(x, 0), sink_), 0);
        }
        return x;
    }

    // The values sent since the last call.
    std::vector<received> taken()
    {
        // Copying and then clearing lets one test call this several times and see only what
        // arrived in between.
        std::vector<received> got = g_received;
        g_received.clear();
        return got;
    }

    // The message goes to the object itself, which stands for its left inlet. An atom of any type
    // but A_FLOAT is sent as "int".
    static void left(t_object *x, t_atom a) { typedmess(x, a.a_type == A_FLOAT ? ps_float : ps_int, 1, &a); }
    static void right(t_object *x, t_atom a)
    {
        // The right operand has to go through the object at inlet 1; sent to x itself, the number
        // would count as left input and trigger a result.
        typedmess(static_cast<t_object *>(inlet_nth(x, 1)), a.a_type == A_FLOAT ? ps_float : ps_int, 1, &a);
    }

    t_object *sink_ = nullptr;
    std::vector<t_object *> made_;
};

}  // namespace

// The creation argument is the right operand and the int sent afterwards is the left one, so the
// row {"-", 5, 3, -2} makes "- 5", sends 3 and expects 3 - 5 = -2. Rows list the right operand
// first.
TEST_F(Operator, IntegerOperatorsComputeFromTheLeftInletWithTheStoredRightOperand)
{
    struct Case {
        const char *name;
        kro_int right, left, result;
    } cases[] = {
        {"+", 1, 2, 3},
        {"+", INT_MAX, 1, INT_MIN},  // wraps at 32 bits
        {"-", 5, 3, -2},
        {"*", 65536, 65536, 0},  // low 32 bits
        {"/", 2, -7, -3},        // truncated toward zero
        {"/", 0, 9, 9},          // a divisor of 0 counts as 1
        {"/", -1, INT_MIN, INT_MIN},
        {"%", 3, -7, -1},  // sign of the left operand
        {"%", 0, 9, 0},
        {"%", -1, INT_MIN, 0},
        {">", 2, 3, 1},
        {"<=", 2, 3, 0},
        {"==", 4, 4, 1},
        {"!=", 4, 4, 0},
        {"&", 6, 3, 2},
        {"|", 6, 3, 7},
        {"&&", 5, 3, 1},
        {"&&", 5, 0, 0},
        {"||", 0, 0, 0},
        {"||", 0, -4, 1},
        {"<<", 33, 1, 2},  // shifted by 33 mod 32
        {">>", 1, -3, -2}, // arithmetic shift
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.right) + " given " + std::to_string(k.left));
        t_object *x = make(k.name, {lng(k.right)});
        ASSERT_NE(x, nullptr);
        left(x, lng(k.left));
        std::vector<received> got = taken();
        ASSERT_EQ(got.size(), 1u);
        // Comparisons and logical operators are held to this too: their 0 or 1 must arrive as an
        // int.
        EXPECT_FALSE(got[0].is_float);
        EXPECT_EQ(got[0].value, double(k.result));
    }
}

TEST_F(Operator, IntegerPlusTruncatesAFloatAtTheLeftInlet)
{
    t_object *x = make("+", {lng(1)});
    ASSERT_NE(x, nullptr);
    // 2.9 becomes 2 before the addition, giving 3; rounding would give 4 and a float sum 3.9.
    left(x, flt(2.9));
    std::vector<received> got = taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_FALSE(got[0].is_float);
    EXPECT_EQ(got[0].value, 3.0);
}

// The true quotient, 2147483648, does not fit in 32 bits, and a plain C++ division or remainder of
// these operands is undefined and can stop the process. Here -1 arrives through the right inlet,
// while the table above passes it as the creation argument.
TEST_F(Operator, IntegerDivisionAndModuloOfTheSmallestIntegerByMinusOneDoNotTrap)
{
    for (const char *name : {"/", "%"}) {
        SCOPED_TRACE(name);
        t_object *x = make(name);
        ASSERT_NE(x, nullptr);
        right(x, lng(-1));
        left(x, lng(INT_MIN));
        std::vector<received> got = taken();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].value, name[0] == '/' ? double(INT_MIN) : 0.0);
    }
}

TEST_F(Operator, RightInletStoresWithoutSendingAndZeroDivisorBecomesOne)
{
    t_object *x = make("/", {lng(5)});
    ASSERT_NE(x, nullptr);
    right(x, lng(0));
    right(x, flt(2.9));  // truncated to 2 by the inlet
    // Checked before any left input, so a result sent by either right-inlet message would show up
    // here.
    EXPECT_TRUE(taken().empty());
    left(x, lng(9));
    right(x, lng(0));
    // The bang reuses the 9 left by the earlier int, now with the divisor replaced. Exactly two
    // results also show that the right-inlet message between them sent nothing.
    typedmess(x, ps_bang, 0, nullptr);
    std::vector<received> got = taken();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].value, 4.0);  // 9 / 2
    EXPECT_EQ(got[1].value, 9.0);  // 9 / 1
}

TEST_F(Operator, SetStoresTheLeftOperandAndBangSendsWithIt)
{
    t_object *x = make("-", {lng(2)});
    ASSERT_NE(x, nullptr);
    // The temporary vector lives until the end of this full expression, so its data stays valid
    // throughout the call.
    typedmess(x, ps_set, 1, std::vector<t_atom>{lng(5)}.data());
    EXPECT_TRUE(taken().empty());
    typedmess(x, ps_bang, 0, nullptr);
    std::vector<received> got = taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value, 3.0);
}

TEST_F(Operator, AListAtTheLeftInletSetsTheRightOperandAndComputesDroppingTheRest)
{
    t_object *x = make("+");
    ASSERT_NE(x, nullptr);
    // An outlet without an owner serves as the list's source, so the list reaches the operator
    // through a real connection. It is not in made_, so the test frees it itself.
    t_outlet *hub = c_outlet_new(nullptr, nullptr);
    ASSERT_NE(hub, nullptr);
    ASSERT_EQ(outlet_add(hub, x), 0);
    t_atom list[3] = {lng(3), lng(4), lng(5)};
    outlet_list(hub, ps_list, 3, list);
    freeobject(reinterpret_cast<t_object *>(hub));
    std::vector<received> got = taken();
    ASSERT_EQ(got.size(), 1u);
    // 3 + 4: the second element must be stored before the sum is made, and the 5 has no effect.
    EXPECT_EQ(got[0].value, 7.0);
}

TEST_F(Operator, FloatClassesArePickedByAFloatArgumentAndKeepDoubles)
{
    struct Case {
        const char *name;
        double right;
        t_atom left;
        bool sends_float;
        double result;
    } cases[] = {
        {"+", 1.5, lng(2), true, 3.5},
        {"/", 4.0, lng(2), true, 0.5},
        {"/", 49.0, lng(49), true, 0.9999999999999999},  // times the stored reciprocal
        {"/", 0.0, lng(5), true, INFINITY},
        {"%", 2.5, flt(6.0), true, 1.0},  // float "%" sends floats through its "int" outlet
        {">", 1.5, flt(2.0), false, 1.0},
        {"!=", NAN, flt(1.0), false, 1.0},
        {"==", NAN, flt(1.0), false, 0.0},
        {"<", NAN, flt(1.0), false, 0.0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(k.right));
        t_object *x = make(k.name, {flt(k.right)});
        ASSERT_NE(x, nullptr);
        // An int on the left is accepted by a float class without making the result an int: 2 with
        // "+ 1.5" gives 3.5.
        left(x, k.left);
        std::vector<received> got = taken();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].is_float, k.sends_float);
        // Equality is exact on purpose: a tolerance would hide the difference between 49 times the
        // reciprocal of 49 and a direct division, which gives 1.
        EXPECT_EQ(got[0].value, k.result);
    }
}

TEST_F(Operator, FloatModuloSendsZeroOnBangBeforeAnyLeftInput)
{
    t_object *x = make("%", {flt(2.5)});
    ASSERT_NE(x, nullptr);
    // With no left input yet the operand counts as 0, and 0 modulo 2.5 is 0.
    typedmess(x, ps_bang, 0, nullptr);
    std::vector<received> got = taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value, 0.0);
}

TEST_F(Operator, AFloatArgumentToAnIntegerOnlyOperatorMakesNothingAndSaysIntOnly)
{
    for (const char *name : {"&", "|", "&&", "||", "<<", ">>"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(make(name, {flt(1.5)}), nullptr);
        // Read inside the loop so that each operator must post exactly one line of its own.
        std::vector<std::string> lines = kro_test::console_texts();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("int only"), std::string::npos) << lines[0];
    }
}

TEST_F(Operator, TheRightInletRefusesWhatIsNoNumberAndKeepsItsOperand)
{
    t_object *x = make("*", {lng(3)});
    ASSERT_NE(x, nullptr);
    t_atom word = kro_test::sym("foo");
    typedmess(static_cast<t_object *>(inlet_nth(x, 1)), gensym("foo"), 1, &word);
    // A complaint must have been posted; its wording is left open.
    EXPECT_FALSE(kro_test::console_texts().empty());
    // 2 * 3 = 6 shows that the creation argument survived the refused message.
    left(x, lng(2));
    std::vector<received> got = taken();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].value, 6.0);
}

TEST_F(Operator, AssistanceNamesTheInletsAndFallsBackToResultWithoutABox)
{
    t_object *x = make(">");
    ASSERT_NE(x, nullptr);
    struct Case {
        kro_int kind, index;
        const char *text;
    } cases[] = {
        {1, 0, "Set Left Operand, Trigger the Calculation"},
        {1, 1, "Set Right Operand"},
        {1, 2, ""},
        {2, 0, "Result"},
    };
    for (const Case &k : cases) {
        // The buffer starts with other text so that the empty answer for inlet 2, which does not
        // exist, proves the function wrote to it.
        char text[256] = "unchanged";
        // Kind 1 asks about an inlet and kind 2 about an outlet; the null box leaves no box text
        // to take the operator's name from.
        binop_assist(x, nullptr, k.kind, k.index, text);
        EXPECT_STREQ(text, k.text);
    }
}

namespace {

// Operators in object boxes of a real patcher: the outlet's assistance names
// the operator as the box text spells it.
TEST(OperatorInABox, OutletAssistanceNamesTheOperatorOfTheBoxText)
{
    kro_test_patcher_api_init();  // the patcher library with its object boxes
    auto *p = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatcher, 0, nullptr));
    ASSERT_NE(p, nullptr);
    const struct {
        const char *boxtext, *outlet;
    } cases[] = {
        {"+ 5", "Result = Left + Right"},
        {">= 2.5", "Result = Left >= Right"},
        {"%", "Result = Left % Right"},
    };
    for (const auto &c : cases) {
        // The quotes keep "+ 5" together as one text value despite its space. The expected help
        // then shows the operator without its argument.
        t_object *box = newobject_sprintf(p, "@kroclass newobj @text \"%s\" @patching_rect 10 10 60 22", c.boxtext);
        ASSERT_NE(box, nullptr) << c.boxtext;
        t_object *x = jbox_get_object(box);
        ASSERT_NE(x, nullptr) << c.boxtext;
        char text[256] = "";
        binop_assist(x, box, 2, 0, text);
        EXPECT_STREQ(text, c.outlet) << c.boxtext;
        // The same buffer is reused, so this also checks that the longer outlet text is fully
        // replaced.
        binop_assist(x, box, 1, 1, text);
        EXPECT_STREQ(text, "Set Right Operand");
    }
    object_free(p);
}

}  // namespace
