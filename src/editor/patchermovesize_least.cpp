// patchermovesize_least.cpp - the least form of moving and sizing boxes that
// the gestures and the scaling tool need: an operation begins with a list of
// boxes whose start rectangles are kept on their views, every step applies
// the displacement from the start through the patcher's controller, and the
// end forgets the list. The first operation of a gesture opens its undo
// transaction and the end of the operation closes it. Cords, axis lock,
// class size checks and font scaling are left to the full form. Main thread.
#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcheredit.h"
#include "kro/objmethod.h"
#include "kro/obex.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"

// A plain reinterpretation with no type check, so it must be given the patcher's controller. Null
// stays null, and callers test for that first.
static t_jpatchercontroller *controller_of(t_object *c) { return reinterpret_cast<t_jpatchercontroller *>(c); }

void PatcherComponent::callListeners(void (PatcherComponentListener::*call)(PatcherComponent *))
{
    // Goes from the last listener to the first.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        ((*it)->*call)(this);
}

static t_symbol *mode_rect(const PatcherComponent *c)
{
    return gensym(c->getPresentation() ? "presentation_rect" : "patching_rect");
}

static double start_or(juce::Component *v, const juce::Identifier &name, double fallback)
{
    // A missing property gives the fallback, while a stored 0 counts as a real value.
    const juce::var *p = v->getProperties().getVarPointer(name);
    return p ? double(*p) : fallback;
}

// Records the rectangles for undo and keeps each box's start rectangle on its view.
static void take_boxes(PatcherComponent *c, kro_int n, const t_atom *atoms, std::vector<BoxComponent *> &out)
{
    // The undo record is made under the same attribute name that the steps write to later. It has
    // to come before the first step, while the model still holds the old rectangles.
    t_symbol *which = mode_rect(c);
    if (t_object *ctl = c->getPatcherController())
        jpatchercontroller_saveboxrects(controller_of(ctl), which, n, atoms);
    auto *p = reinterpret_cast<t_jpatcher *>(c->getPatcher());
    for (kro_int i = n - 1; i >= 0; i--) {
        t_object *box = jpatcher_boxfromatom(p, &atoms[i]);
        BoxComponent *view = box ? c->boxComponentFromBox(box) : nullptr;
        t_rect r{};
        // Boxes that don't resolve to a view, or whose rectangle can't be read, are skipped, so
        // the steps can use the listed views without testing them.
        if (!view || jbox_get_rect_for_view(box, c->getPatcherView(), &r) != 0)
            continue;
        auto &props = view->getProperties();
        props.set(PatcherComponent::PROP_START_X, r.x);
        props.set(PatcherComponent::PROP_START_Y, r.y);
        props.set(PatcherComponent::PROP_START_WIDTH, r.width);
        props.set(PatcherComponent::PROP_START_HEIGHT, r.height);
        props.set(PatcherComponent::PROP_SIZING_BOX, true);
        // Adds to the list without clearing it; that is left to finishMoveOrSizeObjects, so
        // operations have to be ended before new ones begin.
        out.push_back(view);
    }
}

void PatcherComponent::beginMoveBoxes(kro_int count, const t_atom *atoms, const char *verb)
{
    // Ends the running move and returns without starting another.
    if (movingBoxes) {
        endMoveBoxes();
        return;
    }
    if (!gestureTransactionOpen && patcherController) {
        char name[128];
        // A null verb reads as "Move", and a count below 2 takes the singular: "Move" with 3 boxes
        // gives "Move boxes". A name too long for the buffer is cut, not overrun.
        std::snprintf(name, sizeof name, "%s %s", verb ? verb : "Move", count < 2 ? "box" : "boxes");
        jpatchercontroller_begintransaction(controller_of(patcherController), name);
        gestureTransactionOpen = true;
    }
    // Must follow the opening of the transaction, since this call records the rectangles for undo.
    take_boxes(this, count, atoms, currentBoxes);
    movingBoxes = true;
    callListeners(&PatcherComponentListener::mouseDragBoxBegin);
    object_notify(patcherView, gensym("startmoveboxes"), nullptr);
    movingOrSizing = true;
}

void PatcherComponent::beginMoveSelectedBoxes()
{
    kro_int n = 0;
    t_atom *atoms = nullptr;
    // A failed query or an empty selection starts nothing, so no transaction is left waiting for
    // an end. The list is released either way.
    if (getSelectedBoxes(&n, &atoms, 0, 0) == 0 && n > 0)
        beginMoveBoxes(n, atoms, "Move");
    sysmem_freeptr(atoms);
}

void PatcherComponent::moveBoxes(double dx, double dy)
{
    if (!movingBoxes || currentBoxes.empty())
        return;
    t_symbol *which = mode_rect(this);
    for (BoxComponent *view : currentBoxes) {
        t_rect r{};
        // Supplies the width and height, which a move leaves alone, and stands in for a missing
        // start position.
        jbox_get_rect_for_view(view->getBox(), patcherView, &r);
        // Counted from the stored start, so the caller passes the whole displacement every time:
        // from x = 40, calls with dx = 3 and then 7 give 43 and then 47.
        r.x = start_or(view, PROP_START_X, r.x) + dx;
        r.y = start_or(view, PROP_START_Y, r.y) + dy;
        t_atom a;
        atom_setobj(&a, view->getBox());
        if (patcherController)
            jpatchercontroller_setboxrect(controller_of(patcherController), 0, &a, which, &r);
    }
    if (dragKind == 1)
        callListeners(&PatcherComponentListener::mouseDraggedBox);
}

