// atomformat_test.cpp - atoms from formats, formats from atoms, atoms as text.
#include "kro/atomformat.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kro/attr.h"
#include "kro/binbuf.h"
#include "kro/classic.h"
#include "kro/dictionary.h"
#include "kro/kstring.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "kernel/binbuf_internal.h"

namespace atomformat_test {
namespace {

using kro_test::describe;
using kro_test::describe_all;
using kro_test::flt;
using kro_test::lng;
using kro_test::obj;
using kro_test::sym;

namespace {

using strings = std::vector<std::string>;

// atom_setformat into a new block: the result code and the atoms made.
struct made {
    kro_int result;
    strings atoms;
};

made make_atoms(const std::function<kro_int(kro_int *, t_atom **)> &call)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    // The parts of a braced initialiser are evaluated left to right, so the call fills ac and av
    // before describe_all reads them.
    made m{call(&ac, &av), describe_all(ac, av)};
    // A format that makes no atoms leaves av null, so there may be no block to free.
    if (av)
        sysmem_freeptr(av);
    return m;
}

t_binbuf *binbuf_of(std::vector<t_atom> atoms)
{
    t_binbuf *b = binbuf_new();
    binbuf_insq(b, kro_int(atoms.size()), atoms.data(), 0, 0);
    return b;
}

// atom_gettext into a new block, as a string.
std::string text_of(std::vector<t_atom> atoms, kro_int flags = 0)
{
    kro_int size = 0;
    char *text = nullptr;
    EXPECT_EQ(atom_gettext(kro_int(atoms.size()), atoms.data(), &size, &text, flags), 0);
    std::string out = text ? text : "(null)";
    if (text)
        sysmem_freeptr(text);
    return out;
}

t_atom dollar(kro_int n)
{
    t_atom a{};
    a.a_type = A_DOLLAR;
    a.a_w.w_long = n;
    return a;
}

// Sets the type field directly, so the tables can hold atoms such as a symbol atom with a null
// symbol or one of type 99.
t_atom typed(int16_t type, t_symbol *s = nullptr)
{
    t_atom a{};
    a.a_type = type;
    a.a_w.w_sym = s;
    return a;
}

}  // namespace

//==============================================================================
// atom_setformat

TEST(AtomFormat, SetFormatMakesTheAtomsEachCharacterNames)
{
    // The arrays are static so that the lambdas in the table can name them without capturing
    // anything.
    static const kro_int longs[] = {1, 2};
    static const char *texts[] = {"x", nullptr};
    static const unsigned char bytes[] = {7, 255};
    static const float floats[] = {0.5f};
    static const double doubles[] = {1.25};
    static t_symbol *syms[] = {gensym("p"), gensym("q")};
    static const t_atom one = lng(9);
    struct row {
        const char *what;
        std::function<kro_int(kro_int *, t_atom **)> call;
        strings expected;
    };
    // A lowercase letter takes one value; an uppercase one takes a count and then a pointer, so
    // "LZ" reads 2, longs, 2, texts and gives four atoms.
    const row rows[] = {
        {"singles", [](kro_int *ac, t_atom **av) { return atom_setformat(ac, av, "lfs", 3, 2.5, gensym("foo")); },
         {"long:3", "float:2.5", "sym:foo"}},
        {"long and text arrays",
         [](kro_int *ac, t_atom **av) { return atom_setformat(ac, av, "LZ", 2, longs, 2, texts); },
         {"long:1", "long:2", "sym:x", "sym:<NULL>"}},
        {"a null atom, an int, a null text, a double",
         [](kro_int *ac, t_atom **av) {
             // The 300 stays whole under "c" here, whereas atom_getformat cuts it when writing to
             // a char. The null for "a" becomes a long 0, and the cast passes the null text as a
             // typed pointer.
             return atom_setformat(ac, av, "acazd", nullptr, 300, &one, (const char *)nullptr, 0.75);
         },
         {"long:0", "long:300", "long:9", "sym:<NULL>", "float:0.75"}},
        {"byte, float, double and symbol arrays",
         [](kro_int *ac, t_atom **av) { return atom_setformat(ac, av, "CFDS", 2, bytes, 1, floats, 1, doubles, 2, syms); },
         {"long:7", "long:255", "float:0.5", "float:1.25", "sym:p", "sym:q"}},
        {"a null text array gives <NULL> for each; other null arrays nothing",
         [](kro_int *ac, t_atom **av) {
             // "L" must consume its count and its null pointer even though it makes no atoms;
             // otherwise "l" would read the wrong argument instead of 4.
             return atom_setformat(ac, av, "ZLl", 2, (const char **)nullptr, 3, (const kro_int *)nullptr, 4);
         },
         {"sym:<NULL>", "sym:<NULL>", "long:4"}},
        {"characters outside the table take no argument",
         [](kro_int *ac, t_atom **av) { return atom_setformat(ac, av, "l l-s", 1, 2, gensym("e")); },
         {"long:1", "long:2", "sym:e"}},
        {"message text",
         [](kro_int *ac, t_atom **av) { return atom_setformat(ac, av, "p", "set 1 2.5 foo"); },
         {"sym:set", "long:1", "float:2.5", "sym:foo"}},
    };
    for (const row &r : rows) {
        made m = make_atoms(r.call);
        EXPECT_EQ(m.result, 0) << r.what;
        EXPECT_EQ(m.atoms, r.expected) << r.what;
    }
}

TEST(AtomFormat, SetFormatReadsBuffersObjectValuesAndAttributeValues)
{
    t_binbuf *b = binbuf_of({sym("go"), lng(5)});
    t_string *s = string_new("a 1");
    // "b" adds the buffer's atoms and "v" adds the object's value, which for this string is its
    // text parsed into a symbol and a long.
    EXPECT_EQ(make_atoms([&](kro_int *ac, t_atom **av) { return atom_setformat(ac, av, "bv", b, s); }).atoms,
              (strings{"sym:go", "long:5", "sym:a", "long:1"}));

    t_object *attr = attribute_new("level", gensym("long"), 0, nullptr, nullptr);
    ASSERT_EQ(object_addattr(s, attr), 0);
    t_atom seven = lng(7);
    ASSERT_EQ(object_attr_setvalueof(s, gensym("level"), 1, &seven), 0);
    // "@" takes an attribute name and an object. The unknown name adds no atoms, but both of its
    // arguments are still consumed, so "l" gets 2.
    EXPECT_EQ(make_atoms([&](kro_int *ac, t_atom **av) {
                  return atom_setformat(ac, av, "@@l", gensym("level"), s, gensym("nosuch"), s, 2);
              }).atoms,
              (strings{"long:7", "long:2"}));
    object_free(s);
    freeobject(reinterpret_cast<t_object *>(b));
}

TEST(AtomFormat, SetFormatNeverWritesPastTheCallersCapacity)
{
    std::vector<t_atom> many;
    for (int i = 0; i < 10; i++)
        many.push_back(lng(i));
    t_binbuf *b = binbuf_of(many);
    struct row {
        const char *what;
        std::function<kro_int(kro_int *, t_atom **)> call;
        strings expected;
    };
    // The capacity is 3 for these rows. In "lA" the long uses one slot, so two of the ten atoms
    // fit; in "lp" two of the four words fit.
    const row rows[] = {
        {"singles stop at the capacity",
         [](kro_int *ac, t_atom **av) { return atom_setformat(ac, av, "lfsl", 3, 2.5, gensym("foo"), 4); },
         {"long:3", "float:2.5", "sym:foo"}},
        {"an array is cut to the room left",
         [&](kro_int *ac, t_atom **av) { return atom_setformat(ac, av, "lA", 1, 10, many.data()); },
         {"long:1", "long:0", "long:1"}},
        {"a message buffer is cut to the room left",
         [&](kro_int *ac, t_atom **av) { return atom_setformat(ac, av, "b", b); }, {"long:0", "long:1", "long:2"}},
        {"message text is cut to the room left",
         [](kro_int *ac, t_atom **av) { return atom_setformat(ac, av, "lp", 1, "a b c d"); },
         {"long:1", "sym:a", "sym:b"}},
    };
    for (const row &r : rows) {
        t_atom room[4];
        // The fourth slot lies past the stated capacity of 3 and acts as a guard: a write just
        // beyond the limit would change it.
        room[3] = sym("untouched");
        kro_int ac = 3;
        t_atom *av = room;
        EXPECT_EQ(r.call(&ac, &av), 0) << r.what;
        EXPECT_EQ(av, room) << r.what;
        EXPECT_EQ(describe_all(ac, av), r.expected) << r.what;
        EXPECT_EQ(describe(room[3]), "sym:untouched") << r.what;
    }
    freeobject(reinterpret_cast<t_object *>(b));
}

TEST(AtomFormat, SetFormatWithoutACallersArrayGathersAtMost2048Atoms)
{
    std::vector<t_atom> many(3000, lng(1));
    kro_int ac = 0;
    t_atom *av = nullptr;
    // The first array alone exceeds the limit of 2048, so its last 952 atoms and the whole second
    // array are dropped.
    ASSERT_EQ(atom_setformat(&ac, &av, "AA", 3000, many.data(), 1, many.data()), 0);
    EXPECT_EQ(ac, ATOMFORMAT_MAXATOMS);
    EXPECT_EQ(sysmem_ptrsize(av), kro_int(ATOMFORMAT_MAXATOMS * sizeof(t_atom)));
    sysmem_freeptr(av);
}

TEST(AtomFormat, SetFormatThatMakesNoAtomsLeavesTheArrayPointerAlone)
{
    // Not a real address: it is compared and never dereferenced. It shows that a call making no
    // atoms stores neither null nor a block, so a caller must check the count or preset the
    // pointer before using it.
    t_atom *marker = reinterpret_cast<t_atom *>(uintptr_t(0x10));
    kro_int ac = 0;
    t_atom *av = marker;
    EXPECT_EQ(atom_setformat(&ac, &av, "q"), 0);
    EXPECT_EQ(ac, 0);
    EXPECT_EQ(av, marker);
}

TEST(AtomFormat, NullArgumentsAreRefused)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    t_atom one = lng(1);
    EXPECT_EQ(atom_setformat(nullptr, &av, "l", 1), KRO_ERR_INVALID_PTR);
    EXPECT_EQ(atom_setformat(&ac, nullptr, "l", 1), KRO_ERR_INVALID_PTR);
    EXPECT_EQ(atom_setformat(&ac, &av, nullptr), KRO_ERR_INVALID_PTR);
    EXPECT_EQ(atom_getformat(1, &one, nullptr), KRO_ERR_INVALID_PTR);
    EXPECT_EQ(atom_getformat(1, nullptr, "l", &ac), KRO_ERR_INVALID_PTR);
    kro_int size = 0;
    char *text = nullptr;
    // Null atoms with a count of 1 give the generic error, not the invalid-pointer code of the
    // other cases. With a count of 0 a null atom pointer is accepted.
    EXPECT_EQ(atom_gettext(1, nullptr, &size, &text, 0), KRO_ERR_GENERIC);
    EXPECT_EQ(atom_gettext(1, &one, nullptr, &text, 0), KRO_ERR_INVALID_PTR);
    EXPECT_EQ(atom_gettext(1, &one, &size, nullptr, 0), KRO_ERR_INVALID_PTR);
    EXPECT_EQ(text, nullptr);
}

