// patcherscaling.cpp - the scaling tool (see patcherscaling.h): its frame
// and handles, the drag that moves or scales the kept boxes and the corners
// of the cords among them, and the read-out. Main thread only.
#include "editor/patcherscaling.h"

#include <cstdio>

#include "editor/patchersizing.h"
#include "editor/boxcomponent.h"
#include "editor/patcherbubble.h"
#include "editor/patchercomponent.h"
#include "kro/attr.h"
#include "kro/jbox.h"
#include "kro/jclue.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcheredit.h"
#include "kro/jpatcherquery.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/textfield.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/textfield_internal.h"
#include "patcher/jpatcheredit_internal.h"
#include "patcher/jpatcherquery_internal.h"

static t_jpatchercontroller *controller_of(PatcherComponent *c)
{
    return reinterpret_cast<t_jpatchercontroller *>(c->getPatcherController());
}

static double property(juce::Component *c, const juce::Identifier &name)
{
    // A property that was never set reads as 0, which scaleBoxes takes as "no font size recorded
    // yet".
    return double(c->getProperties().getWithDefault(name, 0.0));
}

BoxScalingComponent::BoxScalingComponent(PatcherComponent *c, bool scale)
    : ZoomableComponent(c->getZoomController()), canvas(c), scaleObjects(scale)
{
    // Takes the selection as it is now; later selection changes do not alter what this tool
    // scales. Both arrays belong to the tool and are freed in its destructor.
    canvas->getSelectedBoxes(&boxCount, &boxes, 0, 0);
    if (boxCount > 0)
        jpatcher_getfullyconnectedlines(reinterpret_cast<t_jpatcher *>(canvas->getPatcher()), boxCount, boxes,
                                        &cordCount, &cords);
}

BoxScalingComponent::~BoxScalingComponent()
{
    freeScaleAssistanceComponent();
    sysmem_freeptr(boxes);
    sysmem_freeptr(cords);
}

//==============================================================================
// Geometry.

void BoxScalingComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    if (boxCount == 0)
        return;
    // The span is read afresh from the boxes each time, so the frame follows what they really did
    // and not what the mouse asked for. During a drag the read-out uses the same fresh values.
    jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(canvas->getPatcher()), canvas->getPatcherView(), boxCount, boxes,
                     &span);
    x = span.x - spanMargin;
    y = span.y - spanMargin;
    w = span.width + 2 * spanMargin;
    h = span.height + 2 * spanMargin;
    if (dragStarted)
        updateReadout();
}

void BoxScalingComponent::resized()
{
    const int a = int(handleSize), half = a / 2;
    const double W = span.width, H = span.height;
    const int cx = int(std::round(W / 2)) - half, cy = int(std::round(H / 2)) - half;
    // Positions are relative to the span's top left, without zoom or margin, and run clockwise
    // from the top left corner; mouseDrag and the cursor table depend on this order. With a handle
    // size of 8 and a width of 100, the right handles start at 96 and are centred on the edge.
    const int r = int(W - half), b = int(H - half);
    const juce::Point<int> corners[8] = {{-half, -half}, {cx, -half}, {r, -half}, {r, cy},
                                         {r, b},         {cx, b},     {-half, b}, {-half, cy}};
    for (int i = 0; i < 8; i++)
        handles[i] = {corners[i].x, corners[i].y, a, a};
    handles[8] = {0, 0, int(W), int(H)};
}

int BoxScalingComponent::whichSizingRect(int x, int y) const
{
    const double zoom = getZoomController()->getZoomFactor();
    // Undoes the zoom and then the margin: at zoom 2 with a margin of 10, x = 60 becomes 20. The
    // handles are tested before the body (index 8), so a handle wins where they overlap.
    const int px = int(x / zoom - spanMargin), py = int(y / zoom - spanMargin);
    for (int i = 0; i < 9; i++)
        if (handles[i].contains(px, py))
            return i;
    return -1;
}

// Points outside the handles and the body do not belong to the tool, so the mouse reaches what
// lies beneath its margin.
bool BoxScalingComponent::hitTest(int x, int y) { return whichSizingRect(x, y) >= 0; }

void BoxScalingComponent::paint(juce::Graphics &g, const juce::AffineTransform &transform)
{
    g.setColour(canvas->getCurrentBackgroundColour().contrasting(0.75f).withAlpha(0.75f));
    // The margin is applied before the zoom transform, so the rectangles can be drawn in the same
    // units in which whichSizingRect tests them.
    const auto t = juce::AffineTransform::translation(float(spanMargin - 0.5), float(spanMargin - 0.5))
                       .followedBy(transform);
    for (const juce::Rectangle<int> &r : handles) {
        juce::Path p;
        p.addRectangle(r.toFloat());
        g.strokePath(p, juce::PathStrokeType(1.0f), t);
    }
}

