/*
 * jpatcheredit.h - edits of a patcher on sets of its boxes and cords: naming
 * a box by an atom, temporary marks, moving, sizing, removing and restacking
 * a set of boxes, the cords inside or at the edge of a set, packing the
 * cords of one box, scaling, and the box that holds the patcher ("imbed").
 *
 * A box is named by an atom: a symbol is a box id, an object atom is a box,
 * a cord or a moniker dictionary (jpatcherscript.h). Atoms that name nothing
 * are skipped by every operation here.
 *
 * Temporary marks: every box and cord carries a mark (0 or 1) used inside
 * one operation for membership of the set being worked on; an operation
 * clears the marks of all boxes first. Main thread only.
 */
#ifndef KRO_JPATCHEREDIT_H
#define KRO_JPATCHEREDIT_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"

KRO_EXTERN_C_BEGIN

struct _jpatcher;
struct _jbox;
struct _jpatchline;

/* ==== Walks ================================================================= */

/* Calls fn(box or cord, a, b, c) for every box (cord) of p, in list order. */
typedef void (*t_jpatcher_applyfn)(t_object *item, void *a, void *b, void *c);

KRO_EXTERN_C_END

#endif /* KRO_JPATCHEREDIT_H */