//==============================================================================
// atom_getformat

TEST(AtomFormat, GetFormatWritesEachDestinationByItsType)
{
    t_string *s = string_new("x");
    // The atoms follow the format "acl-fdsoz" letter by letter. The "-" takes neither an atom nor
    // a destination, so nine characters use eight of each.
    const t_atom atoms[] = {sym("w"), lng(300), lng(-5), flt(2.5), flt(0.1), sym("sy"), obj(&s->ob), sym("txt")};
    t_atom a{};
    char c = 0;
    kro_int l = 0;
    kro_float f = 0;
    double d = 0;
    t_symbol *sv = nullptr;
    void *o = nullptr;
    const char *z = nullptr;
    EXPECT_EQ(atom_getformat(8, atoms, "acl-fdsoz", &a, &c, &l, &f, &d, &sv, &o, &z), 0);
    EXPECT_EQ(describe(a), "sym:w");
    // The char keeps the low eight bits of 300: 300 - 256 = 44.
    EXPECT_EQ(c, char(44));
    EXPECT_EQ(l, -5);
    EXPECT_EQ(f, 2.5f);
    // The value has passed through single precision, so it equals 0.1f widened to double and not
    // 0.1.
    EXPECT_EQ(d, double(0.1f));
    EXPECT_EQ(sv, gensym("sy"));
    EXPECT_EQ(o, s);
    EXPECT_STREQ(z, "txt");
    object_free(s);
}

