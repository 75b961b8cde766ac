// charset_test.cpp - text encodings: converters and the one-call conversion,
// UTF-8 checks, encoding guesses, stepping through UTF-8, Mac Roman text and
// symbols, and UTF-16 in host order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/charset.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "support/kernel_env.h"
#include "obex/charset_internal.h"

namespace charset_test {
namespace {

namespace {

class CharsetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kro_test_kernel_init();
        // Empties the queue, so that lines() returns what the test itself caused. A line left by
        // an earlier test would upset the exact counts checked below.
        consolequeue_takelines();
    }

    // The texts of the console lines posted since the last call.
    static std::vector<std::string> lines()
    {
        std::vector<std::string> texts;
        for (const t_console_line &line : consolequeue_takelines())
            texts.push_back(line.text);
        return texts;
    }
};

// charset_convert of text; the status, and the bytes in *result.
kro_int convert(const char *src, const char *dst, const std::string &text, std::string *result)
{
    // Both results start with values that no conversion gives, so the helper depends on
    // charset_convert setting the pointer on failure too: left at 1, it would be read as text and
    // then freed.
    char *out = reinterpret_cast<char *>(1);
    kro_int outlen = -1;
    kro_int status = charset_convert(gensym(src), gensym(dst), text.data(), kro_int(text.size()), &out, &outlen);
    *result = out ? std::string(out, size_t(outlen)) : std::string();
    sysmem_freeptr(out);
    return status;
}

//==============================================================================
// Converters.

TEST_F(CharsetTest, ConvertingGivesTheBytesOfTheDestinationEndedByOneZero)
{
    // The texts are std::string with explicit lengths where they contain zero bytes, because
    // construction from a plain literal would stop at the first one.
    struct Case {
        const char *src, *dst;
        std::string in, expected;
    };
    // The expected length includes the closing zero: "abc" in UTF-16 is six bytes and one zero, so
    // 7. That is a single byte even for two-byte units, and it is added in the little-endian row
    // although the sixth byte is zero already.
    const Case cases[] = {
        {"utf-8", "utf-16le", "abc", std::string("a\0b\0c\0\0", 7)},
        {"utf-8", "utf-16", "abc", std::string("\0a\0b\0c\0", 7)},  // big-endian, no mark
        {"utf-8", "utf-16be", "\xC3\xA9", std::string("\0\xE9\0", 3)},
        {"utf-8", "macroman", "\xC3\xA9", std::string("\x8E\0", 2)},
        {"macroman", "utf-8", "\x8E", std::string("\xC3\xA9\0", 3)},
        {"ms-ansi", "utf-8", "\x80", std::string("\xE2\x82\xAC\0", 4)},
        {"utf-8", "shift_jis", "\xE3\x81\x82", std::string("\x82\xA0\0", 3)},
        {"iso-8859-1", "us-ascii", std::string("a\0", 2), std::string("a\0", 2)},  // ends with a zero already
    };
    for (const Case &c : cases) {
        std::string out;
        EXPECT_EQ(convert(c.src, c.dst, c.in, &out), 0) << c.src << " -> " << c.dst;
        EXPECT_EQ(out, c.expected) << c.src << " -> " << c.dst;
    }
}

TEST_F(CharsetTest, ACharacterTheDestinationLacksIsAConversionError)
{
    std::string out;
    // These three bytes are U+65E5, far above the 256 characters of Latin-1. The call fails as a
    // whole, leaving no partial text.
    EXPECT_EQ(convert("utf-8", "iso-8859-1", "\xE6\x97\xA5", &out), -1);  // a Japanese character
    EXPECT_EQ(out, "");
    std::vector<std::string> posted = lines();
    ASSERT_EQ(posted.size(), 1u);
    // Searching backwards from position 0 is a test for the start of the line. The start and the
    // later words are checked apart, which leaves the error detail between them open.
    EXPECT_EQ(posted[0].rfind("charset: error ", 0), 0u) << posted[0];
    EXPECT_NE(posted[0].find(" converting character encodings"), std::string::npos);
}

TEST_F(CharsetTest, AnUnknownEncodingMakesNoConverter)
{
    std::string out;
    EXPECT_EQ(convert("utf-8", "klingon", "abc", &out), -1);
    EXPECT_EQ(lines(), std::vector<std::string>{
                           "charset: could not create new converter (bad or no character set supplied)"});
    // Without a destination the constructor gives null and posts one line as well, so creating the
    // object directly reports the failure just as the one-call form does.
    EXPECT_EQ(object_new(_common_symbols->s_nobox, _common_symbols->s_charset_converter, nullptr, gensym("utf-8")),
              nullptr);
    EXPECT_EQ(lines().size(), 1u);
}

TEST_F(CharsetTest, MissingArgumentsAreRefused)
{
    char *out = nullptr;
    kro_int outlen = 0;
    EXPECT_EQ(charset_convert(nullptr, gensym("utf-8"), "a", 1, &out, &outlen), -1);
    // An empty text is refused even when both encodings are the same, so a caller has to handle
    // zero length before it converts.
    EXPECT_EQ(charset_convert(gensym("utf-8"), gensym("utf-8"), "a", 0, &out, &outlen), -1);
    EXPECT_EQ(charset_convert(gensym("utf-8"), gensym("utf-8"), "a", 1, nullptr, &outlen), -1);

    void *x = object_new(_common_symbols->s_nobox, _common_symbols->s_charset_converter, gensym("utf-8"),
                         gensym("utf-16le"));
    ASSERT_NE(x, nullptr);
    auto *converter = static_cast<t_charset_converter *>(x);
    EXPECT_EQ(charset_converter_convert(converter, "a", 0, &out, &outlen), -1);
    EXPECT_EQ(charset_converter_convert(converter, nullptr, 3, &out, &outlen), -1);
    // A converter serves more than one conversion.
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(charset_converter_convert(converter, "ab", 2, &out, &outlen), 0);
        // The converter object's length counts the converted bytes alone, 4 for "ab", whereas
        // charset_convert includes its closing zero. Each round gets a buffer that the caller
        // frees.
        EXPECT_EQ(std::string(out, size_t(outlen)), std::string("a\0b\0", 4));
        sysmem_freeptr(out);
    }
    object_free(x);
}

