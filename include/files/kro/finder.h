/*
 * finder.h - the class finder: class names filed by category, from the
 * "oblist" messages to the "kro" object, for the object lists of boxes and
 * the reference pages.
 *
 * Categories are kept sorted by name without regard to case, and so are the
 * classes of a category; a class filed twice stands twice, after the first.
 * Nothing is ever removed.
 *
 * Threads: filled on the main thread; the arrays handed out are the caller's
 * (sysmem_freeptr).
 */
#ifndef KRO_FINDER_H
#define KRO_FINDER_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Exported for older externals; does nothing. */
void finder_addclass(void);

KRO_EXTERN_C_END

#endif /* KRO_FINDER_H */
