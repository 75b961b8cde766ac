// trackingtooltipwindow.h - the one tooltip window of the program, which can
// follow the mouse over a box ("hinttrack"), and the view functions that
// drive it. Main thread only.
//
// It polls the mouse like the toolkit's tooltip window: a tip shows once the
// mouse has rested over a component with a tooltip for the delay, and a move
// or click hides it; in tracking mode it shows at once and follows the mouse.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/kro_types.h"

// It goes with the toolkit when nothing deleted it before.
class TrackingTooltipWindow : public juce::Component, private juce::Timer, private juce::DeletedAtShutdown {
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

    // The component under the screen point whose tooltip is not empty: the
    // frontmost window holding the point decides; inside it the topmost
    // child holding the point first, then its parents. Null when none.
    virtual juce::Component *getTooltipComponent(int screenX, int screenY);
    virtual bool hideWhenMouseMoves() { return !tracking; }
    virtual bool hideWhenMouseIsClicked() { return !tracking; }

    // Shows the tip of a tooltip client beside the screen point / hides it.
    void showFor(juce::Component *component, juce::Point<int> screen);
    void hideTip();
    const juce::String &getTipText() const { return tipText; }
    // The polling step (the timer's), with the mouse's screen point and
    // whether a button is down, and the time in ms.
    void poll(juce::Point<int> mouse, bool buttonDown, juce::uint32 now);

    void paint(juce::Graphics &g) override;

private:
    void timerCallback() override;

    bool tracking = false;
    int delayMs;
    juce::String tipText;                         // the tip shown
    juce::Component *lastComponent = nullptr;     // under the mouse at the last poll; compared only
    juce::Point<int> lastMouse;                   // the mouse at the last poll
    juce::uint32 restingSince = 0;                // when the mouse came to rest there
    bool hiddenByMove = false;                    // no tip again until the mouse leaves the component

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
