// sketchpixels.h - the native image's pixel operations (single pixels,
// fills, channel work, mirroring, copies), written once for every platform.
//
// Included by exactly one file of a build, the platform's sketchsys.cpp, which
// defines the three hooks declared below for its own kind of image. The
// operations see an image as SketchPixels: rows of width pixels, each the
// bytes blue, green, red, alpha, the top row first and a signed distance
// between rows (negative for a bottom-up bitmap). Main thread only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/sketchsys.h"

// The pixels of an image: its top row and the signed distance between rows.
struct SketchPixels {
    unsigned char *top = nullptr;  // the top row's first pixel; not owned
    ptrdiff_t stride = 0;          // bytes from a row to the row below (negative: stored bottom-up)
    kro_int width = 0, height = 0; // pixels, rows
    // Works for both storage orders: with a stride of -16, row(2) is top - 32, still the third row
    // counted from the top. Neither this nor at() checks its arguments, so callers keep them in
    // range or go through pixel().
    unsigned char *row(kro_int y) const { return top + y * stride; }
    unsigned char *at(kro_int x, kro_int y) const { return row(y) + ptrdiff_t(x) * 4; }
    // The pixel at (x, y), or null outside the image.
    unsigned char *pixel(kro_int x, kro_int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? nullptr : at(x, y);
    }
};

// Hooks the including file defines for its images.
// The image's pixels; false for no image.
static bool sketch_pixels_of(t_sketch_native_image *im, SketchPixels *out);
// Brings the pixels up to date with what GL drew into the image.
static void sketch_pixels_read(t_sketch_native_image *im);
// Notes a write into the pixels (whole: every pixel was replaced).
static void sketch_pixels_written(t_sketch_native_image *im, bool whole);

//==============================================================================
// Helpers

// Swaps the rows top to bottom, each row |stride| bytes.
static inline void sketch_pixels_flip_rows(const SketchPixels &p)
{
    // The stride's magnitude is the length, since memcpy takes no negative size; any padding at
    // the end of a row moves along with its pixels.
    const size_t bytes = size_t(p.stride < 0 ? -p.stride : p.stride);
    std::vector<unsigned char> row(bytes);
    // Half the height is enough because one pass exchanges two rows: with 5 rows, 0 swaps with 4
    // and 1 with 3, and the middle row stays.
    for (kro_int i = 0; i < p.height / 2; ++i) {
        unsigned char *a = p.row(i), *b = p.row(p.height - 1 - i);
        std::memcpy(row.data(), a, bytes);
        std::memcpy(a, b, bytes);
        std::memcpy(b, row.data(), bytes);
    }
}

// Clamps a level to 0..1, then truncates instead of rounding: 0.5 gives 127.5 and so 127, and 255
// needs a full 1.0.
static inline unsigned char sketch_pixels_byte(float v)
{
    return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
}

// A channel number is the byte's offset inside a pixel, 0 blue to 3 alpha. It is added straight to
// a row pointer, so a value outside the range would reach into a neighbouring pixel.
static inline bool sketch_pixels_channel_ok(kro_int channel)
{
    return channel >= 0 && channel <= 3;
}

// Calls f on the channel's byte of every pixel, row by row.
template <typename F>
static inline void sketch_pixels_each(const SketchPixels &p, kro_int channel, F f)
{
    for (kro_int y = 0; y < p.height; ++y) {
        // Stepping by 4 keeps c on the same channel, so the other three bytes of a pixel and any
        // row padding stay untouched. f takes the byte by reference and changes it in place.
        unsigned char *c = p.row(y) + channel;
        for (kro_int x = 0; x < p.width; ++x, c += 4)
            f(*c);
    }
}

//==============================================================================
// Single pixels and fills

