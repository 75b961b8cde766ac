// inspectorinstall.cpp - fills the kernel's table of debugging services and
// the MIDI room's table of windows with the functions of this room and the
// rooms below it, and adds the File Preferences window to the settings room's
// up-calls.
#include "inspector/inspectorinstall.h"

#include "inspector/jmidisetup.h"
#include "inspector/parameter.h"
#include "kernel/debughooks.h"
#include "kernel/settingsupcalls.h"
#include "kro/filepreferences.h"
#include "kro/krodebug.h"
#include "kro/sysres.h"
#include "kro/wiretap.h"
#include "midi/midiwindowhooks.h"
#include "shell/portmenu.h"
#include "settings/filepreferences_internal.h"
#include "obex/krodebug_internal.h"
#include "shell/sysres_internal.h"

static const t_debughooks s_debughooks = {
    .wiretap_redraw = wiretap_redraw,
    .krodebug_isenabled = krodebug_isenabled,
    .krodebug_setformat = krodebug_setformat,
    .parameter_init = parameter_init,
    .parameter_free = parameter_free,
    .sysres_getstring = sysres_getstring,
};

static const t_midiwindowhooks s_midiwindowhooks = {
    .midisetup_show = midisetup_show,
    .midisetup_invalidate = midisetup_invalidate,
    .sysmidi_popupchoose = sysmidi_popupchoose,
};

void inspector_install_hooks(void)
{
    kro_settingsupcalls.filepreferences_update = filepreferences_update;
    kro_hooks_install(kro_debughooks, &s_debughooks);
    kro_hooks_install(kro_midiwindowhooks, &s_midiwindowhooks);
}
