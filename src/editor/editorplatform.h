// editorplatform.h - what the editor room does differently per platform: the
// start of the toolkit for patcher views, the pop-up of a patcher window's
// parents, and how a device component joins another program's window.
// Linux bodies in editorplatform.cpp, Windows bodies in win/editorplatform.cpp.
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "kro/kro_types.h"

namespace juce {
class Component;
}

// Before the patcher views' toolkit set-up: Windows hands the toolkit the
// program's module handle and starts its user-interface side; Linux does
// nothing.
void editorplatform_toolkitstart(void);

// The default sans-serif family of the program's look and feels, or null
// where the toolkit's own default stays.
const char *editorplatform_sansname(void);

// Pops up the menu of a patcher window's parents: items (the outermost
// patcher first) at (left, top) in screen pixels. Answers the chosen item
// from 1, or 0 when none was chosen.
kro_int editorplatform_parentsmenu(const std::vector<std::string> &items, kro_int top, kro_int left);

// Joins the device component c, holding its content, to the other program's
// native window hostWindow (null: none) and shows it as the platform allows.
void editorplatform_joinhost(juce::Component &c, void *hostWindow);
