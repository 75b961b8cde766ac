// display.cpp - the "no display" marker of the environment.
#include "platform/display.h"

#include "platform/sysprims.h"

#include <cstdlib>
#include <cstring>

// Gives an unset or empty DISPLAY the marker value, which display_available then reports as no
// display; a DISPLAY with text stays as it is.
void display_settle_unset(void)
{
    const char *display = std::getenv("DISPLAY");
    if (!display || !*display)
        sysprim_setenv("DISPLAY", DISPLAY_NONE);
}

kro_int display_available(void)
{
    const char *display = std::getenv("DISPLAY");
    return display && *display && std::strcmp(display, DISPLAY_NONE) != 0;
}
