// patchlinecomponent.h - the view of one patch cord in one patcher view: a
// selectable component at the cord's bounds that takes no clicks itself;
// the canvas asks it `hitTest` and `intersects`, the cord model paints it
// ("paint" with the view's drawing context set, in absolute canvas units),
// and a 250 ms timer steps the pulse while the cord pulsates. Main thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/zoomablecomponent.h"

class PatcherComponent;

class PatchlineComponent : public SelectableComponent, private juce::Timer {
public:
    PatchlineComponent(PatcherComponent *canvas, t_object *cord);
    ~PatchlineComponent() override;

    t_object *getObject() override { return cord; }
    t_symbol *getType() override;
    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;

    void notify_linechanged();
    void updatePulsation();
    // Side of the square tested around a point: zoom x 3, truncated, at least 1.
    static int hitTolerance(double zoom);
    // The cord under view pixel (x, y), with the canvas's tolerance.
    bool hitTest(int x, int y, int *segment);
    // The cord crosses a rectangle of world pixels (the parent's).
    bool intersects(juce::Rectangle<int> r, int *segment);
    // One pulse step (the timer's callback).
    void timerCallback() override;
    bool isPulsing() const { return isTimerRunning(); }
    int getPaintCount() const { return paintCount; }
    void resetPaintCount() { paintCount = 0; }

private:
    PatcherComponent *canvas;  // not owned
    t_object *cord;            // the model cord; not owned
    int paintCount = 0;        // "paint" messages sent (what the cord cache saves)
};
