// patcherholder.cpp - the palette window "jpatcherholder": its object and
// messages, the rounded window, the click screen that asks the palette what
// each click, move and key does, and the count badge.
#include "editor/patcherholder.h"

#include <cstdio>

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/zoomablecomponent.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jbox.h"
#include "kro/jclue.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "platform/display.h"
#include "graphics/jgraphics_internal.h"

using kro_native::as_method;

namespace {

// Checks both that a display is available and that JUCE reports a primary one. Both places that
// call addToDesktop test this first, so without a screen the window object still exists but stays
// off the desktop.
bool can_show() { return display_available() && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(); }

// Shared by the code that measures text and the code that draws it, so widths worked out in
// setValue match what paint puts on screen. It serves the caption as well as the badge.
juce::Font badge_font() { return juce::Font("Arial", 14.0f, juce::Font::bold); }

// Gives mouseMove a caption that is not null when the handler's answer is not a usable symbol. A
// null caption there means that the box is not to be outlined.
t_symbol *none_sym() { return gensym(""); }

}  // namespace

//==============================================================================
// The badge.

PrototypeButtonComponent::PrototypeButtonComponent(BoxComponent *b, PatcherClickScreen *s)
    : ZoomableComponent(b->getZoomController()), boxView(b), screen(s)
{
    setComponentEffect(&shadow);
    b->addComponentListener(this);
}

PrototypeButtonComponent::~PrototypeButtonComponent()
{
    // The box component can be deleted before its badge, in which case the pointer reads null and
    // there is no listener left to take off.
    if (juce::Component *b = boxView.getComponent())
        b->removeComponentListener(this);
}

// Measures the new text before asking for new bounds, because getBoundsCanvasRelative builds the
// badge size from textWidth and textHeight. Without a parent the bounds are left alone, so the
// badge must be added to its parent before this is called.
void PrototypeButtonComponent::setValue(kro_int n)
{
    count = n;
    char text[32];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(n));
    label = text;
    const juce::Font f = badge_font();
    textWidth = f.getStringWidthFloat(label);
    textHeight = f.getHeight();
    if (getParentComponent())
        updateComponentBounds();
    repaint();
}

// Centres the badge across the box and puts its middle on the top edge of the box inside its
// margin. With a box at 100, 50 that is 80 wide, a margin of 5 and text of 16 by 14, the badge is
// 30 by 20 at x = 100 + 5 + 35 - 15 = 125 and y = 50 + 5 - 10 = 45. If the box is gone, its
// rectangle counts as zero.
void PrototypeButtonComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    double bx = 0, by = 0, bw = 0, bh = 0;
    if (auto *b = dynamic_cast<BoxComponent *>(boxView.getComponent()))
        b->getBoundsCanvasRelative(bx, by, bw, bh);
    const double m = BoxComponent::getMargin();
    w = textWidth + 14;
    h = textHeight + 6;
    x = bx + m + (bw - 2 * m) / 2 - w / 2;
    y = by + m - h / 2;
}

void PrototypeButtonComponent::paint(juce::Graphics &g, const juce::AffineTransform &transform)
{
    g.addTransform(transform);
    double x = 0, y = 0, w = 0, h = 0;
    getBoundsCanvasRelative(x, y, w, h);
    // Only the width and height are used for drawing, since painting starts at the badge's own
    // origin. A pressed badge is drawn one unit right and down.
    const float shift = pressed ? 1.0f : 0.0f;
    const juce::Rectangle<float> r(shift, shift, float(w), float(h));
    const juce::Colour fill(juce::uint8(102), juce::uint8(124), juce::uint8(46), juce::uint8(255));
    g.setColour(hover ? fill.darker(0.4f) : fill);
    g.fillEllipse(r);
    g.setColour(juce::Colours::white);
    g.setFont(badge_font());
    g.drawText(label, r, juce::Justification::centred, false);
}

