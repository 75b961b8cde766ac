// windowlist.h - quitting window by window, "clean", the walk over all
// window owners and the entries of the Window menu.
//
// The quit sequence asks every window to close through the class method
// "closeall" of "jwind" (jwind_closeall itself while that class is not
// registered); a refusal leaves the "kro" object's "quitting" at 0. Window
// entries (class "windowitem") hold an owner and a value; their titles are
// built in buffers of WINDOWITEM_TITLEMAX bytes.
//
// Main thread only.
#pragma once

#include "kro/kro_types.h"
#include "kro/object.h"
#include "shell/jwind_internal.h"

#define WINDOWITEM_TITLEMAX 512

typedef struct _windowitem {
    t_object ob;
    t_object *window;  // the window's owner; not owned
    kro_word data;     // the menu code's value
} t_windowitem;

KRO_EXTERN_C_BEGIN

void wind_quit(void);
void wind_allclean(void);
void wind_clean(t_object *owner);
/* fn(owner, arg, window) for every window with an owner, last first, until
 * it answers non-zero; nothing when "jwind" is not registered. */
void windowlist_traverse(method fn, void *arg);
t_windowitem *windowitem_new(t_object *window, kro_word data);
t_windowitem *windowitem_setdata(t_windowitem *x, kro_word data);
kro_int windowitem_matchdata(t_windowitem *x, kro_word data);
/* The owner's "title", or "<untitled>"; buffer holds WINDOWITEM_TITLEMAX. */
void windowitem_makemenutitle(t_windowitem *x, char *buffer);
kro_int windowitem_comparetitles(t_windowitem *a, t_windowitem *b);
/* Hides every window that shows a subpatcher (the "kro" object's "hidesubs",
 * the menu's "Hide Subpatchers"). */
void windowlist_hidesubwindows(void);
/* Hides the owner's window when its patcher is a subpatcher. */
void windowlist_hideifsubwindow(t_object *owner);

/* The window object of the front document window, or null. */
t_object *interface_gettopwindow(void);
/* The window menu: fill it (menu, command) and bring the chosen one forward. */
void interface_listwindows(t_object *menu, t_symbol *command);
void interface_selectwindow_fromcmd(kro_int id);

KRO_EXTERN_C_END