TEST(AtomFormat, GetFormatArraysAreCutToTheAtomsLeftAndTheWalkStopsThere)
{
    const t_atom atoms[] = {lng(1), flt(2.5), lng(3)};
    // The -7 shows whether "after" was written. "l" uses one atom and "F" wants five but gets the
    // two left, so the final "l" finds none, and the call still returns 0.
    kro_int first = 0, after = -7;
    kro_float floats[5] = {0, 0, 0, 0, -1};
    EXPECT_EQ(atom_getformat(3, atoms, "lFl", &first, 5, floats, &after), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(floats[0], 2.5f);
    EXPECT_EQ(floats[1], 3.0f);
    EXPECT_EQ(floats[2], 0.0f);
    EXPECT_EQ(after, -7);
}

TEST(AtomFormat, GetFormatNullDestinationsSkipTheirAtoms)
{
    const t_atom atoms[] = {lng(1), lng(2), lng(3), sym("a")};
    kro_int last = 0;
    const char *text = nullptr;
    // Null destinations still use up atoms: the null "l" skips 1 and the null "L" with a count of
    // 1 skips 2, so last gets 3 and "Z" gets the symbol.
    EXPECT_EQ(atom_getformat(4, atoms, "lLlZ", (kro_int *)nullptr, 1, (kro_int *)nullptr, &last, 1, &text), 0);
    EXPECT_EQ(last, 3);
    EXPECT_STREQ(text, "a");
}

//==============================================================================
// atom_gettext

TEST(AtomFormat, GetTextWritesEachAtomAsTheFlagsSay)
{
    struct row {
        std::vector<t_atom> atoms;
        kro_int flags;
        const char *expected;
    };
    // A float keeps its point, so 3.0 reads "3." and not like a long. Six decimals turn 1e-7 into
    // "0.", while high precision keeps 0.0000001. Trailing zeros are dropped unless
    // ATOMTEXT_KEEP_ZEROS is set.
    const row rows[] = {
        {{lng(1), flt(2.5), sym("a b")}, 0, "1 2.5 \"a b\""},
        {{lng(1), flt(2.5), sym("a b")}, ATOMTEXT_PLAIN_SYMBOLS, "1 2.5 a b"},
        {{sym("a b"), sym("x,")}, ATOMTEXT_PLAIN_SYMBOLS | ATOMTEXT_FORCE_QUOTES, "\"a b\" x\\,"},
        {{flt(3.0)}, 0, "3."},
        {{flt(3.0)}, ATOMTEXT_KEEP_ZEROS, "3.000000"},
        {{flt(3.0)}, ATOMTEXT_TWO_DECIMALS, "3."},
        {{flt(2.567)}, ATOMTEXT_TWO_DECIMALS | ATOMTEXT_KEEP_ZEROS, "2.57"},
        {{flt(1e-7), flt(16777216.0)}, ATOMTEXT_HIGH_PRECISION, "0.0000001 16777216."},
        {{flt(1e-7)}, 0, "0."},
        {{sym("a,b")}, 0, "a\\,b"},
        {{sym("a"), typed(A_COMMA), sym("b")}, 0, "a, b"},
        {{lng(1), lng(2)}, ATOMTEXT_COMMA_SEPARATED, "1, 2"},
        {{sym("say \"hi\" \\")}, 0, "\"say \\\"hi\\\" \\\\\""},
        {{sym("$x;")}, 0, "\\$x\\;"},
        {{dollar(2), typed(A_DOLLSYM, gensym("a b")), typed(A_DOLLSYM, gensym("x$"))}, 0, "$2 \"$a b\" $x\\$"},
        {{typed(A_SYM), typed(A_SEMI), typed(99), obj(nullptr)}, 0, "<unknown> ; <unknown> <unknown>"},
        {{lng(-2147483647 - 1)}, 0, "-2147483648"},
    };
    // By default a comma, semicolon, dollar, quote or backslash inside a symbol gets a backslash,
    // and a space puts the symbol in quotes. A comma atom joins the word before it without a
    // space, but a semicolon atom stands apart.
    for (const row &r : rows)
        EXPECT_EQ(text_of(r.atoms, r.flags), r.expected) << r.expected;
}

TEST(AtomFormat, GetTextOfAnObjectIsItsValueTextElseItsClassName)
{
    t_string *s = string_new("hello there");
    t_dictionary *d = dictionary_new();
    // The string's text goes in without quotes although it contains a space, unlike a symbol. The
    // dictionary has no value text here, so its class name stands in.
    EXPECT_EQ(text_of({obj(&s->ob), obj(reinterpret_cast<t_object *>(d))}), "hello there dictionary");
    object_free(s);
    object_free(d);
}

TEST(AtomFormat, GetTextIntoACallersBufferIsCutToItsSize)
{
    t_atom word = sym("abcdefghij");
    char buf[6] = "zzzzz";
    char *text = buf;
    // The size is smaller than buf, so the cut must come from size and not from the array: three
    // characters and the terminator.
    kro_int size = 4;
    EXPECT_EQ(atom_gettext(1, &word, &size, &text, 0), 0);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(size, 4);
}

TEST(AtomFormat, GetTextOfNoAtomsGivesAnEmptyOneByteBlockOfReportedSizeZero)
{
    kro_int size = 0;
    char *text = nullptr;
    EXPECT_EQ(atom_gettext(0, nullptr, &size, &text, 0), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(size, 0);
    // Even without atoms there is a block to free. It holds the terminator, which the reported
    // size of 0 leaves out.
    EXPECT_EQ(sysmem_ptrsize(text), 1);
    sysmem_freeptr(text);

    t_atom one = lng(12);
    EXPECT_EQ(atom_gettext(1, &one, &size, &text, 0), 0);
    EXPECT_STREQ(text, "12");
    // Here the size does count the terminator: two digits plus one.
    EXPECT_EQ(size, 3);
    sysmem_freeptr(text);
}

}  // namespace
}  // namespace atomformat_test
