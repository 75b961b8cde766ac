// jpatcherservices_internal.h - the calls of kro/jpatcherservices.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/jpatcherservices.h"

KRO_EXTERN_C_BEGIN

/* Records the error in the patcher whose window shows p (p's, or the nearest
 * one above that is visible in a window); without such a window it is a plain
 * object error on the console. A text already listed is not listed again. */
void jpatcher_error_obtrusive(struct _jpatcher *p, t_object *obj, const char *text);
/* Removes entry n (0 the oldest, the one shown) and notifies "obtrusiveerror". 0. */
kro_int jpatcher_clear_obtrusiveerror(struct _jpatcher *p, kro_int n);
kro_int jpatcher_obtrusiveerror_count(struct _jpatcher *p);
/* Entry n: *obj its object (null once that was freed), *text its message
 * (owned by the list, valid while the entry exists). Both start null. 0 when
 * entry n exists, else -1. */
kro_int jpatcher_get_obtrusiveerror(struct _jpatcher *p, kro_int n, t_object **obj, const char **text);

/* "allowmod" (code only): frees the nearest patcher with a path id (p or above)
 * from its file: its noedit cleared, editing allowed, and noedit cleared in
 * every patcher below it without a path id. */
void jpatcher_allowmod(struct _jpatcher *p);
/* "noedit" and "setclass" (code only): noedit set in p and every patcher below. */
void jpatcher_noedit(struct _jpatcher *p);
/* Clears noedit in every patcher of p's tree that has no path id. */
void jpatcher_applyedit(struct _jpatcher *p);
kro_int jpatcher_save_disabled(struct _jpatcher *p);
kro_int jpatcher_saveas_disabled(struct _jpatcher *p);
/* "contextmenu" (code only): with *chosen set, opens the original file; else,
 * in a box with noedit, *label = "Open Original \"name\"" and *chosen = 1. */
void jpatcher_contextmenu(struct _jpatcher *p, kro_int *chosen, t_symbol **label);
/* Non-zero when a box of p holds an object the message debugger is using
 * (reported conspicuously for it). */
kro_int jpatcher_forbidclose(struct _jpatcher *p);

t_symbol *jpatcher_getpatcherid(struct _jpatcher *p);
/* The top-level patcher of that file (name and path id) shown in a window, or null. */
struct _jpatcher *jpatcher_windowalreadyopen(const char *name, int16_t path);
/* A one-line description into text (size bytes, always terminated). */
void jpatcher_getdescription(struct _jpatcher *p, char *text, kro_int size);
/* "helpname": the base name of p's help file into text (512 bytes). */
void jpatcher_helpname(struct _jpatcher *p, char *text);
/* The title when set (*flag 1), else the name or the empty symbol (*flag 0). */
t_symbol *jpatcher_get_windowtitle(struct _jpatcher *p, kro_int *flag);

/* "find" (code only): boxes of p and below matching the text (at most 2047
 * characters): those of p as id symbols (*ids, *count), the other patchers
 * as [patcher id, count] pairs (*pairs, *pcount: patchers, not atoms). New
 * arrays for the caller (sysmem_freeptr). -1 when an argument is missing. */
kro_int jpatcher_find(struct _jpatcher *p, const char *text, kro_int flags, kro_int *count, t_atom **ids,
                      kro_int *pcount, t_atom **pairs);
/* "listfiles": posts the external and subpatcher files of p and below. */
void jpatcher_listfiles(struct _jpatcher *p);
/* The boxes showing the abstraction file named filename reload it ("pupdate"). 0. */
kro_int jpatcher_classupdate(struct _jpatcher *p, t_symbol *filename);
/* "pupdate" (code only): obj gets "pupdate" (obj, p) with p's folder as the
 * default path, which is restored after. */
void jpatcher_pupdate(struct _jpatcher *p, t_object *obj);

void class_touchedflag_set(t_class *c);
void class_touchedflag_clear(t_class *c);
kro_int class_touchedflag_get(t_class *c);
void jbox_set_touchedflag(struct _jbox *b, kro_int flag);
kro_int jbox_get_touchedflag(struct _jbox *b);
/* Clears the flag of the class of every box's object of p and below. */
void jpatcher_touchedflag_clear(struct _jpatcher *p);

/* Registers the messages above with "jpatcher" and installs the console's
 * obtrusive-error hook. Once, from the class set-up. */
void jpatcher_services_addmethods(t_class *c);

KRO_EXTERN_C_END
