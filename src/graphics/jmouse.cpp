/*
 * jmouse.cpp - the global mouse position for the drawing layer.
 *
 * Without a display or before the toolkit's message loop exists, the
 * position is 0 0. Threads: main thread only.
 */
#include "kro/jgraphics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

void jmouse_getposition_global(kro_int *x, kro_int *y)
{
    juce::Point<int> pos;
    // The toolkit's desktop needs its message loop and a display; without
    // them (tests, start-up) the position is 0 0.
    const char *display = std::getenv("DISPLAY");
    if (juce::MessageManager::getInstanceWithoutCreating() && display && *display)
        pos = juce::Desktop::getMousePosition();
    if (x)
        *x = pos.x;
    if (y)
        *y = pos.y;
}
