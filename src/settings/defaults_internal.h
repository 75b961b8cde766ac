// defaults_internal.h - the calls of kro/defaults.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/defaults.h"

KRO_EXTERN_C_BEGIN

/* The singleton (class and instance made on first use); null when it cannot be made. */
t_object *defaults_getinstance(void);
/* Start-up: the definition files, then the values of "defaults.krodefaults". */
void defaults_startup(void);
/* Quit: writes "defaults.krodefaults" when anything changed -> 0 or the
 * file's error. */
kro_int defaults_shutdown(void);

/* A new entry (not yet added: the caller adds it to the singleton with
 * object_addattr) for classname's attribute attrname. label: null for none;
 * style, category: null or empty (category: derived from the class name);
 * choices: count atoms or none; value: one atom (an object atom is cloned for
 * the factory value). Null when the name does not fit in 255 bytes. */
t_object *defaults_define(t_symbol *classname, t_symbol *attrname, t_symbol *label, t_symbol *style,
                          t_symbol *category, kro_int choicecount, t_atom *choices, t_atom *value);
/* defaults_define from texts; value parsed: no atoms the integer 0, one that
 * atom, more an "atomarray" of them. */
t_object *defaults_define_parse(const char *classname, const char *attrname, const char *label, const char *style,
                                const char *category, const char *value);
/* The entry's getter and setter (the setter announces the change first). */
kro_int defaults_attr_get(t_object *defs, t_object *entry, kro_int *ac, t_atom **av);
kro_int defaults_attr_set(t_object *defs, t_object *entry, kro_int ac, t_atom *av);
/* Does nothing (skins are listed when the menu asks). */
void defaults_listskinfiles(void);
/* The category of a class's entries: "Patcher" for "jpatcher", "<class>.svg"
 * when that file is in the search path, else the class name. */
t_symbol *defaults_category(t_symbol *classname);
/* The entry's first atom into *a ("newex" reads the "newobj" entries) -> 0,
 * or -1 without an entry or value. */
kro_int defaults_getatom(t_symbol *classname, t_symbol *attrname, t_atom *a);
/* The default of obj's attribute attrname for obj's class -> 0 or -1. *alloc
 * is set to 0 first and to 1 when *av was allocated here (caller frees with
 * sysmem_freeptr). */
kro_int defaults_attr_getvalueof(t_object *obj, t_symbol *attrname, kro_int *ac, t_atom **av, char *alloc);
/* A number that changes whenever an entry is defined or added or given a new
 * value: what was read from the defaults holds while it stays. */
kro_int defaults_changecount(void);
/* Gives obj's attribute the new value of the change when its value equals the old one. */
void defaults_setdefaultvalue(t_object *obj, const t_defaults_change *change);
/* 1 when obj's value of attrname equals its class's default atom for atom;
 * else 0. Without an entry the default is the one the attribute declares (its
 * "defaultname" value, unless it has a plain "default" or "nodefaultname"),
 * as the entry made for it would hold it. */
kro_int defaults_comparevalue(t_object *obj, t_symbol *attrname);
/* 1 when the default has four atoms and each of c's components equals its
 * atom read as a 32-bit float (widened back to double). */
kro_int defaults_comparecolor(t_object *obj, t_symbol *attrname, const struct _jrgba *c);

KRO_EXTERN_C_END

// Calls of kro/defaults.h the program keeps for itself: its rooms call them,
// externals do not reach them.
KRO_EXTERN_C_BEGIN

/* The entry's whole stored value atom into *a (several atoms: the entry's own
 * "atomarray" object atom, still the entry's; clone it to keep it) -> 0, or
 * -1 without an entry or value. */
kro_int defaults_getvalueatom(t_symbol *classname, t_symbol *attrname, t_atom *a);

/* Creates or updates the entry of class attribute attr (one carrying a
 * "defaultname") of class c; none for attributes marked "nodefaultname". */
void defaults_register(t_class *c, t_object *attr);

KRO_EXTERN_C_END
