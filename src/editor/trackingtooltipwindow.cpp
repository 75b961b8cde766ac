// trackingtooltipwindow.cpp - the program's tooltip window and the view
// functions that drive it.
#include "editor/trackingtooltipwindow.h"

#include "app/kroapplication.h"

#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"

TrackingTooltipWindow::TrackingTooltipWindow(juce::Component *parent, int delay) : delayMs(delay)
{
    setInterceptsMouseClicks(false, false);
    setLookAndFeel(KroApplication::lookAndFeel);
    if (parent)
        parent->addChildComponent(this);
}

static TrackingTooltipWindow *s_the_tooltip_window = nullptr;

TrackingTooltipWindow::~TrackingTooltipWindow()
{
    if (s_the_tooltip_window == this)
        s_the_tooltip_window = nullptr;
}

void TrackingTooltipWindow::startTracking()
{
    if (isVisible())
        setVisible(false);
    tracking = true;
}

void TrackingTooltipWindow::stopTracking()
{
    if (isVisible())
        setVisible(false);
    tracking = false;
}

void TrackingTooltipWindow::trackMouse(juce::Component *component)
{
    // No component offers a tip yet: there is nothing to show.
    if (component)
        repaint();
}

//==============================================================================

TrackingTooltipWindow *patcherview_tooltipwindow(void) { return s_the_tooltip_window; }

void patcherview_maketooltipwindow(void)
{
    if (!s_the_tooltip_window && juce::MessageManager::getInstanceWithoutCreating())
        s_the_tooltip_window = new TrackingTooltipWindow(nullptr, 700);
}

void patcherview_freetooltipwindow(void)
{
    delete s_the_tooltip_window;  // clears s_the_tooltip_window
}

void patcherview_start_tooltip_tracking(void)
{
    if (s_the_tooltip_window)
        s_the_tooltip_window->startTracking();
}

void patcherview_set_tooltip_tracking(kro_int flag)
{
    if (s_the_tooltip_window)
        s_the_tooltip_window->setTracking(flag != 0);
}

kro_int patcherview_get_tooltip_tracking(void)
{
    return s_the_tooltip_window && s_the_tooltip_window->isTracking() ? 1 : 0;
}

void patcherview_stop_tooltip_tracking(void)
{
    if (s_the_tooltip_window)
        s_the_tooltip_window->stopTracking();
}

void patcherview_track_tooltip_for_component(juce::Component *component)
{
    if (s_the_tooltip_window)
        s_the_tooltip_window->trackMouse(component);
}

void patcherview_track_tooltip(struct _patcherview *v, t_object *box)
{
    if (!v || !box)
        return;
    void *component = nullptr;
    object_method(&v->v_ob, gensym("boxcomponent"), box, &component);
    if (component)
        patcherview_track_tooltip_for_component(static_cast<juce::Component *>(component));
}

void patcherview_makepalette(void) {}
