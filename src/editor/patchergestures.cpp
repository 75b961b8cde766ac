// patchergestures.cpp - the canvas's mouse: the canvas's own handlers (on
// empty canvas) and the box-taking handlers that box views, sizing handles
// and the inspector button call first. In a locked view they hand clicks on
// boxes to the boxes and only track what lies under the mouse; unlocked they
// select (by click, Shift-click, rubber band, all at once), duplicate with
// Alt, move and size, and show the inspector button, the sizing handles and
// the object palette. Main thread only.
#include <algorithm>

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/patchermarkers.h"
#include "editor/patchersizing.h"
#include "editor/patchlinecomponent.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/msgdebug.h"
#include "kro/objmethod.h"
#include "kro/obex.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"

// Two sets of mouse handlers, for empty canvas and for boxes, share one record of the gesture:
// mouseDown fills in the kind of drag, the box and the starting point, mouseDrag begins and
// continues a band, move or sizing from them, and mouseUp settles clicks and closes what was
// begun. The cord-connecting code sees presses, drags and releases first and can end the handler
// there. A box-taking handler returns true to pass the event to the box's object, false to keep
// it. Hover overlays follow mouseMove.
BoxComponent *PatcherComponent::getMouseNearBox() const { return dynamic_cast<BoxComponent *>(mouseNearComponent); }

PatchlineComponent *PatcherComponent::getMouseNearLine() const
{
    return dynamic_cast<PatchlineComponent *>(mouseNearComponent);
}

//==============================================================================
// Selecting by rectangle.

// Whether a box view may be selected by rectangle or by "select all".
static bool eligible(const PatcherComponent *c, BoxComponent *view, bool presentation)
{
    // A background box needs the background both shown and unlocked; a foreground box needs just
    // the foreground shown. In presentation mode the box must also belong to the presentation.
    t_object *box = view->getBox();
    const bool visible = jbox_get_background(box)
                             ? !jpatcher_get_bglocked(c->getPatcher()) && c->getBackgroundVisible()
                             : c->getForegroundVisible();
    return visible && (!presentation || jbox_get_presentation(box));
}

// Selected by a band: it meets the band, or (toggling) it differs there
// from what it was at the drag's start.
static bool selected_by_band(juce::Component *view, bool inside, bool toggle)
{
    if (!toggle)
        return inside;
    // A box selected at the start turns off while the band touches it and on again when the band
    // draws back; an unselected one does the opposite. Comparing with the start, not with the
    // current state, keeps it from flickering at each mouse event.
    return inside != static_cast<bool>(view->getProperties()[PatcherComponent::PROP_SELECTED_AT_DRAG_START]);
}

// The selection is rebuilt from nothing on every call, so a shrinking band gives back what it had
// taken. A null rect stands for everything. A kind that is not asked for keeps its selection.
void PatcherComponent::selectWithin(bool boxes, bool cords, const juce::Rectangle<int> *rect, bool toggle)
{
    if (getLocked())
        return;
    const bool presentation = getPresentation();
    // Cords take no part in presentation mode, so their selection is left as it is.
    if (presentation)
        cords = false;
    if (boxes) {
        selectedBoxes.deselectAll();
        // A view's bounds include a margin around the box, which grows with the zoom and must not
        // count as a hit. With a margin of 4 at zoom 2 the inset is 8, so a view from 100 to 200
        // is tested from 108 to 192.
        const double inset = BoxComponent::getMargin() * getZoomFactor();
        for (BoxComponent *view : boxComponentList) {
            if (!eligible(this, view, presentation))
                continue;
            bool inside = true;
            if (rect) {
                const juce::Rectangle<int> b = view->getBounds();
                const juce::Rectangle<int> own = juce::Rectangle<int>::leftTopRightBottom(
                    int(b.getX() + inset), int(b.getY() + inset), int(b.getRight() - inset),
                    int(b.getBottom() - inset));
                inside = own.intersects(*rect);
            }
            // Toggling needs a band: without a rect every eligible box is selected, whatever
            // toggle says.
            if (selected_by_band(view, inside, rect && toggle))
                selectedBoxes.addToSelection(view);
        }
    }
    if (!cords)
        return;
    // Done before the visibility test, so hidden cords lose their selection and cannot gain one.
    selectedCords.deselectAll();
    if (!cordLayer->isVisible())
        return;
    for (PatchlineComponent *view : cordComponentList) {
        int segment = 0;
        const bool inside = !rect || view->intersects(*rect, &segment);
        if (selected_by_band(view, inside, rect && toggle))
            selectedCords.addToSelection(view);
    }
}