void PrototypeButtonComponent::mouseEnter(const juce::MouseEvent &)
{
    hover = true;
    repaint();
    jclue_writemessage("objectpalette", "protobutton");
}

void PrototypeButtonComponent::mouseExit(const juce::MouseEvent &)
{
    hover = false;
    repaint();
    jclue_clear();
}

void PrototypeButtonComponent::mouseDown(const juce::MouseEvent &)
{
    pressed = true;
    repaint();
}

void PrototypeButtonComponent::mouseUp(const juce::MouseEvent &e)
{
    pressed = false;
    repaint();
    // A press that turned into a drag does not count as a click. The badge is still alive when
    // badgeClicked returns, because that method puts off the deletion.
    if (!e.mouseWasDraggedSinceMouseDown() && screen)
        screen->badgeClicked();
}

// Called when the box moves or changes size, so that the badge stays on its top edge.
void PrototypeButtonComponent::componentMovedOrResized(juce::Component &, bool, bool)
{
    if (getParentComponent())
        updateComponentBounds();
}

//==============================================================================
// Rounded window.

RoundedResizableWindow::RoundedResizableWindow(const juce::String &name, juce::Colour background)
    : juce::ResizableWindow(name, background, false)
{
    // The corners outside the rounded rectangle are left unpainted, which JUCE allows only for a
    // component that is not opaque.
    setOpaque(false);
}

void RoundedResizableWindow::paint(juce::Graphics &g)
{
    g.setColour(windowBackground());
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 15.0f);
    if (!isFullScreen())
        getLookAndFeel().drawResizableWindowBorder(g, getWidth(), getHeight(), getBorderThickness(), *this);
}

void RoundedResizableWindow::resized()
{
    // The base class lays out the resize corner first, so the loop has to come after it to have
    // the last word. In a 400 by 300 window the corner goes to 376, 276 and ends 6 pixels short of
    // the right and bottom edges, inside the rounding.
    juce::ResizableWindow::resized();
    for (juce::Component *c : getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent *>(c))
            c->setBounds(getWidth() - 24, getHeight() - 24, 18, 18);
}

//==============================================================================
// Click screen.

PatcherClickScreen::PatcherClickScreen(JPatcherHolderComponent *w, juce::Component *c, t_object *t, t_object *h,
                                       t_object *v)
    : window(w), content(c), target(t), handler(h), view(v)
{
    // Keyboard focus belongs to the window, which passes its keys on to keyPressed here.
    setWantsKeyboardFocus(false);
    if (c)
        c->addComponentListener(this);
}

PatcherClickScreen::~PatcherClickScreen()
{
    removeBadge();
    if (content)
        content->removeComponentListener(this);
}

// Sends the handler a message with the target, the view and the box, plus one extra atom if given;
// keyaction uses that for the key code. A missing handler, an error or an empty answer all come
// back as the integer 0, so callers need no separate failure path. The box may be null, as when a
// key arrives with nothing tracked.
t_atom PatcherClickScreen::ask(const char *msg, t_object *box, const t_atom *extra)
{
    t_atom rv;
    atom_setlong(&rv, 0);
    if (!handler)
        return rv;
    t_atom av[4];
    atom_setobj(&av[0], target);
    atom_setobj(&av[1], view);
    atom_setobj(&av[2], box);
    kro_int ac = 3;
    if (extra)
        av[ac++] = *extra;
    if (object_method_typed(handler, gensym(msg), ac, av, &rv) != KRO_ERR_NONE || rv.a_type == A_NOTHING)
        atom_setlong(&rv, 0);
    return rv;
}

PrototypeButtonComponent *PatcherClickScreen::getBadge() const
{
    return dynamic_cast<PrototypeButtonComponent *>(badge.getComponent());
}