void PatcherComponent::endMoveBoxes()
{
    if (movingBoxes) {
        // Sent while the flag and the list are still set, so listeners can look at the boxes
        // concerned.
        callListeners(&PatcherComponentListener::mouseDragBoxEnd);
        movingBoxes = false;
    }
    object_notify(patcherView, gensym("endmoveboxes"), nullptr);
    finishMoveOrSizeObjects();
}

void PatcherComponent::beginSizeBoxes(kro_int count, const t_atom *atoms, int mode)
{
    // Unlike a second move, a second size change closes the first and then carries on with its
    // own.
    if (sizingBoxes)
        endSizeBoxes();
    if (!gestureTransactionOpen && patcherController) {
        jpatchercontroller_begintransaction_localized(controller_of(patcherController),
                                                       gensym(count < 2 ? "sizebox" : "sizeboxes"));
        gestureTransactionOpen = true;
    }
    take_boxes(this, count, atoms, currentBoxes);
    sizingBoxes = true;
    movingOrSizing = true;
    // Must be set before the listeners run and before the first step, which picks the moving edges
    // from it.
    sizingMode = mode;
    callListeners(&PatcherComponentListener::mouseSizeBoxBegin);
}

void PatcherComponent::beginSizeSelectedBoxes(int mode)
{
    kro_int n = 0;
    t_atom *atoms = nullptr;
    if (getSelectedBoxes(&n, &atoms, 0, 0) == 0 && n > 0)
        beginSizeBoxes(n, atoms, mode);
    sysmem_freeptr(atoms);
}

void PatcherComponent::sizeBoxes(double dx, double dy)
{
    if (!sizingBoxes)
        return;
    const int m = sizingMode;
    // The handle decides which edges take the displacement: 0, 2, 4 and 6 are corners and move two
    // edges, while 1, 3, 5 and 7 move one. The idle value 9 moves none.
    const double l = (m == 0 || m == 6 || m == 7) ? dx : 0, r = (m == 2 || m == 3 || m == 4) ? dx : 0;
    const double t = (m == 0 || m == 1 || m == 2) ? dy : 0, b = (m == 4 || m == 5 || m == 6) ? dy : 0;
    t_symbol *which = mode_rect(this);
    for (BoxComponent *view : currentBoxes) {
        // Boxes marked as not growing stay in the list but keep their rectangle.
        if (jbox_get_nogrow(view->getBox()))
            continue;
        t_rect cur{};
        jbox_get_rect_for_view(view->getBox(), patcherView, &cur);
        const double sx = start_or(view, PROP_START_X, cur.x), sy = start_or(view, PROP_START_Y, cur.y);
        const double sw = start_or(view, PROP_START_WIDTH, cur.width), sh = start_or(view, PROP_START_HEIGHT, cur.height);
        // Moving the left or top edge shifts the origin and takes the same amount off the size, so
        // the opposite edge stays still. Example for handle 0: a start of (100, 100, 80, 40) with
        // dx = 10 and dy = 5 gives (110, 105, 70, 35), and the right edge remains at 180.
        t_rect n{sx + l, sy + t, sw + r - l, sh + b - t};
        t_atom a;
        atom_setobj(&a, view->getBox());
        if (patcherController)
            jpatchercontroller_setboxrect(controller_of(patcherController), 0, &a, which, &n);
    }
    // Steps made without the mouse down change the boxes but send no message.
    if (mouseIsDown)
        callListeners(&PatcherComponentListener::mouseSizedBox);
}

void PatcherComponent::endSizeBoxes()
{
    if (!sizingBoxes)
        return;
    callListeners(&PatcherComponentListener::mouseSizeBoxEnd);
    sizingBoxes = false;
    // Back to the value that matches no edge.
    sizingMode = 9;
    finishMoveOrSizeObjects();
}

void PatcherComponent::finishMoveOrSizeObjects()
{
    // The start values have to be removed before the list is cleared, as the list is the way to
    // reach the views. A value left behind would be taken for a start position by a later step.
    for (BoxComponent *view : currentBoxes)
        for (const juce::Identifier *id : {&PROP_SIZING_BOX, &PROP_START_X, &PROP_START_Y, &PROP_START_WIDTH,
                                           &PROP_START_HEIGHT, &PROP_START_FONTSIZE})
            view->getProperties().remove(*id);
    currentBoxes.clear();
    if (gestureTransactionOpen && patcherController)
        jpatchercontroller_endtransaction(controller_of(patcherController));
    // Reset with or without a controller, so that the next begin can open a new transaction.
    gestureTransactionOpen = false;
    movingOrSizing = false;
    // Comes last, when the list is empty and the flags show that nothing is being moved or sized.
    doUpdateBounds();
}
