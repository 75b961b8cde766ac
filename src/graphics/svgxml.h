// svgxml.h - SVG documents read into toolkit drawings through a checked
// path.
//
// The text is parsed by expat (no recursion, no external entities) into the
// toolkit's XML tree, at most k_svgxml_maxdepth elements deep. Before the
// toolkit's SVG reader sees the tree, the references that reader would
// follow without end are cut: a clip path, and everything inside one, gets
// "clip-path" "none" (a clip path that clips itself, or an element inside
// it clipped by it, recursed for ever), and a "use" that names the id of
// another "use" loses its link (chains of uses did the same). An "image"
// keeps its picture only when the checked image decoders (imagedecode.h)
// read it and its drawn size is within their limits.
#pragma once

#include <cstddef>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

// Elements nested deeper than this make the document unreadable.
constexpr int k_svgxml_maxdepth = 256;

// The toolkit's XML tree of the document in the length bytes of text, or
// null when it is not well-formed XML or nests deeper than the limit (then
// "<name>: SVG nested deeper than 256 elements" is posted; name may be null:
// "svg") or is refused for its text encoding (then a line names the
// encoding, or the fault in it). The text is not owned. Main thread.
std::unique_ptr<juce::XmlElement> svgxml_parse(const char *text, size_t length, const char *name);

// The drawing of the document whose tree svgxml_parse made, by the
// toolkit's SVG reader once the tree is checked (which changes it); null
// when the root is no "svg" element or the toolkit makes no drawing of it.
// Main thread.
std::unique_ptr<juce::Drawable> svgxml_drawable(juce::XmlElement &root, const char *name);
