// shellinstall.h - what the shell provides to the rooms below it at start-up:
// the menus (kernel/menuhooks.h) and the key state (objects/keyhooks.h).
#pragma once

// Fills kro_menuhooks and kro_keyhooks. Main thread, before the kernel starts
// (app/uphooks.h runs it); safe to call twice.
void shell_install_hooks(void);
