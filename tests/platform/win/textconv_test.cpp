// textconv_test.cpp - text conversion on Windows through the code pages:
// bytes in, bytes out, exactly and with no terminator added.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/textconv.h"

namespace {

// Takes the destination first, as textconv_open does. A failed conversion returns an empty string,
// just as an empty input does, so callers must look at status to tell them apart. If the converter
// cannot be opened, status keeps the caller's value.
std::string run(const char *to, const char *from, const std::string &in, long *status)
{
    textconv *t = textconv_open(to, from);
    EXPECT_NE(t, nullptr) << from << " -> " << to;
    if (!t)
        return std::string();
    char out[64];
    // No terminator is written, so this count is the only way to know where the output ends. The
    // buffer's 64 bytes bound what a test can convert.
    size_t produced = 0;
    *status = textconv_run(t, in.data(), in.size(), out, sizeof out, &produced);
    textconv_close(t);
    return *status == 0 ? std::string(out, produced) : std::string();
}

TEST(WinTextconv, EncodingsConvertByteForByte)
{
    // Texts with zero bytes are built with an explicit length of 4, since a plain literal would
    // stop at the first zero. The euro sign shows the forms side by side: 80 in MS-ANSI, E2 82 AC
    // in UTF-8, 20 AC in UTF-16BE.
    struct Case {
        const char *from;
        const char *to;
        std::string in;
        std::string out;
    } cases[] = {
        {"MS-ANSI", "UTF-8", "\x80", "\xe2\x82\xac"},
        {"UTF-8", "MS-ANSI", "\xe2\x82\xac", "\x80"},
        {"MACINTOSH", "UTF-8", "\x8e", "\xc3\xa9"},
        {"ISO-8859-1", "UTF-8", "\xe9", "\xc3\xa9"},
        {"UTF-8", "UTF-16BE", "A\xc3\xa9", std::string("\0A\0\xe9", 4)},
        {"UTF-8", "UTF-16LE", "A\xc3\xa9", std::string("A\0\xe9\0", 4)},
        {"UTF-16BE", "UTF-8", std::string("\0A\x20\xac", 4), "A\xe2\x82\xac"},
        {"SHIFT_JIS", "UTF-8", "\x82\xa0", "\xe3\x81\x82"},
        {"UTF-8", "UTF-8", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        // Starts as a failure, so the check for 0 also proves that the conversion ran, which
        // matters for the empty text.
        long status = -1;
        EXPECT_EQ(run(c.to, c.from, c.in, &status), c.out);
        EXPECT_EQ(status, 0);
    }
}

TEST(WinTextconv, BadInputUnknownNamesAndSmallBuffersAreRefused)
{
    long status = 0;
    // The byte FF cannot occur anywhere in UTF-8.
    run("UTF-8", "UTF-8", "\xff", &status);
    EXPECT_EQ(status, EILSEQ);
    run("US-ASCII", "UTF-8", "\xc3\xa9", &status);  // no form in the destination
    EXPECT_EQ(status, EILSEQ);
    run("UTF-8", "UTF-16LE", "abc", &status);  // an odd byte count
    EXPECT_EQ(status, EILSEQ);
    EXPECT_EQ(textconv_open("UTF-8", "KLINGON"), nullptr);
    textconv *t = textconv_open("UTF-8", "MS-ANSI");
    ASSERT_NE(t, nullptr);
    // The euro sign needs three bytes in UTF-8, one more than fits here. The converter still has
    // to be closed after the refusal.
    char out[2];
    size_t produced = 0;
    EXPECT_EQ(textconv_run(t, "\x80", 1, out, sizeof out, &produced), E2BIG);
    textconv_close(t);
}

}  // namespace
