// textfieldcomponent.h - the text area of a box with a text field: while
// not editing, the text field object paints the text itself through it
// ("paint" with the view's drawing context set). Editing is not built here.
// A zoomable child of the box view. Main thread.
#pragma once

#include "editor/zoomablecomponent.h"

class BoxComponent;

class TextfieldComponent : public ZoomableComponent {
public:
    explicit TextfieldComponent(BoxComponent *boxView);

    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    bool isEditing() const { return false; }
    // Takes clicks when the field has "editonclick" and the canvas is locked.
    void updateMouseInterception();
    void somethingChanged() { repaint(); }

private:
    BoxComponent *boxView;  // the owning box view (the parent); not owned
    t_object *textfield;    // the box's text field; not owned
};
