/*
 * fontpanel.h - the font panel: the one "fontpanel" object follows the "kro"
 * object's active window, shows the font of that window's targets (the
 * selected boxes of a patcher view, or a font-client window itself) in the
 * platform's font window, and applies what the user picks there (reported
 * as the "kro" object's "fontpanelfontname", "fontpanelfontsize",
 * "fontpanelfontface" and "fontpanelfontcolor") to the targets, in one undo
 * step for boxes. It also keeps the recent and favourite font lists
 * ("recentfonts.krofonts", "favoritefonts.krofonts" in the preferences
 * folder), which only grow.
 *
 * The view and the targets are weak references: an object that is freed
 * leaves them. Main thread only.
 */
#ifndef KRO_FONTPANEL_H
#define KRO_FONTPANEL_H

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

struct _dictionary;
struct mclass;

typedef struct _fontpanel {
    t_object ob;
    t_object **targets;              /* the objects whose font is shown and changed (owned block) */
    kro_int count;                   /* number of targets */
    t_object *view;                  /* the followed patcher view or font-client window; attached */
    char dragging;                   /* between the view's "startdrag" and "enddrag" */
    struct _dictionary *recent;      /* font name -> empty symbol, in order of first use */
    struct _dictionary *favorites;   /* the same for favourites */
} t_fontpanel;

KRO_EXTERN_C_END

#endif /* KRO_FONTPANEL_H */
