// zoomablecomponent.cpp - the zoom controller and the zoomable and
// selectable component bases (see zoomablecomponent.h). Main thread.
#include "editor/zoomablecomponent.h"

#include <algorithm>
#include <cmath>

#include "graphics/drawlimits.h"

#include "editor/patchercomponent.h"

//==============================================================================
ZoomController::ZoomController(juce::Component *root, juce::Component *world, int ox, int oy)
    : rootComponent(root), worldComponent(world), originX(ox), originY(oy)
{
}

int ZoomController::roundHalfUp(double v) { return drawlimits_pixel(v); }

// The factor and transforms must be set before the walk, as each component computes its new bounds
// from them. The factor must not be zero, because worldToCanvas divides by it.
void ZoomController::ZoomTo(double factor)
{
    zoomFactor = factor;
    transformForPaint = juce::AffineTransform::scale(static_cast<float>(factor));
    inverseTransform = transformForPaint.inverted();
    notifyZoom(rootComponent);
}

// Visits a parent before its children, since a child's bounds are worked out relative to its
// parent's position. Components that are not zoomable are passed through, so zoomable ones nested
// inside them are still reached.
void ZoomController::notifyZoom(juce::Component *c)
{
    if (!c)
        return;
    if (auto *z = dynamic_cast<ZoomableComponent *>(c))
        z->updateComponentBounds();
    for (int i = c->getNumChildComponents() - 1; i >= 0; i--)
        notifyZoom(c->getChildComponent(i));
}

void ZoomController::getOffset(int *x, int *y) const
{
    if (x)
        *x = originX;
    if (y)
        *y = originY;
}

// Scales first, then adds the origin in unscaled pixels: at zoom 2 with origin 10, canvas 5
// becomes world 20.
juce::Point<int> ZoomController::canvasToWorld(double x, double y) const
{
    return {roundHalfUp(x * zoomFactor) + originX, roundHalfUp(y * zoomFactor) + originY};
}

// The result is not rounded: at zoom 2 with origin 10, world 21 gives canvas 5.5.
juce::Point<double> ZoomController::worldToCanvas(int wx, int wy) const
{
    return {(wx - originX) / zoomFactor, (wy - originY) / zoomFactor};
}

// With no component, no world component, or the world itself, the world position is returned
// unchanged.
juce::Point<int> ZoomController::canvasToComponentPosition(const juce::Component *c, double x, double y) const
{
    juce::Point<int> w = canvasToWorld(x, y);
    if (!c || !worldComponent || c == worldComponent)
        return w;
    return c->getLocalPoint(worldComponent, w);
}

juce::Point<double> ZoomController::componentPositionToCanvas(const juce::Component *c, int x, int y) const
{
    juce::Point<int> w{x, y};
    if (c && worldComponent && c != worldComponent)
        w = worldComponent->getLocalPoint(c, w);
    return worldToCanvas(w.x, w.y);
}

//==============================================================================
ZoomableComponent::ZoomableComponent(ZoomController *zoom) : zoomController(zoom)
{
    getProperties().set("ZoomableComponent", true);
}

// Children still attached are deleted here, so they must be on the heap and owned by nobody else.
// Members of derived classes are gone by now, and a component leaves its parent when destroyed.
ZoomableComponent::~ZoomableComponent() { deleteAllChildren(); }

void ZoomableComponent::paint(juce::Graphics &, const juce::AffineTransform &) {}
void ZoomableComponent::paintOverChildren(juce::Graphics &, const juce::AffineTransform &) {}

// The toolkit's paint call is forwarded with the current zoom, so derived classes override the
// two-argument form. The controller must not be null.
void ZoomableComponent::paint(juce::Graphics &g) { paint(g, zoomController->getTransformForPaint()); }

void ZoomableComponent::paintOverChildren(juce::Graphics &g)
{
    paintOverChildren(g, zoomController->getTransformForPaint());
}

// Converts both corners instead of scaling the size, so two components that share a canvas edge
// also get the same pixel edge, whatever the rounding.
void ZoomableComponent::updateComponentBounds()
{
    juce::Component *parent = getParentComponent();
    jassert(parent != nullptr);
    if (!parent)
        return;
    double x = 0, y = 0, w = 0, h = 0;
    getBoundsCanvasRelative(x, y, w, h);
    juce::Point<int> tl = zoomController->canvasToComponentPosition(parent, x, y);
    juce::Point<int> br = zoomController->canvasToComponentPosition(parent, x + w, y + h);
    // A box's own rectangle may be any size; it is drawn no larger than the
    // drawing layer draws.
    juce::Rectangle<int> r{tl.x, tl.y, std::min(br.x - tl.x, DRAWLIMITS_MAXSIDE), std::min(br.y - tl.y, DRAWLIMITS_MAXSIDE)};
    // The toolkit's animator shows what it moves, so a hidden view (a box
    // outside the presentation) is placed without gliding.
    const int ms = zoomController->getAnimationDuration();
    if (ms > 0 && isVisible()) {
        zoomController->getComponentAnimator().animateComponent(this, r, 1.0f, ms, false, 1.0, 1.0);
    } else {
        // A glide still running would go on moving the hidden component towards its old target, so
        // it is stopped where it is before the new bounds are set.
        if (!isVisible())
            zoomController->getComponentAnimator().cancelAnimation(this, false);
        setBounds(r);
    }
}

//==============================================================================
SelectableComponent::SelectableComponent(PatcherComponent *canvas) : ZoomableComponent(canvas->getZoomController())
{
    getProperties().set(PatcherComponent::PROP_SELECTED, false);
}

// The selection lives in the component's property set, and a missing property counts as not
// selected.
bool SelectableComponent::isSelected() const
{
    const juce::var *v = getProperties().getVarPointer(PatcherComponent::PROP_SELECTED);
    return v && static_cast<bool>(*v);
}