//==============================================================================
// Mouse.

void BoxScalingComponent::mouseMove(const juce::MouseEvent &e)
{
    using C = juce::MouseCursor;
    static const C::StandardCursorType cursors[9] = {
        C::TopLeftCornerResizeCursor,  C::UpDownResizeCursor, C::TopRightCornerResizeCursor,
        C::LeftRightResizeCursor,      C::TopLeftCornerResizeCursor, C::UpDownResizeCursor,
        C::TopRightCornerResizeCursor, C::LeftRightResizeCursor,     C::DraggingHandCursor};
    const int i = whichSizingRect(e.x, e.y);
    setMouseCursor(i >= 0 ? cursors[i] : C::NormalCursor);
}

void BoxScalingComponent::mouseExit(const juce::MouseEvent &) { setMouseCursor(juce::MouseCursor::NormalCursor); }

void BoxScalingComponent::mouseDown(const juce::MouseEvent &e)
{
    dragHandle = whichSizingRect(e.x, e.y);
    midpointsSaved = false;
    // Each drag step is worked out from this starting span and not from the previous step, so
    // rounding does not add up and dragging back restores the start.
    startSpan = span;
}

void BoxScalingComponent::mouseDrag(const juce::MouseEvent &e)
{
    if (dragHandle < 0 || boxCount == 0)
        return;
    commandHeld = e.mods.isCommandDown();
    // The tool moves and resizes under the mouse while dragging, so positions are taken relative
    // to the world component, which does not follow the tool.
    const juce::MouseEvent w = e.getEventRelativeTo(canvas->getWorldComponent());
    const juce::Point<double> now = canvas->worldToCanvas(w.x, w.y);
    const juce::Point<double> down = canvas->worldToCanvas(w.getMouseDownX(), w.getMouseDownY());
    // The move begins with the first drag event, so a plain click starts none; mouseUp ends it
    // only if it was begun.
    if (!dragStarted) {
        canvas->beginMoveBoxes(boxCount, boxes, "Scale");
        dragStarted = true;
    }
    if (dragHandle == 8) {
        // The distance is the total since the mouse went down, not the step since the last event.
        canvas->moveBoxes(now.x - down.x, now.y - down.y);
        updateComponentBounds();
        return;
    }
    const double dx = now.x - down.x, dy = now.y - down.y;
    const double sx = startSpan.x, sy = startSpan.y, sw = startSpan.width, sh = startSpan.height;
    const int h = dragHandle;
    // Each handle moves only its own edges and the others keep their start values. With a span at
    // x = 100 and 200 wide, dragging handle 4 by 50 puts right at 350 and leaves left at 100, a
    // width of 125 percent.
    double left = sx, top = sy, right = sx + sw, bottom = sy + sh;
    if (h == 0 || h == 6 || h == 7)
        left = sx + dx;
    if (h == 2 || h == 3 || h == 4)
        right = sx + sw + dx;
    if (h == 0 || h == 1 || h == 2)
        top = sy + dy;
    if (h == 4 || h == 5 || h == 6)
        bottom = sy + sh + dy;
    if (e.mods.isShiftDown())
        constrainAspectRatio(h, left, top, right, bottom, startSpan);
    scaleBoxes(left, top, right, bottom, commandHeld);
    // Done once per drag, before the first scaleMidpoints: the values are copied as the base for
    // later steps and the attribute is saved with the controller's top transaction before it
    // changes.
    if (!midpointsSaved) {
        initMidpoints();
        if (t_jpatchercontroller *ctl = controller_of(canvas); ctl && cordCount > 0)
            jpatchercontroller_saveattr(ctl, jpatchercontroller_toptransaction(ctl), cordCount, cords,
                                        gensym("midpoints"));
        midpointsSaved = true;
    }
    scaleMidpoints(left, top, right, bottom);
    updateComponentBounds();
}

void BoxScalingComponent::mouseUp(const juce::MouseEvent &)
{
    if (dragStarted)
        canvas->endMoveBoxes();
    dragStarted = false;
    midpointsSaved = false;
    freeScaleAssistanceComponent();
    freeMidpoints();
}

//==============================================================================
// Scaling.

