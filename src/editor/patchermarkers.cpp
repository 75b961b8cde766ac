// patchermarkers.cpp - the tinge, the inspector button and the palette
// target (see patchermarkers.h), and the canvas operations that show them;
// the clue of a cord's watchpoint badge. Main thread only.
#include "editor/patchermarkers.h"

#include <unordered_set>

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/patchlinecomponent.h"
#include "kro/class.h"
#include "kro/jclue.h"
#include "kro/jpatcher_accessors.h"
#include "kro/msgdebug.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"

//==============================================================================
// Tinge.

static std::unordered_set<const void *> &live_tinges()
{
    // Addresses are compared without being followed, so isLive can be asked about a tinge that has
    // already deleted itself.
    static std::unordered_set<const void *> s;  // every tinge that exists; main thread
    return s;
}

// The area is the rect grown by 4 on each side: (100, 100, 50, 20) becomes (96, 96, 58, 28).
TingeComponent::TingeComponent(PatcherComponent *c, const t_rect &r)
    : ZoomableComponent(c->getZoomController()), area{r.x - 4, r.y - 4, r.width + 8, r.height + 8}, canvas(c)
{
    setInterceptsMouseClicks(false, false);
    live_tinges().insert(this);
}

TingeComponent::~TingeComponent() { live_tinges().erase(this); }

bool TingeComponent::isLive(const void *t) { return t && live_tinges().count(t) != 0; }

// The tools layer becomes the parent, not the owner: the tinge deletes itself at the end of its
// fade. With stay no timer starts, so it remains until fade() is called.
void TingeComponent::show(bool stay)
{
    canvas->getToolsLayer()->addAndMakeVisible(this);
    updateComponentBounds();
    alpha = 0.5;
    fading = false;
    if (!stay)
        startTimer(1000);
}

void TingeComponent::fade()
{
    fading = true;
    startTimer(100);
}

void TingeComponent::paint(juce::Graphics &g, const juce::AffineTransform &)
{
    const double zoom = getZoomController()->getZoomFactor();
    g.setColour(juce::Colour::fromRGB(183, 255, 83).withAlpha(float(alpha)));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), float(9 * zoom));
}

void TingeComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    x = area.x, y = area.y, w = area.width, h = area.height;
}

// After show() the first tick comes at 1000 ms and switches the timer to 100 ms; fade() sets
// fading beforehand and so skips that wait. From 0.5, steps of 0.05 take about ten ticks, roughly
// a second, to use up the alpha. Nothing may touch the tinge after the delete.
void TingeComponent::timerCallback()
{
    if (!fading) {
        startTimer(100);
        fading = true;
    }
    repaint();
    if (alpha > 0)
        alpha -= 0.05;
    else
        delete this;
}

// The returned pointer can outlive the tinge, which deletes itself, so a caller that keeps it
// should pass it to fadeTinge, which checks that it is live.
juce::Component *PatcherComponent::tinge(const t_rect &r, bool scroll, bool animate, bool stay)
{
    if (scroll)
        scrollViewportToShow(&r, animate);
    auto *t = new TingeComponent(this, r);
    t->show(stay);
    return t;
}

void PatcherComponent::fadeTinge(juce::Component *t)
{
    // A tinge that already faded away is gone: only a live one is touched.
    if (TingeComponent::isLive(t))
        static_cast<TingeComponent *>(t)->fade();
}

//==============================================================================
// Inspector button.

InspectorButtonComponent::InspectorButtonComponent(BoxComponent *box)
    : ZoomableComponent(box->getPatcherComponent()->getZoomController()), boxComponent(box)
{
    setComponentEffect(&shadow);
    setInterceptsMouseClicks(true, true);
    boxComponent->addComponentListener(this);
}

InspectorButtonComponent::~InspectorButtonComponent()
{
    // The box component must still exist here, since the listener is removed from it. The effect
    // is dropped as well because the component holds just a pointer to shadow.
    boxComponent->removeComponentListener(this);
    setComponentEffect(nullptr);
}

