// sketchimage.h - the "sketch_image" class: one native image for use with
// sketches (texture source, source or destination of pixel copies, pixel
// processing), filled from an image file, a sketch or another sketch image,
// or a named matrix of the video engine, and written back to such a matrix.
//
// A fresh or rebuilt image is cleared to opaque black. Made by class name in
// "nobox" and driven by message.
//
// Threads: main thread only.
#pragma once

#include "graphics/sketchsys.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

typedef struct _sketch_image {
    t_object ob;                   // header
    void *obex;                    // object extension (attributes)
    kro_int width, height;         // pixels, attribute "size"
    t_sketch_native_image *image;  // the pixels, or null after a failed rebuild; owned
} t_sketch_image;

// The video engine's matrix description, as "getinfo" and "setinfo" pass it.
typedef struct _sketch_matrix_info {
    kro_int size;              // bytes of the record
    t_symbol *type;            // "char", ...
    kro_int flags;
    kro_int dimcount;          // dimensions in use
    kro_int dim[32];           // size of each dimension
    kro_int dimstride[32];     // bytes from one element to the next in each dimension
    kro_int planecount;        // bytes of a "char" element
} t_sketch_matrix_info;

void *sketch_image_new(t_symbol *s, kro_int ac, t_atom *av);
void sketch_image_free(t_sketch_image *x);
void sketch_image_rebuild(t_sketch_image *x);
// Loads the image from a file in the search path: 0; -1 when the file is
// missing (the image kept) or cannot be decoded.
kro_int sketch_image_fromfile(t_sketch_image *x, t_symbol *name);
// Loads the image from a "sketch" or "sketch_image": 0, or -1.
kro_int sketch_image_fromobject(t_sketch_image *x, t_object *source);

// The pixels of the video engine's matrix registered under name (4-plane
// "char" only), and back: 0, or -1 without the engine, the matrix or a
// matching layout. The matrix's lock is restored on every path.
kro_int sketch_image_fromnamedmatrix(t_sketch_image *x, t_symbol *name);
kro_int sketch_image_tonamedmatrix(t_sketch_image *x, t_symbol *name);

KRO_EXTERN_C_END
