// qtimage.cpp - image import (kro/qtimage.h): a file's bytes decoded by the
// checked decoders (graphics/imagedecode.h), placed by the options into a 32-bit offscreen buffer of straight
// pixels, and temporary files made from handles.
//
// Invariant: a buffer handed out holds rowbytes * height bytes of whole
// pixels in its own pixel format; an import that fails leaves a buffer made
// for it freed and the caller's pointer null.
#include "kro/qtimage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "graphics/imagedecode.h"
#include "kro/console.h"
#include "kro/fileformat.h"
#include "kro/path.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "platform/guiprims.h"
#include "files/path_internal.h"
#include "graphics/qtimage_internal.h"

struct _qti_extra {
    kro_int mode;          // QTI_SCALEMODE_*
    int32_t matrix[9];     // 16.16 fixed point, row by row
    t_qdrect rect;         // QTI_SCALEMODE_RECT target
    double time;           // ms; still images have one frame
    kro_int flags;         // not read by the import
    kro_int pixelformat;   // QTI_PIXELFORMAT_*
};

namespace {

constexpr int32_t k_fixed_one = 0x10000;
constexpr int k_pict_header = 512;  // zero bytes before a picture's data

//==============================================================================
// Decoding.

// The file's bytes; QTI_ERR_FILE when it cannot be opened or read.
kro_int read_bytes(const char *name, int16_t path, std::vector<char> *out)
{
    t_filehandle f = nullptr;
    if (!name || path_opensysfile(name, path, &f, 1) != 0 || !f)
        return QTI_ERR_FILE;
    t_filepos length = 0;
    char *p = nullptr;
    int16_t err = sysfile_geteof(f, &length);
    if (!err && uint64_t(length) > k_imagedecode_maxfile) {
        sysfile_close(f);
        error("%s: image file too large", name);
        return QTI_ERR_MEMORY;
    }
    if (!err)
        err = sysfile_readtoptr(f, &p);
    sysfile_close(f);
    if (err || !p) {
        sysmem_freeptr(p);
        return p || err ? QTI_ERR_FILE : QTI_ERR_MEMORY;
    }
    out->assign(p, p + length);
    sysmem_freeptr(p);
    return 0;
}

// The decoded image (invalid when no decoder takes the bytes).
kro_int decode(const char *name, int16_t path, juce::Image *image)
{
    std::vector<char> bytes;
    if (kro_int err = read_bytes(name, path, &bytes))
        return err;
    *image = imagedecode_bytes(bytes.data(), bytes.size(), name);
    return image->isValid() ? 0 : QTI_ERR_DECODE;
}

//==============================================================================
// Placing.

double fixed(int32_t v) { return double(v) / k_fixed_one; }

// Where the image goes: the transform from its own pixels to the buffer's.
juce::AffineTransform qtimage_placement(const juce::Image &image, const t_qti_extra *extra, const t_qti_offscreen *into)
{
    const float w = float(image.getWidth()), h = float(image.getHeight());
    switch (extra ? extra->mode : QTI_SCALEMODE_NONE) {
    case QTI_SCALEMODE_MATRIX: {
        const int32_t *m = extra->matrix;
        return juce::AffineTransform(float(fixed(m[0])), float(fixed(m[3])), float(fixed(m[6])), float(fixed(m[1])),
                                     float(fixed(m[4])), float(fixed(m[7])));
    }
    case QTI_SCALEMODE_RECT: {
        const t_qdrect &r = extra->rect;
        return juce::AffineTransform::scale(float(r.right - r.left) / w, float(r.bottom - r.top) / h)
            .translated(float(r.left), float(r.top));
    }
    case QTI_SCALEMODE_FIT:
        if (into)
            return juce::AffineTransform::scale(float(into->width) / w, float(into->height) / h);
        return {};
    default: return {};
    }
}

// A new buffer from the origin to the far corner of the placed image.
t_qti_offscreen *buffer_for(const juce::Image &image, const juce::AffineTransform &t, kro_int format)
{
    auto box = juce::Rectangle<float>(float(image.getWidth()), float(image.getHeight())).transformedBy(t);
    auto right = std::max(box.getX(), box.getRight()), bottom = std::max(box.getY(), box.getBottom());
    return qti_offscreen_new(kro_int(std::lround(right)), kro_int(std::lround(bottom)), format);
}

// Byte offsets of alpha, red, green, blue in a pixel of the format.
struct Layout {
    int a, r, g, b;
};
Layout layout_of(kro_int format)
{
    return format == QTI_PIXELFORMAT_BGRA ? Layout{3, 2, 1, 0} : Layout{0, 1, 2, 3};
}

// Draws the image through t into the buffer: each buffer pixel whose centre
// falls on the placed image takes the nearest image pixel, straight, as a
// plain copy does; the others keep their values.
void draw_into(t_qti_offscreen *buf, const juce::Image &image, const juce::AffineTransform &t)
{
    if (t.getDeterminant() == 0)
        return;
    const juce::AffineTransform back = t.inverted();
    const Layout l = layout_of(buf->pixelformat);
    juce::Image::BitmapData src(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < buf->height; y++)
        for (int x = 0; x < buf->width; x++) {
            float sx = float(x) + 0.5f, sy = float(y) + 0.5f;
            back.transformPoint(sx, sy);
            int ix = int(std::floor(sx)), iy = int(std::floor(sy));
            if (ix < 0 || iy < 0 || ix >= image.getWidth() || iy >= image.getHeight())
                continue;
            juce::Colour c = src.getPixelColour(ix, iy);  // straight colour
            unsigned char *p = buf->data + y * buf->rowbytes + x * 4;
            p[l.a] = c.getAlpha(), p[l.r] = c.getRed(), p[l.g] = c.getGreen(), p[l.b] = c.getBlue();
        }
}

// The alpha rule: alpha stays only for an image with an alpha channel that
// is not zero everywhere; otherwise every pixel is opaque.
void apply_alpha_rule(t_qti_offscreen *buf, const juce::Image &image)
{
    const int a = layout_of(buf->pixelformat).a;
    bool keep = false;
    if (image.hasAlphaChannel()) {
        juce::Image::BitmapData src(image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < image.getHeight() && !keep; y++)
            for (int x = 0; x < image.getWidth() && !keep; x++)
                keep = src.getPixelColour(x, y).getAlpha() != 0;
    }
    if (keep)
        return;
    for (kro_int i = 0; i < buf->width * buf->height; i++)
        buf->data[i * 4 + a] = 0xFF;
}

bool valid_format(kro_int format) { return format == QTI_PIXELFORMAT_ARGB || format == QTI_PIXELFORMAT_BGRA; }

}  // namespace

