// settingsinstall.cpp - fills the ground floor's table of up-calls into the
// settings room (kernel/settingsupcalls.h) with this room's object defaults,
// file kinds and preferences (the refresh of the File Preferences window is
// set by the room of that window).
#include "settings/settingsinstall.h"

#include "kernel/settingsupcalls.h"
#include "kro/defaults.h"
#include "kro/filekind.h"
#include "kro/preferences.h"

namespace {

const t_settingsupcalls s_settings = {
    .defaults_getvalueatom = defaults_getvalueatom,
    .defaults_register = defaults_register,
    .filekind_add = filekind_add,
    .filekind_getname = filekind_getname,
    .filepreferences_update = nullptr,  // the File Preferences window's: its room sets it
    .preferences_defaults = preferences_defaults,
    .preferences_kroclass = preferences_kroclass,
    .kro_overdrive = kro_overdrive,
};

}  // namespace

void settings_install_hooks(void) { kro_hooks_install(kro_settingsupcalls, &s_settings); }