void PatcherComponent::menu_selectall()
{
    static t_symbol *const s_startdrag = gensym("startdrag"), *const s_enddrag = gensym("enddrag");
    // While a box's text is edited, select-all belongs to its text editor.
    if (currentEditBox)
        return;
    // The same pair of notices that a mouse drag on the canvas sends, around the one change.
    object_notify(patcherView, s_startdrag, nullptr);
    selectWithin(true, true, nullptr, false);
    object_notify(patcherView, s_enddrag, nullptr);
}

void PatcherComponent::repaintDragRect()
{
    // Both sides must be 0 for there to be nothing to draw: a band dragged straight across has
    // height 0 but still shows as a line. The extra pixel takes in its outline.
    if (rubberBand.getWidth() == 0 && rubberBand.getHeight() == 0)
        return;
    repaint(getLocalArea(worldComponent, rubberBand.expanded(1)));
}

void PatcherComponent::showObjectPalette(const juce::MouseEvent &e)
{
    static t_symbol *const s_gridsnap = gensym("gridsnap"), *const s_objectpalette = gensym("objectpalette");
    // The click goes from screen units to canvas units before the grid is applied, since the grid
    // and the palette's two arguments are in canvas units.
    const juce::Point<int> w = e.getEventRelativeTo(worldComponent).getPosition();
    juce::Point<double> p = worldToCanvas(w.x, w.y);
    if (object_attr_getlong(patcherView, s_gridsnap))
        jpatcher_snappointtogrid(reinterpret_cast<t_jpatcher *>(patcher), &p.x, &p.y);
    t_atom a[2];
    atom_setfloat(&a[0], p.x);
    atom_setfloat(&a[1], p.y);
    object_method_typed(patcherView, s_objectpalette, 2, a, nullptr);
}

//==============================================================================
// Sizing handles.

static void delete_handles_of(PatcherLayerComponent *layer, BoxComponent *view)
{
    // Counted downwards because each deletion takes a child out of the layer and moves the later
    // ones down by one.
    for (int i = layer->getNumChildComponents() - 1; i >= 0; i--)
        if (auto *h = dynamic_cast<BoxSizingComponent *>(layer->getChildComponent(i)); h && h->getBoxComponent() == view)
            delete h;
}

void PatcherComponent::updateSizingHandles(BoxComponent *view)
{
    // The old handles go first, so calling this again gives no doubles, and a box that is
    // deselected or no longer in presentation mode ends up with none.
    delete_handles_of(toolsLayer, view);
    if (!getPresentation() || !view->isSelected())
        return;
    t_object *box = view->getBox();
    const bool growy = jbox_get_growy(box), growboth = jbox_get_growboth(box), nogrow = jbox_get_nogrow(box);
    // All eight handles are made, and the flags decide which of them work. A box with growy alone
    // has 0, 2, 4 and 6 enabled; growboth adds 1 and 5; a box with none of the three flags has
    // just 3 and 7.
    const struct {
        int mode;
        bool enabled;
    } handles[] = {{3, !growy && !nogrow}, {7, !growy && !nogrow}, {1, growboth}, {5, growboth},
                   {0, growy || growboth}, {2, growy || growboth}, {4, growy || growboth}, {6, growy || growboth}};
    for (const auto &h : handles) {
        auto *handle = new BoxSizingComponent(view, h.mode, h.enabled);
        toolsLayer->addAndMakeVisible(handle);
        handle->updateComponentBounds();
    }
}