// Keeps the screen exactly over the canvas, so that it goes on catching the mouse everywhere on
// it. The handler hears of size changes only, not of plain moves.
void PatcherClickScreen::componentMovedOrResized(juce::Component &c, bool, bool wasResized)
{
    setBounds(c.getBounds());
    if (wasResized) {
        t_atom av[2];
        atom_setfloat(&av[0], c.getWidth());
        atom_setfloat(&av[1], c.getHeight());
        t_atom rv;
        if (handler)
            object_method_typed(handler, gensym("resizeaction"), 2, av, &rv);
    }
}

BoxComponent *PatcherClickScreen::boxUnder(const juce::MouseEvent &e)
{
    juce::Component *top = getTopLevelComponent();
    if (!top || !content)
        return nullptr;
    // The screen covers the canvas and would be found by its own hit test, so it is made
    // transparent to the mouse for the length of the lookup. It must be switched back on before
    // returning, or later clicks would go straight to the boxes.
    setInterceptsMouseClicks(false, false);
    juce::Component *c = top->getComponentAt(top->getLocalPoint(this, e.getPosition()));
    setInterceptsMouseClicks(true, true);
    // The hit may be a child deep inside a box, so the search climbs through the parents until it
    // meets a box. It stops at the canvas or the top-level component, which both mean that no box
    // was hit.
    for (; c && c != content.getComponent() && c != top; c = c->getParentComponent())
        if (auto *b = dynamic_cast<BoxComponent *>(c))
            return b;
    return nullptr;
}

// Deletes the badge at once, so it must not run from within one of the badge's own mouse
// callbacks; badgeClicked has its own delayed path for that.
void PatcherClickScreen::removeBadge()
{
    if (juce::Component *b = badge.getComponent()) {
        if (juce::Component *parent = b->getParentComponent())
            parent->removeChildComponent(b);
        delete b;
    }
    badge = nullptr;
}

// Drops all tracking and drag state from the last time the palette was open. The window calls this
// each time it is shown.
void PatcherClickScreen::reset()
{
    trackingBox = nullptr;
    caption = nullptr;
    tracked = nullptr;
    mouseReceiver = nullptr;
    dragging = false;
    removeBadge();
    repaint();
}

// Makes a box the outlined one and gives it a badge if the handler reports a count other than 0.
// The old badge goes first, so there is at most one. A null box just clears the state. Nothing is
// repainted here; callers do that once they have set the caption too.
void PatcherClickScreen::assignTrackingBox(t_object *box)
{
    removeBadge();
    trackingBox = box;
    auto *canvas = dynamic_cast<PatcherComponent *>(content.getComponent());
    BoxComponent *bc = canvas && box ? canvas->boxComponentFromBox(box) : nullptr;
    if (!bc || !bc->getParentComponent())
        return;
    t_atom answer = ask("specialcount", box);
    const kro_int count = atom_getlong(&answer);
    if (count == 0)
        return;
    auto *b = new PrototypeButtonComponent(bc, this);
    // The badge becomes a sibling of the box, and must have this parent before setValue or its
    // bounds would not be computed.
    bc->getParentComponent()->addAndMakeVisible(b);
    b->setValue(count);
    badge = b;
}

void PatcherClickScreen::badgeClicked()
{
    // Kept in a local because the tracking state is cleared before the handler is asked about this
    // box.
    t_object *box = trackingBox;
    trackingBox = nullptr;
    caption = nullptr;
    // The badge is in the middle of its own mouse-up: delete it afterwards.
    if (juce::Component *b = badge.getComponent()) {
        b->setVisible(false);
        juce::Component::SafePointer<juce::Component> gone(b);
        // Runs after the current event is finished. The safe pointer turns null if the badge is
        // deleted by other means in the meantime, which prevents a second delete.
        juce::MessageManager::callAsync([gone] {
            if (juce::Component *c = gone.getComponent()) {
                if (juce::Component *parent = c->getParentComponent())
                    parent->removeChildComponent(c);
                delete c;
            }
        });
    }
    // Forgetting the badge now keeps a removeBadge call made during the question below from
    // deleting it too early.
    badge = nullptr;
    t_atom answer = ask("specialclick", box);
    if (atom_getlong(&answer))
        repaint();
}

