// patcherconnect.cpp - drawing patch cords in an unlocked view. A press on
// an outlet makes a pending cord (a "jpatchline" not yet connected) whose
// loose end follows the mouse; the inlet it would connect to is highlighted
// through the mouse-near state (place 2). Finishing over an inlet hands the
// cord to the controller, which connects it as one undoable step; anywhere
// else the cord is freed. In segmented mode each click adds a corner and the
// cord stays pending between clicks. Clicks on existing cords select them,
// remove a corner (Command) or drag a segment. Main thread only.
#include <algorithm>

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/patchlinecomponent.h"
#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatchline.h"
#include "kro/jpatcherquery.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "editor/controllerof.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherquery_internal.h"

namespace {

// The event's position is relative to whichever component received it, so it is first re-expressed
// in the world component and only then converted to canvas coordinates. The connecting code takes
// its points from here, which keeps cord points and hit tests in one space.
juce::Point<double> canvas_point(const PatcherComponent *c, const juce::MouseEvent &e)
{
    const juce::Point<int> w = e.getEventRelativeTo(c->getWorldComponent()).getPosition();
    return c->worldToCanvas(w.x, w.y);
}

// Sends (index, x, y) as message to the cord.
void send_point(t_object *cord, const char *message, double x, double y)
{
    t_atom av[3];
    // Both messages sent through here use index -1, which addresses the loose end at the end of
    // the cord's point list.
    atom_setlong(&av[0], -1);
    atom_setfloat(&av[1], x);
    atom_setfloat(&av[2], y);
    object_method_typed(cord, gensym(message), 3, av, nullptr);
}

void send_removesegment(t_object *cord, kro_int index)
{
    t_atom a;
    atom_setlong(&a, index);
    object_method_typed(cord, gensym("removesegment"), 1, &a, nullptr);
}

}  // namespace

// Creates the cord from the patcher, the source box and its outlet, then gives it a first point,
// which is the loose end that later mouse events move. Any earlier cord must already be finished,
// because a second one is refused. If creation fails, nothing is pending and the listeners hear
// nothing, so a begin is reported only for a cord that exists.
void PatcherComponent::startConnecting(t_object *box, int outlet, const juce::MouseEvent &e)
{
    if (pendingCord) {
        jassertfalse;  // one cord at a time
        return;
    }
    t_atom av[3];
    atom_setobj(&av[0], patcher);
    atom_setobj(&av[1], box);
    atom_setlong(&av[2], outlet);
    pendingCord = static_cast<t_object *>(
        object_new_typed(_common_symbols->s_nobox, _common_symbols->s_jpatchline, 3, av));
    if (!pendingCord)
        return;
    callListeners(&PatcherComponentListener::mouseConnectBegin);
    jpatchline_set_straightthresh(pendingCord, segmentedCord ? 5 : 0);
    insertPendingLineEndpoint(e);
}

// Appends a point at the mouse. On a new cord this is the loose end itself; on a later click the
// point that was loose stays behind as a corner and the appended one follows the mouse instead.
void PatcherComponent::insertPendingLineEndpoint(const juce::MouseEvent &e)
{
    if (!pendingCord) {
        jassertfalse;
        return;
    }
    const juce::Point<double> c = canvas_point(this, e);
    send_point(pendingCord, "insertsegment", c.x, c.y);
}

// Moves the existing loose end rather than adding a point, then recomputes the highlighted inlet
// for the same position. Both finishing and the press handler read that highlight, so it has to be
// refreshed together with the point.
void PatcherComponent::updatePendingLineEndpoint(const juce::MouseEvent &e)
{
    if (!pendingCord) {
        jassertfalse;
        return;
    }
    const juce::Point<double> c = canvas_point(this, e);
    send_point(pendingCord, "setmidpoint", c.x, c.y);
    updateHighlightedInlet(c.x, c.y);
}

