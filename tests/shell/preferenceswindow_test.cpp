// preferenceswindow_test.cpp - what the Preferences window lists: the
// preferences the program keeps for itself (where the console stands, its
// font; defined once the console's tests ran) are saved but hidden from it,
// as are those of the "kro" class marked so.
#include <gtest/gtest.h>

#include "kro/attr.h"
#include "kro/commonsyms.h"
#include "kro/symbol.h"
#include "obex/attrattr_internal.h"

namespace {

kro_int entry(const char *name, const char *which)
{
    return object_attr_attr_getlong(_common_symbols->s_kro->s_thing, gensym(name), gensym(which));
}

TEST(HiddenPreferences, TheConsolesPlaceAndFontAreSavedButNotShown)
{
    const struct {
        const char *name;
        kro_int invisible;
    } cases[] = {
        {"krowindow_rect", 1}, {"krowindow_fontname", 1}, {"krowindow_fontsize", 1},
        {"kroatstartup", 1},   {"overdrive", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(entry(c.name, "invisible"), c.invisible) << c.name;
        EXPECT_EQ(entry(c.name, "save"), 1) << c.name;
    }
}

}  // namespace
