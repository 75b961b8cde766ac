// patchersizing.cpp - sizing handles, the aspect-ratio rule and the sizing
// listener with its grid snapping and read-outs (see patchersizing.h). Main thread only.
#include "editor/patchersizing.h"
#include "editor/aspectratio.h"

#include <cstdio>

#include "editor/boxcomponent.h"
#include "editor/patcherbubble.h"
#include "editor/patchercomponent.h"
#include "kro/attrargs.h"
#include "kro/jbox.h"
#include "kro/jclue.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherquery.h"
#include "kro/objmethod.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "graphics/jgraphics_internal.h"
#include "patcher/jpatcherquery_internal.h"

// Draws and places the sizing handles of a box view and, as a canvas listener, snaps moved or
// sized boxes and reports how far they went. A handle keeps no geometry of its own: its place is
// worked out from the box view, and its mouse events go to the canvas, which does the sizing. The
// listener makes its bubble when a drag begins and frees it when the drag ends. Each step in
// between fetches the current boxes, snaps them if asked, then compares a box's rectangle with the
// start values kept as properties on its view. The text goes to the bubble, or to the clue window
// when there is none.
const juce::Identifier BoxSizingComponent::PROP_BOXSIZINGCOMPONENT("BoxSizingComponent");

static bool layout_bubbles() { return preferences_getlong(gensym("layoutbubbles")) != 0; }

//==============================================================================
// Handle geometry.

BoxSizingComponent::BoxSizingComponent(BoxComponent *box, int mode, bool isActive)
    : ZoomableComponent(box->getPatcherComponent()->getZoomController()), boxComponent(box), sizingMode(mode),
      active(isActive)
{
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    getProperties().set(PROP_BOXSIZINGCOMPONENT, 1);
    if (active) {
        using C = juce::MouseCursor;
        // Indexed by sizing mode. Opposite handles share a cursor, so modes 0 and 4 both get the
        // bottom-right one; jlimit keeps the index inside the table for a mode outside 0 to 7.
        static const C::StandardCursorType cursors[] = {
            C::BottomRightCornerResizeCursor, C::TopEdgeResizeCursor, C::BottomLeftCornerResizeCursor,
            C::LeftEdgeResizeCursor,          C::BottomRightCornerResizeCursor, C::TopEdgeResizeCursor,
            C::BottomLeftCornerResizeCursor,  C::LeftEdgeResizeCursor};
        setMouseCursor(cursors[juce::jlimit(0, 7, mode)]);
    }
    // The destructor undoes this through the same pointer, so the box view must still exist when
    // the handle is destroyed.
    boxComponent->addComponentListener(this);
}

BoxSizingComponent::~BoxSizingComponent() { boxComponent->removeComponentListener(this); }

double BoxSizingComponent::getSquareSizeForBox(BoxComponent *box)
{
    const double zoom = box->getPatcherComponent()->getZoomFactor();
    // The minimum applies below a zoom of 0.25. At zoom 0.2 a side of 8 would be 1.6 pixels, so
    // the side becomes 2 / 0.2 = 10 canvas units, which is 2 pixels again.
    return zoom * 8 < 2 ? 2 / zoom : 8;
}

void BoxSizingComponent::getBoundsCanvasRelativeForBox(BoxComponent *box, int mode, double &x, double &y,
                                                       double &w, double &h)
{
    PatcherComponent *canvas = box->getPatcherComponent();
    const double s = getSquareSizeForBox(box), m = BoxComponent::getMargin();
    double x0 = 0, y0 = 0, bw = 0, bh = 0;
    box->getBoundsCanvasRelative(x0, y0, bw, bh);
    // The view is larger than its box by the margin on each side; from here on the numbers
    // describe the box itself.
    x0 += m, y0 += m, bw -= 2 * m, bh -= 2 * m;
    t_jboxdrawparams p{};
    jbox_getdrawparams(reinterpret_cast<t_jbox *>(box->getBox()), canvas->getPatcherView(), &p);
    const double t = p.bordersize;
    // Patching mode ignores the sizing mode: the handle is centred on the right border and sits
    // just above the bottom one. For a box of 100 by 22 with border 1 and side 8, hx is 100 - 0.5
    // - 4 = 95.5 and hy is 22 - 8 - 1 - 1 = 12.
    double hx = bw - t / 2 - s / 2, hy = bh - s - t - 1;
    // In presentation each handle is centred on the middle of the border line. With the same box,
    // mode 1 gives hx = 50 - 4 = 46 and hy = 0.5 - 4 = -3.5, so handles reach partly outside the
    // box.
    if (canvas->getPresentation()) {
        hx = (mode == 0 || mode == 6 || mode == 7) ? t / 2 - s / 2
             : (mode == 1 || mode == 5)             ? bw / 2 - s / 2
                                                    : bw - t / 2 - s / 2;
        hy = (mode == 0 || mode == 1 || mode == 2) ? t / 2 - s / 2
             : (mode == 3 || mode == 7)             ? bh / 2 - s / 2
                                                    : bh - t / 2 - s / 2;
    }
    x = x0 + hx, y = y0 + hy, w = h = s;
}