kro_int sketch_native_image_getpixelchar(t_sketch_native_image *im, kro_int x, kro_int y, unsigned char *rgba)
{
    SketchPixels p;
    if (!sketch_pixels_of(im, &p))
        return -1;
    // The refresh comes before the fetch so that GL's drawing is seen. p was filled earlier, so
    // the hook has to update the pixels where they lie, not move them; the other operations here
    // depend on that too.
    sketch_pixels_read(im);
    const unsigned char *c = p.pixel(x, y);
    if (!c)
        return -1;
    // Storage order is blue, green, red, alpha, while callers get red first, so the outer two
    // colour bytes trade places.
    rgba[0] = c[2], rgba[1] = c[1], rgba[2] = c[0], rgba[3] = c[3];
    return 0;
}

kro_int sketch_native_image_getpixelfloat(t_sketch_native_image *im, kro_int x, kro_int y, float *rgba)
{
    unsigned char b[4];
    // The byte version does the bounds check and the refresh; on its failure rgba is left
    // unwritten.
    if (sketch_native_image_getpixelchar(im, x, y, b) != 0)
        return -1;
    for (int i = 0; i < 4; ++i)
        rgba[i] = b[i] / 255.0f;
    return 0;
}

kro_int sketch_native_image_setpixelchar(t_sketch_native_image *im, kro_int x, kro_int y, unsigned char r,
                                         unsigned char g, unsigned char b, unsigned char a)
{
    SketchPixels p;
    if (!sketch_pixels_of(im, &p))
        return -1;
    // One pixel changes, but the refresh is still needed: the write is noted as partial, so the
    // remaining pixels must already hold what GL drew.
    sketch_pixels_read(im);
    unsigned char *c = p.pixel(x, y);
    if (!c)
        return -1;
    c[0] = b, c[1] = g, c[2] = r, c[3] = a;
    sketch_pixels_written(im, false);
    return 0;
}

kro_int sketch_native_image_setpixelfloat(t_sketch_native_image *im, kro_int x, kro_int y, float r, float g,
                                          float b, float a)
{
    return sketch_native_image_setpixelchar(im, x, y, sketch_pixels_byte(r), sketch_pixels_byte(g),
                                            sketch_pixels_byte(b), sketch_pixels_byte(a));
}

kro_int sketch_native_image_clearchar(t_sketch_native_image *im, unsigned char r, unsigned char g, unsigned char b,
                                      unsigned char a)
{
    SketchPixels p;
    if (!sketch_pixels_of(im, &p))
        return -1;
    const unsigned char px[4] = {b, g, r, a};
    for (kro_int y = 0; y < p.height; ++y) {
        unsigned char *row = p.row(y);
        for (kro_int x = 0; x < p.width; ++x)
            std::memcpy(row + ptrdiff_t(x) * 4, px, 4);
    }
    // No sketch_pixels_read is needed in a clear, as the loop overwrites all the pixels and
    // nothing GL drew survives. That is also why the write is noted as whole.
    sketch_pixels_written(im, true);
    return 0;
}

kro_int sketch_native_image_clearfloat(t_sketch_native_image *im, float r, float g, float b, float a)
{
    return sketch_native_image_clearchar(im, sketch_pixels_byte(r), sketch_pixels_byte(g), sketch_pixels_byte(b),
                                         sketch_pixels_byte(a));
}

//==============================================================================
// Channels and mirroring

kro_int sketch_native_image_clearchannelchar(t_sketch_native_image *im, kro_int channel, unsigned char v)
{
    SketchPixels p;
    if (!sketch_pixels_of(im, &p) || !sketch_pixels_channel_ok(channel))
        return -1;
    // The other three channels keep their values, so they have to be current before this one is
    // overwritten.
    sketch_pixels_read(im);
    sketch_pixels_each(p, channel, [v](unsigned char &c) { c = v; });
    sketch_pixels_written(im, false);
    return 0;
}

kro_int sketch_native_image_clearchannelfloat(t_sketch_native_image *im, kro_int channel, float v)
{
    return sketch_native_image_clearchannelchar(im, channel, sketch_pixels_byte(v));
}

