/*
 * defaults.h - object defaults: values the user sets once for an attribute of
 * a class ("comment" text colour, ...) that every box of the class takes
 * unless it has its own. They are held by one object of class "defaults",
 * bound to "defs": each default is an "atom" attribute of it named
 * "<class>_<attribute>".
 *
 * This is the least form: entries are made by defaults_define_parse and read
 * by the look-ups below; the definition files, the defaults file and skins
 * come with the full module (start-up only makes the singleton, quit writes
 * nothing).
 *
 * Main thread only.
 */
#ifndef KRO_DEFAULTS_H
#define KRO_DEFAULTS_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"
#include "kro/jgraphics.h"

KRO_EXTERN_C_BEGIN

/* A changed default, as "defaultvaluechanged" carries it. Nothing is owned. */
typedef struct _defaults_change {
    t_symbol *classname; /* class of the entry */
    t_symbol *attrname;  /* attribute of the entry */
    kro_int oldac;       /* atoms of the value before the change */
    t_atom *oldav;
    kro_int newac;       /* atoms of the new value */
    t_atom *newav;
} t_defaults_change;

/* The singleton (class and instance made on first use); null when it cannot be made. */
t_object *defaults_getinstance(void);
/* Start-up: makes the singleton. Quit: nothing to write yet. */
void defaults_startup(void);
void defaults_shutdown(void);

/* Makes (or replaces the value of) the entry of classname's attribute attrname
 * from a message text (empty: the integer 0). label, style and category may
 * be null. -> 0, or -1 when the name does not fit or the entry cannot be made. */
kro_int defaults_define_parse(const char *classname, const char *attrname, const char *label, const char *style,
                              const char *category, const char *value);
/* The entry's first atom into *a ("newex" reads the "newobj" entries) -> 0,
 * or -1 without an entry or value. */
kro_int defaults_getatom(t_symbol *classname, t_symbol *attrname, t_atom *a);
/* The default of obj's attribute attrname for obj's class -> 0 or -1. *alloc
 * is set to 0 first and to 1 when *av was allocated here (caller frees with
 * sysmem_freeptr). */
kro_int defaults_attr_getvalueof(t_object *obj, t_symbol *attrname, kro_int *ac, t_atom **av, char *alloc);
/* Gives obj's attribute the new value of the change when its value equals the old one. */
void defaults_setdefaultvalue(t_object *obj, const t_defaults_change *change);
/* 1 when obj's value of attrname equals its class's default atom for atom;
 * else 0. Without an entry the default is the one the attribute declares (its
 * "defaultname" value, unless it has a plain "default" or "nodefaultname"). */
kro_int defaults_comparevalue(t_object *obj, t_symbol *attrname);
/* 1 when the default has four atoms and each equals c's component at single precision. */
kro_int defaults_comparecolor(t_object *obj, t_symbol *attrname, const t_jrgba *c);

KRO_EXTERN_C_END

#endif /* KRO_DEFAULTS_H */
