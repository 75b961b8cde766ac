/*
 * viewgraphicshooks.h - the drawing context of the paint in progress in a
 * patcher view (patcherview_get_jgraphics and _set_jgraphics of
 * kro/jpatcherview.h), which the views keep in a room above the boxes: the
 * boxes and cords read it while they paint, the shell's table views set it
 * around the paint of the boxes they show.
 *
 * The views' room fills kro_viewgraphicshooks at start-up
 * (editor/editorinstall.h);
 * see kernel/upcall.h. Until then no view has a drawing context (null) and
 * setting one does nothing. Main thread.
 */
#ifndef KRO_PATCHER_VIEWGRAPHICSHOOKS_H
#define KRO_PATCHER_VIEWGRAPHICSHOOKS_H

#include "kernel/upcall.h"
#include "kro/jgraphics.h"

struct t_viewgraphicshooks {
    /* The drawing context of the view's paint in progress; null for an
     * object that is not a patcher view. */
    t_jgraphics *(*patcherview_get_jgraphics)(t_object *view);
    /* Sets it (null: none); -1 for an object that is not a patcher view. */
    kro_int (*patcherview_set_jgraphics)(t_object *view, t_jgraphics *g);
};

extern t_viewgraphicshooks kro_viewgraphicshooks;

#endif
