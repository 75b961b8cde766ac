// patchernotify.cpp - the canvas's answers to the model's changes: box and
// cord views are made, layered, shown and deleted here, and the content is
// shown or hidden for the view's lock and presentation state. A handler for
// an object without a view on this canvas does nothing (the bounds update
// after it still runs). Main thread only.
#include <algorithm>

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/patchlinecomponent.h"
#include "editor/textfieldcomponent.h"
#include "kro/attrargs.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"

// Whatever path is taken, c ends with its visible flag equal to in. The animator fades out a proxy
// picture of the component, so a caller may delete c as soon as this returns, as the two free
// handlers do.
void PatcherComponent::fadeComponent(juce::Component *c, bool in, int ms)
{
    if (!c)
        return;
    // Off the desktop there is nothing to see fading: the change is immediate.
    if (ms > 0 && c->isShowing() && juce::MessageManager::getInstanceWithoutCreating()) {
        auto &animator = juce::Desktop::getInstance().getAnimator();
        if (in)
            animator.fadeIn(c, ms);
        else
            animator.fadeOut(c, ms);
    }
    c->setVisible(in);
}

static t_jbox *as_jbox(t_object *box) { return reinterpret_cast<t_jbox *>(box); }

//==============================================================================
// Box views.

void PatcherComponent::boxnotify_newobject(t_object *box)
{
    // A second notice for the same box is dropped here, so a box has at most one view on this
    // canvas.
    if (!box || boxComponentFromBox(box))
        return;
    if (boxComponentList.empty())
        repaint();
    selectedBoxes.deselectAll();
    selectedCords.deselectAll();
    auto *view = new BoxComponent(this, box);
    // The view goes into the map and the list before the boxnotify calls below, because each of
    // them looks it up again by its box and would do nothing without it.
    boxComponents[box] = view;
    boxComponentList.push_back(view);
    boxnotify_canhilite(box);
    // Gives the view its parent: boxnotify_zorder adds it to the foreground or background layer.
    // The hidden and presentation handlers follow, so they have the last word on visibility, which
    // the layering may have switched on.
    boxnotify_background(box);
    boxnotify_ignoreclick(box);
    boxnotify_hidden(box);
    boxnotify_presentation(box);
    view->updateComponentBounds();
    if (patcherView) {
        // The box hears of its view only after that view has a layer, a visibility and bounds. The
        // method is optional, so it is looked up first.
        static t_symbol *const s_newpatcherview = gensym("newpatcherview");
        if (method m = object_getmethod(box, s_newpatcherview))
            kro_native::fn_cast<void (*)(t_object *, t_object *)>(m)(box, patcherView);
    }
    updateBounds(true);
}

void PatcherComponent::boxnotify_free(t_object *box)
{
    BoxComponent *view = boxComponentFromBox(box);
    if (view) {
        // From here to the delete, the canvas drops its pointers to the view one by one. A new
        // member that keeps a BoxComponent pointer needs the same treatment here, or it would
        // dangle.
        std::erase(currentBoxes, view);
        // If the box is freed in the middle of its own mouse gesture, the real mouse-up can no
        // longer reach the view. One is built from the stored source, position and modifiers, in
        // world coordinates first and then relative to the view.
        if (view == mouseDownBox && mouseDownSource) {
            // The gesture ends with a mouse-up before the view goes.
            const juce::Point<float> at{float(mouseDownX), float(mouseDownY)};
            const juce::Time now = juce::Time::getCurrentTime();
            juce::MouseEvent up(*mouseDownSource, at, mouseDownModifiers, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, worldComponent,
                                worldComponent, now, at, now, 1, false);
            view->mouseUp(up.getEventRelativeTo(view));
            mouseDownBox = nullptr;
        }
        if (mouseNearComponent == view)
            updateMouseNearParameters(0, nullptr, 0);
        if (currentEditBox == view)
            currentEditBox = nullptr;
        removeOverlaysOfBox(view);
        // Runs while the view still has its parent, since fadeComponent only animates a component
        // that is showing.
        fadeComponent(view, false, s_boxfadetime);
        selectedBoxes.deselect(view);
        boxComponents.erase(box);
        std::erase(boxComponentList, view);
        delete view;
    }
    updateBounds(true);
    // With the last view gone the empty-patcher hint may have to appear, just as
    // boxnotify_newobject repaints for the first box to remove it.
    if (boxComponentList.empty())
        repaint();
}

void PatcherComponent::boxnotify_rect(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box))
        v->notify_rect();
    updateBounds(true);
}

