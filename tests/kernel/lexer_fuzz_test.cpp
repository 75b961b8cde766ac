// lexer_fuzz_test.cpp - seeded random input for the message lexer.
//
// Random texts, biased toward the characters the lexer treats specially, are
// read in both syntaxes from blocks of exactly their length (AddressSanitizer
// catches any read past the end); random atoms spelled as message text must
// read back as the same atoms. The seeds are fixed, so a failure repeats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/atombuf.h"
#include "kro/atomtext.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/atomtext_internal.h"
#include "kernel/atombuf_internal.h"

namespace lexer_fuzz_test {
namespace {

namespace {

// Characters the lexer decides by, and some ordinary ones.
const char kSpecial[] = "\"\\;,$-.0123456789xaAfF \t\n\r\v";

using Random = std::mt19937;

int pick(Random &rng, int below) { return int(rng() % uint32_t(below)); }

// A random byte: mostly special characters, sometimes any byte but NUL.
char random_char(Random &rng)
{
    if (pick(rng, 8) == 0)
        return char(1 + pick(rng, 255));
    return kSpecial[pick(rng, int(sizeof kSpecial) - 1)];
}

std::string random_text(Random &rng, int max_length)
{
    std::string text(size_t(pick(rng, max_length + 1)), ' ');
    for (char &c : text)
        c = random_char(rng);
    return text;
}

// The text with its control and high bytes as \xNN, for failure messages.
std::string escaped(const std::string &text)
{
    std::string out;
    for (unsigned char c : text) {
        char buf[8];
        if (c < 32 || c > 126)
            snprintf(buf, sizeof buf, "\\x%02X", c);
        else
            snprintf(buf, sizeof buf, "%c", c);
        out += buf;
    }
    return out;
}

bool has_white(const char *text) { return strpbrk(text, " \t\n\r\v\f") != nullptr; }

bool is_message_type(int16_t type)
{
    return type == A_LONG || type == A_FLOAT || type == A_SYM || type == A_SEMI || type == A_COMMA ||
           type == A_DOLLAR || type == A_DOLLSYM;
}

// Reads the whole text, going on after a 0 as long as text is left, and
// checks every step: the offset only moves forward and stays in the text, a
// 0 still moves it, and every atom is a well-formed message atom.
void read_all_checked(const std::string &text, bool old_syntax)
{
    std::vector<char> exact(text.begin(), text.end());
    const char *p = exact.data();
    const kro_int length = kro_int(exact.size());
    std::vector<char> word(KRO_READATOM_WORDSIZE);
    auto read = old_syntax ? readatom_old : readatom_new;
    kro_int offset = 0;
    while (offset < length) {
        const kro_int before = offset;
        t_atom a;
        a.a_type = -1;
        const kro_int got = read(word.data(), &p, &offset, length, &a);
        ASSERT_GT(offset, before) << "no progress in: " << text;
        ASSERT_LE(offset, length);
        if (!got)
            continue;
        ASSERT_TRUE(is_message_type(a.a_type)) << a.a_type;
        if (a.a_type == A_SYM || a.a_type == A_DOLLSYM) {
            ASSERT_NE(a.a_w.w_sym, nullptr);
            ASSERT_LE(strlen(a.a_w.w_sym->s_name), size_t(KRO_READATOM_MAXWORD));
        }
        if (a.a_type == A_DOLLAR) {
            ASSERT_TRUE(a.a_w.w_long >= 0 && a.a_w.w_long <= 9);
        }
    }
}

TEST(LexerFuzzTest, RandomTextsNeverLeaveTheTextAndAlwaysGiveMessageAtoms)
{
    Random rng(20240601u);
    for (int i = 0; i < 3000; i++) {
        const std::string text = random_text(rng, 64);
        read_all_checked(text, false);
        read_all_checked(text, true);
    }
    consolequeue_takelines();
}

TEST(LexerFuzzTest, TextsAroundTheWordLimitNeverLeaveTheWordBuffer)
{
    Random rng(7u);
    const char *tails[] = {"\\", "\\x", "\"", "\"\"", "\" \"", ";", "\"a;b", "$1", "x\"y z\""};
    for (int shorter = 0; shorter < 3; shorter++) {
        for (const char *tail : tails) {
            const std::string text = std::string(KRO_READATOM_MAXWORD - shorter, 'w') + tail + random_text(rng, 8);
            read_all_checked(text, false);
            read_all_checked(text, true);
            const std::string quoted = "\"" + text;
            read_all_checked(quoted, false);
            read_all_checked(quoted, true);
        }
    }
    consolequeue_takelines();
}

TEST(LexerFuzzTest, RandomBoxTextsBecomeBlocksThatSpellAndReadBackAlike)
{
    // Whatever the lexer made of random text, spelling those atoms and reading
    // them again gives the same atoms (floats aside: they are compared in the
    // round trip below).
    Random rng(99u);
    for (int i = 0; i < 500; i++) {
        const std::string text = random_text(rng, 48);
        t_atombuf *first = nullptr;
        const char *p = text.c_str();
        atombuf_text(&first, &p, kro_int(text.size()));
        // Floats are compared with a tolerance in the round trip below; a
        // dollar symbol holding white space (made with backslashes) is spelled
        // without quotes and cannot read back as one atom.
        bool skip = false;
        for (kro_int k = 0; first && k < first->a_argc; k++) {
            const t_atom &a = first->a_argv[k];
            skip = skip || a.a_type == A_FLOAT || (a.a_type == A_DOLLSYM && has_white(a.a_w.w_sym->s_name));
        }
        t_handle h = sysmem_newhandle(0);
        kro_int length = 0;
        ASSERT_EQ(atombuf_totext(first, h, &length), 0);
        t_atombuf *second = nullptr;
        atombuf_text(&second, h, length);
        if (!skip) {
            EXPECT_EQ(atombuf_match(second, atombuf_count(first), first ? first->a_argv : nullptr), 1)
                << "text: " << escaped(text) << "\nspelled: " << escaped(std::string(*h, size_t(length)));
        }
        sysmem_freehandle(h);
        atombuf_free(first);
        atombuf_free(second);
    }
    consolequeue_takelines();
}

//==============================================================================
// Random atoms, spelled and read back.

// A symbol text of random special and ordinary characters (possibly empty).
std::string random_symbol_text(Random &rng)
{
    std::string s = random_text(rng, 10);
    return s;
}

t_atom random_atom(Random &rng)
{
    t_atom a;
    switch (pick(rng, 8)) {
    case 0: atom_setlong(&a, kro_int(rng())); break;
    case 1: atom_setfloat(&a, std::ldexp(double(int(rng() % 2000001) - 1000000), pick(rng, 40) - 30)); break;
    case 2: a.a_type = A_SEMI; a.a_w.w_long = 0; break;
    case 3: a.a_type = A_COMMA; a.a_w.w_long = 0; break;
    case 4: a.a_type = A_DOLLAR; a.a_w.w_long = pick(rng, 10); break;
    case 5: {
        // A dollar symbol reads back as one when its text is a digit, a
        // character that is not a digit 1..9, and no white space.
        std::string text(1, char('0' + pick(rng, 10)));
        const char second[] = "0-x_;,\"\\.";
        text += second[pick(rng, int(sizeof second) - 1)];
        for (char c : random_symbol_text(rng))
            if (!has_white(std::string(1, c).c_str()))
                text += c;
        a.a_type = A_DOLLSYM;
        a.a_w.w_sym = gensym(text.c_str());
        break;
    }
    default: atom_setsym(&a, gensym(random_symbol_text(rng).c_str())); break;
    }
    return a;
}

bool same_read_back(const t_atom &a, const t_atom &b)
{
    if (a.a_type != b.a_type)
        return false;
    if (a.a_type == A_FLOAT) {
        const double x = a.a_w.w_float, y = b.a_w.w_float;
        return std::fabs(x - y) <= 1e-3 * std::max(1.0, std::fabs(x)) + 1e-6;
    }
    if (a.a_type == A_SEMI || a.a_type == A_COMMA)
        return true;
    if (a.a_type == A_SYM || a.a_type == A_DOLLSYM)
        return a.a_w.w_sym == b.a_w.w_sym;
    return a.a_w.w_long == b.a_w.w_long;
}

std::string show(const t_atom &a)
{
    if (a.a_type == A_SYM || a.a_type == A_DOLLSYM)
        return std::to_string(a.a_type) + ":[" + a.a_w.w_sym->s_name + "]";
    if (a.a_type == A_FLOAT)
        return "f:" + std::to_string(a.a_w.w_float);
    return std::to_string(a.a_type) + ":" + std::to_string(a.a_w.w_long);
}

TEST(LexerFuzzTest, RandomAtomsSpelledAsMessageTextReadBackAsTheSameAtoms)
{
    Random rng(424242u);
    for (int i = 0; i < 1000; i++) {
        std::vector<t_atom> atoms(size_t(1 + pick(rng, 12)));
        for (t_atom &a : atoms)
            a = random_atom(rng);
        t_atombuf *b = atombuf_new(kro_int(atoms.size()), atoms.data());
        t_handle h = sysmem_newhandle(0);
        kro_int length = 0;
        ASSERT_EQ(atombuf_totext(b, h, &length), 0);
        const std::string spelled(*h, size_t(length));
        t_atombuf *back = nullptr;
        atombuf_text(&back, h, length);
        ASSERT_NE(back, nullptr);
        bool same = back->a_argc == kro_int(atoms.size());
        for (size_t k = 0; same && k < atoms.size(); k++)
            same = same_read_back(atoms[k], back->a_argv[k]);
        std::string expected, got;
        for (const t_atom &a : atoms)
            expected += show(a) + " ";
        for (kro_int k = 0; k < back->a_argc; k++)
            got += show(back->a_argv[k]) + " ";
        EXPECT_TRUE(same) << "spelled: " << spelled << "\nexpected: " << expected << "\ngot: " << got;
        sysmem_freehandle(h);
        atombuf_free(b);
        atombuf_free(back);
    }
    consolequeue_takelines();
}

}  // namespace

}  // namespace
}  // namespace lexer_fuzz_test
