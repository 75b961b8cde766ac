// sketchsys.cpp - the sketch engine's platform layer on Windows: a native
// image is a 32-bit bottom-up DIB section (an HBITMAP), presented top row
// first with a negative row stride; a context is a wgl context on a memory
// device context that holds the image, and GL draws straight into its bits.
// Pixels are blue, green, red, alpha. Main thread only.
#include "graphics/sketchsys.h"

#include <windows.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "kro/console.h"
#include "kro/sysmem.h"

// Makes images and GL contexts for the sketch engine through GDI and wgl, and works on the image
// bytes in plain memory loops. A context is a device context with its image selected plus a GL
// context on it, and g_sketch_context holds the current one. Code that reads or changes pixels
// first gets a Pixels view of the handle from pixels_of. Single pixel access and
// sketch_native_image_getdata also finish pending GL work when the image is the one of the current
// context. Rectangle copies are clipped in sketch_native_image_copypixels, then drawn by
// copy_rows, put and weight.
struct _sketch_context {
    HGLRC gl;         // owned
    HDC dc;           // memory device context; owned
    HBITMAP bitmap;   // the image it was made for; not owned
    HBITMAP selected; // the image selected whenever the context becomes current
};

// Has to agree with what wgl holds as current: creating, setting and destroying a context change
// both, while sketch_sys_with_context changes wgl alone for the length of one call.
t_sketch_context *g_sketch_context = nullptr;

namespace {

HBITMAP bitmap_of(t_sketch_native_image *im) { return reinterpret_cast<HBITMAP>(im); }

// The pixels of an image: its top row and the signed distance between rows.
struct Pixels {
    // Row 0 as seen on screen, which is the last row in memory; stride is therefore negative, and
    // adding it moves one row down the picture.
    unsigned char *top = nullptr;
    ptrdiff_t stride = 0;
    kro_int width = 0, height = 0;
    unsigned char *row(kro_int y) const { return top + y * stride; }
    unsigned char *at(kro_int x, kro_int y) const { return row(y) + ptrdiff_t(x) * 4; }
};

// Asks GDI for the layout each time, so nothing about an image is stored beside its handle. Fails
// for a null handle, for one that is not a bitmap, and for a bitmap without directly reachable
// bits.
bool pixels_of(t_sketch_native_image *im, Pixels *out)
{
    BITMAP b;
    if (!im || GetObjectA(bitmap_of(im), sizeof b, &b) != sizeof b || !b.bmBits)
        return false;
    out->width = b.bmWidth;
    out->height = b.bmHeight;
    out->stride = -ptrdiff_t(b.bmWidthBytes);
    // With 4 by 3 pixels a row takes 16 bytes, so top is bits + 32 and stride is -16; row 2 then
    // lies at bits + 0.
    out->top = static_cast<unsigned char *>(b.bmBits) + ptrdiff_t(b.bmHeight - 1) * b.bmWidthBytes;
    return true;
}

// Clamps first, because converting a float outside the byte range is undefined. The fraction is
// cut off, not rounded: 0.5 gives 127.5 and so 127.
unsigned char to_byte(float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f); }

// Returns a reference to one of two static records, with or without a 16-bit depth buffer. The
// record is filled anew on each call, so a later call with the same depth choice writes to the
// same storage.
const PIXELFORMATDESCRIPTOR &format_for(kro_int flags)
{
    static PIXELFORMATDESCRIPTOR pfd[2];
    PIXELFORMATDESCRIPTOR &p = pfd[(flags & SKETCH_CONTEXT_DEPTH) ? 1 : 0];
    p = {};
    p.nSize = sizeof p;
    p.nVersion = 1;
    // Drawing goes to a bitmap in memory, which on Windows is the work of the generic software
    // renderer.
    p.dwFlags = PFD_DRAW_TO_BITMAP | PFD_SUPPORT_OPENGL | PFD_GENERIC_FORMAT;
    p.iPixelType = PFD_TYPE_RGBA;
    p.cColorBits = 32;
    p.cDepthBits = (flags & SKETCH_CONTEXT_DEPTH) ? 16 : 0;
    return p;
}

}  // namespace

