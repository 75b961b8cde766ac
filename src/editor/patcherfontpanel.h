// patcherfontpanel.h - the patcher view's font panel commands: point the
// font panel at what the view's font changes would reach and show it, or
// hide it. Each does nothing without a canvas. Main thread only.
//
// The font panel is a window of a higher room: the view reaches it through
// the table below, which the application installs at start-up (tests install
// it the same way). Until then there is no panel: the commands do nothing and
// the panel counts as hidden.
#pragma once

#include "kro/jpatcherview.h"

// The font panel's object (its record starts with its object header).
struct _fontpanel;

// The font panel's functions; a null member keeps the default.
struct patcherfontpanel_hooks {
    // The one panel, made on first use; null when it cannot be made.
    struct _fontpanel *(*getinstance)(void);
    // Non-zero while the panel's window is shown.
    kro_int (*isvisible)(void);
};
// Installs the table (copied); null restores the defaults.
void patcherfontpanel_install(const patcherfontpanel_hooks *hooks);
// Whether the panel's window is shown, through the installed function (0
// without one).
kro_int patcherfontpanel_isvisible(void);

// The font panel gets "set" with the selected boxes (none selected: the box
// being edited, else the patcher) and the view, then "show". -> 0.
kro_int patcherview_showfontpanel(t_patcherview *v);
// The font panel gets "hide". -> 0.
kro_int patcherview_hidefontpanel(t_patcherview *v);