//==============================================================================
// Buffers.

t_qti_offscreen *qti_offscreen_new(kro_int width, kro_int height, kro_int pixelformat)
{
    width = width < 1 ? 1 : width;
    height = height < 1 ? 1 : height;
    if (!valid_format(pixelformat) || int64_t(width) * height > (int64_t(1) << 28))
        return nullptr;
    auto *x = new (std::nothrow) t_qti_offscreen{width, height, width * 4, pixelformat, nullptr};
    if (!x)
        return nullptr;
    x->data = new (std::nothrow) unsigned char[size_t(x->rowbytes) * size_t(height)]();
    if (!x->data) {
        delete x;
        return nullptr;
    }
    return x;
}

void qti_offscreen_free(t_qti_offscreen *x)
{
    if (!x)
        return;
    delete[] x->data;
    delete x;
}

//==============================================================================
// Import.

kro_int qtimage_open(const char *name, int16_t path, t_qti_offscreen **buffer, t_qti_extra *extra)
{
    if (!buffer || (extra && !valid_format(extra->pixelformat)))
        return QTI_ERR_DECODE;
    juce::Image image;
    if (kro_int err = decode(name, path, &image))
        return err;
    t_qti_offscreen *into = *buffer;
    if (into && !valid_format(into->pixelformat))
        return QTI_ERR_DECODE;
    juce::AffineTransform t = qtimage_placement(image, extra, into);
    bool made = into == nullptr;
    if (made) {
        into = buffer_for(image, t, extra ? extra->pixelformat : QTI_PIXELFORMAT_ARGB);
        if (!into)
            return QTI_ERR_MEMORY;
    }
    draw_into(into, image, t);
    apply_alpha_rule(into, image);
    if (made)
        *buffer = into;
    return 0;
}

kro_int qtimage_getrect(const char *name, int16_t path, t_qdrect *rect)
{
    juce::Image image;
    if (kro_int err = decode(name, path, &image))
        return err;
    if (rect)
        *rect = {0, 0, int16_t(image.getHeight()), int16_t(image.getWidth())};
    return 0;
}

namespace {

// Creates the new file exclusively -> its descriptor, or -1 with errno.
int create_exclusive(const char *native) { return guiprim_createfile(native, true); }

bool write_all(int fd, const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w, n -= size_t(w);
    }
    return true;
}

}  // namespace

