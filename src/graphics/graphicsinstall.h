// graphicsinstall.h - what the drawing layer provides to the rooms below it at
// start-up: drawing services the ground floor calls (kernel/graphicshooks.h)
// and the settings room's font names and text switches
// (settings/settingshooks.h).
#pragma once

// Fills kro_graphicshooks. Main thread, before the kernel starts
// (app/uphooks.h runs it); safe to call twice.
void graphics_install_hooks(void);

// Installs the settings room's table of the drawing layer's services
// (app/settingsinstall.h runs it). Main thread, before anything reads a
// setting; again is harmless.
void graphics_install_settingshooks(void);
