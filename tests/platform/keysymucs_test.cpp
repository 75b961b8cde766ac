// keysymucs_test.cpp - the character of an X keysym, as a key's text gives it
// in every locale.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/posix/keysymucs.h"

namespace {

// Compares keysymucs_of with a table of keysyms and the characters they should give, where an
// expected 0 means that the keysym has no character. One test walks the whole table, so a new case
// needs only a new row.
struct KeysymCase {
    const char *what;
    uint32_t keysym;
    uint32_t ucs;
};

// Rows 11 and 12 hold the code point plus 0x1000000, so 0x101f600 gives 0x1f600; in row 4, 0x1a3
// gives the unrelated number 0x141.
const KeysymCase kKeysymCases[] = {
    {"1: an ASCII letter is itself", 0x61, 0x61},
    {"2: a Latin-1 letter (eacute) is itself", 0xe9, 0xe9},
    {"3: udiaeresis", 0xfc, 0xfc},
    {"4: a Latin-2 letter (Lstroke)", 0x1a3, 0x141},
    {"5: a Cyrillic letter (Cyrillic_zhe)", 0x6d6, 0x436},
    {"6: a Greek letter (Greek_OMEGA)", 0x7d9, 0x3a9},
    {"7: a Kana letter (kana_A)", 0x4b1, 0x30a2},
    {"8: a Hebrew letter (hebrew_aleph)", 0xce0, 0x5d0},
    {"9: the euro sign (EuroSign)", 0x20ac, 0x20ac},
    {"10: a box-drawing sign stands for its character", 0x8a3, 0x2500},
    {"11: a Unicode keysym carries its character", 0x1004e2d, 0x4e2d},
    {"12: a Unicode keysym beyond the first plane", 0x101f600, 0x1f600},
    {"13: a function key has none (F1)", 0xffbe, 0},
    {"14: a dead key has none (dead_acute)", 0xfe51, 0},
    {"15: a modifier has none (Shift_L)", 0xffe1, 0},
    {"16: no symbol has none", 0, 0},
    {"17: a keysym of no set has none", 0xabcdef, 0},
};

TEST(Keysymucs, EachKeysymGivesItsCharacter)
{
    // EXPECT_EQ lets the remaining rows run after a mismatch.
    for (const KeysymCase &c : kKeysymCases)
        EXPECT_EQ(keysymucs_of(c.keysym), c.ucs) << c.what;
}

}  // namespace
