/*
 * viewhooks.h - what the window layer asks of the patcher views, which live in
 * the editor above it: closing the views shown without a window object of
 * their own when every window closes (jwind_closeall).
 *
 * The editor's room fills kro_viewhooks at start-up (editor/editorinstall.h); see
 * kernel/upcall.h. Until then there are no such views and closing them
 * succeeds (0). Main thread.
 */
#ifndef KRO_SHELL_VIEWHOOKS_H
#define KRO_SHELL_VIEWHOOKS_H

#include "kernel/upcall.h"
#include "kro/kro_types.h"
#include "patcher/jpatcherview_internal.h"

struct t_viewhooks {
    /* Closes every view that is shown (newest first): 0. */
    kro_int (*patcherview_closeall)(void);
};

extern t_viewhooks kro_viewhooks;

#endif
