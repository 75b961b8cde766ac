// keymap.h - the key map kept from the toolkit's key events (uishims.cpp),
// read by the key queries (keyqueries.cpp).
#pragma once

#include <cstdint>

// Word index (0..3) of the key map: bit k set while the key of classic code
// index * 32 + k is held; 0 for another index. Any thread.
uint32_t keymap_word(int index);

// Keeps the key map's mouse-button key (the control key) up to date: from
// the first call on, every press and release of a mouse button anywhere in
// the program's windows updates the map from the toolkit. Main thread.
void keymap_followmouse(void);