kro_int sketch_native_image_adjustchannel(t_sketch_native_image *im, kro_int channel, float scale, float offset)
{
    SketchPixels p;
    if (!sketch_pixels_of(im, &p) || !sketch_pixels_channel_ok(channel))
        return -1;
    sketch_pixels_read(im);
    // Fixed point: the scale in 1/256 steps, the offset in byte levels. Scale 0.5 and offset 0.1
    // become s = 128 and o = 25, so a byte of 200 turns into 100 + 25 = 125.
    const int64_t s = int64_t(scale * 256.0f), o = int64_t(offset * 255.0f);
    sketch_pixels_each(p, channel, [s, o](unsigned char &c) {
        // Clamping waits until the offset is added, so an offset can pull an overscaled value back
        // into range: with scale 2 and offset -0.5, 150 gives 300 - 127 = 173 rather than 255 -
        // 127.
        c = static_cast<unsigned char>(std::clamp<int64_t>(((c * s) >> 8) + o, 0, 255));
    });
    sketch_pixels_written(im, false);
    return 0;
}

kro_int sketch_native_image_flip(t_sketch_native_image *im, kro_int horizontal, kro_int vertical)
{
    SketchPixels p;
    if (!sketch_pixels_of(im, &p))
        return -1;
    sketch_pixels_read(im);
    if (horizontal)
        for (kro_int y = 0; y < p.height; ++y) {
            // Whole pixels are reversed as 32-bit units; reversing single bytes would also turn
            // the channel order around.
            uint32_t *row = reinterpret_cast<uint32_t *>(p.row(y));
            std::reverse(row, row + p.width);
        }
    // The two mirrorings are independent, so asking for both turns the picture by 180 degrees.
    if (vertical)
        sketch_pixels_flip_rows(p);
    sketch_pixels_written(im, false);
    return 0;
}

kro_int sketch_native_image_swapxy(t_sketch_native_image *dst, t_sketch_native_image *src)
{
    SketchPixels d, s;
    if (!sketch_pixels_of(dst, &d) || !sketch_pixels_of(src, &s))
        return -1;
    sketch_pixels_read(src);
    sketch_pixels_read(dst);
    // Destination (x, y) takes source (y, x), so x is bounded by the source's height and y by its
    // width. A source 4 wide and 3 high fills 3 by 4 pixels of a larger destination, whose other
    // pixels remain; hence the refresh of dst above.
    const kro_int ys = std::min(s.width, d.height), xs = std::min(s.height, d.width);
    for (kro_int y = 0; y < ys; ++y)
        for (kro_int x = 0; x < xs; ++x)
            std::memcpy(d.at(x, y), s.at(y, x), 4);
    sketch_pixels_written(dst, false);
    return 0;
}

// Translates a colour word into the byte offset the channel operations take. The match is
// case-sensitive; a null symbol or another word gives -1, which sketch_pixels_channel_ok refuses.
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
// Copies

// One copy, its rectangle clipped, in logical pixels.
struct SketchPixelsCopy {
    SketchPixels src, dst;
    kro_int flags;
    // Logical means that a doubled image counts each 2 by 2 block as one pixel;
    // sketch_pixels_copy_rows multiplies the coordinates by 2 when it addresses that image.
    kro_int dx, dy, sx, sy, w, h;
    int a;  // the alpha weight (x 255 or x 256)
};

// The weight of a source pixel of alpha sa.
static inline int sketch_pixels_weight(const SketchPixelsCopy &c, int sa)
{
    // With a constant alpha the source's own alpha is ignored. Otherwise the two multiply: a = 128
    // and sa = 255 give 127.
    int w = (c.flags & SKETCH_COPY_CONSTALPHA) ? c.a : (c.a * sa) >> 8;
    // Raises full weight to 256 so that an opaque pixel replaces the destination exactly. With
    // 255, white over black would come out as 255 * 255 >> 8 = 254.
    return w == 255 ? 256 : w;
}