void PatcherComponent::showSizingTool(BoxComponent *view, int mode)
{
    // The mouse moves many times over the same corner; the tool already there is kept instead of
    // being made anew.
    if (sizingTool && sizingTool->getBoxComponent() == view && sizingTool->getSizingMode() == mode)
        return;
    deleteSizingTool();
    sizingTool = new BoxSizingComponent(view, mode, true);
    juce::Component *layer = view->getParentComponent();
    if (!layer)
        layer = foregroundLayer;
    // Placed directly in front of its box. A view without a parent is not in the fallback layer
    // either, so its index is -1 and the tool goes in at 0, the back of that layer.
    layer->addChildComponent(sizingTool, layer->getIndexOfChildComponent(view) + 1);
    // Bounds come before visibility, so the tool does not appear in the wrong place first.
    sizingTool->updateComponentBounds();
    sizingTool->setVisible(true);
}

void PatcherComponent::deleteSizingTool()
{
    delete sizingTool;
    sizingTool = nullptr;
}

void PatcherComponent::removeBoxSizingTool(BoxSizingComponent *handle)
{
    if (handle && sizingTool)
        deleteSizingTool();
}

void PatcherComponent::removeOverlaysOfBox(BoxComponent *view)
{
    // Overlays are matched by their box view, so those of other boxes stay. They hold a pointer to
    // that view and must not outlive it.
    if (inspectorButton && inspectorButton->getBoxComponent() == view)
        deleteInspectorButton();
    if (sizingTool && sizingTool->getBoxComponent() == view)
        deleteSizingTool();
    delete_handles_of(toolsLayer, view);
}

void PatcherComponent::removeHoverOverlays()
{
    deleteInspectorButton();
    deleteSizingTool();
}

//==============================================================================
// Helpers of the mouse handlers.

// The cord view under the event's point, the front-most first; null when none.
static PatchlineComponent *cord_at(const PatcherComponent *c, const juce::MouseEvent &e)
{
    const auto &cords = c->getPatchlineComponents();
    for (auto it = cords.rbegin(); it != cords.rend(); ++it) {
        PatchlineComponent *cord = *it;
        if (!cord->isVisible())
            continue;
        // Each cord tests in its own coordinates, so the point is converted anew for each one.
        const juce::Point<int> p = e.getEventRelativeTo(cord).getPosition();
        int segment = 0;
        if (cord->hitTest(p.x, p.y, &segment))
            return cord;
    }
    return nullptr;
}

// Text editing of a box: the in-box editor is not part of the canvas; the
// canvas only keeps which box is being edited.
static void begin_text_edit(PatcherComponent *c, BoxComponent *view) { c->setCurrentEditBox(view); }

static void end_text_edit(PatcherComponent *c) { c->setCurrentEditBox(nullptr); }

//==============================================================================
// Mouse on empty canvas.

static juce::Point<int> world_position(const PatcherComponent *c, const juce::MouseEvent &e)
{
    return e.getEventRelativeTo(c->getWorldComponent()).getPosition();
}

static bool no_keyboard_modifiers(const juce::ModifierKeys &m)
{
    return (m.getRawFlags() & juce::ModifierKeys::allKeyboardModifiers) == 0;
}

