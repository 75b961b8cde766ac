// expr_test.cpp - the expression language and its functions through the C
// interface (expr_new, expr_eval): values and kinds of results, integer
// wrap-around and division faults, compile errors and their messages, table
// reads and table functions on a fake "tabledata" object.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/expr.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/expr_internal.h"
#include "support/atoms.h"
#include "support/console.h"
#include "fake_table.h"

using kro_native::as_method;
using kro_test::flt;
using kro_test::lng;
using kro_test::sym;
using strings = std::vector<std::string>;

namespace {

// What one expression gives: the result as describe writes it ("fail" when
// it did not compile or evaluate) and the console lines posted meanwhile.
struct outcome {
    std::string result;
    strings lines;
};

// Gives the whole text to expr_new as a single symbol atom, so spaces, commas and semicolons reach
// the expression parser untouched. An empty values list evaluates with a count of 0.
outcome run(const char *text, std::vector<t_atom> values = {})
{
    // Drops lines left by earlier work, so that the outcome holds just what this expression
    // posted.
    kro_test::console_texts();
    t_atom arg = sym(text), types[9] = {}, result = {};
    t_expr *x = expr_new(1, &arg, types);
    // "fail" stands unless both steps succeed, so a refused compile and a failed evaluation look
    // alike here; the posted lines tell them apart.
    outcome o{"fail", {}};
    if (x && expr_eval(x, kro_int(values.size()), values.data(), &result))
        o.result = kro_test::describe(result);
    if (x)
        freeobject(reinterpret_cast<t_object *>(x));
    // Taken after the expression is freed, so a line posted while freeing would count too.
    o.lines = kro_test::console_texts();
    return o;
}

struct value_case {
    const char *text;            // the expression
    // In slot order: the first value fills $i1, $f1 or $s1, the second fills slot 2.
    std::vector<t_atom> values;  // slot values
    const char *result;          // expected, as describe writes it
};

// For cases that must evaluate in silence: a right result with an unexpected console line still
// fails. The expected text carries the kind, so "long:3" and "float:3" differ. The trace names the
// expression, since the cases share the same two checks.
void expect_values(const std::vector<value_case> &cases)
{
    for (const value_case &c : cases) {
        SCOPED_TRACE(c.text);
        outcome o = run(c.text, c.values);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.lines, strings{});
    }
}

//==============================================================================
// A fake table object: a handle of longs answering "gettabhandle" and "getsize".

using kro_test::t_fake_table;
using kro_test::fake_gettabhandle;
using kro_test::fake_getsize;
using kro_test::fake_free;

// Tables are found by name through the s_thing of the symbol, which outlives a test. The fixture
// therefore remembers each binding it makes and undoes it in TearDown; a test must not free a
// table itself.
class ExprTables : public ::testing::Test {
protected:
    void SetUp() override { kro_test::console_texts(); }
    void TearDown() override
    {
        for (auto &[name, table] : tables_) {
            // Unbound before the table is freed, so that the symbol does not point at a dead
            // object.
            name->s_thing = nullptr;
            object_free(table);
        }
        kro_test::console_texts();
    }

    // Binds name to a new table holding values.
    t_fake_table *table(const char *name, std::vector<kro_int> values)
    {
        // Made on the first call and shared by later tests. The class is not registered, so this
        // static pointer is how it is reached again.
        static t_class *c = [] {
            t_class *k = class_new("tabledata", nullptr, as_method(fake_free), kro_int(sizeof(t_fake_table)), nullptr, 0);
            class_obexoffset_set(k, kro_int(offsetof(t_fake_table, obex)));
            class_addmethod(k, as_method(fake_gettabhandle), "gettabhandle", A_CANT, 0);
            class_addmethod(k, as_method(fake_getsize), "getsize", A_CANT, 0);
            return k;
        }();
        auto *x = static_cast<t_fake_table *>(object_alloc(c));
        x->count = kro_int(values.size());
        // One entry more than there are values, cleared to zero: {0, 10, 20} gets four entries
        // with the last 0, and an empty list still gets a block of nonzero size. count stays the
        // number of values.
        x->data = reinterpret_cast<kro_int **>(sysmem_newhandleclear(kro_int(values.size() + 1) * kro_int(sizeof(kro_int))));
        for (size_t i = 0; i < values.size(); i++)
            (*x->data)[i] = values[i];
        t_symbol *s = gensym(name);
        // This binding lets an expression find the table by its name; an earlier binding of the
        // same symbol would be replaced.
        s->s_thing = &x->ob;
        tables_.push_back({s, x});
        return x;
    }

    std::vector<std::pair<t_symbol *, t_fake_table *>> tables_;  // bound names and their tables
};

}  // namespace

