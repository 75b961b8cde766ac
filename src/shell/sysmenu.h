// sysmenu.h - the system menu bar, as far as it is built: which bar is
// current. The in-memory menu model and its drawing come with the menu layer.
//
// Main thread only; no lock.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* The current bar (null: none); not owned. */
void *sysmenu_getbar(void);
/* No bar is current. */
void sysmenu_clearbar(void);
/* bar (not owned) becomes current. */
void sysmenu_setbar(void *bar);
/* Shows the current bar again (nothing to show yet). */
void sysmenu_drawbar(void);

KRO_EXTERN_C_END
