// systemfonts.h - the installed font families and the typeface of a font.
//
// On Linux fonts are found on demand through fontconfig: a typeface opens the
// one file that holds its face, and listing or checking a family asks
// fontconfig's cache; no font file is read to list the fonts. The families
// and styles are named as the toolkit's own FreeType code names them, and a
// font picks the face the toolkit would pick among the same files (its
// preferred default families, its style fallbacks), so text looks the same.
// posix/systemfonts.cpp holds the Linux bodies; on Windows (win/) the
// toolkit's own fonts stay and these answer as the toolkit's list would, a
// family checked alone through GDI without the whole list being read.
//
// Threads: any; one lock guards what has been found so far.
#pragma once

#include <juce_graphics/juce_graphics.h>

// The typeface for font: its family, or for the toolkit's placeholder names
// ("<Sans-Serif>", "<Serif>", "<Monospaced>") the toolkit's default family of
// that kind; the face of its style, else the family's first style. A family
// not installed gives a typeface without glyphs, as the toolkit's does. Null
// where the toolkit's own typefaces are used (Windows).
juce::Typeface::Ptr systemfonts_typeface(const juce::Font &font);

// Every installed family, sorted, each once.
juce::StringArray systemfonts_families();

// True when family (exactly, case included) is an installed family.
bool systemfonts_has_family(const juce::String &family);