void PatcherComponent::boxnotify_presentation_rect(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box))
        v->notify_presentation_rect();
    updateBounds(true);
}

void PatcherComponent::boxnotify_hidden(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box)) {
        const bool visible = !jbox_hiddenforview(as_jbox(box), patcherView);
        v->setVisible(visible);
        if (visible)
            v->repaint();
    }
    updateBounds(true);
}

void PatcherComponent::boxnotify_presentation(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box)) {
        v->notify_presentation();
        // notify_presentation can leave the view invisible; it then leaves the selection, so that
        // no command acts on a box the user cannot see.
        if (!v->isVisible())
            selectedBoxes.deselect(v);
    }
}

// Puts the view in the layer that matches its background flag, then right behind the neighbour
// found by walking the patcher's order. With B, C, D in that order and only C in the background,
// the walk for B skips C and B goes behind D.
void PatcherComponent::boxnotify_zorder(t_object *box)
{
    const bool hidden = jbox_hiddenforview(as_jbox(box), patcherView);
    const bool bg = jbox_get_background(box);
    t_object *neighbour = nullptr;
    for (t_object *next = jbox_get_nextobject(box); next; next = jbox_get_nextobject(next)) {
        const bool nextbg = jbox_get_background(next);
        if (bg) {
            neighbour = nextbg ? next : nullptr;
            break;
        }
        if (!nextbg) {
            neighbour = next;
            break;
        }
    }
    BoxComponent *view = boxComponentFromBox(box);
    if (!view)
        return;
    PatcherLayerComponent *layer = bg ? backgroundLayer : foregroundLayer;
    if (view->getParentComponent() != layer) {
        // Adding the view also takes it out of the layer it was in, and does not make it visible.
        // A box that lands in a layer that is switched off is deselected.
        layer->addChildComponent(view);
        if (!layer->isVisible())
            selectedBoxes.deselect(view);
    }
    // The neighbour may have no view yet, or its view may still sit in the other layer. toBehind
    // needs a sibling, so in both cases the view goes to the front, without taking the keyboard
    // focus.
    BoxComponent *nv = neighbour ? boxComponentFromBox(neighbour) : nullptr;
    if (nv && nv->getParentComponent() == layer)
        view->toBehind(nv);
    else
        view->toFront(false);
    if (!hidden)
        view->setVisible(true);
}

void PatcherComponent::boxnotify_background(t_object *box)
{
    boxnotify_zorder(box);
    updateBounds(true);
}

void PatcherComponent::boxnotify_canhilite(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box))
        v->notify_canhilite(getLocked());
}

void PatcherComponent::boxnotify_ignoreclick(t_object *box)
{
    BoxComponent *v = boxComponentFromBox(box);
    // Unlocked, the flag has no effect, so that the box can still be clicked for editing; a later
    // lock change applies it through setBoxInterception.
    if (v && getLocked()) {
        const bool takes = !jbox_get_ignoreclick(box);
        v->setInterceptsMouseClicks(takes, takes);
    }
}

void PatcherComponent::boxnotify_redraw(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box))
        v->repaintCanvasInset(0);
}

void PatcherComponent::boxnotify_redrawcontents(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box)) {
        t_jboxdrawparams p{};
        jbox_getdrawparams(as_jbox(box), patcherView, &p);
        v->repaintCanvasInset(p.bordersize);
    }
}

void PatcherComponent::boxnotify_color(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box))
        v->repaint();
}

void PatcherComponent::boxnotify_textfield(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box))
        v->notify_textfield();
}

void PatcherComponent::boxnotify_textmargins(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box))
        v->notify_textmargins();
}

void PatcherComponent::boxnotify_annotation(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box)) {
        v->invalidateFrame();
        v->repaint();
    }
}

void PatcherComponent::boxnotify_inletoutlet(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box))
        v->invalidateFrame();
}

void PatcherComponent::boxnotify_useimagebuffer(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box))
        v->setBufferedToImage(as_jbox(box)->useimagebuffer != 0);
}

void PatcherComponent::boxnotify_opaque(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box))
        v->setOpaque(as_jbox(box)->opaque != 0);
}

void PatcherComponent::boxnotify_grabfocus(t_object *box)
{
    BoxComponent *b = boxComponentFromBox(box);
    juce::Component *v = b && b->getContainedComponent() ? b->getContainedComponent() : b;
    // Passing true also counts focus held by a child, so an editor inside the box that already has
    // the keyboard does not lose it.
    if (v && !v->hasKeyboardFocus(true) && v->isShowing())
        v->grabKeyboardFocus();
}

