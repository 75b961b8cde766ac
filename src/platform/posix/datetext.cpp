// datetext.cpp - calendar services over libc: timegm, localtime_r (TZ and the
// zone files) and a time locale made from the environment (newlocale with
// ""), so that the process's global locale, which the toolkit may have set,
// does not decide.
#include "platform/datetext.h"

#include <langinfo.h>
#include <locale.h>

time_t sysprim_timegm(struct tm *t) { return timegm(t); }

bool sysprim_localtime(time_t when, struct tm *out) { return localtime_r(&when, out) != nullptr; }

// t formatted with the user's locale's format item (D_FMT, T_FMT).
static std::string format(nl_item item, const struct tm &t)
{
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!loc)
        loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    if (!loc)
        return {};
    char buffer[256];
    size_t n = strftime_l(buffer, sizeof buffer, nl_langinfo_l(item, loc), &t, loc);
    freelocale(loc);
    return std::string(buffer, n);
}

std::string sysprim_localdatetext(const struct tm &t) { return format(D_FMT, t); }
std::string sysprim_localtimetext(const struct tm &t) { return format(T_FMT, t); }
