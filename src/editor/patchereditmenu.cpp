// patchereditmenu.cpp - the canvas's further editing commands: each takes
// the selected boxes (or cords) as object atoms and makes one controller
// call (one undoable step), sends the boxes or cords a message, or changes
// the view's state; also undo and redo, picture paste, colour by palette
// index, help and reference look-ups, the scaling tool's switch and the
// zoom with its anchor kept in place. Main thread only.
#include <cstring>
#include <string>

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/textfieldcomponent.h"
#include "editor/patcherinsert.h"
#include "editor/patchlinecomponent.h"
#include "kro/attr.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcherquery.h"
#include "kro/jpatcherscript.h"
#include "kro/jpatchline.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "shell/jmenu.h"
#include "editor/controllerof.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherquery_internal.h"
#include "patcher/jpatcherscript_internal.h"

namespace {

// The selected boxes or cords as object atoms, freed on scope exit.
struct Selected {
    // Both fields stay at these starting values until the constructor's getter fills them. The
    // list is a snapshot: a later change of selection does not alter it.
    kro_int count = 0;
    t_atom *atoms = nullptr;
    Selected(PatcherComponent *c, bool cords)
    {
        if (cords)
            c->getSelectedLines(&count, &atoms);
        else
            c->getSelectedBoxes(&count, &atoms, 0, 0);
    }
    // The struct owns the atom array, though not the objects its atoms point to. Every early
    // return in the callers therefore frees the list without further code.
    ~Selected() { sysmem_freeptr(atoms); }
    // A copy would hold the same array pointer and free it a second time, so copying is ruled out.
    Selected(const Selected &) = delete;
    Selected &operator=(const Selected &) = delete;
};

using BoxesCall = kro_int (*)(t_jpatchercontroller *, kro_int, const t_atom *);

}  // namespace

// One controller call with the selected boxes; nothing without a selection.
static void with_selected_boxes(PatcherComponent *c, BoxesCall call)
{
    Selected s(c, false);
    // The atoms are lent to the call for its duration only; they are freed when s goes out of
    // scope right after it.
    if (s.count > 0 && c->getPatcherController())
        call(controller_of(c->getPatcherController()), s.count, s.atoms);
}

// In a locked view the focused box gets message; true when the command is spent.
static bool locked_to_focused_box(PatcherComponent *c, const char *message)
{
    // False means the view is unlocked and the caller should carry on with its own action on the
    // patcher.
    if (!c->getLocked())
        return false;
    if (BoxComponent *b = c->getFocusedChildBoxComponent())
        object_method(b->getBox(), gensym(message), c->getPatcherView());
    // The command counts as spent even when no box has the focus, so a locked view never falls
    // through to editing the patcher itself.
    return true;
}

// Removes selected boxes and cords so that one undo brings both back. Each kind has its own
// controller call, and a transaction joins them only when both are needed.
void PatcherComponent::deleteSelection()
{
    if (!patcherController)
        return;
    t_jpatchercontroller *ctl = controller_of(patcherController);
    // Both lists are taken before anything is removed, so the cord list shows the selection as it
    // was at the start and not what is left once the boxes have gone.
    Selected boxes(this, false), cords(this, true);
    // With 2 boxes and 1 cord selected, the order is begin, remove boxes, remove cords, end. With
    // 2 boxes alone, the single call needs no transaction round it.
    const bool both = boxes.count > 0 && cords.count > 0;
    if (both)
        jpatchercontroller_begintransaction_localized(ctl, gensym("delete"));
    if (boxes.count > 0)
        jpatchercontroller_removeobjects(ctl, boxes.count, boxes.atoms);
    if (cords.count > 0)
        jpatchercontroller_removelines(ctl, cords.count, cords.atoms);
    // This tests the same flag as the begin call, so the two stay paired; nothing between them may
    // return early.
    if (both)
        jpatchercontroller_endtransaction(ctl);
}

void PatcherComponent::menu_pastereplace()
{
    Selected s(this, false);
    if (s.count <= 0 || !patcherController)
        return;
    t_jpatchercontroller *ctl = controller_of(patcherController);
    // The controller knows the view only while the paste runs. It is set back to null afterwards
    // so that no view pointer is left behind in the controller.
    jpatchercontroller_setpatcherview(ctl, patcherView);
    jpatchercontroller_pastereplaceboxes(ctl, s.count, s.atoms);
    jpatchercontroller_setpatcherview(ctl, nullptr);
}

