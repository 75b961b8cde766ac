// x11.h - the X library's headers, for tests that talk to a private X server
// themselves. X.h defines the event types KeyPress and KeyRelease as
// macros, which would turn the toolkit's juce::KeyPress into a number in
// every header read after it (a unity unit reads several test files in
// turn). No test uses those two event numbers, so they are taken away here:
// include this before any other X header, in place of <X11/Xlib.h>.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#undef KeyPress
#undef KeyRelease