TEST_F(CharsetTest, OnlyTheNineEncodingsAreValid)
{
    for (const char *name :
         {"utf-8", "utf-16", "utf-16be", "utf-16le", "iso-8859-1", "us-ascii", "macroman", "ms-ansi", "shift_jis"})
        EXPECT_EQ(charset_encoding_checkvalid(gensym(name)), gensym(name)) << name;
    // Names are matched by case, so "UTF-8" is unknown. A valid name gives back the same symbol
    // and an invalid one null, which lets the result serve as both test and value.
    EXPECT_EQ(charset_encoding_checkvalid(gensym("UTF-8")), nullptr);
    EXPECT_EQ(charset_encoding_checkvalid(nullptr), nullptr);
}

//==============================================================================
// Checks and guesses.

TEST_F(CharsetTest, WellFormedUtf8FollowsTheLeadAndContinuationRules)
{
    struct Case {
        std::string text;
        kro_int len;  // 0: up to the zero byte
        kro_int valid, ascii;
    };
    // C0 could only begin an overlong form and F5 would pass U+10FFFF, so both fail as lead bytes;
    // ED A0 80 is the surrogate U+D800. The two results are independent: "a", zero, "bc" is not
    // valid yet counts as ASCII.
    const Case cases[] = {
        {"\xC3\xA9", 2, 1, 0},
        {"\xC0\x80", 2, 0, 0},
        {"plain", 0, 1, 1},
        {std::string("a\0bc", 4), 4, 0, 1},    // a zero inside a counted text
        {std::string("abc\0", 4), 4, 1, 1},    // a zero as the last counted byte
        {"\xE2\x82", 2, 0, 0},                 // a lead byte whose continuation lies past the length
        {"\xE2\x82\xAC", 0, 1, 0},
        {"\xF5\x80\x80\x80", 4, 0, 0},
        {"\xED\xA0\x80", 3, 1, 0},             // surrogates are not rejected
        {"ab\xE2", 0, 0, 0},                   // a lead byte before the zero
        // Longer counted texts, whose plain runs are checked eight bytes at a time.
        {"0123456789abcdef\xC3\xA9xyz", 21, 1, 0},
        {std::string("01234567a\0bcdefgh", 17), 17, 0, 1},  // a zero inside the second eight
        {std::string("0123456789abcde\0", 16), 16, 1, 1},   // a zero as the last byte of the second eight
        {"01234567\xC0\x80", 10, 0, 0},
        {"0123456789abcdef\xE2", 17, 0, 0},                 // a lead byte as the last counted byte
    };
    for (const Case &c : cases) {
        kro_int ascii = -1;
        EXPECT_EQ(charset_isvalidutf8(c.text.c_str(), c.len, &ascii), c.valid) << c.text;
        EXPECT_EQ(ascii, c.ascii) << c.text;
    }
    // A null text returns 0 without writing the ASCII result, so the 7 stays; a caller has to set
    // that variable beforehand if it may pass null.
    kro_int untouched = 7;
    EXPECT_EQ(charset_isvalidutf8(nullptr, 3, &untouched), 0);
    EXPECT_EQ(untouched, 7);
}

