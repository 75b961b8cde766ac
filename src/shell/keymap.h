// keymap.h - the key map kept from the toolkit's key events (uishims.cpp),
// read by the key queries (keyqueries.cpp).
#pragma once

#include <cstdint>

// Word index (0..3) of the key map: bit k set while the key of classic code
// index * 32 + k is held; 0 for another index. Any thread.
uint32_t keymap_word(int index);

// Takes the toolkit's Shift, Ctrl and Alt from the keyboard as it is now,
// then updates the map. The toolkit follows these keys through this program's
// key events: one let go while the program did not have the keyboard (the
// Alt of a window manager's Alt+Tab) stays down for it, and Ctrl with a menu
// item's key would then read as Ctrl+Alt. Main thread, when a window becomes
// active.
void keymap_resync_modifiers(void);

namespace juce {
class Component;
class ModifierKeys;
}  // namespace juce

// The modifiers less the Alt when the keyboard says it is up now. The others
// are kept as given: a chord typed quickly may be let go before its event is
// read. Main thread.
juce::ModifierKeys keymap_without_released_alt(const juce::ModifierKeys &mods);

// Keeps the key map's mouse-button key (the control key) up to date: every
// press and release of a mouse button in the window or any component in it
// updates the map from the toolkit. A listener on the window, not on the
// whole desktop, whose listeners the toolkit serves by polling the pointer
// ten times a second. Main thread.
void keymap_followmouse(juce::Component &window);