void PatcherComponent::mouseDown(const juce::MouseEvent &e)
{
    static t_symbol *const s_startdrag = gensym("startdrag");
    juce::Point<int> w = world_position(this, e);
    mouseIsDown = true;
    // The toolkit lets a component take the keys only while it is on screen.
    if (isShowing())
        grabKeyboardFocus();
    mouseUpPending = false;
    mouseDownX = lastMouseX = w.x;
    mouseDownY = lastMouseY = w.y;
    mouseDownModifiers = e.mods;
    // An empty band at the press point, so a release without a drag has no band to repaint.
    rubberBand = {w.x, w.y, 0, 0};
    // A press taken for a connection leaves the selection and any text edit alone, since both are
    // dealt with below.
    if (connectMouseDown(e, nullptr))
        return;
    // Comes before the lock test, so a click on empty canvas ends a text edit in a locked view
    // too.
    if (currentEditBox)
        end_text_edit(this);
    if (getLocked())
        return;
    viewport->enableDragAutoScroll(true);
    object_notify(patcherView, s_startdrag, nullptr);
    // Shift keeps the selection so that a band can toggle it, and a popup click keeps it so that
    // the menu can act on it.
    const bool plain = !e.mods.isShiftDown() && !e.mods.isPopupMenu();
    if (plain)
        selectedBoxes.deselectAll();
    if (plain)
        selectedCords.deselectAll();
    // Comes after the deselection, so whatever the click on the cord selects is kept.
    int segment = 0;
    if (PatchlineComponent *cord = getPatchLineForMouseEvent(e, &segment))
        handleClickOnPatchline(e, cord, segment);
}

// Every view's "selected_at_drag_start" becomes its selection now.
static void mark_selection_at_drag_start(const std::vector<BoxComponent *> &boxes,
                                         const std::vector<PatchlineComponent *> &cords)
{
    auto mark = [](SelectableComponent *v) {
        // The property is removed instead of being set to false: a missing one reads as false in
        // selected_by_band.
        v->getProperties().remove(PatcherComponent::PROP_SELECTED_AT_DRAG_START);
        if (v->isSelected())
            v->getProperties().set(PatcherComponent::PROP_SELECTED_AT_DRAG_START, true);
    };
    for (BoxComponent *b : boxes)
        mark(b);
    for (PatchlineComponent *c : cords)
        mark(c);
}

void PatcherComponent::mouseDrag(const juce::MouseEvent &e)
{
    if (connectMouseDrag(e))
        return;
    // A press on a cord may have begun dragging it; that drag takes the event and no band is
    // drawn.
    if (draggedCord) {
        handleDragPatchline(e);
        return;
    }
    if (getLocked())
        return;
    const juce::Point<int> w = world_position(this, e);
    lastMouseX = w.x;
    lastMouseY = w.y;
    // The band is put the right way round for drags up or to the left: pressed at (50, 80) and now
    // at (20, 100), it starts at (20, 80) and is 30 wide and 20 high.
    const juce::Rectangle<int> band{std::min(mouseDownX, w.x), std::min(mouseDownY, w.y), std::abs(w.x - mouseDownX),
                                    std::abs(w.y - mouseDownY)};
    // The first drag event marks the selection before selectWithin changes it. Later ones repaint
    // the old band's area first, or its outline would stay on screen once rubberBand is replaced.
    if (!rubberBandActive) {
        rubberBandActive = true;
        mark_selection_at_drag_start(boxComponentList, cordComponentList);
    } else {
        repaintDragRect();
    }
    rubberBand = band;
    repaintDragRect();
    // Alt brings cords into the band and Shift toggles. Both are read from the current event, so
    // they may change during the drag.
    selectWithin(true, e.mods.isAltDown(), &rubberBand, e.mods.isShiftDown());
}

