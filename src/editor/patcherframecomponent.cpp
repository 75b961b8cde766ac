// patcherframecomponent.cpp - the patcher window's frame and its message bar
// (see patcherframecomponent.h).
#include "editor/patcherframecomponent.h"

#include <algorithm>

#include "editor/findcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/patchertoolbarcomponent.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jpatcher.h"
#include "kro/jpatcherservices.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "shell/krowindow.h"
#include "patcher/jpatcherservices_internal.h"

//==============================================================================
// The message bar.

static juce::Font bar_font()
{
    // An empty preference leaves the toolkit's default typeface at 14 points.
    t_symbol *name = preferences_getsym(gensym("system_fontname"));
    juce::Font f(14.0f);
    if (name && *name->s_name)
        f.setTypefaceName(juce::String::fromUTF8(name->s_name));
    return f;
}

MessageBarComponent::MessageBarComponent() : font(bar_font())
{
    // Height 0 is the hidden state: the bar stays a visible child, but takes no room until
    // setMessage raises it.
    setBounds(0, 0, 0, 0);
}

MessageBarComponent::~MessageBarComponent() = default;

void MessageBarComponent::removeListener(MessageBarComponentListener *l) { std::erase(listeners, l); }

// The height change is what reaches the frame, which listens to the bar and lays its children out
// again. Replacing one message by another keeps the height, so it costs a repaint and no new
// layout.
void MessageBarComponent::setMessage(const juce::String &name, const juce::String &text)
{
    objectName = name;
    message = text;
    if (message.isEmpty()) {
        if (getHeight() > 0)
            setSize(getWidth(), 0);
    } else if (getHeight() != shownHeight) {
        setSize(getWidth(), shownHeight);
    }
    repaint();
}

// Must agree with paint, which draws the text at the same offset. With a name 40 wide and a colon
// 4 wide the text starts at 40 + 4 + 16 = 60; without a name it starts at 16.
int MessageBarComponent::getMessageX() const
{
    if (objectName.isEmpty())
        return 16;
    juce::Font underlined = font;
    underlined.setUnderline(true);
    return underlined.getStringWidth(objectName) + font.getStringWidth(":") + 16;
}

// The close area is a square as wide as the bar is high, at the right end: in a bar of 300 by 22
// it starts at x = 278. A press is already inside the bar, so one edge is enough there; a drag can
// leave the bar, so it asks for all four with whole.
bool MessageBarComponent::inCloseArea(juce::Point<int> p, bool whole) const
{
    const int w = getWidth(), h = getHeight();
    if (!whole)
        return p.x >= w - h;
    return p.y >= 0 && p.y < h && p.x >= w - h && p.x < w;
}

void MessageBarComponent::mouseDown(const juce::MouseEvent &e)
{
    if (inCloseArea(e.getPosition(), false)) {
        // From here the press belongs to the button: the listeners hear nothing until the release,
        // and then only if the mouse is over the button.
        closePressed = closeHot = true;
        repaint();
        return;
    }
    // Last added first; a listener may take itself out meanwhile.
    const std::vector<MessageBarComponentListener *> snapshot = listeners;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
        (*it)->messageBarClicked(this);
}

void MessageBarComponent::mouseDrag(const juce::MouseEvent &e)
{
    if (!closePressed)
        return;
    const bool hot = inCloseArea(e.getPosition(), true);
    if (hot != closeHot) {
        closeHot = hot;
        repaint();
    }
}

void MessageBarComponent::mouseUp(const juce::MouseEvent &)
{
    if (!closePressed)
        return;
    // A release away from the button cancels the press without a call. The members are used again
    // after the loop, so a listener must not delete the bar from its callback.
    if (closeHot) {
        closeHot = false;
        const std::vector<MessageBarComponentListener *> snapshot = listeners;
        for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
            (*it)->messageBarClearButtonClicked(this);
    }
    closePressed = false;
    repaint();
}