// Finds the inlet the loose end would connect to by narrowing one list of boxes in place: those
// near the point, without the source box, then those the outlet can connect to. The nearest
// survivor is asked for its nearest inlet. The result is kept as the mouse-near state, which
// finishPendingLine later reads as its target.
void PatcherComponent::updateHighlightedInlet(double x, double y)
{
    if (!pendingCord)
        return;
    auto *p = reinterpret_cast<t_jpatcher *>(patcher);
    auto *source = reinterpret_cast<t_jbox *>(jpatchline_get_box1(pendingCord));
    const kro_int outlet = jpatchline_get_outletnum(pendingCord);
    kro_int count = 0;
    t_atom *boxes = nullptr;
    t_jbox *destination = nullptr;
    kro_int inlet = -1;
    if (jpatcher_getboxes(p, &count, &boxes) == 0 && count > 0) {
        // The search square is centred on the point with half-width r. At x 100, y 60, a plain
        // cord searches from (76, 36) over 48 by 48, so a release near a box is enough; a
        // segmented cord searches from (99, 59) over 2 by 2, so that corners can be placed close
        // to boxes.
        const double r = segmentedCord ? 1 : 24;
        const t_rect square{x - r, y - r, 2 * r, 2 * r};
        jpatcher_rectintersectsboxrect(p, &square, gensym("patching_rect"), &count, boxes);
        if (count > 0) {
            t_atom self;
            atom_setobj(&self, source);
            jpatcher_excludeboxes(p, 1, &self, &count, boxes);
            if (jpatcher_get_bglocked(patcher)) {
                t_atom zero;
                atom_setlong(&zero, 0);
                jpatcher_queryattr(p, gensym("background"), 0, 0, 1, &zero, &count, boxes);
            }
            jpatcher_outletcanconnect(p, source, outlet, &count, boxes);
            if (count > 0)
                jpatcher_nearestbox(p, patcherView, x, y, count, boxes, &destination);
        }
        if (destination) {
            t_atom one;
            atom_setobj(&one, destination);
            t_jbox *found = nullptr;
            jpatcher_nearestinlet(p, patcherView, x, y, 1, &one, &found, &inlet);
            // The nearest inlet may still refuse this outlet even though the box passed the
            // earlier filter. Box and inlet are then dropped together, so no highlight is left on
            // an inlet that cannot be connected.
            if (!found || inlet < 0 || !jbox_outletcanconnecttoinlet(destination, source, outlet, inlet)) {
                inlet = -1;
                destination = nullptr;
            }
        }
    }
    // The list was filled by jpatcher_getboxes and is released here on every path; destination is
    // a box pointer, not a pointer into the list, so it remains usable below.
    sysmem_freeptr(boxes);
    if (BoxComponent *view = destination ? boxComponentFromBox(&destination->b_ob) : nullptr)
        updateMouseNearParameters(2, view, int(inlet));
    else
        updateMouseNearParameters(0, nullptr, int(inlet));
}

// Ends the pending cord in one of two ways: the controller connects it to the highlighted inlet,
// or it is freed. The target comes from the mouse-near state and not from a mouse position, so
// that state must be up to date before the call.
void PatcherComponent::finishPendingLine(bool cancel)
{
    if (!pendingCord)
        return;
    t_object *cord = pendingCord;
    // Cleared before anything else runs, so listeners and controller calls made from here already
    // see no pending cord, and startConnecting may be called again right after.
    pendingCord = nullptr;
    auto *target = dynamic_cast<BoxComponent *>(mouseNearComponent);
    bool connected = false;
    if (!cancel && mouseNearPlace == 2 && target && patcherController) {
        if (PatchlineComponent *v = PatchlineComponentFromPatchline(cord))
            selectedCords.addToSelection(v);
        // The loose end only tracked the mouse. It is removed before connecting so that it does
        // not remain as a corner just short of the inlet.
        send_removesegment(cord, -1);
        connected = jpatchercontroller_completeconnection(controller_of(patcherController), cord,
                                                          reinterpret_cast<t_jbox *>(target->getBox()),
                                                          mouseNearIndex) == 0;
        if (connected)
            if (PatchlineComponent *v = PatchlineComponentFromPatchline(cord))
                if (!selectedCords.isSelected(v))
                    selectedCords.addToSelection(v);
    }
    // Covers a cancel, a missing target or controller, and a connection the controller refused (a
    // nonzero result). A connected cord must not be freed here, since it now belongs to the
    // patcher.
    if (!connected)
        object_free(cord);
    callListeners(&PatcherComponentListener::mouseConnectEnd);
}