void PatcherComponent::mouseUp(const juce::MouseEvent &e)
{
    static t_symbol *const s_enddrag = gensym("enddrag");
    viewport->enableDragAutoScroll(false);
    if (connectMouseUp(e, nullptr)) {
        mouseIsDown = false;
        return;
    }
    endDragPatchline();
    if (getLocked()) {
        mouseIsDown = false;
        if (e.mods.isPopupMenu()) {
            // Each popup release in a locked view flips the flag: the first sets it and goes on, a
            // second without a press between clears it and stops here. A press resets it to false.
            mouseUpPending = !mouseUpPending;
            if (!mouseUpPending)
                return;
        }
        if (e.mods.isCommandDown() && patcherView)
            object_method(patcherView, gensym("updatecommand"), gensym("edit"));
        dragKind = dragArgument = 0;
        mouseDownBox = nullptr;
        movingOrSizing = false;
        return;
    }
    // Kept before it is cleared, because a release that ends a band must not count as a double
    // click below.
    const bool hadBand = rubberBandActive;
    rubberBandActive = false;
    if (gestureTransactionOpen) {
        if (patcherController)
            jpatchercontroller_endtransaction(reinterpret_cast<t_jpatchercontroller *>(patcherController));
        gestureTransactionOpen = false;
    } else if (!hadBand && e.getNumberOfClicks() == 2 && no_keyboard_modifiers(e.mods) &&
               e.getLengthOfMousePress() < juce::MouseEvent::getDoubleClickTimeout()) {
        showObjectPalette(e);
    }
    // Remembered here and stored as the last step, after the enddrag notice has gone out and
    // mouseIsDown is false.
    bool setPending = false;
    if (dragKind == 0 && e.mods.isPopupMenu() && !e.mods.isCommandDown()) {
        if (mouseUpPending)
            mouseUpPending = false;
        else
            setPending = true;
    }
    if (hadBand && e.mods.isCommandDown())
        menu_scale();
    dragKind = dragArgument = 0;
    mouseDownBox = nullptr;
    movingOrSizing = false;
    repaintDragRect();
    object_notify(patcherView, s_enddrag, nullptr);
    mouseIsDown = false;
    if (setPending)
        mouseUpPending = true;
}

void PatcherComponent::mouseMove(const juce::MouseEvent &e)
{
    juce::Point<int> w = world_position(this, e);
    lastMouseX = w.x;
    lastMouseY = w.y;
    if (connectMouseMove(e))
        return;
    // The mouse is over empty canvas, so the overlays of the box it left go away.
    removeHoverOverlays();
    if (PatchlineComponent *cord = cord_at(this, e))
        updateMouseNearParameters(5, cord, 0);
    else
        updateMouseNearParameters(0, nullptr, 0);
}

//==============================================================================
// Box-taking handlers: true when the box's object gets the event.

// The "selecttextonclick" preference of the view's mode.
static bool edit_on_click(const PatcherComponent *c)
{
    return preferences_getlong(gensym(c->getPresentation() ? "selecttextonclick_presentation"
                                                           : "selecttextonclick_patching")) != 0;
}

