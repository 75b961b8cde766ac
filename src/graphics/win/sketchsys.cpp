// sketchsys.cpp - the sketch engine's platform layer on Windows: a native
// image is a 32-bit bottom-up DIB section (an HBITMAP), presented top row
// first with a negative row stride; a context is a wgl context on a memory
// device context that holds the image, and GL draws straight into its bits.
// Pixels are blue, green, red, alpha; their operations are sketchpixels.h.
// Main thread only.
#include "graphics/sketchsys.h"

#include <windows.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "graphics/sketchpixels.h"
#include "kro/console.h"
#include "kro/sysmem.h"

struct _sketch_context {
    HGLRC gl;         // owned
    HDC dc;           // memory device context; owned
    HBITMAP bitmap;   // the image it was made for; not owned
    HBITMAP selected; // the image selected whenever the context becomes current
};

t_sketch_context *g_sketch_context = nullptr;

namespace {

HBITMAP bitmap_of(t_sketch_native_image *im) { return reinterpret_cast<HBITMAP>(im); }

const PIXELFORMATDESCRIPTOR &format_for(kro_int flags)
{
    static PIXELFORMATDESCRIPTOR pfd[2];
    PIXELFORMATDESCRIPTOR &p = pfd[(flags & SKETCH_CONTEXT_DEPTH) ? 1 : 0];
    p = {};
    p.nSize = sizeof p;
    p.nVersion = 1;
    p.dwFlags = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT;
    p.iPixelType = PFD_TYPE_RGBA;
    p.cColorBits = 32;
    p.cDepthBits = (flags & SKETCH_CONTEXT_DEPTH) ? 16 : 0;
    return p;
}

}  // namespace

// The pixels of an image: the DIB's bits presented top row first.
static bool sketch_pixels_of(t_sketch_native_image *im, SketchPixels *out)
{
    BITMAP b;
    if (!im || GetObjectA(bitmap_of(im), sizeof b, &b) != sizeof b || !b.bmBits)
        return false;
    out->width = b.bmWidth;
    out->height = b.bmHeight;
    out->stride = -ptrdiff_t(b.bmWidthBytes);
    out->top = static_cast<unsigned char *>(b.bmBits) + ptrdiff_t(b.bmHeight - 1) * b.bmWidthBytes;
    return true;
}

// GL draws into the bits themselves: nothing to read back or upload.
// GL draws into the bits of the current context's image on renderer threads
// of its own: finish that work before the pixels are read or written.
static void sketch_pixels_read(t_sketch_native_image *im)
{
    if (g_sketch_context && g_sketch_context->selected == bitmap_of(im))
        glFinish();
}
static void sketch_pixels_written(t_sketch_native_image *im, bool whole) {}

//==============================================================================
// Contexts

void sketch_sys_init(void) {}

t_sketch_context *sketch_create_context(t_sketch_native_image *target, t_sketch_context_options *options)
{
    if (options)
        options->renderer = 0;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        error("sketch_create_context: no device for new gl context!");
        return nullptr;
    }
    if (!target) {
        error("sketch_create_context: no bitmap for new gl context!");
        DeleteDC(dc);
        return nullptr;
    }
    HGLRC gl = nullptr;
    SelectObject(dc, bitmap_of(target));
    const PIXELFORMATDESCRIPTOR &pfd = format_for(options ? options->flags : 0);
    int wanted = ChoosePixelFormat(dc, &pfd);
    int current = GetPixelFormat(dc);
    auto *c = static_cast<t_sketch_context *>(sysmem_newptrclear(sizeof(t_sketch_context)));
    if (current && current != wanted) {
        post("warning: pixel format has already been set to %d, cannot set to %d", current, wanted);
    } else if (!current && !SetPixelFormat(dc, wanted, &pfd)) {
        error("sketch_create_context: SetPixelFormat failed - %d", int(GetLastError()));
        goto fail;
    }
    gl = wglCreateContext(dc);
    if (!gl) {
        error("sketch_create_context: wglCreateContext failed - %d", int(GetLastError()));
        goto fail;
    }
    SelectClipRgn(dc, nullptr);
    if (!wglMakeCurrent(dc, gl)) {
        error("sketch_create_context: wglMakeCurrent failed - %d", int(GetLastError()));
        goto fail;
    }
    if (!c)
        goto fail;
    c->gl = gl;
    c->dc = dc;
    c->bitmap = c->selected = bitmap_of(target);
    g_sketch_context = c;
    if (options)
        options->renderer = 1;
    return c;