bool BoxSizingComponent::isPointOverBox(BoxComponent *box, int mode, juce::Point<double> p)
{
    double x = 0, y = 0, w = 0, h = 0;
    getBoundsCanvasRelativeForBox(box, mode, x, y, w, h);
    // The left and top edges belong to the handle, the right and bottom ones do not.
    return p.x >= x && p.y >= y && p.x < x + w && p.y < y + h;
}

void BoxSizingComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    getBoundsCanvasRelativeForBox(boxComponent, sizingMode, x, y, w, h);
}

void BoxSizingComponent::componentMovedOrResized(juce::Component &, bool, bool) { updateComponentBounds(); }

void BoxSizingComponent::paint(juce::Graphics &g, const juce::AffineTransform &transform)
{
    const auto s = float(getSquareSizeForBox(boxComponent));
    // Built in canvas units and brought to the screen by the transform. The half-unit inset leaves
    // room for the outline, which is stroked centred on the path.
    juce::Path square;
    square.addRectangle(0.5f, 0.5f, s - 1, s - 1);
    g.setColour(juce::Colours::white.withAlpha(0.35f));
    g.fillPath(square, transform);
    g.setColour(active ? juce::Colours::black : juce::Colours::lightgrey);
    g.strokePath(square, juce::PathStrokeType(1.0f), transform);
}

//==============================================================================
// Handle mouse: the canvas's box handlers do the sizing.

void BoxSizingComponent::mouseEnter(const juce::MouseEvent &)
{
    if (layout_bubbles())
        jclue_writemessage(gensym("jpatcher"), gensym("growbox"));
}

void BoxSizingComponent::mouseExit(const juce::MouseEvent &)
{
    jclue_clear();
    // Stays the last statement: no member is touched after the canvas has been told to remove this
    // handle.
    boxComponent->getPatcherComponent()->removeBoxSizingTool(this);
}

void BoxSizingComponent::mouseDown(const juce::MouseEvent &e)
{
    // An inactive handle passes 1 and mode 0, whatever its own sizing mode is.
    boxComponent->getPatcherComponent()->mouseDown(e, boxComponent, active ? 4 : 1, active ? sizingMode : 0,
                                                   false);
}

void BoxSizingComponent::mouseDrag(const juce::MouseEvent &e)
{
    boxComponent->getPatcherComponent()->mouseDrag(e, boxComponent);
}

void BoxSizingComponent::mouseUp(const juce::MouseEvent &e)
{
    boxComponent->getPatcherComponent()->mouseUp(e, boxComponent);
}

//==============================================================================
// Sizing listener.

std::function<bool()> SizingPatcherComponentListener::systemFontHasDelta = [] {
    t_symbol *font = preferences_getsym(gensym("system_fontname"));
    return jgraphics_fontname_hasglyph(font ? font->s_name : nullptr) != 0;
};

SizingPatcherComponentListener::SizingPatcherComponentListener(PatcherComponent *c) : canvas(c) {}

// Covers a listener that is deleted in the middle of a drag, which would otherwise leave its
// bubble on the screen.
SizingPatcherComponentListener::~SizingPatcherComponentListener() { freeBubble(); }

void SizingPatcherComponentListener::makeBubble(PatcherComponent *c)
{
    if (!layout_bubbles())
        return;
    // A second begin without an end in between replaces the old bubble instead of losing its
    // pointer.
    freeBubble();
    bubble = new MyBubbleMessageComponent(c);
    bubble->setFadeTimes(0, 0);
    MyBubbleMessageComponent::addToDesktopAboveAll(bubble);
}

void SizingPatcherComponentListener::freeBubble()
{
    // Without bubbles the read-outs went to the clue window, so that is what has to be cleared.
    // The preference is read afresh here, and the bubble is tested separately, so one made before
    // the preference was switched off still goes away.
    if (!layout_bubbles()) {
        jclue_clear();
    }
    if (bubble)
        bubble->deleteMe();
    bubble = nullptr;
}