bool PatcherComponent::mouseDown(const juce::MouseEvent &e, BoxComponent *view, int part, int argument, bool editable)
{
    static t_symbol *const s_unlockedinteraction = gensym("unlockedinteraction");
    const juce::Point<int> w = world_position(this, e);
    mouseIsDown = true;
    mouseDownX = w.x;
    mouseDownY = w.y;
    mouseUpPending = false;
    mouseDownSource = e.source;
    if (connectMouseDown(e, view))
        return false;
    bool toBox = false;
    // The object may get the click when the view is locked or Command is held. Part 4, a sizing
    // handle, is left out so that sizing works with Command down.
    if ((getLocked() || e.mods.isCommandDown()) && part != 4 && view) {
        if (jbox_get_ignoreclick(view->getBox()))
            return false;
        // Set before the hit test and taken back on a miss. After a hit it stays on until the
        // release, which is how mouseDrag and mouseUp know that the events belong to the object.
        object_attr_setchar(patcherView, s_unlockedinteraction, 1);
        const juce::Point<double> c = worldToCanvas(w.x, w.y);
        kro_int hit = 0, index = 0;
        jbox_hittest(reinterpret_cast<t_jbox *>(view->getBox()), patcherView, c.x, c.y, &hit, &index);
        toBox = hit != JBOX_HIT_NONE;
        if (!toBox)
            object_attr_setchar(patcherView, s_unlockedinteraction, 0);
    }
    // Ending a text edit below runs code that could delete the view, so the pointer is checked
    // again before it is used.
    juce::Component::SafePointer<BoxComponent> alive(view);
    // A press on a sizing handle leaves the edit open, because mouseDrag then sizes the box being
    // edited. A press on the edited box itself is settled further down.
    if (part != 4 && currentEditBox && (toBox || currentEditBox != view))
        end_text_edit(this);
    if (toBox) {
        mouseDownBox = view;
        mouseDownModifiers = e.mods;
        lastMouseX = w.x;
        lastMouseY = w.y;
        return true;
    }
    if (!alive || !view)
        return false;
    // A handle or button says which part it is; for part 0, the box view itself, the hit test
    // finds it.
    if (part != 0) {
        dragKind = part;
        dragArgument = argument;
    } else {
        removeHoverOverlays();
        const juce::Point<double> c = worldToCanvas(w.x, w.y);
        kro_int hit = 0, index = 0;
        jbox_hittest(reinterpret_cast<t_jbox *>(view->getBox()), patcherView, c.x, c.y, &hit, &index);
        dragKind = int(hit);
        dragArgument = int(index);
        // With connections hidden there is no inlet or outlet to grab, so the press moves the box.
        if (!connectionsVisible && (dragKind == JBOX_HIT_INLET || dragKind == JBOX_HIT_OUTLET))
            dragKind = JBOX_HIT_BODY;

    }
    // The earlier test let a press on the edited box through; its edit ends here, except for parts
    // 3 and 4.
    if (currentEditBox == view && part != 4 && part != 3)
        end_text_edit(this);
    if (dragKind != JBOX_HIT_INLET && !inspectorButton)
        viewport->enableDragAutoScroll(true);
    updateMouseNearParameters(dragKind, view, dragArgument);
    mouseDownModifiers = e.mods;
    duplicatedThisDrag = false;
    switch (dragKind) {
    case JBOX_HIT_OUTLET:  // a cord would start from the outlet
        selectedBoxes.deselectAll();
        selectedCords.deselectAll();
        break;
    case JBOX_HIT_INLET:  // the inlet's menu belongs to the box view
        view->showInletMenu(dragArgument, e.mods.isAltDown());
        break;
    case JBOX_HIT_NONE:
        return false;
    default:  // body, handle or cord
        mouseDownBox = view;
        callListeners(&PatcherComponentListener::mouseDownOverBox);
        break;
    }
    // Outlet and inlet presses do not set mouseDownBox and so leave the selection alone here. Body
    // and handle presses do, and select before the drag begins.
    if (mouseDownBox) {
        if (e.mods.isShiftDown()) {
            if (!view->isSelected()) {
                selectedBoxes.addToSelection(view);
                // Tells the release that this press added the box; without it the same Shift-click
                // would take it straight out again.
                shiftDragSelected = true;
            }
        } else {
            // A box already selected keeps the whole selection, so that a drag moves the group;
            // mouseUp narrows it to this box if no drag follows. An unselected box replaces the
            // selection at once.
            const bool wasSelected = view->isSelected();
            if (!wasSelected) {
                selectedBoxes.deselectAll();
                selectedCords.deselectAll();
                selectedBoxes.addToSelection(view);
            }
            // Editing is only noted here, because the press may still become a drag; mouseUp
            // starts it.
            if ((wasSelected || edit_on_click(this)) && no_keyboard_modifiers(e.mods) && editable)
                editOnMouseUp = true;
        }
    }
    lastMouseX = w.x;
    lastMouseY = w.y;
    return false;
}

// Duplicates the selection in place, as the first step of an Alt drag.
void PatcherComponent::duplicateForDrag()
{
    auto *ctl = reinterpret_cast<t_jpatchercontroller *>(patcherController);
    duplicatedThisDrag = true;
    // The transaction stays open until mouseUp, so that the copying and the move that follows fall
    // into one.
    if (!gestureTransactionOpen && ctl) {
        jpatchercontroller_begintransaction_command(ctl, gensym("dup"));
        gestureTransactionOpen = true;
    }
    // The offset normally given to duplicates is switched off, so the copies start in place and
    // follow the mouse from there. The former setting is put back afterwards.
    const kro_int old = ctl ? jpatchercontroller_disableoffset(ctl, 1) : 0;
    duplicateOffset[2] = duplicateOffset[3] = 0;
    menu_dup();
    if (ctl)
        jpatchercontroller_disableoffset(ctl, old);
}

