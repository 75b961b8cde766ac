// keymap.h - the key map kept from the toolkit's key events (uishims.cpp),
// read by the key queries (keyqueries.cpp).
#pragma once

#include <cstdint>

// Word index (0..3) of the key map: bit k set while the key of classic code
// index * 32 + k is held; 0 for another index. Any thread.
uint32_t keymap_word(int index);

namespace juce {
class Component;
}

// Keeps the key map's mouse-button key (the control key) up to date: every
// press and release of a mouse button in the window or any component in it
// updates the map from the toolkit. A listener on the window, not on the
// whole desktop, whose listeners the toolkit serves by polling the pointer
// ten times a second. Main thread.
void keymap_followmouse(juce::Component &window);