// Returns the cord under the mouse, with segment filled in by the hit test, or null when the cord
// layer is hidden or nothing is hit. Selected cords are tried first, so where cords overlap the
// selected one keeps receiving the clicks.
PatchlineComponent *PatcherComponent::getPatchLineForMouseEvent(const juce::MouseEvent &e, int *segment)
{
    if (!cordLayer->isVisible())
        return nullptr;
    auto hit = [&](PatchlineComponent *v) {
        if (!v || !v->isVisible())
            return false;
        const juce::Point<int> at = e.getEventRelativeTo(v).getPosition();
        return v->hitTest(at.x, at.y, segment);
    };
    for (int i = 0; i < selectedCords.getNumSelected(); i++)
        if (auto *v = dynamic_cast<PatchlineComponent *>(selectedCords.getSelectedItem(i)); hit(v))
            return v;
    for (PatchlineComponent *v : cordComponentList)
        if (hit(v))
            return v;
    return nullptr;
}

void PatcherComponent::handleClickOnPatchline(const juce::MouseEvent &e, PatchlineComponent *cord, int segment)
{
    if (!cord)
        return;
    dragKind = 5;
    mouseDownModifiers = e.mods;
    t_jpatchercontroller *ctl = controller_of(patcherController);
    // Segment n begins at corner n - 1, so a Command-click on segment 3 removes corner 2. Segment
    // 0 starts at the outlet and has no corner before it; such a click falls through to ordinary
    // selection.
    if (e.mods.isCommandDown() && segment > 0) {
        t_atom a;
        atom_setobj(&a, cord->getObject());
        if (ctl)
            jpatchercontroller_removesegment(ctl, &a, segment - 1);
        return;
    }
    const bool popup = e.mods.isPopupMenu();
    if (e.mods.isShiftDown()) {
        if (selectedCords.isSelected(cord))
            selectedCords.deselect(cord);
        else
            selectedCords.addToSelection(cord);
        if (selectedCords.getNumSelected() > 0 && popup)
            mouseUpPending = !mouseUpPending;
        return;
    }
    // A popup click on a cord that is already selected keeps the whole selection, so the menu can
    // act on all of it. Other clicks without Shift reduce the selection to this cord.
    if (!(selectedCords.isSelected(cord) && popup)) {
        selectedBoxes.deselectAll();
        selectedCords.deselectAll();
    }
    if (!selectedCords.isSelected(cord))
        selectedCords.addToSelection(cord);
    if (popup) {
        mouseUpPending = !mouseUpPending;
        return;
    }
    draggedCord = cord;
    draggedSegment = segment;
    // The transaction opens at the press, so all the small moves of the drag undo as one step. The
    // flag prevents a second begin, and endDragPatchline closes the transaction.
    if (!gestureTransactionOpen && ctl) {
        jpatchercontroller_begintransaction_localized(ctl, gensym("movesegment"));
        gestureTransactionOpen = true;
    }
}

void PatcherComponent::handleDragPatchline(const juce::MouseEvent &e)
{
    if (!draggedCord)
        return;
    movingOrSizing = true;
    const juce::Point<int> w = e.getEventRelativeTo(worldComponent).getPosition();
    // Both positions are converted before subtracting, so the movement is in canvas units. The
    // last position is kept in world coordinates and advanced after each event, so every call
    // sends only the step since the previous one.
    const juce::Point<double> now = worldToCanvas(w.x, w.y), last = worldToCanvas(lastMouseX, lastMouseY);
    t_atom a;
    atom_setobj(&a, draggedCord->getObject());
    if (patcherController)
        jpatchercontroller_movesegment(controller_of(patcherController), &a, draggedSegment, now.x - last.x,
                                       now.y - last.y);
    lastMouseX = w.x;
    lastMouseY = w.y;
}

