// fontfamily.cpp - family names resolved through fontconfig.
//
// Invariant: a name resolves to the same family for the life of the process
// (the toolkit scans its fonts once, so what it lists never changes).
#include "graphics/fontfamily.h"

#include <fontconfig/fontconfig.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

std::mutex s_lock;                                 // guards the two tables
std::set<juce::String> *s_listed = nullptr;        // families the toolkit lists; made on first use, kept
std::map<juce::String, juce::String> *s_resolved = nullptr;  // name -> family; made on first use, kept

// The toolkit's families. Lock held.
const std::set<juce::String> &listed()
{
    if (!s_listed) {
        s_listed = new std::set<juce::String>;
        for (const juce::String &name : juce::Font::findAllTypefaceNames())
            s_listed->insert(name);
    }
    return *s_listed;
}

bool is_placeholder(const juce::String &family)
{
    return family.isEmpty() || family == juce::Font::getDefaultSansSerifFontName() ||
           family == juce::Font::getDefaultSerifFontName() || family == juce::Font::getDefaultMonospacedFontName();
}

// The first family of a matched font pattern that the toolkit lists, or empty.
juce::String listed_family_of(FcPattern *font)
{
    FcChar8 *name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        const juce::String family = juce::String::fromUTF8(reinterpret_cast<const char *>(name));
        if (listed().count(family))
            return family;
    }
    return {};
}

// fontconfig's best match for family that the toolkit lists: the matched
// font, else the first such font in fontconfig's order of preference. Lock held.
juce::String match(const juce::String &family)
{
    FcPattern *pattern = FcPatternCreate();
    if (!pattern)
        return {};
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family.toRawUTF8()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    juce::String found;
    FcResult result = FcResultNoMatch;
    if (FcPattern *font = FcFontMatch(nullptr, pattern, &result)) {
        found = listed_family_of(font);
        FcPatternDestroy(font);
    }
    if (found.isEmpty()) {
        if (FcFontSet *fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result)) {
            for (int i = 0; i < fonts->nfont && found.isEmpty(); ++i)
                found = listed_family_of(fonts->fonts[i]);
            FcFontSetDestroy(fonts);
        }
    }
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

bool fontfamily_is_listed(const juce::String &family)
{
    std::lock_guard<std::mutex> lock(s_lock);
    return listed().count(family) != 0;
}

juce::String fontfamily_resolve(const juce::String &family)
{
    if (is_placeholder(family))
        return family;
    std::lock_guard<std::mutex> lock(s_lock);
    if (listed().count(family))
        return family;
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
