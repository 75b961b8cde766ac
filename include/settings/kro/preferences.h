/*
 * preferences.h - the application's preferences: attributes of the "kro"
 * object, defined by the modules that use them, read by key, loaded at
 * start-up from the file "kropreferences.kropref" in the user's preferences
 * folder ($XDG_CONFIG_HOME/kroplay) and written back at quit.
 *
 * The preferences of the application itself are class attributes of "kro"
 * (preferences_kroclass); other modules add theirs to the one "kro" object
 * with preferences_define and preferences_defineoption, and a module that
 * defines its preference after the file was read receives the stored value
 * through its own setter. Every preference carries "label", "category",
 * "style" and "save" (1 for every preference written to the file);
 * "invisible" 1 hides it from the preferences window. On/off options are
 * "char" attributes bound to a one-byte flag ("optionpointer") with an
 * optional notifier called after each change ("notifier").
 *
 * The file is a JSON object {"preferences": {key: value, ...}}, written with
 * line feeds into a temporary file that replaces the old one only once it is
 * complete. A key that no module defines becomes an attribute marked
 * "instanceattr" and is not written back.
 *
 * Main thread.
 */
#ifndef KRO_PREFERENCES_H
#define KRO_PREFERENCES_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"
#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

struct mclass;
struct _dictionary;

/* Flags of the defining calls. */
enum {
    PREFERENCES_FLAGS_INVISIBLE = 1, /* "invisible" 1: not in the preferences window */
    PREFERENCES_FLAGS_DONTSAVE = 2   /* no "save" entry: not written to the file */
};

/* ==== Start-up and quit =================================================== */

/* Defines the application's preferences as class attributes of "kro" and its
 * inspector methods (while the class is made). */
void preferences_kroclass(struct mclass *c);
/* Gives the font, resolution and encoding preferences their built-in values
 * (when "kro" is made, and when the file cannot be read). */
void preferences_defaults(void);
/* Reads the file into the "kro" object (after the patcher classes exist). */
void preferences_startup(void);
/* Writes every saved preference to the file; a failure posts
 * "error %d writing %s". */
void preferences_shutdown(void);
/* The "overdrive" preference's notifier: moves the scheduler between the
 * timer thread (value non-zero) and the main thread, and sets the overdrive
 * flags and the command's check mark. Switching on while the message
 * debugger traces changes nothing. 0. */
kro_int kro_overdrive(t_object *x, kro_int value);

/* ==== Defining preferences (exported) ===================================== */

/* A preference of the "kro" object: the attribute name (of type type, with
 * attrflags and the getter and setter, either null for the default) made and
 * added unless the object has it already (read from the file), then its
 * label (quoted when it holds a space), style and category (each when not
 * null) and the flags. An attribute that existed hands its value to setter,
 * then takes setter and getter. -> the attribute (owned by "kro"), or null. */
t_object *preferences_define(const char *name, const char *type, const char *label, const char *style,
                             const char *category, kro_int attrflags, method get, method set, kro_int flags);
/* An on/off preference of the "kro" object: a "char" attribute bound to
 * *flag, calling notify(kro, value) after each change (may be null); without
 * a flag the attribute holds the value and nothing is notified. A value
 * already read from the file is set through it. -> the attribute, or null. */
t_object *preferences_defineoption(const char *name, const char *label, const char *category, char *flag,
                                   method notify, kro_int flags);
/* The same as class attributes of c. */
t_object *preferences_class_define(struct mclass *c, const char *name, const char *type, const char *label,
                                   const char *style, const char *category, kro_int attrflags, method get,
                                   method set, kro_int flags);
t_object *preferences_class_defineoption(struct mclass *c, const char *name, const char *label,
                                         const char *category, char *flag, method notify, kro_int flags);

/* ==== Values by key (exported) ============================================ */
/* Each acts on the "kro" object's attribute named name. Getters answer 0, 0.0
 * or null when there is no "kro" object or no such preference; setters answer
 * the attribute kernel's result, -1 without a "kro" object. */

t_symbol *preferences_getsym(t_symbol *name);
kro_int preferences_setsym(t_symbol *name, t_symbol *value);
kro_int preferences_getlong(t_symbol *name);
kro_int preferences_setlong(t_symbol *name, kro_int value);
double preferences_getfloat(t_symbol *name);
kro_int preferences_setfloat(t_symbol *name, double value);
char preferences_getchar(t_symbol *name);
kro_int preferences_setchar(t_symbol *name, char value);
/* *ac and *av in the attribute getter convention (allocated atoms: caller
 * frees with sysmem_freeptr). */
kro_int preferences_getatoms(t_symbol *name, kro_int *ac, t_atom **av);
kro_int preferences_setatoms(t_symbol *name, kro_int ac, t_atom *av);
/* The first atom stored under key in the file read at start-up -> 0; the
 * dictionary's error when it has none; -1 when no file was read. */
kro_int preferences_getatomforkey(t_symbol *key, t_atom *a);

/* ==== Files (exported where marked) ======================================= */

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
/* A whole dictionary file in the preferences folder, read into *d (caller
 * frees) or written (exported). 0, the folder's error, or the reader's or
 * writer's. */
kro_int preferences_readdictionary(const char *filename, struct _dictionary **d);
kro_int preferences_writedictionary(struct _dictionary *d, const char *filename);
/* Reads a JSON file of the folder path into *d (caller frees). 0 or an error. */
kro_int preferences_fromjsonfile(const char *filename, int16_t path, struct _dictionary **d);

/* ==== Options and preference editors (the system's own) ================== */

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

/* ==== The rest ============================================================ */

/* Getter (one long) and setter (any non-zero value turns it on) of the
 * drawing layer's switch for native text into transparent images. */
kro_int preferences_attr_getnativetextrenderingtotransparentimages(t_object *x, t_object *attr, kro_int *ac,
                                                                   t_atom **av);
kro_int preferences_attr_setnativetextrenderingtotransparentimages(t_object *x, t_object *attr, kro_int ac,
                                                                   t_atom *av);
/* Nothing to do in this edition; preferences_getstring answers null. */
void preferences_initialize(void);
void preferences_initstrings(void);
const char *preferences_getstring(kro_int index);

KRO_EXTERN_C_END

#endif /* KRO_PREFERENCES_H */
