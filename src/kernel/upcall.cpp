// upcall.cpp - the ground floor's tables of up-calls, empty until the rooms
// above fill them (upcall.h).
#include "kernel/clockhooks.h"
#include "kernel/debughooks.h"
#include "kernel/filedialoghooks.h"
#include "kernel/graphicshooks.h"
#include "kernel/menuhooks.h"
#include "kernel/midihooks.h"
#include "kernel/patcherhooks.h"
#include "kernel/pathhooks.h"
#include "kernel/settingsupcalls.h"
#include "kernel/windowhooks.h"
#include "kernel/workgatehooks.h"

// Defines the global tables through which lower code calls upward, each initialized with empty
// braces. Callers need an answer for an entry not yet filled: toolfile_new reaches its two path
// entries through kro_upcall_or, passing -1 as the fallback status.
t_menuhooks kro_menuhooks = {};
t_windowhooks kro_windowhooks = {};
t_settingsupcalls kro_settingsupcalls = {};
t_graphicshooks kro_graphicshooks = {};
t_debughooks kro_debughooks = {};
t_patcherhooks kro_patcherhooks = {};
t_clockhooks kro_clockhooks = {};
t_pathhooks kro_pathhooks = {};
t_filedialoghooks kro_filedialoghooks = {};
t_midihooks kro_midihooks = {};
t_workgatehooks kro_workgatehooks = {};
