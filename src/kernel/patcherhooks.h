/*
 * patcherhooks.h - the document model, as the rooms below it reach it (the
 * Windows core program holds none of it): box names, named boxes and the
 * boxes that the built-in registry makes for the patcher room.
 *
 * Provided by the patcher room through kro_patcherhooks; see upcall.h.
 */
#ifndef KRO_KERNEL_PATCHERHOOKS_H
#define KRO_KERNEL_PATCHERHOOKS_H

#include "kernel/upcall.h"
#include "kro/object.h"

struct t_patcherhooks {
    t_symbol *(*jbox_get_varname)(t_object *box);                     /* the empty symbol when none */
    t_object *(*jpatcher_getnamedbox)(t_object *patcher, t_symbol *name); /* null when none */
    void *(*comlet_new)(t_symbol *s, kro_int argc, t_atom *argv);     /* "comlet" box */
    void *(*vpreset_new)(kro_int n);                                  /* "vpreset" box */
};

extern t_patcherhooks kro_patcherhooks;

#endif
