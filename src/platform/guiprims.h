// guiprims.h - the operating-system services of the window rooms (graphics,
// shell, app) that the rooms call instead of calling X11, fontconfig, the
// dynamic loader or POSIX themselves. posix/guiprims.cpp holds the Linux
// bodies, win/guiprims.cpp the Windows ones.
//
// Names are native names in UTF-8 on both systems.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Makes a file for writing (owner read and write where modes exist), never
// inherited by child processes; exclusive: fails when the name exists, else
// an existing file is emptied. The descriptor, or -1 with errno.
int guiprim_createfile(const char *native, bool exclusive);

// The operating system's release as up to three numbers (major, minor,
// patch); false when it cannot be had.
bool guiprim_systemrelease(unsigned parts[3]);

// The running executable's full native name; empty when it cannot be had.
std::string guiprim_executablepath(void);

// The family the system's font matching offers for family that listed
// accepts: the matched font's families first, then those of the fonts the
// system would substitute, in its order of preference. Empty when none is
// accepted.
std::string guiprim_fontmatch(const std::string &family, const std::function<bool(const std::string &)> &listed);

// The bytes of the resource name of the module that holds address module
// (Linux: the file name inside the folder "<module file>.resources"; Windows:
// the RT_RCDATA resource of that name of the module handle). False when the
// module, the resource or its bytes are missing; an empty resource is missing.
bool guiprim_moduleresource(const void *module, const std::string &name, std::vector<char> &out);

// The colour of the screen pixel at (h, v) in 0..255 per channel; false
// without a display or off the screen.
bool guiprim_screenpixel(int h, int v, int rgb[3]);

// Which of Shift, Ctrl and Alt are held now, as the keyboard is (not as the
// last key event said: a key let go while another program held the keyboard,
// as a window manager's Alt+Tab does, sent this program no event). False
// without a display. Main thread.
bool guiprim_modifierkeys(bool *shift, bool *ctrl, bool *alt);

// Tells the window of the native handle again that it has the keyboard focus
// (a focus-in event sent to it, as the server sent one), for a toolkit that
// read the server's event too late to believe it. False without a display or
// where there is nothing to tell (Windows). Main thread.
bool guiprim_refocus(void *window);

// Whether Caps Lock is on now (its toggle state, as the keyboard's lock
// light shows it); false without a display. Main thread.
bool guiprim_capslock(void);

// Why windows cannot be shown on the display DISPLAY names, as one line
// ("the display :1 has ..."); empty when they can, when no display is named,
// when it cannot be opened (the toolkit then runs without one) and where
// there is nothing to check (Windows). The toolkit draws only in 16, 24 or
// 32-bit true colour, and on a display without it shows nothing and never
// ends. Before the toolkit starts.
std::string guiprim_displayunusable(void);
