// displayscale_test.cpp - the scale GDK_SCALE and the X resource Xft.dpi ask
// for.
#include "platform/displayscale.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayScale, GdkScaleAsAWholeNumberElseXftDpiOver96InQuarters)
{
    const char *const dpi192 = "Xcursor.size:\t48\nXft.dpi:\t192\nXft.antialias:\t1\n";
    const struct {
        const char *gdkscale, *resources;
        double scale;
    } cases[] = {
        {nullptr, nullptr, 0},                  // nothing asked
        {"2", nullptr, 2},                      // GDK_SCALE
        {"2", "Xft.dpi:\t96\n", 2},             // GDK_SCALE before Xft.dpi
        {nullptr, dpi192, 2},                   // Xft.dpi among other resources
        {nullptr, "Xft.dpi: 144", 1.5},         // the last line, a blank after the colon
        {nullptr, "Xft.dpi:\t120\n", 1.25},     // a quarter
        {nullptr, "Xft.dpi:\t100\n", 1},        // rounded to the nearest quarter
        {"", dpi192, 2},                        // an empty GDK_SCALE is none
        {"1.5", dpi192, 2},                     // GTK reads only whole numbers
        {"0", nullptr, 0},                      // out of range
        {"9", nullptr, 0},                      //
        {"2x", nullptr, 0},                     // not a number
        {nullptr, "Xft.dpi:\t48\n", 0},         // below 1
        {nullptr, "Xft.dpi:\t96000\n", 0},      // beyond 8
        {nullptr, "Xft.dpi:\tnan\n", 0},        // not a number
        {nullptr, "Xft.dpiscale:\t192\n", 0},   // another resource
        {nullptr, "Other.Xft.dpi:\t192\n", 0},  // another program's
    };
    for (const auto &c : cases)
        EXPECT_EQ(displayscale_asked(c.gdkscale, c.resources), c.scale)
            << (c.gdkscale ? c.gdkscale : "(none)") << " / " << (c.resources ? c.resources : "(none)");
}

}  // namespace
