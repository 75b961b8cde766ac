// displayscale.cpp - the scale the environment and the X resources ask for
// (the scale applied is the platform's: posix/displayscale.cpp,
// win/displayscale.cpp).
#include "platform/displayscale.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// The number after "Xft.dpi:" at the start of a line of resources, or 0.
static double xft_dpi(const char *resources)
{
    const char *name = "Xft.dpi:";
    for (const char *line = resources; line && *line;) {
        if (std::strncmp(line, name, std::strlen(name)) == 0)
            return std::strtod(line + std::strlen(name), nullptr);
        line = std::strchr(line, '\n');
        line = line ? line + 1 : nullptr;
    }
    return 0;
}

double displayscale_asked(const char *gdkscale, const char *resources)
{
    if (gdkscale && *gdkscale) {
        char *end = nullptr;
        const long whole = std::strtol(gdkscale, &end, 10);
        if (*end == '\0' && whole >= 1 && whole <= 8)
            return double(whole);
    }
    const double quarters = std::round(xft_dpi(resources) / 96.0 * 4.0);  // NaN and junk give 0
    return quarters >= 4 && quarters <= 32 ? quarters / 4.0 : 0;
}