juce::String SizingPatcherComponentListener::describe(t_object *box)
{
    t_symbol *d = box ? jbox_getdescription(reinterpret_cast<t_jbox *>(box)) : nullptr;
    return d && d->s_name ? juce::String::fromUTF8(d->s_name) : juce::String();
}

void SizingPatcherComponentListener::showAt(PatcherComponent *c, const t_rect &r, const juce::String &text)
{
    if (!bubble)
        return;
    // Both corners are converted, not the size, so the width and height on the screen include the
    // zoom.
    const juce::Point<int> tl = c->canvasToScreen(r.x, r.y), br = c->canvasToScreen(r.x + r.width, r.y + r.height);
    bubble->showAt(juce::Rectangle<int>(tl.x, tl.y, br.x - tl.x, br.y - tl.y).expanded(10), text);
}

void SizingPatcherComponentListener::snapBoxesToGrid(PatcherComponent *c, kro_int n, const t_atom *boxes,
                                                     t_object *ref, int flags, bool force)
{
    static t_symbol *const s_gridsnap = gensym("gridsnap");
    t_object *view = c->getPatcherView();
    if (n <= 0 || !boxes || !ref || !view)
        return;
    const bool gridsnap = object_attr_getlong(view, s_gridsnap) != 0;
    if (!force && gridsnap == juce::ModifierKeys::currentModifiers.isCommandDown())
        return;
    auto *p = reinterpret_cast<t_jpatcher *>(c->getPatcher());
    t_rect r{};
    jbox_get_rect_for_view(ref, view, &r);
    // The two corners are snapped separately and only their displacements are kept. If the left
    // edge goes from 22 to 30, dL is 8, and every box in the list is moved by that 8, so the boxes
    // keep their places relative to each other.
    double l = r.x, t = r.y, rt = r.x + r.width, b = r.y + r.height;
    jpatcher_snappointtogrid(p, &l, &t);
    jpatcher_snappointtogrid(p, &rt, &b);
    const double dL = (flags & 1) ? l - r.x : 0, dT = (flags & 2) ? t - r.y : 0;
    double dR = (flags & 4) ? rt - (r.x + r.width) : 0, dB = (flags & 8) ? b - (r.y + r.height) : 0;
    // The far edges take the displacement of the near ones, so dR - dL and dB - dT below are 0 and
    // no size changes.
    if (flags & 16)
        dR = dL, dB = dT;
    for (kro_int i = 0; i < n; i++) {
        t_object *box = static_cast<t_object *>(atom_getobj(&boxes[i]));
        if (!box)
            continue;
        t_rect br{};
        jbox_get_rect_for_view(box, view, &br);
        const double w0 = br.width, h0 = br.height;
        br.x += dL;
        br.y += dT;
        // A box that cannot grow is still moved, but keeps its size.
        if (!jbox_get_nogrow(box)) {
            br.width += dR - dL;
            if (jbox_get_growboth(box))
                br.height += dB - dT;
            else if (jbox_get_growy(box) && w0 != 0)
                br.height = br.width * h0 / w0;
        }
        jbox_set_rect_for_view(box, view, &br);
    }
}

// The current boxes and their span; false when there are none.
static bool current_span(PatcherComponent *c, kro_int &n, t_atom *&list, t_rect &span)
{
    // On true the caller owns the list and must release it with sysmem_freeptr; on false it has
    // been released here. Starting from null keeps that release valid when the call fails without
    // making a list.
    n = 0;
    list = nullptr;
    if (c->getCurrentBoxes(&n, &list) != 0 || n < 1) {
        sysmem_freeptr(list);
        return false;
    }
    jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(c->getPatcher()), c->getPatcherView(), n, list, &span);
    return true;
}

static double start_property(PatcherComponent *c, t_object *box, const juce::Identifier &name)
{
    BoxComponent *v = c->boxComponentFromBox(box);
    // Without a view or a stored start value the start counts as 0, so the read-out then shows the
    // plain coordinate or size.
    return v ? double(v->getProperties().getWithDefault(name, 0.0)) : 0.0;
}