//==============================================================================
// Contexts

void sketch_sys_init(void) {}

// Leaves the new context current and recorded in g_sketch_context on success. The target stays the
// property of the caller and has to outlive the context. On failure the result is null and
// options->renderer stays 0; it becomes 1 only once everything has worked.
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
    // Declared ahead of the first jump to fail, since C++ forbids a goto past an initialisation
    // and the clean-up there has to know whether a GL context exists yet.
    HGLRC gl = nullptr;
    // The image goes in before a pixel format is chosen, because the format of a memory device
    // context depends on the bitmap it holds.
    SelectObject(dc, bitmap_of(target));
    const PIXELFORMATDESCRIPTOR &pfd = format_for(options ? options->flags : 0);
    int wanted = ChoosePixelFormat(dc, &pfd);
    int current = GetPixelFormat(dc);
    auto *c = static_cast<t_sketch_context *>(sysmem_newptrclear(sizeof(t_sketch_context)));
    // A device context that already has another format keeps it, and creation goes on with a
    // warning; only a failing SetPixelFormat ends it.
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
    // A context may already be current here if only the allocation of c failed, so it is released
    // before it is deleted.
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
    // Only the current context needs releasing from the thread; destroying another one leaves the
    // current drawing target alone.
    if (g_sketch_context == c) {
        g_sketch_context = nullptr;
        wglMakeCurrent(nullptr, nullptr);
    }
    if (c->gl) {
        // The GL context goes before the device context it draws on. The image is not deleted, as
        // the context never owned it.
        wglDeleteContext(c->gl);
        c->selected = nullptr;
        DeleteDC(c->dc);
    }
    sysmem_freeptr(c);
}

// A null context means none is current. Otherwise the image is selected again and clipping removed
// before wgl takes over the device context, so GL draws into all of the selected image.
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

// Runs fn with c current and then puts back whatever context and device context wgl had, possibly
// none. g_sketch_context is not changed, so sketch_getcontext_sys still gives the earlier context
// while fn runs.
void sketch_sys_with_context(t_sketch_context *c, void (*fn)(void *), void *arg)
{
    if (!c)
        return;
    HGLRC old = wglGetCurrentContext();
    HDC olddc = wglGetCurrentDC();
    wglMakeCurrent(c->dc, c->gl);
    fn(arg);
    // Has to come before the switch back, as it acts on the current context; afterwards the
    // drawing of fn is in the image's bits.
    glFinish();
    wglMakeCurrent(olddc, old);
}

//==============================================================================
// Native images: making and reading

t_sketch_native_image *sketch_native_image_new(kro_int width, kro_int height)
{
    // Both sides are limited before any size is calculated from them.
    if (width < 1 || height < 1 || width > SKETCH_NATIVE_IMAGE_MAXSIDE || height > SKETCH_NATIVE_IMAGE_MAXSIDE)
        return nullptr;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A positive height asks for a bottom-up image, which is the layout pixels_of counts on when
    // it looks for the top row at the end of the bits.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    // The address in bits is not kept, since pixels_of gets it back from the bitmap. A failed
    // creation gives a null handle, which is returned as it is.
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    return reinterpret_cast<t_sketch_native_image *>(b);
}

void sketch_native_image_free(t_sketch_native_image *im)
{
    // A context made for this image still has it selected in its device context, so that context
    // is to be destroyed first.
    if (im)
        DeleteObject(bitmap_of(im));
}

// Points to the first byte of the top row, not to the start of the memory block. Callers step down
// with sketch_native_image_getrowstride, which is negative; the pointer is good only as long as
// the image lives.
void *sketch_native_image_getdata(t_sketch_native_image *im)
{
    Pixels p;
    if (!pixels_of(im, &p))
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
    Pixels p;
    return pixels_of(im, &p) ? p.width : -1;
}

kro_int sketch_native_image_getheight(t_sketch_native_image *im)
{
    Pixels p;
    return pixels_of(im, &p) ? p.height : -1;
}

