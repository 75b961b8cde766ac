// clipboard.h - the class "clipboard" ("nobox"): the system's way to the
// platform clipboard. Callers make a temporary object, call one method and
// free it; the class keeps nothing itself. Content travels as text: patcher
// JSON (plain or compressed), legacy patcher text, attribute JSON, plain text.
//
// The platform side is a backend of three calls; the default is the toolkit's
// system clipboard when a display exists, else a text kept in the process.
// Tests install their own. Main thread only.
#pragma once

#include <string>

#include "kro/kro_types.h"
#include "kro/object.h"

// The text side of the platform clipboard.
struct t_clipboard_backend {
    // The clipboard's text into out -> false when it holds none.
    bool (*gettext)(std::string &out);
    // Replaces the clipboard's contents by the text.
    void (*settext)(const std::string &text);
    // Empties the clipboard; null: settext of the empty text.
    void (*clear)() = nullptr;
};

// Installs the backend (not copied; null restores the default).
void clipboard_setbackend(const t_clipboard_backend *backend);
// The shutdown step: drops the text kept in the process and any installed backend.
void clipboard_unload(void);

// Data types (bits of "hasdatatype" and jclipboard_datatypes).
enum {
    CLIPBOARD_TEXT = 1,        // any text
    CLIPBOARD_LEGACY = 2,      // legacy patcher text
    CLIPBOARD_PATCHER = 4,     // patcher JSON, plain or compressed
    CLIPBOARD_PICTURE = 8,     // a picture (never offered here)
    CLIPBOARD_ATTRIBUTES = 16  // JSON with "attributes"
};

// The kind of a text: CLIPBOARD_PATCHER, else CLIPBOARD_ATTRIBUTES, else
// CLIPBOARD_LEGACY, else 256 (none of these).
kro_int clipboard_textkind(const std::string &text);

extern "C" {
// Registers the class "clipboard" in "nobox" once.
void clipboard_initclass(void);
}

// "newfrom": a new window with the clipboard's content (clipboardnewfrom.cpp).
void clipboard_newfrom(t_object *board);
// What "newfrom" makes for plain text: a new text editor window (jed_new:
// owner, flags), which lives in a higher room; that room installs it at
// start-up (its class set-up). Until then plain text makes no window.
void clipboard_settexteditor(t_object *(*make)(t_object *owner, kro_int flags));
