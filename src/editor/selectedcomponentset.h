// selectedcomponentset.h - one selection of a canvas (its box views or its
// cord views): the toolkit's ordered selection set that keeps each member's
// "selected" property, repaints it and announces the change from the view
// ("attr_modified" with "selectedboxes" or "selectedlines"). Main thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/atom.h"

class PatcherComponent;
class SelectableComponent;

class SelectedComponentSet : public juce::SelectedItemSet<SelectableComponent *> {
public:
    SelectedComponentSet() = default;
    ~SelectedComponentSet() override = default;

    // Stores the canvas (not owned); called right after construction.
    void init(PatcherComponent *c) { canvas = c; }

    void itemSelected(SelectableComponent *view) override;
    void itemDeselected(SelectableComponent *view) override;

    // The selected views' objects as object atoms between `leading` and
    // `trailing` empty atoms. *count 0: a new list (caller frees with
    // sysmem_freeptr); else the caller's list must be long enough. -> 0 or -1.
    kro_int getSelectedObjects(kro_int *count, t_atom **atoms, kro_int leading, kro_int trailing);
    // Replaces the selection by the views of the objects the atoms name. -> 0.
    kro_int setSelectedObjects(kro_int count, t_atom *atoms);
    // Re-applies the selection after a lock or presentation change.
    void updateSelectionForView();

private:
    void announce(SelectableComponent *view);

    PatcherComponent *canvas = nullptr;  // the owning canvas; not owned
};
