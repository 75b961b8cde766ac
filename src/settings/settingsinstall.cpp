// settingsinstall.cpp - fills the ground floor's table of preferences, object
// defaults and file kinds with this room's functions.
#include "settings/settingsinstall.h"

#include "kernel/settingsupcalls.h"
#include "kro/defaults.h"
#include "kro/filekind.h"
#include "kro/preferences.h"
#include "settings/usersettings.h"
#include "settings/preferences_internal.h"
#include "settings/defaults_internal.h"
#include "settings/filepreferences_internal.h"
#include "settings/filekind_internal.h"

static const t_settingsupcalls s_settingsupcalls = {
    .defaults_getvalueatom = defaults_getvalueatom,
    .defaults_register = defaults_register,
    .filekind_add = filekind_add,
    .filekind_getname = filekind_getname,
    .filepreferences_update = nullptr,  // the inspector's window
    .preferences_defaults = preferences_defaults,
    .preferences_kroclass = preferences_kroclass,
    .kro_overdrive = kro_overdrive,
    .preferences_changing = preferences_changing,
};

void settings_install_hooks(void) { kro_hooks_install(kro_settingsupcalls, &s_settingsupcalls); }
