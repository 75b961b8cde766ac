/*
 * jdraw.h - drawing contexts: making and freeing them, saved states and
 * groups, paths and transforms, sources and patterns, strokes and fills, and
 * the fast calls that draw rectangles and lines without a path.
 *
 * A context (t_jgraphics) draws into an image surface or into a toolkit
 * Graphics that someone else paints with. Callers build a path in user
 * coordinates; every point is mapped through the user matrix when it is
 * given, so the path is held in device coordinates and a later change of the
 * matrix does not move it. Filling and stroking hand the device path and the
 * context's fixed base transform (device to output) to the toolkit. All
 * matrices and mapped points pass through single precision.
 *
 * Contexts, patterns and paths follow the drawing layer's counting rules
 * (kro/jgraphics.h): a maker returns count 1 owned by the caller. Output
 * pointers of queries may be null. Angles are radians from the positive x
 * axis towards the positive y axis (clockwise on screen).
 *
 * Threads: main thread only.
 */
#ifndef KRO_JDRAW_H
#define KRO_JDRAW_H

#include "kro/jgraphics.h"

KRO_EXTERN_C_BEGIN

/* ==== Contexts (exported) ================================================= */

/* A context drawing into the surface, base transform identity. The context
 * and its first state each hold a reference on the surface. A null surface
 * gives a new 1 x 1 ARGB32 surface that only the context holds. Count 1. */
t_jgraphics *jgraphics_create(t_jsurface *target);
/* As jgraphics_create, with the base transform a uniform scale by zoom. */
t_jgraphics *jgraphics_create_zoomed(t_jsurface *target, double zoom);
/* Adds one reference and returns g. */
t_jgraphics *jgraphics_reference(t_jgraphics *g);
/* Removes one reference; at zero frees the states (saved ones included),
 * releases the target and frees the context. The count left (0 for null). */
kro_int jgraphics_destroy(t_jgraphics *g);
/* The surface the context was made on / the surface drawing goes to now
 * (the innermost open group, else the target). No reference added. */
t_jsurface *jgraphics_get_target(t_jgraphics *g);
t_jsurface *jgraphics_get_group_target(t_jgraphics *g);

/* ==== States and groups =================================================== */

/* Pushes a copy of the state (matrix, source, colour transform, line
 * settings, font) and saves the toolkit Graphics state (clip, origin). The
 * path is not part of the state. */
void jgraphics_save(t_jgraphics *g);
/* Makes the last saved state current again; nothing when none is saved. */
void jgraphics_restore(t_jgraphics *g);
/* Saves, then sends drawing into a new cleared ARGB32 surface as large as the
 * target's drawing area mapped through the base transform (1 x 1 for a
 * context made on an image surface); output positions stay as they were. */
void jgraphics_push_group(t_jgraphics *g);
/* An image pattern of the group (caller owns it), after restoring; its matrix
 * is the restored user matrix. */
t_jpattern *jgraphics_pop_group(t_jgraphics *g);
/* Pops the group and makes its pattern the source. */
void jgraphics_pop_group_to_source(t_jgraphics *g);
/* The group surface with one reference for the caller, after restoring. */
t_jsurface *jgraphics_pop_group_surface(t_jgraphics *g);

/* ==== Paths (points in user coordinates unless said otherwise) ============ */

/* Empties the path / closes the current sub-path. */
void jgraphics_new_path(t_jgraphics *g);
void jgraphics_close_path(t_jgraphics *g);
/* Starts a sub-path at the point. */
void jgraphics_move_to(t_jgraphics *g, double x, double y);
/* A line from the current point (from the device origin on an empty path). */
void jgraphics_line_to(t_jgraphics *g, double x, double y);
/* A cubic Bezier curve: control points 1 and 2, end point 3. */
void jgraphics_curve_to(t_jgraphics *g, double x1, double y1, double x2, double y2, double x3, double y3);
/* The same relative to the current point (read back in user coordinates). */
void jgraphics_rel_move_to(t_jgraphics *g, double dx, double dy);
void jgraphics_rel_line_to(t_jgraphics *g, double dx, double dy);
void jgraphics_rel_curve_to(t_jgraphics *g, double dx1, double dy1, double dx2, double dy2, double dx3,
                            double dy3);
