// boxquickref.h - the quick-reference menu of a box's inlet (the messages and
// attributes its object takes, frozen values, what the clicked inlet does
// not take greyed out, actions on the box) and the object-list menu of class
// names by category. Choosing a line makes a box above the clicked one that
// sends it, connected to the inlet. The menus are shown by a replaceable
// runner (tests choose items without a display). Main thread.
#pragma once

#include <string>
#include <vector>

#include "kro/object.h"

// One line of a menu as the runner sees it.
struct QuickrefItem {
    std::string text;  // the line as shown
    kro_int id;        // the answer that chooses it (0 for headings)
    bool heading;      // a heading line, grey, not choosable
    bool enabled;      // choosable
    bool frozen;       // drawn in the frozen colour
    int submenu;       // object-list menu: the category's index, else -1
};

// Shows the items, answers the chosen id (0 or less: none).
using QuickrefRunner = kro_int (*)(const std::vector<QuickrefItem> &items);
// Replaces the runner (null: the toolkit's popup menu, none without a display).
void quickref_set_runner(QuickrefRunner runner);

KRO_EXTERN_C_BEGIN

// Flags: bit 0 the box's own lines too (with its box attributes), bit 1
// attributes that cannot be set as well.
void jbox_quickref_show(t_object *box, t_object *view, kro_int flags, kro_int inlet);
// Makes and connects the box that sends selector into the inlet: the new box.
t_object *jbox_quickref_makeobject(t_object *box, t_object *view, kro_int inlet, t_symbol *selector);
// Non-zero when the clicked inlet does not take the selector's message.
kro_int jbox_quickref_inletcheck(t_object *methods_of_class, t_symbol *selector, kro_int inlet);
void jbox_objectlist_show(t_object *box, t_object *view);

KRO_EXTERN_C_END