TEST_F(CharsetTest, TheEncodingOfATextIsGuessedFromItsBytes)
{
    struct Case {
        std::string text;
        const char *expected;
    };
    // The two rows with a byte order mark hold the same character, U+80E9, in opposite byte
    // orders, and the mark decides between them. Latin-1 text is answered with "macroman", so that
    // answer does not prove the text was written in Mac Roman.
    const Case cases[] = {
        {"hello", "utf-8"},
        {std::string("h\0e\0l\0l\0o\0", 10), "utf-16le"},
        {std::string("\0h\0e\0l\0l\0o", 10), "utf-16be"},
        {"\xFF\xFE\xE9\x80", "utf-16le"},
        {"\xFE\xFF\x80\xE9", "utf-16be"},
        {"caf\xE9 cr\xE8me br\xFBl\xE9" "e", "macroman"},  // Latin-1
        {"\xE9", "macroman"},                             // one byte
    };
    for (const Case &c : cases)
        EXPECT_EQ(charset_whichencoding(c.text.data(), kro_int(c.text.size()), nullptr), gensym(c.expected))
            << c.expected;
}

TEST_F(CharsetTest, CharactersAreCountedAndSteppedOver)
{
    kro_int bytes = 0;
    // The literal is split because "\x81a" would read the letter as a further hex digit. The Thai
    // character takes three bytes and the letter one, which makes the 4.
    EXPECT_EQ(charset_utf8_count("\xE0\xB8\x81" "a", &bytes), 2);  // a Thai character and a letter
    EXPECT_EQ(bytes, 4);
    // E0 announces three bytes, but the text ends after one. The cut sequence counts as one
    // character of one byte, and the step does not run past the zero.
    EXPECT_EQ(charset_utf8_count("a\xE0", &bytes), 2);  // a cut sequence stops at the zero
    EXPECT_EQ(bytes, 2);

    // The characters start at bytes 0, 1, 3 and 6, with the zero at 7. Three steps forward cover 1
    // + 2 + 3 = 6 bytes; two steps back cross 3 + 2 bytes to offset 1, reported as -5.
    const char *text = "a\xC3\xA9\xE2\x82\xAC" "b";
    kro_int moved = 0;
    const char *p = charset_utf8_offset(text, 3, &moved);
    EXPECT_EQ(moved, 6);
    EXPECT_EQ(*p, 'b');
    EXPECT_EQ(charset_utf8_offset(p, -2, &moved), text + 1);
    EXPECT_EQ(moved, -5);
    EXPECT_EQ(charset_utf8_offset(text, 99, &moved), text + 7);  // stops at the zero
}

//==============================================================================
// Mac Roman.

TEST_F(CharsetTest, MacRomanTextConvertsBothWays)
{
    kro_int len = 0;
    char *utf8 = charset_macromantoutf8("\x8E", 1, &len);
    ASSERT_NE(utf8, nullptr);
    EXPECT_EQ(std::string(utf8, size_t(len)), "\xC3\xA9");
    sysmem_freeptr(utf8);

    // Length 0 means up to the zero byte, and that zero is then converted and counted: three
    // letters, 8E and the zero make 5. With the explicit length above, no zero is counted.
    char *roman = charset_utf8tomacroman("caf\xC3\xA9", 0, &len);  // with its zero byte
    ASSERT_NE(roman, nullptr);
    EXPECT_EQ(std::string(roman, size_t(len)), std::string("caf\x8E\0", 5));
    sysmem_freeptr(roman);
}

