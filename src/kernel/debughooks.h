/*
 * debughooks.h - the debugging windows, as the ground floor reaches them:
 * the wiretaps' redraw, the debug window's values, the parameter system
 * and the string resources of assistance texts.
 *
 * Provided by the inspector and the shell through kro_debughooks; see
 * upcall.h for how the table is filled and what an empty one answers.
 */
#ifndef KRO_KERNEL_DEBUGHOOKS_H
#define KRO_KERNEL_DEBUGHOOKS_H

#include "kernel/upcall.h"
#include "kro/object.h"
#include "obex/krodebug_internal.h"

struct t_debughooks {
    void (*wiretap_redraw)(void);
    kro_int (*krodebug_isenabled)(void);
    kro_int (*krodebug_setformat)(t_symbol *name, const char *format, ...);
    void (*parameter_init)(void);
    void (*parameter_free)(void);
    kro_int (*sysres_getstring)(kro_int id, kro_int n, char *out);
};

extern t_debughooks kro_debughooks;

#endif
