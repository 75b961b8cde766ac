// fontdialog.h - the font panel's chooser on Windows: the common font dialog
// (ChooseFontW) made a floating, always-on-top tool panel without OK and
// Cancel, every change of face, size or style applied at once through the
// font attributes the panel's targets follow.
//
// The panel's side (its targets and the "kro" object's attributes) is reached
// through a table of functions, so the dialog needs nothing above it.
// Main thread only.
#pragma once

#include <windows.h>

#include <string>

#include "kro/kro_types.h"

// The targets' common font.
struct t_fontdialog_font {
    std::string name;  // UTF-8; empty: none
    long face = 0;     // 0 plain, 1 bold, 2 italic, 3 bold italic
    double size = 0;
    int differ = 0;    // 1 the names differ, 2 the faces, 4 the sizes
};

// The panel as the dialog sees it.
struct t_fontdialog_panel {
    void *context;
    t_fontdialog_font (*target)(void *context);
    // The chosen font's attributes: read and set.
    std::string (*getname)(void *context);
    double (*getsize)(void *context);
    long (*getface)(void *context);
    void (*setname)(void *context, const char *name);
    void (*setsize)(void *context, double size);
    void (*setface)(void *context, long face);
};

// The dialog's controls.
enum { FONTDIALOG_FACE = 1136, FONTDIALOG_STYLE = 1137, FONTDIALOG_SIZE = 1138 };

// The LOGFONTW of a font: height -size (truncated) at the screen's vertical
// resolution, weight 700 for bold faces, italic for italic ones.
LOGFONTW fontpanel_makelogfont(const t_fontdialog_font &font);
// The dialog's flags: screen, scalable, non-vector fonts, hooked, starting
// from the LOGFONTW; a selection left out for each kind that differs.
DWORD fontdialog_flags(int differ);
// A size as the size field shows it: "%f" without trailing zeros or point.
std::wstring fontdialog_sizetext(double size);
// Runs the dialog for the panel until it is closed (modal).
void fontpanel_choosefont(const t_fontdialog_panel *panel);
// The open dialog's window, or null.
HWND fontdialog_window(void);
// Shows the targets' font in the open dialog; nothing when it is closed.
void fontpanel_platform_update(const t_fontdialog_panel *panel);
