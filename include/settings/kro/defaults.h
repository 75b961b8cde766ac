/*
 * defaults.h - object defaults: values the user sets once for an attribute of
 * a class ("comment" text colour, ...) that every box of the class takes
 * unless it has its own. They are held by one object of class "defaults",
 * bound to "defs": each default is an "atom" attribute of it named
 * "<class>_<attribute>", an entry, whose attribute attributes describe it
 * ("value", "label", "style", "classname", "attrname", "enumvals",
 * "category", "category_first"). A value of several atoms is held as one
 * object atom naming an "atomarray".
 *
 * Entries come from the definition files of the folder "default-definitions"
 * at start-up and from classes registering attributes with a "defaultname".
 * The user's values are kept in "defaults.krodefaults" in the preferences
 * folder (only those differing from the factory values) and in skins,
 * "<name>.krodefaults" files of the folder "default-settings" (every entry).
 * Every change is announced as "defaultvaluechanged" from the singleton
 * before it is stored; patchers pass it on to their boxes.
 *
 * Main thread only.
 */
#ifndef KRO_DEFAULTS_H
#define KRO_DEFAULTS_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"

struct _jrgba; /* t_jrgba of kro/jgraphics.h */

KRO_EXTERN_C_BEGIN

/* A changed default, as "defaultvaluechanged" carries it; each field one
 * machine word, in this order. Lives only during the notification; nothing
 * is owned. */
typedef struct _defaults_change {
    t_object *sender;    /* the singleton */
    intptr_t oldac;      /* atoms of the value before the change */
    t_atom *oldav;
    t_symbol *attrname;  /* attribute of the entry */
    t_symbol *classname; /* class of the entry */
    intptr_t newac;      /* atoms of the new value */
    t_atom *newav;
} t_defaults_change;

KRO_EXTERN_C_END

#endif /* KRO_DEFAULTS_H */
