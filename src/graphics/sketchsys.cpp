// sketchsys.cpp - offscreen OpenGL contexts on EGL and the native image's
// pixel operations (sketchsys.h tells the layout and how the two are kept in
// step).
//
// Every context lives on one process-wide EGL display: Mesa's surfaceless
// platform, or, for the software flag, the device that offers
// EGL_MESA_device_software. A context is a desktop-GL compatibility context
// whose framebuffer object (RGBA8 colour texture, 16-bit depth on request)
// stays bound for its whole life; nothing else in the engine binds
// framebuffers.
#include "graphics/sketchsys.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "kro/console.h"
#include "kro/sysmem.h"

struct _sketch_native_image {
    kro_int width;               // pixels
    kro_int height;              // rows
    kro_int rowstride;           // bytes from a row to the row below: 4 x width rounded up to 16
    unsigned char *data;         // height x rowstride bytes, top row first; owned
    t_sketch_context *context;   // the context drawing into the image, or null; not owned
};

struct _sketch_context {
    EGLDisplay display;              // the process-wide display it was made on
    EGLContext egl;                  // owned
    GLuint framebuffer;              // framebuffer object, bound for the context's life
    GLuint colour;                   // its colour texture (RGBA8)
    GLuint depth;                    // its depth renderbuffer, or 0
    t_sketch_native_image *target;   // the image kept in step; not owned (null once freed)
    bool glahead;                    // GL may have drawn since the image was last read back
    bool imageahead;                 // the image was written since it was last uploaded
};

t_sketch_context *g_sketch_context = nullptr;
static bool s_initialised = false;          // set by sketch_sys_init
static EGLDisplay s_display = EGL_NO_DISPLAY;   // surfaceless, made on first use
static EGLDisplay s_softdisplay = EGL_NO_DISPLAY; // software device, made on first use

//==============================================================================
// EGL displays and errors

static const char *egl_error_name(EGLint code)
{
    switch (code) {
    case EGL_SUCCESS: return "EGL_SUCCESS";
    case EGL_NOT_INITIALIZED: return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ACCESS: return "EGL_BAD_ACCESS";
    case EGL_BAD_ALLOC: return "EGL_BAD_ALLOC";
    case EGL_BAD_ATTRIBUTE: return "EGL_BAD_ATTRIBUTE";
    case EGL_BAD_CONFIG: return "EGL_BAD_CONFIG";
    case EGL_BAD_CONTEXT: return "EGL_BAD_CONTEXT";
    case EGL_BAD_CURRENT_SURFACE: return "EGL_BAD_CURRENT_SURFACE";
    case EGL_BAD_DISPLAY: return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH: return "EGL_BAD_MATCH";
    case EGL_BAD_NATIVE_PIXMAP: return "EGL_BAD_NATIVE_PIXMAP";
    case EGL_BAD_NATIVE_WINDOW: return "EGL_BAD_NATIVE_WINDOW";
    case EGL_BAD_PARAMETER: return "EGL_BAD_PARAMETER";
    case EGL_BAD_SURFACE: return "EGL_BAD_SURFACE";
    case EGL_CONTEXT_LOST: return "EGL_CONTEXT_LOST";
    default: return "unknown EGL error";
    }
}

static EGLDisplay open_surfaceless()
{
    auto get = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    return get ? get(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr) : EGL_NO_DISPLAY;
}

// The first device whose extensions name EGL_MESA_device_software.
static EGLDisplay open_software_device()
{
    auto get = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    auto query = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto describe = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!get || !query || !describe)
        return EGL_NO_DISPLAY;
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (!query(16, devices, &count))
        return EGL_NO_DISPLAY;
    for (EGLint i = 0; i < count; ++i) {
        const char *ext = describe(devices[i], EGL_EXTENSIONS);
        if (ext && std::strstr(ext, "EGL_MESA_device_software"))
            return get(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
    }
    return EGL_NO_DISPLAY;
}

