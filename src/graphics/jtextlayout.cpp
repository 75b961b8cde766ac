/*
 * jtextlayout.cpp - text layouts: a block of text broken into lines, aligned
 * in a rectangle, measured, queried glyph by glyph and drawn in its colour.
 *
 * A t_jtextlayout owns one NativeGlyphArrangement, which lays text out as
 * whole native lines while native text rendering is on and as the toolkit's
 * glyphs otherwise; the kind is chosen when the layout is made. In plain mode
 * the measures of a layout are the ones the drawing layer's text measuring
 * replays (textmeasure.cpp): the box of the visible glyphs.
 *
 * Invariant: a layout never holds the font it was set with (the arrangement
 * keeps its own copies).
 * Threads: main thread only.
 */
#include "kro/jdraw.h"
#include "kro/jgraphics.h"

#include "graphics/jgraphics_internal.h"
#include "graphics/nativeglypharrangement.h"
#include "graphics/textmeasure.h"

#include <cmath>

// A laid-out block of text and the colour it is drawn in.
struct _jtextlayout {
    std::unique_ptr<NativeGlyphArrangement> glyphs; /* the lines; owned */
    t_jrgba textcolor{0, 0, 0, 1};                  /* drawing colour, opaque black at first */
};

namespace {

// The arrangement for drawing into g over bgcolor: native whenever native
// text rendering is on when the background is opaque or text can be
// antialiased onto a transparent one (always, here); else as the Graphics
// of g's current surface allows; else plain.
std::unique_ptr<NativeGlyphArrangement> arrangement_for(t_jgraphics *g, const t_jrgba *bgcolor)
{
    if ((bgcolor && bgcolor->alpha == 1.0) || jgraphics_system_canantialiastexttotransparentbg())
        return std::make_unique<NativeGlyphArrangement>(false);
    if (juce::Graphics *out = g ? jgraphics_juce_graphics(g) : nullptr) {
        const juce::Image &image = g->state->surface->image;
        return std::make_unique<NativeGlyphArrangement>(*out, image.isValid() ? &image : nullptr);
    }
    return std::make_unique<NativeGlyphArrangement>(true);
}

// The justification that placing glyphs uses: one horizontal choice (right,
// else centred, else spread, else left) and one vertical (top, else bottom,
// else centred).
juce::Justification placement(kro_int just)
{
    using J = juce::Justification;
    const int h = (just & J::right)                   ? J::right
                  : (just & J::horizontallyCentred)   ? J::horizontallyCentred
                  : (just & J::horizontallyJustified) ? J::horizontallyJustified
                                                      : J::left;
    const int v = (just & J::top) ? J::top : (just & J::bottom) ? J::bottom : J::verticallyCentred;
    return J(h | v);
}

// The horizontal alignment of wrapped lines: right, else centred, else left.
juce::Justification line_alignment(kro_int just)
{
    using J = juce::Justification;
    return J((just & J::right) ? J::right : (just & J::horizontallyCentred) ? J::horizontallyCentred : J::left);
}

double round_half_up(double v) { return std::floor(v + 0.5); }

}  // namespace

t_jtextlayout *jtextlayout_withbgcolor(t_jgraphics *g, const t_jrgba *bgcolor)
{
    try {
        auto layout = std::make_unique<_jtextlayout>();
        layout->glyphs = arrangement_for(g, bgcolor);
        return layout.release();
    } catch (...) {
        return nullptr;
    }
}

t_jtextlayout *jtextlayout_create(void) { return jtextlayout_withbgcolor(nullptr, nullptr); }

void jtextlayout_destroy(t_jtextlayout *layout) { delete layout; }

