// hostdevicecomponent.h - the window class "hostwind" (a patcher view shown
// as a device inside another program's native window) and its component.
// Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/object.h"

class HostDeviceComponent;

typedef struct _hostwind {
    t_object ob;                     // object header
    void *obex;                      // extension table
    HostDeviceComponent *component;  // owned
    t_object *assoc;                 // the patcher view shown; not owned
    kro_int devicerects[8];          // "devicerects": device x, y, w, h; visible x, y, w, h (see below)
    kro_int devicerectcount;         // atoms held by "devicerects": 8 once set
    void *windowhandle;              // "windowhandle": the host's native (X11) window id; not owned
} t_hostwind;

// The device's component: opaque white, it holds the view's canvas while
// shown, clipped to the visible part of the device.
class HostDeviceComponent : public juce::Component {
public:
    HostDeviceComponent(t_hostwind *owner, t_object *view);
    ~HostDeviceComponent() override;

    void paint(juce::Graphics &g) override;

    // Places the component at the visible origin with the visible size, and
    // the canvas at (-visible x, -visible y) with the device's full size.
    void updateDeviceRects();
    // Puts the view's canvas in and joins the host window (when there is a
    // display and a host window).
    void makeVisible(void *hostWindow);
    // Leaves the host window and gives the canvas back to the view.
    void makeInvisible();

    juce::Component *getCanvas() const { return canvas; }

private:
    t_hostwind *hostwind;                // not owned
    t_object *view;                      // the patcher view; not owned
    juce::Component *canvas = nullptr;   // the view's canvas while shown; not owned

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HostDeviceComponent)
};

// Makes and registers "hostwind" ("nobox"); once.
void hostwind_initclass(void);
// The native window handle of the component's window, or null.
void *hostwind_getsyswind(t_hostwind *x);