// Closes the palette after the handler answered 1 to a click, double click or key. The handler is
// told first, then the view is made invisible, then the window is hidden if that has not already
// happened, and last the target mark is taken away.
void PatcherClickScreen::closeByAction()
{
    if (handler)
        object_method(handler, gensym("invisaction"));
    patcherview_set_visible(view, 0);
    if (window->isVisible())
        window->hide();
    if (target)
        patcherview_showtarget(target, 0, 0, 0);
}

// A press beside the boxes starts moving the window. On a box the handler decides: 1 closes the
// palette, -1 passes the press to the box, and other answers swallow it.
void PatcherClickScreen::mouseDown(const juce::MouseEvent &e)
{
    dragging = false;
    BoxComponent *b = boxUnder(e);
    if (!b) {
        if (!window->hasKeyboardFocus(true) && window->isOnDesktop())
            window->grabKeyboardFocus();
        dragging = true;
        dragger.startDraggingComponent(window, e.getEventRelativeTo(window));
        return;
    }
    const t_atom rv = ask("clickaction", b->getBox());
    // Answers of other types are read as 0, so neither closing nor forwarding happens.
    const kro_int answer = rv.a_type == A_LONG ? rv.a_w.w_long : 0;
    if (answer == 1) {
        closeByAction();
    } else if (answer == -1) {
        b->mouseDown(e.getEventRelativeTo(b));
        // Remembering the box sends the following drag and release to it as well, even if the
        // pointer leaves its bounds.
        mouseReceiver = b;
        if (!window->hasKeyboardFocus(true) && window->isOnDesktop())
            window->grabKeyboardFocus();
    }
}

void PatcherClickScreen::mouseDrag(const juce::MouseEvent &e)
{
    if (BoxComponent *r = mouseReceiver.getComponent()) {
        r->mouseDrag(e.getEventRelativeTo(r));
        setMouseCursor(r->getMouseCursor());
    } else if (dragging) {
        dragger.dragComponent(window, e.getEventRelativeTo(window), nullptr);
    }
}

void PatcherClickScreen::mouseUp(const juce::MouseEvent &e)
{
    dragging = false;
    if (BoxComponent *r = mouseReceiver.getComponent())
        r->mouseUp(e.getEventRelativeTo(r));
    mouseReceiver = nullptr;
}

void PatcherClickScreen::mouseDoubleClick(const juce::MouseEvent &e)
{
    BoxComponent *b = boxUnder(e);
    if (!b) {
        if (!window->hasKeyboardFocus(true) && window->isOnDesktop())
            window->grabKeyboardFocus();
        return;
    }
    // The answers mean the same as for a single press: 1 closes, -1 forwards to the box.
    const t_atom rv = ask("doubleclickaction", b->getBox());
    const kro_int answer = rv.a_type == A_LONG ? rv.a_w.w_long : 0;
    if (answer == 1) {
        closeByAction();
    } else if (answer == -1) {
        b->mouseDoubleClick(e.getEventRelativeTo(b));
        mouseReceiver = b;
        if (!window->hasKeyboardFocus(true) && window->isOnDesktop())
            window->grabKeyboardFocus();
    }
}

