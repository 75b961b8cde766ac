// patchersizing.h - helpers for moving and resizing boxes on a canvas: the
// sizing handle of a box, the aspect-ratio rule, and the sizing listener
// that snaps moved or sized boxes to the grid and shows their displacement
// or size in a bubble (or the clue window). Sizing modes: 0 top-left,
// 1 top, 2 top-right, 3 right, 4 bottom-right, 5 bottom, 6 bottom-left,
// 7 left; the scaling tool adds 8, its body. Main thread.
#pragma once
#include "editor/aspectratio.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

#include "editor/patchercomponentlistener.h"
#include "editor/zoomablecomponent.h"
#include "kro/atom.h"
#include "kro/jgraphics.h"

class BoxComponent;
class MyBubbleMessageComponent;
class PatcherComponent;

//==============================================================================
// One handle of a box: in patching mode the single bottom-right one, in
// presentation one of eight on the border. Lives in the canvas's tools
// layer (or right above its box view) and follows the box view.
class BoxSizingComponent : public ZoomableComponent, public juce::ComponentListener {
public:
    BoxSizingComponent(BoxComponent *box, int mode, bool active);
    ~BoxSizingComponent() override;

    static const juce::Identifier PROP_BOXSIZINGCOMPONENT;

    // Handle side in canvas units: 8, never under 2 screen pixels.
    static double getSquareSizeForBox(BoxComponent *box);
    static void getBoundsCanvasRelativeForBox(BoxComponent *box, int mode, double &x, double &y, double &w,
                                              double &h);
    // The canvas point lies in the handle (mode 4 in patching mode).
    static bool isPointOverBox(BoxComponent *box, int mode, juce::Point<double> canvasPoint);
    BoxComponent *getBoxComponent() const { return boxComponent; }
    int getSizingMode() const { return sizingMode; }
    bool isActive() const { return active; }

    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;

private:
    BoxComponent *boxComponent;  // the box view; not owned
    int sizingMode;              // 0 to 7
    bool active;                 // the handle can be dragged

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoxSizingComponent)
};


//==============================================================================
class SizingPatcherComponentListener : public PatcherComponentListener {
public:
    explicit SizingPatcherComponentListener(PatcherComponent *canvas);
    ~SizingPatcherComponentListener() override;

    void freeingPatcherComponent(PatcherComponent *) override { delete this; }
    void mouseDragBoxBegin(PatcherComponent *c) override { makeBubble(c); }
    void mouseDraggedBox(PatcherComponent *c) override;
    void mouseDragBoxEnd(PatcherComponent *) override { freeBubble(); }
    void mouseSizeBoxBegin(PatcherComponent *c) override { makeBubble(c); }
    void mouseSizedBox(PatcherComponent *c) override;
    void mouseSizeBoxEnd(PatcherComponent *) override { freeBubble(); }

    // Moves and resizes the boxes so that the reference box's edges chosen
    // by flags (1 left, 2 top, 4 right, 8 bottom; 16: keep sizes) lie on the
    // grid. Without force only while exactly one of "gridsnap" and Command is on.
    static void snapBoxesToGrid(PatcherComponent *c, kro_int n, const t_atom *boxes, t_object *ref, int flags,
                                bool force);
    // Shows the bubble around a canvas rectangle's screen rectangle grown by 10.
    void showAt(PatcherComponent *c, const t_rect &r, const juce::String &text);
    MyBubbleMessageComponent *getBubble() const { return bubble; }

    // Whether the system font draws the delta sign; tests replace it.
    static std::function<bool()> systemFontHasDelta;
    // A box's "description" for the read-outs; empty when it has none.
    static juce::String describe(t_object *box);

private:
    void makeBubble(PatcherComponent *c);
    void freeBubble();

    MyBubbleMessageComponent *bubble = nullptr;  // deletes itself after deleteMe
    PatcherComponent *canvas;                    // not owned
};