// Writes the pixel s (4 bytes) into d by the copy's mode.
static inline void sketch_pixels_put(const SketchPixelsCopy &c, const unsigned char *s, unsigned char *d)
{
    // Without blending the pixel is copied outright, alpha included, unless a constant alpha takes
    // that byte's place.
    if (!(c.flags & SKETCH_COPY_BLEND)) {
        std::memcpy(d, s, 4);
        if (c.flags & SKETCH_COPY_CONSTALPHA)
            d[3] = static_cast<unsigned char>(c.a);
        return;
    }
    const int w = sketch_pixels_weight(c, s[3]);
    // The weights add up to 256, so the shift by 8 restores the byte range: s = 200 over d = 100
    // at w = 128 gives 150. The destination's alpha is not changed by a blend.
    for (int k = 0; k < 3; ++k)
        d[k] = static_cast<unsigned char>((s[k] * w + d[k] * (256 - w)) >> 8);
}

static inline void sketch_pixels_copy_rows(const SketchPixelsCopy &c)
{
    const bool sdouble = c.flags & SKETCH_COPY_SRCDOUBLE, ddouble = c.flags & SKETCH_COPY_DSTDOUBLE;
    const int sm = sdouble ? 2 : 1, dm = ddouble ? 2 : 1;
    for (kro_int j = 0; j < c.h; ++j) {
        const unsigned char *srow = c.src.at(c.sx * sm, (c.sy + j) * sm);
        unsigned char *drow = c.dst.at(c.dx * dm, (c.dy + j) * dm);
        for (kro_int i = 0; i < c.w; ++i) {
            if (sdouble) {
                // p is the upper left pixel of a 2 by 2 block and q the one below it. The signed
                // stride makes q the lower row in a bottom-up image as well.
                const unsigned char *p = srow + ptrdiff_t(i) * 8, *q = p + c.src.stride;
                unsigned char mean[4];
                // Averages the block before any blending, alpha too, and truncates: 10, 11, 12 and
                // 14 give 47 >> 2 = 11.
                for (int k = 0; k < 4; ++k)
                    mean[k] = static_cast<unsigned char>((p[k] + p[k + 4] + q[k] + q[k + 4]) >> 2);
                sketch_pixels_put(c, mean, drow + ptrdiff_t(i) * 4);
            } else if (ddouble) {
                unsigned char *d = drow + ptrdiff_t(i) * 8;
                // One logical pixel covers a 2 by 2 block, and each of the four is blended with
                // its own old value.
                for (unsigned char *t : {d, d + 4, d + c.dst.stride, d + c.dst.stride + 4})
                    sketch_pixels_put(c, srow + ptrdiff_t(i) * 4, t);
            } else {
                sketch_pixels_put(c, srow + ptrdiff_t(i) * 4, drow + ptrdiff_t(i) * 4);
            }
        }
    }
}

static inline bool sketch_pixels_inside(kro_int dx, kro_int dy, kro_int dw, kro_int dh, kro_int sx, kro_int sy,
                                        kro_int sw, kro_int sh, kro_int wd, kro_int hd, kro_int ws, kro_int hs)
{
    // A rectangle that starts exactly at the far edge (dx == wd) passes. Clipping then leaves it a
    // width of 0, and the copy loops write nothing.
    return dx <= wd && dy <= hd && sx <= ws && sy <= hs && dx + dw > 0 && dy + dh > 0 && sx + sw > 0 && sy + sh > 0;
}

