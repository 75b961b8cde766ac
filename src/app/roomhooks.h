// roomhooks.h - the start-up step that fills the hook tables of lower rooms
// with the functions of higher ones, where no class set-up of the higher
// room does it: the font panel of the reference room for the patcher views'
// commands (editor/patcherfontpanel.h), and the panel with its recent and
// favourite fonts for the table view's "Show Fonts" and font cells
// (shell/jdataview_internal.h). Main thread.
#pragma once

// Installs the tables; again, it installs the same functions.
void roomhooks_install(void);
