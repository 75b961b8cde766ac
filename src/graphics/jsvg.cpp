/*
 * jsvg.cpp - SVG drawings: an SVG document parsed (through the checked
 * reader of svgxml.h) into a toolkit drawable once, measured, and rendered
 * into drawing contexts.
 *
 * Invariant: a t_jsvg owns its drawable, which is absent when the toolkit
 * made no drawing of the document's root element; everything here then
 * reports size 0 and draws nothing.
 * Threads: main thread only.
 */
#include "kro/jsvg.h"

#include "graphics/imagedecode.h"
#include "graphics/jgraphics_internal.h"
#include "graphics/svgxml.h"
#include "kro/console.h"
#include "kro/path.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

// An SVG drawing.
struct _jsvg {
    std::unique_ptr<juce::Drawable> drawable; /* owned; null when the document made no drawing */
};

namespace {

// An SVG object from the document's text; null when it has no root element
// (or is not well-formed). name is shown in console lines.
t_jsvg *from_text(const char *text, size_t length, const char *name)
{
    try {
        std::unique_ptr<juce::XmlElement> root = svgxml_parse(text, length, name);
        if (!root)
            return nullptr;
        auto svg = std::make_unique<_jsvg>();
        svg->drawable = svgxml_drawable(*root, name);
        return svg.release();
    } catch (const std::bad_alloc &) {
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
        std::vector<char> bytes;
        if (!imagedecode_readfile(native, name, bytes))
            return nullptr;
        return from_text(bytes.data(), bytes.size(), name);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

t_jsvg *jsvg_create_from_xmlstring(const char *xml) { return xml ? from_text(xml, std::strlen(xml), nullptr) : nullptr; }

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
    return from_text(static_cast<const char *>(bytes.getData()), bytes.getSize(), name);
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
