// jgraphicsutils_internal.h - the calls of kro/jgraphicsutils.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/jgraphicsutils.h"

KRO_EXTERN_C_BEGIN

/* Places r (its size kept) by the flags next to the point (x, y) (both -1:
 * the centre of ref), then pulls it inside the work area of the screen that
 * holds the point, 10 pixels in from an edge it would cross. */
void rect_positionrect(const t_rect *ref, double x, double y, t_rect *r, kro_int flags, double margin);
/* The same inside the given screen area (what rect_positionrect asks of the
 * display list). */
void rect_positionrect_within(const t_rect *ref, double x, double y, t_rect *r, kro_int flags, double margin,
                              const t_rect *screen);

KRO_EXTERN_C_END