// Two integers give an integer and a float operand makes the result float, even for a comparison:
// 3<4 is long:1 but 3<4.5 is float:1. Some operators cut floats to integers first: 7.5%2 is 7%2,
// and 0.5&&1 is 0&&1. The ! operator does not: 0.5 is nonzero, so !0.5 is 0, where a cut operand
// would give 1.
TEST(Expr, ArithmeticFollowsPrecedenceAndTheKindsOfItsOperands)
{
    // Integers are 32 bits wide and wrap, so 2147483647+1 is the lowest value. Shift counts wrap
    // as well: 33 acts as 1, which makes 1<<33 equal 2. Division cuts toward zero (-7/2 is -3) and
    // the remainder takes the sign of the left side (-7%3 is -1).
    expect_values({
        {"1+2*3", {}, "long:7"},        {"(1+2)*3", {}, "long:9"},     {"[1+2]*3", {}, "long:9"},
        {"10-4-3", {}, "long:3"},       {"2- -3", {}, "long:5"},       {"-(-4)", {}, "long:4"},
        {"7/2", {}, "long:3"},          {"7/2.", {}, "float:3.5"},     {"-7/2", {}, "long:-3"},
        {"-7%3", {}, "long:-1"},        {"7.5%2", {}, "long:1"},       {"1./0", {}, "float:1"},
        {"3<4.5", {}, "float:1"},       {"3<4", {}, "long:1"},         {"0.5&&1", {}, "long:0"},
        {"!0.5", {}, "long:0"},         {"~1.9", {}, "long:-2"},       {"1<<33", {}, "long:2"},
        {"-8>>1", {}, "long:-4"},       {"0x1F", {}, "long:31"},       {".5+5.", {}, "float:5.5"},
        {"2147483647+1", {}, "long:-2147483648"},
        {"-$i1*$i2", {lng(2), lng(3)}, "long:-6"},
        {"!$i1==$i2", {lng(0), lng(1)}, "long:1"},
        {"$f1*2", {flt(1.5)}, "float:3"},
        {"$i1*-$i2", {lng(2), lng(3)}, "long:-6"},
        {"int(\"a\")", {}, "long:-468965076"},  // a symbol counts as the FNV-1a hash of its text
    });
}

// The result comes from dividing by 1 in place of 0. In 5%0.5 the divisor is first cut to 0, then
// replaced, giving 5%1 = 0. A float divided by an integer zero gives the same kind of result but
// posts nothing.
TEST(Expr, DivisionByZeroIsReportedAndUsesTheDivisorOne)
{
    struct {
        const char *text;
        const char *result;
        strings lines;
    } cases[] = {
        {"1/0", "long:1", {"divide by zero detected"}},
        {"1/0.", "float:1", {"divide by zero detected"}},
        {"5%0.5", "long:0", {"divide by zero detected"}},
        {"1./0", "float:1", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        outcome o = run(c.text);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.lines, c.lines);
    }
}

// The true quotient, 2147483648, does not fit in 32 bits, and a plain machine division can fault
// on it. The expected quotient wraps back to the lowest value and the remainder is 0, for slot
// values and for constants alike.
TEST(Expr, TheSmallestIntegerDividedByMinusOneDoesNotTrap)
{
    t_atom lowest = lng(INT32_MIN), minus_one = lng(-1);
    expect_values({
        {"$i1/$i2", {lowest, minus_one}, "long:-2147483648"},
        {"$i1%$i2", {lowest, minus_one}, "long:0"},
        {"-2147483648/-1", {}, "long:-2147483648"},
    });
}

