/*
 * popupmenuhooks.h - what the popup menus shown by a box ask of the boxes,
 * which live in a room above the drawing layer: the box's rectangle in a view
 * (jpopupmenu_popup_nearbox and _abovebox place the menu against it).
 *
 * The boxes' room fills kro_popupmenuhooks at start-up (patcher/patcherinstall.h); see
 * kernel/upcall.h. Until then a box's rectangle reads as empty at the view's
 * origin. Main thread.
 */
#ifndef KRO_GRAPHICS_POPUPMENUHOOKS_H
#define KRO_GRAPHICS_POPUPMENUHOOKS_H

#include "kernel/upcall.h"
#include "kro/jgraphics.h"

struct t_popupmenuhooks {
    /* The box's rectangle in the patcher view (its presentation rectangle in
     * a view showing presentation) into rect. */
    kro_int (*jbox_get_rect_for_view)(t_object *box, t_object *patcherview, t_rect *rect);
};

extern t_popupmenuhooks kro_popupmenuhooks;

#endif
