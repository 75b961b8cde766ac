/*
 * graphicshooks.h - the drawing layer, as the ground floor reaches it: the
 * colour attribute's setter, the classes of sketches and the modifier keys
 * held now.
 *
 * Provided by the graphics room through kro_graphicshooks; see upcall.h.
 */
#ifndef KRO_KERNEL_GRAPHICSHOOKS_H
#define KRO_KERNEL_GRAPHICSHOOKS_H

#include "kernel/upcall.h"
#include "kro/object.h"

struct t_graphicshooks {
    kro_int (*jgraphics_attr_setrgba)(t_object *o, t_object *attr, kro_int argc, t_atom *argv);
    void (*sketch_init)(void); /* registers "sketch", "sketch_image" and the stroke classes */
    kro_int (*jkeyboard_getcurrentmodifiers_realtime)(void); /* the modifier bits held now */
};

extern t_graphicshooks kro_graphicshooks;

#endif
