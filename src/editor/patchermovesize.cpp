// patchermovesize.cpp - moving and sizing boxes. An operation begins with a
// list of boxes whose starting rectangles are kept on their views as
// component properties; every step applies the displacement from the start
// to those rectangles through the patcher's controller (so that nothing
// accumulates and every view follows), and the end forgets the list and keeps
// the boxes in sight. The first operation of a gesture opens its undo
// transaction; the end of the operation closes it. Main thread only.
#include <cmath>
#include <cstdlib>
#include <string>

#include "editor/aspectratio.h"
#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "kro/attr.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcheredit.h"
#include "kro/jpatcherquery.h"
#include "kro/localize.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/textfield.h"
#include "editor/controllerof.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jbox_internal.h"
#include "graphics/jgraphics_internal.h"
#include "patcher/textfield_internal.h"
#include "patcher/jpatcheredit_internal.h"
#include "patcher/jpatcherquery_internal.h"

namespace {

// An atom list handed out by the model, freed on scope exit.
struct AtomList {
    kro_int count = 0;
    t_atom *atoms = nullptr;
    // Freeing here lets finishMoveOrSizeObjects return early on an empty list without a release
    // call of its own.
    ~AtomList() { sysmem_freeptr(atoms); }
};

// The fallback is used when the property is missing; a stored 0 is returned as 0. sizeBoxes relies
// on this, since it passes 0 as the fallback for the font size and reads 0 as "not saved yet".
double property_or(juce::Component *c, const juce::Identifier &name, double fallback)
{
    const juce::var *v = c->getProperties().getVarPointer(name);
    return v ? static_cast<double>(*v) : fallback;
}

// The start rectangle kept on the view, each part defaulting to r's.
t_rect start_rect(juce::Component *c, const t_rect &r)
{
    return {property_or(c, PatcherComponent::PROP_START_X, r.x), property_or(c, PatcherComponent::PROP_START_Y, r.y),
            property_or(c, PatcherComponent::PROP_START_WIDTH, r.width),
            property_or(c, PatcherComponent::PROP_START_HEIGHT, r.height)};
}

// Reads the live modifier state, not the state at mouse-down, so pressing or releasing Shift
// during a drag takes effect at the next step.
bool shift_held() { return juce::ModifierKeys::currentModifiers.isShiftDown(); }

}  // namespace

void PatcherComponent::callListeners(void (PatcherComponentListener::*call)(PatcherComponent *))
{
    // Walks the list backwards, so the listener added last hears first.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
        ((*it)->*call)(this);
}

// The rectangle attribute that moves in the view's current mode.
static t_symbol *mode_rect(const PatcherComponent *c)
{
    // moveBoxes compares the result by pointer with its own gensym results, which works because
    // gensym gives one symbol for one name.
    return gensym(c->getPresentation() ? "presentation_rect" : "patching_rect");
}

// Records the rectangles for undo and keeps each resolvable box's start
// rectangle on its view; the views join the operation in reverse atom order.
static void take_boxes(PatcherComponent *c, kro_int n, const t_atom *atoms, std::vector<BoxComponent *> &out)
{
    // Callers open the transaction before this runs, so the rectangles are recorded before the
    // first step changes them. The list is appended to, not replaced; finishMoveOrSizeObjects is
    // what empties it.
    t_symbol *which = mode_rect(c);
    if (t_object *ctl = c->getPatcherController())
        jpatchercontroller_saveboxrects(controller_of(ctl), which, n, atoms);
    auto *p = reinterpret_cast<t_jpatcher *>(c->getPatcher());
    for (kro_int i = n - 1; i >= 0; i--) {
        t_object *box = jpatcher_boxfromatom(p, &atoms[i]);
        BoxComponent *view = box ? c->boxComponentFromBox(box) : nullptr;
        t_rect r{};
        // A box without a view here, or whose rectangle can't be read, is left out of the
        // operation, so later steps can use each view in the list without a null check.
        if (!view || jbox_get_rect_for_sym(box, which, &r) != 0)
            continue;
        auto &props = view->getProperties();
        props.set(PatcherComponent::PROP_START_X, r.x);
        props.set(PatcherComponent::PROP_START_Y, r.y);
        props.set(PatcherComponent::PROP_START_WIDTH, r.width);
        props.set(PatcherComponent::PROP_START_HEIGHT, r.height);
        // Set for moves as well as for size changes, and removed with the start values at the end.
        props.set(PatcherComponent::PROP_SIZING_BOX, true);
        out.push_back(view);
    }
}

