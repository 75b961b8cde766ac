// selectedcomponentset.cpp - the canvas's selections (see
// selectedcomponentset.h); a box selected in presentation gets its sizing
// handles through the canvas. Main thread.
#include "editor/selectedcomponentset.h"

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/patchlinecomponent.h"
#include "kro/attr.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcheredit.h"
#include "kro/obex.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcheredit_internal.h"

// The set has already taken the view in when this runs, so a view that may not be selected has to
// be taken out again here.
void SelectedComponentSet::itemSelected(SelectableComponent *view)
{
    // The removal runs itemDeselected, which clears the property and announces, so this path
    // returns without doing either.
    if (!view->canSelect()) {
        deselect(view);
        return;
    }
    view->getProperties().set(PatcherComponent::PROP_SELECTED, true);
    view->selectionStatusChanged(true);
    view->repaint();
    announce(view);
}

void SelectedComponentSet::itemDeselected(SelectableComponent *view)
{
    view->getProperties().set(PatcherComponent::PROP_SELECTED, false);
    view->selectionStatusChanged(false);
    view->repaint();
    announce(view);
}

void SelectedComponentSet::announce(SelectableComponent *view)
{
    // Until init has stored the canvas there is nobody to tell.
    if (!canvas)
        return;
    static t_symbol *const s_box = gensym("box"), *const s_selectedboxes = gensym("selectedboxes"),
                           *const s_selectedlines = gensym("selectedlines"),
                           *const s_attr_modified = gensym("attr_modified");
    // Whatever is not a box counts as a cord. It is raised among its siblings without taking the
    // keyboard focus, on deselection as well as selection.
    const bool isBox = view->getType() == s_box;
    if (!isBox)
        view->toFront(false);
    if (t_object *pv = canvas->getPatcherView())
        if (t_object *attr = object_attr_get(pv, isBox ? s_selectedboxes : s_selectedlines))
            object_notify(pv, s_attr_modified, attr);
    if (auto *b = dynamic_cast<BoxComponent *>(view))
        canvas->updateSizingHandles(b);
    canvas->notifySelectionChanged();
}

// With leading 1, two selected views and trailing 1, n is 4: an empty atom, two objects, an empty
// atom. A caller's list shorter than that gives -1 and is left untouched.
kro_int SelectedComponentSet::getSelectedObjects(kro_int *count, t_atom **atoms, kro_int leading, kro_int trailing)
{
    if (!count || !atoms || leading < 0 || trailing < 0)
        return -1;
    const kro_int n = leading + getNumSelected() + trailing;
    // An empty result leaves *atoms null and still returns 0.
    if (*count == 0) {
        *atoms = n ? static_cast<t_atom *>(sysmem_newptr(n * kro_int(sizeof(t_atom)))) : nullptr;
        if (n && !*atoms)
            return -1;
        *count = n;
    } else if (*count < n || !*atoms) {
        return -1;
    }
    t_atom *a = *atoms;
    for (kro_int i = 0; i < leading; i++, a++)
        *a = t_atom{};
    for (SelectableComponent *v : *this)
        atom_setobj(a++, v->getObject());
    for (kro_int i = 0; i < trailing; i++, a++)
        *a = t_atom{};
    return 0;
}

// The old selection goes first, even when the atoms are null. Atoms that name no box or cord with
// a view here are passed over.
kro_int SelectedComponentSet::setSelectedObjects(kro_int count, t_atom *atoms)
{
    deselectAll();
    if (!canvas || !atoms)
        return 0;
    auto *p = reinterpret_cast<t_jpatcher *>(canvas->getPatcher());
    for (kro_int i = 0; i < count; i++) {
        t_object *o = jpatcher_boxfromatom(p, &atoms[i]);
        if (!o)
            continue;
        if (BoxComponent *b = canvas->boxComponentFromBox(o)) {
            // In presentation, a box that is not part of it stays unselected.
            if (!canvas->getPresentation() || jbox_get_presentation(o))
                addToSelection(b);
        } else if (PatchlineComponent *c = canvas->PatchlineComponentFromPatchline(o)) {
            addToSelection(c);
        }
    }
    return 0;
}

void SelectedComponentSet::updateSelectionForView()
{
    if (!canvas)
        return;
    if (canvas->getLocked()) {
        deselectAll();
        return;
    }
    if (canvas->getPresentation()) {
        // Runs from the end because deselect shifts the later members down; going up would skip
        // the one after each removal.
        for (int i = getNumSelected() - 1; i >= 0; i--) {
            SelectableComponent *v = getSelectedItem(i);
            if (auto *b = dynamic_cast<BoxComponent *>(v); b && !jbox_get_presentation(b->getBox()))
                deselect(v);
        }
    }
    // A second pass, since the boxes that stay selected were not announced but may need other
    // handles in the new mode.
    for (int i = getNumSelected() - 1; i >= 0; i--)
        if (auto *b = dynamic_cast<BoxComponent *>(getSelectedItem(i)))
            canvas->updateSizingHandles(b);
}