/* An arc of the circle around (xc, yc) from angle1 to angle2, increasing
 * (angle2 raised by 2 pi while below angle1) / decreasing (arc_negative).
 * The arc starts its own sub-path when the path has no line or curve yet;
 * otherwise a line joins the current point to its start. Built in user
 * coordinates, so a scaled circle is an ellipse. */
void jgraphics_arc(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2);
void jgraphics_arc_negative(t_jgraphics *g, double xc, double yc, double radius, double angle1, double angle2);
/* The same on an ellipse of radii rx, ry (system only). */
void jgraphics_ovalarc(t_jgraphics *g, double xc, double yc, double radiusx, double radiusy, double angle1,
                       double angle2);
/* A closed rectangle / a closed ellipse inscribed in it. */
void jgraphics_rectangle(t_jgraphics *g, double x, double y, double width, double height);
void jgraphics_ellipse(t_jgraphics *g, double x, double y, double width, double height);
/* An ellipse inscribed in (x, y, width, height) taken as device coordinates:
 * the user matrix is not applied. */
void jgraphics_oval(t_jgraphics *g, double x, double y, double width, double height);
/* A rounded rectangle whose corner ovals are ovalwidth x ovalheight (twice
 * the corner radii), each limited to its side and to 0; a plain rectangle
 * when either is 0. */
void jgraphics_rectangle_rounded(t_jgraphics *g, double x, double y, double width, double height,
                                 double ovalwidth, double ovalheight);
/* Rounds every corner between two straight segments, radius in device units. */
void jgraphics_path_roundcorners(t_jgraphics *g, double radius);
/* A copy of the path in device coordinates; caller frees with
 * jgraphics_path_destroy. Null when memory runs out. */
t_jpath *jgraphics_copy_path(t_jgraphics *g);
/* Appends the path's sub-paths, taking its points as user coordinates. */
void jgraphics_append_path(t_jgraphics *g, t_jpath *path);
/* Frees a path; null is ignored. */
void jgraphics_path_destroy(t_jpath *path);

/* ==== Points and spaces ================================================== */

/* The path's last point in user coordinates (the device origin so mapped for
 * an empty path). */
void jgraphics_get_current_point(t_jgraphics *g, double *x, double *y);
/* Maps a point in place through the user matrix / its inverse. */
void jgraphics_user_to_device(t_jgraphics *g, double *x, double *y);
void jgraphics_device_to_user(t_jgraphics *g, double *x, double *y);
/* Maps a point in place through the user matrix followed by the base
 * transform / back (system only). */
void jgraphics_user_to_screen(t_jgraphics *g, double *x, double *y);
void jgraphics_screen_to_user(t_jgraphics *g, double *x, double *y);

/* ==== Transforms ========================================================= */

/* Each puts the new transform in front of the user matrix: it acts first, in
 * the current user space. */
void jgraphics_translate(t_jgraphics *g, double tx, double ty);
void jgraphics_scale(t_jgraphics *g, double sx, double sy);
void jgraphics_rotate(t_jgraphics *g, double angle);
void jgraphics_transform(t_jgraphics *g, const t_jmatrix *matrix);
/* Replaces the user matrix / makes it the identity. */
void jgraphics_set_matrix(t_jgraphics *g, const t_jmatrix *matrix);
void jgraphics_identity_matrix(t_jgraphics *g);
/* Copies the user matrix out. */
void jgraphics_get_matrix(t_jgraphics *g, t_jmatrix *matrix);

/* ==== Hit tests =========================================================== */

/* Non-zero when the point lies inside the path by the path's winding rule
 * (the fill rule of its last fill or stroke; non-zero winding before). */
