/*
 * settingsupcalls.h - the up-calls of the ground floor and the file layer
 * into the settings room: the preferences, the object defaults and the file
 * kinds. (The settings room's own calls into the rooms above it are
 * settings/settingshooks.h.)
 *
 * Provided by the settings through kro_settingsupcalls; see upcall.h for how
 * the table is filled and what an empty one answers (no stored default, no
 * file kind, no preference window).
 */
#ifndef KRO_KERNEL_SETTINGSUPCALLS_H
#define KRO_KERNEL_SETTINGSUPCALLS_H

#include "kernel/upcall.h"
#include "kro/object.h"

struct t_settingsupcalls {
    /* object defaults */
    kro_int (*defaults_getvalueatom)(t_symbol *classname, t_symbol *attrname, t_atom *a);
    void (*defaults_register)(t_class *c, t_object *attr);
    /* file kinds */
    kro_int (*filekind_add)(t_symbol *kind, t_symbol *suffix, t_symbol *type, t_symbol *folder);
    kro_int (*filekind_getname)(const char *name, int16_t path, t_symbol **kind);
    /* preferences */
    void (*filepreferences_update)(void);
    void (*preferences_defaults)(void);
    void (*preferences_kroclass)(t_class *c);
    kro_int (*kro_overdrive)(t_object *x, kro_int value);
    /* a saved preference of the "kro" object is about to change (its key) */
    void (*preferences_changing)(t_symbol *key);
};

extern t_settingsupcalls kro_settingsupcalls;

#endif