bool PatcherComponent::mouseDrag(const juce::MouseEvent &e, BoxComponent *)
{
    if (connectMouseDrag(e))
        return false;
    if (getUnlockedInteraction())
        return true;
    const juce::Point<int> w = world_position(this, e);
    const juce::Point<double> now = worldToCanvas(w.x, w.y), down = worldToCanvas(mouseDownX, mouseDownY);
    // Measured from the press, not from the last event: pressed at 10, with events at 14 and 19,
    // dx is 4 and then 9. Rounding errors therefore do not add up over a long drag.
    const double dx = now.x - down.x, dy = now.y - down.y;
    if (dragKind == JBOX_HIT_BODY) {
        // Alt counts as it was at the press, so pressing it during a move makes no copy. Under 4
        // pixels nothing moves either, so an unsteady Alt-click remains a click.
        if (mouseDownModifiers.isAltDown() && !duplicatedThisDrag) {
            if (e.getDistanceFromDragStart() < 4)
                return false;
            duplicateForDrag();
        }
        // Begun after the duplication, so that the move takes up the selection that menu_dup
        // leaves.
        if (!movingBoxes)
            beginMoveSelectedBoxes();
        moveBoxes(dx, dy);
    } else if (dragKind == 4) {
        if (!sizingBoxes) {
            // A box being edited is kept out of the selection, so it is handed over by itself;
            // otherwise the selected boxes are sized together.
            if (currentEditBox) {
                t_atom a;
                atom_setobj(&a, currentEditBox->getBox());
                beginSizeBoxes(1, &a, dragArgument);
            } else {
                beginSizeSelectedBoxes(dragArgument);
            }
        }
        sizeBoxes(dx, dy);
    }
    lastMouseX = w.x;
    lastMouseY = w.y;
    return false;
}

bool PatcherComponent::mouseUp(const juce::MouseEvent &e, BoxComponent *view)
{
    static t_symbol *const s_unlockedinteraction = gensym("unlockedinteraction");
    if (connectMouseUp(e, view)) {
        mouseIsDown = false;
        return false;
    }
    viewport->enableDragAutoScroll(false);
    // Ends what the press began for the object: the attribute is cleared, and the object gets the
    // release too.
    if (getUnlockedInteraction()) {
        object_attr_setchar(patcherView, s_unlockedinteraction, 0);
        mouseIsDown = false;
        dragKind = dragArgument = 0;
        mouseDownBox = nullptr;
        return true;
    }
    const bool connecting = false;  // a pending cord was finished above
    // A click is a press on the body that led to no move, sizing or copy. Releases after any of
    // these leave the selection alone.
    if (!connecting && mouseDownBox && dragKind == JBOX_HIT_BODY && !movingBoxes && !sizingBoxes &&
        !duplicatedThisDrag) {
        if (e.mods.isShiftDown()) {
            // Shift-click takes out a box that was selected before the press and keeps one that
            // this press added.
            if (!shiftDragSelected)
                selectedBoxes.deselect(mouseDownBox);
        } else if (e.mods.isAltDown()) {
            // The box's help belongs to the box view.
        } else if (!e.mods.isPopupMenu()) {
            // Deselecting and opening the editor both run other code, so the box is held by a safe
            // pointer and checked before each use.
            juce::Component::SafePointer<BoxComponent> box(mouseDownBox);
            const bool edit = editOnMouseUp && !g_msg_debug_intraceloop.load();
            selectedBoxes.deselectAll();
            selectedCords.deselectAll();
            if (box && edit)
                begin_text_edit(this, box);
            // The box becomes the whole selection unless its text is now being edited, in which
            // case nothing stays selected.
            if (box && currentEditBox != box.getComponent())
                selectedBoxes.addToSelection(box);
        }
    }
    bool setPending = false;
    if (e.mods.isPopupMenu() && !e.mods.isAltDown() && !connecting) {
        if (mouseUpPending) {
            mouseUpPending = false;
            mouseIsDown = false;
            return false;
        }
        setPending = true;
    }
    dragKind = dragArgument = 0;
    mouseDownBox = nullptr;
    rubberBandActive = editOnMouseUp = duplicatedThisDrag = shiftDragSelected = movingOrSizing = false;
    if (gestureTransactionOpen) {
        if (patcherController)
            jpatchercontroller_endtransaction(reinterpret_cast<t_jpatchercontroller *>(patcherController));
        gestureTransactionOpen = false;
    }
    if (sizingBoxes)
        endSizeBoxes();
    if (movingBoxes)
        endMoveBoxes();
    if (!connecting)
        callListeners(&PatcherComponentListener::mouseUpOverBox);
    mouseIsDown = false;
    if (setPending)
        mouseUpPending = true;
    return false;
}

