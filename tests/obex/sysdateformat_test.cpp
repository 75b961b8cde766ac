// sysdateformat_test.cpp - dates read from text, "Today" and "Yesterday"
// across month ends and leap days, display text, and the 80-bit extended
// format of sound-file sample rates.
//
// The time zone, the locale and "now" are set by the tests.
#include "kro/sysdateformat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kro/ieee80.h"
#include "obex/ieee80_internal.h"
#include "obex/sysdateformat_internal.h"
#ifndef _WIN32
#include "support/locales.h"
#endif

namespace sysdateformat_test {
namespace {

namespace {

// Checks dates turned into records and into text, the naming of days relative to now, and the
// packing of doubles into ten-byte floats. The date code asks a clock function for the time, so
// the tests install one that returns a variable and set that variable before asking about today or
// yesterday. A fixture saves the time zone and locale variables, sets plain defaults for each test
// and puts the old values back afterwards.
time_t g_now = 0;
time_t fixed_now() { return g_now; }

// Uses timegm, which ignores TZ, so the result stays the same after a test has switched the zone.
// Months run from 1 to 12 and years are given in full, unlike in struct tm.
time_t utc(int y, int mo, int d, int h, int mi, int s)
{
    struct tm t = {};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return timegm(&t);
}

class DateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_tz_ = saved("TZ");
        saved_lc_ = saved("LC_ALL");
        setenv("LC_ALL", "C.UTF-8", 1);
        zone("UTC0");
        sysdateformat_setclock(fixed_now);
    }
    void TearDown() override
    {
        sysdateformat_setclock(nullptr);
        restore("LC_ALL", saved_lc_);
        restore("TZ", saved_tz_);
        tzset();
    }
    // The flag tells an unset variable from one set to an empty text. The value is copied because
    // the pointer from getenv may not outlive the next setenv.
    static std::pair<bool, std::string> saved(const char *name)
    {
        const char *v = getenv(name);
        return {v != nullptr, v ? v : ""};
    }
    static void restore(const char *name, const std::pair<bool, std::string> &v)
    {
        if (v.first)
            setenv(name, v.second.c_str(), 1);
        else
            unsetenv(name);
    }
    static void zone(const char *tz)
    {
        setenv("TZ", tz, 1);
        tzset();
    }
    std::pair<bool, std::string> saved_tz_, saved_lc_;
};

TEST_F(DateTest, ATextReadsIntoTheRecordAndMissingFieldsStay)
{
    // The fields start at values the text does not hold, so a field left alone can be told from
    // one written. The milliseconds are cleared although the text does not name them: 99 becomes
    // 0.
    t_datetime d = {1, 1, 1, 1, 1, 1, 99};
    sysdateformat_strftimetodatetime("2009-03-05 14:07:09", &d);
    EXPECT_EQ(std::vector<kro_int>({d.year, d.month, d.day, d.hour, d.minute, d.second, d.millisecond}),
              (std::vector<kro_int>{2009, 3, 5, 14, 7, 9, 0}));
    t_datetime part = {1, 1, 1, 1, 1, 1, 99};
    sysdateformat_strftimetodatetime("2010-12", &part);
    EXPECT_EQ(std::vector<kro_int>({part.year, part.month, part.day, part.hour, part.millisecond}),
              (std::vector<kro_int>{2010, 12, 1, 1, 0}));
}

TEST_F(DateTest, YesterdayCrossesFebruaryByTheGregorianRule)
{
    struct Case {
        time_t now;
        t_datetime record;
        kro_int relative;
    };
    // The answer is 1 for today, -1 for yesterday and 0 for the older days here. On 1 March 2024,
    // 29 February is yesterday and 28 February is two days back, hence 0. 2000 is a leap year
    // because 400 divides it.
    const Case cases[] = {
        {utc(2024, 3, 1, 12, 0, 0), {2024, 2, 29, 10, 0, 0, 0}, -1},
        {utc(2024, 3, 1, 12, 0, 0), {2024, 2, 28, 10, 0, 0, 0}, 0},
        {utc(2024, 3, 1, 12, 0, 0), {2024, 3, 1, 0, 0, 0, 0}, 1},
        {utc(2100, 3, 1, 12, 0, 0), {2100, 2, 28, 10, 0, 0, 0}, -1},  // 2100 is no leap year
        {utc(2000, 3, 1, 12, 0, 0), {2000, 2, 29, 10, 0, 0, 0}, -1},
        {utc(2025, 1, 1, 12, 0, 0), {2024, 12, 31, 23, 0, 0, 0}, -1},
        {utc(2025, 1, 1, 12, 0, 0), {2024, 12, 30, 23, 0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        g_now = c.now;
        EXPECT_EQ(sysdateformat_relative(&c.record), c.relative)
            << c.record.year << "-" << c.record.month << "-" << c.record.day;
    }
}

TEST_F(DateTest, TheRecordIsMovedFromUtcToTheLocalZone)
{
    // EST5 lies five hours behind UTC with no summer time, so 17:00 becomes 12:00.
    zone("EST5");
    g_now = utc(2024, 3, 1, 17, 0, 0);                 // noon in the zone
    t_datetime late = {2024, 3, 1, 3, 0, 0, 0};        // 22:00 on 29 February there
    EXPECT_EQ(sysdateformat_relative(&late), -1);
    // This call changes the record in place. The hour comes out as 22, five before 3, and not as
    // 17, so the question asked before it left the record in UTC.
    sysdateformat_adjustfortimezone(&late);
    EXPECT_EQ(std::vector<kro_int>({late.month, late.day, late.hour}), (std::vector<kro_int>{2, 29, 22}));
}

TEST_F(DateTest, TodayAndYesterdayAreWrittenByNameWithTheFlag)
{
    g_now = utc(2009, 3, 5, 18, 0, 0);
    t_datetime d = {2009, 3, 5, 14, 7, 9, 0};
    char text[64];
    sysdateformat_formatdatetime(&d, SYSDATEFORMAT_RELATIVE, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "Today 14:07:09");
    d.day = 4;
    sysdateformat_formatdatetime(&d, SYSDATEFORMAT_RELATIVE, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "Yesterday 14:07:09");
    sysdateformat_formatdatetime(&d, 0, nullptr, text, sizeof text);
    EXPECT_STREQ(text, "03/04/09 14:07:09");
    // Six bytes hold five characters and the terminator, so the longer text is cut there.
    sysdateformat_formatdatetime(&d, 0, nullptr, text, 6);
    EXPECT_STREQ(text, "03/04");
}

#ifndef _WIN32
// The text is UTF-8 whatever the charset of the user's locale: under
// ja_JP.EUC-JP the C library's own bytes are EUC-JP.
TEST_F(DateTest, TheTextIsUtf8InEveryCharset)
{
    ASSERT_TRUE(kro_test::use_locales({"ja_JP.EUC-JP", "ja_JP.UTF-8", "ru_RU.KOI8-R"}));
    struct Case {
        const char *locale;
        const char *text;
    } cases[] = {
        {"ja_JP.EUC-JP", "2009年03月04日 14時07分09秒"},
        {"ja_JP.UTF-8", "2009年03月04日 14時07分09秒"},
        {"ru_RU.KOI8-R", "04.03.2009 14:07:09"},
    };
    t_datetime d = {2009, 3, 4, 14, 7, 9, 0};
    for (const Case &c : cases) {
        setenv("LC_ALL", c.locale, 1);
        char text[64];
        sysdateformat_formatdatetime(&d, 0, nullptr, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.locale;
    }
}
#endif

//==============================================================================
// Extended floats

TEST(Ieee80, ValuesConvertBothWays)
{
    struct Case {
        double value;
        std::vector<unsigned char> bytes;
    };
    // The first two bytes hold the sign and an exponent biased by 16383, the other eight a
    // mantissa whose leading 1 is stored. For 44100 the exponent is 0x400E, which is 16383 + 15,
    // and the mantissa starts with 0xAC44, the number itself.
    const Case cases[] = {
        {44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {1, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {-0.75, {0xBF, 0xFE, 0xC0, 0, 0, 0, 0, 0, 0, 0}},
        {48000, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        unsigned char out[10];
        double_to_ieee_80(c.value, out);
        EXPECT_EQ(std::vector<unsigned char>(out, out + 10), c.bytes) << c.value;
        EXPECT_EQ(ieee_80_to_double(c.bytes.data()), c.value) << c.value;
    }
    unsigned char out[10];
    // Minus zero loses its sign and is written as ten zero bytes.
    double_to_ieee_80(-0.0, out);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 10), std::vector<unsigned char>(10, 0));
    double third = 1.0 / 3.0;
    double_to_ieee_80(third, out);
    EXPECT_EQ(ieee_80_to_double(out), third);
    // Values out of range are clamped: one too large gives 2^32 - 1, a negative one gives 0.
    EXPECT_EQ(myDoubleToUlong(5e9), 4294967295u);
    EXPECT_EQ(myDoubleToUlong(-3), 0u);
}

}  // namespace

}  // namespace
}  // namespace sysdateformat_test
