// binbuf_test.cpp - message buffers: the stored form, appending, deleting,
// reading atoms, text in both directions, handles and box lines (files:
// tests/files/binbuf_files_test.cpp).
#include "kro/binbuf.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kernel/memheap_testing.h"
#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "support/binbufs.h"
#include "kernel/binbuf_internal.h"

namespace binbuf_test {
namespace {

using kro_test::flt;
using kro_test::lng;
using kro_test::sym;

namespace {

using kro_test::atoms_of;
using kro_test::Binbuf;
using kro_test::lines_of_kind;
using kro_test::text_of;

// Separators have no stored value, so the 0 just fills the atom.
t_atom sep(int16_t type) { return t_atom{type, {.w_long = 0}}; }

// The stored form's invariants, checked from the type bytes.
void expect_consistent(t_binbuf *b)
{
    // b_stuff is a handle, a pointer to the block's pointer. The inner pointer may be held here
    // because nothing in this function resizes the block.
    const char *p = *b->b_stuff;
    kro_int values = 0;
    // Adds up how many bytes the values take, as the type byte alone decides the width: 8 for a
    // symbol or float, 4 for a long and 0 for a separator.
    for (kro_int i = 0; i < b->b_count; i++)
        values += binbuf_typewidth(static_cast<unsigned char>(p[i]));
    // A zero byte follows the last type. This is why the value offset below must be greater than
    // the count and not just equal to it.
    EXPECT_EQ(p[b->b_count], 0);
    EXPECT_EQ(b->b_valoffset % 2, 0);
    EXPECT_GE(b->b_valoffset, 4);
    EXPECT_GT(b->b_valoffset, b->b_count);
    // For foo 1 2.5 and a semicolon this is 8 + (8 + 4 + 8) = 28. An empty binbuf still counts as
    // 4 bytes.
    EXPECT_EQ(b->b_size, std::max(4, b->b_valoffset + values));
    // The block may be larger than the used size, since growing can leave spare room.
    EXPECT_LE(b->b_size, sysmem_handlesize(b->b_stuff));
}

}  // namespace

//==============================================================================
// The stored form.

TEST(Binbuf, AnEmptyBinbufHasFourBytesAndAZeroFirstByte)
{
    Binbuf x;
    EXPECT_EQ(x.b->b_count, 0);
    EXPECT_EQ(x.b->b_valoffset, 4);
    EXPECT_EQ(x.b->b_size, 4);
    // The four bytes belong to the type area, so the values would start exactly at the end of the
    // block.
    EXPECT_EQ(sysmem_handlesize(x.b->b_stuff), 4);
    EXPECT_EQ((*x.b->b_stuff)[0], 0);
}

TEST(Binbuf, InsertingFooOneAndTwoPointFiveLaysOutTypesThenEightBytePointerValues)
{
    Binbuf x;
    t_atom atoms[] = {sym("foo"), lng(1), flt(2.5f)};
    // Three atoms go in and four are stored, because binbuf_insert ends the message with a
    // semicolon of its own.
    EXPECT_EQ(binbuf_insert(x.b, nullptr, 3, atoms), 0);

    // One byte per atom in order: symbol, long, float, the added semicolon, then the closing 0.
    // These five bytes are rounded up to a value offset of 8.
    const unsigned char types[] = {3, 1, 2, 10, 0};
    EXPECT_EQ(std::memcmp(*x.b->b_stuff, types, sizeof types), 0);
    EXPECT_EQ(x.b->b_count, 4);
    EXPECT_EQ(x.b->b_valoffset, 8);
    EXPECT_EQ(x.b->b_size, 8 + 8 + 4 + 8);  // types, symbol pointer, long, double

    const char *v = *x.b->b_stuff + 8;
    t_symbol *s;
    int32_t n;
    double d;
    // The values are packed without padding, so the double starts at byte 12 of the value area's 8
    // + 4 + 8 bytes minus its own 8 and may be misaligned. Copying the bytes avoids reading it
    // through a pointer.
    std::memcpy(&s, v, 8);
    std::memcpy(&n, v + 8, 4);
    std::memcpy(&d, v + 12, 8);
    EXPECT_EQ(s, gensym("foo"));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(d, 2.5);
    expect_consistent(x.b);
}

TEST(Binbuf, TheTypeAreaGrowsToMultiplesOfFourWithAQuarterMoreWhenAskedTo)
{
    struct Case {
        kro_int atoms;     // longs appended to an empty binbuf in one call
        kro_int grow;      // spare room asked for
        kro_int valoffset; // the value offset that results
    };
    // n atoms need n + 1 type bytes, rounded up to a multiple of four. With grow the results fit a
    // quarter more, cut down to a multiple of four: 23 atoms need 24, a quarter more is 30, giving
    // 28; 99 atoms need 100, then 125, giving 124. For 11 atoms 15 is cut back to 12, so no spare
    // room remains.
    const Case cases[] = {
        {3, 0, 4}, {3, 1, 4}, {4, 0, 8}, {11, 0, 12}, {11, 1, 12}, {23, 0, 24}, {23, 1, 28}, {99, 1, 124},
    };
    for (const Case &c : cases) {
        Binbuf x;
        std::vector<t_atom> atoms(size_t(c.atoms), lng(7));
        ASSERT_EQ(binbuf_insq(x.b, c.atoms, atoms.data(), c.grow, 0), 0);
        EXPECT_EQ(x.b->b_valoffset, c.valoffset) << c.atoms << " atoms, grow " << c.grow;
        // The spare room is in the type area; the values add exactly four bytes for each long.
        EXPECT_EQ(x.b->b_size, c.valoffset + 4 * c.atoms);
    }
}

TEST(Binbuf, EveryKindOfAtomReadsBackAndTheEndReadsAsTypeZero)
{
    Binbuf x;
    // Holds each kind of atom with a stored form. The binbuf itself serves as the object, since
    // any pointer will do to show that it comes back unchanged.
    const t_atom in[] = {lng(-5),   flt(0.25f),
                         sym("s"),  t_atom{A_OBJ, {.w_obj = reinterpret_cast<t_object *>(x.b)}},
                         sep(A_SEMI), sep(A_COMMA),
                         t_atom{A_DOLLAR, {.w_long = 3}}, t_atom{A_DOLLSYM, {.w_sym = gensym("1-x")}}};
    ASSERT_EQ(binbuf_insq(x.b, 8, in, 1, 1), 0);
    expect_consistent(x.b);

    const std::vector<t_atom> out = atoms_of(x.b);
    ASSERT_EQ(out.size(), 8u);
    for (size_t i = 0; i < out.size(); i++) {
        EXPECT_EQ(out[i].a_type, in[i].a_type) << i;
        switch (in[i].a_type) {
        case A_LONG:
        case A_DOLLAR:
            EXPECT_EQ(out[i].a_w.w_long, in[i].a_w.w_long) << i;
            break;
        case A_FLOAT:
            EXPECT_EQ(out[i].a_w.w_float, in[i].a_w.w_float) << i;
            break;
        case A_SEMI:
        case A_COMMA:
            break;
        // Symbols and objects are both pointers in the same union, so comparing w_obj covers the
        // two.
        default:  // symbols and objects
            EXPECT_EQ(out[i].a_w.w_obj, in[i].a_w.w_obj) << i;
        }
    }

    kro_int index = 8, offset = 0;
    // Starts as a long so that the check proves the call wrote A_NOTHING at the end.
    t_atom end = lng(1);
    for (kro_int bad : {-1, 8, 100}) {
        index = bad;
        EXPECT_EQ(binbuf_getatom(x.b, &index, &offset, &end), 1);
        EXPECT_EQ(end.a_type, A_NOTHING);
    }
    // Index 7 is the last atom and valid in itself; the impossible value offset alone must make
    // the call report the end.
    index = 7;
    offset = 1000;  // a value offset beyond the values
    EXPECT_EQ(binbuf_getatom(x.b, &index, &offset, &end), 1);
}

TEST(Binbuf, AnAtomWithoutAStoredFormIsRefusedAndChangesNothing)
{
    struct Case {
        t_atom bad;
        const char *error;
    };
    const Case cases[] = {
        {t_atom{A_GIMME, {.w_long = 0}}, "binbuf: an atom of type 8 cannot be stored"},
        {t_atom{A_NOTHING, {.w_long = 0}}, "binbuf: an atom of type 0 cannot be stored"},
        {t_atom{A_SYM, {.w_sym = nullptr}}, "binbuf: a symbol atom without a symbol cannot be stored"},
    };
    for (const Case &c : cases) {
        Binbuf x("a 1");
        // Drops older lines so that the error checked below is the one from this case.
        consolequeue_takelines();
        // The good atom comes first on purpose: the refusal covers the whole call, so the 2 must
        // not be left behind.
        const t_atom atoms[] = {lng(2), c.bad};
        EXPECT_EQ(binbuf_insq(x.b, 2, atoms, 1, 0), KRO_ERR_INVALID_PTR);
        // Lines of kind 1 are errors; warnings are kind 2 and plain posts kind 0.
        EXPECT_EQ(lines_of_kind(1), std::vector<std::string>{c.error});
        EXPECT_EQ(text_of(x.b), "a 1");
        expect_consistent(x.b);
    }
}

TEST(Binbuf, AnAppendThatCannotGrowLeavesTheContentsAndSetsTheErrorFlag)
{
    Binbuf x("keep these 3 atoms");
    consolequeue_takelines();
    // The error flag is global and may still be set from an earlier failure.
    g_binbuf_error = 0;
    // 5000 longs take 5000 type bytes and 20000 value bytes, so the small block has to grow.
    std::vector<t_atom> many(5000, lng(1));
    // Allocation fails just around this one call, so the checks afterwards can use memory as
    // usual.
    memoryheap_testing_failallocs(1);
    EXPECT_EQ(binbuf_insq(x.b, kro_int(many.size()), many.data(), 1, 0), -1);
    memoryheap_testing_failallocs(0);
    EXPECT_EQ(g_binbuf_error.load(), 1);
    const std::vector<std::string> warnings = lines_of_kind(2);
    ASSERT_EQ(warnings.size(), 1u);
    // Only the start is compared, because the size that follows depends on the growth rule.
    EXPECT_EQ(warnings[0].rfind("couldn't grow binbuf to ", 0), 0u);
    EXPECT_EQ(text_of(x.b), "keep these 3 atoms");
    expect_consistent(x.b);
}

//==============================================================================
// Deleting, copying, clearing.

TEST(Binbuf, DeletingARangeKeepsTheOtherAtomsAndTheInvariants)
{
    // The range is half open: first is deleted, end is the first atom that stays.
    struct Case {
        kro_int first, end;
        const char *left;
    };
    const Case cases[] = {
        {0, 0, "a 1 2.5;\nb, $1 c"}, {0, 1, "1 2.5;\nb, $1 c"}, {1, 3, "a;\nb, $1 c"},
        {3, 8, "a 1 2.5"},           {0, 8, ""},                 {4, 6, "a 1 2.5;\n$1 c"},
    };
    for (const Case &c : cases) {
        Binbuf x("a 1 2.5 ; b , $1 c");
        ASSERT_EQ(x.b->b_count, 8);
        kro_int index = 0, first = 0, end = 0;
        t_atom a;
        // Values have different widths, so an offset cannot be worked out from an index; walking
        // with binbuf_getatom moves both together. The second loop goes on from the first. For 1
        // to 3 the offsets are 8, behind the symbol, and 8 + 4 + 8 = 20.
        while (index < c.first)
            binbuf_getatom(x.b, &index, &first, &a);
        end = first;
        while (index < c.end)
            binbuf_getatom(x.b, &index, &end, &a);
        EXPECT_EQ(binbuf_delete(x.b, c.first, c.end, first, end), 0);
        EXPECT_EQ(text_of(x.b), c.left) << c.first << ".." << c.end;
        expect_consistent(x.b);
    }
}

TEST(Binbuf, ADeleteWithWrongIndexesOrOffsetsIsRefused)
{
    Binbuf x("a 1 2.5");
    consolequeue_takelines();
    EXPECT_EQ(binbuf_delete(x.b, 1, 2, 0, 4), -1);   // the first value offset is 8
    EXPECT_EQ(binbuf_delete(x.b, 2, 1, 0, 0), -1);
    EXPECT_EQ(binbuf_delete(x.b, 0, 4, 0, 20), -1);  // beyond the count
    // Each refused call posts one error and leaves the contents alone.
    EXPECT_EQ(lines_of_kind(1).size(), 3u);
    EXPECT_EQ(text_of(x.b), "a 1 2.5");
}

TEST(Binbuf, CopyFromAPositionHoldsTheRestClearAndZeroEmpty)
{
    Binbuf x("a 1 ; b 2.5");
    // The position is an atom index with its matching value offset: before atom 2 come a symbol of
    // 8 bytes and a long of 4, which makes 12.
    t_binbuf *copy = binbuf_copyfrom(x.b, 2, 12, 2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(text_of(copy), ";\nb 2.5");
    expect_consistent(copy);
    // The copy is an object of its own, not covered by the Binbuf variable, so it is freed by
    // hand.
    freeobject(reinterpret_cast<t_object *>(copy));
    EXPECT_EQ(binbuf_copyfrom(x.b, 2, 4, 2), nullptr);  // not a position of x

    binbuf_zero(x.b);
    EXPECT_EQ(binbuf_countatoms(x.b), 0);
    EXPECT_EQ(text_of(x.b), "");
    Binbuf y("a b c");
    binbuf_clear(y.b);
    // Clearing also gives the memory back down to the four bytes of an empty binbuf.
    EXPECT_EQ(sysmem_handlesize(y.b->b_stuff), 4);
    expect_consistent(y.b);
}

//==============================================================================
// Reading questions.

TEST(Binbuf, FirstAtomQuestionsAnswerFromTheContents)
{
    struct Case {
        const char *text;
        kro_int chkload, misc;
    };
    // The two answers are independent: kro v2 ; gives something for both, p foo just for
    // binbuf_misc. A number in front and an empty binbuf give 0 for both.
    const Case cases[] = {
        {"#N vpatcher 1 2", 1, 0}, {"5", 0, 0},          {"kro v2 ;", 1, 2}, {"new foo", 1, 0},
        {"table 1 2", 1, 0},      {"p foo", 0, 1},       {"patcher , x", 0, 3}, {"", 0, 0},
    };
    for (const Case &c : cases) {
        Binbuf x(c.text);
        EXPECT_EQ(binbuf_chkload(x.b), c.chkload) << c.text;
        EXPECT_EQ(binbuf_misc(x.b), c.misc) << c.text;
    }
    Binbuf x("foo 1");
    EXPECT_EQ(binbuf_issym(x.b, gensym("foo")), 1);
    EXPECT_EQ(binbuf_issym(x.b, gensym("bar")), 0);
    EXPECT_EQ(binbuf_issym(nullptr, gensym("foo")), 0);
    kro_int index = 0, offset = 0, n = 0;
    // The failed read still steps over the symbol, so the second call with the same index and
    // offset finds the 1.
    EXPECT_EQ(binbuf_getlong(x.b, &index, &offset, &n), 1);  // foo is no long
    EXPECT_EQ(binbuf_getlong(x.b, &index, &offset, &n), 0);
    EXPECT_EQ(n, 1);
}

TEST(Binbuf, SubsetFindsAContiguousRunComparingValues)
{
    Binbuf hay("a 1 2.5 b ; c");
    struct Case {
        const char *needle;
        kro_int found;
    };
    // The order and the values count, not just the types: 1 2.6 is not found where 1 2.5 stands.
    // An empty needle is reported as not found.
    const Case cases[] = {{"1 2.5", 1}, {"2.5 1", 0}, {"b ; c", 1}, {"a 1 2.5 b ; c", 1},
                          {"1 2.6", 0}, {"", 0},      {"c d", 0}};
    for (const Case &c : cases) {
        Binbuf needle(c.needle);
        EXPECT_EQ(binbuf_subset(hay.b, needle.b), c.found) << c.needle;
    }
}

TEST(Binbuf, GetHandleTakesTheLongsAfterTheSymbol)
{
    Binbuf table("table 10 -20 30");
    t_handle h = nullptr;
    kro_int count = -1;
    // The symbol has to match the first atom. The handle then holds the longs one after another as
    // 32-bit values, and the caller frees it.
    ASSERT_EQ(binbuf_gethandle(table.b, &h, &count, gensym("table")), 0);
    ASSERT_EQ(count, 3);
    int32_t longs[3];
    std::memcpy(longs, *h, sizeof longs);
    EXPECT_EQ(longs[1], -20);
    sysmem_freehandle(h);

    Binbuf extra("table 1 x");
    consolequeue_takelines();
    // Reading stops at the first atom that is no long. The longs before it are kept and the rest
    // earns just a warning, so the call still succeeds.
    ASSERT_EQ(binbuf_gethandle(extra.b, &h, &count, gensym("table")), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(lines_of_kind(2), std::vector<std::string>{"extra baggage after table"});
    sysmem_freehandle(h);

    EXPECT_EQ(binbuf_gethandle(extra.b, &h, &count, gensym("other")), 1);
    // h still held the freed handle from above, so a null here proves that the failing call resets
    // it.
    EXPECT_EQ(h, nullptr);
}

//==============================================================================
// Making contents from atoms.

TEST(Binbuf, InsertRewritesPoundArgumentsAndCutsLongMessages)
{
    Binbuf x;
    // The array cannot be const, since the placeholders are rewritten in it before they are
    // stored. #x has no digit behind the mark and stays a symbol.
    t_atom atoms[] = {sym("#1"), sym("#2-x"), sym("#x")};
    binbuf_insert(x.b, nullptr, 3, atoms);
    EXPECT_EQ(atoms[0].a_type, A_DOLLAR);  // rewritten in the caller's array
    EXPECT_EQ(text_of(x.b), "$1 $2-x #x;\n");

    Binbuf big;
    std::vector<t_atom> many(5000, lng(1));
    consolequeue_takelines();
    EXPECT_EQ(binbuf_insert(big.b, nullptr, 5000, many.data()), 0);
    EXPECT_EQ(lines_of_kind(2), std::vector<std::string>{"message too long"});
    EXPECT_EQ(binbuf_countatoms(big.b), 4097);  // 4096 atoms and the semicolon
    // No atoms means no message, so not even a semicolon is added.
    EXPECT_EQ(binbuf_insert(big.b, nullptr, 0, many.data()), 0);
    EXPECT_EQ(binbuf_countatoms(big.b), 4097);
}

TEST(Binbuf, SetAndAppendTurnSeparatorTextsDollarsAndEscapesIntoAtoms)
{
    Binbuf x("old contents");
    // The symbols ; and , become separators just when they are the whole text. In a\;b the
    // backslash is removed instead, and the semicolon remains part of the symbol.
    t_atom atoms[] = {sym("set"), sym(";"), sym("$1"), sym("a\\;b"), sym(","), sym("$2-x")};
    binbuf_set(x.b, nullptr, 6, atoms);
    const std::vector<t_atom> out = atoms_of(x.b);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_EQ(out[1].a_type, A_SEMI);
    EXPECT_EQ(out[2].a_type, A_DOLLAR);
    EXPECT_EQ(out[2].a_w.w_long, 1);
    EXPECT_EQ(out[3].a_w.w_sym, gensym("a;b"));
    EXPECT_EQ(out[4].a_type, A_COMMA);
    EXPECT_EQ(out[5].a_type, A_DOLLSYM);
    EXPECT_EQ(x.b->b_valoffset, 8);  // set leaves no spare room

    t_atom more[] = {sym("tail")};
    binbuf_append(x.b, nullptr, 1, more);
    binbuf_addsym(x.b, gensym("end"));
    // The symbol a;b is escaped again when written, which keeps it apart from the real semicolon
    // after set.
    EXPECT_EQ(text_of(x.b), "set;\n$1 a\\;b, $2-x tail end");
    expect_consistent(x.b);
}

TEST(Binbuf, SetKeepsTheOldContentsWhenMemoryRunsOut)
{
    Binbuf x("old contents");
    // 3000 symbols need 24000 bytes of pointers alone, which forces an allocation. Set must
    // therefore not give up the old contents before it has room for the new ones.
    std::vector<t_atom> many(3000, sym("new"));
    memoryheap_testing_failallocs(1);
    binbuf_set(x.b, nullptr, kro_int(many.size()), many.data());
    memoryheap_testing_failallocs(0);
    EXPECT_EQ(text_of(x.b), "old contents");
    consolequeue_takelines();
}

TEST(Binbuf, VinsertVersionAndInshandleAppendWholeMessages)
{
    Binbuf x;
    // Each letter of the format takes one value: l a long, f a float, s a symbol. The message is
    // closed with a semicolon.
    binbuf_vinsert(x.b, "lfxs", 1, 2.5, gensym("foo"));  // "x" takes no value
    binbuf_version(x.b);
    t_handle longs = sysmem_newhandle(12);
    const int32_t values[3] = {4, 5, 6};
    std::memcpy(*longs, values, sizeof values);
    // The longs are copied, so the handle can be freed before the text is read. Unlike the two
    // calls above, this one adds no semicolon.
    binbuf_inshandle(x.b, longs, 100);  // cut to the 3 longs the handle holds
    sysmem_freehandle(longs);
    EXPECT_EQ(text_of(x.b), "1 2.5 foo;\nkro v2;\n4 5 6");
}

TEST(Binbuf, SaveboxWritesOneLegacyBoxLine)
{
    Binbuf box;
    // A case for each escape in the saved line. a;b is saved as the symbol a\;b, and writing that
    // escapes the backslash and the semicolon each once more, giving a\\\;b.
    const t_atom atoms[] = {sym("metro"), lng(100), t_atom{A_DOLLAR, {.w_long = 1}}, sym("a;b"),
                            t_atom{A_DOLLSYM, {.w_sym = gensym("1-x")}}};
    binbuf_insq(box.b, 5, atoms, 0, 0);
    Binbuf dest;
    binbuf_savebox(box.b, dest.b, gensym("newex"), 10, 20, 60, 196617, 0, 0);
    // With both flags set, the words hidden and user appear between #P and the class name.
    binbuf_savebox(box.b, dest.b, gensym("newex"), -1, 20, 60, 0, 1, 1);
    // The saved symbols are escaped once more when the line is written, so
    // that reading the text gives them back in their saved form.
    EXPECT_EQ(text_of(dest.b), "#P newex 10 20 60 196617 metro 100 \\$1 a\\\\\\;b \\$1-x;\n"
                               "#P hidden user newex -1 20 60 0 metro 100 \\$1 a\\\\\\;b \\$1-x;\n");
}

//==============================================================================
// Atoms to text.

TEST(Binbuf, TotextPutsBlanksLineEndsAndSeparatorsAsTheLexerReadsThem)
{
    Binbuf x("set 1 2.5 ; bang , 3");
    // The blank before a separator is dropped; a semicolon is followed by a line end and a comma
    // by a blank.
    EXPECT_EQ(text_of(x.b), "set 1 2.5;\nbang, 3");
}

TEST(Binbuf, FloatsAreWrittenWithoutTrailingZerosAndWithTheDisplayCorrection)
{
    struct Case {
        float value;
        const char *text;
    };
    // The point stays even when no digit follows, as in 2., because the lexer would read a bare 2
    // as a long and the type would be lost.
    const Case cases[] = {
        {1.5f, "1.5"},        {2.0f, "2."},         {-0.25f, "-0.25"},     {1234.57f, "1234.57"},
        {99.999992f, "100."}, {-99.999992f, "-100."}, {0.1f, "0.1"},       {1.999999f, "1.999999"},
        {0.0f, "0."},         {12.34f, "12.34"},    {7.06f, "7.06"},       {3.3f, "3.3"},
    };
    for (const Case &c : cases) {
        Binbuf x;
        t_atom a = flt(c.value);
        binbuf_insq(x.b, 1, &a, 0, 0);
        EXPECT_EQ(text_of(x.b), c.text) << c.value;
    }
    // Without the correction the six decimals of the nearest single-precision value appear:
    // 1234.57f is 1234.569946. The switch is global and is set back at the end, as other tests
    // expect corrected text.
    g_kro_floatcorrect = 0;
    Binbuf x;
    t_atom a = flt(1234.57f);
    binbuf_insq(x.b, 1, &a, 0, 0);
    EXPECT_EQ(text_of(x.b), "1234.569946");
    g_kro_floatcorrect = 1;
}

TEST(Binbuf, EatzerosCorrectsTheFractionByItsFourRules)
{
    struct Case {
        const char *in;
        kro_int intpart;
        const char *out;
    };
    // Nines near the end round up (5.499991 to 5.5) and digits after a run of zeros are dropped
    // (12.340012 to 12.34). In 3.999991 the carry crosses the point and gives 4., with the sign
    // kept for negative values. 1.999991 stays as it is, and so does 12.003712, while a text
    // without a point has nothing to cut.
    const Case cases[] = {
        {"7.059991", 7, "7.06"},    {"7.159891", 7, "7.16"},    {"5.499991", 5, "5.5"},
        {"3.999991", 3, "4."},      {"-3.999991", -3, "-4."},   {"12.340012", 12, "12.34"},
        {"12.300012", 12, "12.3"},  {"12.000012", 12, "12."},   {"12.300712", 12, "12.3"},
        {"12.000712", 12, "12."},   {"12.003712", 12, "12.003712"}, {"12.123456", 12, "12.123456"},
        {"1.999991", 1, "1.999991"}, {"2.000000", 2, "2."},     {"100", 100, "100"},
    };
    for (const Case &c : cases) {
        char text[32];
        std::strcpy(text, c.in);
        // The text is changed in place; the integer part is passed along next to it.
        eatzeros(text, c.intpart);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

TEST(Binbuf, SymbolsAreEscapedAndQuotedSoThatTheLexerReadsThemBackAsThemselves)
{
    struct Case {
        const char *symbol;
        const char *text;
    };
    // A symbol is quoted when it has a blank, is empty or would read as a number. Otherwise single
    // characters get a backslash: separators, quotes, backslashes and a dollar sign before a
    // digit. Inside quotes the semicolon and the dollar need none. 1e5 and 0x stay bare because
    // the lexer does not take them for numbers.
    const Case cases[] = {
        {"foo", "foo"},         {"12", "\"12\""},        {"3.14", "\"3.14\""},   {"0x1F", "\"0x1F\""},
        {"-3", "\"-3\""},       {"-.", "\"-.\""},         {".5", "\".5\""},       {"", "\"\""},
        {"a b", "\"a b\""},     {"tab\there", "\"tab\there\""}, {"a;b", "a\\;b"}, {"a,b", "a\\,b"},
        {"$1x", "\\$1x"},       {"$0", "\\$0"},           {"$1;x", "\\$1\\;x"},   {"$1 x", "\"$1 x\""},
        {"a\"b", "a\\\"b"},     {"a\\b", "a\\\\b"},       {"a;b c", "\"a;b c\""}, {"1e5", "1e5"},
        {"-", "-"},             {".", "."},               {"0x", "0x"},           {"$foo", "$foo"},
    };
    std::vector<t_atom> all;
    for (const Case &c : cases) {
        Binbuf x;
        t_atom a = sym(c.symbol);
        binbuf_insq(x.b, 1, &a, 0, 0);
        EXPECT_EQ(text_of(x.b), c.text) << c.symbol;
        all.push_back(a);
    }

    // All of them, written and read back, are the same symbols again.
    Binbuf x;
    // Written together, the symbols also show that neighbouring words stay apart.
    binbuf_insq(x.b, kro_int(all.size()), all.data(), 0, 0);
    Binbuf back(text_of(x.b));
    const std::vector<t_atom> read = atoms_of(back.b);
    ASSERT_EQ(read.size(), all.size());
    for (size_t i = 0; i < all.size(); i++) {
        EXPECT_EQ(read[i].a_type, A_SYM) << cases[i].symbol;
        // gensym gives one pointer for each name, so comparing pointers compares the texts.
        EXPECT_EQ(read[i].a_w.w_sym, all[i].a_w.w_sym) << cases[i].symbol;
    }
}

TEST(Binbuf, SlashRequoteAndUnslashWorkOnPlainTexts)
{
    char out[64];
    // The result says whether anything had to be escaped.
    EXPECT_EQ(slash(out, "plain"), 0);
    EXPECT_EQ(slash(out, "a;b"), 1);
    EXPECT_STREQ(out, "a\\;b");

    char text[16] = "12";
    EXPECT_EQ(requote(text, sizeof text), 1);
    EXPECT_STREQ(text, "\"12\"");
    // The quoted text needs five bytes with its terminator. In four bytes requote gives up and
    // must leave the text whole.
    char small[4] = "12";
    EXPECT_EQ(requote(small, sizeof small), 0);  // no room for the quotes
    EXPECT_STREQ(small, "12");

    EXPECT_EQ(unslash(gensym("a\\;b\\\\c")), gensym("a;b\\c"));
    EXPECT_EQ(unslash(gensym("plain")), gensym("plain"));
}

TEST(Binbuf, OtherAtomsAreSpelledAsDollarsAndObjectClassNames)
{
    Binbuf x;
    // The blank in the dollar symbol 1 x is written with a backslash, not with quotes: a quoted
    // "$1 x" would read back as an ordinary symbol. An object is spelled as its class name in
    // parentheses.
    const t_atom atoms[] = {t_atom{A_DOLLAR, {.w_long = 2}}, t_atom{A_DOLLSYM, {.w_sym = gensym("1-a;b")}},
                            t_atom{A_DOLLSYM, {.w_sym = gensym("1 x")}},
                            t_atom{A_OBJ, {.w_obj = reinterpret_cast<t_object *>(x.b)}}};
    binbuf_insq(x.b, 4, atoms, 0, 0);
    EXPECT_EQ(text_of(x.b), "$2 $1-a\\;b $1\\ x (binbuf)");

    // The dollars read back as themselves.
    Binbuf back(text_of(x.b));
    const std::vector<t_atom> read = atoms_of(back.b);
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(read[1].a_w.w_sym, gensym("1-a;b"));
    EXPECT_EQ(read[2].a_type, A_DOLLSYM);
    EXPECT_EQ(read[2].a_w.w_sym, gensym("1 x"));
}

//==============================================================================
// Text to atoms.

TEST(Binbuf, TextKeepsSeparatorsAndAddtextTurnsThemIntoSymbols)
{
    // Text given to a new binbuf makes real separators. In binbuf_addtext below, the comma becomes
    // a symbol instead, which is then written as \, to keep the difference.
    Binbuf x("a;b");
    const std::vector<t_atom> replaced = atoms_of(x.b);
    ASSERT_EQ(replaced.size(), 3u);
    EXPECT_EQ(replaced[1].a_type, A_SEMI);

    std::string more = "c,d";
    char *p = more.data();
    EXPECT_EQ(binbuf_addtext(x.b, &p, kro_int(more.size())), 0);
    const std::vector<t_atom> appended = atoms_of(x.b);
    ASSERT_EQ(appended.size(), 6u);
    EXPECT_EQ(appended[4].a_type, A_SYM);
    EXPECT_EQ(appended[4].a_w.w_sym, gensym(","));
    EXPECT_EQ(text_of(x.b), "a;\nb c \\, d");
}

TEST(Binbuf, MacRomanTextIsReadAsUtf8AndItsCurlyQuotesQuote)
{
    // 0x8E is é in Mac Roman, and C3 A9 is the same letter in UTF-8. The literal is split before a
    // because a and b would be taken as further hex digits of \xD4.
    Binbuf x("caf\x8E \xD4" "a b\xD5 z");
    const std::vector<t_atom> atoms = atoms_of(x.b);
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_STREQ(atoms[0].a_w.w_sym->s_name, "caf\xC3\xA9");
    EXPECT_STREQ(atoms[1].a_w.w_sym->s_name, "a b");
    EXPECT_EQ(atoms[2].a_w.w_sym, gensym("z"));
}

TEST(Binbuf, AnAppendOfTextThatFailsKeepsTheEarlierAtoms)
{
    Binbuf x("earlier atoms stay");
    std::string text;
    // The first 4096 longs take 4096 + 16384 = 20480 bytes, which fits into the 22000 set below
    // along with the earlier atoms. All 5000 need more than 25000, so the failure comes in the
    // middle of the text.
    for (int i = 0; i < 5000; i++)
        text += "7 ";
    char *p = text.data();
    consolequeue_takelines();
    // Room for the first batch of 4096 atoms: the second one must grow the
    // handle, and that fails.
    ASSERT_EQ(sysmem_resizehandle(x.b->b_stuff, 22000), 0);
    memoryheap_testing_failallocs(1);
    EXPECT_EQ(binbuf_addtext(x.b, &p, kro_int(text.size())), 1);
    memoryheap_testing_failallocs(0);
    EXPECT_EQ(g_binbuf_error.load(), 1);
    // The first batch was already stored when the second failed, so it has to be taken out again.
    EXPECT_EQ(text_of(x.b), "earlier atoms stay");
    expect_consistent(x.b);

    // A replacing read that fails leaves the binbuf empty.
    memoryheap_testing_failallocs(10);
    // Unlike binbuf_set, a replacing read does not bring the old contents back when it fails.
    EXPECT_EQ(binbuf_text(x.b, &p, kro_int(text.size())), 1);
    memoryheap_testing_failallocs(0);
    EXPECT_EQ(binbuf_countatoms(x.b), 0);
    consolequeue_takelines();
}

TEST(Binbuf, LongTextIsReadInBatchesIntoOneBinbuf)
{
    std::string text;
    // 9000 atoms make two full batches of 4096 and a third of 808. Together with the count, the
    // last value shows that none was lost or doubled at a batch edge.
    for (int i = 0; i < 9000; i++)
        text += std::to_string(i) + " ";
    Binbuf x(text);
    ASSERT_EQ(binbuf_countatoms(x.b), 9000);
    const std::vector<t_atom> atoms = atoms_of(x.b);
    EXPECT_EQ(atoms[8999].a_w.w_long, 8999);
    expect_consistent(x.b);
}

TEST(Binbuf, SeededRandomTextReadsSpellsAndReadsBackToTheSameText)
{
    // Bytes the lexer treats specially, digits and signs, and (every other
    // round) bytes of Mac Roman text, so that the round trip meets every
    // spelling rule.
    const std::string ascii = "ab09.-x$#;,\\\" \t\n\r";
    const std::string macroman = ascii + "\x8E\xD4\xD5\xC3\xA9";
    // A fixed seed gives the same texts on each run, so the round number in a failure is enough to
    // repeat it.
    uint32_t seed = 20240607;
    auto next = [&seed] {
        // Unsigned arithmetic wraps without harm. The upper bits are used because the low bits of
        // such a generator repeat after a short while.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 300; round++) {
        std::string text;
        // Lengths run from 0 to 59, so empty texts occur too.
        const int length = int(next() % 60);
        const std::string &alphabet = round % 2 ? macroman : ascii;
        for (int i = 0; i < length; i++)
            text += alphabet[next() % alphabet.size()];
        Binbuf first(text);
        // The random text itself cannot be the reference, since writing tidies blanks, quotes and
        // escapes. Its first spelling is, and reading that back must give the same spelling again.
        const std::string spelled = text_of(first.b);
        Binbuf second(spelled);
        EXPECT_EQ(text_of(second.b), spelled) << "round " << round;
        expect_consistent(second.b);
    }
    consolequeue_takelines();
}

TEST(Binbuf, PrintPostsEightAtomsToALine)
{
    // Nine letters and the semicolon are ten atoms, so a full line of eight is followed by one of
    // two.
    Binbuf x("a b c d e f g h i ;");
    consolequeue_takelines();
    binbuf_print(x.b);
    EXPECT_EQ(lines_of_kind(0), (std::vector<std::string>{"prbuf:", " a b c d e f g h", " i ;"}));
}

//==============================================================================
// Handles.

TEST(Binbuf, TheBinaryFormGoesThroughAHandleToo)
{
    Binbuf x("foo 300 1.5 foo ;");
    // Starts empty, so the write has to size the handle itself, and the size check below proves
    // that no spare bytes are left in it.
    t_handle h = sysmem_newhandle(0);
    ASSERT_EQ(binbuf_writetohandle(x.b, h), 0);
    const unsigned char expected[] = {0x02, 0x00, 0x00, 0x00, 0x70, 'f', 'o', 'o', 0x00, 0x12, 0x2C, 0x01,
                                      0x24, 0x00, 0x00, 0xC0, 0x3F, 0x70, 0xA0};
    ASSERT_EQ(sysmem_handlesize(h), kro_int(sizeof expected));
    EXPECT_EQ(std::memcmp(*h, expected, sizeof expected), 0);

    Binbuf y;
    // Reading the bytes back has to give the same message. The handle still belongs to the test
    // afterwards and is freed here.
    EXPECT_EQ(binbuf_newread(y.b, "mem", h, nullptr), 0);
    EXPECT_EQ(text_of(y.b), "foo 300 1.5 foo;\n");
    sysmem_freehandle(h);
}

}  // namespace
}  // namespace binbuf_test