kro_int handle2tempfile(char *name, int16_t *path, t_fourcc type, t_handle h, const char *srcname)
{
    int16_t folder = path_tempfolder();
    if (!name || !path || !folder)
        return EINVAL;
    char suffix[KRO_FILENAME_MAX] = "";
    if (srcname)
        fileformat_suffix(srcname, suffix);
    char file[KRO_FILENAME_MAX], native[KRO_PATH_MAX];
    int fd = -1;
    for (long n = 1; fd < 0 && n < 100000; n++) {
        if (std::snprintf(file, sizeof file, "mtf_%ld-tmp%s", n, suffix) >= int(sizeof file))
            return ENAMETOOLONG;  // a suffix too long for a file name
        if (path_tonativename(folder, file, native) != 0)
            return EINVAL;
        fd = create_exclusive(native);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    bool ok = true;
    if (type == KRO_FOURCC('P', 'I', 'C', 'T')) {
        const char zeros[k_pict_header] = {};
        ok = write_all(fd, zeros, sizeof zeros);
    }
    if (ok && h && *h)
        ok = write_all(fd, *h, size_t(sysmem_handlesize(h)));
    int err = ok ? 0 : (errno ? errno : EIO);
    if (::close(fd) != 0 && !err)
        err = errno;
    if (err) {
        ::unlink(native);  // only the file made here
        return err;
    }
    std::snprintf(name, KRO_FILENAME_MAX, "%s", file);
    *path = folder;
    return 0;
}

//==============================================================================
// Options.

t_qti_extra *qti_extra_new(void)
{
    auto *x = new (std::nothrow) t_qti_extra{};
    if (!x)
        return nullptr;
    x->matrix[0] = x->matrix[4] = x->matrix[8] = k_fixed_one;
    x->pixelformat = QTI_PIXELFORMAT_ARGB;
    return x;
}

void qti_extra_free(t_qti_extra *x) { delete x; }

namespace {

template <class T>
kro_int qtimage_get_field(const t_qti_extra *x, T t_qti_extra::*field, T *out)
{
    if (!x || !out)
        return -1;
    *out = x->*field;
    return 0;
}

template <class T>
kro_int qtimage_set_field(t_qti_extra *x, T t_qti_extra::*field, T value)
{
    if (!x)
        return -1;
    x->*field = value;
    return 0;
}

}  // namespace

kro_int qti_extra_scalemode_get(t_qti_extra *x, kro_int *mode) { return qtimage_get_field(x, &t_qti_extra::mode, mode); }
kro_int qti_extra_scalemode_set(t_qti_extra *x, kro_int mode) { return qtimage_set_field(x, &t_qti_extra::mode, mode); }
kro_int qti_extra_rect_get(t_qti_extra *x, t_qdrect *rect) { return qtimage_get_field(x, &t_qti_extra::rect, rect); }
kro_int qti_extra_rect_set(t_qti_extra *x, const t_qdrect *rect)
{
    return rect ? qtimage_set_field(x, &t_qti_extra::rect, *rect) : -1;
}
kro_int qti_extra_time_get(t_qti_extra *x, double *ms) { return qtimage_get_field(x, &t_qti_extra::time, ms); }
kro_int qti_extra_time_set(t_qti_extra *x, double ms) { return qtimage_set_field(x, &t_qti_extra::time, ms); }
kro_int qti_extra_flags_get(t_qti_extra *x, kro_int *flags) { return qtimage_get_field(x, &t_qti_extra::flags, flags); }
kro_int qti_extra_flags_set(t_qti_extra *x, kro_int flags) { return qtimage_set_field(x, &t_qti_extra::flags, flags); }

kro_int qti_extra_pixelformat_get(t_qti_extra *x, kro_int *format)
{
    return qtimage_get_field(x, &t_qti_extra::pixelformat, format);
}

kro_int qti_extra_pixelformat_set(t_qti_extra *x, kro_int format)
{
    return format == 0 ? -1 : qtimage_set_field(x, &t_qti_extra::pixelformat, format);
}

kro_int qti_extra_matrix_get(t_qti_extra *x, int32_t *matrix)
{
    if (!x || !matrix)
        return -1;
    std::memcpy(matrix, x->matrix, sizeof x->matrix);
    return 0;
}

kro_int qti_extra_matrix_set(t_qti_extra *x, const int32_t *matrix)
{
    if (!x || !matrix)
        return -1;
    std::memcpy(x->matrix, matrix, sizeof x->matrix);
    return 0;
}
