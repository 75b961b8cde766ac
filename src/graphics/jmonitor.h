// jmonitor.h - the list of displays behind the jmonitor_ calls, and the seam
// through which tests give a list of their own.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

// One display: its whole area and the part not taken by panels and docks.
struct jmonitor_display {
    juce::Rectangle<int> area;      // screen pixels
    juce::Rectangle<int> workarea;  // screen pixels
};

// The displays now: the seam's list when one is set, else the toolkit's
// (none without a display). Main thread.
std::vector<jmonitor_display> jmonitor_displays();
// Tests: the list to answer instead of the toolkit's; nullopt goes back.
void jmonitor_setdisplays(std::optional<std::vector<jmonitor_display>> displays);
// A program window's content rectangle (x, y, width, height; its console, its
// documentation: not a document's, which keeps the size it was saved with)
// fitted into the work area of the display nearest its top-left, with room
// kept over it for the window's title bar and menu bar: made no
// larger than that area and moved onto it, so that its toolbars can be
// reached on a small screen. Unchanged when it fits, and without a display.
// Main thread.
void jmonitor_fitwindow(double rect[4]);
