// zoomablecomponent.h - components placed by canvas coordinates: the zoom
// controller of a canvas (zoom factor, world origin, the conversions between
// canvas, world and component coordinates), the base of every component the
// canvas places from a canvas rectangle, and the base of the two kinds the
// canvas can select (box views and cord views).
//
// Canvas coordinates are the model's unzoomed doubles; world coordinates are
// integer pixels of the canvas's world component: round(canvas x zoom) +
// origin, halves rounded up (floor(v + 0.5)), never to even. Main thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/object.h"

class PatcherComponent;

//==============================================================================
// Zoom state and coordinate conversion of one canvas; owned by the canvas.
class ZoomController {
public:
    // root: the canvas, walked after a zoom change; world: its world
    // component; (ox, oy): world position of canvas (0, 0). Neither owned.
    ZoomController(juce::Component *root, juce::Component *world, int ox, int oy);

    // Sets the factor (used unchanged) and re-places every zoomable component under the root.
    void ZoomTo(double factor);
    // Re-places c when it is zoomable, then its children from the last to the first.
    void notifyZoom(juce::Component *c);

    void getOffset(int *x, int *y) const;
    double getZoomFactor() const { return zoomFactor; }
    const juce::AffineTransform &getTransformForPaint() const { return transformForPaint; }
    juce::ComponentAnimator &getComponentAnimator() { return componentAnimator; }
    int getAnimationDuration() const { return animationDuration; }
    void setAnimationDuration(int ms) { animationDuration = ms; }
    juce::Component *getWorldComponent() const { return worldComponent; }

    juce::Point<int> canvasToWorld(double x, double y) const;
    juce::Point<double> worldToCanvas(int wx, int wy) const;
    juce::Point<int> canvasToComponentPosition(const juce::Component *c, double x, double y) const;
    juce::Point<double> componentPositionToCanvas(const juce::Component *c, int x, int y) const;

    // floor(v + 0.5): canvas-to-pixel rounding of the editor view.
    static int roundHalfUp(double v);

private:
    juce::Component *rootComponent;   // the canvas; not owned
    juce::Component *worldComponent;  // the world component; not owned
    double zoomFactor = 1.0;          // current zoom
    juce::AffineTransform transformForPaint;  // scale by the zoom
    juce::AffineTransform inverseTransform;   // its inverse
    int originX, originY;             // world position of canvas (0, 0)
    juce::ComponentAnimator componentAnimator;  // moves components while a duration is set
    int animationDuration = 0;        // ms; 0 places at once

    JUCE_DECLARE_NON_COPYABLE(ZoomController)
};

//==============================================================================
// A component whose place is a canvas rectangle; it paints through the
// controller's paint transform and owns its children.
class ZoomableComponent : public juce::Component {
public:
    explicit ZoomableComponent(ZoomController *zoom);
    ~ZoomableComponent() override;

    virtual void paint(juce::Graphics &g, const juce::AffineTransform &transform);
    virtual void paintOverChildren(juce::Graphics &g, const juce::AffineTransform &transform);
    // The component's rectangle in canvas coordinates.
    virtual void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) = 0;

    void paint(juce::Graphics &g) override;
    void paintOverChildren(juce::Graphics &g) override;

    ZoomController *getZoomController() const { return zoomController; }
    // Places the component from its canvas rectangle, corners rounded
    // separately; needs a parent.
    void updateComponentBounds();

private:
    ZoomController *zoomController;  // shared by the canvas's components; not owned
};

//==============================================================================
// A box view or cord view: something the canvas's selection sets hold.
class SelectableComponent : public ZoomableComponent {
public:
    explicit SelectableComponent(PatcherComponent *canvas);

    virtual t_object *getObject() = 0;
    virtual t_symbol *getType() = 0;
    virtual bool canSelect() { return true; }
    virtual void selectionStatusChanged(bool selected) { juce::ignoreUnused(selected); }

    // The component property "selected"; false when absent.
    bool isSelected() const;
};
