// systemfonts.cpp - the Windows bodies of the installed fonts (see
// systemfonts.h): the toolkit's own Windows fonts stay, so the typeface
// is left to it and the families are the toolkit's.
#include "graphics/systemfonts.h"

#include <mutex>
#include <set>

namespace {

std::mutex s_lock;                          // guards the set below
std::set<juce::String> *s_listed = nullptr;  // the toolkit's families; made on first use, kept

}  // namespace

juce::Typeface::Ptr systemfonts_typeface(const juce::Font &) { return nullptr; }

juce::StringArray systemfonts_families() { return juce::Font::findAllTypefaceNames(); }

bool systemfonts_has_family(const juce::String &family)
{
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_listed) {
        s_listed = new std::set<juce::String>;
        for (const juce::String &name : juce::Font::findAllTypefaceNames())
            s_listed->insert(name);
    }
    return s_listed->count(family) != 0;
}