// The display for the flags, initialised once; EGL_NO_DISPLAY on failure
// (after a console line).
static EGLDisplay display_for(kro_int flags)
{
    const bool soft = flags & SKETCH_CONTEXT_SOFTWARE;
    EGLDisplay &d = soft ? s_softdisplay : s_display;
    if (d != EGL_NO_DISPLAY)
        return d;
    EGLDisplay made = soft ? open_software_device() : open_surfaceless();
    if (made == EGL_NO_DISPLAY) {
        error("sketch_create_context: eglGetPlatformDisplay failed - %s", egl_error_name(eglGetError()));
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0, minor = 0;
    if (!eglInitialize(made, &major, &minor)) {
        error("sketch_create_context: eglInitialize failed - %s", egl_error_name(eglGetError()));
        return EGL_NO_DISPLAY;
    }
    d = made;
    return d;
}

//==============================================================================
// Keeping the framebuffer and the image in step (the context is current)

static void flip_rows(unsigned char *data, kro_int height, kro_int stride)
{
    std::vector<unsigned char> row(static_cast<size_t>(stride));
    for (kro_int i = 0; i < height / 2; ++i) {
        unsigned char *a = data + size_t(i) * stride, *b = data + size_t(height - 1 - i) * stride;
        std::memcpy(row.data(), a, size_t(stride));
        std::memcpy(a, b, size_t(stride));
        std::memcpy(b, row.data(), size_t(stride));
    }
}

static void read_framebuffer(t_sketch_context *c)
{
    t_sketch_native_image *im = c->target;
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_PACK_ROW_LENGTH, im->rowstride / 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, im->width, im->height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, im->data);
    glPopClientAttrib();
    flip_rows(im->data, im->height, im->rowstride);
}

static void upload_image(t_sketch_context *c)
{
    t_sketch_native_image *im = c->target;
    std::vector<unsigned char> rows(im->data, im->data + size_t(im->height) * im->rowstride);
    flip_rows(rows.data(), im->height, im->rowstride);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, im->rowstride / 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, c->colour);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, im->width, im->height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                    rows.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    glPopClientAttrib();
}

void sketch_sys_willdraw(t_sketch_context *c)
{
    if (!c)
        return;
    if (c->imageahead && c->target)
        upload_image(c);
    c->imageahead = false;
    c->glahead = true;
}