void PatcherClickScreen::mouseMove(const juce::MouseEvent &e)
{
    // Mouse moves are ignored for 100 ms after a key, so that a small movement does not undo a
    // selection made from the keyboard. After a key at 5000, a move at 5060 is dropped and one at
    // 5100 is handled.
    if (keyTimeSet && juce::Time::getMillisecondCounter() - lastKeyTime < 100)
        return;
    BoxComponent *b = boxUnder(e);
    t_symbol *newCaption = nullptr;
    bool track = false;
    if (b) {
        const t_atom rv = ask("trackaction", b->getBox());
        newCaption = rv.a_type == A_SYM && rv.a_w.w_sym ? rv.a_w.w_sym : none_sym();
        // With this answer the box follows the mouse itself. The null caption makes next null
        // further down, so such a box gets neither outline nor badge.
        if (newCaption == gensym("__track__")) {
            b->mouseMove(e.getEventRelativeTo(b));
            newCaption = nullptr;
            track = true;
        }
        setMouseCursor(b->getMouseCursor());
    } else {
        setMouseCursor(juce::MouseCursor::NormalCursor);
    }
    // A box that was receiving moves must be told when the pointer leaves it, since the screen
    // hides real exit events from it.
    if (BoxComponent *t = tracked.getComponent(); t && t != b) {
        t->mouseExit(e.getEventRelativeTo(t));
        tracked = nullptr;
        jclue_clear();
    }
    if (track)
        tracked = b;
    caption = newCaption;
    t_object *next = b && caption ? b->getBox() : nullptr;
    // Comparing first keeps the badge from being rebuilt, and the handler from being asked for the
    // count, on every move within the same box.
    if (next != trackingBox) {
        assignTrackingBox(next);
        repaint();
    }
}

// Asks the handler what a key does. The integer 1 closes the palette, an object becomes the
// tracked box, and other answers leave the key unhandled. Returning true means the key was used
// up.
bool PatcherClickScreen::keyPressed(const juce::KeyPress &key)
{
    lastKeyTime = juce::Time::getMillisecondCounter();
    keyTimeSet = true;
    const bool tab = key.getKeyCode() == juce::KeyPress::tabKey;
    if (tab)
        removeBadge();
    kro_int code = key.getKeyCode();
    const juce::juce_wchar ch = key.getTextCharacter();
    // Printable characters are sent as typed and other keys by key code. Shift with the A key
    // gives 65, while tab, whose character is 9, keeps its key code.
    if (ch >= 32 && ch != 127)
        code = kro_int(ch);
    t_atom k;
    atom_setlong(&k, code);
    const t_atom rv = ask("keyaction", trackingBox, &k);
    if (rv.a_type == A_LONG) {
        if (rv.a_w.w_long == 1) {
            closeByAction();
            return true;
        }
        // Reached when tab leads to no box, including when the question failed, since ask then
        // gives 0. The outline and caption go, as the badge already has.
        if (tab) {
            trackingBox = nullptr;
            caption = nullptr;
            tracked = nullptr;
            repaint();
        }
        return false;
    }
    if (rv.a_type == A_OBJ && rv.a_w.w_obj) {
        if (rv.a_w.w_obj != trackingBox) {
            assignTrackingBox(rv.a_w.w_obj);
            tracked = nullptr;
            // The caption is asked for separately because the key answer carries only the box,
            // whereas trackaction gives mouseMove the caption directly.
            const t_atom c = ask("caption", trackingBox);
            caption = c.a_type == A_SYM && c.a_w.w_sym ? c.a_w.w_sym : nullptr;
            repaint();
        }
        return true;
    }
    return false;
}