void PatcherComponent::menu_pastefrom(t_symbol *name)
{
    if (!name || !patcherController)
        return;
    t_jpatchercontroller *ctl = controller_of(patcherController);
    // The paste lands where the mouse was last pressed, converted from view to canvas coordinates,
    // and not at the pointer's present position.
    const juce::Point<double> at = worldToCanvas(mouseDownX, mouseDownY);
    jpatchercontroller_setpatcherview(ctl, patcherView);
    jpatchercontroller_pastefileat(ctl, name, at.x, at.y);
    jpatchercontroller_setpatcherview(ctl, nullptr);
}

// Takes an image from the clipboard, inserts an fpic box sized to it and hands the image to that
// box. In a locked view the focused box gets the command instead, and nothing is inserted.
void PatcherComponent::menu_pastepic()
{
    if (locked_to_focused_box(this, "bpastepic") || !patcherController || !patcherView)
        return;
    t_object *clipboard = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("clipboard"), 0, nullptr));
    t_jsurface *image = nullptr;
    if (clipboard) {
        object_method(clipboard, gensym("getimage"), &image);
        // The clipboard object is needed only for the fetch. From here on this method holds the
        // image and must either pass it on or destroy it.
        object_free(clipboard);
    }
    if (!image)
        return;
    const double w = jgraphics_image_surface_get_width(image), h = jgraphics_image_surface_get_height(image);
    t_rect v{0, 0, 0, 0};
    object_method(patcherView, gensym("getvisiblecanvasrect"), &v);
    // Each axis is centred in the visible area if the image is smaller, and otherwise starts at
    // that area's edge. With a visible area at x 50, 800 wide, an image 200 wide goes to 50 + 400
    // - 100 = 350, while one 1000 wide goes to 50, so its left edge stays in sight.
    const t_rect r{w < v.width ? v.x + v.width / 2 - w / 2 : v.x, h < v.height ? v.y + v.height / 2 - h / 2 : v.y, w,
                   h};
    t_jpatchercontroller *ctl = controller_of(patcherController);
    auto *p = reinterpret_cast<t_jpatcher *>(patcher);
    // Keeping must be on before the insertion, because the new box is found afterwards through the
    // patcher's list of new objects.
    jpatchercontroller_setkeepnewobjects(ctl, 1);
    patcherview_insertobjwithrect(patcherView, gensym("fpic"), &r, "@embed 1");
    kro_int n = 0;
    t_atom *made = nullptr;
    jpatcher_getnewobjects(p, &n, &made);
    // Ownership of the image is settled here: the new box receives it, or, if no box was made, it
    // is destroyed. Exactly one of the two branches runs.
    if (n > 0 && made[0].a_type == A_OBJ && made[0].a_w.w_obj)
        object_method(made[0].a_w.w_obj, gensym("surfacebuffer"), image);
    else
        jgraphics_surface_destroy(image);
    sysmem_freeptr(made);
    // Undoes the keeping switched on above. The method must not return between the two calls, or
    // later insertions would still be logged.
    jpatchercontroller_setkeepnewobjects(ctl, 0);
    jpatcher_endlognewobjects(p);
}

// While a box's text is edited, undo and redo act on the edit's text: true
// then, whether or not there was a step to take.
static bool to_edited_text(PatcherComponent *c, bool redo)
{
    // Any link may be missing: no box in edit, a box without a text field, or a field without an
    // open editor. In each case the caller goes on to the patcher's own undo or redo.
    BoxComponent *b = c->getCurrentEditBox();
    TextfieldComponent *field = b ? b->getTextfieldComponent() : nullptr;
    TextfieldTextEditor *ed = field ? field->getTextEditor() : nullptr;
    if (!ed)
        return false;
    ed->performPopupMenuAction(redo ? juce::StandardApplicationCommandIDs::redo
                                    : juce::StandardApplicationCommandIDs::undo);
    return true;
}