void MessageBarComponent::paint(juce::Graphics &g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll(findColour(juce::TooltipWindow::backgroundColourId));
    g.setColour(juce::Colours::black);
    const auto just = juce::Justification::centredLeft;
    int offset = 0;
    if (objectName.isNotEmpty()) {
        juce::Font underlined = font;
        underlined.setUnderline(true);
        // Measured with the underlined font, as getMessageX does, so that both place the message
        // alike.
        const int n = underlined.getStringWidth(objectName);
        // The name in the plain font with a line of its own below the
        // baseline (the toolkit's cached text drawing leaves an underlined
        // font's line out).
        g.setFont(font);
        g.drawText(objectName, 10, 0, w - h, h, just, true);
        // The text is centred vertically, so its baseline is half the spare height plus the
        // ascent. For a height of 22 and a font of height 14, ascent 11 and descent 3 that is 4 +
        // 11 = 15; the line is 1 thick and lies at y = 16.
        const float baseline = (float(h) - font.getHeight()) / 2.0f + font.getAscent();
        const int thickness = std::max(1, juce::roundToInt(font.getDescent() * 0.3f));
        // The line is cut at the width given to the name, so it does not run on past a shortened
        // name.
        g.fillRect(10, juce::roundToInt(baseline) + thickness, std::min(n, w - h), thickness);
        g.drawText(":", n + 10, 0, 100, h, just, true);
        offset = n + font.getStringWidth(":");
    }
    g.setFont(font);
    g.drawText(message, offset + 16, 0, w - h, h, just, true);
    const int h2 = h / 2;
    // The button moves one pixel right and down while it is held. In a bar of 300 by 22 its corner
    // goes from (283, 5) to (284, 6).
    const int shift = closePressed && closeHot ? 1 : 0;
    const float x = float(w - h2 - 6 + shift), y = float(h2 - 6 + shift);
    g.setColour(juce::Colours::grey);
    g.fillEllipse(x, y, 12.0f, 12.0f);
    g.setColour(juce::Colours::white.withAlpha(0.8f));
    g.drawLine(x + 3, y + 3, x + 9, y + 9, 1.5f);
    g.drawLine(x + 3, y + 9, x + 9, y + 3, 1.5f);
    g.setColour(juce::Colours::darkgrey);
    g.drawHorizontalLine(h - 1, 0.0f, float(w));
}

//==============================================================================
// The keyboard focus order.

PatcherFrameFocusTraverser::PatcherFrameFocusTraverser(juce::Component *frameChild)
    : frame(frameChild ? dynamic_cast<PatcherFrameComponent *>(frameChild->getParentComponent()) : nullptr)
{
}

bool PatcherFrameFocusTraverser::inToolbar(const juce::Component *c) const
{
    // True for a descendant at any depth, but not for the toolbar itself; false without a frame or
    // a toolbar.
    const juce::Component *toolbar = frame ? frame->getToolbar() : nullptr;
    return toolbar && c && toolbar->isParentOf(c);
}

std::vector<juce::Component *> PatcherFrameFocusTraverser::stops(juce::Component *current)
{
    std::vector<juce::Component *> out;
    PatcherComponent *canvas = frame ? frame->getCanvas() : nullptr;
    // The canvas may be gone or may have left the frame, and a hidden one has nothing to give the
    // keys to. An empty list sends step to the toolkit's own order.
    if (!canvas || canvas->getParentComponent() != frame || !canvas->isShowing())
        return out;
    // Text entries only: a view of another program's window (a web page)
    // keeps the keys once it has them, Tab included.
    for (juce::Component *c : juce::KeyboardFocusTraverser::getAllComponents(canvas))
        if (dynamic_cast<juce::TextEditor *>(c))
            out.push_back(c);
    if (out.empty())
        return out;
    // A greyed button stays in the list while it is the current one. Without that, step could not
    // find where it stands and would leave the ring instead of going to its neighbour.
    if (PatcherToolbarComponent *toolbar = frame->getToolbar(); toolbar && toolbar->isShowing())
        for (int i = 0; i < toolbar->getNumItems(); i++)
            if (juce::Component *b = toolbar->getItemComponent(i);
                b && b->getWantsKeyboardFocus() && b->isShowing() && (b->isEnabled() || b == current))
                out.push_back(b);
    return out;
}