TEST_F(CharsetTest, SymbolsConvertOnlyWhenTheyAreNotPlainAscii)
{
    // Symbols are unique per text, so comparing pointers compares names. A plain ASCII name reads
    // the same in both encodings and comes back as the same symbol.
    t_symbol *plain = gensym("plain");
    EXPECT_EQ(charset_macromantoutf8_sym(plain), plain);
    EXPECT_EQ(charset_utf8tomacroman_sym(plain), plain);
    EXPECT_EQ(charset_macromantoutf8_sym(gensym("caf\x8E")), gensym("caf\xC3\xA9"));
    EXPECT_EQ(charset_utf8tomacroman_sym(gensym("caf\xC3\xA9")), gensym("caf\x8E"));
    // 8E is a continuation byte without a lead byte, so the name is not UTF-8 and is returned
    // unchanged. A name already in Mac Roman therefore survives a second conversion.
    t_symbol *not_utf8 = gensym("caf\x8E");
    EXPECT_EQ(charset_utf8tomacroman_sym(not_utf8), not_utf8);
}

//==============================================================================
// UTF-16.

TEST_F(CharsetTest, Utf8BecomesUtf16UnitsWithSurrogatePairs)
{
    kro_int len = 0;
    // The last character is U+1F600. Less 0x10000 it is 0xF600, whose upper ten bits 0x3D give
    // D83D and whose lower ten bits 0x200 give DE00. The length counts units, 5 here, and the zero
    // unit follows outside it.
    uint16_t *units = UTF8ToUnicode("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", &len);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(units, units + len + 1),
              (std::vector<uint16_t>{0x61, 0xE9, 0x20AC, 0xD83D, 0xDE00, 0}));
    sysmem_freeptr(units);
    EXPECT_TRUE(lines().empty());
}

TEST_F(CharsetTest, TextThatIsNotUtf8BecomesUtf16WithStarsAndAnError)
{
    kro_int len = 0;
    uint16_t *units = charset_utf8tounicode("a\xFF" "b", &len);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(units, units + len), (std::vector<uint16_t>{'a', '*', 'b'}));
    sysmem_freeptr(units);
    // A null text still gives an allocated, empty result that has to be freed, and it posts the
    // same error as the bad byte did, hence the two lines expected at the end.
    units = charset_utf8tounicode(nullptr, &len);
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(units[0], 0);
    sysmem_freeptr(units);
    EXPECT_EQ(lines(), (std::vector<std::string>(2, "Attempting to convert non UTF-8 characters")));
}

TEST_F(CharsetTest, Utf16UnitsBecomeUtf8)
{
    const uint16_t units[] = {0x61, 0xE9, 0xD83D, 0xDE00, 0xDC00, 0x62, 0};
    kro_int count = 0;
    char *text = UnicodeToUTF8(units, 0, &count);  // up to the zero unit
    ASSERT_NE(text, nullptr);
    // The count is in UTF-16 units read, without the zero, and not in bytes written: the six units
    // become eleven bytes.
    EXPECT_EQ(count, 6);
    EXPECT_STREQ(text, "a\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD" "b");  // the lone surrogate is U+FFFD
    sysmem_freeptr(text);
    text = charset_unicodetoutf8(units, 2, &count);
    EXPECT_STREQ(text, "a\xC3\xA9");
    EXPECT_EQ(count, 2);
    sysmem_freeptr(text);
    // Null gives null in this direction, unlike charset_utf8tounicode, which answers null with an
    // empty text.
    EXPECT_EQ(charset_unicodetoutf8(nullptr, 0, &count), nullptr);
}

TEST_F(CharsetTest, TheConverterClassLivesInNobox)
{
    EXPECT_NE(class_findbyname(_common_symbols->s_nobox, _common_symbols->s_charset_converter), nullptr);
}

}  // namespace

}  // namespace
}  // namespace charset_test