kro_int sketch_native_image_copypixels(t_sketch_native_image *dst, t_sketch_native_image *src, kro_int flags,
                                       kro_int dx, kro_int dy, kro_int dw, kro_int dh, kro_int sx, kro_int sy,
                                       kro_int sw, kro_int sh, float alpha)
{
    SketchPixels d, s;
    if (!sketch_pixels_of(dst, &d) || !sketch_pixels_of(src, &s))
        return -1;
    sketch_pixels_read(src);
    sketch_pixels_read(dst);
    // Sizes are halved for a doubled image to match the logical coordinates; an odd last column or
    // row falls away, 101 becoming 50.
    const kro_int ws = (flags & SKETCH_COPY_SRCDOUBLE) ? s.width / 2 : s.width;
    const kro_int hs = (flags & SKETCH_COPY_SRCDOUBLE) ? s.height / 2 : s.height;
    const kro_int wd = (flags & SKETCH_COPY_DSTDOUBLE) ? d.width / 2 : d.width;
    const kro_int hd = (flags & SKETCH_COPY_DSTDOUBLE) ? d.height / 2 : d.height;
    // A size below 1 stands for the whole image. dw and dh serve the first overlap test alone; the
    // copied size comes from sw and sh, so nothing is scaled.
    if (dw < 1) dw = ws;
    if (dh < 1) dh = hs;
    if (sw < 1) sw = ws;
    if (sh < 1) sh = hs;
    sx = std::max<kro_int>(sx, 0);
    sy = std::max<kro_int>(sy, 0);
    if (!sketch_pixels_inside(dx, dy, dw, dh, sx, sy, sw, sh, wd, hd, ws, hs))
        return 0;
    // Cuts off what lies left of the destination and moves the source start by the same amount: dx
    // = -10 with sx = 0 and sw = 50 becomes dx = 0, sx = 10, sw = 40. dx is zeroed last because
    // the other two need its old value.
    if (dx < 0) sw += dx, sx -= dx, dx = 0;
    if (dy < 0) sh += dy, sy -= dy, dy = 0;
    if (dx + sw > wd) sw = wd - dx;
    if (dy + sh > hd) sh = hd - dy;
    if (sx + sw > ws) sw = ws - sx;
    if (sy + sh > hs) sh = hs - sy;
    // Clipping can leave nothing to copy; that counts as success, and the destination isn't marked
    // as written.
    if (!sketch_pixels_inside(dx, dy, sw, sh, sx, sy, sw, sh, wd, hd, ws, hs))
        return 0;
    // A constant alpha may be stored as an alpha byte, so it is scaled to 255. Otherwise it
    // multiplies the source alpha before a shift by 8, where 256 hands that alpha back unchanged.
    const float a = std::clamp(alpha, 0.0f, 1.0f) * ((flags & SKETCH_COPY_CONSTALPHA) ? 255.0f : 256.0f);
    sketch_pixels_copy_rows(SketchPixelsCopy{s, d, flags, dx, dy, sx, sy, sw, sh, int(a)});
    sketch_pixels_written(dst, false);
    return 0;
}

kro_int sketch_native_image_copychannel(t_sketch_native_image *dst, t_sketch_native_image *src, kro_int flags,
                                        kro_int dstchannel, kro_int srcchannel, float amount)
{
    SketchPixels d, s;
    if (!sketch_pixels_of(dst, &d) || !sketch_pixels_of(src, &s) || !sketch_pixels_channel_ok(dstchannel) ||
        !sketch_pixels_channel_ok(srcchannel))
        return -1;
    sketch_pixels_read(src);
    sketch_pixels_read(dst);
    // Works on the overlap of the two images from their top left corners. A step touches one pixel
    // position, so src and dst may be the same image, for instance to copy red into alpha.
    const kro_int w = std::min(d.width, s.width), h = std::min(d.height, s.height);
    const int weight = int(amount * 256.0f);
    for (kro_int y = 0; y < h; ++y) {
        const unsigned char *sc = s.row(y) + srcchannel;
        unsigned char *dc = d.row(y) + dstchannel;
        for (kro_int x = 0; x < w; ++x, sc += 4, dc += 4) {
            // Inversion comes before blending: a source of 200 counts as 55 and is then mixed by
            // weight. Without SKETCH_COPY_BLEND the amount has no effect.
            const int v = (flags & SKETCH_COPY_INVERT) ? 255 - *sc : *sc;
            *dc = (flags & SKETCH_COPY_BLEND) ? static_cast<unsigned char>((v * weight + *dc * (256 - weight)) >> 8)
                                              : static_cast<unsigned char>(v);
        }
    }
    sketch_pixels_written(dst, false);
    return 0;
}
