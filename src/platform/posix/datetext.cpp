// datetext.cpp - calendar services over libc: timegm, localtime_r (TZ and the
// zone files) and a time locale made from the environment (newlocale with
// ""), so that the process's global locale does not decide. Texts are written
// wide and handed out in UTF-8, whatever the locale's charset.
#include "platform/datetext.h"

#include <langinfo.h>
#include <locale.h>
#include <wchar.h>

#include <cstdint>

#include "platform/utf8.h"

time_t sysprim_timegm(struct tm *t) { return timegm(t); }

bool sysprim_localtime(time_t when, struct tm *out) { return localtime_r(&when, out) != nullptr; }

// wide in UTF-8 (glibc's wchar_t holds UCS-4).
static std::string utf8_of(const wchar_t *wide, size_t length)
{
    std::string out;
    for (size_t i = 0; i < length; i++) {
        uint32_t c = uint32_t(wide[i]);
        append_utf8(out, c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c);
    }
    return out;
}

// t formatted with the user's locale's format item (the wide forms of D_FMT,
// T_FMT), in UTF-8. The locale's own bytes are in its charset (EUC-JP under
// ja_JP.EUC-JP); its wide texts are characters, whatever the charset.
static std::string format(nl_item wide_item, const struct tm &t)
{
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    if (!loc)
        loc = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    if (!loc)
        return {};
    wchar_t buffer[256];
    const auto *pattern = reinterpret_cast<const wchar_t *>(nl_langinfo_l(wide_item, loc));
    size_t n = wcsftime_l(buffer, sizeof buffer / sizeof buffer[0], pattern, &t, loc);
    freelocale(loc);
    return utf8_of(buffer, n);
}

std::string sysprim_localdatetext(const struct tm &t) { return format(_NL_WD_FMT, t); }
std::string sysprim_localtimetext(const struct tm &t) { return format(_NL_WT_FMT, t); }
