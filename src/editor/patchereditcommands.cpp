// patchereditcommands.cpp - the canvas's clipboard commands and what the
// menu enabling asks of it: cut, copy, paste, clear and duplicate act on the
// selection through the patcher's controller (one undoable step each); in a
// locked view they go to the focused box as "bcut", "bcopy", "bpaste",
// "bclear". The selection summary and the "can move" answers feed the
// view's enabling functions. Main thread only.
#include <cstring>

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/patcherviewcommands.h"
#include "editor/patchlinecomponent.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dispatch.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcherquery.h"
#include "kro/jpatchline.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "editor/controllerof.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherquery_internal.h"

namespace {

// The selected boxes (or cords) as a new list of object atoms; freed on scope exit.
struct Selection {
    kro_int count = 0;
    t_atom *atoms = nullptr;
    ~Selection() { sysmem_freeptr(atoms); }
};

}  // namespace

// Locked view: the focused box gets the message; true when that happened or
// no box has the focus (the command is spent either way).
static bool to_focused_box(PatcherComponent *c, const char *message)
{
    if (!c->getLocked())
        return false;
    if (BoxComponent *b = c->getFocusedChildBoxComponent())
        object_method(b->getBox(), gensym(message), c->getPatcherView());
    return true;
}

void PatcherComponent::menu_cut()
{
    if (to_focused_box(this, "bcut") || !patcherController)
        return;
    Selection s;
    getSelectedBoxes(&s.count, &s.atoms, 0, 0);
    if (s.count > 0)
        jpatchercontroller_cutboxes(controller_of(patcherController), s.count, s.atoms);
}

void PatcherComponent::menu_copy(bool compressed)
{
    if (to_focused_box(this, "bcopy") || !patcherController)
        return;
    Selection s;
    getSelectedBoxes(&s.count, &s.atoms, 0, 0);
    if (s.count > 0)
        jpatchercontroller_copyboxes(controller_of(patcherController), s.count, s.atoms, compressed ? 1 : 0);
}

void PatcherComponent::menu_paste(bool contextual)
{
    if (to_focused_box(this, "bpaste") || !patcherController)
        return;
    selectedBoxes.deselectAll();
    selectedCords.deselectAll();
    t_jpatchercontroller *ctl = controller_of(patcherController);
    jpatchercontroller_setpatcherview(ctl, patcherView);
    if (contextual) {
        const juce::Point<double> at = worldToCanvas(mouseDownX, mouseDownY);
        jpatchercontroller_pasteat(ctl, at.x, at.y);
    } else {
        jpatchercontroller_paste(ctl);
    }
    jpatchercontroller_setpatcherview(ctl, nullptr);
}

void PatcherComponent::menu_clear()
{
    if (to_focused_box(this, "bclear"))
        return;
    deleteSelection();
}

void PatcherComponent::menu_dup()
{
    if (getLocked() || !patcherController)
        return;
    // A box being edited ends its edit and is duplicated with the selection.
    if (currentEditBox)
        if (BoxComponent *edited = endEditBox())
            selectedBoxes.addToSelection(edited);
    Selection s;
    getSelectedBoxes(&s.count, &s.atoms, 0, 0);
    if (s.count <= 0)
        return;
    t_jpatchercontroller *ctl = controller_of(patcherController);
    auto *p = reinterpret_cast<t_jpatcher *>(patcher);
    t_rect span{0, 0, 0, 0};
    jpatcher_boxspan(p, patcherView, s.count, s.atoms, &span);
    jpatchercontroller_setpatcherview(ctl, patcherView);
    // The copies of a repeated duplication keep the distance the selection
    // has from the boxes it was copied from.
    if (duplicateOffset[2] != 0 || duplicateOffset[3] != 0) {
        jpatcher_setoffset(p, span.x - duplicateOffset[0], span.y - duplicateOffset[1]);
        jpatchercontroller_disableoffset(ctl, 1);
    }
    selectedBoxes.deselectAll();
    selectedCords.deselectAll();
    jpatchercontroller_duplicateboxes(ctl, s.count, s.atoms);
    jpatchercontroller_setpatcherview(ctl, nullptr);
    jpatchercontroller_disableoffset(ctl, 0);
    duplicateOffset[0] = span.x;
    duplicateOffset[1] = span.y;
    duplicateOffset[2] = span.width;
    duplicateOffset[3] = span.height;
}