void PatcherClickScreen::paint(juce::Graphics &g)
{
    if (!trackingBox)
        return;
    // The patching rectangle is the fallback when no component for the box can be found. Otherwise
    // the component's real area is used, less its margin scaled by the zoom: a margin of 5 at zoom
    // 2 takes off 10 pixels per side.
    t_rect pr{0, 0, 0, 0};
    jbox_get_patching_rect(trackingBox, &pr);
    juce::Rectangle<float> r(float(pr.x), float(pr.y), float(pr.width), float(pr.height));
    auto *canvas = dynamic_cast<PatcherComponent *>(content.getComponent());
    if (BoxComponent *bc = canvas ? canvas->boxComponentFromBox(trackingBox) : nullptr) {
        const float m = float(BoxComponent::getMargin() * canvas->getZoomFactor());
        r = getLocalArea(bc, bc->getLocalBounds()).toFloat().reduced(m);
    }
    r = r.expanded(4.0f);
    g.setColour(juce::Colours::white);
    g.drawRoundedRectangle(r, 4.0f, 2.0f);
    if (!caption)
        return;
    const juce::Font f = badge_font();
    const juce::String text = juce::String::fromUTF8(caption->s_name);
    const float tw = f.getStringWidthFloat(text);
    // The label hangs 2 pixels below the outline. With the centre at 200, the bottom at 100 and
    // text 60 wide, it starts at 167, 102 and is 70 wide, and the text begins at 172.
    const juce::Rectangle<float> label(r.getCentreX() - tw / 2 - 3, r.getBottom() + 2, tw + 10, f.getHeight() + 3);
    g.setColour(juce::Colours::black.withAlpha(0.75f));
    g.fillRoundedRectangle(label, 4.0f);
    g.setColour(juce::Colours::white);
    g.setFont(f);
    g.drawText(text, juce::Rectangle<float>(label.getX() + 5, label.getY() + 2, tw + 4, f.getHeight()),
               juce::Justification::centredLeft, false);
}

//==============================================================================
// The window.

JPatcherHolderComponent::JPatcherHolderComponent(t_object *v, t_object *t, t_object *h)
    : RoundedResizableWindow("PatcherHolder", juce::Colours::white.withAlpha(0.4f)), view(v), target(t), handler(h)
{
    setName("PatcherHolder");
    juce::Component *canvas = nullptr;
    // The view fills in its canvas. If it supplies none the pointer stays null, and the window is
    // built without content.
    object_method(view, gensym("patchercomponent"), &canvas);
    clickScreen = std::make_unique<PatcherClickScreen>(this, canvas, target, handler, view);
    // The view keeps ownership of the canvas, so the window must not delete it.
    if (canvas)
        setContentNonOwned(canvas, false);
    // Added after the canvas so that it lies on top of it. The call names juce::Component because
    // ResizableWindow discourages adding children through its own version.
    juce::Component::addAndMakeVisible(clickScreen.get());
    if (canvas)
        clickScreen->setBounds(canvas->getBounds());
    setAlwaysOnTop(true);
    setWantsKeyboardFocus(true);
    if (can_show())
        addToDesktop(getDesktopWindowStyleFlags());

    kro_int options = 0;
    if (handler) {
        t_atom rv;
        if (object_method_typed(handler, gensym("holderoptions"), 0, nullptr, &rv) == KRO_ERR_NONE &&
            rv.a_type == A_LONG)
            options = rv.a_w.w_long;
    }
    // The options are bit flags. Bit 1 makes the window resizable by its corner and bit 4 gives it
    // its own constrainer, so 5 asks for both.
    if (options & 1)
        setResizable(true, true);
    // The -1 in the first place means no limits, and it stays there if the handler has no
    // resizelimits method.
    double limits[4] = {-1, 0, 0, 0};
    if (handler && object_getmethod(handler, gensym("resizelimits")))
        object_method(handler, gensym("resizelimits"), &limits[0], &limits[1], &limits[2], &limits[3]);
    if (options & 4) {
        constrainer = std::make_unique<juce::ComponentBoundsConstrainer>();
        setConstrainer(constrainer.get());
    }
    if (limits[0] != -1) {
        const int l[4] = {int(limits[0]), int(limits[1]), int(limits[2]), int(limits[3])};
        // Limits must go to the constrainer in use, because setResizeLimits works on the window's
        // default one.
        if (constrainer)
            constrainer->setSizeLimits(l[0], l[1], l[2], l[3]);
        else
            setResizeLimits(l[0], l[1], l[2], l[3]);
    }
}

JPatcherHolderComponent::~JPatcherHolderComponent()
{
    if (isCurrentlyModal(false))
        exitModalState(0);
    // The click screen listens to the canvas and may have a badge among its children, so it is
    // destroyed while the canvas is still attached.
    clickScreen.reset();
    // The canvas is the view's: take it out without deleting it.
    clearContentComponent();
}

