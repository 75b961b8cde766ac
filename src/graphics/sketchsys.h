// sketchsys.h - the sketch engine's platform layer: offscreen OpenGL contexts
// and native images (32-bit pixel buffers with the pixel operations sketches
// and sketch images need).
//
// A native image holds height rows of stride bytes (stride = 4 x width
// rounded up to 16), top row first, each pixel the bytes blue, green, red,
// alpha. A context renders into a framebuffer object of the image's size in
// its own EGL context (Mesa's surfaceless platform, desktop GL with the
// compatibility profile); the framebuffer and the image are kept in step, not
// shared: a pixel read after drawing first reads the framebuffer back, and
// the first GL use after a write to the image uploads the image again (the
// depth buffer is kept). Handing out the data address counts as a write.
//
// Threads: main thread only. g_sketch_context is the current sketch context.
#pragma once

#include "kro/kro_types.h"
#include "kro/symbol.h"

KRO_EXTERN_C_BEGIN

typedef struct _sketch_native_image t_sketch_native_image;
typedef struct _sketch_context t_sketch_context;

// Creation options of a context.
typedef struct _sketch_context_options {
    kro_int flags;     // SKETCH_CONTEXT_DEPTH, SKETCH_CONTEXT_SOFTWARE
    kro_int reserved;  // 0 from the sketch
    kro_int renderer;  // out: renderer identifier of the chosen configuration, 0 on failure
} t_sketch_context_options;

enum {
    SKETCH_CONTEXT_DEPTH = 2,      // a 16-bit depth buffer
    SKETCH_CONTEXT_SOFTWARE = 16,  // Mesa's software device
};

// Flags of sketch_native_image_copypixels and sketch_native_image_copychannel.
enum {
    SKETCH_COPY_SRCDOUBLE = 1,  // the source holds a double-resolution image
    SKETCH_COPY_DSTDOUBLE = 2,  // the destination holds a double-resolution image
    SKETCH_COPY_BLEND = 4,
    SKETCH_COPY_CONSTALPHA = 8,
    SKETCH_COPY_INVERT = 16,    // channel copies only
};

// Largest side of a native image in pixels.
#define SKETCH_NATIVE_IMAGE_MAXSIDE 16384

//==============================================================================
// Contexts

// The current sketch context, or null.
extern t_sketch_context *g_sketch_context;

void sketch_sys_init(void);
// A new context rendering into the whole of target, made current; null on
// failure (a console line names the failing step and the EGL error).
t_sketch_context *sketch_create_context(t_sketch_native_image *target, t_sketch_context_options *options);
// Destroys the context (clears g_sketch_context when it is that one).
void sketch_destroy_context(t_sketch_context *context);
// g_sketch_context := context; a context with a platform context is made current.
void sketch_setcontext_sys(t_sketch_context *context);
t_sketch_context *sketch_getcontext_sys(void);
// Both have no caller here: false without a context, else true.
kro_int sketch_update_context(t_sketch_context *context);
kro_int sketch_swap_buffers(t_sketch_context *context);

// Called before GL calls into the current context: uploads the image when it
// was written since it was last uploaded, and notes that GL has drawn.
void sketch_sys_willdraw(t_sketch_context *context);
// Runs fn with context current in GL (the current one restored afterwards),
// without touching g_sketch_context. The framebuffer is brought up to date
// with the image first.
void sketch_sys_with_context(t_sketch_context *context, void (*fn)(void *), void *arg);

//==============================================================================
// Native images. Results: 0 on success, -1 on failure unless stated.

// A new image, cleared to 0; null when a side is below 1 or above
// SKETCH_NATIVE_IMAGE_MAXSIDE, the byte count overflows or memory runs out.
t_sketch_native_image *sketch_native_image_new(kro_int width, kro_int height);
void sketch_native_image_free(t_sketch_native_image *image);
// The top-row address (the pixels are read back first and count as written).
void *sketch_native_image_getdata(t_sketch_native_image *image);
kro_int sketch_native_image_getwidth(t_sketch_native_image *image);
kro_int sketch_native_image_getheight(t_sketch_native_image *image);
kro_int sketch_native_image_getrowstride(t_sketch_native_image *image);
kro_int sketch_native_image_getformat(t_sketch_native_image *image);
// Read-only access for the engine itself: the pixels read back, not marked written.
const unsigned char *sketch_native_image_readdata(t_sketch_native_image *image);

kro_int sketch_native_image_getpixelfloat(t_sketch_native_image *image, kro_int x, kro_int y, float *rgba);
kro_int sketch_native_image_setpixelfloat(t_sketch_native_image *image, kro_int x, kro_int y, float r, float g,
                                          float b, float a);
kro_int sketch_native_image_getpixelchar(t_sketch_native_image *image, kro_int x, kro_int y, unsigned char *rgba);
kro_int sketch_native_image_setpixelchar(t_sketch_native_image *image, kro_int x, kro_int y, unsigned char r,
                                         unsigned char g, unsigned char b, unsigned char a);
kro_int sketch_native_image_clearchar(t_sketch_native_image *image, unsigned char r, unsigned char g,
                                      unsigned char b, unsigned char a);
kro_int sketch_native_image_clearfloat(t_sketch_native_image *image, float r, float g, float b, float a);
kro_int sketch_native_image_clearchannelchar(t_sketch_native_image *image, kro_int channel, unsigned char v);
kro_int sketch_native_image_clearchannelfloat(t_sketch_native_image *image, kro_int channel, float v);
kro_int sketch_native_image_copypixels(t_sketch_native_image *dst, t_sketch_native_image *src, kro_int flags,
                                       kro_int dx, kro_int dy, kro_int dw, kro_int dh, kro_int sx, kro_int sy,
                                       kro_int sw, kro_int sh, float alpha);
kro_int sketch_native_image_copychannel(t_sketch_native_image *dst, t_sketch_native_image *src, kro_int flags,
                                        kro_int dstchannel, kro_int srcchannel, float amount);
kro_int sketch_native_image_adjustchannel(t_sketch_native_image *image, kro_int channel, float scale, float offset);
kro_int sketch_native_image_flip(t_sketch_native_image *image, kro_int horizontal, kro_int vertical);
kro_int sketch_native_image_swapxy(t_sketch_native_image *dst, t_sketch_native_image *src);
// "red" 2, "green" 1, "blue" 0, "alpha" 3, else -1.
kro_int sketch_native_image_channel_sym2int(t_symbol *s);

KRO_EXTERN_C_END