void PatcherComponent::beginMoveBoxes(kro_int n, const t_atom *atoms, const char *verb)
{
    // A begin during a running move closes that move and starts nothing, unlike beginSizeBoxes,
    // which goes on to start the new operation.
    if (movingBoxes) {
        jassertfalse;  // a move is already running
        endMoveBoxes();
        return;
    }
    t_jpatchercontroller *ctl = controller_of(patcherController);
    if (!gestureTransactionOpen && ctl) {
        const char *word = nullptr;
        // The noun is looked up separately so that the undo name can be localized: n = 1 asks for
        // "box", n = 3 for "boxes". With the verb "Move" and an untranslated noun the second gives
        // "Move boxes".
        localize_lookupstring(gensym("things"), gensym(n < 2 ? "box" : "boxes"), &word);
        const std::string name = std::string(verb ? verb : "") + " " + (word ? word : "");
        jpatchercontroller_begintransaction(ctl, name.c_str());
        gestureTransactionOpen = true;
    }
    take_boxes(this, n, atoms, currentBoxes);
    movingBoxes = true;
    callListeners(&PatcherComponentListener::mouseDragBoxBegin);
    if (patcherView)
        object_notify(patcherView, gensym("startmoveboxes"), nullptr);
    movingOrSizing = true;
}

void PatcherComponent::beginMoveSelectedBoxes()
{
    kro_int n = 0;
    t_atom *atoms = nullptr;
    getSelectedBoxes(&n, &atoms, 0, 0);
    // An empty selection must not open a transaction, because no end call would be due to close
    // it.
    if (n > 0)
        beginMoveBoxes(n, atoms, "Move");
    // The list can go at once, since the operation keeps the views and not the atoms.
    sysmem_freeptr(atoms);
}

void PatcherComponent::moveBoxes(double dx, double dy)
{
    if (!movingBoxes || currentBoxes.empty())
        return;
    static t_symbol *const s_patching = gensym("patching_rect"), *const s_presentation = gensym("presentation_rect");
    // The second slot stays null in an ordinary move and the loop below skips it. After a
    // duplicating drag both rectangles are moved, whatever the view's mode.
    t_symbol *which[2] = {mode_rect(this), nullptr};
    if (duplicatedThisDrag) {
        which[0] = s_patching;
        which[1] = s_presentation;
    }
    const bool patching = which[0] == s_patching || which[1] == s_patching;
    // Shift locks the move to the major axis until the minor one passes 10.
    if (shift_held()) {
        // The fractions are dropped before the comparison, so 9.9 still counts as 9. With Shift,
        // (8, 30) becomes (0, 30), while (12, 30) stays free because the minor axis has reached
        // 10. A tie such as (5, 5) keeps the horizontal part.
        const int ax = int(std::fabs(dx)), ay = int(std::fabs(dy));
        if (ay > ax && ax < 10)
            dx = 0;
        else if (ay <= ax && ay < 10)
            dy = 0;
    }
    // One box stands for the whole group when the cords are moved. take_boxes fills the list
    // backwards, so this is the last atom that resolved. Its position must be read before the loop
    // below changes it.
    t_object *reference = currentBoxes.front()->getBox();
    t_rect before{};
    if (patching)
        jbox_get_patching_rect(reference, &before);
    t_jpatchercontroller *ctl = controller_of(patcherController);
    for (BoxComponent *view : currentBoxes) {
        t_object *box = view->getBox();
        for (t_symbol *w : which) {
            t_rect r{};
            if (!w || jbox_get_rect_for_sym(box, w, &r) != 0)
                continue;
            // Position comes from the stored start, width and height from the model as it is now.
            // With a start x of 100, steps of dx = 5 and then 8 give 105 and then 108, not 113.
            const t_rect s = start_rect(view, r);
            r.x = s.x + dx;
            r.y = s.y + dy;
            t_atom a;
            atom_setobj(&a, box);
            if (ctl)
                jpatchercontroller_setboxrect(ctl, 0, &a, w, &r);
        }
    }
    if (dragKind == 1)
        callListeners(&PatcherComponentListener::mouseDraggedBox);
    // Cords are moved along with the patching rectangle, so a move confined to presentation ends
    // here.
    if (!patching || !ctl)
        return;
    // The corners of cords between two moved boxes travel with them.
    AtomList boxes, cords;
    getCurrentBoxes(&boxes.count, &boxes.atoms);
    jpatcher_getfullyconnectedlines(reinterpret_cast<t_jpatcher *>(patcher), boxes.count, boxes.atoms, &cords.count,
                                    &cords.atoms);
    t_rect after{};
    jbox_get_patching_rect(reference, &after);
    // Cord corners have no stored start, so they get the distance the reference box went in this
    // step rather than dx and dy. In the example of 105 followed by 108 they move by 3. Passing
    // the full displacement would add it up again at every step.
    if (cords.count > 0 && (after.x != before.x || after.y != before.y))
        jpatchercontroller_movelines(ctl, cords.count, cords.atoms, after.x - before.x, after.y - before.y);
}

