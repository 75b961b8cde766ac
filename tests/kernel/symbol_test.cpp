// symbol_test.cpp - tests of the symbol table: gensym, the context rule, totals and statistics.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/commonsyms.h"
#include "kro/object.h"
#include "kro/symbol.h"
#include "kernel/symbol_internal.h"

namespace symbol_test {
namespace {

namespace {

// Texts of the console lines posted since the last call.
std::vector<std::string> console_lines()
{
    std::vector<std::string> texts;
    // Taking the lines empties the queue, so a test calls this once and drops the result before
    // the step it watches.
    for (const t_console_line &line : consolequeue_takelines())
        texts.push_back(line.text);
    return texts;
}

bool posted(const std::vector<std::string> &lines, const std::string &text)
{
    for (const std::string &line : lines)
        if (line == text)
            return true;
    return false;
}

// A prefix no other test or earlier run in this process uses, for texts that must be new.
std::string fresh_prefix(const char *what)
{
    // The counter lives as long as the process, so a repeated word still gives a new prefix:
    // symbol_test.total.1. and later symbol_test.total.2., also when the tests are repeated in one
    // run.
    static int serial = 0;
    return std::string("symbol_test.") + what + "." + std::to_string(++serial) + ".";
}

TEST(Symbol, SelectorGlobalsAndPortLettersAreTheBuiltInRecordsOfTheirTexts)
{
    const struct {
        t_symbol *global;
        const char *text;
    } cases[] = {
        {ps_int, "int"},       {ps_bang, "bang"},         {ps_float, "float"},   {ps_list, "list"},
        {ps_set, "set"},       {ps_in1, "in1"},           {ps_in2, "in2"},       {ps_ft1, "ft1"},
        {ps_ft2, "ft2"},       {ps_assist, "assist"},     {ps_anything, "anything"},
        {ps_dblclick, "dblclick"}, {ps_click, "click"},   {ps_enable, "enable"}, {ps_update, "update"},
        {ps_, ""},             {ps_symbol, "symbol"},     {ps_monitor, "monitor"},
        {g_kro_ports[0], "a"}, {g_kro_ports[1], "b"},     {g_kro_ports[2], "c"},
        {g_kro_ports[3], "d"}, {g_kro_ports[4], "e"},     {g_kro_ports[5], "f"},
    };
    for (const auto &c : cases) {
        ASSERT_NE(c.global, nullptr) << c.text;
        EXPECT_STREQ(c.global->s_name, c.text);
        // Compares pointers, not texts: the lookup must find the very record the global names, not
        // a second record with equal text.
        EXPECT_EQ(gensym(c.text), c.global) << c.text;
    }
}

TEST(Symbol, OneTextGivesOnePointerAndTextsSharingEightBytesStayApart)
{
    t_symbol *first = gensym("symbol_test.same");
    // Holds the same characters at another address, so a lookup that went by the address of the
    // text would fail below.
    std::string copy = "symbol_test.same";
    EXPECT_EQ(gensym(copy.c_str()), first);
    EXPECT_NE(first->s_name, copy.c_str());  // the text was copied

    // Both texts start with the eight bytes abcdefgh, so a comparison that stopped there would
    // merge them.
    t_symbol *a = gensym("abcdefgh-one");
    t_symbol *b = gensym("abcdefgh-two");
    EXPECT_NE(a, b);
    EXPECT_STREQ(a->s_name, "abcdefgh-one");
    EXPECT_STREQ(b->s_name, "abcdefgh-two");
    EXPECT_EQ(gensym("abcdefgh-one"), a);
    EXPECT_EQ(a->s_thing, nullptr);
}

TEST(Symbol, NullTextGivesTheEmptySymbolWithAnError)
{
    // Drops lines left by earlier tests; otherwise an old line could satisfy the check.
    console_lines();
    EXPECT_EQ(gensym(nullptr), ps_);
    EXPECT_TRUE(posted(console_lines(), "gensym: no text given; the empty symbol is used"));
}

TEST(Symbol, TextsOverTheLimitAreCutBeforeLookupSoOneTextGivesOneSymbol)
{
    // Of the 40000 characters 32767 are kept. The full text and its first 32767 characters must
    // therefore meet in one symbol, while 32766 characters are a shorter text with a symbol of its
    // own.
    std::string huge(40000, 'q');
    t_symbol *sym = gensym(huge.c_str());
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(std::strlen(sym->s_name), 32767u);
    EXPECT_EQ(gensym(huge.c_str()), sym);
    EXPECT_EQ(gensym(huge.substr(0, 32767).c_str()), sym);
    EXPECT_NE(gensym(huge.substr(0, 32766).c_str()), sym);
}

class SymbolContext : public ::testing::Test {
protected:
    // The context and the switch outlast a test. Both are reset here, also after a failed
    // assertion, because a later text that starts with three dashes would otherwise be rewritten.
    void TearDown() override
    {
        utils_setcontext(nullptr, 0);
        utils_usecontext(0);
    }
};

TEST_F(SymbolContext, ThreeDashesStandForTheContextDigitsOnlyWhileTheRuleIsOn)
{
    // The context fills exactly three digits: 7 gives 007, 1234 keeps its last three as 234, and
    // -1 gives 999. Two or four leading dashes are left alone, and so are three while the rule is
    // off.
    const struct {
        kro_int use;
        kro_int context;
        const char *text;
        const char *interned;
    } cases[] = {
        {1, 7, "---x", "007x"},
        {1, 7, "---", "007"},
        {1, 7, "----x", "----x"},
        {1, 7, "--x", "--x"},
        {1, 1234, "---y", "234y"},
        {1, -1, "---z", "999z"},
        {0, 7, "---abc", "---abc"},
    };
    for (const auto &c : cases) {
        utils_usecontext(c.use);
        utils_setcontext(nullptr, c.context);
        t_symbol *sym = gensym(c.text);
        EXPECT_STREQ(sym->s_name, c.interned) << c.text;
        // With the rule off the expected text is looked up literally, which shows that the
        // rewritten text leads to the ordinary symbol and not to a separate record.
        utils_usecontext(0);
        EXPECT_EQ(gensym(c.interned), sym) << c.text;
    }
}

TEST_F(SymbolContext, UseContextAnswersThePreviousState)
{
    EXPECT_EQ(utils_usecontext(1), 0);
    // The state is kept as 0 or 1, so the 5 passed here is answered as 1 by the next call.
    EXPECT_EQ(utils_usecontext(5), 1);
    EXPECT_EQ(utils_usecontext(0), 1);
    EXPECT_EQ(utils_usecontext(0), 0);
}

TEST(Symbol, SymtabTotalPostsTheStaticCountAndCountsSymbolsMadeAtRunTime)
{
    console_lines();
    // The call returns a running total and posts the static count. Symbols of earlier tests are
    // still in the table, so the test compares two readings instead of expecting a fixed total.
    kro_int before = symtab_total();
    EXPECT_TRUE(posted(console_lines(), "532 static symbols"));

    std::string prefix = fresh_prefix("total");
    for (const char *text : {"a", "b", "c", "a"})  // three new texts, one of them twice
        gensym((prefix + text).c_str());
    gensym("int");  // built-in: nothing is made
    EXPECT_EQ(symtab_total() - before, 3);
}

TEST(Symbol, FourThreadsInterningTheSameTextsGetOnePointerPerText)
{
    constexpr int k_texts = 2000;
    constexpr int k_threads = 4;
    std::string prefix = fresh_prefix("threads");
    std::vector<std::string> texts;
    for (int i = 0; i < k_texts; i++)
        texts.push_back(prefix + std::to_string(i));
    // One row for each thread, at full size before the threads start: a thread writes only its own
    // row, and no vector grows while they run.
    std::vector<std::vector<t_symbol *>> seen(k_threads, std::vector<t_symbol *>(k_texts));
    kro_int before = symtab_total();

    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; t++) {
        // The thread number is captured by value because the loop changes it while earlier threads
        // run. The rest is captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int n = 0; n < k_texts; n++) {
                // With 2000 texts, threads 0 and 2 climb from 0 and race for the same new texts,
                // while threads 1 and 3 descend from 1999 and cross them on the way.
                int i = t % 2 ? k_texts - 1 - n : n;  // half the threads go backwards
                seen[t][i] = gensym(texts[i].c_str());
            }
        });
    }
    for (std::thread &th : threads)
        th.join();

    for (int i = 0; i < k_texts; i++) {
        for (int t = 1; t < k_threads; t++)
            ASSERT_EQ(seen[t][i], seen[0][i]) << texts[i];
        ASSERT_STREQ(seen[0][i]->s_name, texts[i].c_str());
    }
    // Counts records as well as pointers: an extra record made for a text by a losing thread would
    // push the difference over 2000.
    EXPECT_EQ(symtab_total() - before, k_texts);
}

