// jpatcherquery_internal.h - the calls of kro/jpatcherquery.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/jpatcherquery.h"

KRO_EXTERN_C_BEGIN

/* Every box, back-most first, in a new array; 0 and null for an empty
 * patcher. -1 when an out pointer is null. */
kro_int jpatcher_getboxes(struct _jpatcher *p, kro_int *count, t_atom **atoms);
/* Makes *atoms hold n atoms (new, or resized when the count differs);
 * *count = n -> 0; -1 and *count 0 when memory is short. Internal. */
kro_int jpatcher_atomrealloc(kro_int n, kro_int *count, t_atom **atoms);
/* Copies n atoms into *copy, allocating it when null -> 0 (also for n 0);
 * -1 for null arguments or no memory. Internal. */
kro_int atom_copyargv(kro_int n, const t_atom *atoms, t_atom **copy);

kro_int jpatcher_apply_selector(struct _jpatcher *p, t_jbox_selector test, void *data, kro_int *count,
                                t_atom *atoms);
/* Boxes to which the source's outlet can connect through some inlet. */
kro_int jpatcher_outletcanconnect(struct _jpatcher *p, struct _jbox *source, kro_int outlet, kro_int *count,
                                  t_atom *atoms);
/* Boxes whose rect named which intersects r / contains the point. */
kro_int jpatcher_rectintersectsboxrect(struct _jpatcher *p, const t_rect *r, t_symbol *which, kro_int *count,
                                       t_atom *atoms);
kro_int jpatcher_ptintersectsboxrect(struct _jpatcher *p, const t_pt *pt, t_symbol *which, kro_int *count,
                                     t_atom *atoms);
/* Boxes whose attribute compares with the values as asked: op 0 equal
 * (type and raw value), -1 less than, 1 not less than (one value only); the
 * negate flag inverts the answer. */
kro_int jpatcher_queryattr(struct _jpatcher *p, t_symbol *attr, kro_int op, kro_int negate, kro_int valuecount,
                           const t_atom *values, kro_int *count, t_atom *atoms);
/* Boxes that are not among the excluded (no change when either count is 0). */
kro_int jpatcher_excludeboxes(struct _jpatcher *p, kro_int excount, const t_atom *excluded, kro_int *count,
                              t_atom *atoms);

kro_int jbox_cmpfn_patching_rect_leftright(struct _jbox *a, struct _jbox *b);
kro_int jbox_cmpfn_patching_rect_rightleft(struct _jbox *a, struct _jbox *b);
kro_int jbox_cmpfn_patching_rect_topbottom(struct _jbox *a, struct _jbox *b);
kro_int jbox_cmpfn_patching_rect_bottomtop(struct _jbox *a, struct _jbox *b);
kro_int jbox_cmpfn_presentation_rect_leftright(struct _jbox *a, struct _jbox *b);
kro_int jbox_cmpfn_presentation_rect_rightleft(struct _jbox *a, struct _jbox *b);
kro_int jbox_cmpfn_presentation_rect_topbottom(struct _jbox *a, struct _jbox *b);
kro_int jbox_cmpfn_presentation_rect_bottomtop(struct _jbox *a, struct _jbox *b);
/* Stable insertion: each box goes after every box already placed for which
 * cmp(placed, box) is true; atoms without an object end as null objects at
 * the end. Nothing for fewer than 2 atoms. */
void jpatcher_sortboxes(struct _jpatcher *p, kro_int count, t_atom *atoms, t_jbox_cmpfn cmp);
/* By the x (y) of the view's rect: flag non-zero left to right (top to
 * bottom), 0 right to left (bottom to top). */
void jpatcher_sortboxes_byxpos(struct _jpatcher *p, t_object *view, kro_int flag, kro_int count, t_atom *atoms);
void jpatcher_sortboxes_byypos(struct _jpatcher *p, t_object *view, kro_int flag, kro_int count, t_atom *atoms);
/* By stacking order: flag 0 back to front, 1 front to back; each box once. */
void jpatcher_sortboxes_byzorder(struct _jpatcher *p, kro_int flag, kro_int count, t_atom *atoms);

/* The front-most box holding the point, else the box whose rect is nearest
 * (the earliest of equals). -1 when p, the atoms or out are null. */
kro_int jpatcher_nearestbox(struct _jpatcher *p, t_object *view, double x, double y, kro_int count,
                            const t_atom *atoms, struct _jbox **out);
/* The inlet whose centre is nearest to the point among those the source's
 * outlet can connect to (any inlet without a source); *box null and *inlet
 * -1 when none. -1 when p or the atoms are null. */
kro_int jpatcher_nearestconnectableinlet(struct _jpatcher *p, t_object *view, double x, double y,
                                         struct _jbox *source, kro_int outlet, kro_int count, const t_atom *atoms,
                                         struct _jbox **box, kro_int *inlet);
kro_int jpatcher_nearestinlet(struct _jpatcher *p, t_object *view, double x, double y, kro_int count,
                              const t_atom *atoms, struct _jbox **box, kro_int *inlet);
/* The outlet whose centre is nearest; *box null and *outlet 0 when none.
 * -1 unless every argument is given. */
kro_int jpatcher_nearestoulet(struct _jpatcher *p, t_object *view, double x, double y, kro_int count,
                              const t_atom *atoms, struct _jbox **box, kro_int *outlet);
/* What is under the point: the nearest visible box (given even when the
 * point is outside it) and its part (0 nothing, 1 body, 2 inlet, 3 outlet)
 * and iolet index. -1 when p or the view is null. */
kro_int jpatcher_hittest(struct _jpatcher *p, t_object *view, double x, double y, kro_int *part,
                         struct _jbox **box, kro_int *index);
/* The bounds of the boxes (count 0: all) with the cords between them
 * (not in presentation); all 0 when none contributes. -1 when p or r is null. */
kro_int jpatcher_boxspan(struct _jpatcher *p, t_object *view, kro_int count, const t_atom *atoms, t_rect *r);
/* For each box of a saved patcher dictionary that has every key of keys
 * (a null-terminated list; in the box or its "instance_attributes"): a new
 * dictionary of those entries and of the extra keys (may be null). A new
 * array of them (*atoms, caller frees it and them) -> 0; -1 without
 * "patcher" or "boxes". */
kro_int jpatcher_dictionary_query(struct _dictionary *d, void *unused, t_symbol **keys, t_symbol **extrakeys,
                                  kro_int *count, t_atom **atoms);

KRO_EXTERN_C_END
