// fontfamily.cpp - family names resolved through the system's font matching.
//
// Invariant: a name resolves to the same family for the life of the process
// (the installed families are read once, so what is listed never changes).
#include "graphics/fontfamily.h"

#include "graphics/systemfonts.h"
#include "platform/guiprims.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

std::mutex s_lock;                                           // guards the table
std::map<juce::String, juce::String> *s_resolved = nullptr;  // name -> family; made on first use, kept

bool is_placeholder(const juce::String &family)
{
    return family.isEmpty() || family == juce::Font::getDefaultSansSerifFontName() ||
           family == juce::Font::getDefaultSerifFontName() || family == juce::Font::getDefaultMonospacedFontName();
}

// The system's best match for family that the toolkit lists. Lock held.
juce::String match(const juce::String &family)
{
    const std::string found = guiprim_fontmatch(family.toStdString(), [](const std::string &name) {
        return systemfonts_has_family(juce::String::fromUTF8(name.c_str()));
    });
    return juce::String::fromUTF8(found.c_str());
}

}  // namespace

bool fontfamily_is_listed(const juce::String &family) { return systemfonts_has_family(family); }

juce::String fontfamily_resolve(const juce::String &family)
{
    if (is_placeholder(family))
        return family;
    if (systemfonts_has_family(family))
        return family;
    std::lock_guard<std::mutex> lock(s_lock);
    if (!s_resolved)
        s_resolved = new std::map<juce::String, juce::String>;
    auto it = s_resolved->find(family);
    if (it != s_resolved->end())
        return it->second;
    juce::String found;
    try {
        found = match(family);
    } catch (...) {
    }
    if (found.isEmpty())
        found = family;  // nothing listed matches: the toolkit's substitute
    s_resolved->emplace(family, found);
    return found;
}

namespace {

bool is_style_variant(const juce::String &name, const juce::StringArray &names)
{
    static const char *const endings[] = {" bold", " italic", " bold italic", " bolditalic",
                                          " oblque", " bold oblique", " boldoblique"};
    for (const char *ending : endings) {
        if (!name.endsWithIgnoreCase(ending))
            continue;
        const juce::String family = name.dropLastCharacters(int(std::strlen(ending))).trimEnd();
        if (names.contains(family) || names.contains(family + " plain", true))
            return true;
    }
    return false;
}

}  // namespace

void fontfamily_drop_style_variants(juce::StringArray &names)
{
    for (int i = names.size() - 1; i >= 0; --i)
        if (is_style_variant(names[i], names))
            names.remove(i);
}