juce::Component *PatcherFrameFocusTraverser::step(juce::Component *current, bool forwards)
{
    const std::vector<juce::Component *> order = stops(current);
    if (auto at = std::find(order.begin(), order.end(), current); at != order.end()) {
        // The ring wraps at both ends: with four stops, forwards from index 3 gives 4 % 4 = 0, and
        // backwards from index 0 gives 3 % 4 = 3.
        const size_t n = order.size(), i = size_t(at - order.begin());
        return order[forwards ? (i + 1) % n : (i + n - 1) % n];
    }
    // Outside the ring the toolkit's order is followed, passing over whatever lies in the toolbar
    // until something else or null turns up. The calls name the base class because the overrides
    // lead straight back here.
    juce::Component *next = current;
    do
        next = forwards ? juce::KeyboardFocusTraverser::getNextComponent(next)
                        : juce::KeyboardFocusTraverser::getPreviousComponent(next);
    while (next && inToolbar(next));
    return next;
}

juce::Component *PatcherFrameFocusTraverser::getDefaultComponent(juce::Component *parent)
{
    // The toolbar asked to take the keys (its focused button was greyed):
    // its next enabled button, else the canvas's first field.
    if (frame && parent && parent == frame->getToolbar()) {
        // No current component is passed, so greyed buttons are left out of the candidates.
        const std::vector<juce::Component *> order = stops(nullptr);
        for (juce::Component *c : order)
            if (inToolbar(c))
                return c;
        return order.empty() ? nullptr : order.front();
    }
    return juce::KeyboardFocusTraverser::getDefaultComponent(parent);
}

std::vector<juce::Component *> PatcherFrameFocusTraverser::getAllComponents(juce::Component *parent)
{
    // The toolbar's contents are taken out here as well, so that the list agrees with what step
    // offers outside the ring.
    std::vector<juce::Component *> all = juce::KeyboardFocusTraverser::getAllComponents(parent);
    all.erase(std::remove_if(all.begin(), all.end(), [this](juce::Component *c) { return inToolbar(c); }), all.end());
    return all;
}

//==============================================================================
// The frame.

PatcherFrameComponent::PatcherFrameComponent(t_object *v) : view(v)
{
    setWantsKeyboardFocus(false);
    void *c = nullptr;
    // The view answers by writing its canvas through the pointer. The result is kept in a safe
    // pointer, which turns null when the view deletes the canvas.
    object_method(view, gensym("patchercomponent"), &c);
    canvas = static_cast<PatcherComponent *>(c);
    jassert(canvas != nullptr);
    if (canvas)
        addAndMakeVisible(canvas.getComponent());
    toolbar = new PatcherToolbarComponent(view);
    if (toolbar->getNumItems() == 0) {
        // A definition without items: no toolbar, and the patcher no longer asks for one.
        delete toolbar;
        toolbar = nullptr;
        object_attr_setchar(view, gensym("toolbarvisible"), 0);
    } else {
        // Added hidden, then shown or not by the view's attribute.
        addChildComponent(toolbar);
        toolbar->setVisible(object_attr_getlong(view, gensym("toolbarvisible")) != 0);
    }
    messageBar = new MessageBarComponent();
    messageBar->addListener(this);
    addAndMakeVisible(messageBar);
    // This is how a change of the bar's height reaches resized(). The call to notifyLocked below
    // then does the first layout, once all the children exist.
    messageBar->addComponentListener(this);
    notifyLocked();
}