void BoxScalingComponent::scaleBoxes(double left, double top, double right, double bottom, bool command)
{
    static t_symbol *const s_fontsize = gensym("fontsize");
    t_symbol *which = gensym(canvas->getPresentation() ? "presentation_rect" : "patching_rect");
    const double sx = startSpan.x, sy = startSpan.y, sw = startSpan.width, sh = startSpan.height;
    // The span's size is a divisor below, so a span without width or height cannot be scaled.
    if (sw == 0 || sh == 0)
        return;
    t_jpatchercontroller *ctl = controller_of(canvas);
    for (kro_int i = 0; i < boxCount; i++) {
        auto *box = static_cast<t_object *>(atom_getobj(&boxes[i]));
        // The start geometry is kept in the properties of the view, so a box without a view on
        // this canvas is left out.
        BoxComponent *view = box ? canvas->boxComponentFromBox(box) : nullptr;
        if (!view)
            continue;
        const double X0 = property(view, PatcherComponent::PROP_START_X),
                     Y0 = property(view, PatcherComponent::PROP_START_Y),
                     W0 = property(view, PatcherComponent::PROP_START_WIDTH),
                     H0 = property(view, PatcherComponent::PROP_START_HEIGHT);
        double F0 = property(view, PatcherComponent::PROP_START_FONTSIZE);
        const bool growy = jbox_get_growy(box), growboth = jbox_get_growboth(box);
        // Holding Command reverses the tool's mode: the scaling tool then only changes the
        // spacing, and the spacing tool scales. A nogrow box is only moved in either mode.
        const bool scale = !jbox_get_nogrow(box) && (scaleObjects != command);
        // The font size is saved and recorded when a box is first scaled. The recorded value is
        // normally not 0 afterwards, which prevents a second save in the same drag.
        if (scale && !growy && !growboth && F0 == 0) {
            if (ctl)
                jpatchercontroller_saveattr(ctl, jpatchercontroller_toptransaction(ctl), 1, &boxes[i], s_fontsize);
            F0 = jbox_get_fontsize(box);
            view->getProperties().set(PatcherComponent::PROP_START_FONTSIZE, F0);
        }
        // If Command ends the scaling in the middle of a drag, the box gets back the font size it
        // had at the start.
        if (!scale && F0 > 0)
            jbox_set_fontsize(box, F0);
        // Maps the start position from the old span to the new one. With the span going from
        // 100..300 to 100..400, a box at 150 with width 40 moves to 100 + 50 * 300 / 200 = 175.
        // Scaled, its width becomes 60; otherwise it stays 40.
        t_rect r{left + (X0 - sx) * (right - left) / sw, top + (Y0 - sy) * (bottom - top) / sh, W0, H0};
        if (scale) {
            const double wn = left + (X0 + W0 - sx) * (right - left) / sw - r.x;
            r.width = wn;
            // Only a growboth box takes its height from the vertical drag. A growy box gets its
            // new width as height, and other boxes keep their proportions, so 40 by 20 at width 60
            // becomes 30 high. A start width of 0 leaves the height unchanged.
            if (growboth)
                r.height = top + (Y0 + H0 - sy) * (bottom - top) / sh - r.y;
            else if (growy)
                r.height = wn;
            else if (W0 != 0)
                r.height = H0 * wn / W0;
            jbox_setrect_scalefontsize(reinterpret_cast<t_jbox *>(box), which, &r);
        } else if (ctl) {
            jpatchercontroller_setboxrect(ctl, 0, &boxes[i], which, &r);
        }
    }
}

void BoxScalingComponent::initMidpoints()
{
    static t_symbol *const s_midpoints = gensym("midpoints");
    freeMidpoints();
    for (kro_int i = 0; i < cordCount; i++) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(atom_getobj(&cords[i]), s_midpoints, &ac, &av);
        midpointCounts.push_back(ac);
        // A cord without midpoints still gets an entry, an empty one, so that index i here matches
        // cords[i]. The values are copied, as the fetched array is freed right after.
        midpointValues.emplace_back(av, av + (av ? ac : 0));
        midpointLargest = std::max(midpointLargest, ac);
        sysmem_freeptr(av);
    }
    // Sized for the longest cord, so scaleMidpoints can use this one buffer for each of them.
    midpointScratch.assign(size_t(midpointLargest), t_atom{});
}