// Subtracting 6 centres the 12-unit circle that paint draws; the size of 14 leaves room for its
// one-unit shift when pressed. For a box at y 100, 22 high, y is 100 + 11 - 6 = 105, and the
// circle runs from 105 to 117 around 111.
void InspectorButtonComponent::getBoundsCanvasRelativeForBox(BoxComponent *box, double &x, double &y, double &w,
                                                             double &h)
{
    double bx = 0, by = 0, bw = 0, bh = 0;
    box->getBoundsCanvasRelative(bx, by, bw, bh);
    x = bx + BoxComponent::getMargin() - 9;
    y = by + bh / 2 - 6;
    w = h = 14;
}

// Needs a box but no button, so the spot can be tested before a button exists. The left and top
// edges are inside, the right and bottom outside: with x at 10, 23.9 hits and 24 misses.
bool InspectorButtonComponent::isPointOverButton(BoxComponent *box, juce::Point<double> p)
{
    double x = 0, y = 0, w = 0, h = 0;
    getBoundsCanvasRelativeForBox(box, x, y, w, h);
    return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h;
}

// The answer changes when editing of the box begins or ends, so painting, the clue and the press
// each ask again.
bool InspectorButtonComponent::actionIsObjectList() const
{
    static t_symbol *const s_newobj = gensym("newobj");
    PatcherComponent *canvas = boxComponent->getPatcherComponent();
    return object_classname(boxComponent->getBox()) == s_newobj && canvas->getCurrentEditBox() == boxComponent;
}

void InspectorButtonComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    getBoundsCanvasRelativeForBox(boxComponent, x, y, w, h);
}

void InspectorButtonComponent::componentMovedOrResized(juce::Component &, bool, bool) { updateComponentBounds(); }

void InspectorButtonComponent::paint(juce::Graphics &g, const juce::AffineTransform &transform)
{
    juce::AffineTransform t = transform;
    // The shift is applied before the given transform, so it is scaled together with the drawing.
    if (pressed)
        t = juce::AffineTransform::translation(1, 1).followedBy(transform);
    juce::Path circle;
    circle.addEllipse(0, 0, 12, 12);
    g.setColour(hovered ? buttonColour.darker(0.4f) : buttonColour);
    g.fillPath(circle, t);
    g.setColour(juce::Colours::white);
    if (actionIsObjectList()) {
        juce::Path lines;
        lines.startNewSubPath(3, 4.5f);
        lines.lineTo(9, 4.5f);
        lines.startNewSubPath(3, 7.5f);
        lines.lineTo(9, 7.5f);
        g.strokePath(lines, juce::PathStrokeType(1.0f), t);
        return;
    }
    juce::Graphics::ScopedSaveState saved(g);
    g.addTransform(t);
    g.setFont(juce::Font("Arial", 14.0f, juce::Font::bold));
    g.drawText("i", juce::Rectangle<int>(0, 0, 12, 12), juce::Justification::centred, false);
}

bool InspectorButtonComponent::isMouseOverButton(const juce::MouseEvent &e) const
{
    return e.x >= 0 && e.x < getWidth() && e.y >= 0 && e.y < getHeight();
}

void InspectorButtonComponent::mouseEnter(const juce::MouseEvent &)
{
    hovered = true;
    repaint();
    jclue_writemessage(gensym("jpatcher"), gensym(actionIsObjectList() ? "objectlistbutton" : "inspectorbutton"));
}

void InspectorButtonComponent::mouseExit(const juce::MouseEvent &)
{
    hovered = false;
    repaint();
    jclue_clear();
}

void InspectorButtonComponent::mouseDown(const juce::MouseEvent &e)
{
    pressed = true;
    repaint();
    PatcherComponent *canvas = boxComponent->getPatcherComponent();
    canvas->setSelectedBoxes(0, nullptr);
    // Kept for mouseUp, which sends the message chosen at the press even if the box's editing
    // state has changed since.
    objectListAction = actionIsObjectList();
    if (!objectListAction)
        canvas->mouseDown(e.getEventRelativeTo(boxComponent), boxComponent, 1, 0, false);
}

void InspectorButtonComponent::mouseDrag(const juce::MouseEvent &e)
{
    const bool inside = isMouseOverButton(e);
    if (inside == pressed)
        return;
    pressed = inside;
    repaint();
}

