/*
 * jsurface.cpp - image surfaces of the drawing layer: making them, counting
 * references, pixels (read, write, clear, lock, scroll), the device offset,
 * and drawing a surface into a context.
 *
 * A t_jsurface is a reference-counted record holding one toolkit image and,
 * once a context draws on it, the toolkit Graphics over that image. An image
 * made here owns its pixels; an image made over caller memory
 * (jgraphics_image_surface_create_for_data*) reads and writes that memory in
 * place and calls the caller's free function once, when the last copy of the
 * image goes (toolkit images share their pixel data by reference).
 *
 * Invariant: a surface's count is at least 1 while anyone holds it; its
 * Graphics goes before its image; wrapped memory is never touched after its
 * free function ran; pixel access never reaches outside the image.
 * Threads: main thread only.
 */
#include "graphics/jgraphics_internal.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Largest side of a surface made here; keeps every byte count inside int.
constexpr kro_int kMaxSide = 32767;

juce::Image::PixelFormat pixel_format(t_jgraphics_format format)
{
    switch (format) {
    case JGRAPHICS_FORMAT_ARGB32:  // premultiplied, bytes blue, green, red, alpha
        return juce::Image::ARGB;
    case JGRAPHICS_FORMAT_RGB24:  // three colour bytes
        return juce::Image::RGB;
    default:  // everything else is alpha only
        return juce::Image::SingleChannel;
    }
}

int bytes_per_pixel(juce::Image::PixelFormat format)
{
    return format == juce::Image::RGB ? 3 : format == juce::Image::ARGB ? 4 : 1;
}

// Toolkit pixel data over memory it does not own: rows lineStride bytes
// apart. The free function runs with its argument when the data goes.
class ExternalDataImage : public juce::ImagePixelData {
public:
    ExternalDataImage(unsigned char *data, juce::Image::PixelFormat format, int w, int h, int stride,
                      t_jsurface_freefunc freefunc, void *freearg)
        : juce::ImagePixelData(format, w, h), data_(data), pixelStride_(bytes_per_pixel(format)),
          lineStride_(stride), freefunc_(freefunc), freearg_(freearg)
    {
    }

