// preferences_internal.h - the calls of kro/preferences.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/preferences.h"

KRO_EXTERN_C_BEGIN

/* Reads the file into the "kro" object (after the patcher classes exist). */
void preferences_startup(void);
/* Writes every saved preference to the file; a failure posts
 * "error %d writing %s". */
void preferences_shutdown(void);

double preferences_getfloat(t_symbol *name);
kro_int preferences_setfloat(t_symbol *name, double value);

/* Reads the dictionary file filename of the folder path into x: every entry
 * of its sub-dictionary key set as x's attribute of that name (made, marked
 * "instanceattr" 1, when x has none). The whole dictionary and the entry go
 * to *whole and *entry (the caller frees *whole, which owns *entry). 0, or -1
 * when the file cannot be read or has no entry key (nothing kept then). */
kro_int preferences_restore(t_object *x, const char *filename, t_symbol *key, int16_t path,
                            struct _dictionary **whole, struct _dictionary **entry);
/* x's attributes as JSON text {key: {name: value, ...}} into *h (a new
 * handle, caller frees): with flags bit 0 clear only those marked "save";
 * with bit 1 set none whose value equals the class's default. 0 or an error. */
kro_int preferences_savetohandle(t_object *x, t_symbol *key, t_handle *h, kro_int flags);
/* The same written to the file filename of the folder path (replacing it only
 * once complete; "error %d writing %s" on failure). 0 or the error. */
kro_int preferences_savefile(t_object *x, t_symbol *key, const char *filename, int16_t path, kro_int flags);

/* Reads a JSON file of the folder path into *d (caller frees). 0 or an error. */
kro_int preferences_fromjsonfile(const char *filename, int16_t path, struct _dictionary **d);

/* The "kro" object's "setoption" (x, selector, option symbol, long value):
 * "cantclosetoplevelpatchers", "usesearchpath" (non-zero: the application
 * folder into the search path), "noloadbangdisable", "searchformissingfiles"
 * (the collective-exclusive flag set to its inverse), "overdrive",
 * "allwindowsactive", "krowindowvisible" (the preference "kroatstartup", and
 * the console shows when that asks for it); any other name does nothing. */
void menu_setoption(void *x, t_symbol *s, kro_int ac, t_atom *av);
/* Fills the command's menu with the patchers of the folder
 * "preference-editors" of the search path (suffix dropped, "..." added). */
void prefeditors_enumerate(t_object *menu, t_symbol *command);
/* Posts "prefeditors_fromcmd cmd %lx" and opens the patcher of that menu
 * item once (a second choice shows the one open); other ids do nothing more. */
void prefeditors_fromcmd(kro_int n);

/* Getter (one long) and setter (any non-zero value turns it on) of the
 * drawing layer's switch for native text into transparent images. */
kro_int preferences_attr_getnativetextrenderingtotransparentimages(t_object *x, t_object *attr, kro_int *ac,
                                                                   t_atom **av);
kro_int preferences_attr_setnativetextrenderingtotransparentimages(t_object *x, t_object *attr, kro_int ac,
                                                                   t_atom *av);
/* Nothing to do: there are no preference string tables, and
 * preferences_getstring answers null. */
void preferences_initialize(void);
void preferences_initstrings(void);
const char *preferences_getstring(kro_int index);

KRO_EXTERN_C_END

// Calls of kro/preferences.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* The "overdrive" preference's notifier: moves the scheduler between the
 * timer thread (value non-zero) and the main thread, and sets the overdrive
 * flags and the command's check mark. Switching on while the message
 * debugger traces changes nothing. 0. */
kro_int kro_overdrive(t_object *x, kro_int value);

/* Gives the font, resolution and encoding preferences their built-in values
 * (when "kro" is made, and when the file cannot be read). */
void preferences_defaults(void);

/* Defines the application's preferences as class attributes of "kro" and its
 * inspector methods (while the class is made). */
void preferences_kroclass(struct mclass *c);

KRO_EXTERN_C_END