TEST(Symbol, HashStatisticsGoToStandardOutputWithTheirLimits)
{
    // Zero limits select the defaults 16 and 256. A medium limit that is not above the small one
    // is raised to one more than it, so 20 and 5 are reported as 20 and 21. The third number
    // switches the lines for single slots on.
    const struct {
        kro_int small, medium, list;
        const char *expected;
        bool list_lines;
    } cases[] = {
        {0, 0, 0, "total small (<16) slots:", false},
        {0, 0, 0, "total medium (>16,<256) slots:", false},
        {20, 5, 0, "total medium (>20,<21) slots:", false},
        {4, 9, 1, "total large (>9) slots:", true},
    };
    for (const auto &c : cases) {
        // The statistics count symbols made at run time, so the built-in ones are taken off the
        // total.
        kro_int made = symtab_total() - KRO_BUILTIN_SYMBOL_COUNT;
        ::testing::internal::CaptureStdout();
        sym_hash_stats(c.small, c.medium, c.list);
        std::string out = ::testing::internal::GetCapturedStdout();
        const std::string banner = "____________SYS_HASH_STATS____________\n";
        // A backward search from position 0 can match only at the very start, so this means that
        // the output begins with the banner. The next check starts behind it and asks for a second
        // banner.
        EXPECT_EQ(out.rfind(banner, 0), 0u);
        EXPECT_NE(out.find(banner, banner.size()), std::string::npos);
        EXPECT_NE(out.find("total symbols:" + std::to_string(made) + "\n"), std::string::npos);
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.expected;
        EXPECT_EQ(out.find("sym_hash[0] len:") != std::string::npos, c.list_lines);
        EXPECT_NE(out.find("percent: empty="), std::string::npos);
    }
}