// Real strides are negative multiples of 4, so -1 cannot be mistaken for one: an image 100 pixels
// wide gives -400.
kro_int sketch_native_image_getrowstride(t_sketch_native_image *im)
{
    Pixels p;
    return pixels_of(im, &p) ? kro_int(p.stride) : -1;
}

kro_int sketch_native_image_getformat(t_sketch_native_image *im) { return 0; }

//==============================================================================
// Native images: single pixels and fills

namespace {

// A pixel of the image's bits, after the GL work still pending on them (the
// current context's image is drawn by a renderer of its own threads).
unsigned char *pixel_at(t_sketch_native_image *im, kro_int x, kro_int y)
{
    // Coordinates outside the image give null, which the get and set functions turn into -1
    // without touching memory.
    Pixels p;
    if (!pixels_of(im, &p) || x < 0 || y < 0 || x >= p.width || y >= p.height)
        return nullptr;
    if (g_sketch_context && g_sketch_context->selected == bitmap_of(im))
        glFinish();
    return p.at(x, y);
}

}  // namespace

kro_int sketch_native_image_getpixelchar(t_sketch_native_image *im, kro_int x, kro_int y, unsigned char *rgba)
{
    const unsigned char *p = pixel_at(im, x, y);
    if (!p)
        return -1;
    // Swaps blue and red on the way out: the stored bytes 10, 20, 30, 255 are returned as 30, 20,
    // 10, 255.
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
    unsigned char *p = pixel_at(im, x, y);
    if (!p)
        return -1;
    p[0] = b, p[1] = g, p[2] = r, p[3] = a;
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
    Pixels p;
    if (!pixels_of(im, &p))
        return -1;
    // The pixel is built once in stored order and then copied to each place.
    const unsigned char px[4] = {b, g, r, a};
    for (kro_int y = 0; y < p.height; ++y)
        for (kro_int x = 0; x < p.width; ++x)
            std::memcpy(p.at(x, y), px, 4);
    return 0;
}

kro_int sketch_native_image_clearfloat(t_sketch_native_image *im, float r, float g, float b, float a)
{
    return sketch_native_image_clearchar(im, to_byte(r), to_byte(g), to_byte(b), to_byte(a));
}

// The channel is the byte position within a stored pixel, 0 blue, 1 green, 2 red and 3 alpha, the
// same numbers sketch_native_image_channel_sym2int returns.
kro_int sketch_native_image_clearchannelchar(t_sketch_native_image *im, kro_int channel, unsigned char v)
{
    Pixels p;
    if (!pixels_of(im, &p) || channel < 0 || channel > 3)
        return -1;
    for (kro_int y = 0; y < p.height; ++y)
        for (kro_int x = 0; x < p.width; ++x)
            p.at(x, y)[channel] = v;
    return 0;
}

kro_int sketch_native_image_clearchannelfloat(t_sketch_native_image *im, kro_int channel, float v)
{
    return sketch_native_image_clearchannelchar(im, channel, to_byte(v));
}

kro_int sketch_native_image_adjustchannel(t_sketch_native_image *im, kro_int channel, float scale, float offset)
{
    Pixels p;
    if (!pixels_of(im, &p) || channel < 0 || channel > 3)
        return -1;
    // Scale becomes a fixed-point number with 8 fraction bits, offset a byte amount. With scale
    // 1.5 and offset 0.1, s is 384 and o is 25, so a value of 100 becomes (100 * 384 >> 8) + 25 =
    // 175. Results are clamped to 0..255, not wrapped.
    const int64_t s = int64_t(scale * 256.0f), o = int64_t(offset * 255.0f);
    for (kro_int y = 0; y < p.height; ++y)
        for (kro_int x = 0; x < p.width; ++x) {
            unsigned char *c = p.at(x, y) + channel;
            *c = static_cast<unsigned char>(std::clamp<int64_t>(((*c * s) >> 8) + o, 0, 255));
        }
    return 0;
}

