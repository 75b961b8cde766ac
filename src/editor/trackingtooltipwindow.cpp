// trackingtooltipwindow.cpp - the program's tooltip window and the view
// functions that drive it.
#include "editor/trackingtooltipwindow.h"

#include "editor/boxcomponent.h"
#include "shell/lookandfeel.h"

#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "platform/display.h"

// Shows the tip of the component under the mouse, found by polling instead of waiting for mouse
// events. The timer feeds poll, which asks getTooltipComponent what lies under the pointer and
// hands it to showFor once the pointer has rested long enough. Tracking calls take a shorter path:
// trackMouse goes to showFor without search or delay. The functions at the end forward to a single
// shared window and do nothing while there is none; its destructor clears the shared pointer, so
// it may be deleted from either side.
TrackingTooltipWindow::TrackingTooltipWindow(juce::Component *parent, int delay) : delayMs(delay)
{
    setInterceptsMouseClicks(false, false);
    setAlwaysOnTop(true);
    setOpaque(true);
    setLookAndFeel(KroLookAndFeel::programLook);
    if (parent)
        parent->addChildComponent(this);
    // The delay is checked only on these ticks, so it rounds up to the next one: with a delay of
    // 700 ms and ticks exactly 123 ms apart, the tip comes on the sixth tick after the rest began,
    // at 738 ms.
    startTimer(123);
}

static TrackingTooltipWindow *s_the_tooltip_window = nullptr;

TrackingTooltipWindow::~TrackingTooltipWindow()
{
    stopTimer();
    // Only the shared window clears the pointer, so destroying another instance leaves it valid.
    if (s_the_tooltip_window == this)
        s_the_tooltip_window = nullptr;
}

// Unlike setTracking, which only changes the flag, this removes a tip left from ordinary polling.
// Once the flag is set, poll no longer hides a tip on moves or clicks.
void TrackingTooltipWindow::startTracking()
{
    if (isVisible())
        hideTip();
    tracking = true;
}

void TrackingTooltipWindow::stopTracking()
{
    if (isVisible())
        hideTip();
    tracking = false;
}

// Does not look at the tracking flag. A component without a tip hides the window through showFor.
void TrackingTooltipWindow::trackMouse(juce::Component *component)
{
    if (!component)
        return;
    showFor(component, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt());
    repaint();
}

namespace {

bool has_tip(juce::Component *c)
{
    auto *client = dynamic_cast<juce::TooltipClient *>(c);
    return client && client->getTooltip().isNotEmpty();
}

// Depth first from the topmost child; p in c's coordinates.
juce::Component *find_tip(juce::Component *c, juce::Point<int> p)
{
    if (!c->isVisible() || !c->getLocalBounds().contains(p))
        return nullptr;
    // The last child is the topmost. A child that holds the point but yields no tip does not end
    // the search: lower siblings are tried next, then the component itself.
    for (int i = c->getNumChildComponents(); --i >= 0;) {
        juce::Component *child = c->getChildComponent(i);
        const juce::Point<int> q = child->getLocalPoint(c, p);
        if (child->isVisible() && child->getLocalBounds().contains(q) && child->hitTest(q.x, q.y))
            if (juce::Component *found = find_tip(child, q))
                return found;
    }
    return has_tip(c) ? c : nullptr;
}

}  // namespace

juce::Component *TrackingTooltipWindow::getTooltipComponent(int screenX, int screenY)
{
    // This flag is shared by all box views and changes their hit test during the search, so the
    // function must not return before it is reset below.
    BoxComponent::s_wholeRectHitTest = true;
    juce::Component *found = nullptr;
    juce::Desktop &desktop = juce::Desktop::getInstance();
    const juce::Point<int> screen(screenX, screenY);
    for (int i = desktop.getNumComponents(); --i >= 0;) {
        juce::Component *w = desktop.getComponent(i);
        // The tip window is skipped, or it could be found under the pointer and end the search.
        if (!w || w == this || !w->isVisible())
            continue;
        const juce::Point<int> p = w->getLocalPoint(nullptr, screen);
        if (!w->getLocalBounds().contains(p))
            continue;
        found = find_tip(w, p);  // the frontmost window holding the point decides
        break;
    }
    BoxComponent::s_wholeRectHitTest = false;
    return found;
}

