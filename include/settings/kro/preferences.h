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

/* A whole dictionary file in the preferences folder, read into *d (caller
 * frees) or written (exported). 0, the folder's error, or the reader's or
 * writer's. */
kro_int preferences_readdictionary(const char *filename, struct _dictionary **d);
kro_int preferences_writedictionary(struct _dictionary *d, const char *filename);

KRO_EXTERN_C_END

#endif /* KRO_PREFERENCES_H */
