// systemfonts.cpp - the installed fonts found through fontconfig on demand
// (see systemfonts.h); each typeface is a FontFileTypeface over one file.
//
// The toolkit's own Linux code reads every font file it finds under the
// font folders the first time any font is made, and picks among the faces it
// read. Here fontconfig's cache answers instead, and only a typeface's own
// file is opened. The toolkit's choices are kept, so the same files are
// picked: the faces it would have read (scalable faces of "*.ttf", "*.pfb",
// "*.pcf" and "*.otf" files; fontconfig's first family and style names are
// FreeType's), in its order (family, then Regular, Roman, Book, bold, italic,
// the rest; then style, face index, file), its default families, and its
// style fallback. Two differences remain. The fonts are those of every folder
// fontconfig is configured with, where the toolkit reads only the folders
// that "fonts.conf" names itself. And among faces of one family and style,
// the toolkit puts proportional ones before fixed-width ones before the face
// index and file decide: knowing that would take opening every file of the
// family, so index and file decide alone.
//
// Invariant: what has been found is kept for the process (the toolkit too
// reads the fonts once).
#include "graphics/systemfonts.h"

#include "graphics/posix/fontfiletypeface.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace {

// One face of an installed font file.
struct Face {
    juce::String family, style;  // as FreeType names them
    int index;                   // the face's index in its file
    juce::File file;             // the font file
};

// Whether a family has fixed-width faces, and faces that are not.
struct Widths {
    bool fixed = false, proportional = false;
};

enum FontKind { kSans, kSerif, kMono, kKinds };

// The tables are made on first use and kept.
std::mutex s_fonts_lock;                                             // guards the tables below
std::map<juce::String, std::vector<Face>> *s_faces = nullptr;  // family asked -> its faces in the toolkit's order
std::map<juce::String, Widths> *s_widths = nullptr;            // family asked -> the widths of its faces
std::vector<juce::String> *s_families = nullptr;               // every family, sorted
juce::String *s_defaults[kKinds] = {};                         // the default family of each kind

// ---- Faces ----------------------------------------------------------------

// Adds the face that fontconfig's font describes, when the toolkit would have
// read it: a face of a "*.ttf", "*.pfb", "*.pcf" or "*.otf" file, not a named
// instance of a variable font (those share their file's face).
void add_face(FcPattern *font, std::vector<Face> &out)
{
    FcChar8 *file = nullptr, *family = nullptr, *style = nullptr;
    int index = 0;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch || file[0] != '/')
        return;
    if (FcPatternGetString(font, FC_STYLE, 0, &style) != FcResultMatch)
        style = nullptr;
    if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch)
        index = 0;
    const auto text = [](const FcChar8 *utf8) { return juce::String::fromUTF8(reinterpret_cast<const char *>(utf8)); };
    const juce::File path(text(file));
    if ((index >> 16) != 0 || !path.hasFileExtension("ttf;pfb;pcf;otf"))
        return;
    out.push_back({text(family), style ? text(style) : juce::String(), index, path});
}

// The scalable faces fontconfig knows of family (matched as fontconfig
// matches names: any of a font's names, case and blanks ignored), or of
// every font for null.
std::vector<Face> list_faces(const char *family)
{
    std::vector<Face> out;
    FcPattern *pattern = FcPatternCreate();
    FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, static_cast<char *>(nullptr));
    if (pattern && objects) {
        if (family)
            FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(family));
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        if (FcFontSet *fonts = FcFontList(nullptr, pattern, objects)) {
            for (int i = 0; i < fonts->nfont; ++i)
                add_face(fonts->fonts[i], out);
            FcFontSetDestroy(fonts);
        }
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    return out;
}

// The rank of a style among its family's: the plain ones first.
int normalcy(const juce::String &style)
{
    if (style == "Regular")
        return 0;
    if (style == "Roman")
        return 1;
    if (style == "Book")
        return 2;
    if (style.containsIgnoreCase("Bold"))
        return 3;
    if (style.containsIgnoreCase("Italic"))
        return 4;
    return 5;
}

bool before(const Face &a, const Face &b)
{
    return std::make_tuple(a.family, normalcy(a.style), a.style, a.index, a.file) <
           std::make_tuple(b.family, normalcy(b.style), b.style, b.index, b.file);
}

// The faces of family (exactly its name), in the toolkit's order. Lock held.
const std::vector<Face> &faces_of(const juce::String &family)
{
    if (!s_faces)
        s_faces = new std::map<juce::String, std::vector<Face>>;
    auto found = s_faces->find(family);
    if (found != s_faces->end())
        return found->second;
    std::vector<Face> faces = list_faces(family.toRawUTF8());
    faces.erase(std::remove_if(faces.begin(), faces.end(), [&](const Face &f) { return f.family != family; }),
                faces.end());
    std::sort(faces.begin(), faces.end(), before);
    return s_faces->emplace(family, std::move(faces)).first->second;
}

// Every family, sorted, each once. Lock held.
const std::vector<juce::String> &all_families()
{
    if (!s_families) {
        s_families = new std::vector<juce::String>;
        for (const Face &face : list_faces(nullptr))
            s_families->push_back(face.family);
        std::sort(s_families->begin(), s_families->end());
        s_families->erase(std::unique(s_families->begin(), s_families->end()), s_families->end());
    }
    return *s_families;
}

// ---- Default families ---------------------------------------------------------