void SizingPatcherComponentListener::mouseDraggedBox(PatcherComponent *c)
{
    kro_int n = 0;
    t_atom *list = nullptr;
    t_rect span{};
    if (!current_span(c, n, list, span))
        return;
    BoxComponent *near = c->getMouseNearBox();
    if (!near) {
        sysmem_freeptr(list);
        return;
    }
    t_object *ref = near->getBox();
    // The grid is applied to one reference box. If the box near the mouse is not selected it is
    // not among those being moved, so the selected box nearest the span's top-left corner stands
    // in, or else the first in the list.
    if (!near->isSelected()) {
        t_jbox *nearest = nullptr;
        jpatcher_nearestbox(reinterpret_cast<t_jpatcher *>(c->getPatcher()), c->getPatcherView(), span.x, span.y, n,
                            list, &nearest);
        ref = nearest ? reinterpret_cast<t_object *>(nearest) : static_cast<t_object *>(atom_getobj(&list[0]));
    }
    // 19 is 1 + 2 + 16: align the left and top edges and keep the sizes.
    snapBoxesToGrid(c, n, list, ref, 19, false);
    t_rect r{};
    // Read after the snapping, so the numbers are those of the place the box really has. The casts
    // drop the fraction towards zero: a move of -3.9 shows as -3.
    jbox_get_rect_for_view(ref, c->getPatcherView(), &r);
    const int dx = int(r.x - start_property(c, ref, PatcherComponent::PROP_START_X));
    const int dy = int(r.y - start_property(c, ref, PatcherComponent::PROP_START_Y));
    const bool delta = systemFontHasDelta();
    char text[256];
    if (delta)
        std::snprintf(text, sizeof text, "\xce\x94x: %d \xce\x94y: %d", dx, dy);
    else if (n == 1)
        std::snprintf(text, sizeof text, "%s: dx: %d dy: %d, x: %d y: %d", describe(ref).toRawUTF8(), dx, dy,
                      int(r.x), int(r.y));
    else
        std::snprintf(text, sizeof text, "dx: %d dy: %d", dx, dy);
    // Both are tested because the preference may have been switched on after the drag began, when
    // no bubble was made.
    if (layout_bubbles() && bubble)
        showAt(c, span, juce::String::fromUTF8(text));
    else
        jclue_writetext(0, n == 1 ? "Move Object" : "Move Objects", text);
    sysmem_freeptr(list);
}

static int snap_flags_for_mode(int mode)
{
    // A corner sets two edges and a side sets one: mode 2 gives 2 + 4 = 6, mode 7 gives 1. A mode
    // outside 0 to 7 gives 0, which moves no edge.
    int f = 0;
    if (mode == 0 || mode == 6 || mode == 7)
        f |= 1;
    if (mode == 0 || mode == 1 || mode == 2)
        f |= 2;
    if (mode == 2 || mode == 3 || mode == 4)
        f |= 4;
    if (mode == 4 || mode == 5 || mode == 6)
        f |= 8;
    return f;
}

void SizingPatcherComponentListener::mouseSizedBox(PatcherComponent *c)
{
    kro_int n = 0;
    t_atom *list = nullptr;
    t_rect span{};
    if (!current_span(c, n, list, span))
        return;
    // Sizing snaps here only while Command is down, and force then makes the state of "gridsnap"
    // irrelevant.
    if (juce::ModifierKeys::currentModifiers.isCommandDown())
        if (BoxComponent *near = c->getMouseNearBox())
            snapBoxesToGrid(c, n, list, near->getBox(), snap_flags_for_mode(c->getSizingMode()), true);
    // The first box speaks for all: with several boxes the differences shown are its own.
    t_object *first = static_cast<t_object *>(atom_getobj(&list[0]));
    t_rect r{};
    jbox_get_rect_for_view(first, c->getPatcherView(), &r);
    const int dw = int(r.width - start_property(c, first, PatcherComponent::PROP_START_WIDTH));
    const int dh = int(r.height - start_property(c, first, PatcherComponent::PROP_START_HEIGHT));
    const juce::String name = describe(first);
    char text[256];
    // One box also shows its name and size. The height difference is left out unless width and
    // height can be changed independently.
    if (n != 1)
        std::snprintf(text, sizeof text, "\xce\x94w: %d \xce\x94h: %d", dw, dh);
    else if (jbox_get_growboth(first))
        std::snprintf(text, sizeof text, "%s: \xce\x94w: %d \xce\x94h: %d, w: %d h: %d", name.toRawUTF8(), dw, dh,
                      int(r.width), int(r.height));
    else
        std::snprintf(text, sizeof text, "%s: \xce\x94w: %d, w: %d h: %d", name.toRawUTF8(), dw, int(r.width),
                      int(r.height));
    if (layout_bubbles() && bubble)
        showAt(c, span, juce::String::fromUTF8(text));
    else
        jclue_writetext(0, n == 1 ? "Size Object" : "Size Objects", text);
    sysmem_freeptr(list);
}