void PatcherComponent::endMoveBoxes()
{
    if (movingBoxes) {
        // Listeners are told while movingBoxes is still true and the list still holds the views,
        // so they can ask which boxes were moved.
        callListeners(&PatcherComponentListener::mouseDragBoxEnd);
        movingBoxes = false;
    }
    if (patcherView)
        object_notify(patcherView, gensym("endmoveboxes"), nullptr);
    // Runs even when no move was active, which also closes a transaction left open by the gesture.
    finishMoveOrSizeObjects();
}

void PatcherComponent::beginSizeBoxes(kro_int n, const t_atom *atoms, int mode)
{
    if (sizingBoxes) {
        jassertfalse;  // a size change is already running
        endSizeBoxes();
    }
    // As for a move, the transaction comes before take_boxes. If the gesture has already opened
    // one, the size change joins it and the user undoes both together.
    t_jpatchercontroller *ctl = controller_of(patcherController);
    if (!gestureTransactionOpen && ctl) {
        jpatchercontroller_begintransaction_localized(ctl, gensym(n < 2 ? "sizebox" : "sizeboxes"));
        gestureTransactionOpen = true;
    }
    take_boxes(this, n, atoms, currentBoxes);
    sizingBoxes = true;
    movingOrSizing = true;
    // Set before the listeners are called, so that they see the handle in use.
    sizingMode = mode;
    callListeners(&PatcherComponentListener::mouseSizeBoxBegin);
}

void PatcherComponent::beginSizeSelectedBoxes(int mode)
{
    kro_int n = 0;
    t_atom *atoms = nullptr;
    getSelectedBoxes(&n, &atoms, 0, 0);
    beginSizeBoxes(n, atoms, mode);
    sysmem_freeptr(atoms);
}

// Which edges follow the mouse for a sizing handle.
static bool moves_left(int m) { return m == 0 || m == 6 || m == 7; }
// Taken together, the four tests number the handles clockwise from the top left corner: 0 top
// left, 1 top, 2 top right, 3 right, 4 bottom right, 5 bottom, 6 bottom left, 7 left. The idle
// value 9 matches none of them.
static bool moves_right(int m) { return m == 2 || m == 3 || m == 4; }
static bool moves_top(int m) { return m == 0 || m == 1 || m == 2; }
static bool moves_bottom(int m) { return m == 4 || m == 5 || m == 6; }

