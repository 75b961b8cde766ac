// jpatcherview_internal.h - the calls of kro/jpatcherview.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/jpatcherview.h"

KRO_EXTERN_C_BEGIN

/* Registers the class "patcherview" in "nobox" once. */
void patcherview_initclass(void);
/* Closes every shown view, newest first, as closing their windows would:
 * the patcher hears "closebang", the view is freed, and a patcher that
 * stands by itself (in no box) is freed with its last view. Returns 0. */
kro_int patcherview_closeall(void);
/* The rect of the canvas on screen (the window's without its toolbar); the
 * owner's when it answers; the patcher's "defrect" without a window. */
void patcherview_getrect(t_patcherview *v, t_rect *r);
/* Moves and sizes the window so that the canvas gets r. */
void patcherview_setrect(t_patcherview *v, const t_rect *r);
/* The whole window's rect (the canvas's plus the toolbar). */
void patcherview_getwindowrect(t_patcherview *v, t_rect *r);
void patcherview_setwindowrect(t_patcherview *v, const t_rect *r);
/* "attr_modified" with the view's "title" attribute to its clients. */
void patcherview_updatetitle(t_patcherview *v);
/* Stores both scroll-bar flags and tells the canvas's viewport; null: nothing. */
void patcherview_setenablescrollbars(t_patcherview *v, kro_int h, kro_int v2);
/* Zooms and scrolls so that the canvas rect r fills the visible area. */
void patcherview_setvisiblecanvasrect(t_patcherview *v, const t_rect *r);

/* Writes the view's picture (the selected boxes, else the whole patcher) at
 * the zoom "export_dpi" / 72 to a PNG file chosen in a save dialog (key 'expi'). */
void patcherview_exportimage(t_patcherview *v);
/* The title-bar menu of a subpatcher's window: the patcher and its parents,
 * top-level first; the last item opens the view's patcher's file, another
 * shows that patcher. Nothing for a top-level patcher. */
void patcherview_atbclick(t_patcherview *v, kro_int x, kro_int y);
/* Placement (no command reaches these yet). A second view of the same patcher
 * beside this one, on the side of its monitor with more room. */
void patcherview_newview(t_patcherview *v);
/* The patcher's "openrect" is where it opens: whether the view can store its
 * rect there (candefine) and whether it stands there now (atinitial); both 0
 * without an "openrect". */
void patcherview_initialposition_info(t_patcherview *v, kro_int *candefine, kro_int *atinitial);
/* Moves the view to "openrect", or back to where it stood before. */
void patcherview_initialposition(t_patcherview *v);
/* Stores the view's rect as the patcher's "openrect", one undoable step. */
void patcherview_defineinitialposition(t_patcherview *v);
/* Text editing in a box, passed to the canvas, with atoms: begin editing the
 * box given as the first atom; end the edit; select the edited text from the
 * first atom's index to the second's (a negative end: to the end of the
 * text); put the caret at the first atom's index. The last two need their
 * atoms and an edit in progress, else they do nothing. The code-only
 * messages of the same names without the prefix take native words instead:
 * "begineditbox" (box), "endeditbox", "seteditboxhighlightedregion" (start,
 * number of characters; a negative number reaches to the end of the text)
 * and "seteditboxcaretposition" (position). */
void patcherview_begineditbox(t_patcherview *v, t_symbol *s, kro_int argc, t_atom *argv);
void patcherview_endeditbox(t_patcherview *v);
void patcherview_seteditboxhighlightedregion(t_patcherview *v, t_symbol *s, kro_int argc, t_atom *argv);
void patcherview_seteditboxcaretposition(t_patcherview *v, t_symbol *s, kro_int argc, t_atom *argv);

/* A new "patcherview" of p (it links itself into p->views; p does not own it). */
t_object *jpatcher_makeview(t_jpatcher *p);
/* The first view passing the flags: 1 visible only, 2 held by a "jwind"
 * only, 4 search the parents upward when none here. Null when none. */
t_object *jpatcher_getview(t_jpatcher *p, kro_int flags);
/* "wclose" to every view, first to last. */
void jpatcher_wclose(t_jpatcher *p);
/* Shows p: makes a view when none, replays the window messages kept in
 * vismessages, "moveifoffdisplay" to every view when checkoffscreen is set,
 * and announces "vis" -> the first view. */
t_object *jpatcher_vis_imp(t_jpatcher *p, kro_int checkoffscreen);
t_object *jpatcher_vis(t_jpatcher *p);
/* Sets "owner" of the first view (made when none), then shows p. */
void jpatcher_ownervis(t_jpatcher *p, t_object *owner);
/* Opens a fresh copy of p's file -> 0, or -1 when p has no file name. */
kro_int jpatcher_openoriginal(t_jpatcher *p);
/* A new unlocked untitled patcher, shown. Caller owns it. */
t_jpatcher *jpatcher_newdefault(void);
/* Keeps the window message (selector s, atoms copied) for the first view. */
void jpatcher_appendvismessage(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv);

