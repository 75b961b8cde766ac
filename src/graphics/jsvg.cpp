/*
 * jsvg.cpp - SVG drawings: an SVG document parsed into a toolkit drawable
 * once, measured, and rendered into drawing contexts.
 *
 * Invariant: a t_jsvg owns its drawable, which is absent when the toolkit
 * made no drawing of the document's root element; everything here then
 * reports size 0 and draws nothing.
 * Threads: main thread only.
 */
#include "kro/jsvg.h"

#include "graphics/jgraphics_internal.h"
#include "kro/console.h"
#include "kro/path.h"

#include <juce_gui_basics/juce_gui_basics.h>

// An SVG drawing.
struct _jsvg {
    std::unique_ptr<juce::Drawable> drawable; /* owned; null when the document made no drawing */
};

namespace {

// An SVG object from parsed XML; null when there is no root element.
t_jsvg *from_xml(std::unique_ptr<juce::XmlElement> root)
{
    if (!root)
        return nullptr;
    auto svg = std::make_unique<_jsvg>();
    svg->drawable = juce::Drawable::createFromSVG(*root);
    return svg.release();
}

t_jsvg *from_text(const juce::String &text)
{
    try {
        return from_xml(juce::XmlDocument::parse(text));
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

t_jsvg *jsvg_create_from_file(const char *name, int16_t path)
{
    char full[KRO_PATH_MAX], native[KRO_PATH_MAX];
    if (!name || path_topathname(path, name, full) != 0 ||
        path_nameconform(full, native, PATH_STYLE_SLASH, PATH_FORM_NATIVE) != 0) {
        error("jsvg_create_from_file: can't get pathname");
        return nullptr;
    }
    try {
        return from_xml(juce::XmlDocument::parse(juce::File(juce::String::fromUTF8(native))));
    } catch (...) {
        return nullptr;
    }
}

t_jsvg *jsvg_create_from_xmlstring(const char *xml) { return xml ? from_text(juce::String::fromUTF8(xml)) : nullptr; }

t_jsvg *jsvg_create_from_resource(const void *module, const char *name)
{
    static const char *const suffixes[] = {".svg", nullptr};
    juce::MemoryBlock bytes;
    try {
        if (!jgraphics_read_resource(module, name, suffixes, bytes))
            return nullptr;
    } catch (...) {
        return nullptr;
    }
    return from_text(bytes.toString());
}

void jsvg_get_size(t_jsvg *svg, double *width, double *height)
{
    const juce::Rectangle<float> bounds =
        svg && svg->drawable ? svg->drawable->getDrawableBounds() : juce::Rectangle<float>();
    if (width)
        *width = bounds.getRight();
    if (height)
        *height = bounds.getBottom();
}

void jsvg_render(t_jsvg *svg, t_jgraphics *g)
{
    juce::Graphics *out = g ? jgraphics_juce_graphics(g) : nullptr;
    if (svg && svg->drawable && out)
        svg->drawable->draw(*out, 1.0f, jgraphics_user_to_output(g));
}

void jsvg_destroy(t_jsvg *svg) { delete svg; }
