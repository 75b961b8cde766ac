// quickref_test.cpp - quick references of objects, the test class
// "obex_tester", symbol objects and posting a symbol from interrupt level.
#include "kro/quickref.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/obextester.h"
#include "kro/postsym.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/symobject.h"
#include "kro/systimer.h"
#include "support/atoms.h"
#include "support/console.h"
#include "support/creator.h"
#include "support/kernel_env.h"
#include "kernel/qelem_internal.h"
#include "obex/quickref_internal.h"
#include "obex/obextester_internal.h"

namespace quickref_test {
namespace {

using namespace kro_test;

namespace {

// Each test starts with the kernel set up and an empty console, so that counts of console lines
// cover only its own output.
class QuickrefTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        // Reading the console texts also takes them away; the result is dropped to discard lines
        // left by earlier tests.
        console_texts();
    }
    static std::vector<std::string> lines_of(void *x, kro_int options)
    {
        t_symbol *lines[QUICKREF_MAXLINES];
        // If the call never sets the count, -1 makes the loop below run zero times, so the unset
        // symbols in the array are not read.
        kro_int count = -1;
        object_obex_quickref_extended(x, options, &count, lines);
        std::vector<std::string> out;
        for (kro_int i = 0; i < count; i++)
            out.push_back(lines[i]->s_name);
        return out;
    }
};

TEST_F(QuickrefTest, ArgumentTypesReadAsText)
{
    struct Case {
        std::vector<char> codes;
        const char *text;
    };
    // A 0 ends each code list. The codes 1 and 6 read as "int, float [0.0]", the brackets showing
    // a default for an optional argument, while a list of only 0 gives an empty text without
    // brackets.
    for (const Case &c : {Case{{1, 6, 0}, "[int, float [0.0]]"}, Case{{0}, ""}, Case{{3, 0}, "[symbol]"},
                          Case{{5, 7, 8, 0}, "[int [0], symbol, variable]"}})
        EXPECT_STREQ(obex_messlist_argstring(c.codes.data()), c.text);
    EXPECT_EQ(attr2maxtype(gensym("char")), gensym("int"));
    EXPECT_EQ(attr2maxtype(gensym("float64")), gensym("float"));
    EXPECT_EQ(attr2maxtype(gensym("symbol")), gensym("symbol"));
}

TEST_F(QuickrefTest, SymbolArraysSortByText)
{
    t_symbol *names[] = {gensym("pear"), gensym("apple"), gensym("fig"), gensym("apple")};
    EXPECT_EQ(symbolarray_sort(4, names), 0);
    // Equal texts share one symbol, so comparing pointers compares texts. The array is sorted in
    // place and both "apple" entries remain.
    EXPECT_EQ(std::vector<t_symbol *>(names, names + 4),
              (std::vector<t_symbol *>{gensym("apple"), gensym("apple"), gensym("fig"), gensym("pear")}));
}

// A class with one readable but unsettable long attribute and many messages.
struct Busy {
    t_object ob;
    void *obex;
    // The attribute "count" reads this field through its offset, so a test sets the value by plain
    // assignment.
    kro_int count;
};

// Gives the 300 messages something to point at; the tests only list them and never send one.
void nothing(Busy *) {}

t_class *busy_class()
{
    // Made and registered on the first call only. Two tests use the class, and a second
    // registration under the same name is avoided this way.
    static t_class *c = [] {
        t_class *k = class_new("qrtest_busy", nullptr, nullptr, sizeof(Busy), nullptr, 0);
        class_obexoffset_set(k, kro_int(offsetof(Busy, obex)));
        class_addattr(k, attr_offset_new("count", gensym("long"), ATTR_FLAG_NOUSERSET, nullptr, nullptr,
                                         kro_int(offsetof(Busy, count))));
        // 300 messages are more than the 256 lines a quick reference may have. Counting from 1000
        // keeps every name at four digits, m1000 to m1299, so order by text equals order by
        // number.
        for (int i = 0; i < 300; i++)
            class_addmethod(k, kro_native::as_method(nothing), ("m" + std::to_string(1000 + i)).c_str(), A_LONG, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return c;
}

TEST_F(QuickrefTest, AReadOnlyAttributeShowsItsValueAndGet)
{
    auto *x = static_cast<Busy *>(object_alloc(busy_class()));
    x->count = 7;
    std::vector<std::string> with = lines_of(x, QUICKREF_UNSETTABLE);
    ASSERT_GE(with.size(), 2u);
    EXPECT_EQ(with[0], "Attributes:");
    EXPECT_EQ(with[1], "    count [int] (val = 7) (get)");
    std::vector<std::string> without = lines_of(x, 0);
    EXPECT_EQ(without[0], "Attributes:");
    EXPECT_EQ(without[1], "Messages:");  // the unsettable one is left out
    object_free(x);
}

TEST_F(QuickrefTest, NoMoreThan256LinesAreEverWritten)
{
    auto *x = static_cast<Busy *>(object_alloc(busy_class()));
    std::vector<std::string> lines = lines_of(x, QUICKREF_SEPARATORS | QUICKREF_UNSETTABLE);
    EXPECT_EQ(lines.size(), 256u);
    EXPECT_EQ(lines[0], "");
    // With the heading at index 4, 251 of the 256 lines are left for the 300 messages, so the list
    // has to be cut off.
    EXPECT_EQ(lines[4], "Messages:");
    EXPECT_EQ(lines[5], "    m1000 [int]");
    object_free(x);
}

//==============================================================================
// The test class and small services

TEST_F(QuickrefTest, TheTesterAnswersGimmebackWithTheSquare)
{
    kro_test::StandInCreator creator;  // the object creator is made in a room above
    t_object *x = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("obex_tester"), 0, nullptr));
    ASSERT_NE(x, nullptr);
    // Called directly with a null symbol and no atoms, the constructor makes nothing.
    EXPECT_EQ(obex_tester_new(nullptr, 0, nullptr), nullptr);
    t_atom seven = lng(7), rv;
    object_method_typed(x, gensym("gimmeback"), 1, &seven, &rv);
    // The answer to 7 is 7 * 7 = 49, returned through rv.
    EXPECT_EQ(atom_getlong(&rv), 49);
    EXPECT_EQ(object_attr_getlong(x, gensym("attrint")), 0);
    std::vector<std::string> lines = console_texts();
    // Stops the test before back() is called on an empty vector.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("obex tester gimmeback av = 7"), std::string::npos);
    object_free(x);
}

TEST_F(QuickrefTest, TheTestersAttributesCarryTheStickyAttributesOfTheirTime)
{
    t_class *c = class_findbyname(gensym("nobox"), gensym("obex_tester"));
    ASSERT_NE(c, nullptr);
    struct Case {
        const char *attr, *category;
        // Whether the attribute also carries "anotherthing". The two sticky attributes end at
        // different points: attrintarray has no category but still has this one, and attratomarray
        // has neither.
        bool another;
    };
    for (Case k : {Case{"attrint", "group1", true}, Case{"attrsym", "group2", true},
                   Case{"attrintarray", nullptr, true}, Case{"attratomarray", nullptr, false}}) {
        t_object *cat = class_attr_attr_get(c, gensym(k.attr), gensym("category"));
        // The category is read only when the attribute has one; otherwise null stands for "none"
        // on both sides of the comparison.
        EXPECT_EQ(cat ? object_attr_getsym(class_attr_get(c, gensym(k.attr)), gensym("category")) : nullptr,
                  k.category ? gensym(k.category) : nullptr)
            << k.attr;
        EXPECT_EQ(class_attr_attr_get(c, gensym(k.attr), gensym("anotherthing")) != nullptr, k.another) << k.attr;
    }
}

TEST_F(QuickrefTest, ASymbolObjectOfNoSymbolHoldsTheEmptyOne)
{
    t_symobject *s = symobject_new(nullptr);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->sym, gensym(""));
    // A match gives 1 here, unlike comparison functions that give 0 for equal.
    EXPECT_EQ(symobject_linklist_match(s, gensym("")), 1);
    object_free(s);
}

// Checks both paths of posting a symbol: put off while the interrupt level is set, and immediate
// otherwise.
TEST_F(QuickrefTest, ErrorSymAtInterruptLevelPostsWhenTheQueueRuns)
{
    t_symobject *owner = symobject_new(gensym("poster"));
    isr_set(1);
    error_sym(&owner->obj, gensym("late trouble"));
    EXPECT_TRUE(console_texts().empty());
    // The level is lowered before the queue runs, so that the delayed post is carried out as
    // ordinary, non-interrupt work.
    isr_set(0);
    sched_dequeue();
    std::vector<std::string> lines = console_texts();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("late trouble"), std::string::npos);
    post_sym(&owner->obj, gensym("at once"));
    // One line and not two, because the earlier console_texts call already took the delayed one.
    // No queue run is needed this time.
    EXPECT_EQ(console_texts().size(), 1u);
    object_free(owner);
}

}  // namespace

}  // namespace
}  // namespace quickref_test