PatcherFrameComponent::~PatcherFrameComponent()
{
    // Taken off first, so that deleting the children cannot call back into a frame that is half
    // gone.
    if (messageBar) {
        messageBar->removeComponentListener(this);
        messageBar->removeListener(this);
    }
    // The canvas must leave before deleteAllChildren, which would otherwise delete a component the
    // view owns.
    if (canvas && canvas->getParentComponent() == this)
        removeChildComponent(canvas.getComponent());  // the view's
    deleteAllChildren();
}

t_object *PatcherFrameComponent::patcher() const { return object_attr_getobj(view, gensym("patcher")); }

// The canvas gets what the strips leave. In a frame of 800 by 600 with the message bar (22), find
// bar (26) and toolbar (26) shown, it starts at y = 48 and is 600 - 26 - 26 - 22 = 526 high, and
// the toolbar starts at 574.
void PatcherFrameComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int f = isFindVisible() ? findBarHeight : 0;
    const int b = messageBar ? messageBar->getHeight() : 0;
    bool full = false;
    // In full screen the toolbar gets height 0 but stays visible as a component, so it comes back
    // with the next layout outside full screen.
    if (auto *peer = getPeer())
        full = peer->isFullScreen();
    const int t = isToolbarVisible() && !full ? toolbarHeight : 0;
    // A new width makes the bar report a resize, which enters resized() again through the
    // listener. The second pass sets the same bounds and so ends there.
    if (messageBar)
        messageBar->setBounds(0, 0, w, b);
    if (findBar)
        findBar->setBounds(0, b, w, f);
    if (canvas && canvas->getParentComponent() == this)
        canvas->setBounds(0, b + f, w, h - t - f - b);
    if (toolbar)
        toolbar->setBounds(0, h - t, w, t);
    if (resizableCorner)
        resizableCorner->setBounds(w - 16, h - 16, 16, 16);
}

PatcherComponent *PatcherFrameComponent::getCanvas() const { return canvas.getComponent(); }

FindComponent *PatcherFrameComponent::getFindComponent()
{
    if (!findBar) {
        findBar = new FindComponent(true);
        // Just above the canvas, where a bar made with the frame would be.
        addChildComponent(findBar, canvas ? getIndexOfChildComponent(canvas.getComponent()) + 1 : 0);
        // The new bar is still hidden, so this gives it the full width and no height.
        resized();
    }
    return findBar;
}

void PatcherFrameComponent::setFindVisible(bool show, bool selectAllVisible)
{
    if (!findBar && !show)
        return;  // nothing shown, nothing to hide
    getFindComponent();
    // Visibility and scroll position are read before the layout below, which changes the room the
    // canvas has.
    const bool was = findBar->isVisible();
    PatcherViewport *vp = canvas ? canvas->getViewport() : nullptr;
    juce::Component *viewed = vp ? vp->getViewedComponent() : nullptr;
    const int x = vp ? vp->getViewPositionX() : 0, y = vp ? vp->getViewPositionY() : 0;
    findBar->setSelectAllVisible(selectAllVisible);
    findBar->activateFind(show);
    resized();
    // A call that repeats the present state must not scroll. When the bar opens, the canvas moves
    // down by 26, so a view position of y = 100 becomes 126 and the content stays where it was on
    // screen; closing takes the 26 off again.
    if (was != findBar->isVisible() && viewed) {
        const juce::Point<double> at =
            canvas->componentPositionToCanvas(viewed, x, show ? y + findBarHeight : y - findBarHeight);
        const t_pt pt = {at.x, at.y};
        canvas->scrollViewportTo(&pt, false);
    }
}

bool PatcherFrameComponent::isFindVisible() const { return findBar && findBar->isVisible(); }

void PatcherFrameComponent::setToolbarVisible(bool visible)
{
    if (!toolbar)
        return;
    toolbar->setVisible(visible);
    resized();
}