void PatcherComponent::menu_undo()
{
    // The order of the tests sets who gets the command: first an open text edit, then the focused
    // box of a locked view, and last the patcher. The chain stops at the first taker, so one
    // command never acts twice.
    if (to_edited_text(this, false) || locked_to_focused_box(this, "bundo") || !patcherController)
        return;
    // This comes after the tests above, so an undo spent on text or on a locked view's box leaves
    // the pending line alone.
    finishPendingLine(true);
    t_jpatchercontroller *ctl = controller_of(patcherController);
    jpatchercontroller_setpatcherview(ctl, patcherView);
    jpatchercontroller_undo(ctl);
    jpatchercontroller_setpatcherview(ctl, nullptr);
    // The selection is read afresh here, after the step was undone, so the view moves to the boxes
    // that are selected now.
    scrollSelectedObjectsIntoView(true);
}

void PatcherComponent::menu_redo()
{
    // The same order of takers as in menu_undo, with "bredo" as the message for a focused box in a
    // locked view.
    if (to_edited_text(this, true) || locked_to_focused_box(this, "bredo") || !patcherController)
        return;
    t_jpatchercontroller *ctl = controller_of(patcherController);
    jpatchercontroller_setpatcherview(ctl, patcherView);
    jpatchercontroller_redo(ctl);
    jpatchercontroller_setpatcherview(ctl, nullptr);
    scrollSelectedObjectsIntoView(true);
}

void PatcherComponent::bringSelectedToFront() { with_selected_boxes(this, jpatchercontroller_bringtofront); }
void PatcherComponent::sendSelectedToBack() { with_selected_boxes(this, jpatchercontroller_sendtoback); }
void PatcherComponent::bringSelectedForward() { with_selected_boxes(this, jpatchercontroller_bringforward); }
void PatcherComponent::sendSelectedBackward() { with_selected_boxes(this, jpatchercontroller_sendbackward); }

void PatcherComponent::hideOrShowSelectedObjects(bool hide)
{
    if (!patcherController)
        return;
    // Boxes and cords go through the same controller function, so one pointer serves both passes
    // below.
    const BoxesCall call = hide ? jpatchercontroller_hideobjects : jpatchercontroller_showobjects;
    // The first pass handles boxes and the second cords. Each pass builds its own list and frees
    // it before the next begins, and an empty list makes no call.
    for (bool cords : {false, true}) {
        Selected s(this, cords);
        if (s.count > 0)
            call(controller_of(patcherController), s.count, s.atoms);
    }
}

void PatcherComponent::addOrRemoveToPresentation(bool add)
{
    with_selected_boxes(this, add ? jpatchercontroller_addtopresentation : jpatchercontroller_removefrompresentation);
}

void PatcherComponent::setIgnoreClickOnSelectedObjects(bool ignore)
{
    with_selected_boxes(this, ignore ? jpatchercontroller_ignoreclick : jpatchercontroller_respondtoclick);
}

void PatcherComponent::menu_includebg() { with_selected_boxes(this, jpatchercontroller_includebg); }
void PatcherComponent::menu_excludebg() { with_selected_boxes(this, jpatchercontroller_excludebg); }
void PatcherComponent::menu_setdefaults() { with_selected_boxes(this, jpatchercontroller_setdefaults); }

void PatcherComponent::menu_lockbg()
{
    // The lock is flipped straight on the patcher and not through the controller, and it needs no
    // selection.
    if (patcher)
        jpatcher_set_bglocked(patcher, jpatcher_get_bglocked(patcher) ? 0 : 1);
}

void PatcherComponent::menu_fixwidth()
{
    if (!patcherController)
        return;
    t_jpatchercontroller *ctl = controller_of(patcherController);
    // A box being edited takes precedence over the selection: only that box is fixed, whatever
    // else is selected. A single atom on the stack stands in for the list.
    if (currentEditBox) {
        t_atom a;
        atom_setobj(&a, currentEditBox->getBox());
        jpatchercontroller_fixwidth(ctl, patcherView, 1, &a);
        return;
    }
    Selected s(this, false);
    if (s.count > 0)
        jpatchercontroller_fixwidth(ctl, patcherView, s.count, s.atoms);
}

