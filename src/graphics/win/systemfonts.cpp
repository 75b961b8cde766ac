// systemfonts.cpp - the Windows bodies of the installed fonts (see
// systemfonts.h): the toolkit's own Windows fonts stay, so the typeface
// is left to it and the families are the toolkit's.
//
// Listing every family makes GDI walk every face of every family (under wine
// it opens each font file), which is what a font menu needs and start-up does
// not: a family is checked alone, through GDI's enumeration of that one name,
// and the whole list is read only when it is asked for (systemfonts_families).
// A name counts as installed exactly when the toolkit's list holds it: a face
// that is no raster font bears that very name, "@" (the mark of a vertical
// face) left out, as the toolkit leaves it out.
//
// Invariant: a name's answer, once given, stays for the life of the process.
#include "graphics/systemfonts.h"
#include "graphics/win/systemfonts_win.h"

#include <windows.h>

#include <map>
#include <mutex>

namespace {

std::mutex s_lock;                                 // guards the table below
std::map<juce::String, bool> *s_checked = nullptr;  // name -> installed; made on first use, kept
t_systemfonts_lister s_lister = juce::Font::findAllTypefaceNames;  // the whole list; main thread sets it

struct Probe {
    const juce::String *family;  // the name looked for; not owned
    bool found;                  // a face bears it
};

int CALLBACK note_face(const LOGFONTW *lf, const TEXTMETRICW *, DWORD type, LPARAM lparam)
{
    auto *probe = reinterpret_cast<Probe *>(lparam);
    if ((type & RASTER_FONTTYPE) != 0)
        return 1;
    if (juce::String(lf->lfFaceName).removeCharacters("@") != *probe->family)
        return 1;  // another name GDI matched (a substitute)
    probe->found = true;
    return 0;
}

// True when GDI enumerates a face of the name face (at most 31 characters)
// that stands for family. Lock held.
bool enumerates(const juce::String &face, const juce::String &family)
{
    if (face.isEmpty() || face.length() >= LF_FACESIZE)
        return false;
    Probe probe = {&family, false};
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return false;
    LOGFONTW lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    face.copyToUTF16(lf.lfFaceName, sizeof lf.lfFaceName);
    EnumFontFamiliesExW(dc, &lf, note_face, reinterpret_cast<LPARAM>(&probe), 0);
    DeleteDC(dc);
    return probe.found;
}

// The toolkit lists a family by its name without "@": the name itself, or a
// family known only by its vertical faces.
bool installed(const juce::String &family)
{
    if (family.containsChar('@'))
        return false;
    return enumerates(family, family) || enumerates("@" + family, family);
}

}  // namespace

juce::Typeface::Ptr systemfonts_typeface(const juce::Font &) { return nullptr; }

juce::StringArray systemfonts_families() { return s_lister(); }

bool systemfonts_has_family(const juce::String &family)
{
    std::lock_guard<std::mutex> hold(s_lock);
    if (!s_checked)
        s_checked = new std::map<juce::String, bool>;
    auto it = s_checked->find(family);
    if (it == s_checked->end())
        it = s_checked->emplace(family, installed(family)).first;
    return it->second;
}

t_systemfonts_lister systemfonts_setlister(t_systemfonts_lister lister)
{
    t_systemfonts_lister previous = s_lister;
    s_lister = lister ? lister : juce::Font::findAllTypefaceNames;
    return previous;
}
