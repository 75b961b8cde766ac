/*
 * preferences.h - the application's preferences: attributes of the "kro"
 * object, read and written by key name.
 *
 * This is the least form: the preferences that the patcher model and the box
 * code read are class attributes of "kro", each holding its own value (or,
 * for "gridsizedefault", reading and writing the patcher class's default
 * grid). Reading them from and writing them to the preferences file comes
 * with the full module; until then start-up and quit do nothing.
 *
 * Main thread, except the getters, which only read attribute values.
 */
#ifndef KRO_PREFERENCES_H
#define KRO_PREFERENCES_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"

KRO_EXTERN_C_BEGIN

struct mclass;

/* ==== Start-up and quit =================================================== */

/* Defines the preferences as class attributes of "kro" (while the class is made). */
void preferences_kroclass(struct mclass *c);
/* Gives the font and resolution preferences their built-in values. */
void preferences_defaults(void);
/* Reads and writes the preferences file: nothing yet. */
void preferences_startup(void);
void preferences_shutdown(void);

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

KRO_EXTERN_C_END

#endif /* KRO_PREFERENCES_H */
