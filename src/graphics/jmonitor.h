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
