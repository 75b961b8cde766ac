/*
 * mgraphics.h - the drawing-context operations as messages: an object of
 * class "mgraphics" ("nobox") whose owner sets its drawing context
 * ("jgraphics" attribute) for a paint and then sends it "move_to" 10 20,
 * "rectangle" 0 0 5 5, ... With "relative_coords" on, the owner's area
 * ("size") spans -1 (bottom) to 1 (top) vertically, the horizontal unit the
 * same length, 0 0 at its centre. With "autofill" on, closed shapes are
 * filled as soon as they are added.
 *
 * Main thread only (painting).
 */
#ifndef KRO_MGRAPHICS_H
#define KRO_MGRAPHICS_H

#include "kro/kro_types.h"
#include "kro/atom.h"
#include "kro/object.h"
#include "kro/jgraphics.h"

KRO_EXTERN_C_BEGIN

typedef struct _mgraphics {
    t_object m_ob;            /* object header */
    void *m_obex;             /* extension table */
    int32_t m_autosketch;     /* "autosketch", 1; kept for the owner */
    int32_t m_autopaint;      /* "autopaint", 0; kept for the owner */
    int32_t m_autofill;       /* "autofill", 0: non-zero fills after marked shapes */
    int32_t m_relative_coords;/* "relative_coords", 0: non-zero takes relative coordinates */
    t_jgraphics *m_jgraphics; /* "jgraphics": the context drawn into; borrowed, set by the owner */
    t_object *m_owner;        /* the box redrawn on "redraw"; not owned */
    int32_t m_size[2];        /* "size": the owner's area in pixels, width and height */
} t_mgraphics;

/* The drawing operation of a message: the context and its numbers. */
typedef void (*t_mgraphics_drawfn)(t_jgraphics *g, const double *args);
/* Converts a message's numbers from relative coordinates to pixels, in place. */
typedef void (*t_mgraphics_convertfn)(t_mgraphics *x, double *args);
/* Takes the whole message instead of the drawing operation. */
typedef void (*t_mgraphics_handlerfn)(t_mgraphics *x, t_symbol *s, kro_int ac, t_atom *av);

KRO_EXTERN_C_END

#endif /* KRO_MGRAPHICS_H */
