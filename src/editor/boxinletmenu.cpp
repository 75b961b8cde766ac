// boxinletmenu.cpp - a click on an inlet of a box in an unlocked view opens
// the box's quick-reference menu for that inlet: what the box takes there,
// and a box that sends the chosen message, connected to the inlet.
#include "editor/boxcomponent.h"
#include "editor/boxquickref.h"
#include "editor/patchercomponent.h"

void BoxComponent::showInletMenu(int index, bool extended)
{
    jbox_quickref_show(box, canvas->getPatcherView(), extended ? 3 : 0, index);
}