// The toolkit's test for a sans-serif family: by its name.
bool sans_name(const juce::String &family)
{
    for (const char *part : {"Sans", "Verdana", "Arial", "Ubuntu"})
        if (family.containsIgnoreCase(part))
            return true;
    return false;
}

// Which widths the faces of family have (FreeType's fixed-width flag, as the
// toolkit tests it): opens the family's files until both are known. Lock held.
Widths widths_of(const juce::String &family)
{
    if (!s_widths)
        s_widths = new std::map<juce::String, Widths>;
    auto found = s_widths->find(family);
    if (found != s_widths->end())
        return found->second;
    Widths w;
    for (const Face &face : faces_of(family)) {
        if (FontFileTypeface::isFixedWidth(face.file.getFullPathName().toStdString(), face.index))
            w.fixed = true;
        else
            w.proportional = true;
        if (w.fixed && w.proportional)
            break;
    }
    return s_widths->emplace(family, w).first->second;
}

// True when the installed family counts as the kind: sans-serif by its
// name; serif when not sans-serif and some face is not fixed-width;
// monospaced when some face is fixed-width. Lock held.
bool of_kind(const juce::String &family, FontKind kind)
{
    switch (kind) {
    case kSans:
        return sans_name(family);
    case kSerif:
        return !sans_name(family) && widths_of(family).proportional;
    default:
        return widths_of(family).fixed;
    }
}

// The toolkit's preferred families of each kind, best first.
const std::vector<const char *> &targets(FontKind kind)
{
    static const std::vector<const char *> lists[kKinds] = {
        {"Verdana", "Bitstream Vera Sans", "Luxi Sans", "Liberation Sans", "DejaVu Sans", "Sans"},
        {"Bitstream Vera Serif", "Times", "Nimbus Roman", "Liberation Serif", "DejaVu Serif", "Serif"},
        {"DejaVu Sans Mono", "Bitstream Vera Sans Mono", "Sans Mono", "Liberation Mono", "Courier", "DejaVu Mono",
         "Mono"}};
    return lists[kind];
}

// A preferred name that an installed family of the kind has, case ignored:
// the name as the list spells it, or empty. Lock held.
juce::String installed_target(FontKind kind)
{
    for (const char *target : targets(kind))
        for (const Face &face : list_faces(target))
            if (face.family.equalsIgnoreCase(target) && of_kind(face.family, kind))
                return target;
    return {};
}

// The toolkit's default family of a kind: the first preferred name that an
// installed family of the kind has (case ignored), else the first family that
// starts with one, else one that contains one (preferred names in order,
// families in sorted order), else the first family of the kind. Empty when
// the kind has no family. Lock held.
juce::String pick_default(FontKind kind)
{
    juce::String found = installed_target(kind);
    if (found.isNotEmpty())
        return found;
    const std::vector<juce::String> &families = all_families();
    for (bool starts : {true, false})
        for (const char *target : targets(kind))
            for (const juce::String &family : families)
                if ((starts ? family.startsWithIgnoreCase(target) : family.containsIgnoreCase(target)) &&
                    of_kind(family, kind))
                    return family;
    for (const juce::String &family : families)
        if (of_kind(family, kind))
            return family;
    return {};
}

// The installed family that family stands for: the default of its kind for
// the toolkit's placeholder names. Lock held.
juce::String real_family(const juce::String &family)
{
    FontKind kind;
    if (family == juce::Font::getDefaultSansSerifFontName())
        kind = kSans;
    else if (family == juce::Font::getDefaultSerifFontName())
        kind = kSerif;
    else if (family == juce::Font::getDefaultMonospacedFontName())
        kind = kMono;
    else
        return family;
    if (!s_defaults[kind])
        s_defaults[kind] = new juce::String(pick_default(kind));
    return *s_defaults[kind];
}

// The first face of the style (case ignored; any style for the empty one).
const Face *face_of_style(const std::vector<Face> &faces, const juce::String &style)
{
    for (const Face &face : faces)
        if (style.isEmpty() || face.style.equalsIgnoreCase(style))
            return &face;
    return nullptr;
}

}  // namespace

juce::Typeface::Ptr systemfonts_typeface(const juce::Font &font)
{
    juce::String family, style = font.getTypefaceStyle();
    std::string file;
    int index = 0;
    {
        std::lock_guard<std::mutex> hold(s_fonts_lock);
        family = real_family(font.getTypefaceName());
        const std::vector<Face> &faces = faces_of(family);
        // A style the family lacks becomes its first; the face is then the
        // style's, else the "Regular" one, else the first.
        juce::StringArray styles;
        for (const Face &face : faces)
            styles.addIfNotAlreadyThere(face.style);
        if (!styles.contains(style))
            style = styles[0];
        const Face *face = face_of_style(faces, style);
        if (!face)
            face = face_of_style(faces, "Regular");
        if (!face)
            face = face_of_style(faces, {});
        if (!face)
            return new juce::CustomTypeface;  // not installed: no glyphs, as the toolkit's
        file = face->file.getFullPathName().toStdString();
        index = face->index;
    }
    return new FontFileTypeface(file, index, family, style);
}

juce::StringArray systemfonts_families()
{
    std::lock_guard<std::mutex> hold(s_fonts_lock);
    const std::vector<juce::String> &families = all_families();
    return juce::StringArray(families.data(), int(families.size()));
}

bool systemfonts_has_family(const juce::String &family)
{
    std::lock_guard<std::mutex> hold(s_fonts_lock);
    return !faces_of(family).empty();
}