int JPatcherHolderComponent::getDesktopWindowStyleFlags() const
{
    return RoundedResizableWindow::getDesktopWindowStyleFlags() &
           ~(juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow);
}

juce::Colour JPatcherHolderComponent::windowBackground()
{
    t_object *patcher = view ? patcherview_get_patcher(view) : nullptr;
    if (!patcher)
        return juce::Colours::black.withAlpha(0.5f);
    t_jrgba c{0, 0, 0, 0.5};
    jpatcher_get_bgcolor(patcher, &c);
    return juce_color_from_jrgba(c);
}

void JPatcherHolderComponent::show()
{
    setVisible(true);
    if (can_show())
        addToDesktop(getDesktopWindowStyleFlags());
    if (isOnDesktop())
        grabKeyboardFocus();
    // Clears what was tracked in the last session before the window starts taking input again.
    if (clickScreen)
        clickScreen->reset();
    enterModalState(isOnDesktop());
}

void JPatcherHolderComponent::hide()
{
    // Guards against re-entry. Making the view invisible can come back here through the invis
    // message, and removing the window can cost it the focus; checkFocus also honours this flag.
    if (hiding)
        return;
    hiding = true;
    if (isCurrentlyModal(false))
        exitModalState(0);
    if (view && patcherview_get_visible(view))
        patcherview_set_visible(view, 0);
    setVisible(false);
    if (isOnDesktop())
        removeFromDesktop();
    hiding = false;
}

// The common way out for lost focus and for clicks elsewhere. The flag decides whether the handler
// gets invisaction; the target mark is removed in both cases.
void JPatcherHolderComponent::closeWindow(bool tellHandler)
{
    if (isCurrentlyModal(false))
        exitModalState(0);
    if (tellHandler && handler)
        object_method(handler, gensym("invisaction"));
    hide();
    if (target)
        patcherview_showtarget(target, 0, 0, 0);
}

// Screen rectangle of the content without the window border. With a border of 4, bounds of 100,
// 100, 308, 208 give 104, 104, 300, 200.
t_rect JPatcherHolderComponent::getContentRect()
{
    const juce::BorderSize<int> b = getContentComponentBorder();
    const juce::Rectangle<int> r = getBounds();
    return t_rect{double(r.getX() + b.getLeft()), double(r.getY() + b.getTop()),
                  double(r.getWidth() - b.getLeftAndRight()), double(r.getHeight() - b.getTopAndBottom())};
}

// The inverse of getContentRect, with fractions cut off. A constrainer, if there is one, also
// takes the shape as its fixed ratio, such as 1.5 for 300 by 200; the height test avoids dividing
// by zero.
void JPatcherHolderComponent::setContentRect(const t_rect &r)
{
    const juce::Rectangle<int> inner(int(r.x), int(r.y), int(r.width), int(r.height));
    setBounds(getContentComponentBorder().addedTo(inner));
    if (constrainer && r.height > 0)
        constrainer->setFixedAspectRatio(r.width / r.height);
}

bool JPatcherHolderComponent::keyPressed(const juce::KeyPress &key)
{
    return clickScreen && clickScreen->keyPressed(key);
}

void JPatcherHolderComponent::focusGained(FocusChangeType) {}

void JPatcherHolderComponent::focusLost(FocusChangeType) { checkFocus(); }

void JPatcherHolderComponent::focusOfChildComponentChanged(FocusChangeType) { checkFocus(); }

// Closes the palette when focus has gone outside it. Focus moving between the window and its
// children does not count, nor does a loss caused by hiding or closing that is already under way.
void JPatcherHolderComponent::checkFocus()
{
    if (closing || hiding || !isVisible() || !isOnDesktop() || hasKeyboardFocus(true))
        return;
    closeWindow(true);
}

