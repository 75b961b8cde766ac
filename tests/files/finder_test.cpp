// finder_test.cpp - the class finder: categories and their classes kept in
// order without regard to case, and what the lookups hand out. The finder
// lives as long as the program, so each test files under names of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/finder.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/console.h"
#include "support/kernel_env.h"
#include "files/finder_internal.h"

namespace {

// Files classes under categories, then reads them back through the lookups and the console listing
// to check order, duplicates and failures. The lookups hand out an array of symbols that the
// caller has to free, so this helper copies the spellings into strings and then releases the
// array, after which the pointer must not be used.
std::vector<std::string> names_of(t_symbol **names, kro_int count)
{
    std::vector<std::string> out;
    for (kro_int i = 0; i < count; i++)
        out.push_back(names[i]->s_name);
    sysmem_freeptr(names);
    return out;
}

// A category that does not exist gives an empty list: with no positive count the copying loop does
// not run.
std::vector<std::string> classes(const char *category)
{
    kro_int count = -1;
    t_symbol **names = nullptr;
    finder_getclasses(gensym(category), &count, &names);
    return names_of(names, count);
}

class FinderTest : public ::testing::Test {
protected:
    void SetUp() override { kro_test_kernel_init(); }
};

TEST_F(FinderTest, ClassesAreKeptInOrderWithoutRegardToCaseAndTwiceWhenFiledTwice)
{
    // "Abs" is filed twice on purpose; both filings succeed and both stay in the list.
    for (const char *cls : {"sin", "Abs", "cos", "Abs"})
        EXPECT_EQ(finder_symaddclass(nullptr, gensym("FinderMath"), gensym(cls)), 0);
    EXPECT_EQ(classes("FinderMath"), (std::vector<std::string>{"Abs", "Abs", "cos", "sin"}));
    EXPECT_TRUE(classes("FinderNeverMade").empty());
}

TEST_F(FinderTest, CategoriesAreKeptInOrderAndFoundByTheirClasses)
{
    // Filed in reverse of the expected order, so that order of arrival cannot pass for sorting.
    finder_symaddclass(nullptr, gensym("finder_b"), gensym("finder_shared"));
    finder_symaddclass(nullptr, gensym("Finder_A"), gensym("finder_shared"));
    kro_int count = 0;
    t_symbol **names = nullptr;
    finder_getcategories(&count, &names);
    std::vector<std::string> all = names_of(names, count);
    auto a = std::find(all.begin(), all.end(), "Finder_A");
    auto b = std::find(all.begin(), all.end(), "finder_b");
    ASSERT_TRUE(a != all.end() && b != all.end());
    // Other categories may stand between the two, so just their relative order is checked.
    EXPECT_LT(a, b);

    ASSERT_EQ(finder_getcategories_forclassname(gensym("finder_shared"), &count, &names), 0);
    EXPECT_EQ(names_of(names, count), (std::vector<std::string>{"Finder_A", "finder_b"}));
    ASSERT_EQ(finder_getcategories_forclassname(gensym("finder_nowhere"), &count, &names), 0);
    // A class in no category is a success with a count of 0 and no array to free; a null count
    // pointer, below, gives -1.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(finder_getcategories_forclassname(gensym("finder_shared"), nullptr, &names), -1);
}

TEST_F(FinderTest, TheTestListsEveryCategoryThenItsClasses)
{
    finder_symaddclass(nullptr, gensym("FinderListed"), gensym("one"));
    // Empties the console first, so that the lines read below come from the listing.
    kro_test::console_texts();
    finder_test();
    std::vector<std::string> lines = kro_test::console_texts();
    auto at = std::find(lines.begin(), lines.end(), "cat: FinderListed");
    ASSERT_NE(at, lines.end());
    ASSERT_NE(at + 1, lines.end());
    EXPECT_EQ(*(at + 1), " one");
}

}  // namespace
