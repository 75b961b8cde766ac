// sketchtext.cpp - sketch text through the text backend: the line is drawn
// as coverage into a small single-channel image the size of its ink, which
// is then blended into the native image in the text colour.
#include "graphics/sketchtext.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/fontfamily.h"
#include "graphics/textbackend.h"

namespace {

// Measures and draws one line of text for a native image. Both public functions build a font, then
// take the bounds of its glyph outlines, so trailing blanks add no width. Drawing derives an
// integer width from those bounds, moves the pen, renders coverage into a temporary mask and
// blends that into the pixels.
bool make_font(const char *name, int size, juce::Font &out)
{
    juce::String family = juce::String::fromUTF8(name);
    if (family.isEmpty() || size < 1)
        return false;
    if (family == "Geneva")
        family = "DejaVu Sans";
    family = fontfamily_resolve(family);
    if (!fontfamily_is_listed(family))
        family = juce::Font::getDefaultSansSerifFontName();
    // The height of 1 is a placeholder that withPointHeight replaces.
    out = juce::Font(family, 1.0f, juce::Font::plain).withPointHeight(float(size));
    return true;
}

// The ink bounds of the line with its origin at (0, 0).
juce::Rectangle<float> ink(const juce::Font &font, const juce::String &text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0, 0);
    juce::Path path;
    glyphs.createPath(path);
    return path.getBounds();
}

// Blends the coverage mask, placed at (left, top), into the image.
void blend_mask(t_sketch_native_image *image, const juce::Image &mask, int left, int top, const float *rgba)
{
    auto *data = static_cast<unsigned char *>(sketch_native_image_getdata(image));
    const int w = sketch_native_image_getwidth(image), h = sketch_native_image_getheight(image);
    const int stride = sketch_native_image_getrowstride(image);
    // Pixels are stored blue, green, red, alpha, so rgba is read backwards; its fourth value is
    // not used.
    const int colour[3] = {int(std::clamp(rgba[2], 0.f, 1.f) * 255), int(std::clamp(rgba[1], 0.f, 1.f) * 255),
                           int(std::clamp(rgba[0], 0.f, 1.f) * 255)};
    const juce::Image::BitmapData bits(mask, juce::Image::BitmapData::readOnly);
    for (int my = 0; my < mask.getHeight(); ++my) {
        const int y = top + my;
        if (y < 0 || y >= h)
            continue;
        for (int mx = 0; mx < mask.getWidth(); ++mx) {
            const int x = left + mx, cover = *bits.getPixelPointer(mx, my);
            if (x < 0 || x >= w || cover == 0)
                continue;
            unsigned char *p = data + size_t(y) * stride + size_t(x) * 4;
            // A text channel of 200 at cover 51 over 100 gives (10200 + 20400) / 255 = 120.
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<unsigned char>((colour[k] * cover + p[k] * (255 - cover)) / 255);
            // An opaque pixel stays at 255, and a fully transparent one takes the cover value.
            p[3] = static_cast<unsigned char>(p[3] + cover * (255 - p[3]) / 255);
        }
    }
}

}  // namespace

float sketch_text_inkwidth(const char *font, int size, const char *text)
{
    juce::Font f;
    if (!make_font(font, size, f))
        return 0;
    return std::fabs(ink(f, juce::String::fromUTF8(text)).getWidth());
}

int sketch_text_draw(t_sketch_native_image *image, const char *font, int size, const char *text,
                     const float *rgba, const t_sketch_text_place &place, float *x, float y)
{
    juce::Font f;
    const bool drawable = make_font(font, size, f);
    const juce::String line = juce::String::fromUTF8(text);
    const juce::Rectangle<float> bounds = drawable ? ink(f, line) : juce::Rectangle<float>();
    // Ink 30.7 wide gives 32, or 34 with fsaa; without font or ink the width is still 2 or 4.
    const int w = int(std::fabs(bounds.getWidth())) + (place.fsaa ? 4 : 2);
    // Distance from y down to the baseline: with ascent 12 and descent 4, centring gives 4, so the
    // line spans y - 8 to y + 8.
    float dy = 0;
    if (drawable && std::strcmp(place.valign, "top") == 0)
        dy = f.getAscent();
    else if (drawable && std::strcmp(place.valign, "center") == 0)
        dy = (f.getAscent() - f.getDescent()) / 2;
    // Right and centre shift only the start; any other halign starts at the pen and advances it.
    float start = *x;
    if (std::strcmp(place.halign, "right") == 0)
        start = *x - float(w);
    else if (std::strcmp(place.halign, "center") == 0)
        start = *x - float(int((w + 0.5) * 0.5));
    else
        *x += float(w);
    // The pen has already moved, so a null image still measures and advances.
    if (!drawable || !image || bounds.isEmpty())
        return w;
    // The mask covers the ink with a pixel to spare on each side.
    const juce::Rectangle<int> box = bounds.translated(start, y + dy).getSmallestIntegerContainer().expanded(1);
    juce::Image mask(juce::Image::SingleChannel, box.getWidth(), box.getHeight(), true);
    {
        // The block ends the Graphics before blend_mask reads the mask; white ink makes the stored
        // alpha plain coverage.
        juce::Graphics g(mask);
        g.setColour(juce::Colours::white);
        juce_drawLineOfText(g, f, line, start - float(box.getX()), y + dy - float(box.getY()));
    }
    blend_mask(image, mask, box.getX(), box.getY(), rgba);
    return w;
}