void BoxScalingComponent::scaleMidpoints(double left, double top, double right, double bottom)
{
    static t_symbol *const s_midpoints = gensym("midpoints");
    const double sx = startSpan.x, sy = startSpan.y, sw = startSpan.width, sh = startSpan.height;
    if (sw == 0 || sh == 0)
        return;
    for (size_t i = 0; i < midpointValues.size(); i++) {
        const std::vector<t_atom> &v = midpointValues[i];
        if (v.size() < 2)
            continue;
        // The atoms are x, y pairs, mapped with the same formula as the boxes and read from the
        // saved copy, so that cords and boxes stay in step.
        for (size_t k = 0; k + 1 < v.size(); k += 2) {
            atom_setfloat(&midpointScratch[k], left + (right - left) * (atom_getfloat(&v[k]) - sx) / sw);
            atom_setfloat(&midpointScratch[k + 1], top + (bottom - top) * (atom_getfloat(&v[k + 1]) - sy) / sh);
        }
        // Clears the lowest bit of the count, so a last x without its y is not written: 5 values
        // give 4.
        object_attr_setvalueof(atom_getobj(&cords[i]), s_midpoints, kro_int(v.size() & ~size_t(1)),
                               midpointScratch.data());
    }
}

void BoxScalingComponent::freeMidpoints()
{
    midpointCounts.clear();
    midpointValues.clear();
    midpointScratch.clear();
    midpointLargest = 0;
}

//==============================================================================
// Read-out.

void BoxScalingComponent::updateReadout()
{
    const bool body = dragHandle == 8;
    // The same reversal by Command as in scaleBoxes, so the title names what the drag is doing at
    // the moment.
    const bool mode = scaleObjects != commandHeld;
    char values[240];  // with the title, the text stays within 255 characters
    if (body)
        std::snprintf(values, sizeof values, "\xce\x94x=%.0f \xce\x94y=%.0f", span.x - startSpan.x,
                      span.y - startSpan.y);
    else
        std::snprintf(values, sizeof values, "width=%.1f%% height=%.1f%%",
                      startSpan.width != 0 ? span.width / startSpan.width * 100 : 100.0,
                      startSpan.height != 0 ? span.height / startSpan.height * 100 : 100.0);
    if (preferences_getlong(gensym("layoutbubbles")) != 0) {
        char text[256];
        std::snprintf(text, sizeof text, "%s: %s", body ? "move" : mode ? "scale" : "scale spacing", values);
        showScaleAssistanceComponentAt(juce::String::fromUTF8(text));
    } else {
        jclue_writetext(0, body ? "Move Objects" : mode ? "Scale Objects" : "Scale Object Spacing", values);
    }
}

void BoxScalingComponent::showScaleAssistanceComponentAt(const juce::String &text)
{
    // One bubble serves the whole drag and is only moved and given new text; mouseUp releases it.
    // Fade times of 0 let it follow the mouse without delay.
    if (!bubble) {
        bubble = new MyBubbleMessageComponent(canvas);
        bubble->setFadeTimes(0, 0);
        MyBubbleMessageComponent::addToDesktopAboveAll(bubble);
    }
    const juce::Point<int> tl = canvas->canvasToScreen(span.x, span.y);
    const juce::Point<int> br = canvas->canvasToScreen(span.x + span.width, span.y + span.height);
    bubble->showAt(juce::Rectangle<int>(tl.x, tl.y, br.x - tl.x, br.y - tl.y).expanded(10), text);
}

void BoxScalingComponent::freeScaleAssistanceComponent()
{
    // The bubble disposes of itself, so the pointer is cleared at once and the next drag makes a
    // new one.
    if (bubble)
        bubble->deleteMe();
    bubble = nullptr;
}

//==============================================================================
// The canvas's scaling tool.

bool PatcherComponent::isScaleActive() const { return scalingTool && scalingTool->getScaleMode(); }

bool PatcherComponent::isScaleSpaceActive() const { return scalingTool && !scalingTool->getScaleMode(); }

void PatcherComponent::deleteScalingTool()
{
    delete scalingTool;
    scalingTool = nullptr;
}

// Deletes a shown tool; unless it had the asked mode, shows a new one.
static void switch_scaling_tool(PatcherComponent *c, BoxScalingComponent *&tool, bool scale)
{
    // Must be worked out before the deletion, because tool refers to the canvas's own pointer,
    // which deleteScalingTool sets to null. Asking for the shown mode again thus closes the tool,
    // while the other mode replaces it with one for the current selection.
    const bool same = tool && tool->getScaleMode() == scale;
    c->deleteScalingTool();
    if (same)
        return;
    tool = new BoxScalingComponent(c, scale);
    c->getToolsLayer()->addAndMakeVisible(tool);
    tool->updateComponentBounds();
}

void PatcherComponent::menu_scale() { switch_scaling_tool(this, scalingTool, true); }

void PatcherComponent::menu_scalespace() { switch_scaling_tool(this, scalingTool, false); }