fail:
    if (gl) {
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(gl);
    }
    DeleteDC(dc);
    sysmem_freeptr(c);
    return nullptr;
}

void sketch_destroy_context(t_sketch_context *c)
{
    if (!c)
        return;
    if (g_sketch_context == c) {
        g_sketch_context = nullptr;
        wglMakeCurrent(nullptr, nullptr);
    }
    if (c->gl) {
        wglDeleteContext(c->gl);
        c->selected = nullptr;
        DeleteDC(c->dc);
    }
    sysmem_freeptr(c);
}

void sketch_setcontext_sys(t_sketch_context *c)
{
    g_sketch_context = c;
    if (!c) {
        wglMakeCurrent(nullptr, nullptr);
        return;
    }
    SelectObject(c->dc, c->selected);
    SelectClipRgn(c->dc, nullptr);
    wglMakeCurrent(c->dc, c->gl);
}

t_sketch_context *sketch_getcontext_sys(void) { return g_sketch_context; }
kro_int sketch_update_context(t_sketch_context *c) { return c ? 1 : 0; }
kro_int sketch_swap_buffers(t_sketch_context *c) { return c ? 1 : 0; }

// GL draws into the image's own bits: nothing to bring up to date but the
// pending GL work.
void sketch_sys_willdraw(t_sketch_context *c) {}

void sketch_sys_with_context(t_sketch_context *c, void (*fn)(void *), void *arg)
{
    if (!c)
        return;
    HGLRC old = wglGetCurrentContext();
    HDC olddc = wglGetCurrentDC();
    wglMakeCurrent(c->dc, c->gl);
    fn(arg);
    glFinish();
    wglMakeCurrent(olddc, old);
}

//==============================================================================
// Native images: making and reading

t_sketch_native_image *sketch_native_image_new(kro_int width, kro_int height)
{
    if (width < 1 || height < 1 || width > SKETCH_NATIVE_IMAGE_MAXSIDE || height > SKETCH_NATIVE_IMAGE_MAXSIDE)
        return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    return reinterpret_cast<t_sketch_native_image *>(b);
}

void sketch_native_image_free(t_sketch_native_image *im)
{
    if (im)
        DeleteObject(bitmap_of(im));
}

void *sketch_native_image_getdata(t_sketch_native_image *im)
{
    SketchPixels p;
    if (!sketch_pixels_of(im, &p))
        return nullptr;
    if (g_sketch_context && g_sketch_context->selected == bitmap_of(im))
        glFinish();
    return p.top;
}

const unsigned char *sketch_native_image_readdata(t_sketch_native_image *im)
{
    return static_cast<const unsigned char *>(sketch_native_image_getdata(im));
}

kro_int sketch_native_image_getwidth(t_sketch_native_image *im)
{
    SketchPixels p;
    return sketch_pixels_of(im, &p) ? p.width : -1;
}

kro_int sketch_native_image_getheight(t_sketch_native_image *im)
{
    SketchPixels p;
    return sketch_pixels_of(im, &p) ? p.height : -1;
}

kro_int sketch_native_image_getrowstride(t_sketch_native_image *im)
{
    SketchPixels p;
    return sketch_pixels_of(im, &p) ? kro_int(p.stride) : -1;
}

kro_int sketch_native_image_getformat(t_sketch_native_image *im) { return 0; }
