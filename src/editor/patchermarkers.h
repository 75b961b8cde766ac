// patchermarkers.h - three small components that mark places on a canvas,
// all in its tools layer and placed from canvas coordinates: the tinge (a
// soft green highlight that fades away), the inspector button at the left
// edge of a box under the mouse, and the palette target (a pulsing red mark
// where an object from the object palette will go). Main thread.
//
// A tinge deletes itself when its fade ends and the canvas keeps no pointer
// to it; callers that keep one pass it back through `TingeComponent::isLive`
// (the canvas's `fadeTinge` does), so a tinge that is gone is never touched.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/zoomablecomponent.h"
#include "shell/lookandfeel.h"
#include "kro/jgraphics.h"

class BoxComponent;
class PatcherComponent;

//==============================================================================
class TingeComponent : public ZoomableComponent, public juce::Timer {
public:
    // Over canvas rectangle r, widened by 4 on every side.
    TingeComponent(PatcherComponent *canvas, const t_rect &r);
    ~TingeComponent() override;

    // Added visible to the tools layer and placed; alpha 0.5; unless stay,
    // the fade starts by itself after 1 s.
    void show(bool stay);
    // Starts the fade: -0.05 every 100 ms, then the tinge deletes itself.
    void fade();

    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void timerCallback() override;

    double getAlpha() const { return alpha; }
    bool isFading() const { return fading; }
    // Whether t is a tinge that still exists (t is never dereferenced).
    static bool isLive(const void *t);

private:
    t_rect area;              // canvas rectangle (the given one widened by 4)
    double alpha = 0.5;       // current opacity
    bool fading = false;      // the 100 ms steps have begun
    PatcherComponent *canvas; // not owned

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TingeComponent)
};

//==============================================================================
class InspectorButtonComponent : public ZoomableComponent, public juce::ComponentListener {
public:
    explicit InspectorButtonComponent(BoxComponent *box);
    ~InspectorButtonComponent() override;

    // The button's canvas rectangle for a box: 14 x 14 at its left edge.
    static void getBoundsCanvasRelativeForBox(BoxComponent *box, double &x, double &y, double &w, double &h);
    // Canvas point inside that rectangle (left and top inclusive).
    static bool isPointOverButton(BoxComponent *box, juce::Point<double> canvasPoint);
    BoxComponent *getBoxComponent() const { return boxComponent; }
    // The box is an object box whose text is being edited.
    bool actionIsObjectList() const;
    bool isHovered() const { return hovered; }
    bool isPressed() const { return pressed; }

    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;

private:
    bool isMouseOverButton(const juce::MouseEvent &e) const;

    juce::Colour buttonColour{juce::Colour::fromRGB(103, 206, 241)};  // the circle
    BoxComponent *boxComponent;                                        // the box view; not owned
    bool hovered = false;                                              // the mouse is over it
    bool pressed = false;                                              // pressed, mouse inside
    bool objectListAction = false;                                     // decided at mouse-down
    // Set as the effect.
    KroDropShadowEffect shadow{juce::DropShadow(juce::Colours::black.withAlpha(0.6f), 2, {})};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InspectorButtonComponent)
};

//==============================================================================
class PaletteTargetComponent : public ZoomableComponent, public juce::Timer {
public:
    // At canvas point (x, y), its top-left; the 200 ms pulse starts at once.
    PaletteTargetComponent(PatcherComponent *canvas, int x, int y);
    ~PaletteTargetComponent() override;

    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void timerCallback() override;
    double getAlpha() const { return alpha; }

private:
    PatcherComponent *canvas;  // not owned
    int targetSize = 20;       // canvas units
    int targetX, targetY;      // canvas position of the top-left
    double alpha = 0.2;        // current opacity
    double alphaStep = 0.1;    // added each tick

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PaletteTargetComponent)
};
