// windowcolormaps.cpp - one colormap for each visual, shared by the toolkit's
// windows (see windowcolormaps.h), through the toolkit's own table of Xlib
// functions.
//
// The table's functions that make and free a colormap are wrapped. A colormap
// asked for with no colours allocated (AllocNone, as the toolkit asks for
// each window and each OpenGL child window) is made once for each visual on
// the connection and handed out again for that visual from then on; freeing a
// colormap so shared does nothing (the OpenGL child window frees its colormap
// as soon as the window holds it), so it stays valid for every window that
// uses it. A colormap with colours allocated is made and freed as asked.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <mutex>
#include <vector>

#include "platform/display.h"
#include "platform/windowcolormaps.h"

namespace {

juce::X11Symbols::XCreateColormap s_create = nullptr;  // the toolkit's, once wrapped
juce::X11Symbols::XFreeColormap s_free = nullptr;

struct Shared {
    ::Display *display;
    Visual *visual;
    Colormap colormap;
};
std::mutex s_lock;
std::vector<Shared> s_shared;  // a handful: one for each visual the windows use

Colormap create(::Display *display, ::Window window, Visual *visual, int alloc)
{
    if (alloc != AllocNone)
        return s_create(display, window, visual, alloc);
    std::lock_guard<std::mutex> hold(s_lock);
    for (const Shared &s : s_shared)
        if (s.display == display && s.visual == visual)
            return s.colormap;
    const Colormap made = s_create(display, window, visual, alloc);
    if (made != None)
        s_shared.push_back({display, visual, made});
    return made;
}

void free_colormap(::Display *display, Colormap colormap)
{
    {
        std::lock_guard<std::mutex> hold(s_lock);
        for (const Shared &s : s_shared)
            if (s.display == display && s.colormap == colormap)
                return;
    }
    s_free(display, colormap);
}

}  // namespace

kro_int windowcolormaps_install(void)
{
    if (!display_available() || !juce::XWindowSystem::getInstance()->getDisplay())
        return 0;
    auto *x11 = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x11->xCreateColormap != create) {
        s_create = x11->xCreateColormap;
        x11->xCreateColormap = create;
        s_free = x11->xFreeColormap;
        x11->xFreeColormap = free_colormap;
    }
    return 1;
}