void jtextlayout_set(t_jtextlayout *layout, const char *utf8, t_jfont *font, double x, double y, double width,
                     double height, kro_int justification, kro_int flags)
{
    if (!layout)
        return;
    NativeGlyphArrangement &glyphs = *layout->glyphs;
    try {
        glyphs.clear();
        if (!utf8 || !font)
            return;
        const juce::Font &f = font->font;
        const juce::String text = juce::String::fromUTF8(utf8, int(textmeasure_length(utf8)));
        const kro_int just = justification & 127;
        const bool place = (just & (16 | 32 | 64)) != 0;
        const float rx = float(round_half_up(x)), ry = float(round_half_up(y));
        const float baseline = float(round_half_up(place ? 0.0 : y + f.getAscent()));
        if (flags & JGRAPHICS_TEXTLAYOUT_NOWRAP) {
            glyphs.addCurtailedLineOfText(f, text, rx, baseline, float(width), (flags & 2) != 0);
            if (just > 1)
                glyphs.justifyGlyphs(rx, ry, float(width), float(height), placement(just));
        } else {
            glyphs.addJustifiedText(f, text, rx, baseline, float(width), line_alignment(just));
            if (place)
                glyphs.justifyGlyphs(rx, ry, float(width), float(height), placement(just));
        }
    } catch (...) {
        glyphs.clear();
    }
}

void jtextlayout_settextcolor(t_jtextlayout *layout, const t_jrgba *color)
{
    if (layout && color)
        layout->textcolor = *color;
}

void jtextlayout_measure(t_jtextlayout *layout, kro_int start, kro_int count, kro_int includewhitespace,
                         double *width, double *height, kro_int *numlines)
{
    double w = 0, h = 0;
    kro_int lines = 0;
    if (layout && layout->glyphs->getNumGlyphs() > 0) {
        const NativeGlyphArrangement &glyphs = *layout->glyphs;
        lines = glyphs.getNumLinesWithDifferentBaselines();
        if (const juce::GlyphArrangement *plain = glyphs.getPlainArrangement()) {
            // The box of the visible glyphs: spaces where wrapped lines break
            // do not widen the text.
            const juce::Rectangle<float> box = plain->getBoundingBox(0, -1, false);
            w = box.getWidth(), h = box.getHeight();
        } else {
            float l, t, r, b;
            glyphs.getBoundingBox(l, t, r, b);
            w = r - l, h = b - t;
        }
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (numlines)
        *numlines = lines;
}

kro_int jtextlayout_getnumchars(t_jtextlayout *layout) { return layout ? layout->glyphs->getNumGlyphs() : 0; }

kro_int jtextlayout_getcharbox(t_jtextlayout *layout, kro_int index, t_rect *rect)
{
    if (!layout || !rect || index < 0 || index >= layout->glyphs->getNumGlyphs())
        return -1;
    if (juce::GlyphArrangement *plain = layout->glyphs->getPlainArrangement()) {
        const juce::Rectangle<float> b = plain->getGlyph(index).getBounds();
        *rect = {b.getX(), b.getY(), b.getWidth(), b.getHeight()};
        return 0;
    }
    float l, t, r, b;
    layout->glyphs->getGlyphBox(index, l, t, r, b);
    *rect = {l, t, r - l, b - t};
    return 0;
}

kro_int jtextlayout_getchar(t_jtextlayout *layout, kro_int index, kro_int *ch)
{
    if (!layout || !ch || index < 0 || index >= layout->glyphs->getNumGlyphs())
        return -1;
    *ch = kro_int(layout->glyphs->getGlyphCharacter(index));
    return 0;
}

void jtextlayout_draw(t_jtextlayout *layout, t_jgraphics *g)
{
    if (!layout || !g)
        return;
    const juce::AffineTransform transform = jgraphics_user_to_output(g);
    jgraphics_save(g);
    const t_jrgba &c = layout->textcolor;
    jgraphics_set_source_rgba(g, c.red, c.green, c.blue, c.alpha);
    if (juce::Graphics *out = jgraphics_juce_graphics(g)) {
        try {
            out->setColour(g->state->colour);
            if (transform.isIdentity())
                layout->glyphs->draw(*out);
            else
                layout->glyphs->draw(*out, transform);
        } catch (...) {  // no memory for the glyph outlines: nothing drawn
        }
    }
    jgraphics_restore(g);
}