kro_int jgraphics_in_fill(t_jgraphics *g, double x, double y);
/* Non-zero when the segment crosses a line or curve of the path. */
kro_int jgraphics_path_intersects_line(t_jgraphics *g, double x1, double y1, double x2, double y2);
/* The path's device bounding box (0 0 0 0 when empty), each corner mapped
 * to user coordinates. */
void jgraphics_fill_extents(t_jgraphics *g, double *x1, double *y1, double *x2, double *y2);

/* ==== Sources ============================================================= */

/* Makes the pattern the source (a reference taken; the user matrix copied as
 * the pattern transform); nothing when it already is. Null: no source. */
void jgraphics_set_source(t_jgraphics *g, t_jpattern *pattern);
/* A new solid source of the colour passed through the colour transform; also
 * the colour of the fast calls. */
void jgraphics_set_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha);
void jgraphics_set_source_rgb(t_jgraphics *g, double red, double green, double blue);
/* The same from a colour record; nothing when either is null. */
void jgraphics_set_source_jrgba(t_jgraphics *g, const t_jrgba *color);
/* An image pattern of the surface becomes the source. */
void jgraphics_set_source_surface(t_jgraphics *g, t_jsurface *s);
/* The shared pattern index becomes the source; only index 0 exists (a one-
 * pixel black and white checkerboard); any other index changes nothing. */
void jgraphics_set_source_shared(t_jgraphics *g, kro_int index);
/* Multiply the colour transform's scales / add to its offsets; only colours
 * set afterwards change. */
void jgraphics_scale_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha);
void jgraphics_translate_source_rgba(t_jgraphics *g, double red, double green, double blue, double alpha);

/* ==== Patterns (exported) ================================================= */

/* Pattern kinds of jgraphics_pattern_get_type. */
enum {
    JGRAPHICS_PATTERN_TYPE_SOLID = 0,
    JGRAPHICS_PATTERN_TYPE_SURFACE = 1,
    JGRAPHICS_PATTERN_TYPE_LINEAR = 2,
    JGRAPHICS_PATTERN_TYPE_RADIAL = 3
};

/* A solid pattern of exactly that colour. */
t_jpattern *jgraphics_pattern_create_rgba(double red, double green, double blue, double alpha);
/* An image pattern holding one reference on the surface; extend 0. */
t_jpattern *jgraphics_pattern_create_for_surface(t_jsurface *s);
/* A linear gradient from point 0 to point 1, no stops yet; extend 3. */
t_jpattern *jgraphics_pattern_create_linear(double x0, double y0, double x1, double y1);
/* A radial gradient around (x0, y0) whose colours run out to the distance of
 * (x1, y1); r0 and r1 are kept and do not shape it. Extend 3. */
t_jpattern *jgraphics_pattern_create_radial(double x0, double y0, double r0, double x1, double y1, double r1);
/* Adds a colour at offset (0 start .. 1 end) of a gradient; nothing for
 * other patterns. */
void jgraphics_pattern_add_color_stop_rgba(t_jpattern *p, double offset, double red, double green, double blue,
                                           double alpha);
/* Count + 1; returns p. */
t_jpattern *jgraphics_pattern_reference(t_jpattern *p);
/* Count - 1; at zero frees the pattern (an image pattern releases its
 * surface). The count left (0 for null). */
kro_int jgraphics_pattern_destroy(t_jpattern *p);
/* JGRAPHICS_PATTERN_TYPE_...; -1 for null. */
kro_int jgraphics_pattern_get_type(t_jpattern *p);
void jgraphics_pattern_set_extend(t_jpattern *p, kro_int extend);
kro_int jgraphics_pattern_get_extend(t_jpattern *p);
/* The pattern matrix: the user space in force when the source was set to the
 * pattern's own space; identity at creation. */
void jgraphics_pattern_set_matrix(t_jpattern *p, const t_jmatrix *matrix);
void jgraphics_pattern_get_matrix(t_jpattern *p, t_jmatrix *matrix);