bool PatcherComponent::mouseMove(const juce::MouseEvent &e, BoxComponent *view)
{
    const juce::Point<int> w = world_position(this, e);
    lastMouseX = w.x;
    lastMouseY = w.y;
    // The position is recorded first, then a locked view passes the move to the object and shows
    // no overlays.
    if (getLocked())
        return true;
    if (connectMouseMove(e))
        return false;
    const juce::Point<double> c = worldToCanvas(w.x, w.y);
    kro_int hit = 0, index = 0;
    jbox_hittest(reinterpret_cast<t_jbox *>(view->getBox()), patcherView, c.x, c.y, &hit, &index);
    updateMouseNearParameters(int(hit), view, int(index));
    if (hit == JBOX_HIT_BODY)
        callListeners(&PatcherComponentListener::mouseMoveOverBox);
    const bool anyKey = e.mods.isCommandDown() || e.mods.isShiftDown() || e.mods.isAltDown();
    const bool presentation = getPresentation();
    static t_symbol *const s_newobj = gensym("newobj");
    // In presentation mode the button appears just for a "newobj" box whose text is being edited.
    // In both modes the mouse must be over the button's place on the body, with no key held and
    // fewer than two boxes selected.
    const bool buttonHere = (!presentation || (object_classname(view->getBox()) == s_newobj && currentEditBox == view)) &&
                            hit == JBOX_HIT_BODY && !anyKey && InspectorButtonComponent::isPointOverButton(view, c) &&
                            boxselectcount() < 2;
    if (buttonHere)
        showInspectorButton(view);
    else
        deleteInspectorButton();
    t_object *box = view->getBox();
    // Boxes that can grow in height get mode 4, others mode 3, in step with the modes
    // updateSizingHandles enables.
    const int mode = (jbox_get_growy(box) || jbox_get_growboth(box)) ? 4 : 3;
    if (!jbox_get_nogrow(box) && !presentation && no_keyboard_modifiers(e.mods) && hit == JBOX_HIT_BODY &&
        BoxSizingComponent::isPointOverBox(view, mode, c))
        showSizingTool(view, mode);
    else
        deleteSizingTool();
    return false;
}

bool PatcherComponent::mouseEnter(const juce::MouseEvent &, BoxComponent *)
{
    if (getLocked())
        return true;
    callListeners(&PatcherComponentListener::mouseEnterBox);
    return false;
}

bool PatcherComponent::mouseExit(const juce::MouseEvent &, BoxComponent *view)
{
    // Cleared in every mode, before the tests that may hand the event to the object.
    updateMouseNearParameters(0, nullptr, 0);
    if (getUnlockedInteraction() || getLocked())
        return true;
    if (view)
        view->setMouseCursor(juce::MouseCursor::NormalCursor);
    return false;
}

bool PatcherComponent::mouseDoubleClick(const juce::MouseEvent &e, BoxComponent *)
{
    // The same rule as for a press: the object gets it in a locked view or with Command held.
    return getLocked() || e.mods.isCommandDown();
}

// A locked view lets the object have the wheel; unlocked, the canvas keeps it.
bool PatcherComponent::mouseWheelMove(const juce::MouseEvent &, float, float, BoxComponent *) { return getLocked(); }
