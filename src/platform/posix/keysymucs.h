// keysymucs.h - the character an X keysym stands for.
//
// ASCII and Latin-1 keysyms are their own characters, Unicode keysyms carry
// theirs above 0x1000000, and the older sets (Latin-2 to 9, Cyrillic, Greek,
// Hebrew, Arabic, Thai, Kana, Hangul, technical and publishing signs) are
// looked up in a table written from X11/keysymdef.h (scripts/keysym-table).
#pragma once

#include <cstdint>

// The Unicode character of keysym, or 0 for a keysym without one (function
// keys, modifiers, dead keys). Any thread.
uint32_t keysymucs_of(uint32_t keysym);
