// svgxml.cpp - SVG text into a checked toolkit XML tree and drawing (see
// svgxml.h).
//
// Parsing is expat's event stream, so the document's nesting never becomes
// the depth of our own stack; the tree is walked afterwards with an explicit
// list of elements to visit. The toolkit's SVG reader then recurses once per
// nesting level of the tree, which the depth limit keeps well inside the
// main thread's stack.
//
// Main thread (posts to the console); no state of its own.
#include "graphics/svgxml.h"

#include <expat.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graphics/imagedecode.h"
#include "kro/console.h"

namespace {

const char *svg_shown(const char *name) { return name && *name ? name : "svg"; }

//==============================================================================
// Parsing.

struct Builder {
    XML_Parser parser = nullptr;              // the parser feeding this builder; not owned
    std::unique_ptr<juce::XmlElement> root;   // the document element once started
    std::vector<juce::XmlElement *> open;     // elements not yet ended, innermost last; owned by root
    std::string text;                         // character data not yet added to the innermost element
    bool too_deep = false;                    // an element passed the depth limit
    bool failed = false;                      // no memory, or a name the toolkit does not take
    std::string encoding;                     // a declared encoding expat does not know, or empty
};

void stop(Builder &b) { XML_StopParser(b.parser, XML_FALSE); }

// Adds the character data gathered as a text element, as the toolkit's own
// reader does: text of white space alone is left out.
void flush_text(Builder &b)
{
    if (b.text.find_first_not_of(" \t\r\n") != std::string::npos && !b.open.empty())
        b.open.back()->addTextElement(juce::String::fromUTF8(b.text.data(), int(b.text.size())));
    b.text.clear();
}

void start_element(Builder &b, const XML_Char *name, const XML_Char **atts)
{
    flush_text(b);
    if (int(b.open.size()) >= k_svgxml_maxdepth) {
        b.too_deep = true;
        return stop(b);
    }
    const juce::String tag = juce::String::fromUTF8(name);
    if (!juce::XmlElement::isValidXmlName(tag)) {
        b.failed = true;
        return stop(b);
    }
    auto element = std::make_unique<juce::XmlElement>(tag);
    for (; atts[0] && atts[1]; atts += 2)
        element->setAttribute(juce::Identifier(juce::String::fromUTF8(atts[0])), juce::String::fromUTF8(atts[1]));
    juce::XmlElement *e = element.get();
    if (b.open.empty())
        b.root = std::move(element);
    else
        b.open.back()->addChildElement(element.release());
    b.open.push_back(e);
}

// The expat handlers: nothing thrown may cross expat's C frames.
void XMLCALL on_start(void *data, const XML_Char *name, const XML_Char **atts)
{
    auto &b = *static_cast<Builder *>(data);
    try {
        start_element(b, name, atts);
    } catch (...) {
        b.failed = true;
        stop(b);
    }
}

void XMLCALL on_end(void *data, const XML_Char *)
{
    auto &b = *static_cast<Builder *>(data);
    try {
        flush_text(b);
    } catch (...) {
        b.failed = true;
        stop(b);
    }
    if (!b.open.empty())
        b.open.pop_back();
}

void XMLCALL on_text(void *data, const XML_Char *s, int length)
{
    auto &b = *static_cast<Builder *>(data);
    try {
        b.text.append(s, size_t(length));
    } catch (...) {
        b.failed = true;
        stop(b);
    }
}

// Called for an encoding expat does not know: its name is kept for the
// console line and the document refused.
int XMLCALL on_unknown_encoding(void *data, const XML_Char *name, XML_Encoding *)
{
    auto &b = *static_cast<Builder *>(data);
    try {
        b.encoding = name ? name : "";
    } catch (...) {
    }
    return XML_STATUS_ERROR;
}

// The line for a document refused for its encoding, which would otherwise
// go without a word.
void report_encoding(XML_Parser p, const Builder &b, const char *name)
{
    const XML_Error code = XML_GetErrorCode(p);
    if (code == XML_ERROR_UNKNOWN_ENCODING && !b.encoding.empty())
        error("%s: can't read SVG in the encoding \"%s\"", svg_shown(name), b.encoding.c_str());
    else if (code == XML_ERROR_UNKNOWN_ENCODING || code == XML_ERROR_INCORRECT_ENCODING)
        error("%s: can't read SVG: %s", svg_shown(name), XML_ErrorString(code));
}

//==============================================================================
// Cutting what the toolkit's reader would follow without end.

// Whether the toolkit's SVG reader takes the element for a "use": it asks in
// more than one way (letter case ignored, or the name without namespace).
bool is_use(const juce::XmlElement &e) { return e.hasTagNameIgnoringNamespace("use"); }

// The ids that "use" elements carry.
std::set<juce::String> use_ids(juce::XmlElement &root)
{
    std::set<juce::String> ids;
    std::vector<juce::XmlElement *> todo = {&root};
    while (!todo.empty()) {
        juce::XmlElement *e = todo.back();
        todo.pop_back();
        if (is_use(*e) && e->hasAttribute("id"))
            ids.insert(e->getStringAttribute("id"));
        for (auto *child : e->getChildIterator())
            todo.push_back(child);
    }
    return ids;
}

// The bytes of an image link as the toolkit's reader would read them:
// base64 PNG or JPEG data, or a file; false when it would read nothing.
bool linked_image(const juce::String &link, juce::MemoryBlock &bytes)
{
    if (link.startsWith("data:")) {
        const int comma = link.indexOf(",");
        const juce::String format = link.substring(5, comma).trim();
        const int semi = format.indexOf(";");
        const juce::String mime = format.substring(0, semi).trim();
        if (!format.substring(semi + 1).trim().equalsIgnoreCase("base64") ||
            !(mime.equalsIgnoreCase("image/png") || mime.equalsIgnoreCase("image/jpeg")))
            return false;
        juce::MemoryOutputStream out(bytes, false);
        return juce::Base64::convertFromBase64(out, link.substring(comma + 1).removeCharacters("\t\n\r "));
    }
    const juce::File file = juce::File().getParentDirectory().getChildFile(link);
    std::vector<char> read;
    if (!file.existsAsFile() || !imagedecode_readfile(file.getFullPathName().toRawUTF8(), nullptr, read))
        return false;
    bytes.replaceAll(read.data(), read.size());
    return true;
}

// A drawn size as the toolkit's reader takes it: a finite number, else 0.
float drawn_size(const juce::XmlElement &e, const char *attribute, int natural)
{
    const float v = e.getStringAttribute(attribute, juce::String(natural)).getFloatValue();
    return std::isfinite(v) ? v : 0.0f;
}

// Keeps an image's link only when the checked decoders read its picture and
// the size it is drawn at can be made.
void check_image(juce::XmlElement &e, const char *name)
{
    const juce::String link = e.getStringAttribute("xlink:href");
    juce::MemoryBlock bytes;
    if (link.isEmpty() || !linked_image(link, bytes))
        return;
    const juce::Image image = imagedecode_bytes(bytes.getData(), bytes.getSize(), name);
    const float w = image.isValid() ? drawn_size(e, "width", image.getWidth()) : 0.0f;
    const float h = image.isValid() ? drawn_size(e, "height", image.getHeight()) : 0.0f;
    if (!(w >= 1 && h >= 1 && imagedecode_fits(uint64_t(w), uint64_t(h))))
        e.removeAttribute("xlink:href");
}

void sanitize(juce::XmlElement &root, const char *name)
{
    const std::set<juce::String> uses = use_ids(root);
    std::vector<std::pair<juce::XmlElement *, bool>> todo = {{&root, false}};  // element, inside a clip path
    while (!todo.empty()) {
        auto [e, in_clip] = todo.back();
        todo.pop_back();
        in_clip = in_clip || e->hasTagNameIgnoringNamespace("clipPath");
        if (in_clip)
            e->setAttribute("clip-path", "none");
        const juce::String link = e->getStringAttribute("xlink:href");
        if (is_use(*e) && link.startsWithChar('#') && uses.count(link.substring(1)))
            e->removeAttribute("xlink:href");
        if (e->hasTagName("image"))
            check_image(*e, name);
        for (auto *child : e->getChildIterator())
            todo.push_back({child, in_clip});
    }
}

}  // namespace

std::unique_ptr<juce::XmlElement> svgxml_parse(const char *text, size_t length, const char *name)
{
    if (!text || length > size_t(INT_MAX))
        return nullptr;
    XML_Parser p = XML_ParserCreate(nullptr);
    if (!p)
        return nullptr;
    Builder b;
    b.parser = p;
    XML_SetUserData(p, &b);
    XML_SetElementHandler(p, on_start, on_end);
    XML_SetCharacterDataHandler(p, on_text);
    XML_SetUnknownEncodingHandler(p, on_unknown_encoding, &b);
    const bool parsed = XML_Parse(p, text, int(length), XML_TRUE) == XML_STATUS_OK;
    if (!parsed)
        report_encoding(p, b, name);
    XML_ParserFree(p);
    if (b.too_deep)
        error("%s: SVG nested deeper than %d elements", svg_shown(name), k_svgxml_maxdepth);
    if (!parsed || b.too_deep || b.failed)
        return nullptr;
    return std::move(b.root);
}

std::unique_ptr<juce::Drawable> svgxml_drawable(juce::XmlElement &root, const char *name)
{
    try {
        sanitize(root, name);
        return juce::Drawable::createFromSVG(root);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