// The box says what its caption reads and which part of it the caption
// goes below (relative to the box); a box that does not answer shows none.
void PatcherComponent::boxnotify_showcaption(t_object *box)
{
    BoxComponent *v = boxComponentFromBox(box);
    if (!v || !zgetfn(box, _common_symbols->s_getcaptioninfo))
        return;
    char text[128] = "";
    kro_int x = 0, y = 0, w = 0, h = 0;
    object_method(box, _common_symbols->s_getcaptioninfo, text, static_cast<kro_word>(sizeof text), &x, &y, &w, &h);
    // Ends the text even if the box filled the whole buffer, which caps a caption at 127 bytes.
    text[sizeof text - 1] = 0;
    v->showCaption(text, int(x), int(y), int(w), int(h));
}

void PatcherComponent::boxnotify_hidecaption(t_object *box)
{
    if (BoxComponent *v = boxComponentFromBox(box))
        v->hideCaption();
}

void PatcherComponent::boxnotify_outline(t_object *box) { jbox_redraw(as_jbox(box)); }

//==============================================================================
// Cord views.

void PatcherComponent::linenotify_newobject(t_object *line)
{
    if (!line || PatchlineComponentFromPatchline(line))
        return;
    auto *view = new PatchlineComponent(this, line);
    cordComponents[line] = view;
    cordComponentList.push_back(view);
    // The cord is shown first and then corrected: linenotify_hidden switches it off again in
    // presentation, or when the view is locked and the cord is marked hidden.
    cordLayer->addAndMakeVisible(view);
    view->updateComponentBounds();
    linenotify_hidden(line);
    updateBounds(true);
}

void PatcherComponent::linenotify_free(t_object *line)
{
    if (PatchlineComponent *view = PatchlineComponentFromPatchline(line)) {
        for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
            (*it)->freeingLine(this, view);
        if (mouseNearComponent == view)
            updateMouseNearParameters(0, nullptr, 0);
        // Must come before removeChildComponent: a cord without a parent is not showing, and the
        // fade would be skipped.
        fadeComponent(view, false, s_boxfadetime);
        cordLayer->removeChildComponent(view);
        selectedCords.deselect(view);
        std::erase(cordComponentList, view);
        cordComponents.erase(line);
        delete view;
    }
    updateBounds(true);
}

void PatcherComponent::linenotify_linechanged(t_object *line)
{
    if (PatchlineComponent *v = PatchlineComponentFromPatchline(line))
        v->notify_linechanged();
    updateBounds(true);
}

void PatcherComponent::linenotify_hidden(t_object *line)
{
    // Presentation shows no cords. Otherwise a cord is left out only if it is marked hidden and
    // the view is locked, so hidden cords stay visible for editing. updateVisibilityOfContent
    // applies the same rule to the whole list, and the two must stay alike.
    if (PatchlineComponent *v = PatchlineComponentFromPatchline(line))
        v->setVisible(!getPresentation() && !(getLocked() && jpatchline_get_hidden(line)));
    updateBounds(true);
}

void PatcherComponent::linenotify_color(t_object *line)
{
    if (PatchlineComponent *v = PatchlineComponentFromPatchline(line))
        v->repaint();
}

void PatcherComponent::linenotify_addwiretap(t_object *line)
{
    if (PatchlineComponent *v = PatchlineComponentFromPatchline(line))
        v->addWiretapBadge();
}

void PatcherComponent::linenotify_removewiretap(t_object *line)
{
    if (PatchlineComponent *v = PatchlineComponentFromPatchline(line))
        v->removeWiretapBadge();
}

void PatcherComponent::linenotify_pulsate(t_object *line)
{
    if (PatchlineComponent *v = PatchlineComponentFromPatchline(line))
        v->updatePulsation();
}

//==============================================================================
// Patcher and view changes, content visibility.

void PatcherComponent::patchernotify_bglocked()
{
    // A missing patcher counts as one whose background is not locked. When takes is false, neither
    // the box nor its children get the mouse, and clicks reach what lies beneath.
    const bool takes = getLocked() || !(patcher && jpatcher_get_bglocked(patcher));
    for (int i = 0; i < backgroundLayer->getNumChildComponents(); i++) {
        juce::Component *c = backgroundLayer->getChildComponent(i);
        c->setInterceptsMouseClicks(takes, takes);
    }
}

void PatcherComponent::patcherviewnotify_locked()
{
    finishPendingLine(true);
    updateVisibilityOfContent(false, false);
}

