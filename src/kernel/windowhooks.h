/*
 * windowhooks.h - the windows and the application, as the rooms without a
 * display reach them: the quit sequence, marking every window clean, the
 * active top-level window, the quit that the message debugger asks for,
 * showing the windows of boxes and a pop-up menu of texts.
 *
 * Provided by the shell and the application through kro_windowhooks; see
 * upcall.h for how the table is filled and what an empty one answers.
 */
#ifndef KRO_KERNEL_WINDOWHOOKS_H
#define KRO_KERNEL_WINDOWHOOKS_H

#include "kernel/upcall.h"
#include "kro/object.h"

struct t_windowhooks {
    void (*wind_quit)(void);               /* the quit sequence (main thread) */
    void (*wind_allclean)(void);           /* no window's patcher counts as modified */
    void *(*toplevel_activesyswind)(void); /* the active top-level window's system window, or null */
    kro_int (*app_quit)(kro_int flag);     /* the application quits */
    /* Brings the boxes' windows to the front, or only those already visible. */
    void (*object_show)(kro_int count, t_object **objects);
    void (*object_show_ifvisible)(kro_int count, t_object **objects);
    /* Pops up a menu of the texts (not owned) at the pointer and runs it:
     * the chosen item's number from 1, or 0 when none was chosen. */
    kro_int (*popup_texts)(kro_int count, const char *const *texts);
};

extern t_windowhooks kro_windowhooks;

#endif