    ~ExternalDataImage() override
    {
        if (freefunc_)
            freefunc_(freearg_);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(*this));
    }

    void initialiseBitmapData(juce::Image::BitmapData &bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const size_t offset = size_t(x) * size_t(pixelStride_) + size_t(y) * size_t(lineStride_);
        bitmap.data = data_ + offset;
        bitmap.size = size_t(height) * size_t(lineStride_) - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride_;
        bitmap.pixelStride = pixelStride_;
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    // A copy owns its pixels: the caller's memory stays with this object.
    juce::ImagePixelData::Ptr clone() override
    {
        juce::Image copy(juce::SoftwareImageType().create(pixelFormat, width, height, false));
        juce::Image::BitmapData dst(copy, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < height; ++row)
            std::memcpy(dst.getLinePointer(row), data_ + size_t(row) * size_t(lineStride_),
                        size_t(width) * size_t(pixelStride_));
        return copy.getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    unsigned char *data_;          /* first row; not owned (freed through freefunc_) */
    const int pixelStride_;        /* bytes per pixel */
    const int lineStride_;         /* bytes from one row to the next */
    t_jsurface_freefunc freefunc_; /* called once with freearg_ on destruction, or null */
    void *freearg_;                /* argument of freefunc_; not owned */
};

t_jsurface *surface_over(juce::Image image)
{
    try {
        t_jsurface *s = new _jsurface;
        s->image = std::move(image);
        return s;
    } catch (...) {
        return nullptr;
    }
}

// Premultiplies 4-byte pixels in place: colour bytes c become
// (c x a + 127) / 256 with a the fourth byte; a 255 leaves them, a 0 clears them.
void jsurface_premultiply(unsigned char *data, int width, int height, int stride)
{
    for (int row = 0; row < height; ++row) {
        unsigned char *p = data + size_t(row) * size_t(stride);
        for (int col = 0; col < width; ++col, p += 4) {
            const unsigned a = p[3];
            if (a == 255)
                continue;
            for (int i = 0; i < 3; ++i)
                p[i] = static_cast<unsigned char>(a == 0 ? 0 : (p[i] * a + 127) / 256);
        }
    }
}

// Whether the caller's memory can be wrapped: data given, a size of at least
// 1 x 1 and rows long enough for the pixels, all byte counts inside int.
bool wrappable(const unsigned char *data, t_jgraphics_format format, kro_int width, kro_int height, kro_int stride)
{
    if (!data || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        return false;
    const kro_int row_bytes = width * bytes_per_pixel(pixel_format(format));
    return stride >= row_bytes && stride <= INT_MAX / height;
}

}  // namespace

// ==== Image surfaces ========================================================

t_jsurface *jgraphics_image_surface_create(t_jgraphics_format format, kro_int width, kro_int height)
{
    if (width > kMaxSide || height > kMaxSide)
        return nullptr;
    try {
        return surface_over(juce::Image(pixel_format(format), std::max(width, 1), std::max(height, 1), true,
                                        juce::SoftwareImageType()));
    } catch (...) {
        return nullptr;
    }
}

t_jsurface *jgraphics_image_surface_create_for_data(unsigned char *data, t_jgraphics_format format, kro_int width,
                                                     kro_int height, kro_int stride, t_jsurface_freefunc freefunc,
                                                     void *freearg)
{
    if (!wrappable(data, format, width, height, stride))
        return nullptr;
    try {
        juce::ImagePixelData::Ptr pixels =
            new ExternalDataImage(data, pixel_format(format), width, height, stride, freefunc, freearg);
        return surface_over(juce::Image(std::move(pixels)));
    } catch (...) {
        return nullptr;
    }
}

t_jsurface *jgraphics_image_surface_create_for_data_premult(unsigned char *data, t_jgraphics_format format,
                                                             kro_int width, kro_int height, kro_int stride,
                                                             t_jsurface_freefunc freefunc, void *freearg)
{
    if (!wrappable(data, format, width, height, stride))
        return nullptr;
    if (format == JGRAPHICS_FORMAT_ARGB32)
        jsurface_premultiply(data, width, height, stride);
    return jgraphics_image_surface_create_for_data(data, format, width, height, stride, freefunc, freearg);
}

t_jsurface *jgraphics_image_surface_create_from_juce_image(const juce::Image *image)
{
    return surface_over(image ? *image : juce::Image());
}

juce::Image *jgraphics_surface_get_juce_image(t_jsurface *s) { return s && s->image.isValid() ? &s->image : nullptr; }

t_jsurface *jgraphics_surface_reference(t_jsurface *s)
{
    if (s)
        s->refcount.fetch_add(1);
    return s;
}

void jgraphics_surface_destroy(t_jsurface *s)
{
    if (!s || s->refcount.fetch_sub(1) != 1)
        return;
    jsurface_forget_key(s);
    s->locks.clear();
    if (s->owns_graphics)
        delete s->graphics;
    delete s;
}

juce::Graphics *jsurface_make_graphics(t_jsurface *s)
{
    if (!s->graphics && s->image.isValid()) {
        s->graphics = new juce::Graphics(s->image);
        s->owns_graphics = true;
    }
    return s->graphics;
}

kro_int jgraphics_image_surface_get_width(t_jsurface *s) { return s ? s->image.getWidth() : 0; }

kro_int jgraphics_image_surface_get_height(t_jsurface *s) { return s ? s->image.getHeight() : 0; }

// ==== Pixels ================================================================

namespace {

juce::Image *image_of(t_jsurface *s) { return s && s->image.isValid() ? &s->image : nullptr; }

// Whether the rectangle has pixels and lies wholly inside the image.
bool inside(const juce::Image &image, kro_int x, kro_int y, kro_int width, kro_int height)
{
    return x >= 0 && y >= 0 && width > 0 && height > 0 && width <= image.getWidth() - x &&
           height <= image.getHeight() - y;
}

unsigned char *lock(t_jsurface *s, kro_int x, kro_int y, kro_int width, kro_int height, kro_int *linestride,
                    kro_int *pixelstride, juce::Image::BitmapData::ReadWriteMode mode)
{
    if (linestride)
        *linestride = 0;
    if (pixelstride)
        *pixelstride = 0;
    juce::Image *image = image_of(s);
    if (!image || !inside(*image, x, y, width, height))
        return nullptr;
    try {
        s->locks.push_back(std::make_unique<juce::Image::BitmapData>(*image, x, y, width, height, mode));
    } catch (...) {
        return nullptr;
    }
    const juce::Image::BitmapData &data = *s->locks.back();
    if (linestride)
        *linestride = data.lineStride;
    if (pixelstride)
        *pixelstride = data.pixelStride;
    return data.data;
}

void unlock(t_jsurface *s, unsigned char *data)
{
    if (!s || !data)
        return;
    auto found = std::find_if(s->locks.begin(), s->locks.end(), [data](const auto &l) { return l->data == data; });
    if (found != s->locks.end())
        s->locks.erase(found);
}

}  // namespace

void jgraphics_image_surface_get_pixel(t_jsurface *s, kro_int x, kro_int y, t_jrgba *color)
{
    if (!color)
        return;
    const juce::Image *image = image_of(s);
    *color = jrgba_from_juce_color(image ? image->getPixelAt(x, y) : juce::Colour());
}

void jgraphics_image_surface_set_pixel(t_jsurface *s, kro_int x, kro_int y, t_jrgba color)
{
    if (juce::Image *image = image_of(s))
        image->setPixelAt(x, y, juce_color_from_jrgba(color));
}

void jgraphics_image_surface_clear(t_jsurface *s, kro_int x, kro_int y, kro_int width, kro_int height)
{
    juce::Image *image = image_of(s);
    if (!image || width <= 0 || height <= 0)
        return;
    const juce::Rectangle<int> area = juce::Rectangle<int>(x, y, width, height).getIntersection(image->getBounds());
    if (!area.isEmpty())
        image->clear(area);
}

void jgraphics_image_surface_scroll(t_jsurface *s, kro_int x, kro_int y, kro_int width, kro_int height, kro_int dx,
                                    kro_int dy, t_jpath **invalid)
{
    juce::Image *image = image_of(s);
    if (!image)
        return;
    image->moveImageSection(x + dx, y + dy, x, y, width, height);
    if (!invalid)
        return;
    *invalid = nullptr;
    try {
        juce::RectangleList<int> left(juce::Rectangle<int>(x, y, width, height));
        left.subtract(juce::Rectangle<int>(x + dx, y + dy, width, height));
        *invalid = new _jpath{left.toPath()};
    } catch (...) {
    }
}

unsigned char *jgraphics_image_surface_lockpixels(t_jsurface *s, kro_int x, kro_int y, kro_int width, kro_int height,
                                                  kro_int *linestride, kro_int *pixelstride)
{
    return lock(s, x, y, width, height, linestride, pixelstride, juce::Image::BitmapData::readWrite);
}

void jgraphics_image_surface_unlockpixels(t_jsurface *s, unsigned char *data) { unlock(s, data); }

unsigned char *jgraphics_image_surface_lockpixels_readonly(t_jsurface *s, kro_int x, kro_int y, kro_int width,
                                                           kro_int height, kro_int *linestride, kro_int *pixelstride)
{
    return lock(s, x, y, width, height, linestride, pixelstride, juce::Image::BitmapData::readOnly);
}

void jgraphics_image_surface_unlockpixels_readonly(t_jsurface *s, unsigned char *data) { unlock(s, data); }

// ==== Device offset =========================================================

void jgraphics_surface_set_device_offset(t_jsurface *s, double x, double y)
{
    if (!s)
        return;
    if (s->graphics)
        s->graphics->setOrigin(int(x - s->offset_x), int(y - s->offset_y));
    s->offset_x = x;
    s->offset_y = y;
}

void jgraphics_surface_get_device_offset(t_jsurface *s, double *x, double *y)
{
    if (x)
        *x = s ? s->offset_x : 0;
    if (y)
        *y = s ? s->offset_y : 0;
}

// ==== Drawing a surface into a context =====================================

namespace {

int jsurface_rounded(double v) { return int(std::floor(v + 0.5)); }

}  // namespace

void jgraphics_image_surface_draw(t_jgraphics *g, t_jsurface *s, t_rect src, t_rect dst)
{
    juce::Image *image = image_of(s);
    juce::Graphics *out = g ? jgraphics_juce_graphics(g) : nullptr;
    if (!image || !out)
        return;
    const auto a = jgraphics_to_output(g, dst.x, dst.y);
    const auto b = jgraphics_to_output(g, dst.x + dst.width, dst.y + dst.height);
    const int dx = jsurface_rounded(a.x), dy = jsurface_rounded(a.y), dw = jsurface_rounded(b.x) - dx, dh = jsurface_rounded(b.y) - dy;
    const int sw = jsurface_rounded(src.width), sh = jsurface_rounded(src.height);
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return;
    out->setColour(g->state->colour);
    out->drawImage(*image, dx, dy, dw, dh, jsurface_rounded(src.x), jsurface_rounded(src.y), sw, sh);
}

void jgraphics_image_surface_draw_fast(t_jgraphics *g, t_jsurface *s)
{
    juce::Image *image = image_of(s);
    juce::Graphics *out = g ? jgraphics_juce_graphics(g) : nullptr;
    if (!image || !out)
        return;
    const auto at = jgraphics_to_output(g, 0, 0);
    out->setColour(g->state->colour);
    out->drawImageAt(*image, int(at.x), int(at.y));
}