/* Sends view the message of call (object_method_typed). */
void jpatcher_call_object_method_typed(t_object *view, t_jpatcher_call *call);

/* Tinges: in the other unlocked views whose presentation state differs from
 * view's, the boxes selected in view ("tinge"). Returns the list of (view,
 * tinge) pairs kept when keep is set (owned by the caller, pairs flattened:
 * view, tinge, view, tinge ...), an empty list when keep is clear, or null
 * when no view qualified or nothing is selected. */
struct _linklist *jpatcher_checktinge(t_jpatcher *p, t_object *view, kro_int count, kro_int index, kro_int keep);
/* "fadetinge" to each view with its tinge, then frees the list (not its items). */
void jpatcher_fadetinges(struct _linklist *tinges);
/* Clears *flag when view is unlocked. */
void jpatcher_clearifunlocked(t_object *view, char *flag);
/* Do nothing: a patcher's views stay locked (the player does not edit). */
void jpatcher_updatelocked(t_jpatcher *p);
void jpatcher_setlocked(t_jpatcher *p, kro_int locked);

/* The three passes ("preset" boxes, every other box, then "loadbang",
 * "loadmess" and "patcherargs"), at most once per tick serial number. */
void jpatcher_loadbang(t_jpatcher *p);
/* "bang" to every "closebang" object of p. */
void jpatcher_closebang(t_jpatcher *p);

/* Keeps the name table, the pvars, the new-object log and the cords in step,
 * then "boxnotify" to every view. */
void jpatcher_boxnotify(t_jpatcher *p, t_jbox *b, t_symbol *name);
/* "linenotify" [name, line] to every view. */
void jpatcher_linenotify(t_jpatcher *p, t_object *line, t_symbol *name);
/* "patchernotify" [name, p] to every view. */
void jpatcher_patchernotify(t_jpatcher *p, t_symbol *name);
/* Does nothing. */
void jpatcher_viewnotify(void);
/* "patchernotify" "redraw". */
void jpatcher_redraw(t_jpatcher *p);
/* Box notification "free", then frees the box. */
void jpatcher_deleteobj(t_jpatcher *p, t_jbox *b);
/* Box notification "grabfocus" for the box in av[0] -> 0; -1 without an atom. */
kro_int jpatcher_grabfocus(t_jpatcher *p, t_symbol *s, kro_int argc, t_atom *argv);

/* The redraw element's function: each box with a pending level gets
 * "redrawcontents" (level 1) or "redraw", back to front; levels reset. */
void jpatcher_redrawqfn(t_jpatcher *p);
/* The file the patcher was read from or saved to (text, not owned; path id):
 * stores the path id; "name" becomes the text (at most 511 characters) without
 * the JSON document suffix and "filename" the whole text; a patcher read from
 * an old-format document also loses any patcher-document suffix from its name
 * and keeps the text as its legacy file name instead, "filename" unchanged.
 * Then "filepath" and "title" are announced. The message "filename" (code
 * only: text, path id, format kind). */
void jpatcher_filename(t_jpatcher *p, const char *name, int16_t path);
/* Stores the background-lock flag (8 bits) and announces "bglocked"; the
 * setter of the attribute "bglocked" and the message "setbglock". */
void jpatcher_setbglocked(t_jpatcher *p, kro_int locked);

/* pvar_connectsym / pvar_disconnectsym / pvar_clearconnectsym with name on
 * every pvar of p, in list order. */
void jpatcher_connectpvars(t_jpatcher *p, t_symbol *name);
void jpatcher_disconnectpvars(t_jpatcher *p, t_symbol *name);
void jpatcher_clearpvars(t_jpatcher *p, t_symbol *name);
/* Appends / removes a pvar (not owned). Messages "addpvar", "deletepvar". */
void jpatcher_addpvar(t_jpatcher *p, t_object *pvar);
void jpatcher_deletepvar(t_jpatcher *p, t_object *pvar);
/* Records oldname -> newname while the name-change dictionary exists. */
void jpatcher_appendnamechange(t_jpatcher *p, t_symbol *oldname, t_symbol *newname);
/* The recorded new name of name, else name itself. */
t_symbol *jpatcher_getnamechange(t_jpatcher *p, t_symbol *name);

/* The patcher's "notify" method: object defaults and its own views. */
void jpatcher_notify(t_jpatcher *p, t_symbol *s, t_symbol *msg, void *sender, void *data);

/* Add the messages of the view side and of the notifications to the class
 * "jpatcher"; the second also installs the box base's notification and
 * name-change hooks. Once, from jpatcher_initclass. */
void jpatcherview_addmethods(t_class *c);
void jpatcher_notify_addmethods(t_class *c);

KRO_EXTERN_C_END
