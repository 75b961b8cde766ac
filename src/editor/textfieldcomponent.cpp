// textfieldcomponent.cpp - the text area of a box (see
// textfieldcomponent.h): its rectangle is the box view's, less the box
// margin and the text margins; it paints by sending the text field "paint".
// Main thread only.
#include "editor/textfieldcomponent.h"

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "kro/attrargs.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"

TextfieldComponent::TextfieldComponent(BoxComponent *b)
    : ZoomableComponent(b->getPatcherComponent()->getZoomController()), boxView(b),
      textfield(jbox_get_textfield(b->getBox()))
{
    updateMouseInterception();
    setMouseCursor(juce::MouseCursor::IBeamCursor);
}

void TextfieldComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    x = y = w = h = 0;
    juce::Component *parent = boxView->getParentComponent();
    if (!parent)
        return;
    const juce::Rectangle<int> b = boxView->getBounds();
    PatcherComponent *canvas = boxView->getPatcherComponent();
    const juce::Point<double> a = canvas->componentPositionToCanvas(parent, b.getX(), b.getY());
    const juce::Point<double> z = canvas->componentPositionToCanvas(parent, b.getRight(), b.getBottom());
    double l = 0, t = 0, r = 0, bo = 0;
    if (textfield)
        textfield_get_textmargins(textfield, &l, &t, &r, &bo);
    const double m = BoxComponent::margin;
    x = a.x + m + l;
    y = a.y + m + t;
    w = (z.x - a.x) - 2 * m - l - r;
    h = (z.y - a.y) - 2 * m - t - bo;
}


void TextfieldComponent::paint(juce::Graphics &g, const juce::AffineTransform &transform)
{
    static t_symbol *const s_visible = gensym("visible"), *const s_paint = gensym("paint");
    if (!textfield || isEditing() || !object_attr_getlong(textfield, s_visible))
        return;
    const juce::AffineTransform inverse = transform.inverted();
    float w = float(getWidth()), h = float(getHeight());
    inverse.transformPoint(w, h);
    t_jgraphics *jg = jgraphics_create_internal(&g, &transform, w, h);
    if (!jg)
        return;
    t_object *view = boxView->getPatcherComponent()->getPatcherView();
    patcherview_set_jgraphics(view, jg);
    object_method(textfield, s_paint, view);
    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(jg);
}

void TextfieldComponent::updateMouseInterception()
{
    static t_symbol *const s_editonclick = gensym("editonclick");
    const bool takes =
        isEditing() || (textfield && object_attr_getlong(textfield, s_editonclick) &&
                        boxView->getPatcherComponent()->getLocked());
    setInterceptsMouseClicks(takes, takes);
}
