// displaywatch.cpp - the X server's notices of a change of the displays,
// watched as Xlib turns them into events (see displaywatch.h).
//
// The root window is asked for RandR's screen, CRTC and output notices. The
// toolkit reads its events without handing these to anyone, so they are
// watched where Xlib converts them, with the connection locked: the watcher
// only marks a refresh due, which then runs on the main thread, once for a
// burst of notices (a monitor unplugged changes its output, its CRTC and the
// screen at once).
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xproto.h>
#include <X11/extensions/Xrandr.h>

#include <dlfcn.h>

#include "platform/display.h"
#include "platform/displaywatch.h"
#include "platform/posix/toolkitxlib.h"

namespace {

using Converter = Bool (*)(::Display *, XEvent *, xEvent *);
using SetConverter = Converter (*)(::Display *, int, Converter);

// The refresh due after a change, on the main thread; freed with the toolkit.
class Refresh final : public juce::AsyncUpdater, private juce::DeletedAtShutdown {
public:
    explicit Refresh(void (*changed)(void)) : changed_(changed) {}
    ~Refresh() override;

private:
    void handleAsyncUpdate() override
    {
        const_cast<juce::Displays &>(juce::Desktop::getInstance().getDisplays()).refresh();
        changed_();
    }

    void (*changed_)(void);  // not owned
};

Refresh *s_refresh = nullptr;                      // while installed; main thread
int s_base = -1;                                   // RandR's first event number, -1 before the install
Converter s_screen = nullptr, s_notify = nullptr;  // RandR's own converters

Refresh::~Refresh() { s_refresh = nullptr; }

// Xlib's converter of RandR's notices, connection locked: RandR's own first,
// then a refresh is marked due.
Bool converted(::Display *display, XEvent *event, xEvent *wire)
{
    const bool screen = (wire->u.u.type & 0x7f) == s_base + RRScreenChangeNotify;
    const Converter own = screen ? s_screen : s_notify;
    const Bool made = own ? own(display, event, wire) : False;
    if (s_refresh)
        s_refresh->triggerAsyncUpdate();
    return made;
}

// A function of the toolkit's libXrandr, never a second copy; nullptr when
// the toolkit has not loaded it.
void *xrandr_function(const char *name)
{
    void *xrandr = dlopen("libXrandr.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!xrandr)
        return nullptr;
    void *function = dlsym(xrandr, name);
    dlclose(xrandr);  // the toolkit's reference keeps the library
    return function;
}

}  // namespace

kro_int displaywatch_install(void (*changed)(void))
{
    if (s_base >= 0)
        return 1;
    if (!changed || !display_available())
        return 0;
    ::Display *display = nullptr;
    auto set = reinterpret_cast<SetConverter>(toolkitxlib_function("XESetWireToEvent", &display));
    auto query = reinterpret_cast<Bool (*)(::Display *, int *, int *)>(xrandr_function("XRRQueryExtension"));
    auto select = reinterpret_cast<void (*)(::Display *, ::Window, int)>(xrandr_function("XRRSelectInput"));
    if (!set || !query || !select)
        return 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    // Asking RandR first sets its own converters, which the watcher's call.
    int base = 0, error = 0;
    if (!query(display, &base, &error))
        return 0;
    s_base = base;
    s_refresh = new Refresh(changed);
    s_screen = set(display, base + RRScreenChangeNotify, converted);
    s_notify = set(display, base + RRNotify, converted);
    auto *x11 = juce::X11Symbols::getInstance();
    select(display, x11->xRootWindow(display, x11->xDefaultScreen(display)),
           RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
    return 1;
}