bool PatcherFrameComponent::isToolbarVisible() const { return toolbar && toolbar->isVisible(); }

// The height as laid out, which is 0 in full screen even though the toolbar counts as visible.
int PatcherFrameComponent::getCurrentToolbarHeight() const { return isToolbarVisible() ? toolbar->getHeight() : 0; }

void PatcherFrameComponent::setToolbarHeight(int h)
{
    toolbarHeight = h;
    repaint();
}

void PatcherFrameComponent::setResizableCornerComponentVisible(bool visible)
{
    if (resizableCorner)
        resizableCorner->setVisible(visible);
}

bool PatcherFrameComponent::isResizableCornerComponentVisible() const
{
    return resizableCorner && resizableCorner->isVisible();
}

void PatcherFrameComponent::setActive(bool a)
{
    if (a == active)
        return;
    active = a;
    if (toolbar)
        toolbar->setActive(a);
}

void PatcherFrameComponent::invalidateToolbar()
{
    if (toolbar)
        toolbar->updateToolbar();
}

void PatcherFrameComponent::updateObtrusiveErrors()
{
    auto *p = reinterpret_cast<t_jpatcher *>(patcher());
    if (!p || !messageBar)
        return;
    // Both pointers start as null, so when no error is reported the bar gets empty texts and folds
    // away.
    t_object *obj = nullptr;
    const char *text = nullptr;
    jpatcher_get_obtrusiveerror(p, 0, &obj, &text);
    t_symbol *cls = obj ? object_classname(obj) : nullptr;
    messageBar->setMessage(cls ? juce::String::fromUTF8(cls->s_name) : juce::String(),
                           text ? juce::String::fromUTF8(text) : juce::String());
}

void PatcherFrameComponent::notifyLocked()
{
    if (!toolbar)
        return;
    toolbar->setStyle(juce::Toolbar::iconsOnly);
    resized();
}

void PatcherFrameComponent::componentMovedOrResized(juce::Component &c, bool, bool wasResized)
{
    // Moves are ignored, and so are other components; a change of the bar's size alone shifts what
    // lies below it.
    if (&c == messageBar && wasResized)
        resized();
}

// Nothing happens unless the first error has an object and that object has a patcher. An object of
// this patcher is marked in this view; one from elsewhere is shown in its own window, and the
// error goes there with it.
void PatcherFrameComponent::messageBarClicked(MessageBarComponent *)
{
    auto *p = reinterpret_cast<t_jpatcher *>(patcher());
    t_object *obj = nullptr;
    const char *text = nullptr;
    if (!p || jpatcher_get_obtrusiveerror(p, 0, &obj, &text) != 0 || !obj)
        return;
    t_object *home = nullptr;
    if (object_obex_lookup(obj, _common_symbols->s_hash_P, &home) != 0 || !home)
        return;
    if (home == &p->p_ob) {
        t_atom a;
        atom_setobj(&a, obj);
        object_method(view, _common_symbols->s_tinge, kro_word(1), &a, kro_word(1), kro_word(1), kro_word(0));
        return;
    }
    // The object lives in a subpatcher: the message moves to its window.
    const juce::String kept = juce::String::fromUTF8(text ? text : "");
    // The text was copied into kept first, because it belongs to the patcher's error, which the
    // calls below may change. The error is added to the other patcher before it is cleared here.
    object_show(1, &obj);
    jpatcher_error_obtrusive(reinterpret_cast<t_jpatcher *>(home), obj, kept.toRawUTF8());
    jpatcher_clear_obtrusiveerror(p, 0);
}

void PatcherFrameComponent::messageBarClearButtonClicked(MessageBarComponent *)
{
    // The error is cleared in the patcher, not in the bar, whose texts merely mirror it.
    if (auto *p = reinterpret_cast<t_jpatcher *>(patcher()))
        jpatcher_clear_obtrusiveerror(p, 0);
}
