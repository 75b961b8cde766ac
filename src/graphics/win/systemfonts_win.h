// systemfonts_win.h - the Windows side of the installed fonts
// (graphics/systemfonts.h): where the whole list of families comes from.
//
// Main thread, before fonts are used or while nothing else asks for them.
#pragma once

#include <juce_graphics/juce_graphics.h>

// Lists every installed family (sorted, each once), as the toolkit does.
using t_systemfonts_lister = juce::StringArray (*)();

// Makes lister the source of systemfonts_families (null: the toolkit's own
// list, the default); a test counts the lists read through its own. Returns
// the lister it replaces. Checking one family never calls it.
t_systemfonts_lister systemfonts_setlister(t_systemfonts_lister lister);
