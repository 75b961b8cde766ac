// jdraw_internal.h - the calls of kro/jdraw.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/jdraw.h"

KRO_EXTERN_C_BEGIN

/* Draws utf8 on one line inside r in color with the justification bits, in
 * the largest size from maxsize down to minsize (steps of 1) at which the
 * text measures narrower and lower than r less margin (a fraction of r's
 * width and height); cut with an ellipsis at the width. Nothing is drawn
 * when no size fits. The state of g does not change. */
void jgraphics_textbox(t_jgraphics *g, const char *utf8, t_rect r, t_jrgba color, kro_int justification,
                       t_symbol *fontname, kro_int slant, kro_int weight, double margin, double minsize,
                       double maxsize);

/* Makes the shared pattern table when it is empty (start-up). */
void jgraphics_init(void);
/* Hatches a box area of width x height at the user origin with strokes
 * linewidth wide, 2.5 x linewidth apart, running down and to the left at 45
 * degrees from the top edge, in the current source. */
void jgraphics_diagonal_line_fill(t_jgraphics *g, double linewidth, double x, double y, double width,
                                  double height);

KRO_EXTERN_C_END

#ifdef __cplusplus
namespace juce {
class Graphics;
class AffineTransform;
}
/* A context drawing into a toolkit Graphics that the caller keeps owning,
 * through the base transform (null: identity); width and height are the
 * drawing area in device units (groups are sized from them). Count 1; the
 * Graphics survives the context. */
extern "C" t_jgraphics *jgraphics_create_internal(juce::Graphics *g, const juce::AffineTransform *base,
                                                   double width, double height);
#endif
