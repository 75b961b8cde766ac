// atombuf_test.cpp - box text: blocks, text both ways, reading, changing,
// placeholders, evaluation and the legacy saved form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/atombuf.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/atoms.h"
#include "support/bintext.h"
#include "kernel/binbuf_internal.h"
#include "kernel/atombuf_internal.h"
#include "kernel/sysmem_internal.h"

namespace atombuf_test {
namespace {

using kro_test::describe;

using kro_test::lng;
using kro_test::sym;

namespace {

using kro_native::as_method;

using Atoms = std::vector<std::string>;

// Reads the block's fields directly and not through atombuf_next, so a fault in the reading
// functions can't hide one in the others. A null block gives an empty list.
Atoms describe_all(const t_atombuf *b)
{
    Atoms out;
    for (kro_int i = 0; b && i < b->a_argc; i++)
        out.push_back(describe(b->a_argv[i]));
    return out;
}

// A block made from text.
t_atombuf *from_text(const std::string &text)
{
    // Starting from null makes atombuf_text create the block; the caller has to release it with
    // atombuf_free.
    t_atombuf *b = nullptr;
    const char *p = text.c_str();
    atombuf_text(&b, &p, kro_int(text.size()));
    return b;
}

// The message text of a block.
std::string to_text(const t_atombuf *b)
{
    // The handle starts empty, so atombuf_totext has to grow it. Its final size must equal the
    // length, with no terminator counted, and so the string is built from the length.
    t_handle h = sysmem_newhandle(0);
    kro_int length = -1;
    EXPECT_EQ(atombuf_totext(b, h, &length), 0);
    EXPECT_EQ(sysmem_handlesize(h), length);
    std::string text(*h, size_t(length));
    sysmem_freehandle(h);
    return text;
}

using kro_test::binbuf_text;

// Taking the lines empties the queue, so a second call in a row finds nothing; a test that needs
// the lines twice keeps them in a variable.
std::vector<t_console_line> lines_posted() { return consolequeue_takelines(); }

// The value matters for A_DOLLAR, where it is the argument's number; for the separators it stays
// 0.
t_atom typed(int16_t type, kro_int v = 0)
{
    t_atom a;
    a.a_type = type;
    a.a_w.w_long = v;
    return a;
}

// A receiver that writes down every "set" message it gets.
std::vector<std::string> g_received;
// The atoms are turned into text at once, so nothing points into the sender's array after the
// call. The result is a line such as "set long:5".
void *receiver_set(t_object *x, t_symbol *s, kro_int ac, t_atom *av)
{
    std::string line = s->s_name;
    for (kro_int i = 0; i < ac; i++)
        line += " " + describe(av[i]);
    g_received.push_back(line);
    return x;
}
t_class *receiver_class()
{
    // The class is made on the first call and reused after that, so the name is given to class_new
    // only once.
    static t_class *c = [] {
        t_class *k = class_new("atombuftest_receiver", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(k, as_method(receiver_set), "set", A_GIMME, 0);
        return k;
    }();
    return c;
}

// The console queue and g_received outlive a single test, so both are emptied before each one.
// Without that, checks on the exact number of lines would depend on the order of the tests.
class AtombufTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        lines_posted();
        g_received.clear();
    }
};

//==============================================================================
// Blocks and text.

TEST_F(AtombufTest, TextBecomesAtomsAndTheAtomsBecomeTheSameTextAgain)
{
    t_atombuf *b = from_text("set 1 2.5 foo");
    EXPECT_EQ(atombuf_count(b), 4);
    EXPECT_EQ(describe_all(b), (Atoms{"sym:set", "long:1", "float:2.5", "sym:foo"}));
    EXPECT_EQ(to_text(b), "set 1 2.5 foo");
    atombuf_free(b);
}

TEST_F(AtombufTest, TextWithoutAtomsGivesAnEmptyBlock)
{
    // Text of nothing but white space must still give a block, not null, so callers can use the
    // result without a special case.
    for (const char *text : {"", "   \n"}) {
        t_atombuf *b = from_text(text);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(atombuf_count(b), 0);
        EXPECT_EQ(to_text(b), "");
        atombuf_free(b);
    }
}

TEST_F(AtombufTest, ALongBoxTextKeepsEveryAtomNotOnlyTheLastBatch)
{
    std::string text;
    for (int i = 0; i < 5000; i++)
        text += std::to_string(i) + " ";
    t_atombuf *b = from_text(text);
    ASSERT_EQ(atombuf_count(b), 5000);
    // Looking at the first atom matters as much as the count: if a later batch replaced an earlier
    // one, it would not be 0.
    EXPECT_EQ(describe(b->a_argv[0]), "long:0");
    EXPECT_EQ(describe(b->a_argv[4999]), "long:4999");
    EXPECT_TRUE(lines_posted().empty());
    atombuf_free(b);
}

TEST_F(AtombufTest, TextBeyondTheLargestCountIsCutWithALine)
{
    std::string text;
    // Ten atoms too many are cut, with one line for the whole cut and not one for each lost atom.
    for (int i = 0; i < KRO_ATOMBUF_MAXATOMS + 10; i++)
        text += "a ";
    t_atombuf *b = from_text(text);
    EXPECT_EQ(atombuf_count(b), KRO_ATOMBUF_MAXATOMS);
    const std::vector<t_console_line> lines = lines_posted();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "atombuf_text: text cut to 32767 atoms");
    atombuf_free(b);
}

TEST_F(AtombufTest, SymbolsThatLookLikeNumbersAndTheEmptySymbolReadBackAsSymbols)
{
    // Each symbol here would read back as something else if written bare. The symbol "12" stands
    // beside the long 12, and symbols containing ; or $ beside a real separator and a real dollar
    // argument, so the text has to keep the two kinds apart.
    const t_atom atoms[] = {sym("12"), sym("0x1F"), sym("-3.5"), sym(""), sym("a b"), sym("a;b"), sym("$1"),
                            sym("$1;x"), sym("a\tb"), lng(12), typed(A_SEMI), typed(A_DOLLAR, 2)};
    t_atombuf *b = atombuf_new(12, atoms);
    t_atombuf *back = from_text(to_text(b));
    // The atoms are compared and not the text, so the way symbols are quoted may change as long as
    // they read back the same.
    EXPECT_EQ(describe_all(back), describe_all(b)) << to_text(b);
    atombuf_free(b);
    atombuf_free(back);
}

TEST_F(AtombufTest, TotextKeepsTheLockStateAndSizesTheHandleToTheText)
{
    t_atombuf *b = from_text("a b");
    // The handle is made larger than the text, so a size of 3 afterwards shows that it was shrunk
    // too.
    t_handle h = sysmem_newhandle(100);
    // The handle has to change its size although it is locked, and must come back locked.
    sysmem_hlock(h);
    kro_int length = 0;
    EXPECT_EQ(atombuf_totext(b, h, &length), 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(sysmem_handlesize(h), 3);
    // Setting the lock to 0 returns the state before, so this line checks the lock and also
    // releases it before the handle is freed.
    EXPECT_EQ(sysmem_lockhandle(h, 0), 1) << "locked again afterwards";
    EXPECT_EQ(atombuf_totext(b, nullptr, &length), KRO_ERR_INVALID_PTR);
    sysmem_freehandle(h);
    atombuf_free(b);
}

TEST_F(AtombufTest, ConvertingTextToAtomsReportsTheWholeCountAndCopiesAtMostTheMaximum)
{
    t_atom atoms[2];
    kro_int count = 0;
    EXPECT_EQ(text_converttoatoms("a b c", &count, atoms, 2), 1);
    // The count says how many atoms the text holds, not how many were written: 3 here, with room
    // for 2. The result of 1 reports the cut.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(describe(atoms[1]), "sym:b");
    EXPECT_EQ(text_converttoatoms("a", &count, atoms, 2), 0);
    EXPECT_EQ(count, 1);

    const t_atom three[] = {sym("abc"), lng(1), lng(2)};
    // Six bytes take "abc 1" with its terminator; the whole "abc 1 2" would need eight.
    char text[6];
    EXPECT_EQ(atoms_converttotext(text, 3, three, sizeof text), 1);
    EXPECT_STREQ(text, "abc 1");
    EXPECT_EQ(atoms_converttotext(text, 1, three, sizeof text), 0);
    EXPECT_STREQ(text, "abc");
}

TEST_F(AtombufTest, NewCopiesTheAtomsAndTakesANegativeCountAsZero)
{
    const t_atom atoms[] = {lng(1), sym("x")};
    t_atombuf *b = atombuf_new(2, atoms);
    EXPECT_EQ(describe_all(b), (Atoms{"long:1", "sym:x"}));
    atombuf_free(b);
    // A negative count gives an empty block, not null, even though atoms are passed.
    b = atombuf_new(-3, atoms);
    EXPECT_EQ(atombuf_count(b), 0);
    atombuf_free(b);
    EXPECT_EQ(atombuf_count(nullptr), 0);
}

TEST_F(AtombufTest, FromBinbufTakesTheAtomsFromTheReadPositionOn)
{
    t_binbuf *bb = binbuf_new();
    const t_atom atoms[] = {sym("a"), lng(1), sym("b")};
    ASSERT_EQ(binbuf_insq(bb, 3, atoms, 0, 0), 0);
    kro_int index = 0, offset = 0;
    t_atom skipped;
    // Reading one atom moves index and offset past "a", and the block is then made from that
    // position on.
    ASSERT_EQ(binbuf_getatom(bb, &index, &offset, &skipped), 0);
    t_atombuf *b = atombuf_frombinbuf(bb, index, offset, index);
    EXPECT_EQ(describe_all(b), (Atoms{"long:1", "sym:b"}));
    atombuf_free(b);
    // Without a binbuf there is no block at all, unlike a binbuf or text that has no atoms.
    EXPECT_EQ(atombuf_frombinbuf(nullptr, 0, 0, 0), nullptr);
    // A binbuf is an object and goes through freeobject, while blocks are released with
    // atombuf_free.
    freeobject(reinterpret_cast<t_object *>(bb));
}

//==============================================================================
// Reading atoms.

TEST_F(AtombufTest, NextReadsInOrderAndTypedReadsAdvanceUnlessAtTheEnd)
{
    t_atombuf *b = from_text("foo 3");
    kro_int index = 0;
    t_symbol *s = nullptr;
    kro_int n = 0;
    // A read of the wrong type fails but still steps past the atom, so the index has to be set
    // back before "foo" can be read as a symbol.
    EXPECT_EQ(atombuf_nextint(b, &index, &n), 1) << "foo is not a long";
    EXPECT_EQ(index, 1);
    index = 0;
    EXPECT_EQ(atombuf_nextsymbol(b, &index, &s), 0);
    EXPECT_EQ(s, gensym("foo"));
    EXPECT_EQ(atombuf_nextint(b, &index, &n), 0);
    EXPECT_EQ(n, 3);
    // The result is 1 at the end as well as for a wrong type; only the index tells them apart, as
    // it stays at 2 here.
    EXPECT_EQ(atombuf_nextint(b, &index, &n), 1);
    EXPECT_EQ(index, 2) << "no advance at the end";

    t_atom a;
    index = 1;
    EXPECT_EQ(atombuf_next(b, &index, &a), 0);
    EXPECT_EQ(describe(a), "long:3");
    EXPECT_EQ(atombuf_next(b, &index, &a), 1);
    // At the end the atom is set to A_NOTHING, so it no longer shows the 3 read before.
    EXPECT_EQ(a.a_type, A_NOTHING);
    EXPECT_EQ(atombuf_firstatom(b, &a), 0);
    EXPECT_EQ(describe(a), "sym:foo");
    EXPECT_EQ(atombuf_firstatom(nullptr, &a), 1);
    atombuf_free(b);
}

TEST_F(AtombufTest, NextargcAndNextargvLookFromTheIndexToTheEnd)
{
    t_atombuf *b = from_text("a b c");
    const kro_int one = 1, three = 3;
    EXPECT_EQ(atombuf_nextargc(b, &one), 2);
    // The result points into the block and is no copy, so it must not be used after the block is
    // freed.
    EXPECT_EQ(atombuf_nextargv(b, &one), &b->a_argv[1]);
    EXPECT_EQ(atombuf_nextargc(b, &three), 0);
    // At the end the pointer is null and not one past the last atom.
    EXPECT_EQ(atombuf_nextargv(b, &three), nullptr);
    atombuf_free(b);
}

TEST_F(AtombufTest, MoveargcCountsUpToTheNextSemicolonAndStepsPastIt)
{
    t_atombuf *b = from_text("a b ; c");
    kro_int index = 0;
    EXPECT_EQ(atombuf_moveargc(b, &index), 2);
    // The semicolon is at index 2, so the index moves to 3, the start of the next message.
    EXPECT_EQ(index, 3);
    EXPECT_EQ(atombuf_moveargc(b, &index), 1);
    // No semicolon follows "c", so its one atom is counted but the index stays. A loop that waited
    // for the index to reach the end would not finish.
    EXPECT_EQ(index, 3);
    atombuf_free(b);
}

TEST_F(AtombufTest, MiscSaysPatcherAndInnerSeparators)
{
    // Bit 1 is set when the first atom is "p" or "patcher", bit 2 when a separator has something
    // after it. So "patcher , x" gives 1 + 2 = 3, while a separator at the very end adds nothing.
    const std::pair<const char *, kro_int> cases[] = {
        {"set 1 ;", 0}, {"set 1 ; 2", 2}, {"p foo", 1}, {"patcher , x", 3}, {"", 0}, {"a ,", 0},
    };
    for (const auto &[text, bits] : cases) {
        t_atombuf *b = from_text(text);
        EXPECT_EQ(atombuf_misc(b), bits) << text;
        atombuf_free(b);
    }
}

// The subset scan skips atoms of another type than the current pattern atom
// and starts over at a differing one, so "metro y" is not found (x sends it
// back to the start) while "metro x" is.
TEST_F(AtombufTest, IssymMatchAndSubsetCompareAtoms)
{
    t_atombuf *b = from_text("metro 100 2.5 x y");
    EXPECT_EQ(atombuf_issym(b, gensym("metro")), 1);
    // Only the first atom counts: "x" is in the block but further on.
    EXPECT_EQ(atombuf_issym(b, gensym("x")), 0);

    const t_atom same[] = {sym("metro"), lng(100)};
    t_atombuf *two = atombuf_new(2, same);
    EXPECT_EQ(atombuf_match(two, 2, same), 1);
    const t_atom other[] = {sym("metro"), lng(101)};
    EXPECT_EQ(atombuf_match(two, 2, other), 0);
    // The atoms agree as far as they go, but the count has to be equal too.
    EXPECT_EQ(atombuf_match(two, 1, same), 0);

    // For "metro x" the scan matches metro, passes 100 and 2.5 because they are no symbols, and
    // then matches x. "y x" fails because nothing follows y, and an empty pattern counts as not
    // found.
    const std::pair<const char *, kro_int> patterns[] = {
        {"100 2.5", 1}, {"x y", 1}, {"metro x", 1}, {"metro y", 0}, {"y x", 0}, {"7", 0}, {"", 0},
    };
    for (const auto &[text, expected] : patterns) {
        t_atombuf *pattern = from_text(text);
        EXPECT_EQ(atombuf_subset(b, pattern), expected) << text;
        atombuf_free(pattern);
    }
    atombuf_free(two);
    atombuf_free(b);
}

//==============================================================================
// Changing.

TEST_F(AtombufTest, AppendConvertsTheGivenSymbolsToSeparatorsAndDollarArguments)
{
    t_atombuf *b = atombuf_new(0, nullptr);
    const t_atom given[] = {sym(";"), sym("$1")};
    // The block is passed by address because its pointer may change as it grows, so a copy of the
    // old pointer must not be used afterwards.
    atombuf_append(&b, nullptr, 2, given);
    EXPECT_EQ(describe_all(b), (Atoms{"semi", "dollar:1"}));

    // The first symbol is a\,b with an escaped comma: the backslash goes and the comma stays part
    // of the symbol. The bare comma becomes a separator.
    const t_atom front[] = {sym("a\\,b"), sym(",")};
    atombuf_prepend(&b, nullptr, 2, front);
    EXPECT_EQ(describe_all(b), (Atoms{"sym:a,b", "comma", "semi", "dollar:1"}));

    const t_atom only[] = {sym("$1-x")};
    // Replacing drops all four atoms that were there. A dollar with more text behind it becomes
    // one atom, stored without its leading dollar sign.
    atombuf_replace(&b, nullptr, 1, only);
    EXPECT_EQ(describe_all(b), (Atoms{"dollsym:1-x"}));
    atombuf_free(b);
}

TEST_F(AtombufTest, AppendBeyondTheLargestCountKeepsWhatFitsAndSaysSo)
{
    std::vector<t_atom> many(KRO_ATOMBUF_MAXATOMS, lng(1));
    // One place is left, so of the three atoms appended one is kept and two are lost, with a
    // single line about it.
    t_atombuf *b = atombuf_new(KRO_ATOMBUF_MAXATOMS - 1, many.data());
    atombuf_append(&b, nullptr, 3, many.data());
    EXPECT_EQ(atombuf_count(b), KRO_ATOMBUF_MAXATOMS);
    EXPECT_EQ(lines_posted().size(), 1u);
    atombuf_free(b);
}

TEST_F(AtombufTest, SetAndSubstChangeOnlyAtomsInsideTheBlock)
{
    const t_atom atoms[] = {sym(";"), sym("$2"), sym("a\\;b")};
    // atombuf_new copies atoms as they are, so ";" and "$2" are still plain symbols here.
    // atombuf_set is what converts them.
    t_atombuf *b = atombuf_new(3, atoms);
    atombuf_set(b, 1, 1);
    EXPECT_EQ(describe_all(b), (Atoms{"sym:;", "dollar:2", "sym:a\\;b"}));
    // A count of 0 means all atoms from the start index on, so the first and the third are
    // converted as well.
    atombuf_set(b, 0, 0);
    EXPECT_EQ(describe_all(b), (Atoms{"semi", "dollar:2", "sym:a;b"}));
    // A count that runs past the end and a start beyond it must leave the block as it is.
    atombuf_set(b, 2, 100);
    atombuf_set(b, 5, 1);

    const t_atom seven = lng(7);
    atombuf_subst(b, &seven, 2);
    // Index 3 equals the count and is the first one outside; it and -1 are ignored, so only the
    // third atom becomes 7.
    atombuf_subst(b, &seven, 3);
    atombuf_subst(b, &seven, -1);
    EXPECT_EQ(describe_all(b), (Atoms{"semi", "dollar:2", "long:7"}));
    atombuf_free(b);
}

TEST_F(AtombufTest, ReplaceargsPutsArgumentsInEveryPlaceholder)
{
    const t_atom args[] = {sym("zero"), sym("one")};
    t_atombuf *b = from_text("#1 #0-x foo #7");
    EXPECT_EQ(atombuf_replacepoundargs(b, 2, args), 1);
    // Numbering starts at 0, so "#1" takes the second argument, and "#0-x" becomes one symbol with
    // its tail kept. "#7" has no argument and becomes the long 0.
    EXPECT_EQ(describe_all(b), (Atoms{"sym:one", "sym:zero-x", "sym:foo", "long:0"}));
    // The result tells whether anything was replaced; by now no placeholder is left.
    EXPECT_EQ(atombuf_replacepoundargs(b, 2, args), 0);
    atombuf_free(b);

    b = from_text("$1 #1");
    // The given character selects the kind of placeholder, so with '$' the "#1" stays a symbol.
    EXPECT_EQ(atombuf_replaceargs(b, 2, args, '$', 1), 1);
    EXPECT_EQ(describe_all(b), (Atoms{"sym:one", "sym:#1"}));
    atombuf_free(b);
}

//==============================================================================
// Evaluating and saving.

TEST_F(AtombufTest, EvalSendsTheMessageWithDollarArgumentsReplaced)
{
    t_object *receiver = static_cast<t_object *>(object_alloc(receiver_class()));
    t_atombuf *b = from_text("set $1");
    const t_atom five = lng(5);
    atombuf_eval(b, 1, &five, receiver);
    EXPECT_EQ(g_received, (std::vector<std::string>{"set long:5"}));

    // More arguments than are accepted must not stop the message. It also arrives with 9 and not
    // 5, which shows that the first call left the "$1" in the block.
    std::vector<t_atom> many(25, lng(9));
    atombuf_eval(b, 25, many.data(), receiver);
    EXPECT_EQ(g_received.back(), "set long:9");
    EXPECT_EQ(lines_posted().size(), 1u) << "a line says that arguments were left out";
    atombuf_free(b);
    freeobject(receiver);
}

TEST_F(AtombufTest, SaveGivesTheLegacyFormOfEveryAtom)
{
    // Only the address is used, for an atom that holds a pointer and so has no saved form. It is
    // saved as an empty symbol and a line is posted.
    static int not_an_object;
    t_atom object;
    atom_setobj(&object, &not_an_object);
    t_atom dollsym;
    dollsym.a_type = A_DOLLSYM;
    // The symbol is stored without its dollar sign, and saving puts it back as "$1-x".
    dollsym.a_w.w_sym = gensym("1-x");
    const t_atom atoms[] = {lng(3),           sym("a;b"), sym("plain"), typed(A_SEMI), typed(A_COMMA),
                            typed(A_DOLLAR, 2), dollsym,    object};
    t_atombuf *b = atombuf_new(8, atoms);
    t_atom out[8];
    EXPECT_EQ(atombuf_save(b, out, 8), 8);
    Atoms saved;
    for (const t_atom &a : out)
        saved.push_back(describe(a));
    // Separators and dollar arguments become plain symbols in this form. The semicolon inside
    // "a;b" therefore gets a backslash, or it could not be told from the one that ends a message.
    EXPECT_EQ(saved, (Atoms{"long:3", "sym:a\\;b", "sym:plain", "sym:;", "sym:,", "sym:$2", "sym:$1-x", "sym:"}));
    EXPECT_EQ(lines_posted().size(), 1u) << "the object atom is reported";
    // With room for only two atoms, two are written, and the result is that number and not the
    // full eight.
    EXPECT_EQ(atombuf_save(b, out, 2), 2);
    atombuf_free(b);
}

TEST_F(AtombufTest, SaveboxAppendsOneLegacyBoxLine)
{
    t_atombuf *b = from_text("metro 100");
    t_binbuf *bb = binbuf_new();
    // The line is "#P", the class name, the four numbers, the box's atoms and a closing semicolon.
    EXPECT_EQ(atombuf_savebox(b, bb, gensym("newex"), 10, 20, 60, 196617, 0, 0), 0);
    EXPECT_EQ(binbuf_text(bb), "#P newex 10 20 60 196617 metro 100;\n");
    // Without clearing, the second line would be added after the first and the comparison would
    // see both.
    binbuf_clear(bb);
    // With the last two arguments set, "hidden" and "user" come before the class name.
    EXPECT_EQ(atombuf_savebox(b, bb, gensym("newex"), -1, 20, 60, 1, 1, 1), 0);
    EXPECT_EQ(binbuf_text(bb), "#P hidden user newex -1 20 60 1 metro 100;\n");
    freeobject(reinterpret_cast<t_object *>(bb));
    atombuf_free(b);
}

TEST_F(AtombufTest, SaveboxOfMoreThanOneBatchWarnsAndCutsTheLine)
{
    // More atoms than one batch holds, so the block itself is fine but its saved line is not.
    std::vector<t_atom> many(KRO_ATOMBUF_BATCH + 10, lng(1));
    t_atombuf *b = atombuf_new(kro_int(many.size()), many.data());
    t_binbuf *bb = binbuf_new();
    atombuf_savebox(b, bb, gensym("newex"), 0, 0, 0, 0, 0, 0);
    std::vector<std::string> texts;
    for (const t_console_line &line : lines_posted())
        texts.push_back(line.text);
    // Only the first line is compared, as cutting may post more than one.
    EXPECT_EQ(texts.front(), "atombuf_savebox: buffer truncated");
    EXPECT_EQ(binbuf_countatoms(bb), BINBUF_MAXATOMS + 1) << "the line is cut to 4096 atoms and its semicolon";
    freeobject(reinterpret_cast<t_object *>(bb));
    atombuf_free(b);
}

TEST_F(AtombufTest, GethandleGivesTheLongsAfterTheSymbol)
{
    t_atombuf *b = from_text("table 1 2 3");
    t_handle h = nullptr;
    kro_int count = 0;
    // The first atom has to be the given symbol. The count covers only the longs after it, and the
    // caller has to free the handle.
    ASSERT_EQ(atombuf_gethandle(b->a_argc, b->a_argv, &h, &count, gensym("table")), 0);
    ASSERT_EQ(count, 3);
    kro_int values[3];
    // The handle holds the values as plain longs one after another, so they are copied out by size
    // before it is freed.
    memcpy(values, *h, sizeof values);
    EXPECT_EQ(values[2], 3);
    sysmem_freehandle(h);
    // Another symbol and an empty atom list both give 1.
    EXPECT_EQ(atombuf_gethandle(b->a_argc, b->a_argv, &h, &count, gensym("other")), 1);
    EXPECT_EQ(atombuf_gethandle(0, nullptr, &h, &count, gensym("table")), 1);
    atombuf_free(b);

    // Reading stops at the first atom that is no long. The call still succeeds with the one value
    // found and reports the rest in a console line, so the handle has to be freed here too.
    b = from_text("table 1 foo");
    ASSERT_EQ(atombuf_gethandle(b->a_argc, b->a_argv, &h, &count, gensym("table")), 0);
    EXPECT_EQ(count, 1);
    const std::vector<t_console_line> lines = lines_posted();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "extra baggage after table");
    sysmem_freehandle(h);
    atombuf_free(b);
}

}  // namespace

}  // namespace
}  // namespace atombuf_test
