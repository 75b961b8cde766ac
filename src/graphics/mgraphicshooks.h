// mgraphicshooks.h - what "mgraphics" asks of the boxes, which live in a
// room above it: redrawing the owner on "redraw".
//
// The boxes' room installs its table with mgraphicshooks_install at start-up;
// until then "redraw" does nothing. Main thread.
#pragma once

#include "kro/object.h"

// The functions the boxes install; a null member does nothing.
struct mgraphicshooks_table {
    // Redraws the owner box of an "mgraphics" (never null).
    void (*redraw)(t_object *owner);
};

// Installs the table (copied); null restores the default.
void mgraphicshooks_install(const mgraphicshooks_table *table);