// Aligns the selected boxes, or the selected cords if no box is selected. A mixed selection moves
// only the boxes.
void PatcherComponent::menu_lineup()
{
    if (!patcherController)
        return;
    t_jpatchercontroller *ctl = controller_of(patcherController);
    Selected boxes(this, false);
    if (boxes.count > 0) {
        // A box has a separate rectangle for each mode, so the one being shown is aligned and the
        // other layout is left as it is.
        jpatchercontroller_alignboxes(ctl, gensym(getPresentation() ? "presentation_rect" : "patching_rect"), nullptr,
                                      boxes.count, boxes.atoms);
        return;
    }
    // Cords are aligned only in the patching layout; in presentation a selection of cords alone
    // does nothing.
    if (getPresentation())
        return;
    Selected cords(this, true);
    if (cords.count > 0)
        jpatchercontroller_alignlines(ctl, nullptr, cords.count, cords.atoms);
}

void PatcherComponent::menu_lineupconnections()
{
    Selected s(this, false);
    if (s.count > 0 && patcherController)
        jpatchercontroller_alignconnections(controller_of(patcherController), nullptr, s.count, s.atoms);
}

//==============================================================================
// Appearance.

void PatcherComponent::menu_wcolor(kro_int index)
{
    static t_symbol *const s_color = gensym("color");
    // Menu entries up to 2 give a number of 0 or less, which means the default colour. Entry 3 is
    // palette colour 1, entry 4 is colour 2, and so on.
    const kro_int number = index - 2;
    t_jrgba colour{0, 0, 0, 1};
    if (number > 0)
        set_jrgba_from_boxcolor_index(number, &colour);
    // Each object gets the palette colour, or its class's default (black without one).
    auto apply = [&](t_object *o, bool cord) {
        if (!o)
            return;
        // The default is looked up only when no palette colour was chosen. A result of 0 means the
        // look-up has dealt with the object, so it returns without setting a colour; any other
        // result falls through to black.
        if (number <= 0 && dictionary_getattribute(nullptr, s_color, s_color, o) == 0)
            return;
        const t_jrgba c = number > 0 ? colour : t_jrgba{0, 0, 0, 1};
        // Cords and boxes have separate colour setters, so the caller says which kind it passes.
        if (cord)
            jpatchline_set_color(o, &c);
        else
            jbox_set_color(o, &c);
    };
    for (int i = 0; i < selectedCords.getNumSelected(); i++)
        apply(selectedCords.getSelectedItem(i)->getObject(), true);
    for (int i = 0; i < selectedBoxes.getNumSelected(); i++)
        apply(selectedBoxes.getSelectedItem(i)->getObject(), false);
}

void PatcherComponent::menu_font(double size, kro_int face)
{
    // "bfont" takes the size as a float atom and the face as a long.
    t_atom av[2];
    atom_setfloat(&av[0], size);
    atom_setlong(&av[1], face);
    // The same two atoms serve every box. Selected cords are not visited, as the font applies to
    // boxes only.
    for (int i = 0; i < selectedBoxes.getNumSelected(); i++)
        if (t_object *box = selectedBoxes.getSelectedItem(i)->getObject())
            object_method_typed(box, gensym("bfont"), 2, av, nullptr);
}

void PatcherComponent::showObjectConnections(bool visible)
{
    // The last value is remembered so that a repeated request does not pass the change on again.
    if (connectionsVisible == visible)
        return;
    connectionsVisible = visible;
    setConnectionsVisible(visible);
}

void PatcherComponent::menu_showfg()
{
    setForegroundVisible(!getForegroundVisible());
    updateBounds(true);
}

void PatcherComponent::menu_showbg()
{
    setBackgroundVisible(!getBackgroundVisible());
    updateBounds(true);
}

void PatcherComponent::scrollSelectedObjectsIntoView(bool animate)
{
    Selected s(this, false);
    if (s.count <= 0)
        return;
    t_rect span{0, 0, 0, 0};
    // The span is the area covering the selected boxes, worked out for this view. Without a
    // selection the method has already returned, so the view does not jump to an empty rectangle.
    jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(patcher), patcherView, s.count, s.atoms, &span);
    scrollViewportToShow(&span, animate);
}

