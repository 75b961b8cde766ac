// sysdateformat.cpp - date-time records read from text, moved from UTC to
// local time, and written for display in the user's locale.
//
// Local time and the display formats come from the system's calendar
// services (platform/datetext.h). "Today" and "Yesterday" compare whole local
// dates by their day numbers, so month ends and leap years follow the
// Gregorian calendar.
#include "kro/sysdateformat.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/datetext.h"
#include "obex/sysdateformat_internal.h"

static std::atomic<time_t (*)(void)> s_clock{nullptr};  // null: time(); set by tests

void sysdateformat_setclock(time_t (*now)(void)) { s_clock.store(now); }

static time_t now_seconds()
{
    time_t (*fn)(void) = s_clock.load();
    return fn ? fn() : time(nullptr);
}

//==============================================================================
// Records

void sysdateformat_strftimetodatetime(const char *text, t_datetime *d)
{
    if (!text || !d)
        return;
    int fields[6];
    int read = std::sscanf(text, "%d-%d-%d %d:%d:%d", &fields[0], &fields[1], &fields[2], &fields[3],
                           &fields[4], &fields[5]);
    kro_int *out[6] = {&d->year, &d->month, &d->day, &d->hour, &d->minute, &d->second};
    for (int i = 0; i < read && i < 6; i++)
        *out[i] = fields[i];
    d->millisecond = 0;
}

// The seconds since 1970 of d taken as UTC.
static time_t utc_seconds(const t_datetime *d)
{
    struct tm t = {};
    t.tm_year = d->year - 1900;
    t.tm_mon = d->month - 1;
    t.tm_mday = d->day;
    t.tm_hour = d->hour;
    t.tm_min = d->minute;
    t.tm_sec = d->second;
    return sysprim_timegm(&t);
}

static bool local_tm(time_t when, struct tm *out) { return sysprim_localtime(when, out); }

static void datetime_from_tm(const struct tm &t, t_datetime *d)
{
    d->year = t.tm_year + 1900;
    d->month = t.tm_mon + 1;
    d->day = t.tm_mday;
    d->hour = t.tm_hour;
    d->minute = t.tm_min;
    d->second = t.tm_sec;
    d->millisecond = 0;
}

void sysdateformat_adjustfortimezone(t_datetime *d)
{
    struct tm t;
    if (d && local_tm(utc_seconds(d), &t))
        datetime_from_tm(t, d);
}

// The local calendar date of a moment as a count of days (its midnight read as UTC).
static int64_t local_day(time_t when)
{
    struct tm t;
    if (!local_tm(when, &t))
        return INT64_MIN;
    struct tm midnight = {};
    midnight.tm_year = t.tm_year;
    midnight.tm_mon = t.tm_mon;
    midnight.tm_mday = t.tm_mday;
    return int64_t(sysprim_timegm(&midnight)) / 86400;
}

kro_int sysdateformat_relative(const t_datetime *d)
{
    if (!d)
        return 0;
    int64_t today = local_day(now_seconds());
    int64_t day = local_day(utc_seconds(d));
    if (day == INT64_MIN || today == INT64_MIN)
        return 0;
    if (day == today)
        return 1;
    return day == today - 1 ? -1 : 0;
}

void sysdateformat_datetimetogregorian(const t_datetime *d, t_gregoriandate *g)
{
    if (!d || !g)
        return;
    g->year = d->year;
    g->month = int8_t(d->month);
    g->day = int8_t(d->day);
    g->hour = int8_t(d->hour);
    g->minute = int8_t(d->minute);
    g->second = d->second + d->millisecond / 1000.0;
}

void sysdateformat_gregoriantodatetime(const t_gregoriandate *g, t_datetime *d)
{
    if (!g || !d)
        return;
    d->year = g->year;
    d->month = g->month;
    d->day = g->day;
    d->hour = g->hour;
    d->minute = g->minute;
    d->second = kro_int(g->second);
    d->millisecond = 0;
}

//==============================================================================
// Display

void sysdateformat_formatdatetime(const t_datetime *d, kro_int flags, void *unused, char *text, kro_int size)
{
    if (!text || size < 1)
        return;
    *text = 0;
    struct tm t;
    if (!d || !local_tm(utc_seconds(d), &t))
        return;
    std::string time = sysprim_localtimetext(t);
    kro_int relative = (flags & SYSDATEFORMAT_RELATIVE) ? sysdateformat_relative(d) : 0;
    std::string out;
    if (relative == 1)
        out = "Today " + time;
    else if (relative == -1)
        out = "Yesterday " + time;
    else
        out = sysprim_localdatetext(t) + " " + time;
    // Cut to fit on a character boundary: the text stays valid UTF-8.
    size_t n = out.size() < size_t(size) ? out.size() : size_t(size) - 1;
    while (n > 0 && n < out.size() && (static_cast<unsigned char>(out[n]) & 0xC0) == 0x80)
        n--;
    std::memcpy(text, out.data(), n);
    text[n] = 0;
}
