/*
 * jsvg.h - SVG drawings: a document parsed once into a toolkit drawing that
 * a drawing context can render any number of times.
 *
 * A t_jsvg owns its drawing; it is made by a jsvg_create_ call and freed by
 * jsvg_destroy (not reference counted). A document whose root element makes
 * no drawing still gives an object, of size 0, that renders nothing.
 *
 * Threads: main thread only.
 */
#ifndef KRO_JSVG_H
#define KRO_JSVG_H

#include "kro/jgraphics.h"

KRO_EXTERN_C_BEGIN

typedef struct _jsvg t_jsvg; /* SVG drawing; caller frees with jsvg_destroy */

/* Reads the SVG file name in folder path (on disk). Null, with the console
 * error "jsvg_create_from_file: can't get pathname", when the file is not
 * found; null when it holds no XML root element. */
t_jsvg *jsvg_create_from_file(const char *name, int16_t path);
/* The same from SVG text (UTF-8); null for text without an XML root element. */
t_jsvg *jsvg_create_from_xmlstring(const char *xml);
/* The same from the resource "<name>.svg" (else "<name>") of the shared
 * object holding the address module (see
 * jgraphics_image_surface_create_from_resource). */
t_jsvg *jsvg_create_from_resource(const void *module, const char *name);
/* The right and bottom edges of the drawing's bounds; 0 0 without one. */
void jsvg_get_size(t_jsvg *svg, double *width, double *height);
/* Draws into the context's current surface through its user matrix and base
 * transform; nothing for null arguments or an empty drawing. */
void jsvg_render(t_jsvg *svg, t_jgraphics *g);
/* Frees the drawing; null is ignored. */
void jsvg_destroy(t_jsvg *svg);

KRO_EXTERN_C_END

#endif /* KRO_JSVG_H */
