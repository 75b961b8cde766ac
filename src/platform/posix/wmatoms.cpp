// wmatoms.cpp - interns the atoms the toolkit only looks up, then has the
// toolkit look them up again (see wmatoms.h). The toolkit loads Xlib at run
// time; the calls go through its own table of Xlib functions, so the program
// links no X library of its own.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/display.h"
#include "platform/wmatoms.h"

namespace {

// Every atom the toolkit's atom table takes only if it exists; the table's
// other atoms it makes itself.
const char *const kLookedUpAtoms[] = {
    "WM_PROTOCOLS", "WM_TAKE_FOCUS",       "WM_DELETE_WINDOW", "_NET_WM_PING",         "WM_CHANGE_STATE",
    "WM_STATE",     "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",    "_NET_WM_STATE_HIDDEN",
};

// Whether the toolkit's table holds every atom it only looks up.
bool holds_all(const juce::XWindowSystemUtilities::Atoms &a)
{
    for (Atom atom : {a.protocols, a.protocolList[0], a.protocolList[1], a.protocolList[2], a.changeState, a.state,
                      a.windowType, a.windowState, a.windowStateHidden})
        if (atom == None)
            return false;
    return true;
}

}  // namespace

kro_int wmatoms_intern(void)
{
    if (!display_available())
        return 0;
    auto *windows = juce::XWindowSystem::getInstance();
    ::Display *display = windows->getDisplay();
    if (!display)
        return 0;
    const auto &atoms = windows->getAtoms();
    if (holds_all(atoms))
        return 1;
    auto *x = juce::X11Symbols::getInstance();
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        for (const char *name : kLookedUpAtoms)
            x->xInternAtom(display, name, False);
    }
    // The table is the toolkit's own member, read through a const reference;
    // made again now, it finds every atom.
    const_cast<juce::XWindowSystemUtilities::Atoms &>(atoms) = juce::XWindowSystemUtilities::Atoms(display);
    return holds_all(atoms) ? 1 : 0;
}