// Slots run from 1 to 9, and one slot cannot be read as two kinds, hence the refusals of $i0, $f10
// and $i1+$f1. Just the first and last lines are compared: the specific message comes first and
// the line quoting the expression closes the report.
TEST(Expr, CompileErrorsPostTheirMessageAndMakeNoExpression)
{
    struct {
        const char *text;
        const char *line;  // the compiler's message
    } cases[] = {
        {"sin(1,2)", "function \"sin\" needs 1 arguments"},
        {"(1+2", "open parenthesis not matched"},
        {"[1+2", "open bracket not matched"},
        {"(1+2]", "parenthesis or brackets not matched"},
        {"1)2", "parenthesis or brackets not matched"},
        {"- -2", "missing operand"},
        {"3 !4", "missing operation"},
        {"sin()", "missing argument"},
        {"foo(1)", "function foo not found"},
        {"(1,2)", "illegal comma"},
        {"sin 1", "bad string \"sin\""},
        {"1e5", "expr: syntax error 1e5 "},
        {"1.2.3", "expr: syntax error 1.2.3 "},
        {"0x1.5", "expr: syntax error 0x1.5 "},
        {"$i1 = 1", " ="},
        {"$i0", "inlet out of range: 0 "},
        {"$f10", "inlet out of range: 10 "},
        {"$i1+$f1", "inlets can only have one type: 1 "},
        {"$1", "syntax error $1 "},
        {"1;2", "expr: ';' not implemented\n"},
        {"\"t\"+1", "symbols allowed for functions only"},
        {"()", "empty \"()\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        outcome o = run(c.text);
        EXPECT_EQ(o.result, "fail");
        // Must stop the test here, because front and back of an empty vector are undefined.
        ASSERT_FALSE(o.lines.empty());
        EXPECT_EQ(o.lines.front(), c.line);
        EXPECT_EQ(o.lines.back(), std::string("bad expression ") + c.text + " ");
    }
}

// Long words are read whole, and matched groups are matched up to the stated
// nesting limit; past it the expression is refused with a line saying why.
// A long run of operators on one level is no nesting, however long.
TEST(Expr, LongAndDeepExpressionsAreReadWholeUpToTheNestingLimit)
{
    auto repeat = [](const char *piece, int n) {
        std::string text;
        for (int i = 0; i < n; i++)
            text += piece;
        return text;
    };
    // These two sit on either side of the limit: 255 pairs of parentheses still compile, 256 are
    // refused.
    const std::string nested = repeat("(", 255) + "7" + repeat(")", 255);
    const std::string deeper = repeat("(", 256) + "7" + repeat(")", 256);
    const std::string refused = "expression nested more than 256 levels deep";
    const struct {
        std::string text;  // the expression, one word
        const char *result;
        std::vector<std::string> lines;
    } cases[] = {
        {"0" + repeat("+1", 150), "long:150", {}},    // 301 bytes
        {"0" + repeat("+1", 256), "long:256", {}},    // 257 terms, nothing nested
        {"0" + repeat("+1", 299), "long:299", {}},
        {"0" + repeat("+1", 2999), "long:2999", {}},
        {"1" + repeat("*2-1", 3000), "long:-5997", {}},  // two levels in turn: 1*2 - 1*2 - ... - 1
        {"1" + repeat("+2*3", 3000), "long:18001", {}},
        {"(" + repeat("1+", 3000) + "1)*2", "long:6002", {}},
        {"max(1" + repeat("+1", 3000) + ",2)", "long:3001", {}},
        {nested, "long:7", {}},
        {deeper, "fail", {refused, "bad expression " + deeper + " "}},
    };
    for (const auto &c : cases) {
        // Shortened because some of these texts run to thousands of characters.
        SCOPED_TRACE(c.text.substr(0, 40));
        outcome o = run(c.text.c_str());
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.lines, c.lines);
    }
}

// argstostr keeps its buffer's size, and says when it cuts, however long the
// word that does not fit.
TEST(Expr, ArgumentTextCutToItsBufferSaysSo)
{
    kro_test::console_texts();
    // 300 characters against a buffer of 256: 255 are kept and the last byte holds the terminating
    // zero.
    const std::string word(300, '1');
    t_atom a = sym(word.c_str());
    char buf[256];
    argstostr(1, &a, buf, sizeof buf);
    EXPECT_EQ(std::string(buf), word.substr(0, 255));
    EXPECT_EQ(kro_test::console_texts(), strings{"expr: args truncated"});
}

// On a tie the second argument wins, so max(2,2.0) is a float. pow of two integers is cut to an
// integer: 2 to the -1 is 0.5, hence 0. Factorials wrap at 32 bits: 13! is 6227020800, less
// 4294967296 is 1932053504. From 34! on the product holds at least 32 factors of two, so
// fact(2000000000) is 0.
TEST(Expr, MinAndMaxReturnTheChosenArgumentWithItsOwnKind)
{
    expect_values({
        {"min(2,2.5)", {}, "long:2"},     {"max(2,2.0)", {}, "float:2"},   {"min(3,2.5)", {}, "float:2.5"},
        {"int(-2.7)", {}, "long:-2"},     {"float(3)", {}, "float:3"},     {"pow(2,10)", {}, "long:1024"},
        {"pow(2,-1)", {}, "long:0"},      {"log10(100)", {}, "float:2"},   {"ln(1)", {}, "float:0"},
        {"fact(0)", {}, "long:0"},        {"fact(5)", {}, "long:120"},     {"fact(13)", {}, "long:1932053504"},
        {"fact(2000000000)", {}, "long:0"}, {"random(3,3)", {}, "long:3"}, {"random(0,1)", {}, "long:0"},
        {"abs(-3)", {}, "long:3"},        {"abs(-2.5)", {}, "float:2.5"},  {"bitfill(3)", {}, "long:127"},
        {"bitfill(2)", {}, "long:0"},     {"bitfill(1.9)", {}, "long:127"}, {"$f1*2+sin($f1)", {flt(0)}, "float:0"},
    });
}

