// sysmenu.cpp - the system menu bar (shell/sysmenu.h): the current bar.
#include "shell/sysmenu.h"

namespace {
void *s_sysmenu_bar = nullptr;  // the current bar; not owned; main thread
}  // namespace

void *sysmenu_getbar(void) { return s_sysmenu_bar; }
void sysmenu_clearbar(void) { s_sysmenu_bar = nullptr; }
void sysmenu_setbar(void *bar) { s_sysmenu_bar = bar; }
void sysmenu_drawbar(void) {}
