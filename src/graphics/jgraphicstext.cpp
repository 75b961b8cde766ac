/*
 * jgraphicstext.cpp - the font of a drawing context and plain text drawn at
 * its current point, and a line of text fitted into a box.
 *
 * A state holds its font as a t_jfont of its own, shared with the states
 * saved from it and therefore never changed in place: every change makes a
 * new font and replaces the state's. Text is drawn as one line through the
 * text backend with the state's source as its brush.
 *
 * Invariant: showing text changes neither the path nor the current point.
 * Threads: main thread only.
 */
#include "kro/jdraw.h"
#include "kro/jgraphics.h"

#include "graphics/jgraphics_internal.h"
#include "graphics/textbackend.h"
#include "graphics/textmeasure.h"
#include "graphics/jdraw_internal.h"

namespace {

// Makes font (count 1, taken over) the state's font; nothing for null.
void replace_font(t_jgraphics *g, t_jfont *font)
{
    if (!font)
        return;
    jfont_destroy(g->state->font);
    g->state->font = font;
}

t_jfont *font_of(t_jgraphics *g) { return g ? g->state->font : nullptr; }

// A copy of the state's font (count 1) with change made to it; null when
// memory runs out.
template <class Change>
t_jfont *changed(t_jgraphics *g, Change change)
{
    t_jfont *font = jfont_copy(g->state->font);
    if (font)
        change(font);
    return font;
}

}  // namespace

void jgraphics_select_font_face(t_jgraphics *g, const char *family, kro_int slant, kro_int weight)
{
    if (!g)
        return;
    // The new font's size is the old font's full height, so its full height
    // is that times the scale and the new typeface's ratio.
    replace_font(g, jfont_create(family, slant, weight, g->state->font->font.getHeight()));
}

void jgraphics_select_jfont(t_jgraphics *g, t_jfont *font)
{
    if (g && font)
        replace_font(g, jfont_copy(font));
}

void jgraphics_set_font_size(t_jgraphics *g, double size)
{
    if (g)
        replace_font(g, changed(g, [size](t_jfont *f) { jfont_set_font_size(f, size); }));
}

void jgraphics_set_underline(t_jgraphics *g, char underline)
{
    if (g)
        replace_font(g, changed(g, [underline](t_jfont *f) { jfont_set_underline(f, underline); }));
}

void jgraphics_font_extents(t_jgraphics *g, t_jgraphics_font_extents *extents)
{
    jfont_extents(font_of(g), extents);
}

void jgraphics_text_measure(t_jgraphics *g, const char *utf8, double *width, double *height)
{
    jfont_text_measure(font_of(g), utf8, width, height);
}

void jgraphics_text_measure_wrapped(t_jgraphics *g, const char *utf8, double wrapwidth, kro_int includewhitespace,
                                    double *width, double *height, kro_int *numlines)
{
    if (g)
        jfont_text_measure_wrapped(font_of(g), utf8, wrapwidth, includewhitespace, width, height, numlines);
}

void jgraphics_show_text(t_jgraphics *g, const char *utf8)
{
    juce::Graphics *out = g ? jgraphics_juce_graphics(g) : nullptr;
    if (!out || !utf8 || !*utf8)
        return;
    // The line starts at the current point in user space and goes through the
    // user matrix with the rest of the drawing, so it turns and scales with it.
    double x = 0, y = 0;
    jgraphics_get_current_point(g, &x, &y);
    const juce::String text = juce::String::fromUTF8(utf8, int(textmeasure_length(utf8)));
    out->saveState();
    try {
        jgraphics_set_brush(g, *out, 1.0);
        juce_drawLineOfTextTransformed(*out, g->state->font->font, jgraphics_user_to_output(g), text, float(x),
                                       float(y));
    } catch (...) {  // no memory for the glyph outlines: nothing drawn
    }
    out->restoreState();
}

void jgraphics_textbox(t_jgraphics *g, const char *utf8, t_rect r, t_jrgba color, kro_int justification,
                       t_symbol *fontname, kro_int slant, kro_int weight, double margin, double minsize,
                       double maxsize)
{
    if (!g || !utf8 || !fontname)
        return;
    const double aw = r.width - margin * r.width, ah = r.height - margin * r.height;
    t_jfont *probe = jfont_create(fontname->s_name, slant, weight, maxsize);
    double size = maxsize, found = -1;
    for (; size >= minsize && found < 0; size -= 1) {
        double w = 0, h = 0;
        jfont_set_font_size(probe, size);
        jfont_text_measure(probe, utf8, &w, &h);
        if (aw > w && ah > h)
            found = size;
    }
    jfont_destroy(probe);
    if (found < 0)
        return;
    t_jfont *font = jfont_create(fontname->s_name, slant, weight, found);
    t_jtextlayout *layout = jtextlayout_withbgcolor(g, nullptr);
    jtextlayout_settextcolor(layout, &color);
    jtextlayout_set(layout, utf8, font, r.x + margin * r.width, r.y + margin * r.height, aw, ah, justification,
                    JGRAPHICS_TEXTLAYOUT_USEELLIPSIS);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    jfont_destroy(font);
}