void TrackingTooltipWindow::showFor(juce::Component *component, juce::Point<int> screen)
{
    auto *client = dynamic_cast<juce::TooltipClient *>(component);
    const juce::String tip = client ? client->getTooltip() : juce::String();
    if (tip.isEmpty()) {
        hideTip();
        return;
    }
    tipText = tip;
    juce::LookAndFeel &laf = getLookAndFeel();
    const juce::Rectangle<int> area =
        getParentComponent() ? getParentComponent()->getLocalBounds()
                             : juce::Desktop::getInstance().getDisplays().getDisplayForPoint(screen) != nullptr
                                   ? juce::Desktop::getInstance().getDisplays().getDisplayForPoint(screen)->userArea
                                   : juce::Rectangle<int>(0, 0, 1 << 15, 1 << 15);
    // A parented window is placed in its parent's coordinates, a window of its own in screen
    // coordinates; the area above follows the same choice.
    const juce::Point<int> at = getParentComponent() ? getParentComponent()->getLocalPoint(nullptr, screen) : screen;
    setBounds(laf.getTooltipBounds(tip, at, area));
    // The native window is made at the first tip and kept, since hideTip only makes it invisible.
    if (!getParentComponent() && !isOnDesktop() && display_available())
        addToDesktop(juce::ComponentPeer::windowHasDropShadow | juce::ComponentPeer::windowIsTemporary |
                     juce::ComponentPeer::windowIgnoresKeyPresses | juce::ComponentPeer::windowIgnoresMouseClicks);
    setVisible(true);
    if (isOnDesktop())
        toFront(false);
    repaint();
}

void TrackingTooltipWindow::hideTip()
{
    tipText.clear();
    setVisible(false);
}

// While a tip shows, this only decides whether to hide it. Otherwise a move or a change of
// component restarts the rest time, and the tip appears when that time reaches the delay with no
// button down.
void TrackingTooltipWindow::poll(juce::Point<int> mouse, bool buttonDown, juce::uint32 now)
{
    const bool moved = mouse != lastMouse;
    lastMouse = mouse;
    if (isVisible()) {
        if ((buttonDown && hideWhenMouseIsClicked()) || (moved && hideWhenMouseMoves())) {
            hideTip();
            // Restarting the rest time makes the full delay pass again before the next tip.
            restingSince = now;
        }
        return;
    }
    juce::Component *c = getTooltipComponent(mouse.x, mouse.y);
    if (c != lastComponent || moved)
        restingSince = now;
    lastComponent = c;
    // The unsigned subtraction stays right when the millisecond counter wraps: a rest begun at
    // 4294967000 and checked at 100 gives 396 ms.
    if (c && !buttonDown && now - restingSince >= juce::uint32(delayMs))
        showFor(c, mouse);
}

void TrackingTooltipWindow::timerCallback()
{
    // The pointer as the server has it: no event need have reached us yet.
    poll(juce::Desktop::getMousePosition(),
         juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(), juce::Time::getMillisecondCounter());
}

void TrackingTooltipWindow::paint(juce::Graphics &g)
{
    getLookAndFeel().drawTooltip(g, tipText, getWidth(), getHeight());
}

//==============================================================================

TrackingTooltipWindow *patcherview_tooltipwindow(void) { return s_the_tooltip_window; }

void patcherview_maketooltipwindow(void)
{
    // Needs a running message manager and does not create one. A second call keeps the existing
    // window.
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
    // The view answers through the out pointer, which stays null if nothing is stored. What it
    // stores must be a juce::Component pointer, because the cast back from void adjusts nothing.
    object_method(&v->v_ob, gensym("boxcomponent"), box, &component);
    if (component)
        patcherview_track_tooltip_for_component(static_cast<juce::Component *>(component));
}

void patcherview_makepalette(void) {}