void PatcherComponent::setBoxInterception(BoxComponent *view, bool locked)
{
    const bool takes = !(locked && jbox_get_ignoreclick(view->getBox()));
    view->setInterceptsMouseClicks(takes, takes);
}

void PatcherComponent::updateVisibilityOfContent(bool animate, bool updateBoundsToo)
{
    // Without animate the usual box fade time applies. With it the patcher's own time is used, and
    // Shift slows it sevenfold, so 200 ms become 1400 ms.
    int t = s_boxfadetime;
    if (animate) {
        t = patcher ? reinterpret_cast<t_jpatcher *>(patcher)->boxanimatetime : 0;
        if (juce::ModifierKeys::currentModifiers.isShiftDown())
            t *= 7;
    }
    viewport->notifyLocked();
    const bool locked = getLocked();
    if (isShowing())
        grabKeyboardFocus();
    const bool presentation = getPresentation();
    selectedBoxes.updateSelectionForView();
    selectedCords.updateSelectionForView();
    // The duration holds for the bounds changes made in the loop below and is set back to 0 after
    // it, so that later ones are immediate.
    if (animate)
        zoomController->setAnimationDuration(t);
    for (BoxComponent *view : boxComponentList) {
        t_object *box = view->getBox();
        bool show = !(locked && jbox_get_hidden(box));
        if (presentation)
            show = show && jbox_get_presentation(box);
        // The order differs on purpose-relevant grounds: a box that appears gets its new lock
        // state before it is shown, while one that disappears is faded first, so the fading
        // picture still has its old look.
        if (show) {
            view->notify_locked(locked);
            if (!view->isVisible())
                fadeComponent(view, true, t);
            view->repaint();
        } else {
            fadeComponent(view, false, t);
            view->notify_locked(locked);
        }
        if (updateBoundsToo)
            view->updateComponentBounds();
        setBoxInterception(view, locked);
    }
    zoomController->setAnimationDuration(0);
    if (locked || presentation)
        removeHoverOverlays();
    cordLayer->setVisible(locked || connectionsVisible);
    patchingToolsLayer->setVisible(!presentation);
    presentationLayer->setVisible(presentation);
    for (PatchlineComponent *c : cordComponentList)
        fadeComponent(c, !presentation && !(locked && jpatchline_get_hidden(c->getObject())), t);
    patchernotify_bglocked();
    // Keeps the same canvas point at the view's top left while the content's bounds change. At
    // zoom 1, with the origin at x = 100 and the view at 300, keep.x is 200; if the update moves
    // the origin to 40, the view goes to 240. constrainVisibleArea then has the final say.
    const int vx = viewport->getViewPositionX(), vy = viewport->getViewPositionY();
    const juce::Point<double> keep = componentPositionToCanvas(contentComponent, vx, vy);
    const juce::Point<int> origin = canvasToComponentPosition(contentComponent, 0, 0);
    viewport->setViewPosition(origin.x, origin.y);
    doUpdateBounds();
    const juce::Point<int> back = canvasToComponentPosition(contentComponent, keep.x, keep.y);
    viewport->setViewPosition(back.x, back.y);
    viewport->constrainVisibleArea();
    repaint();
}

// Hides or shows the layer of the boxes that are background (bg) or not.
static void set_layer_visible(SelectedComponentSet &sel, PatcherLayerComponent *layer, bool bg, bool visible)
{
    if (!visible) {
        // Walks from the end because deselecting shortens the set: removing item 2 leaves items 0
        // and 1 in place, while a forward walk would skip entries.
        for (int i = sel.getNumSelected() - 1; i >= 0; i--) {
            auto *b = dynamic_cast<BoxComponent *>(sel.getSelectedItem(i));
            if (b && (jbox_get_background(b->getBox()) != 0) == bg)
                sel.deselect(b);
        }
    }
    layer->setVisible(visible);
}

void PatcherComponent::setForegroundVisible(bool visible)
{
    set_layer_visible(selectedBoxes, foregroundLayer, false, visible);
    repaint();
}

void PatcherComponent::setBackgroundVisible(bool visible)
{
    set_layer_visible(selectedBoxes, backgroundLayer, true, visible);
    repaint();
}

void PatcherComponent::setConnectionsVisible(bool visible)
{
    // In presentation the cord layer stays hidden even when visible is true. Cords that go out of
    // sight also leave the selection.
    if (getPresentation() || !visible) {
        selectedCords.deselectAll();
        cordLayer->setVisible(false);
    } else {
        cordLayer->setVisible(true);
    }
    repaint();
}