void PatcherComponent::sizeBoxes(double dx, double dy)
{
    if (!sizingBoxes) {
        jassertfalse;  // no size change runs
        return;
    }
    static t_symbol *const s_fontsize = gensym("fontsize");
    const bool shift = shift_held();
    const int mode = sizingMode;
    t_symbol *which = mode_rect(this);
    t_jpatchercontroller *ctl = controller_of(patcherController);
    for (BoxComponent *view : currentBoxes) {
        t_object *box = view->getBox();
        if (jbox_get_nogrow(box))
            continue;
        // These offsets live outside the pass loop so that a correction found in the first pass is
        // still there when the second builds the rectangle again.
        double dl = moves_left(mode) ? dx : 0, dr = moves_right(mode) ? dx : 0;
        double dt = moves_top(mode) ? dy : 0, db = moves_bottom(mode) ? dy : 0;
        // Either flag lets the height change. With growy alone the aspect ratio is held even
        // without Shift; with growboth the two sides are free until Shift is pressed. With neither
        // flag, Shift scales the font if the box has a fontsize attribute.
        const bool growboth = jbox_get_growboth(box) != 0, growy = jbox_get_growy(box) != 0;
        const bool proportional = growboth || growy;
        const bool keepAspect = shift || (growy && !growboth);
        const bool hasFontsize = object_attr_get(box, s_fontsize) != nullptr;
        const bool scaleFont = !proportional && shift && hasFontsize;
        t_rect n{};
        // The first pass proposes a size and asks the class; the second builds the rectangle from
        // the corrected offsets and stops before asking again, so the loop can't go back and forth
        // with the class.
        for (int pass = 0; pass < 2; pass++) {
            t_rect r{};
            jbox_get_rect_for_sym(box, which, &r);
            const t_rect s = start_rect(view, r);
            // Edges that don't follow the mouse have an offset of 0 and stay at their start, which
            // anchors the box on the opposite side.
            double left = s.x + dl, top = s.y + dt, right = s.x + s.width + dr, bottom = s.y + s.height + db;
            if (keepAspect)
                constrainAspectRatio(mode, left, top, right, bottom, s);
            n = {left, top, right - left, bottom - top};
            if (!proportional) {
                // Leaves before the height is pinned below, because font scaling needs the new
                // height too. The class is not asked about the size on this path.
                if (scaleFont)
                    break;
                // A box that can't grow in height keeps its start top and height, so a vertical
                // drag has no effect on it.
                n.y = s.y;
                n.height = s.height;
            }
            if (pass == 1)
                break;
            // The box's class may refuse the size: the difference comes
            // out of the edge that moves, and the rectangle is made again.
            t_rect c = n;
            // Works on a copy, so that the answer can be compared with the proposal. Example for
            // the right handle: start width 100 and dx = -60 propose 40; if the class answers 50,
            // dr goes from -60 to -50 and the second pass gives 50. On the left handle dl goes
            // from 60 to 50 and the right edge stays put.
            jbox_checksize(reinterpret_cast<t_jbox *>(box), which, &c);
            if (c.width == n.width && c.height == n.height)
                break;
            if (c.width != n.width) {
                if (moves_left(mode))
                    dl -= c.width - n.width;
                else
                    dr -= n.width - c.width;
            }
            if (c.height != n.height) {
                // Handles 0 to 2 move the top edge. The others, the plain left and right ones
                // included, put a height difference into the bottom edge, so the top stays where
                // it was.
                if (mode <= 2)
                    dt -= c.height - n.height;
                else
                    db -= n.height - c.height;
            }
        }
        const double startFont = property_or(view, PROP_START_FONTSIZE, 0);
        if (scaleFont) {
            // Done at the first scaled step alone: the attribute is saved for undo and the size is
            // kept on the view before the scaling changes it. Later steps, and a second press of
            // Shift, find the stored value and leave it.
            if (startFont == 0) {
                t_atom a;
                atom_setobj(&a, box);
                if (ctl)
                    jpatchercontroller_saveattr(ctl, jpatchercontroller_toptransaction(ctl), 1, &a, s_fontsize);
                view->getProperties().set(PROP_START_FONTSIZE, jbox_get_fontsize(box));
            }
            jbox_setrect_scalefontsize(reinterpret_cast<t_jbox *>(box), which, &n);
        } else {
            // Releasing Shift during the drag puts the font size back.
            if (startFont > 0)
                jbox_set_fontsize(box, startFont);
            t_atom a;
            atom_setobj(&a, box);
            if (ctl)
                jpatchercontroller_setboxrect(ctl, 0, &a, which, &n);
        }
    }
    // Size changes made without a mouse button held, such as from code, don't send this message.
    if (juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
        callListeners(&PatcherComponentListener::mouseSizedBox);
}

void PatcherComponent::endSizeBoxes()
{
    if (!sizingBoxes) {
        jassertfalse;  // no size change runs
        return;
    }
    // As at the end of a move, listeners hear of it before the state is cleared.
    callListeners(&PatcherComponentListener::mouseSizeBoxEnd);
    sizingBoxes = false;
    sizingMode = 9;
    finishMoveOrSizeObjects();
}

void PatcherComponent::finishMoveOrSizeObjects()
{
    AtomList boxes;
    // The list and its span are taken before currentBoxes is cleared, because the scrolling
    // decision at the bottom still needs them.
    getCurrentBoxes(&boxes.count, &boxes.atoms);
    t_rect span{0, 0, 0, 0};
    if (boxes.count > 0)
        jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(patcher), patcherView, boxes.count, boxes.atoms, &span);
    for (BoxComponent *view : currentBoxes) {
        auto &props = view->getProperties();
        // The font size must go with the rest: left behind, it would make the next size change put
        // back an old size.
        for (const juce::Identifier *id : {&PROP_SIZING_BOX, &PROP_START_X, &PROP_START_Y, &PROP_START_WIDTH,
                                           &PROP_START_HEIGHT, &PROP_START_FONTSIZE})
            props.remove(*id);
    }
    currentBoxes.clear();
    if (gestureTransactionOpen) {
        if (patcherController)
            jpatchercontroller_endtransaction(controller_of(patcherController));
        // Cleared even without a controller, so that the next gesture can open its own
        // transaction.
        gestureTransactionOpen = false;
    }
    movingOrSizing = false;
    if (boxes.count <= 0)
        return;
    t_rect visible{0, 0, 0, 0};
    if (patcherView)
        object_method(patcherView, gensym("getvisiblecanvasrect"), &visible);
    // Scrolls when no part of the moved group can be seen; a group that is partly in sight leaves
    // the viewport alone and just updates the bounds.
    if (!jgraphics_rectintersectsrect(&span, &visible))
        scrollViewportToShow(&span, true);
    else
        doUpdateBounds();
}
