// patcherfontpanel.h - the patcher view's font panel commands: point the
// font panel at what the view's font changes would reach and show it, or
// hide it. Each does nothing without a canvas. Main thread only.
#pragma once

#include "kro/jpatcherview.h"

// The font panel gets "set" with the selected boxes (none selected: the box
// being edited, else the patcher) and the view, then "show". -> 0.
kro_int patcherview_showfontpanel(t_patcherview *v);
// The font panel gets "hide". -> 0.
kro_int patcherview_hidefontpanel(t_patcherview *v);