// Changes the zoom while keeping a point of interest in the middle of the view: the centre of the
// selected boxes, or else what was in the middle before. The point is held in canvas coordinates,
// since its pixel position changes with the zoom.
void PatcherComponent::ZoomTo(double factor)
{
    // Factors close to 1 snap to it, so that 1.005 gives exactly 1.0 and repeated zoom steps can
    // return to full size despite rounding.
    if (factor > 0.99 && factor < 1.01)
        factor = 1.0;
    // The test comes after the snap, so a request for 1.005 at a zoom of 1.0 returns here without
    // redrawing anything.
    if (std::abs(getZoomFactor() - factor) < 0.001)
        return;
    juce::Point<double> anchor;
    Selected s(this, false);
    if (s.count > 0) {
        t_rect span{0, 0, 0, 0};
        jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(patcher), patcherView, s.count, s.atoms, &span);
        anchor = {span.x + span.width / 2, span.y + span.height / 2};
    } else {
        // The middle of the view in pixels: a view at 100 that is 600 wide gives 400. This must be
        // read and converted before the zoom changes, or it would name another canvas point.
        const int cx = viewport->getViewPositionX() + viewport->getViewWidth() / 2;
        const int cy = viewport->getViewPositionY() + viewport->getViewHeight() / 2;
        anchor = componentPositionToCanvas(viewport->getViewedComponent(), cx, cy);
    }
    zoomController->ZoomTo(factor);
    viewport->setViewPosition(0, 0);
    patcherviewnotify_viewspan();
    // The anchor is converted back only now, because the conversion has to use the new zoom.
    const juce::Point<int> a = canvasToComponentPosition(viewport->getViewedComponent(), anchor.x, anchor.y);
    // Half the view's size is taken off to centre the anchor: a point at pixel 900 in a view 600
    // wide puts the left edge at 600.
    viewport->setViewPosition(a.x - viewport->getViewWidth() / 2, a.y - viewport->getViewHeight() / 2);
    // Near an edge of the canvas, centring may ask for a position outside it; the view is then
    // held within bounds and the anchor ends up off centre.
    viewport->constrainVisibleArea();
    // What the boxes hold as drawn layers dates from the old zoom, so all of them are invalidated
    // before the repaint.
    for (BoxComponent *b : boxComponentList)
        b->invalidateAllLayers();
    repaint();
}

//==============================================================================
// Cords, help and prototypes.

void PatcherComponent::sendToSelectedLines(t_symbol *message, kro_int a, kro_int b)
{
    // The two numbers go untyped to each cord's method, which has to expect them as kro_int.
    auto *p = reinterpret_cast<t_jpatcher *>(patcher);
    for (int i = 0; i < selectedCords.getNumSelected(); i++) {
        t_object *cord = selectedCords.getSelectedItem(i)->getObject();
        // Only cords the patcher still knows.
        if (cord && jpatcher_objectformoniker(p, cord) == cord)
            object_method(cord, message, a, b);
    }
}

// The kind travels as the second number, with 0 as the first. The other two commands send 0 for
// both.
void PatcherComponent::menu_addwiretap(kro_int kind) { sendToSelectedLines(gensym("addwiretap"), 0, kind); }
void PatcherComponent::menu_removewiretap() { sendToSelectedLines(gensym("removewiretap"), 0, 0); }
void PatcherComponent::menu_disablewiretap() { sendToSelectedLines(gensym("disablewiretap"), 0, 0); }

// The edited box's text, or null without an edit or text.
static const char *edited_text(const PatcherComponent *c)
{
    BoxComponent *edit = c->getCurrentEditBox();
    t_object *field = edit ? jbox_get_textfield(edit->getBox()) : nullptr;
    // The pointer leads to the text field's own text and is not copied here, so callers use it at
    // once or copy it.
    return field ? static_cast<const char *>(object_method(field, gensym("getptr"))) : nullptr;
}

// The first word of the edited text, cut to size - 1 bytes first.
static std::string edited_word(const PatcherComponent *c, size_t size)
{
    const char *text = edited_text(c);
    if (!text)
        return {};
    // The length is limited before copying: with a size of 512 at most 511 bytes are taken, and a
    // longer first word is cut short there.
    std::string s(text, strnlen(text, size - 1));
    // From "metro 500" this leaves "metro". A text that begins with a space gives an empty word,
    // and the callers then open nothing.
    if (const size_t space = s.find(' '); space != std::string::npos)
        s.resize(space);
    return s;
}