void JPatcherHolderComponent::inputAttemptWhenModal()
{
    // While this is set, focus lost during the close cannot start a second one through checkFocus,
    // which would send the handler invisaction after all.
    closing = true;
    closeWindow(false);
    closing = false;
}

//==============================================================================
// The holder object.

namespace {

t_class *s_patcherholder_class = nullptr;  // "jpatcherholder" in "nobox"; made once

bool holds_object(const t_atom &a) { return a.a_type == A_OBJ && a.a_w.w_obj; }

// Needs three objects in this order: view, target and handler. With fewer, or with a null among
// them, no object is made. The window starts out with the view's own rectangle as its content
// area.
void *jholder_new(t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 3 || !av || !holds_object(av[0]) || !holds_object(av[1]) || !holds_object(av[2]))
        return nullptr;
    auto *x = static_cast<t_jpatcherholder *>(object_alloc(s_patcherholder_class));
    if (!x)
        return nullptr;
    x->view = av[0].a_w.w_obj;
    x->target = av[1].a_w.w_obj;
    x->window = new JPatcherHolderComponent(x->view, x->target, av[2].a_w.w_obj);
    t_rect r{0, 0, 0, 0};
    patcherview_get_rect(x->view, &r);
    x->window->setContentRect(r);
    return x;
}

void jholder_free(t_jpatcherholder *x)
{
    // The holder owns its window, but not the view, target or handler.
    delete x->window;
    x->window = nullptr;
}

void jholder_vis(t_jpatcherholder *x)
{
    if (x->window)
        x->window->show();
}

void jholder_invis(t_jpatcherholder *x)
{
    if (x->window)
        x->window->hide();
}

void holder_settitle(t_jpatcherholder *) {}

// Returns 1 only if the rectangle was written, and 0 leaves it untouched.
kro_int jholder_getrect(t_jpatcherholder *x, t_rect *r)
{
    if (!x->window || !r)
        return 0;
    *r = x->window->getContentRect();
    return 1;
}

void holder_setrect(t_jpatcherholder *x, t_rect *r)
{
    if (x->window && r)
        x->window->setContentRect(*r);
}

void holder_getdefaultfocuscomponent(t_jpatcherholder *x, juce::Component **out)
{
    if (out && x->window)
        *out = x->window;
}

kro_int holder_paintsbackground(t_jpatcherholder *) { return 1; }

}  // namespace

void jpatcherholder_initclass(void)
{
    // Repeated calls must not register the class twice.
    if (s_patcherholder_class)
        return;
    t_class *c = class_new("jpatcherholder", as_method(jholder_new), as_method(jholder_free),
                           kro_int(sizeof(t_jpatcherholder)), nullptr, A_GIMME, 0);
    class_addmethod(c, as_method(jholder_vis), "vis", A_CANT, 0);
    class_addmethod(c, as_method(jholder_invis), "invis", A_CANT, 0);
    class_addmethod(c, as_method(holder_settitle), "settitle", A_CANT, 0);
    class_addmethod(c, as_method(jholder_getrect), "getrect", A_CANT, 0);
    class_addmethod(c, as_method(holder_setrect), "setrect", A_CANT, 0);
    class_addmethod(c, as_method(holder_getdefaultfocuscomponent), "getdefaultfocuscomponent", A_CANT, 0);
    class_addmethod(c, as_method(holder_paintsbackground), "paintsbackground", A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_patcherholder_class = c;
}

// Shows or hides the target mark on a view's canvas. The coordinates matter only when the flag is
// set, so the closing code here passes zeros. A view without a canvas is left alone.
void patcherview_showtarget(t_object *view, kro_int flag, kro_int x, kro_int y)
{
    PatcherComponent *canvas = nullptr;
    object_method(view, gensym("patchercomponent"), &canvas);
    if (!canvas)
        return;
    if (flag)
        canvas->showTarget(int(x), int(y));
    else
        canvas->hideTarget();
}
