// settingshooks_test.cpp - the settings room's services of the rooms above it
// (settings/settingshooks.h): what the preferences, the object defaults and
// the search-path slots do before the services are installed, and that an
// installed table reaches them, its null members keeping their defaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settingsinstall.h"
#include "kro/dictionary.h"
#include "kro/filepreferences.h"
#include "kro/jgraphics.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "settings/settingshooks.h"
#include "graphics/jgraphics_internal.h"
#include "settings/preferences_internal.h"
#include "settings/filepreferences_internal.h"

namespace settingshooks_test {
namespace {

namespace {

t_symbol *sym(const char *s) { return gensym(s); }

// Every table back to its default for the test's body; the application's
// services again afterwards.
class SettingsHooks : public ::testing::Test {
protected:
    SettingsHooks()
    {
        settings_filehooks_install(nullptr);
        settings_drawhooks_install(nullptr);
        settings_patcherhooks_install(nullptr);
        settings_windowhooks_install(nullptr);
    }
    ~SettingsHooks() override { settingsinstall_hooks(); }
};

TEST_F(SettingsHooks, WithoutTheServicesLookUpsFailAndSettingsAnswerNothing)
{
    EXPECT_STREQ(pathslot_getpath(3)->s_name, "<none>");
    EXPECT_STREQ(pathslot_getname(3)->s_name, "<none>");
    EXPECT_EQ(pathslot_getflags(3), 0);
    pathslot_setpath(3, sym("/nowhere"));  // no path list: nothing stored
    EXPECT_STREQ(pathslot_getpath(3)->s_name, "<none>");

    t_dictionary *d = reinterpret_cast<t_dictionary *>(1);
    EXPECT_NE(preferences_fromjsonfile("kropreferences.kropref", 0, &d), 0);
    EXPECT_EQ(d, nullptr);

    // The drawing layer's switch is not reached: the preference reads 0 and
    // the switch keeps its value.
    const kro_int before = jgraphics_getnativetextrendering();
    preferences_setlong(sym("nativetextrendering"), before ? 0 : 1);
    EXPECT_EQ(jgraphics_getnativetextrendering(), before);
    EXPECT_EQ(preferences_getlong(sym("nativetextrendering")), 0);

    // The text dialog answers "cancelled".
    const char *text = "kept";
    EXPECT_EQ(settings_window().showtext("Settings Filename", "untitled", nullptr, &text), 0);
    EXPECT_EQ(text, nullptr);
}

// A drawing-layer table and a windows table with one member each: those are
// called, the others keep their defaults.
std::vector<std::string> s_calls;

TEST_F(SettingsHooks, AnInstalledTableIsCalledAndItsNullMembersKeepTheirDefaults)
{
    s_calls.clear();
    settings_drawhooks draw = {};
    draw.set_default_fontname = [](const char *name) { s_calls.push_back(std::string("font ") + name); };
    settings_drawhooks_install(&draw);
    settings_windowhooks window = {};
    window.setactivelock = [](kro_int on) { s_calls.push_back(on ? "locked" : "unlocked"); };
    settings_windowhooks_install(&window);

    preferences_setlong(sym("allwindowsactive"), 1);
    preferences_setlong(sym("allwindowsactive"), 0);
    preferences_setsym(sym("system_fontname"), sym("Courier"));
    EXPECT_EQ(s_calls, (std::vector<std::string>{"locked", "unlocked", "font Courier"}));
    EXPECT_EQ(preferences_getlong(sym("nativetextrendering")), 0);  // a default member
    EXPECT_EQ(settings_draw().getmaxcharheight(), 0.0f);
    preferences_setsym(sym("system_fontname"), sym("Arial"));
}

}  // namespace

}  // namespace
}  // namespace settingshooks_test