// False when the whole patcher is selected; else whether a selected box can move.
static bool any_selected_answers(PatcherComponent *c, SelectedComponentSet &boxes, const char *ask)
{
    const int n = boxes.getNumSelected();
    if (n == 0 || n >= object_attr_getlong(c->getPatcher(), gensym("count")))
        return false;
    for (int i = 0; i < n; i++)
        if (t_object *box = boxes.getSelectedItem(i)->getObject())
            if (reinterpret_cast<kro_word>(object_method(box, gensym(ask))))
                return true;
    return false;
}

bool PatcherComponent::canAnySelectedMoveForward() { return any_selected_answers(this, selectedBoxes, "canmoveforward"); }

bool PatcherComponent::canAnySelectedMoveBackward()
{
    return any_selected_answers(this, selectedBoxes, "canmovebackward");
}

// Folds one palette index into the shared one: -1 none yet, -2 differing.
static void fold_colour(int32_t &shared, kro_int index)
{
    if (shared == -1)
        shared = int32_t(index);
    else if (shared != index)
        shared = -2;
}

void PatcherComponent::menu_selectioninfo(_pvselinfo *info)
{
    if (!info)
        return;
    // Every field is written, the "info" count too: nothing is left from
    // an earlier summary.
    std::memset(info, 0, sizeof *info);
    info->colourindex = -1;
    t_symbol *flags = gensym("flags"), *usercanset = gensym("usercanset");
    for (int i = 0; i < selectedCords.getNumSelected(); i++) {
        t_object *line = selectedCords.getSelectedItem(i)->getObject();
        if (!line)
            continue;
        info->lines++;
        if (jpatchline_get_hidden(line))
            info->hiddenlines++;
        if (t_object *tap = reinterpret_cast<t_jpatchline *>(line)->wiretap) {
            info->wiretaps++;
            if (object_attr_getlong(tap, flags))
                info->activewiretaps++;
        }
        t_jrgba colour{};
        jpatchline_get_color(line, &colour);
        fold_colour(info->colourindex, get_boxcolor_index_from_jrgba(&colour));
    }
    t_symbol *firstclass = nullptr;
    for (int i = 0; i < selectedBoxes.getNumSelected(); i++) {
        t_object *box = selectedBoxes.getSelectedItem(i)->getObject();
        t_object *obj = box ? jbox_get_object(box) : nullptr;
        if (!box)
            continue;
        info->boxes++;
        if (zgetfn(box, gensym("bfixwidth")))
            info->fixwidth++;
        if (obj && zgetfn(obj, gensym("info")))
            info->info++;
        if (obj && zgetfn(obj, gensym("subpatcher")))
            info->subpatchers++;
        if (jbox_get_presentation(box))
            info->presentation++;
        if (obj && zgetfn(obj, gensym("color"))) {
            info->colourable++;
            t_jrgba colour{};
            jbox_get_color(box, &colour);
            fold_colour(info->colourindex, get_boxcolor_index_from_jrgba(&colour));
        }
        if (jbox_get_hidden(box))
            info->hiddenboxes++;
        if (!jbox_get_ignoreclick(box)) {
            info->clickable++;
        } else {
            t_object *attr = static_cast<t_object *>(object_attr_get(box, gensym("ignoreclick")));
            if (attr && reinterpret_cast<kro_word>(object_method(attr, usercanset, box)))
                info->settableignoring++;
        }
        if (jbox_get_background(box))
            info->background++;
        t_symbol *cls = obj ? object_classname(obj) : object_classname(box);
        if (!firstclass) {
            firstclass = cls;
            info->sameclass = 1;
        } else if (cls != firstclass) {
            info->sameclass = 0;
        }
    }
    if (info->boxes == 0)
        info->sameclass = info->lines > 0 ? 1 : 0;
    info->editing = currentEditBox ? 1 : 0;
}