void PatcherComponent::endDragPatchline()
{
    // The transaction flag is shared with moving and sizing boxes; while either is under way the
    // transaction is left open here.
    if (gestureTransactionOpen && patcherController && !movingBoxes && !sizingBoxes) {
        jpatchercontroller_endtransaction(controller_of(patcherController));
        gestureTransactionOpen = false;
    }
    const bool dragged = draggedCord != nullptr;
    draggedCord = nullptr;
    draggedSegment = 0;
    if (dragged) {
        movingOrSizing = false;
        doUpdateBounds();
    }
}

//==============================================================================
// The gestures' share.

static bool pressed_over_inlet(const PatcherComponent *c) { return c->getMouseNearPlace() == 2; }

// Returns true when the press was used for connecting. Without a pending cord only a press on an
// outlet counts; with one, every press in an unlocked view is consumed, whether it cancels,
// removes a corner, connects or adds a corner.
bool PatcherComponent::connectMouseDown(const juce::MouseEvent &e, BoxComponent *view)
{
    if (getLocked())
        return false;
    if (!pendingCord) {
        // A press on an outlet starts a cord.
        if (!view || e.mods.isCommandDown())
            return false;
        const juce::Point<double> c = canvas_point(this, e);
        kro_int hit = 0, index = 0;
        jbox_hittest(reinterpret_cast<t_jbox *>(view->getBox()), patcherView, c.x, c.y, &hit, &index);
        if (hit != JBOX_HIT_OUTLET)
            return false;
        selectedBoxes.deselectAll();
        selectedCords.deselectAll();
        // Shift inverts the preference for this cord: with it off, Shift gives a segmented cord,
        // and with it on, Shift gives a plain one.
        segmentedCord = (preferences_getlong(gensym("segpatchcords")) != 0) != e.mods.isShiftDown();
        startConnecting(view->getBox(), int(index), e);
        return true;
    }
    if (view && e.mods.isCommandDown()) {
        finishPendingLine(true);
        return true;
    }
    if (!view && e.mods.isAltDown()) {
        // Removes the last corner before the loose end, never the loose end.
        const kro_int n = jpatchline_get_nummidpoints(pendingCord);
        // With three points the loose end is index 2, so index 1 is removed; with a single point
        // there is no corner to take.
        if (n > 1)
            send_removesegment(pendingCord, n - 2);
        return true;
    }
    updatePendingLineEndpoint(e);
    if (pressed_over_inlet(this)) {
        // Source and outlet are read before finishing, because finishPendingLine may free the
        // cord. With Shift they start another cord from the same outlet.
        t_object *source = jpatchline_get_box1(pendingCord);
        const int outlet = int(jpatchline_get_outletnum(pendingCord));
        finishPendingLine(false);
        if (e.mods.isShiftDown() && (view || segmentedCord))
            startConnecting(source, outlet, e);
    } else {
        insertPendingLineEndpoint(e);
    }
    return true;
}

bool PatcherComponent::connectMouseDrag(const juce::MouseEvent &e)
{
    if (!pendingCord)
        return false;
    updatePendingLineEndpoint(e);
    return true;
}

// A plain cord ends with the release, connected if an inlet is highlighted and freed otherwise. A
// segmented cord outlives the release unless Command is held away from any box, which cancels it.
bool PatcherComponent::connectMouseUp(const juce::MouseEvent &e, BoxComponent *view)
{
    if (!pendingCord)
        return false;
    if (view) {
        if (!segmentedCord)
            finishPendingLine(false);
    } else if (e.mods.isCommandDown()) {
        finishPendingLine(true);
    } else if (!segmentedCord) {
        finishPendingLine(false);
    }
    return true;
}

// Only a segmented cord follows the mouse with no button down; a plain cord is moved by
// connectMouseDrag.
bool PatcherComponent::connectMouseMove(const juce::MouseEvent &e)
{
    if (!pendingCord || !segmentedCord)
        return false;
    updatePendingLineEndpoint(e);
    return true;
}
