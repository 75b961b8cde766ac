/*
 * iobox.h - inlet and outlet boxes ("inlet", "outlet" in "box") and the
 * assistance texts of inlets and outlets.
 *
 * An inlet box makes one inlet of its patcher object: what arrives there
 * leaves the box's own outlet inside. An outlet box makes one outlet of its
 * patcher object: what arrives at the box's inlet leaves that outlet outside.
 * The box that holds the patcher presents these inlets and outlets ordered by
 * the x position of the boxes that made them, so the boxes are numbered 1, 2,
 * ... from left to right (0 in a top-level patcher).
 *
 * Invariant: the patcher inlet (outlet) of a box exists from its constructor
 * to jbox_free, which removes it from the enclosing box. Main thread only.
 */
#ifndef KRO_IOBOX_H
#define KRO_IOBOX_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"
#include "kro/jbox.h"

KRO_EXTERN_C_BEGIN

struct _jpatcher;
struct _dictionary;

/* An inlet box ("inlet") or outlet box ("outlet"). */
typedef struct _jiobox {
    t_jbox box;                 /* box header; the box presents itself */
    t_object *iolet;            /* inlet record (inlet box) or outlet record (outlet box) on the
                                   patcher object; attribute "inlet" / "outlet"; owned by the patcher */
    t_object *comment;          /* comment text (string object), owned; null when none */
    struct _jpatcher *patcher;  /* patcher the box lives in; not owned */
    kro_int lastindex;          /* number painted last */
} t_jiobox;

typedef t_jiobox t_jinlet;
typedef t_jiobox t_joutlet;

/* ==== Assistance texts ====================================================== */

/* Size of the assistance text buffers the callers pass. */
#define ASSIST_STRING_MAX 512

KRO_EXTERN_C_END

#endif /* KRO_IOBOX_H */
