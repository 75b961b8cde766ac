// sketch.h - the "sketch" class: an object of the "nobox" name space with its
// own offscreen OpenGL context, drawn into by messages that mirror GL and GLU
// calls, shapes, strokes and text, and read back as pixels.
//
// A sketch is made by class name (object_new in "nobox") and driven by
// message. Its offscreen image and context are replaced as a pair by every
// rebuild (size and option changes), which also discards the stroke in
// progress and the texture. With FSAA active the image is twice the logical
// size each way, and pixel coordinates are converted at every message that
// takes or returns them. A sketch without a context issues no GL at all.
//
// The messages live in four files: sketch.cpp (life cycle, modes, pixels),
// sketchgl.cpp (the "gl" messages), sketchshape.cpp (pen, shapes, text) and
// sketchstroke.cpp (strokes and their B-spline curves).
//
// Threads: main thread only.
#pragma once

#include "graphics/sketchsys.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

typedef struct _sketch {
    t_object ob;                        // header
    void *obex;                         // object extension (attributes)
    t_sketch_native_image *offscreen;   // pixels the context draws into; null when creation failed; owned
    t_sketch_context *context;          // context bound to offscreen; null when creation failed; owned
    kro_int width, height;              // logical size in pixels, attribute "size"
    kro_int defaultmode;                // 0 two-dimensional, 1 perspective, 2 orthographic 3-D
    kro_int depthbuffer;                // 0 or 1, attribute "depthbuffer"
    kro_int fsaa;                       // 0 or 1, attribute "fsaa" (double-resolution drawing)
    kro_int nofsaa;                     // 0 or 1, set from code; 1 ignores fsaa
    kro_int quality;                    // 0 or 1, attribute "quality" (software renderer)
    float color[4];                     // current colour r, g, b, a ("glcolor")
    float pos[3];                       // pen position
    float orient[3];                    // shape rotation about x, y, z in degrees
    kro_int slices[4];                  // shape tessellation counts
    kro_int shapeprim;                  // GL primitive of tessellated shapes
    char colormaterial;                 // 1: "glcolor" also sets diffuse and ambient (always 1)
    char autonormals;                   // 1: shapes emit normals (always 1)
    char inbegin;                       // 1 between "glbegin" and the end of the primitive
    t_symbol *font;                     // font name for text
    float fontsize;                     // points
    t_symbol *halign, *valign;          // text alignment words
    kro_int texallocated;               // 1 once texture exists
    uint32_t texture;                   // GL texture name of "glbindtexture"
    kro_int texwidth, texheight;        // staging buffer size, powers of two
    uint32_t *texbuffer;                // texwidth x texheight pixels, or null; owned
    t_object *stroke;                   // the stroke being drawn, or null; owned
} t_sketch;

// Registers "sketch", "sketch_image" and the two stroke classes (once).
void sketch_init(void);

void *sketch_new(t_symbol *s, kro_int ac, t_atom *av);
void sketch_free(t_sketch *x);
void sketch_rebuild(t_sketch *x);
// 1 when FSAA is active (fsaa set, nofsaa clear).
kro_int sketch_fsaa_active(t_sketch *x);
// Makes the sketch's context current before GL calls; 0 (and nothing made
// current) when the sketch has no context.
kro_int sketch_enforcecontext(t_sketch *x);
// Ends an open primitive (glEnd when inbegin).
void sketch_glend(t_sketch *x);
// Posts the GL error flag, if set, with the label (null: none).
void sketch_gl_report_error(t_sketch *x, const char *label);
// Screen point (x, y, depth) of a world point, and back; 0, or -1 (zeros out).
kro_int sketch_doworldtoscreen(t_sketch *x, const float *world, float *screen);
kro_int sketch_doscreentoworld(t_sketch *x, const float *screen, float *world);

// Argument readers: n floats from av[index ...]; missing atoms give 0.
void point_2d_atom_read(float *p, kro_int index, kro_int ac, t_atom *av);
void point_3d_atom_read(float *p, kro_int index, kro_int ac, t_atom *av);
void point_4d_atom_read(float *p, kro_int index, kro_int ac, t_atom *av);

// Vector helpers of the shapes.
void vector_3d_normalize(float *v);
void point_3d_calc_normal(const float *a, const float *b, const float *c, float *normal);

// Text into the offscreen image at (*x, y) in image pixels; *x moves to the
// pen's new place. Returns the measured width in image pixels.
kro_int sketch_platformtext(t_sketch *x, t_symbol *text, float *px, float y);

void sketch_image_init(void);
void sketch_stroke_init(void);

KRO_EXTERN_C_END

#ifdef __cplusplus
// Method registration of the sketch's message families (sketch_init).
void sketch_gl_addmethods(t_class *c);
void sketch_shape_addmethods(t_class *c);
void sketch_stroke_addmethods(t_class *c);
// Frees the stroke in progress without drawing it.
void sketch_stroke_discard(t_sketch *x);
#endif
