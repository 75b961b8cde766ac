/*
 * jpatcherquery.h - questions the editor asks a patcher about its boxes:
 * arrays of boxes, filters that narrow them in place, sorters, the nearest
 * box, inlet or outlet to a point, what lies under a point, the bounds of a
 * set of boxes with its cords, and a query over a saved patcher dictionary.
 *
 * A box array is a counted array of object atoms, each a box. Filters keep
 * the boxes that pass, in their order, at the front of the array and store
 * the new count; atoms behind it are left as they were. Functions that take
 * a view use the presentation rect when the view is in presentation mode,
 * the patching rect otherwise (a null view: patching). Arrays allocated here
 * belong to the caller (sysmem_freeptr). Main thread only.
 */
#ifndef KRO_JPATCHERQUERY_H
#define KRO_JPATCHERQUERY_H

#include "kro/kro_types.h"
#include "kro/object.h"
#include "kro/atom.h"
#include "kro/jgraphics.h"

KRO_EXTERN_C_BEGIN

struct _jpatcher;
struct _jbox;
struct _dictionary;

/* ==== Filters (-1 for a missing required argument, else 0) ================== */

/* The test gets (box, data); non-zero keeps the box. */
typedef kro_int (*t_jbox_selector)(struct _jbox *b, void *data);

/* ==== Sorting =============================================================== */

/* a before b when the comparison is true. */
typedef kro_int (*t_jbox_cmpfn)(struct _jbox *a, struct _jbox *b);

KRO_EXTERN_C_END

#endif /* KRO_JPATCHERQUERY_H */