/* ==== Strokes and fills =================================================== */

/* Line width in user units (1.0 at first). */
void jgraphics_set_line_width(t_jgraphics *g, double width);
double jgraphics_get_line_width(t_jgraphics *g);
/* 0 butt, 1 round, anything else square. */
void jgraphics_set_line_cap(t_jgraphics *g, kro_int cap);
kro_int jgraphics_get_line_cap(t_jgraphics *g);
/* 0 miter, 1 round, anything else bevel. */
void jgraphics_set_line_join(t_jgraphics *g, kro_int join);
kro_int jgraphics_get_line_join(t_jgraphics *g);
/* 0 non-zero winding, anything else even-odd. */
void jgraphics_set_fill_rule(t_jgraphics *g, kro_int rule);
kro_int jgraphics_get_fill_rule(t_jgraphics *g);
/* Dash lengths in user units, on and off in turn from the start of the path
 * (copied; count 0 or below strokes solid lines). The offset is stored only.
 * Dashes with no length above 0, or adding up to almost nothing, stroke
 * solid lines. */
void jgraphics_set_dash(t_jgraphics *g, const double *dashes, kro_int count, double offset);

/* Fill / stroke the path with the source, keeping the path (_preserve) or
 * emptying it after. Stroke widths scale with the matrices. */
void jgraphics_fill(t_jgraphics *g);
void jgraphics_fill_preserve(t_jgraphics *g);
void jgraphics_stroke(t_jgraphics *g);
void jgraphics_stroke_preserve(t_jgraphics *g);
/* Fills the whole clip area with the source at the opacity; the path is
 * untouched. */
void jgraphics_paint(t_jgraphics *g);
void jgraphics_paint_with_alpha(t_jgraphics *g, double alpha);

/* ==== Fast calls (no path, the state's solid colour, whole pixels) ======== */

/* Fills the rectangle whose mapped corners are rounded to whole pixels (halves
 * upward). */
void jgraphics_rectangle_fill_fast(t_jgraphics *g, double x, double y, double width, double height);
/* Outlines it, the border (mapped, rounded) lying inside the rectangle. */
void jgraphics_rectangle_draw_fast(t_jgraphics *g, double x, double y, double width, double height,
                                   double border);
/* A line between the mapped ends, its thickness the mapped width (system
 * only). */
void jgraphics_line_draw_fast(t_jgraphics *g, double x1, double y1, double x2, double y2, double width);

/* ==== Font and text (exported) ============================================ */

/* The state's font becomes a font of the family and style whose size is the
 * current font's full height (so its full height is that times the scale and
 * the new typeface's ratio). */
void jgraphics_select_font_face(t_jgraphics *g, const char *family, kro_int slant, kro_int weight);
/* The state's font becomes a copy of font (no reference kept on font). */
void jgraphics_select_jfont(t_jgraphics *g, t_jfont *font);
/* jfont_set_font_size, jfont_set_underline, jfont_extents, jfont_text_measure
 * and jfont_text_measure_wrapped on the state's font. */
void jgraphics_set_font_size(t_jgraphics *g, double size);
void jgraphics_set_underline(t_jgraphics *g, char underline);
void jgraphics_font_extents(t_jgraphics *g, t_jgraphics_font_extents *extents);
void jgraphics_text_measure(t_jgraphics *g, const char *utf8, double *width, double *height);
void jgraphics_text_measure_wrapped(t_jgraphics *g, const char *utf8, double wrapwidth, kro_int includewhitespace,
                                    double *width, double *height, kro_int *numlines);
/* Draws utf8 on one line in the state's font, its baseline starting at the
 * current point, in the current source (as a fill does), through the user
 * matrix. The path and the current point do not change. */
void jgraphics_show_text(t_jgraphics *g, const char *utf8);

KRO_EXTERN_C_END

#endif /* KRO_JDRAW_H */