// Sends message (no arguments) to every selected box; false when none is selected.
static bool tell_selected_boxes(SelectedComponentSet &boxes, const char *message)
{
    // The false result sends the callers on to the edited text, so a selection always comes first
    // and the text is used only without one.
    if (boxes.getNumSelected() == 0)
        return false;
    for (int i = 0; i < boxes.getNumSelected(); i++)
        if (t_object *box = boxes.getSelectedItem(i)->getObject())
            object_method_typed(box, gensym(message), 0, nullptr, nullptr);
    return true;
}

void PatcherComponent::menu_help()
{
    if (tell_selected_boxes(selectedBoxes, "help"))
        return;
    const std::string name = edited_word(this, 512);
    if (!name.empty())
        classname_openhelp(name.c_str());
}

void PatcherComponent::menu_reference()
{
    if (tell_selected_boxes(selectedBoxes, "reference"))
        return;
    // Here the whole edited text is passed on, not just its first word as in menu_help.
    if (const char *text = edited_text(this))
        classname_openrefpage(text);
}

void PatcherComponent::menu_queryselected()
{
    if (tell_selected_boxes(selectedBoxes, "openquery"))
        return;
    const std::string name = edited_word(this, 1024);
    if (!name.empty())
        classname_openquery(name.c_str());
}

void PatcherComponent::menu_prototype(t_symbol *name)
{
    if (!patcherView)
        return;
    // The prototype is applied by one message to the view for each box, so the view, and not the
    // box, does the work.
    for (int i = 0; i < selectedBoxes.getNumSelected(); i++)
        if (t_object *box = selectedBoxes.getSelectedItem(i)->getObject())
            object_method(patcherView, gensym("applyboxprototype"), box, name);
}

void PatcherComponent::menu_saveprototype()
{
    // A prototype is taken from one box, so with none or several selected nothing is saved.
    if (patcherView && selectedBoxes.getNumSelected() == 1)
        object_method(patcherView, gensym("saveboxprototype"), selectedBoxes.getSelectedItem(0)->getObject());
}

void PatcherComponent::menu_listprototypes(t_object *menu, t_symbol *command)
{
    // The menu is filled for the first selected box, even when more are selected.
    if (patcherView && selectedBoxes.getNumSelected() > 0)
        object_method(patcherView, gensym("listboxprototype"), selectedBoxes.getSelectedItem(0)->getObject(), menu,
                      command);
}

void PatcherComponent::menu_dialog(bool naming)
{
    Selected s(this, false);
    // The whole selection goes as the arguments of a single message, so there is one request for
    // all the boxes and not one each.
    if (s.count > 0 && patcherView)
        object_method_typed(patcherView, gensym(naming ? "nameinspector" : "inspector"), s.count, s.atoms, nullptr);
}

void PatcherComponent::listboxcontext(t_object *menu, t_symbol *command)
{
    Selected s(this, false);
    // The box's own menu entries are listed only when it is the sole selection; with several boxes
    // there would be no single source for them.
    if (s.count != 1 || s.atoms[0].a_type != A_OBJ)
        return;
    t_object *box = s.atoms[0].a_w.w_obj;
    // The patcher must still know the box before it is sent a message, the same test that
    // sendToSelectedLines makes for cords.
    if (jpatcher_objectformoniker(reinterpret_cast<t_jpatcher *>(patcher), box) != box)
        return;
    kro_int n = 0;
    // The array starts out all null, so entries the box leaves unfilled are skipped below.
    t_symbol *items[256] = {};
    object_method(box, gensym("contextmenu"), &n, items);
    // The loop stops at the box's count or at the array's end, whichever is first: a count of 300
    // still reads only 256 entries.
    for (kro_int i = 0; i < n && i < 256; i++)
        if (items[i])
            jmenu_addenum(menu, command, items[i]->s_name);
}

void PatcherComponent::menu_listboxcontextitems(t_object *menu, t_symbol *command)
{
    // As in menu_listprototypes, the first selected box stands for the selection. Here the view
    // supplies the entries, while listboxcontext asks the box.
    if (patcherView && selectedBoxes.getNumSelected() > 0)
        object_method(patcherView, gensym("boxcontextitems"), selectedBoxes.getSelectedItem(0)->getObject(), menu,
                      command);
}
