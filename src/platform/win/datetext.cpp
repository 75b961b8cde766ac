// datetext.cpp - calendar services on Windows: the C run-time's UTC and local
// conversions, and the user's default locale's short date and time without
// seconds (GetDateFormatW, GetTimeFormatW), converted to UTF-8.
#include "platform/datetext.h"

#include <windows.h>

#include "platform/win/wide.h"

time_t sysprim_timegm(struct tm *t) { return _mkgmtime(t); }

bool sysprim_localtime(time_t when, struct tm *out) { return localtime_s(out, &when) == 0; }

static SYSTEMTIME system_time(const struct tm &t)
{
    SYSTEMTIME st = {};
    st.wYear = WORD(t.tm_year + 1900);
    st.wMonth = WORD(t.tm_mon + 1);
    st.wDay = WORD(t.tm_mday);
    st.wDayOfWeek = WORD(t.tm_wday);
    st.wHour = WORD(t.tm_hour);
    st.wMinute = WORD(t.tm_min);
    st.wSecond = WORD(t.tm_sec);
    return st;
}

std::string sysprim_localdatetext(const struct tm &t)
{
    SYSTEMTIME st = system_time(t);
    wchar_t text[128];
    if (!GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, text, 128))
        return {};
    return wide_to_utf8(text);
}

std::string sysprim_localtimetext(const struct tm &t)
{
    SYSTEMTIME st = system_time(t);
    wchar_t text[128];
    if (!GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &st, nullptr, text, 128))
        return {};
    return wide_to_utf8(text);
}
