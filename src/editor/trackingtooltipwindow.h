// trackingtooltipwindow.h - the one tooltip window of the program, which can
// follow the mouse over a box ("hinttrack"), and the view functions that
// drive it. Main thread only.
//
// For now it keeps its tracking state and delay and shows nothing: boxes do
// not offer their hints yet.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/kro_types.h"

// It goes with the toolkit when nothing deleted it before.
class TrackingTooltipWindow : public juce::Component, private juce::DeletedAtShutdown {
public:
    // parent: null for a window of its own; delayMs: before a tip shows.
    TrackingTooltipWindow(juce::Component *parent, int delayMs);
    ~TrackingTooltipWindow() override;

    // Both hide the tip first when it shows.
    void startTracking();
    void stopTracking();
    void setTracking(bool on) { tracking = on; }
    bool isTracking() const { return tracking; }
    // Shows the tip of that component at once (a tooltip client).
    void trackMouse(juce::Component *component);
    int getDelay() const { return delayMs; }

private:
    bool tracking = false;
    int delayMs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TrackingTooltipWindow)
};

struct _patcherview;

// The program's tooltip window, made by the views' toolkit set-up (null
// before, and after quit or the toolkit's end).
TrackingTooltipWindow *patcherview_tooltipwindow(void);
void patcherview_maketooltipwindow(void);
void patcherview_freetooltipwindow(void);

// Pass straight to the tooltip window; nothing without one (the query is
// then false).
void patcherview_start_tooltip_tracking(void);
void patcherview_set_tooltip_tracking(kro_int flag);
kro_int patcherview_get_tooltip_tracking(void);
void patcherview_stop_tooltip_tracking(void);
void patcherview_track_tooltip_for_component(juce::Component *component);
// Tracks the tip of the box's view in this patcher view.
void patcherview_track_tooltip(struct _patcherview *v, t_object *box);
// Palettes are hosted elsewhere: nothing.
void patcherview_makepalette(void);