void InspectorButtonComponent::mouseUp(const juce::MouseEvent &e)
{
    static t_symbol *const s_objectlist = gensym("objectlist"), *const s_inspector = gensym("inspector");
    pressed = false;
    repaint();
    if (!isMouseOverButton(e))
        return;
    PatcherComponent *canvas = boxComponent->getPatcherComponent();
    t_object *box = boxComponent->getBox();
    // Canvas, box and choice are held in locals, and no member is used after canvas->mouseUp, so
    // the rest still works if that call removes this button.
    const bool objectList = objectListAction;
    canvas->mouseUp(e.getEventRelativeTo(boxComponent), boxComponent);
    t_atom a;
    atom_setobj(&a, box);
    if (t_object *view = canvas->getPatcherView())
        object_method_typed(view, objectList ? s_objectlist : s_inspector, 1, &a, nullptr);
}

//==============================================================================
// Palette target.

PaletteTargetComponent::PaletteTargetComponent(PatcherComponent *c, int x, int y)
    : ZoomableComponent(c->getZoomController()), canvas(c), targetX(x), targetY(y)
{
    setInterceptsMouseClicks(false, false);
    startTimer(200);
}

PaletteTargetComponent::~PaletteTargetComponent() { stopTimer(); }

void PaletteTargetComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    x = targetX, y = targetY, w = h = targetSize;
}

void PaletteTargetComponent::paint(juce::Graphics &g, const juce::AffineTransform &)
{
    // Component pixels: the strokes keep their widths at every zoom.
    const int w = getWidth(), h = getHeight();
    g.setColour(juce::Colours::red.withAlpha(float(alpha)));
    // The 4-pixel stroke is centred on a rect inset by 2, so it ends at the component's edge: at a
    // width of 40 the rect spans 2 to 38 and the stroke 0 to 40. The dot then spans 17 to 23.
    g.drawRoundedRectangle(2.0f, 2.0f, float(w - 4), float(h - 4), 6.0f, 4.0f);
    g.fillRoundedRectangle(float(w / 2 - 3), float(h / 2 - 3), 6.0f, 6.0f, 2.0f);
}

// The step turns negative above 0.7 and positive below 0.3, and keeps its sign in between, so the
// target pulses by 0.1 every 200 ms.
void PaletteTargetComponent::timerCallback()
{
    alpha += alphaStep;
    if (alpha > 0.7)
        alphaStep = -0.1;
    else if (alpha < 0.3)
        alphaStep = 0.1;
    repaint();
}

void PatcherComponent::showTarget(int x, int y)
{
    hideTarget();
    paletteTarget = new PaletteTargetComponent(this, x, y);
    toolsLayer->addAndMakeVisible(paletteTarget);
    paletteTarget->updateComponentBounds();
}

void PatcherComponent::hideTarget()
{
    delete paletteTarget;
    paletteTarget = nullptr;
}

//==============================================================================
// The inspector button of the canvas.

void PatcherComponent::showInspectorButton(BoxComponent *view)
{
    // The same box keeps its button, with its hover and press state. For another box the old
    // button is deleted first, which also unhooks it from its box.
    if (inspectorButton && inspectorButton->getBoxComponent() == view)
        return;
    deleteInspectorButton();
    inspectorButton = new InspectorButtonComponent(view);
    toolsLayer->addAndMakeVisible(inspectorButton);
    inspectorButton->updateComponentBounds();
}

void PatcherComponent::deleteInspectorButton()
{
    // Must run before the button's box component is destroyed, because the button's destructor
    // still calls it.
    delete inspectorButton;
    inspectorButton = nullptr;
}

//==============================================================================
// A cord's watchpoint badge names what its flags do in the clue window.

void PatchlineBadgeComponent::mouseEnter(const juce::MouseEvent &)
{
    // Flags and trace state are read as the mouse enters, so the text fits that moment.
    jclue_writemessage("patchline_badge", clueName(getFlags(), g_kro_trace.load() != 0));
}

void PatchlineBadgeComponent::mouseExit(const juce::MouseEvent &) { jclue_clear(); }