kro_int sketch_native_image_flip(t_sketch_native_image *im, kro_int horizontal, kro_int vertical)
{
    Pixels p;
    if (!pixels_of(im, &p))
        return -1;
    // Each row is reversed as whole 32-bit pixels, so the channel order within a pixel survives.
    // Asking for both directions turns the image by 180 degrees.
    if (horizontal)
        for (kro_int y = 0; y < p.height; ++y) {
            uint32_t *row = reinterpret_cast<uint32_t *>(p.row(y));
            std::reverse(row, row + p.width);
        }
    // Half the height is enough, as each step swaps two rows: with 5 rows, 0 trades with 4 and 1
    // with 3, and the middle row stays.
    if (vertical)
        for (kro_int y = 0; y < p.height / 2; ++y)
            std::swap_ranges(p.row(y), p.row(y) + ptrdiff_t(p.width) * 4, p.row(p.height - 1 - y));
    return 0;
}

// Writes the pixel at column y, row x of src to column x, row y of dst. The two have to be
// different images, since source pixels are still read after the first ones are written.
kro_int sketch_native_image_swapxy(t_sketch_native_image *dst, t_sketch_native_image *src)
{
    Pixels d, s;
    if (!pixels_of(dst, &d) || !pixels_of(src, &s))
        return -1;
    // A 300 by 200 source into a 256 by 256 target gives ys = 256 and xs = 200; columns of dst
    // from 200 on keep their contents.
    const kro_int ys = std::min(s.width, d.height), xs = std::min(s.height, d.width);
    for (kro_int y = 0; y < ys; ++y)
        for (kro_int x = 0; x < xs; ++x)
            std::memcpy(d.at(x, y), s.at(y, x), 4);
    return 0;
}

// Gives the byte position of a named channel; an unknown name gives -1, which the channel
// functions refuse in turn.
kro_int sketch_native_image_channel_sym2int(t_symbol *s)
{
    const char *name = s ? s->s_name : "";
    if (std::strcmp(name, "red") == 0)
        return 2;
    if (std::strcmp(name, "green") == 0)
        return 1;
    if (std::strcmp(name, "blue") == 0)
        return 0;
    if (std::strcmp(name, "alpha") == 0)
        return 3;
    return -1;
}

//==============================================================================
// Native images: copies

namespace {

// One copy, its rectangle clipped, in logical pixels.
struct Copy {
    Pixels src, dst;
    kro_int flags;
    kro_int dx, dy, sx, sy, w, h;
    int a;  // the alpha weight (x 255 or x 256)
};

// Gives the blend weight from 0 to 256. The fixed alpha is used alone with SKETCH_COPY_CONSTALPHA,
// otherwise it is multiplied by the source alpha: a = 128 and sa = 200 give 100. 255 is raised to
// 256 so that an opaque pixel replaces the target fully in the shift by 8.
int weight(const Copy &c, int sa)
{
    int w = (c.flags & SKETCH_COPY_CONSTALPHA) ? c.a : (c.a * sa) >> 8;
    return w == 255 ? 256 : w;
}

// Without SKETCH_COPY_BLEND the pixel is copied whole, with its alpha replaced if a fixed one is
// asked for. With it only the three colours are mixed, and the target keeps its own alpha.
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
    for (kro_int j = 0; j < c.h; ++j)
        for (kro_int i = 0; i < c.w; ++i) {
            const kro_int x = (c.sx + i) * sm, y = (c.sy + j) * sm;
            // For a doubled source, one logical pixel is the mean of a 2 by 2 block, alpha
            // included: 10, 20, 30 and 41 add up to 101 and give 25.
            if (sdouble) {
                const unsigned char *p = c.src.at(x, y), *q = c.src.at(x, y + 1);
                unsigned char mean[4];
                for (int k = 0; k < 4; ++k)
                    mean[k] = static_cast<unsigned char>((p[k] + p[k + 4] + q[k] + q[k + 4]) >> 2);
                put(c, mean, c.dst.at(c.dx + i, c.dy + j));
            } else {
                const kro_int u = (c.dx + i) * dm, v = (c.dy + j) * dm;
                // For a doubled target, b runs from 0 to 3 and reaches the offsets (0,0), (1,0),
                // (0,1) and (1,1), so one source pixel fills a 2 by 2 block.
                for (kro_int b = 0; b < dm * dm; ++b)
                    put(c, c.src.at(x, y), c.dst.at(u + b % dm, v + b / dm));
            }
        }
}

