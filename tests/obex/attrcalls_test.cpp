// attrcalls_test.cpp - typed convenience calls: array conversions, atom
// sources (text, message buffers, attribute values) and the wrapper families.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrcalls.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "support/creator.h"

namespace attrcalls_test {
namespace {

using kro_test::describe;
using kro_test::describe_all;
using kro_test::flt;
using kro_test::lng;
using kro_test::sym;

namespace {

t_symbol *s(const char *text) { return gensym(text); }

// A receiver that records the atoms of its "take" message and of its code-14
// "answer" message, and has one attribute "level".
struct t_sink {
    t_object ob;
    kro_int level;  // "level", long
};

// Both receivers write these two and SetUp resets them, so they hold the latest call alone and a
// test has to read them before its next call. The atoms are kept as text, so they can still be
// compared once the wrapper's own atoms are gone.
std::vector<std::string> g_got;  // atoms of the last message received
kro_int g_count = 0;             // count of the last message received

void *sink_take(t_sink *, t_symbol *, kro_int ac, t_atom *av)
{
    g_count = ac;
    // Above eight atoms the text list is left empty and g_count alone tells what arrived, so a
    // test that sends 3000 values has to check the count.
    g_got = ac > 8 ? std::vector<std::string>{} : describe_all(ac, av);
    return nullptr;
}

kro_int sink_answer(t_sink *, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    g_count = ac;
    g_got = describe_all(ac, av);
    // The reply atom and the return value carry different numbers, so a test can tell the two ways
    // back apart: three atoms give a reply of 30 and a status of 7.
    atom_setlong(rv, ac * 10);
    return 7;
}

t_class *sink_class()
{
    // The lambda runs on the first call and the static keeps its result, so the class is built and
    // registered once and shared by the tests of the fixture.
    static t_class *c = [] {
        // The constructor is null because SetUp makes instances with object_alloc and not through
        // object_new.
        t_class *k = class_new("attrcalls_sink", nullptr, nullptr, sizeof(t_sink), nullptr, 0);
        // The type code has to match the handler's signature, as the class stores both handlers as
        // plain method pointers: A_GIMME passes symbol, count and atoms, while A_GIMMEBACK adds
        // the reply atom that sink_answer takes as its last parameter.
        class_addmethod(k, kro_native::as_method(&sink_take), "take", A_GIMME, 0);
        class_addmethod(k, kro_native::as_method(&sink_answer), "answer", A_GIMMEBACK, 0);
        class_addattr(k, attr_offset_new("level", _common_symbols->s_long, 0, nullptr, nullptr,
                                         offsetof(t_sink, level)));
        class_register(_common_symbols->s_nobox, k);
        return k;
    }();
    return c;
}

class AttrCalls : public ::testing::Test {
protected:
    void SetUp() override
    {
        x = static_cast<t_sink *>(object_alloc(sink_class()));
        g_got.clear();
        // No message can carry -1 atoms, so a call that never reaches the receiver cannot pass for
        // one that arrived empty.
        g_count = -1;
    }
    void TearDown() override { object_free(x); }