void sketch_sys_with_context(t_sketch_context *c, void (*fn)(void *), void *arg)
{
    if (!c)
        return;
    EGLContext previous = eglGetCurrentContext();
    EGLDisplay previousdisplay = eglGetCurrentDisplay();
    if (previous != c->egl)
        eglMakeCurrent(c->display, EGL_NO_SURFACE, EGL_NO_SURFACE, c->egl);
    if (c->imageahead && c->target)
        upload_image(c);
    c->imageahead = false;
    fn(arg);
    if (previous == c->egl)
        return;
    if (previous != EGL_NO_CONTEXT)
        eglMakeCurrent(previousdisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, previous);
    else
        eglMakeCurrent(c->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Brings the image up to date with what GL drew.
static void read_back(t_sketch_native_image *im)
{
    t_sketch_context *c = im ? im->context : nullptr;
    if (!c || !c->glahead)
        return;
    sketch_sys_with_context(c, [](void *p) { read_framebuffer(static_cast<t_sketch_context *>(p)); }, c);
    c->glahead = false;
}

// Notes a write into the image: the next GL use uploads it.
static void mark_written(t_sketch_native_image *im)
{
    if (im && im->context)
        im->context->imageahead = true;
}

//==============================================================================
// Contexts

void sketch_sys_init(void)
{
    s_initialised = true;
}

static bool make_framebuffer(t_sketch_context *c, kro_int width, kro_int height, bool depth)
{
    glGenTextures(1, &c->colour);
    glBindTexture(GL_TEXTURE_2D, c->colour);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &c->framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, c->framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, c->colour, 0);
    if (depth) {
        glGenRenderbuffers(1, &c->depth);
        glBindRenderbuffer(GL_RENDERBUFFER, c->depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, c->depth);
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glViewport(0, 0, width, height);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

static void release_egl(t_sketch_context *c)
{
    if (eglGetCurrentContext() == c->egl)
        eglMakeCurrent(c->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(c->display, c->egl);
}

t_sketch_context *sketch_create_context(t_sketch_native_image *target, t_sketch_context_options *options)
{
    const kro_int flags = options ? options->flags : 0;
    if (options)
        options->renderer = 0;
    if (!target) {
        error("sketch_create_context: NULL target");
        return nullptr;
    }
    EGLDisplay display = display_for(flags);
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        error("sketch_create_context: eglBindAPI failed - %s", egl_error_name(eglGetError()));
        return nullptr;
    }
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext egl = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (egl == EGL_NO_CONTEXT) {
        error("sketch_create_context: eglCreateContext failed - %s", egl_error_name(eglGetError()));
        return nullptr;
    }
    auto *c = new _sketch_context{display, egl, 0, 0, 0, target, false, false};
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl)) {
        error("sketch_create_context: eglMakeCurrent failed - %s", egl_error_name(eglGetError()));
        eglDestroyContext(display, egl);
        delete c;
        return nullptr;
    }
    if (!make_framebuffer(c, target->width, target->height, flags & SKETCH_CONTEXT_DEPTH)) {
        error("sketch_create_context: glCheckFramebufferStatus failed - incomplete framebuffer");
        release_egl(c);
        delete c;
        return nullptr;
    }
    target->context = c;
    c->imageahead = true;  // the framebuffer starts as the image is
    g_sketch_context = c;
    if (options)
        options->renderer = (flags & SKETCH_CONTEXT_SOFTWARE) ? 0x20400 : 1;
    return c;
}

void sketch_destroy_context(t_sketch_context *c)
{
    if (!c)
        return;
    if (g_sketch_context == c)
        g_sketch_context = nullptr;
    if (c->target)
        c->target->context = nullptr;
    if (eglGetCurrentContext() != c->egl)
        eglMakeCurrent(c->display, EGL_NO_SURFACE, EGL_NO_SURFACE, c->egl);
    glDeleteFramebuffers(1, &c->framebuffer);
    glDeleteTextures(1, &c->colour);
    if (c->depth)
        glDeleteRenderbuffers(1, &c->depth);
    release_egl(c);
    delete c;
}

void sketch_setcontext_sys(t_sketch_context *c)
{
    g_sketch_context = c;
    if (c && eglGetCurrentContext() != c->egl)
        eglMakeCurrent(c->display, EGL_NO_SURFACE, EGL_NO_SURFACE, c->egl);
}

t_sketch_context *sketch_getcontext_sys(void)
{
    return g_sketch_context;
}

kro_int sketch_update_context(t_sketch_context *c)
{
    return c ? 1 : 0;
}

kro_int sketch_swap_buffers(t_sketch_context *c)
{
    return c ? 1 : 0;
}

//==============================================================================
// Native images: making and reading

t_sketch_native_image *sketch_native_image_new(kro_int width, kro_int height)
{
    if (width < 1 || height < 1 || width > SKETCH_NATIVE_IMAGE_MAXSIDE || height > SKETCH_NATIVE_IMAGE_MAXSIDE)
        return nullptr;
    const int64_t stride = (int64_t(width) * 4 + 15) / 16 * 16;
    const int64_t bytes = stride * height;
    if (bytes > INT32_MAX)
        return nullptr;
    auto *im = static_cast<t_sketch_native_image *>(sysmem_newptrclear(kro_int(sizeof(t_sketch_native_image))));
    if (!im)
        return nullptr;
    im->data = static_cast<unsigned char *>(sysmem_newptrclear(kro_int(bytes)));
    if (!im->data) {
        sysmem_freeptr(im);
        return nullptr;
    }
    im->width = width;
    im->height = height;
    im->rowstride = kro_int(stride);
    return im;
}

void sketch_native_image_free(t_sketch_native_image *im)
{
    if (!im)
        return;
    if (im->context)
        im->context->target = nullptr;
    sysmem_freeptr(im->data);
    sysmem_freeptr(im);
}

void *sketch_native_image_getdata(t_sketch_native_image *im)
{
    if (!im)
        return nullptr;
    read_back(im);
    mark_written(im);
    return im->data;
}

const unsigned char *sketch_native_image_readdata(t_sketch_native_image *im)
{
    if (!im)
        return nullptr;
    read_back(im);
    return im->data;
}

kro_int sketch_native_image_getwidth(t_sketch_native_image *im) { return im ? im->width : -1; }
kro_int sketch_native_image_getheight(t_sketch_native_image *im) { return im ? im->height : -1; }
kro_int sketch_native_image_getrowstride(t_sketch_native_image *im) { return im ? im->rowstride : -1; }
kro_int sketch_native_image_getformat(t_sketch_native_image *im) { return 0; }

//==============================================================================
// Native images: single pixels and fills

static unsigned char to_byte(float v)
{
    return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

static unsigned char *pixel_at(t_sketch_native_image *im, kro_int x, kro_int y)
{
    if (!im || !im->data || x < 0 || y < 0 || x >= im->width || y >= im->height)
        return nullptr;
    return im->data + size_t(y) * im->rowstride + size_t(x) * 4;
}

kro_int sketch_native_image_getpixelchar(t_sketch_native_image *im, kro_int x, kro_int y, unsigned char *rgba)
{
    read_back(im);
    const unsigned char *p = pixel_at(im, x, y);
    if (!p)
        return -1;
    rgba[0] = p[2], rgba[1] = p[1], rgba[2] = p[0], rgba[3] = p[3];
    return 0;
}

kro_int sketch_native_image_getpixelfloat(t_sketch_native_image *im, kro_int x, kro_int y, float *rgba)
{
    unsigned char b[4];
    if (sketch_native_image_getpixelchar(im, x, y, b) != 0)
        return -1;
    for (int i = 0; i < 4; ++i)
        rgba[i] = b[i] / 255.0f;
    return 0;
}

kro_int sketch_native_image_setpixelchar(t_sketch_native_image *im, kro_int x, kro_int y, unsigned char r,
                                         unsigned char g, unsigned char b, unsigned char a)
{
    read_back(im);
    unsigned char *p = pixel_at(im, x, y);
    if (!p)
        return -1;
    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
    mark_written(im);
    return 0;
}

kro_int sketch_native_image_setpixelfloat(t_sketch_native_image *im, kro_int x, kro_int y, float r, float g,
                                          float b, float a)
{
    return sketch_native_image_setpixelchar(im, x, y, to_byte(r), to_byte(g), to_byte(b), to_byte(a));
}

kro_int sketch_native_image_clearchar(t_sketch_native_image *im, unsigned char r, unsigned char g, unsigned char b,
                                      unsigned char a)
{
    if (!im || !im->data)
        return -1;
    const unsigned char px[4] = {b, g, r, a};
    for (kro_int y = 0; y < im->height; ++y) {
        unsigned char *row = im->data + size_t(y) * im->rowstride;
        for (kro_int x = 0; x < im->width; ++x)
            std::memcpy(row + x * 4, px, 4);
    }
    if (im->context)
        im->context->glahead = false;  // every pixel replaced
    mark_written(im);
    return 0;
}

kro_int sketch_native_image_clearfloat(t_sketch_native_image *im, float r, float g, float b, float a)
{
    return sketch_native_image_clearchar(im, to_byte(r), to_byte(g), to_byte(b), to_byte(a));
}

kro_int sketch_native_image_clearchannelchar(t_sketch_native_image *im, kro_int channel, unsigned char v)
{
    if (!im || !im->data || channel < 0 || channel > 3)
        return -1;
    read_back(im);
    for (kro_int y = 0; y < im->height; ++y) {
        unsigned char *p = im->data + size_t(y) * im->rowstride + channel;
        for (kro_int x = 0; x < im->width; ++x, p += 4)
            *p = v;
    }
    mark_written(im);
    return 0;
}

kro_int sketch_native_image_clearchannelfloat(t_sketch_native_image *im, kro_int channel, float v)
{
    return sketch_native_image_clearchannelchar(im, channel, to_byte(v));
}

kro_int sketch_native_image_adjustchannel(t_sketch_native_image *im, kro_int channel, float scale, float offset)
{
    if (!im || !im->data || channel < 0 || channel > 3)
        return -1;
    read_back(im);
    const int64_t s = int64_t(scale * 256.0f), o = int64_t(offset * 255.0f);
    for (kro_int y = 0; y < im->height; ++y) {
        unsigned char *p = im->data + size_t(y) * im->rowstride + channel;
        for (kro_int x = 0; x < im->width; ++x, p += 4)
            *p = static_cast<unsigned char>(std::clamp<int64_t>(((*p * s) >> 8) + o, 0, 255));
    }
    mark_written(im);
    return 0;
}

kro_int sketch_native_image_flip(t_sketch_native_image *im, kro_int horizontal, kro_int vertical)
{
    if (!im || !im->data)
        return -1;
    read_back(im);
    if (horizontal) {
        for (kro_int y = 0; y < im->height; ++y) {
            uint32_t *row = reinterpret_cast<uint32_t *>(im->data + size_t(y) * im->rowstride);
            std::reverse(row, row + im->width);
        }
    }
    if (vertical)
        flip_rows(im->data, im->height, im->rowstride);
    mark_written(im);
    return 0;
}

kro_int sketch_native_image_swapxy(t_sketch_native_image *dst, t_sketch_native_image *src)
{
    if (!dst || !src || !dst->data || !src->data)
        return -1;
    read_back(src);
    read_back(dst);
    const kro_int ys = std::min(src->width, dst->height), xs = std::min(src->height, dst->width);
    for (kro_int y = 0; y < ys; ++y)
        for (kro_int x = 0; x < xs; ++x)
            std::memcpy(dst->data + size_t(y) * dst->rowstride + x * 4,
                        src->data + size_t(x) * src->rowstride + y * 4, 4);
    mark_written(dst);
    return 0;
}

kro_int sketch_native_image_channel_sym2int(t_symbol *s)
{
    static t_symbol *red = gensym("red"), *green = gensym("green"), *blue = gensym("blue"),
                    *alpha = gensym("alpha");
    if (s == red)
        return 2;
    if (s == green)
        return 1;
    if (s == blue)
        return 0;
    if (s == alpha)
        return 3;
    return -1;
}

//==============================================================================
// Native images: copies

namespace {

// One copy, its rectangle clipped, in logical pixels.
struct Copy {
    const unsigned char *src;  // source data
    unsigned char *dst;        // destination data
    kro_int sstride, dstride;  // row strides
    kro_int flags;
    kro_int dx, dy, sx, sy, w, h;
    int a;                     // the alpha weight (x 255 or x 256)
};

// The weight of a source pixel of alpha sa.
int weight(const Copy &c, int sa)
{
    int w = (c.flags & SKETCH_COPY_CONSTALPHA) ? c.a : (c.a * sa) >> 8;
    return w == 255 ? 256 : w;
}

// Writes the pixel s (4 bytes) into d by the copy's mode.
void put(const Copy &c, const unsigned char *s, unsigned char *d)
{
    if (!(c.flags & SKETCH_COPY_BLEND)) {
        std::memcpy(d, s, 4);
        if (c.flags & SKETCH_COPY_CONSTALPHA)
            d[3] = static_cast<unsigned char>(c.a);
        return;
    }
    const int w = weight(c, s[3]);
    for (int k = 0; k < 3; ++k)
        d[k] = static_cast<unsigned char>((s[k] * w + d[k] * (256 - w)) >> 8);
}

void copy_rows(const Copy &c)
{
    const bool sdouble = c.flags & SKETCH_COPY_SRCDOUBLE, ddouble = c.flags & SKETCH_COPY_DSTDOUBLE;
    const int sm = sdouble ? 2 : 1, dm = ddouble ? 2 : 1;
    for (kro_int j = 0; j < c.h; ++j) {
        const unsigned char *srow = c.src + size_t((c.sy + j) * sm) * c.sstride + size_t(c.sx) * sm * 4;
        unsigned char *drow = c.dst + size_t((c.dy + j) * dm) * c.dstride + size_t(c.dx) * dm * 4;
        for (kro_int i = 0; i < c.w; ++i) {
            if (sdouble) {
                const unsigned char *p = srow + size_t(i) * 8, *q = p + c.sstride;
                unsigned char mean[4];
                for (int k = 0; k < 4; ++k)
                    mean[k] = static_cast<unsigned char>((p[k] + p[k + 4] + q[k] + q[k + 4]) >> 2);
                put(c, mean, drow + size_t(i) * 4);
            } else if (ddouble) {
                unsigned char *d = drow + size_t(i) * 8;
                for (unsigned char *t : {d, d + 4, d + c.dstride, d + c.dstride + 4})
                    put(c, srow + size_t(i) * 4, t);
            } else {
                put(c, srow + size_t(i) * 4, drow + size_t(i) * 4);
            }
        }
    }
}

bool inside(kro_int dx, kro_int dy, kro_int dw, kro_int dh, kro_int sx, kro_int sy, kro_int sw, kro_int sh,
            kro_int wd, kro_int hd, kro_int ws, kro_int hs)
{
    return dx <= wd && dy <= hd && sx <= ws && sy <= hs && dx + dw > 0 && dy + dh > 0 && sx + sw > 0 && sy + sh > 0;
}

}  // namespace

kro_int sketch_native_image_copypixels(t_sketch_native_image *dst, t_sketch_native_image *src, kro_int flags,
                                       kro_int dx, kro_int dy, kro_int dw, kro_int dh, kro_int sx, kro_int sy,
                                       kro_int sw, kro_int sh, float alpha)
{
    if (!dst || !src || !dst->data || !src->data)
        return -1;
    read_back(src);
    read_back(dst);
    const kro_int ws = (flags & SKETCH_COPY_SRCDOUBLE) ? src->width / 2 : src->width;
    const kro_int hs = (flags & SKETCH_COPY_SRCDOUBLE) ? src->height / 2 : src->height;
    const kro_int wd = (flags & SKETCH_COPY_DSTDOUBLE) ? dst->width / 2 : dst->width;
    const kro_int hd = (flags & SKETCH_COPY_DSTDOUBLE) ? dst->height / 2 : dst->height;
    if (dw < 1) dw = ws;
    if (dh < 1) dh = hs;
    if (sw < 1) sw = ws;
    if (sh < 1) sh = hs;
    sx = std::max<kro_int>(sx, 0);
    sy = std::max<kro_int>(sy, 0);
    if (!inside(dx, dy, dw, dh, sx, sy, sw, sh, wd, hd, ws, hs))
        return 0;
    if (dx < 0) sw += dx, sx -= dx, dx = 0;
    if (dy < 0) sh += dy, sy -= dy, dy = 0;
    if (dx + sw > wd) sw = wd - dx;
    if (dy + sh > hd) sh = hd - dy;
    if (sx + sw > ws) sw = ws - sx;
    if (sy + sh > hs) sh = hs - sy;
    if (!inside(dx, dy, sw, sh, sx, sy, sw, sh, wd, hd, ws, hs))
        return 0;
    const float a = std::clamp(alpha, 0.0f, 1.0f) * ((flags & SKETCH_COPY_CONSTALPHA) ? 255.0f : 256.0f);
    copy_rows(Copy{src->data, dst->data, src->rowstride, dst->rowstride, flags, dx, dy, sx, sy, sw, sh, int(a)});
    mark_written(dst);
    return 0;
}

kro_int sketch_native_image_copychannel(t_sketch_native_image *dst, t_sketch_native_image *src, kro_int flags,
                                        kro_int dstchannel, kro_int srcchannel, float amount)
{
    if (!dst || !src || !dst->data || !src->data || dstchannel < 0 || dstchannel > 3 || srcchannel < 0 ||
        srcchannel > 3)
        return -1;
    read_back(src);
    read_back(dst);
    const kro_int w = std::min(dst->width, src->width), h = std::min(dst->height, src->height);
    const int weight = int(amount * 256.0f);
    for (kro_int y = 0; y < h; ++y) {
        const unsigned char *s = src->data + size_t(y) * src->rowstride + srcchannel;
        unsigned char *d = dst->data + size_t(y) * dst->rowstride + dstchannel;
        for (kro_int x = 0; x < w; ++x, s += 4, d += 4) {
            const int v = (flags & SKETCH_COPY_INVERT) ? 255 - *s : *s;
            *d = (flags & SKETCH_COPY_BLEND) ? static_cast<unsigned char>((v * weight + *d * (256 - weight)) >> 8)
                                             : static_cast<unsigned char>(v);
        }
    }
    mark_written(dst);
    return 0;
}