// Runs in a child process: freeing the table invalidates every run-time symbol.
void free_and_rebuild()
{
    gensym("symbol_test.before_free");
    mess_free();
    // Results are gathered in a flag because the parent process sees just the exit code. Once the
    // flag is false, the && chain skips the later checks.
    bool ok = _common_symbols == nullptr;
    ok = ok && gensym("int") == ps_int;  // the built-in symbols survive; gensym rebuilds the table
    ok = ok && std::strcmp(gensym("symbol_test.after_free")->s_name, "symbol_test.after_free") == 0;
    mess_init();
    // The pointer is tested before it is followed, since mess_free left it null and mess_init has
    // to fill it again.
    ok = ok && _common_symbols && _common_symbols->s_get == gensym("get");
    std::exit(ok ? 0 : 1);
}

TEST(SymbolDeathTest, MessFreeLeavesATableThatGensymAndMessInitRebuild)
{
    // This style starts the test program anew for the child instead of carrying on from a fork, so
    // a lock held by another thread of the parent cannot block it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(free_and_rebuild(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

TEST(SymbolValue, AnObjectBoundOverAValueIsAnObjectAgain)
{
    t_symbol *s = gensym((fresh_prefix("value") + "name").c_str());
    static int flag = 0;
    t_object stand_in{};
    EXPECT_EQ(symbol_boundobject(s), nullptr);  // nothing bound
    symbol_bindvalue(s, &flag);
    // The slot holds the address of a plain int under an object's type. symbol_boundobject has to
    // tell the two apart and answer null, or a caller would use the int as an object.
    EXPECT_EQ(s->s_thing, reinterpret_cast<t_object *>(&flag));
    EXPECT_EQ(symbol_boundobject(s), nullptr);
    // A plain assignment, with no call that withdraws the value first, must be enough to turn the
    // symbol back into one with an object.
    s->s_thing = &stand_in;
    EXPECT_EQ(symbol_hasvalue(s), 0);
    EXPECT_EQ(symbol_boundobject(s), &stand_in);
    // The bound object is a local variable and the symbol stays in the table after the test, so
    // the binding is taken back.
    s->s_thing = nullptr;
    EXPECT_EQ(symbol_boundobject(nullptr), nullptr);
}

}  // namespace

}  // namespace
}  // namespace symbol_test
