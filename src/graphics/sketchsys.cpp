// sketchsys.cpp - offscreen OpenGL contexts on EGL and the native image's
// memory (sketchsys.h tells the layout and how the two are kept in step); the
// pixel operations are sketchpixels.h, kept in step through its hooks here.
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

#include "graphics/sketchpixels.h"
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

// GL keeps the bottom row first, the image the top row.
static void flip_rows(unsigned char *data, kro_int height, kro_int stride)
{
    sketch_pixels_flip_rows(SketchPixels{data, stride, 0, height});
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
// Native images: the hooks of the pixel operations (sketchpixels.h)

static bool sketch_pixels_of(t_sketch_native_image *im, SketchPixels *out)
{
    if (!im || !im->data)
        return false;
    *out = SketchPixels{im->data, im->rowstride, im->width, im->height};
    return true;
}

static void sketch_pixels_read(t_sketch_native_image *im)
{
    read_back(im);
}

static void sketch_pixels_written(t_sketch_native_image *im, bool whole)
{
    if (whole && im->context)
        im->context->glahead = false;  // nothing GL drew is left to read back
    mark_written(im);
}
