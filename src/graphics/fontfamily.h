// fontfamily.h - which installed family stands for a family name.
//
// A font's typeface is found by the installed families' own names
// (systemfonts.h): a name that is not one of them ("Arial", "Helvetica",
// "Courier", "Geneva") gives a typeface without glyphs or metrics. Such a
// name is resolved once through fontconfig's matching (its metric aliases map
// "Arial" to "Liberation Sans", "Courier" to "Liberation Mono"), keeping the
// first matched family that is installed.
//
// Threads: any; one lock guards the table of names resolved so far.
#pragma once

#include <juce_graphics/juce_graphics.h>

// The installed family for family: family itself when installed, else
// fontconfig's best match that is installed. The empty name and the
// toolkit's own placeholder names ("<Sans-Serif>", ...) come back unchanged,
// as does a name that matches nothing listed.
juce::String fontfamily_resolve(const juce::String &family);

// True when family is an installed family (systemfonts_has_family).
bool fontfamily_is_listed(const juce::String &family);

// Drops from names, last to first, every style variant of a family that is
// also listed: a name ending, ignoring case, in " bold", " italic",
// " bold italic", " bolditalic", " oblque", " bold oblique" or
// " boldoblique" (tried in this order) whose family (the name without the
// ending and trailing blanks) is in names as it is, or followed by " plain"
// ignoring case. The first ending whose family is listed decides.
void fontfamily_drop_style_variants(juce::StringArray &names);
