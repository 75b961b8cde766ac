// toolkitxlib.h - the toolkit's X connection and the functions of the Xlib it
// loaded, for the few X calls the toolkit does not make itself.
//
// The toolkit loads Xlib at run time and keeps it loaded while it runs. A
// function is looked up in that same library, never in a copy of our own, so
// the program links no X library and the calls go to the connection's Xlib.
#pragma once

struct _XDisplay;  // Xlib's Display

// Main thread. The Xlib function called name, with the toolkit's connection
// in *display, when there is a display, the toolkit's message manager is up
// and the toolkit's Xlib has the function; else nullptr, with *display
// nullptr. The function stays valid while the toolkit runs; call it holding
// the toolkit's X lock (XWindowSystemUtilities::ScopedXLock).
void *toolkitxlib_function(const char *name, _XDisplay **display);
