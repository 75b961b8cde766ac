// shellplatform.h - the shell's platform half: what the shell installs into
// the kernel's question hooks and the windows' menu bars. The Linux bodies
// (shellplatform.cpp) leave both to the toolkit; the Windows ones
// (win/shellplatform.cpp) use the system's alert dialog and Win32 menu bars.
// The Windows bodies also hold the Windows forms of the menu layer's calls
// that the Win32 menu bodies (shell/win/sysmenu.cpp) leave to the shell.
//
// Main thread only.
#pragma once

#include "kernel/shellhooks.h"
#include "kro/kro_types.h"
#include "shell/jmenu.h"
#include "shell/sysmenu.h"

class KroTopLevelWindow;

// Fills the platform's entries of the kernel's question hooks (the question
// dialog when the platform has one of its own) and installs what the
// platform's windows and menus call back.
void shellplatform_install(shellhooks_table *table);

// Gives window the program's menu bar for the window object wind: the
// toolkit's bar over the menu layer's model, or the platform's own bar.
// False when no bar could be made.
bool shellplatform_attachmenubar(KroTopLevelWindow &window, t_object *wind);

// Takes the platform's menu bar off window again (nothing when it has none).
void shellplatform_detachmenubar(KroTopLevelWindow &window);

// The window object next behind (step -1) or in front (step +1) of wind in
// the system's stacking order: true with *found (null at the end, or when
// wind has no native window) when the platform tells the order itself,
// false when the toolkit's desktop order serves.
bool shellplatform_zneighbour(t_object *wind, int step, t_object **found);

// Appends the platform item for item, whose text is text, to the end of menu:
// a text "-" is a separator. (Windows builds the item's label with its
// mnemonic and the accelerator text of its command's shortcut.)
void shellplatform_appenditem(t_sysmenu *menu, const t_jmenuitem *item, const char *text);

// The text of item (without mnemonic marks or accelerator text) into text
// (SYSMENU_TEXTMAX bytes, always terminated; unchanged when the item has none).
void shellplatform_itemtext(const t_jmenuitem *item, char *text);

// Shows text as item's text (with its mnemonic and accelerator text where
// the platform shows them there).
void shellplatform_setitemtext(const t_jmenuitem *item, const char *text);

// Called once every menu of the interface definition exists.
void shellplatform_menusread(void);
