// clipboardsystem.h - the system clipboard under the "clipboard" class: its
// text, and its picture as an image surface. clipboardsystem.cpp holds the
// Linux bodies (the toolkit's clipboard, only with a display),
// win/clipboardsystem.cpp the Windows ones (the Win32 clipboard).
//
// Main thread only.
#pragma once

#include <string>

#include "kro/kro_types.h"

// True when there is a system clipboard to use (else the class keeps its
// text in the process).
bool clipboardsystem_available(void);
// The clipboard's text into out -> false when it holds none.
bool clipboardsystem_gettext(std::string &out);
// Replaces the clipboard's contents by the text.
void clipboardsystem_settext(const std::string &text);
// Empties the clipboard.
void clipboardsystem_clear(void);

// "getimage": the clipboard's picture as a new image surface in *surface
// (the caller frees it) -> 0; -1 and null when there is none.
kro_int clipboard_getimage(void *x, void **surface);
