// patcherscaling.h - the scaling tool of a canvas: a frame around the boxes
// selected when it was made, with eight handles and a body. Dragging the
// body moves the boxes; dragging a handle scales the boxes (with their font
// sizes) or only their spacing, the cords' corners following. Each drag is
// one undoable transaction named "Scale". Lives in the tools layer from its
// command until the selection changes or the command comes again. Main thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "editor/zoomablecomponent.h"
#include "kro/atom.h"
#include "kro/jgraphics.h"

class MyBubbleMessageComponent;
class PatcherComponent;

class BoxScalingComponent : public ZoomableComponent {
public:
    // scaleObjects: true for "scale" (sizes too), false for "scale spacing".
    BoxScalingComponent(PatcherComponent *canvas, bool scaleObjects);
    ~BoxScalingComponent() override;

    bool getScaleMode() const { return scaleObjects; }
    // The handle under component point (x, y): 0 to 7, 8 the body, -1 none.
    int whichSizingRect(int x, int y) const;
    const t_rect &getSpan() const { return span; }
    MyBubbleMessageComponent *getBubble() const { return bubble; }

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    bool hitTest(int x, int y) override;
    void resized() override;
    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;

private:
    void scaleBoxes(double left, double top, double right, double bottom, bool command);
    void initMidpoints();
    void scaleMidpoints(double left, double top, double right, double bottom);
    void freeMidpoints();
    void updateReadout();
    void showScaleAssistanceComponentAt(const juce::String &text);
    void freeScaleAssistanceComponent();

    PatcherComponent *canvas;                        // not owned
    bool scaleObjects;                               // scale sizes too
    kro_int boxCount = 0;                            // kept boxes
    t_atom *boxes = nullptr;                         // owned (sysmem)
    kro_int cordCount = 0;                           // cords with both ends among them
    t_atom *cords = nullptr;                         // owned (sysmem)
    std::vector<kro_int> midpointCounts;             // per cord, atoms of its "midpoints"
    std::vector<std::vector<t_atom>> midpointValues; // per cord, "midpoints" at the drag's start
    kro_int midpointLargest = 0;                     // largest of midpointCounts
    std::vector<t_atom> midpointScratch;             // new midpoint values
    t_rect span{0, 0, 0, 0};                         // the boxes' span now, canvas units
    t_rect startSpan{0, 0, 0, 0};                    // the span at mouse-down
    double spanMargin = 6.0;                         // frame distance, canvas units
    double handleSize = 8.0;                         // handle side, canvas units
    int dragHandle = -1;                             // handle pressed; -1 none
    bool dragStarted = false;                        // the "Scale" transaction was begun
    bool midpointsSaved = false;                     // the cords' corners were saved this drag
    juce::Rectangle<int> handles[9];                 // handles 0-7 and the body 8, span-relative
    bool commandHeld = false;                        // Command during the last drag step
    MyBubbleMessageComponent *bubble = nullptr;      // read-out; deletes itself after deleteMe

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoxScalingComponent)
};