// expr_new reports the kind of each slot through types, and that kind must survive an evaluation
// without values. Were the slot reset to an integer zero, $f1+1 would give long:1 instead of
// float:1.
TEST(Expr, EvaluatingWithNoValuesSetsEachSlotToZeroOfItsOwnKind)
{
    t_atom arg = sym("$f1+1"), types[9] = {}, result = {};
    t_expr *x = expr_new(1, &arg, types);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(types[0].a_type, A_FLOAT);
    ASSERT_EQ(expr_eval(x, 0, nullptr, &result), 1);
    EXPECT_EQ(kro_test::describe(result), "float:1");
    t_atom later = flt(2.5);
    ASSERT_EQ(expr_eval(x, 1, &later, &result), 1);  // the slot still takes floats
    EXPECT_EQ(kro_test::describe(result), "float:3.5");
    freeobject(reinterpret_cast<t_object *>(x));
}

TEST(Expr, EvalRefusesAnObjectThatIsNoExpression)
{
    kro_test::console_texts();
    // A live object of another class, so the refusal has to come from checking what the object is,
    // not from a null pointer.
    t_object *other = reinterpret_cast<t_object *>(binbuf_new());
    t_atom result;
    EXPECT_EQ(expr_eval(reinterpret_cast<t_expr *>(other), 0, nullptr, &result), 0);
    EXPECT_EQ(kro_test::console_texts(), strings{"invalid object for expr_eval"});
    freeobject(other);
}

// Indices past the end wrap by the table size: 4 reads entry 4 % 3 = 1, which is 10. A fraction
// interpolates between neighbours, so 0.5 lies halfway from 0 to 10, but after the last entry its
// value holds (2.5 gives 20). Index -1 yields the table's name as a symbol, while -5 and -0.5 read
// entry 0.
TEST_F(ExprTables, TableReadsWrapInterpolateAndNameTheTable)
{
    table("expr_t", {0, 10, 20});
    expect_values({
        {"expr_t[1]", {}, "long:10"},  {"expr_t[4]", {}, "long:10"},   {"expr_t[0.5]", {}, "long:5"},
        {"expr_t[2.5]", {}, "long:20"}, {"expr_t[-1]", {}, "sym:expr_t"}, {"expr_t[-5]", {}, "long:0"},
        {"expr_t[-0.5]", {}, "long:0"}, {"$s1[1]", {sym("expr_t")}, "long:10"},
    });
    outcome o = run("expr_nosuch[0]");
    EXPECT_EQ(o.result, "fail");
    EXPECT_EQ(o.lines, strings{"no such table \"expr_nosuch\""});
    // With no value given, the symbol slot names no table. The message counts inlets from 0, so
    // $s1 is inlet 0.
    o = run("$s1[0]");
    EXPECT_EQ(o.lines, strings{"no string for inlet 0"});
}

// The upper bound is left out: Sum over 1,3 adds entries 1 and 2, 2+3 = 5, and Avg over 0,3 is
// (1+2+3)/3 = 2. Averages are integers, so 10/4 gives 2, and an empty range averages to 0. An
// unknown table is no error here: sum gives 0 and store hands back its value.
TEST_F(ExprTables, TableFunctionsSumAverageAndStore)
{
    t_fake_table *t = table("expr_u", {1, 2, 3, 4});
    expect_values({
        {"size(\"expr_u\")", {}, "long:4"},       {"sum(\"expr_u\")", {}, "long:10"},
        {"Sum(\"expr_u\",1,3)", {}, "long:5"},    {"Sum(\"expr_u\",-5,-1)", {}, "long:10"},
        {"avg(\"expr_u\")", {}, "long:2"},        {"Avg(\"expr_u\",0,3)", {}, "long:2"},
        {"Avg(\"expr_u\",2,2)", {}, "long:0"},    {"sum(\"expr_none\")", {}, "long:0"},
        {"store(\"expr_none\",0,7)", {}, "long:7"}, {"size(\"$s1\")", {sym("expr_u")}, "long:4"},
    });
    // Kept apart from the reads above, which need the original contents. Index 5 wraps to 5 % 4 =
    // 1, while -1 goes to entry 0; store returns the stored value.
    expect_values({{"store(\"expr_u\",5,9)", {}, "long:9"}, {"store(\"expr_u\",-1,8)", {}, "long:8"}});
    EXPECT_EQ((*t->data)[1], 9);
    EXPECT_EQ((*t->data)[0], 8);
    // A wrong argument kind is found at evaluation, not at compile time: the expression still
    // yields 0 and posts its complaint.
    outcome o = run("size(3)");
    EXPECT_EQ(o.result, "long:0");
    EXPECT_EQ(o.lines, strings{"size: need a table name"});
    o = run("Sum(\"expr_u\",0,2.5)");
    EXPECT_EQ(o.lines, strings{"Sum: boundries have to be int values"});
}
