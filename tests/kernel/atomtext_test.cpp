// atomtext_test.cpp - the message lexer, atom display text, comparison,
// atom arrays, dollar conversions and placeholders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/strings.h"
#include "kro/console.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "obex/class_internal.h"
#include "kernel/atomtext_internal.h"
#include "kernel/console_internal.h"

namespace atomtext_test {
namespace {

using kro_test::describe;

using kro_test::flt;
using kro_test::lng;
using kro_test::sym;

namespace {

// Reads the text as a reader of the kernel does: atom after atom until the
// first 0. The text sits in a block of exactly its length (no terminator), so
// a read past its end is caught.
std::vector<std::string> lex(const std::string &text, bool old_syntax = false)
{
    // An empty text gives an empty vector, whose data() may be a null pointer; the loop below
    // still has to stop at once with no atoms.
    std::vector<char> exact(text.begin(), text.end());
    const char *p = exact.data();
    // Working space for one word, used again for each atom. The reader is not told its size, so it
    // has to be KRO_READATOM_WORDSIZE bytes.
    std::vector<char> word(KRO_READATOM_WORDSIZE);
    std::vector<std::string> atoms;
    // The offset alone carries the place in the text from one call to the next; setting it back to
    // 0 makes the reader start over.
    kro_int offset = 0;
    t_atom a;
    auto read = old_syntax ? readatom_old : readatom_new;
    // The atom is turned into a string at once, because the next call writes over it.
    while (read(word.data(), &p, &offset, kro_int(exact.size()), &a))
        atoms.push_back(describe(a));
    return atoms;
}

using Atoms = std::vector<std::string>;

// Taking the lines also removes them from the queue, so a second call gives just what was posted
// in between.
std::vector<t_console_line> lines_posted() { return consolequeue_takelines(); }

// Fits types whose value is a long or that carry none, such as separators, A_NOTHING and unknown
// types. A type that holds a pointer needs dollsym or atom_setobj instead.
t_atom typed(int16_t type, kro_int v = 0)
{
    t_atom a;
    a.a_type = type;
    a.a_w.w_long = v;
    return a;
}
// The symbol is given without its dollar sign: dollsym("1-x") is the atom displayed as $1-x.
t_atom dollsym(const char *s)
{
    t_atom a;
    a.a_type = A_DOLLSYM;
    a.a_w.w_sym = gensym(s);
    return a;
}

// The console queue and the reader's mode outlive a test. SetUp therefore throws away lines left
// by earlier tests, and TearDown returns to the current syntax even when an ASSERT has left a test
// early with the old one switched on.
class AtomTextTest : public ::testing::Test {
protected:
    void SetUp() override { lines_posted(); }
    void TearDown() override { cmdlex_setoldreadatom(0); }
};

//==============================================================================
// The lexer.

struct LexCase {
    // Goes through std::string on its way to lex, so a zero byte in a case would end its text. The
    // expected atoms are in the "type:value" form of describe, in reading order.
    const char *text;
    Atoms atoms;
};

// Decimal longs, floats with one point and hex with a lower-case 0x are numbers. A plus sign, an
// exponent, 0X or a minus before hex makes the word a symbol, so +5, 1e5 and -0x1F stay text.
TEST_F(AtomTextTest, TheCurrentSyntaxReadsEachWordAsItsAtom)
{
    // Quotes protect blanks and separators without ending the word, so a"b c"d is the single
    // symbol ab cd. Decimal numbers out of range are held at the 32-bit limits, while 0xFFFFFFFF
    // keeps its bits and reads as -1. The literal with \xA0 is split because the b after it would
    // otherwise be taken as another hex digit.
    const LexCase cases[] = {
        {"set 1 2.5 -3 0x1F foo;",
         {"sym:set", "long:1", "float:2.5", "long:-3", "long:31", "sym:foo", "semi"}},
        {"\"a b\"", {"sym:a b"}},
        {"\"12\"", {"sym:12"}},
        {"\"\"", {"sym:"}},
        {"a\"b c\"d", {"sym:ab cd"}},
        {"\"a;b,c\"", {"sym:a;b,c"}},
        {"a\\;b", {"sym:a;b"}},
        {"\\$1", {"sym:$1"}},
        {"a\\", {"sym:a"}},
        {"x;y", {"sym:x", "semi", "sym:y"}},
        {"x , y", {"sym:x", "comma", "sym:y"}},
        {"1.2.3 1e5 +5 0X1F 0x - . -0x1F 00x1", {"sym:1.2.3", "sym:1e5", "sym:+5", "sym:0X1F", "sym:0x", "sym:-", "sym:.",
                                                 "sym:-0x1F", "sym:00x1"}},
        {".5 5. -. 0xff", {"float:0.5", "float:5", "float:0", "long:255"}},
        {"$1 $0 $1-name $10 $12", {"dollar:1", "dollar:0", "dollsym:1-name", "dollsym:10", "sym:$12"}},
        {"$ $a", {"sym:$", "sym:$a"}},
        {" \t\n\v\f\ra\r\n", {"sym:a"}},
        {"a\xA0" "b", {"sym:a\xA0" "b"}},
        {"99999999999 -99999999999 0xFFFFFFFF", {"long:2147483647", "long:-2147483648", "long:-1"}},
        {"", {}},
        {"   ", {}},
    };
    for (const LexCase &c : cases)
        EXPECT_EQ(lex(c.text), c.atoms) << "text: " << c.text;
}

// In the old syntax a quoted run without a blank keeps its quotes as part of the symbol, and a
// separator ends the run instead of being protected by it.
TEST_F(AtomTextTest, TheOldSyntaxKeepsQuotesOfRunsWithoutBlanksAndEndsRunsAtSeparators)
{
    // The quoted lone blank gives an empty list although words follow, because the reader answers
    // it with 0 and lex stops at the first 0.
    const LexCase cases[] = {
        {"\"\"", {"sym:\"\""}},
        {"\"abc\"", {"sym:\"abc\""}},
        {"\"a b\"", {"sym:a b"}},
        {"\"a;b\"", {"sym:a", "semi", "sym:b"}},
        {"\" \" more words", {}},
        {"\"12\" 12", {"sym:\"12\"", "long:12"}},
        {"\";", {"sym: ", "semi"}},
        {"a\\ b $1", {"sym:a b", "dollar:1"}},
        {"set 1 2.5;", {"sym:set", "long:1", "float:2.5", "semi"}},
    };
    for (const LexCase &c : cases)
        EXPECT_EQ(lex(c.text, true), c.atoms) << "text: " << c.text;
}

// The lengths of both pieces add up to 40000, so no letter may be lost or doubled at the cut. Two
// words are enough only while KRO_READATOM_MAXWORD is at least 20000 and below 40000; a change of
// the limit may need another length here.
TEST_F(AtomTextTest, AnOverlongWordIsCutIntoAWordOfTheLimitAndTheRest)
{
    const std::string letters(40000, 'q');
    for (bool old_syntax : {false, true}) {
        const Atoms atoms = lex(letters, old_syntax);
        ASSERT_EQ(atoms.size(), 2u);
        EXPECT_EQ(atoms[0], "sym:" + std::string(KRO_READATOM_MAXWORD, 'q'));
        EXPECT_EQ(atoms[1], "sym:" + std::string(40000 - KRO_READATOM_MAXWORD, 'q'));
    }
}

// An open run still protects what follows it: in foo "12 ;x the blank and the semicolon stay in
// the last symbol. In "a""12 the first run is closed, which is enough to make the whole word the
// symbol a12.
TEST_F(AtomTextTest, AQuoteLeftOpenAtTheEndOfTheTextForcesNoSymbolAndPostsNothing)
{
    // Only a closed run makes the word a symbol; a run the text leaves open
    // ends with the text and the word follows the usual rules.
    const LexCase cases[] = {
        {"\"12", {"long:12"}},
        {"\"1.5", {"float:1.5"}},
        {"-\"5", {"long:-5"}},
        {"\"", {}},
        {"a \"", {"sym:a"}},
        {"\"a b", {"sym:a b"}},
        {"foo \"12 ;x", {"sym:foo", "sym:12 ;x"}},
        {"\"$1", {"sym:$1"}},
        {"\"\"", {"sym:"}},
        {"\"a\"\"12", {"sym:a12"}},
    };
    for (const LexCase &c : cases)
        EXPECT_EQ(lex(c.text), c.atoms) << "text: " << c.text;
    // SetUp emptied the queue, so a line found here would come from the reads above.
    EXPECT_TRUE(lines_posted().empty());
}

// The mode is global and readatom looks it up at each call. The switch returns the mode it
// replaces, so a caller can put it back later.
TEST_F(AtomTextTest, ReadatomFollowsTheModeAndTheSwitchGivesThePreviousMode)
{
    std::vector<char> word(KRO_READATOM_WORDSIZE);
    const char *text = "\"abc\"";
    t_atom a;
    kro_int offset = 0;
    EXPECT_EQ(cmdlex_setoldreadatom(1), 0);
    ASSERT_EQ(readatom(word.data(), &text, &offset, 5, &a), 1);
    EXPECT_EQ(describe(a), "sym:\"abc\"");
    EXPECT_EQ(cmdlex_setoldreadatom(0), 1);
    // The text pointer is not moved by reading, so resetting the offset is enough to read the same
    // five characters again.
    offset = 0;
    ASSERT_EQ(readatom(word.data(), &text, &offset, 5, &a), 1);
    EXPECT_EQ(describe(a), "sym:abc");
    // The offset stands behind the closing quote, at the full length of five, although the symbol
    // has three letters.
    EXPECT_EQ(offset, 5);
}

TEST_F(AtomTextTest, ReadatomRefusesBadArgumentsWithoutReading)
{
    std::vector<char> word(KRO_READATOM_WORDSIZE);
    const char *text = "abc";
    const char *none = nullptr;
    t_atom a;
    // With a length of 3, offset 4 lies beyond the end and -1 before the start.
    kro_int offset = 0, past = 4, negative = -1;
    EXPECT_EQ(readatom(nullptr, &text, &offset, 3, &a), 0);
    EXPECT_EQ(readatom(word.data(), &none, &offset, 3, &a), 0);
    EXPECT_EQ(readatom(word.data(), &text, &past, 3, &a), 0);
    EXPECT_EQ(readatom(word.data(), &text, &negative, 3, &a), 0);
    EXPECT_EQ(readatom(word.data(), &text, &offset, -1, &a), 0);
    // The refused calls that were given this valid offset must not have moved it.
    EXPECT_EQ(offset, 0);
}

// text_toatoms is given no capacity, so the array has more room than the four atoms need.
// atomtext_parse takes the capacity and returns 1 when the text holds more atoms than fit, keeping
// the first ones.
TEST_F(AtomTextTest, TextToAtomsReadsAWholeTextAndParseReportsACutAtTheCapacity)
{
    t_atom atoms[8];
    int16_t count = -1;
    EXPECT_EQ(text_toatoms("set 1 2.5 foo", &count, atoms), 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(describe(atoms[3]), "sym:foo");
    // A null text counts as an empty one: success with a count of 0, which replaces the 4 from the
    // call above.
    EXPECT_EQ(strtoatoms(nullptr, &count, atoms), 0);
    EXPECT_EQ(count, 0);

    kro_int n = -1;
    // Filled with a value the text does not contain, so a slot that was left unwritten would show
    // up.
    t_atom two[2] = {lng(7), lng(7)};
    EXPECT_EQ(atomtext_parse("a b c", 2, &n, two), 1);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(describe(two[1]), "sym:b");
    // Two atoms in two places are an exact fit and no cut, so the result is 0.
    EXPECT_EQ(atomtext_parse("a b", 2, &n, two), 0);
    EXPECT_EQ(n, 2);
    // A capacity of 0 is allowed; the atom that finds no place is reported as a cut.
    EXPECT_EQ(atomtext_parse("a", 0, &n, two), 1);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(atomtext_parse("a", 2, nullptr, two), KRO_ERR_INVALID_PTR);
}

// The answers have to match what the lexer makes of the same texts: -. is a number (float 0) while
// - and . alone are symbols. The whole text must be one number, so 1 2 gives 0.
TEST_F(AtomTextTest, IsNumberSaysWhetherTheLexerReadsTheTextAsOneNumber)
{
    const std::pair<const char *, kro_int> cases[] = {
        {"12", 1}, {"-3", 1}, {"2.5", 1}, {".5", 1}, {"5.", 1}, {"-.", 1}, {"0x1F", 1}, {"0xab", 1},
        {"", 0},   {"-", 0},  {".", 0},   {"1e5", 0}, {"0x", 0}, {"0X1F", 0}, {"1 2", 0}, {"$1", 0}, {"a", 0},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(atomtext_isnumber(text), expected) << text;
    EXPECT_EQ(atomtext_isnumber(nullptr), 0);
}

//==============================================================================
// Dollar conversions.

TEST_F(AtomTextTest, DollarprocessMakesDollarAtomsAndUnescapesOtherSymbols)
{
    // A bare $0 stays a symbol here, although the lexer reads it as a dollar atom; $0-x is
    // converted. In $1\;x both steps apply: the dollar sign goes into the type and the backslash
    // is removed, leaving 1;x.
    const std::pair<const char *, const char *> cases[] = {
        {"$1", "dollar:1"},      {"$9", "dollar:9"},        {"$0", "sym:$0"},    {"$1-name", "dollsym:1-name"},
        {"$0-x", "dollsym:0-x"}, {"$12", "sym:$12"},        {"$a", "sym:$a"},    {"a\\;b", "sym:a;b"},
        {"plain", "sym:plain"},  {"$1\\;x", "dollsym:1;x"},
    };
    for (const auto &[text, expected] : cases) {
        // The atom is rewritten in place, so each case works on one of its own.
        t_atom a = sym(text);
        dollarprocess(&a);
        EXPECT_EQ(describe(a), expected) << text;
    }
    t_atom n = lng(5);
    dollarprocess(&n);
    EXPECT_EQ(describe(n), "long:5");
    // Nothing to compare; the call just has to return when there is no atom.
    dollarprocess(nullptr);
}

TEST_F(AtomTextTest, Dollarprocess2TurnsPoundPlaceholdersIntoDollarAtoms)
{
    // Unlike dollarprocess, this one converts a bare #0 and leaves backslashes alone, so a\;b
    // comes out unchanged.
    const std::pair<const char *, const char *> cases[] = {
        {"#1", "dollar:1"}, {"#0", "dollar:0"}, {"#1-x", "dollsym:1-x"}, {"#12", "sym:#12"},
        {"#P", "sym:#P"},   {"#", "sym:#"},     {"a\\;b", "sym:a\\;b"},
    };
    for (const auto &[text, expected] : cases) {
        t_atom a = sym(text);
        dollarprocess2(&a);
        EXPECT_EQ(describe(a), expected) << text;
    }
}

//==============================================================================
// Atoms as text.

TEST_F(AtomTextTest, AtomStringAndAttostrGiveTheDisplayTextOfEachType)
{
    // The expected texts are kept apart because the two functions differ for floats: atom_string
    // writes two decimals, attostr answers with a question mark.
    struct Case {
        t_atom atom;
        const char *atom_string_text;
        const char *attostr_text;
    };
    t_atom null_object;
    atom_setobj(&null_object, nullptr);
    const Case cases[] = {
        {lng(-5), "-5", "-5"},
        {flt(2.5), "2.50", "?"},
        {sym("foo"), "foo", "foo"},
        {null_object, "NULL", "NULL"},
        {typed(A_SEMI), ";", ";"},
        {typed(A_COMMA), ",", ","},
        {typed(A_DOLLAR, 3), "$3", "$3"},
        {dollsym("1-x"), "$1-x", "$1-x"},
        {typed(A_NOTHING), "(end)", "(end)"},
        {typed(99), "?", "?"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(atom_string(&c.atom), c.atom_string_text);
        // attostr takes the type and the value separately, so it also works where no whole t_atom
        // exists.
        EXPECT_STREQ(attostr(c.atom.a_type, &c.atom.a_w), c.attostr_text);
    }
    EXPECT_STREQ(atom_string(nullptr), "(end)");
}

TEST_F(AtomTextTest, AtomsToTextJoinsThePiecesWithBlanksAndLeavesSeparatorsOut)
{
    // Seven atoms give five pieces, since the semicolon and the comma add neither text nor a
    // blank. Floats get six decimals here, not the two of atom_string.
    const t_atom atoms[] = {sym("foo"), lng(1), typed(A_SEMI), flt(2.5), typed(A_DOLLAR, 2), dollsym("1-x"),
                            typed(A_COMMA)};
    char text[64];
    atoms_totext(text, 7, atoms);
    EXPECT_STREQ(text, "foo 1 2.500000 $2 $1-x");

    // With separators alone no piece is written, just the terminator in the first byte. The X
    // behind it shows that nothing else was touched.
    char untouched[4] = {'X', 'X', 'X', 'X'};
    const t_atom separators[] = {typed(A_SEMI), typed(A_COMMA)};
    atoms_totext(untouched, 2, separators);
    EXPECT_EQ(untouched[0], 0);
    EXPECT_EQ(untouched[1], 'X');
    atoms_totext(untouched, 0, nullptr);
    EXPECT_EQ(untouched[1], 'X');
}

TEST_F(AtomTextTest, AtomTextToTextCutsAtTheSizeAndSaysSo)
{
    // The full text foo 12345 needs 10 bytes with its terminator. In 8 bytes there is room for 7
    // characters, so it ends as foo 123 and the result is 1.
    const t_atom atoms[] = {sym("foo"), lng(12345)};
    char text[8];
    EXPECT_EQ(atomtext_totext(text, sizeof text, 2, atoms), 1);
    EXPECT_STREQ(text, "foo 123");
    EXPECT_EQ(atomtext_totext(text, sizeof text, 1, atoms), 0);
    EXPECT_STREQ(text, "foo");
    // A size of 0 leaves no room even for the terminator, so it is an error and not a cut.
    EXPECT_EQ(atomtext_totext(text, 0, 1, atoms), KRO_ERR_INVALID_PTR);
}

TEST_F(AtomTextTest, AtomprintAndAtomintprintWriteNumbersSymbolsAndNone)
{
    struct Case {
        t_atom atom;
        const char *print, *intprint;
    };
    // -2.75 becomes -2 in the integer form: the fraction is dropped toward zero, not rounded. For
    // a separator neither function writes anything, so the buffer keeps its earlier text.
    const Case cases[] = {
        {typed(A_NOTHING), "None", "None"}, {lng(7), "7", "7"},       {flt(-2.75), "-2.750000", "-2"},
        {sym("abc"), "abc", "abc"},         {typed(A_SEMI), "keep", "keep"},
    };
    for (const Case &c : cases) {
        char text[32] = "keep";
        atomprint(&c.atom, text);
        EXPECT_STREQ(text, c.print);
        // Restores the marker, since atomprint may have replaced it.
        strcpy(text, "keep");
        atomintprint(&c.atom, text);
        EXPECT_STREQ(text, c.intprint);
    }
}

TEST_F(AtomTextTest, PostatomPostsTheAtomTextAndSkipsEmptyTexts)
{
    // Five atoms give three lines: the separator and the empty symbol have no text to post. The
    // percent sign in a%db must come through unchanged, which would fail if the text were used as
    // a format string.
    const t_atom atoms[] = {lng(5), typed(A_SEMI), sym(""), flt(1.5), sym("a%db")};
    postatoms(5, atoms);
    postatom(nullptr);
    std::vector<std::string> texts;
    for (const t_console_line &line : lines_posted())
        texts.push_back(line.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"5", "1.500000", "a%db"}));
}

//==============================================================================
// Numbers and comparison.

TEST_F(AtomTextTest, AtomToIntAndToFloatConvertNumbersOnly)
{
    const t_atom negative = flt(-2.9);
    EXPECT_EQ(atom_toint(&negative), -2);
    // A plain C++ cast of 1e20 or NAN to a 32-bit integer is undefined, so the conversion has to
    // handle both itself: too large gives the limit, NAN gives 0. The symbol 7 is not parsed as a
    // number.
    const t_atom big = flt(1e20), nan_atom = flt(NAN), five = lng(5), s = sym("7");
    EXPECT_EQ(atom_toint(&big), INT32_MAX);
    EXPECT_EQ(atom_toint(&nan_atom), 0);
    EXPECT_EQ(atom_toint(&s), 0);
    EXPECT_EQ(atom_tofloat(&five), 5.0);
    EXPECT_EQ(atom_tofloat(&s), 0.0);
    EXPECT_EQ(atom_toint(nullptr), 0);
}

TEST_F(AtomTextTest, AtomEqualComparesSymbolsAndNumbersAcrossLongAndFloat)
{
    static int some_object;
    t_atom obj;
    atom_setobj(&obj, &some_object);
    struct Case {
        t_atom a, b;
        kro_int equal;
    };
    // 16777217 is 2^24 + 1, which single precision rounds to 16777216. That pair counts as equal,
    // so a long is compared with a float at float precision. Objects and separators do not equal
    // even themselves.
    const Case cases[] = {
        {lng(3), flt(3.0), 1},           {flt(3.0), lng(3), 1},       {lng(3), lng(3), 1},
        {lng(3), lng(4), 0},             {flt(0.5), flt(0.5), 1},     {flt(NAN), flt(NAN), 0},
        {sym("a"), sym("a"), 1},         {sym("a"), sym("b"), 0},     {obj, obj, 0},
        {lng(16777217), flt(16777216), 1}, {typed(A_SEMI), typed(A_SEMI), 0}, {sym("3"), lng(3), 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(atom_equal(&c.a, &c.b), c.equal) << describe(c.a) << " vs " << describe(c.b);
    EXPECT_EQ(atom_equal(nullptr, &cases[0].a), 0);
}

TEST_F(AtomTextTest, ConstrainHoldsValuesBetweenBoundsAndTypeZeroIsNoBound)
{
    // The float maximum 10.5 acts as 10 in aconstrain, which works in integers, and as 10.5 in
    // fconstrain. A bound of type A_NOTHING and a null pointer both mean that this side is open.
    const t_atom none = typed(A_NOTHING), lo = lng(0), hi = flt(10.5), lo_f = flt(-1.5);
    EXPECT_EQ(aconstrain(-5, &lo, &hi), 0);
    EXPECT_EQ(aconstrain(50, &lo, &hi), 10);
    EXPECT_EQ(aconstrain(5, &lo, &hi), 5);
    EXPECT_EQ(aconstrain(-5, &none, &none), -5);
    EXPECT_EQ(aconstrain(99, nullptr, nullptr), 99);
    EXPECT_EQ(fconstrain(-3.0, &lo_f, &hi), -1.5);
    EXPECT_EQ(fconstrain(11.0, &none, &hi), 10.5);
    // With crossed bounds -5 is raised to the minimum 10 and stays there, although that is above
    // the maximum 0.
    const t_atom crossed_lo = lng(10), crossed_hi = lng(0);
    EXPECT_EQ(aconstrain(-5, &crossed_lo, &crossed_hi), 10) << "the minimum is tested first";
}

//==============================================================================
// Atom arrays.

TEST_F(AtomTextTest, AtomAllocUsesTheCallersAtomOrAllocatesOne)
{
    t_atom mine;
    t_atom *array = &mine;
    kro_int count = 1;
    // Starts at neither 0 nor 1, so the checks prove that the call sets it. The flag tells the
    // caller whether the array was allocated and has to be freed.
    char alloc = 7;
    EXPECT_EQ(atom_alloc(&count, &array, &alloc), 0);
    EXPECT_EQ(array, &mine);
    EXPECT_EQ(alloc, 0);

    // A null array with a count of 0 asks for an allocation; the caller then owns the single atom
    // and frees it with sysmem_freeptr.
    array = nullptr;
    count = 0;
    EXPECT_EQ(atom_alloc(&count, &array, &alloc), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(alloc, 1);
    EXPECT_NE(array, nullptr);
    sysmem_freeptr(array);
    EXPECT_EQ(atom_alloc(nullptr, &array, &alloc), KRO_ERR_INVALID_PTR);
}

TEST_F(AtomTextTest, AtomAllocArrayRefusesASmallCallersArrayAndAllocatesWhenThereIsNone)
{
    t_atom mine[3];
    t_atom *array = mine;
    kro_int count = 3;
    char alloc = 7;
    // The count goes in as the capacity and comes out as the number asked for, so 3 becomes 2 and
    // the next call sees room for just 2.
    EXPECT_EQ(atom_alloc_array(2, &count, &array, &alloc), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(alloc, 0);
    // A caller's array that is too small is refused, not replaced, and both the count and the
    // pointer stay as they were.
    EXPECT_EQ(atom_alloc_array(5, &count, &array, &alloc), KRO_ERR_GENERIC);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(array, mine);

    array = nullptr;
    count = 0;
    EXPECT_EQ(atom_alloc_array(5, &count, &array, &alloc), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(alloc, 1);
    EXPECT_EQ(sysmem_ptrsize(array), kro_int(5 * sizeof(t_atom)));
    sysmem_freeptr(array);

    array = nullptr;
    count = 0;
    // That many atoms take more bytes than a 32-bit size can express, so the request has to fail
    // cleanly instead of wrapping to a small block.
    EXPECT_EQ(atom_alloc_array(INT32_MAX, &count, &array, &alloc), KRO_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(count, 0);
}

TEST_F(AtomTextTest, CopyatomsFillsACallersArrayUpToItsCapacityOrMakesANewOne)
{
    const t_atom source[] = {lng(1), lng(2), lng(3)};
    t_atom room[2];
    t_atom *array = room;
    kro_int count = 2;
    // Too little room is no error here, unlike in atom_alloc_array: the first two atoms are copied
    // and the count tells how many.
    EXPECT_EQ(copyatoms(3, source, &count, &array), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(describe(room[1]), "long:2");

    array = nullptr;
    count = 0;
    // With no array given, a new one is made for all three atoms, and the caller has to free it.
    EXPECT_EQ(copyatoms(3, source, &count, &array), 0);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(describe(array[2]), "long:3");
    sysmem_freeptr(array);
    EXPECT_EQ(copyatoms(3, source, nullptr, &array), KRO_ERR_GENERIC);
}

//==============================================================================
// Placeholders.

TEST_F(AtomTextTest, ReplaceargPutsArgumentsInPlaceOfPlaceholders)
{
    // Placeholders count from 0, so #2 picks the third argument, c.
    const t_atom args[] = {sym("a"), sym("b"), sym("c"), flt(1.5)};
    struct Case {
        t_atom atom;
        char mark;
        kro_int keep;
        kro_int replaced;
        const char *result;
    };
    // The result says whether the atom was a placeholder, not whether an argument was found: #5
    // with four arguments returns 1 and becomes 0, or stays #5 with keep set. Inside a longer text
    // the argument is inserted as its display text, so #3y with 1.5 gives 1.50y. Dollar atoms are
    // looked at just when the mark is the dollar sign.
    const Case cases[] = {
        {sym("#2"), '#', 0, 1, "sym:c"},
        {sym("#2-x"), '#', 0, 1, "sym:c-x"},
        {sym("#5"), '#', 0, 1, "long:0"},
        {sym("#5"), '#', 1, 1, "sym:#5"},
        {sym("#5-x"), '#', 0, 1, "sym:0-x"},
        {sym("#5-x"), '#', 1, 1, "sym:#5-x"},
        {sym("#3y"), '#', 0, 1, "sym:1.50y"},
        {sym("$1"), '$', 0, 1, "sym:b"},
        {sym("#1"), '$', 0, 0, "sym:#1"},
        {sym("foo"), '#', 0, 0, "sym:foo"},
        {typed(A_DOLLAR, 1), '$', 0, 1, "sym:b"},
        {typed(A_DOLLAR, 7), '$', 1, 1, "sym:#7"},
        {dollsym("0-x"), '$', 0, 1, "sym:a-x"},
        {dollsym("x"), '$', 0, 0, "dollsym:x"},
        {typed(A_DOLLAR, 1), '#', 0, 0, "dollar:1"},
        {lng(4), '#', 0, 0, "long:4"},
    };
    for (const Case &c : cases) {
        t_atom a = c.atom;
        EXPECT_EQ(atom_replacearg(&a, 4, args, c.mark, c.keep, 0), c.replaced) << describe(c.atom);
        EXPECT_EQ(describe(a), c.result) << describe(c.atom);
    }
    t_atom a = sym("#0");
    // Without arguments no index is in range, so the null array is no obstacle and the placeholder
    // becomes 0.
    EXPECT_EQ(atom_replacearg(&a, 0, nullptr, '#', 0, 0), 1);
    EXPECT_EQ(describe(a), "long:0");
}

// A stand-in for the "string" class (a text owned by the object, "getptr"),
// registered only while the real class is not there.
struct t_standin_string {
    // Has to stay the first member, because a pointer to the struct is used as a pointer to its
    // object header.
    t_object ob;  // header
    void *obex;   // extension table
    char *text;   // owned copy of the text (newstr)
};
// Stays null until make_string registers the class. It is kept for the rest of the run, so the
// registration happens at most once.
t_class *g_standin_class = nullptr;
void *standin_new(const char *text)
{
    auto *x = static_cast<t_standin_string *>(object_alloc(g_standin_class));
    if (x)
        x->text = newstr(text);
    return x;
}
void standin_free(t_standin_string *x) { freestring(x->text); }
// Gives out the object's own buffer and no copy, so the text must be read before the object is
// freed.
void *standin_getptr(t_standin_string *x) { return x->text; }

void *make_string(const char *text)
{
    // If a string class is already loaded, that one is used and nothing is registered, since both
    // would have the same name.
    if (!g_standin_class && !class_getifloaded(_common_symbols->s_nobox, _common_symbols->s_string)) {
        using kro_native::as_method;
        g_standin_class = class_new("string", as_method(standin_new), as_method(standin_free),
                                    sizeof(t_standin_string), nullptr, A_CANT, 0);
        // The offset must match the position of the obex field in the struct and is set before the
        // class is registered.
        class_obexoffset_set(g_standin_class, offsetof(t_standin_string, obex));
        class_addmethod(g_standin_class, as_method(standin_getptr), "getptr", A_CANT, 0);
        class_register(_common_symbols->s_nobox, g_standin_class);
    }
    return object_new(_common_symbols->s_nobox, _common_symbols->s_string, text);
}

TEST_F(AtomTextTest, ReplaceargGivesAStringObjectANewStringWithTheComposedText)
{
    const t_atom args[] = {sym("a"), sym("b")};
    void *original = make_string("#1-x");
    ASSERT_NE(original, nullptr);
    t_atom a;
    atom_setobj(&a, original);
    // The last argument is keepstring. With 1 the original survives the call, which the second
    // half of the test relies on.
    EXPECT_EQ(atom_replacearg(&a, 2, args, '#', 0, 1), 1);
    ASSERT_TRUE(atomisstring(&a));
    EXPECT_NE(a.a_w.w_obj, original);
    // The text is checked before the next line frees the object that owns it.
    EXPECT_STREQ(static_cast<const char *>(object_method(a.a_w.w_obj, _common_symbols->s_getptr)), "b-x");
    object_free(a.a_w.w_obj);

    // Without keepstring the replaced string is freed here (freeing it again
    // below would be a double free under the sanitizer, so it is not).
    atom_setobj(&a, original);
    EXPECT_EQ(atom_replacearg(&a, 2, args, '#', 0, 0), 1);
    object_free(a.a_w.w_obj);
    // When the whole string is one placeholder, the atom becomes the argument itself, here a
    // symbol, and no new string object is made. That leaves nothing to free afterwards.
    t_atom whole;
    atom_setobj(&whole, make_string("#0"));
    EXPECT_EQ(atom_replacearg(&whole, 2, args, '#', 0, 0), 1);
    EXPECT_EQ(describe(whole), "sym:a");
}

TEST_F(AtomTextTest, DedollarWritesDollarAtomsWithAPoundSign)
{
    // Only the two dollar types are rewritten. A plain symbol whose text happens to start with a
    // dollar sign keeps it.
    const std::pair<t_atom, const char *> cases[] = {
        {typed(A_DOLLAR, 3), "sym:#3"},
        {dollsym("1-name"), "sym:#1-name"},
        {sym("$1"), "sym:$1"},
        {lng(2), "long:2"},
    };
    for (const auto &[atom, expected] : cases) {
        t_atom a = atom;
        atom_dedollar(&a);
        EXPECT_EQ(describe(a), expected);
    }
    t_atom long_name = dollsym(std::string(400, 'n').c_str());
    atom_dedollar(&long_name);
    // The limit of 255 characters includes the pound sign, so 254 of the 400 letters remain.
    EXPECT_EQ(strlen(long_name.a_w.w_sym->s_name), 255u);
}

}  // namespace

}  // namespace
}  // namespace atomtext_test
