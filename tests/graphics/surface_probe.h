// surface_probe.h - reading drawn pixels back in the drawing tests.
//
// Pixels come back as 8-bit components of the colour not premultiplied.
// When KRO_DRAW_DIR names a folder, look() also writes the surface there as
// "<name>.png", to look at what a test drew.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include <juce_graphics/juce_graphics.h>

#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "graphics/jgraphics_internal.h"

struct Rgba8 {
    int r, g, b, a;
    bool operator==(const Rgba8 &o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

inline std::ostream &operator<<(std::ostream &os, const Rgba8 &c)
{
    return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// The pixel at (x, y) as 8-bit components.
inline Rgba8 pixel(t_jsurface *s, int x, int y)
{
    t_jrgba c;
    jgraphics_image_surface_get_pixel(s, x, y, &c);
    auto byte = [](double v) { return int(v * 255.0 + 0.5); };
    return {byte(c.red), byte(c.green), byte(c.blue), byte(c.alpha)};
}

inline int alpha(t_jsurface *s, int x, int y) { return pixel(s, x, y).a; }

// Coverage summed down column x (1.0 per opaque pixel).
inline double column_coverage(t_jsurface *s, int x)
{
    double sum = 0;
    for (int y = 0; y < jgraphics_image_surface_get_height(s); ++y)
        sum += alpha(s, x, y) / 255.0;
    return sum;
}

// Writes the surface to $KRO_DRAW_DIR/<name>.png when that folder is set,
// enlarged (each pixel a square of `zoom`) over white, to be looked at.
inline void look(t_jsurface *s, const char *name, int zoom = 8)
{
    const char *dir = std::getenv("KRO_DRAW_DIR");
    const juce::Image *image = jgraphics_surface_get_juce_image(s);
    if (!dir || !*dir || !image)
        return;
    juce::Image big(juce::Image::ARGB, image->getWidth() * zoom, image->getHeight() * zoom, true);
    juce::Graphics g(big);
    g.fillAll(juce::Colours::white);
    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed(*image, juce::AffineTransform::scale(float(zoom)));
    const std::string path = std::string(dir) + "/" + name + ".png";
    jgraphics_write_image_to_png(&big, path.c_str());
}

// A context on a new cleared ARGB32 surface of the size; both freed together.
struct Canvas {
    t_jsurface *surface;
    t_jgraphics *g;
    Canvas(int width, int height, t_jgraphics_format format = JGRAPHICS_FORMAT_ARGB32)
        : surface(jgraphics_image_surface_create(format, width, height)), g(jgraphics_create(surface))
    {
    }
    ~Canvas()
    {
        jgraphics_destroy(g);
        jgraphics_surface_destroy(surface);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;
    Rgba8 at(int x, int y) const { return pixel(surface, x, y); }
};
