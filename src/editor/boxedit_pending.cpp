// boxedit_pending.cpp - least forms of the box view's text editing that the
// canvas's keys and commands call: beginning an edit only makes the view the
// canvas's current edit box, inserting text does nothing, ending clears it.
// The in-box text editor replaces this file with its real bodies.
#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"

void BoxComponent::beginEdit(const juce::KeyPress *)
{
    PatcherComponent *c = getPatcherComponent();
    if (BoxComponent *other = c->getCurrentEditBox(); other && other != this)
        other->endEdit();
    c->setCurrentEditBox(this);
}

void BoxComponent::insertText(const char *) {}

void BoxComponent::endEdit()
{
    PatcherComponent *c = getPatcherComponent();
    if (c->getCurrentEditBox() == this)
        c->setCurrentEditBox(nullptr);
}