    t_sink *x = nullptr;
};

}  // namespace

//==============================================================================
// Array conversions.

TEST(AtomArrays, CopyTheSmallerCountAndSayWhenTheDestinationIsShort)
{
    const kro_int longs[3] = {1, 2, 3};
    t_atom two[2] = {};
    // The destination's room comes first and the source count after it. Room for two against three
    // numbers stores 1 and 2 and returns -1.
    EXPECT_EQ(atom_setlong_array(2, two, 3, longs), -1);
    EXPECT_EQ(describe_all(2, two), (std::vector<std::string>{"long:1", "long:2"}));

    // The -1 below comes from the counts, three atoms against room for two, and not from the
    // types: 5.5 is cut to 5, and the symbol in third place is not reached.
    t_atom three[3] = {lng(4), flt(5.5), sym("x")};
    kro_int back[2] = {};
    EXPECT_EQ(atom_getlong_array(3, three, 2, back), -1);
    EXPECT_EQ(back[0], 4);
    EXPECT_EQ(back[1], 5);

    t_atom room[4] = {};
    EXPECT_EQ(atom_setlong_array(4, room, 3, longs), 0);
    EXPECT_EQ(atom_setlong_array(0, room, 3, longs), -1);  // nothing copied
    // A null destination is no error: the call returns 0 although none of the three numbers is
    // stored, while a real array with no room returns -1.
    EXPECT_EQ(atom_setlong_array(4, nullptr, 3, longs), 0);
}

TEST(AtomArrays, ConvertEachElementByType)
{
    const uint8_t bytes[2] = {200, 7};
    // 16777217 is 2^24 + 1, the first whole number a 32-bit float cannot hold, so it comes out as
    // 16777216 when read back as a float.
    const double doubles[1] = {16777217.0};
    t_symbol *const syms[1] = {gensym("a")};
    t_atom a[2];
    atom_setchar_array(2, a, 2, bytes);
    EXPECT_EQ(describe(a[0]), "long:200");
    atom_setdouble_array(1, a, 1, doubles);
    EXPECT_EQ(a[0].a_type, A_FLOAT);
    EXPECT_FLOAT_EQ(a[0].a_w.w_float, 16777216.0f);
    atom_setsym_array(1, a, 1, syms);
    EXPECT_EQ(describe(a[0]), "sym:a");

    // The low eight bits are kept and the loss is not reported: 300 is 256 + 44 and gives 44, -1
    // gives 255, and the status is still 0.
    t_atom in[2] = {lng(300), lng(-1)};
    uint8_t out[2] = {};
    EXPECT_EQ(atom_getchar_array(2, in, 2, out), 0);
    EXPECT_EQ(out[0], 44);
    EXPECT_EQ(out[1], 255);
}

//==============================================================================
// Atom sources.

TEST(AtomSetParse, ReadsMessageTextIntoAtoms)
{
    kro_int ac = 0;
    // A zero count with a null pointer asks the call to allocate the array, which then belongs to
    // the caller and is released with sysmem_freeptr.
    t_atom *av = nullptr;
    EXPECT_EQ(atom_setparse(&ac, &av, "set 1 2.5 foo"), 0);
    EXPECT_EQ(describe_all(ac, av), (std::vector<std::string>{"sym:set", "long:1", "float:2.5", "sym:foo"}));
    sysmem_freeptr(av);

    t_atom two[2];
    t_atom *mine = two;
    // A count and a pointer set beforehand offer the caller's own array. The text holds four
    // atoms, two are stored, the pointer stays as it was and the status is 0, so the return value
    // does not tell that the text was cut.
    ac = 2;
    EXPECT_EQ(atom_setparse(&ac, &mine, "set 1 2.5 foo"), 0);
    EXPECT_EQ(mine, two);
    EXPECT_EQ(describe_all(ac, two), (std::vector<std::string>{"sym:set", "long:1"}));
}

TEST(AtomSetParse, EmptyTextGivesNoAtomsAndAllocatesNothing)
{
    for (const char *text : {"", "   ", static_cast<const char *>(nullptr)}) {
        // The count starts at 5 to show that the call writes the zero itself, for a null text as
        // well.
        kro_int ac = 5;
        t_atom *av = nullptr;
        EXPECT_EQ(atom_setparse(&ac, &av, text), 0);
        EXPECT_EQ(ac, 0);
        EXPECT_EQ(av, nullptr);
    }
    EXPECT_EQ(atom_setparse(nullptr, nullptr, "a"), 0);
}

TEST(AtomSetParse, ReadsLongTextsAndLongWordsWhole)
{
    // Counts of atoms and lengths of one word on both sides of what the
    // reader keeps on the stack.
    for (int count : {1, 63, 64, 65, 300}) {
        std::string text;
        // Even positions are numbers and odd ones are words, as in "0 w1 2 w3". The last atom
        // therefore changes type with the count: 64 ends in the symbol w63, 65 in the long 64.
        for (int i = 0; i < count; ++i)
            text += (i % 2 ? "w" : "") + std::to_string(i) + " ";
        kro_int ac = 0;
        t_atom *av = nullptr;
        EXPECT_EQ(atom_setparse(&ac, &av, text.c_str()), 0);
        ASSERT_EQ(ac, count) << count;
        EXPECT_EQ(describe(av[count - 1]), (count - 1) % 2 ? "sym:w" + std::to_string(count - 1)
                                                            : "long:" + std::to_string(count - 1));
        sysmem_freeptr(av);
    }
    for (size_t length : {size_t(505), size_t(506), size_t(507), size_t(508), size_t(2000)}) {
        // The long word stands between two short ones, so splitting it or losing what follows
        // would change the count of three.
        const std::string word(length, 'q');
        kro_int ac = 0;
        t_atom *av = nullptr;
        EXPECT_EQ(atom_setparse(&ac, &av, ("a " + word + " b").c_str()), 0);
        ASSERT_EQ(ac, 3) << length;
        EXPECT_EQ(describe(av[1]), "sym:" + word) << length;
        sysmem_freeptr(av);
    }
}

TEST(AtomSetBinbuf, CopiesTheAtomsAndKeepsToTheCallersCapacity)
{
    t_binbuf *b = binbuf_new();
    t_atom atoms[] = {sym("a"), lng(1), flt(2.5)};
    binbuf_append(b, nullptr, 3, atoms);

    kro_int ac = 0;
    t_atom *av = nullptr;
    EXPECT_EQ(atom_setbinbuf(&ac, &av, b), 0);
    EXPECT_EQ(describe_all(ac, av), (std::vector<std::string>{"sym:a", "long:1", "float:2.5"}));
    sysmem_freeptr(av);

    t_atom two[3] = {lng(0), lng(0), lng(-7)};
    t_atom *mine = two;
    ac = 2;
    EXPECT_EQ(atom_setbinbuf(&ac, &mine, b), 0);
    EXPECT_EQ(ac, 2);
    EXPECT_EQ(describe(two[2]), "long:-7");  // never written past the capacity

    ac = 0;
    av = nullptr;
    EXPECT_EQ(atom_setbinbuf(&ac, &av, nullptr), 0);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, nullptr);
    object_free(b);
}

//==============================================================================
// Wrappers.

TEST_F(AttrCalls, OneValueWrappersSendOneAtom)
{
    EXPECT_EQ(object_method_char(x, s("take"), 300, nullptr), 0);
    EXPECT_EQ(g_got, (std::vector<std::string>{"long:44"}));
    object_method_double(x, s("take"), 0.25, nullptr);
    EXPECT_EQ(g_got, (std::vector<std::string>{"float:0.25"}));
    object_method_sym(x, s("take"), s("hi"), nullptr);
    EXPECT_EQ(g_got, (std::vector<std::string>{"sym:hi"}));
}

TEST_F(AttrCalls, ArrayWrappersSendEveryValueAboveTheStackArray)
{
    for (kro_int n : {2048, 3000}) {
        // Values beyond the eighth are not recorded as text by sink_take, so the check is on the
        // count.
        std::vector<kro_int> values(size_t(n), 1);
        EXPECT_EQ(object_method_long_array(x, s("take"), n, values.data(), nullptr), 0);
        EXPECT_EQ(g_count, n);
    }
    // A null array with a count of 5 still sends the message, with no atoms: g_count drops from
    // 3000 to 0.
    EXPECT_EQ(object_method_long_array(x, s("take"), 5, nullptr, nullptr), 0);
    EXPECT_EQ(g_count, 0);
}

TEST_F(AttrCalls, SourceWrappersConvertThenMakeTheCall)
{
    t_atom rv;
    // The text holds arguments alone, so its first word "a" arrives as an atom and does not
    // replace the selector. Three atoms make the reply 30, and the receiver's status 7 is passed
    // back.
    EXPECT_EQ(object_method_parse(x, s("answer"), "a 1 2", &rv), 7);
    EXPECT_EQ(g_got, (std::vector<std::string>{"sym:a", "long:1", "long:2"}));
    EXPECT_EQ(describe(rv), "long:30");

    x->level = 5;
    // The receiver and the object whose attribute is read are separate arguments; here both are x.
    object_method_attrval(x, s("take"), s("level"), x, nullptr);
    EXPECT_EQ(g_got, (std::vector<std::string>{"long:5"}));

    // Variadic arguments are not converted to a parameter type, so the number needs the cast to
    // kro_int to match the letter "l".
    EXPECT_EQ(object_method_format(x, s("take"), nullptr, "lsf", kro_int(3), s("b"), 1.5), 0);
    EXPECT_EQ(g_got, (std::vector<std::string>{"long:3", "sym:b", "float:1.5"}));

    EXPECT_EQ(object_attr_setparse(x, s("level"), "9"), 0);
    EXPECT_EQ(x->level, 9);
    EXPECT_EQ(object_attr_setformat(x, s("level"), "l", kro_int(11)), 0);
    EXPECT_EQ(x->level, 11);
}

TEST_F(AttrCalls, CallingWrappersCallTheFunctionTheyAreGiven)
{
    t_atom rv;
    const method answer = kro_native::as_method(&sink_answer);
    // The function is called directly, without a lookup in the class, and the symbol is handed on
    // as its selector argument.
    EXPECT_EQ(call_method_long(answer, x, s("answer"), 4, &rv), 7);
    EXPECT_EQ(g_got, (std::vector<std::string>{"long:4"}));
    const double values[2] = {0.5, 2};
    EXPECT_EQ(call_method_double_array(answer, x, s("answer"), 2, values, &rv), 7);
    EXPECT_EQ(describe(rv), "long:20");
    // A null function gives -2, which differs from the 7 that sink_answer returns, and the parsing
    // form passes the same status on.
    EXPECT_EQ(call_method_typed(nullptr, x, s("answer"), 0, nullptr, &rv), -2);
    EXPECT_EQ(call_method_parse(nullptr, x, s("answer"), "1", &rv), -2);
}

TEST(AttributeNew, FromTextHoldsTheAtomsAndAnEmptySymbolAttributeOneEmptySymbol)
{
    struct {
        t_symbol *type;
        const char *text;
        std::vector<std::string> value;
    } cases[] = {
        {_common_symbols->s_symbol, "", {"sym:"}},
        {_common_symbols->s_long, "", {}},
        {_common_symbols->s_long, "4 5", {"long:4", "long:5"}},
    };
    for (const auto &c : cases) {
        t_object *a = attribute_new_parse("label", c.type, 0, c.text);
        ASSERT_NE(a, nullptr);
        kro_int ac = 0;
        t_atom *av = nullptr;
        // The object argument is a typed null, since the value is held by the attribute itself.
        // Count and pointer start empty, so an array that comes back is the test's to free.
        object_method(a, _common_symbols->s_get, static_cast<void *>(nullptr), &ac, &av);
        EXPECT_EQ(describe_all(ac, av), c.value) << c.type->s_name << " '" << c.text << "'";
        if (av)
            sysmem_freeptr(av);
        object_free(a);
    }
}

TEST(ObjectNewParse, AnEmptyTextMakesAClipFilterWithItsDefaults)
{
    kro_test::StandInCreator creator;  // the object creator is made in a room above
    t_object *f = static_cast<t_object *>(object_new_parse(_common_symbols->s_nobox, s("attr_filter_clip"), ""));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(object_attr_getsym(f, s("type")), _common_symbols->s_float64);
    EXPECT_EQ(object_attr_getlong(f, s("usemax")), 1);
    object_free(f);
}

}  // namespace
}  // namespace attrcalls_test
