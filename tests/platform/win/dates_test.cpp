// dates_test.cpp - date records on Windows: "today" and "yesterday" across a
// leap day, and the display of a relative date in the user's locale.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "kro/sysdateformat.h"
#include "obex/sysdateformat_internal.h"

namespace {

// Checks how a calendar day relates to a pinned "today" and how such a day is printed. The fixture
// swaps the date code's clock for fixed_now, which returns s_now; today_is writes s_now, so a test
// calls it before asking for a relation or a text. The relations expected here are 1 for the same
// day, -1 for the day before and 0 for the older days tried.
t_datetime noon(int year, int month, int day) { return t_datetime{year, month, day, 12, 0, 0, 0}; }

time_t s_now = 0;
time_t fixed_now() { return s_now; }

struct WinDates : ::testing::Test {
    void SetUp() override { sysdateformat_setclock(fixed_now); }
    void TearDown() override { sysdateformat_setclock(nullptr); }
    static void today_is(int year, int month, int day)
    {
        struct tm t = {};
        // struct tm counts years from 1900 and months from 0, so 2024, 3, 1 is stored as 124, 2,
        // 1.
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = 12;
        // _mkgmtime reads the fields as UTC, so s_now does not depend on the machine's time zone.
        // Noon UTC falls on the same calendar day in zones from 12 hours behind to just under 12
        // ahead.
        s_now = _mkgmtime(&t);
    }
};

TEST_F(WinDates, TodayAndYesterdayFollowTheCalendarAcrossMonthsAndLeapDays)
{
    // Seen from 1 March 2024, 29 February gives -1 and 28 February 0; in 2023, without a leap day,
    // 28 February is itself yesterday.
    struct Case {
        int today[3];
        t_datetime day;
        kro_int relative;
    } cases[] = {
        {{2024, 3, 1}, noon(2024, 2, 29), -1}, {{2024, 3, 1}, noon(2024, 2, 28), 0},
        {{2023, 3, 1}, noon(2023, 2, 28), -1}, {{2024, 3, 1}, noon(2024, 3, 1), 1},
        {{2025, 1, 1}, noon(2024, 12, 31), -1}, {{2024, 5, 1}, noon(2024, 4, 30), -1},
        {{2024, 5, 1}, noon(2024, 3, 31), 0},
    };
    for (const Case &c : cases) {
        today_is(c.today[0], c.today[1], c.today[2]);
        EXPECT_EQ(sysdateformat_relative(&c.day), c.relative)
            << c.day.year << "-" << c.day.month << "-" << c.day.day << " seen on " << c.today[1] << "/" << c.today[2];
    }
}

TEST_F(WinDates, ARelativeDateShowsItsNameAndTheLocalTime)
{
    today_is(2024, 3, 1);
    struct Case {
        t_datetime day;
        const char *starts;
    } cases[] = {{noon(2024, 3, 1), "Today "}, {noon(2024, 2, 29), "Yesterday "}};
    for (const Case &c : cases) {
        char text[64];
        t_datetime d = c.day;
        sysdateformat_formatdatetime(&d, SYSDATEFORMAT_RELATIVE, nullptr, text, sizeof text);
        EXPECT_EQ(std::strncmp(text, c.starts, std::strlen(c.starts)), 0) << text;
        // "Today " has 6 characters, so its text must have at least 10.
        EXPECT_GT(std::strlen(text), std::strlen(c.starts) + 3) << text;  // a time follows
    }
    // Three days back: the short date, a space, the time.
    char text[64];
    t_datetime d = noon(2024, 2, 27);
    sysdateformat_formatdatetime(&d, SYSDATEFORMAT_RELATIVE, nullptr, text, sizeof text);
    EXPECT_NE(std::strchr(text, ' '), nullptr) << text;
    // Both "Today" and "Yesterday" contain "day", so one search rules out either name.
    EXPECT_EQ(std::strstr(text, "day"), nullptr) << text;
    // A small buffer is cut and stays 0-terminated.
    char small[5];
    d = noon(2024, 2, 27);
    sysdateformat_formatdatetime(&d, 0, nullptr, small, sizeof small);
    // Five bytes hold four characters and the terminator, so the cut text fills the buffer.
    EXPECT_EQ(std::strlen(small), 4u);
}

}  // namespace
