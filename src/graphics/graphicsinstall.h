// graphicsinstall.h - what the drawing layer provides to the rooms below it
// at start-up: the ground floor's table of drawing calls
// (kernel/graphicshooks.h) and the settings room's table of font names and
// text switches (settings/settingshooks.h).
#pragma once

// Fills kro_graphicshooks. Main thread, before the kernel starts
// (app/uphooks.cpp runs it); safe to call twice.
void graphics_install_hooks(void);

// Installs the settings room's drawing services (settings_drawhooks). Main
// thread, before anything reads a setting (app/settingsinstall.cpp runs it);
// safe to call twice.
void graphics_install_settingshooks(void);