// Tests whether both rectangles reach their images. One that only touches the right or bottom edge
// passes, but clipping leaves it with no width or height and copy_rows then draws nothing.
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
    Pixels d, s;
    if (!pixels_of(dst, &d) || !pixels_of(src, &s))
        return -1;
    // From here on all sizes are in logical pixels; a doubled image counts as half as wide and
    // half as high.
    const kro_int ws = (flags & SKETCH_COPY_SRCDOUBLE) ? s.width / 2 : s.width;
    const kro_int hs = (flags & SKETCH_COPY_SRCDOUBLE) ? s.height / 2 : s.height;
    const kro_int wd = (flags & SKETCH_COPY_DSTDOUBLE) ? d.width / 2 : d.width;
    const kro_int hd = (flags & SKETCH_COPY_DSTDOUBLE) ? d.height / 2 : d.height;
    // A size below 1 stands for the whole image. The copy never scales: dw and dh serve just for
    // the first inside test, and the area drawn comes from sw and sh.
    if (dw < 1) dw = ws;
    if (dh < 1) dh = hs;
    if (sw < 1) sw = ws;
    if (sh < 1) sh = hs;
    sx = std::max<kro_int>(sx, 0);
    sy = std::max<kro_int>(sy, 0);
    // Having nothing to draw counts as success; -1 is kept for images that cannot be read.
    if (!inside(dx, dy, dw, dh, sx, sy, sw, sh, wd, hd, ws, hs))
        return 0;
    // Cutting the target on the left or top moves the source by the same amount: dx = -10, sx = 0,
    // sw = 50 become dx = 0, sx = 10, sw = 40. This has to precede the checks against the source's
    // far edges, which use the moved sx and sy.
    if (dx < 0) sw += dx, sx -= dx, dx = 0;
    if (dy < 0) sh += dy, sy -= dy, dy = 0;
    if (dx + sw > wd) sw = wd - dx;
    if (dy + sh > hd) sh = hd - dy;
    if (sx + sw > ws) sw = ws - sx;
    if (sy + sh > hs) sh = hs - sy;
    if (!inside(dx, dy, sw, sh, sx, sy, sw, sh, wd, hd, ws, hs))
        return 0;
    // A fixed alpha may be stored as a byte and so runs to 255, while one multiplied by the source
    // alpha runs to 256 to fit the shift by 8: 0.5 gives 127 or 128.
    const float a = std::clamp(alpha, 0.0f, 1.0f) * ((flags & SKETCH_COPY_CONSTALPHA) ? 255.0f : 256.0f);
    copy_rows(Copy{s, d, flags, dx, dy, sx, sy, sw, sh, int(a)});
    return 0;
}

// Works on the area both images share, from the top left corner. Each pixel depends only on its
// own place, so dst and src may be the same image.
kro_int sketch_native_image_copychannel(t_sketch_native_image *dst, t_sketch_native_image *src, kro_int flags,
                                        kro_int dstchannel, kro_int srcchannel, float amount)
{
    Pixels d, s;
    if (!pixels_of(dst, &d) || !pixels_of(src, &s) || dstchannel < 0 || dstchannel > 3 || srcchannel < 0 ||
        srcchannel > 3)
        return -1;
    const kro_int w = std::min(d.width, s.width), h = std::min(d.height, s.height);
    const int e = int(amount * 256.0f);
    for (kro_int y = 0; y < h; ++y)
        for (kro_int x = 0; x < w; ++x) {
            const int v = (flags & SKETCH_COPY_INVERT) ? 255 - s.at(x, y)[srcchannel] : s.at(x, y)[srcchannel];
            unsigned char &o = d.at(x, y)[dstchannel];
            // The amount counts only when blending: with 0.5, e is 128, and a source value of 200
            // over 100 gives (200 * 128 + 100 * 128) >> 8 = 150.
            o = (flags & SKETCH_COPY_BLEND) ? static_cast<unsigned char>((v * e + o * (256 - e)) >> 8)
                                            : static_cast<unsigned char>(v);
        }
    return 0;
}
