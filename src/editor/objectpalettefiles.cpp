// objectpalettefiles.cpp - what the object palette reads at its start: the
// palette files (patcher documents in the folder "object-palettes" of the
// search path, whose boxes holding "palette_action" and "pic" are the
// items) and the layout model ("palette-model.json" in the folder "models",
// whose boxes carrying a marker key give the layout values).
// Main thread only.
#include <cstring>

#include "editor/objectpalette.h"
#include "kro/atom.h"
#include "kro/dictionary.h"
#include "kro/jpatcher.h"
#include "kro/jpatcherquery.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jpatcherquery_internal.h"

namespace {

constexpr t_fourcc k_json = KRO_FOURCC('J', 'S', 'O', 'N');

// The boxes of a document read from a file that hold every key, with the
// extra keys they have, as new dictionaries (the caller frees them).
std::vector<t_dictionary *> query_file(const char *name, int16_t path, t_symbol **keys, t_symbol **extras)
{
    std::vector<t_dictionary *> out;
    t_dictionary *document = nullptr;
    if (dictionary_read(name, path, &document) != 0 || !document)
        return out;
    kro_int n = 0;
    t_atom *found = nullptr;
    if (jpatcher_dictionary_query(document, nullptr, keys, extras, &n, &found) == 0)
        for (kro_int i = 0; i < n; i++)
            out.push_back(reinterpret_cast<t_dictionary *>(found[i].a_w.w_obj));
    if (found)
        sysmem_freeptr(found);
    object_free(document);
    return out;
}

// Four numbers of the entry into r; false (r unchanged) when there are fewer.
bool read_four(t_dictionary *d, const char *key, double r[4])
{
    kro_int n = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(d, gensym(key), &n, &av) != 0 || n < 4 || !av)
        return false;
    for (int i = 0; i < 4; i++)
        if (av[i].a_type != A_LONG && av[i].a_type != A_FLOAT)
            return false;
    for (int i = 0; i < 4; i++)
        r[i] = atom_getfloat(&av[i]);
    return true;
}

void read_rect(t_dictionary *d, const char *key, t_rect *r)
{
    double v[4];
    if (read_four(d, key, v))
        *r = {v[0], v[1], v[2], v[3]};
}

void read_colour(t_dictionary *d, const char *key, t_jrgba *c)
{
    double v[4];
    if (read_four(d, key, v))
        *c = {v[0], v[1], v[2], v[3]};
}

}  // namespace

namespace objectpalette {

int read_palette_files(t_object *palette)
{
    int16_t folder = 0;
    if (nameinpath("object-palettes", &folder) != 0)
        return 0;
    t_symbol *keys[] = {gensym("palette_action"), gensym("pic"), nullptr};
    t_symbol *extras[] = {gensym("palette_category"), gensym("palette_caption"), gensym("palette_order"),
                          gensym("palette_numerical_order"), nullptr};
    // The folder's files in the order it lists them.
    std::vector<std::string> files;
    if (t_folderstate *state = path_openfolder(folder)) {
        t_fourcc type = 0;
        char name[KRO_FILENAME_MAX];
        while (path_foldernextfile(state, &type, name, 0))
            if (type == k_json && name[0] != '.')
                files.push_back(name);
        path_closefolder(state);
    }
    int read = 0;
    for (const std::string &file : files)
        for (t_dictionary *item : query_file(file.c_str(), folder, keys, extras)) {
            add_item(palette, item);  // the palette owns it now
            read++;
        }
    return read;
}

Model read_model(const Model &defaults)
{
    Model m = defaults;
    int16_t folder = 0;
    if (nameinpath("models", &folder) != 0)
        return m;
    t_symbol *keys[] = {gensym("kroclass"), nullptr};
    static const char *const markers[] = {"palette_size",          "palette_label_font",       "palette_label_fontsize",
                                          "palette_icon_dimensions", "palette_icon_spacing",   "palette_icon_labelmargin",
                                          "palette_label_color",   "palette_label_textcolor", "palette_color"};
    std::vector<t_symbol *> extras;
    for (const char *k : markers)
        extras.push_back(gensym(k));
    for (const char *k : {"fontname", "fontsize", "patching_rect", "color", "textcolor"})
        extras.push_back(gensym(k));
    extras.push_back(nullptr);
    std::vector<t_dictionary *> boxes = query_file("palette-model.json", folder, keys, extras.data());
    // The first box carrying the marker.
    auto marked = [&](const char *marker) -> t_dictionary * {
        for (t_dictionary *b : boxes)
            if (dictionary_hasentry(b, gensym(marker)))
                return b;
        return nullptr;
    };
    if (t_dictionary *b = marked("palette_size"))
        read_rect(b, "patching_rect", &m.rect);
    if (t_dictionary *b = marked("palette_label_font")) {
        t_symbol *name = nullptr;
        if (dictionary_getsym(b, gensym("fontname"), &name) == 0 && name && *name->s_name)
            m.labelFont = name;
    }
    if (t_dictionary *b = marked("palette_label_fontsize")) {
        double size = 0;
        if (dictionary_getfloat(b, gensym("fontsize"), &size) == 0 && size > 0)
            m.labelFontSize = size;
    }
    if (t_dictionary *b = marked("palette_icon_dimensions"))
        read_rect(b, "patching_rect", &m.iconDimensions);
    if (t_dictionary *b = marked("palette_icon_spacing"))
        read_rect(b, "patching_rect", &m.iconSpacing);
    if (t_dictionary *b = marked("palette_icon_labelmargin"))
        read_rect(b, "patching_rect", &m.labelMargin);
    if (t_dictionary *b = marked("palette_label_color"))
        read_colour(b, "color", &m.labelColour);
    if (t_dictionary *b = marked("palette_label_textcolor"))
        read_colour(b, "textcolor", &m.labelTextColour);
    if (t_dictionary *b = marked("palette_color"))
        read_colour(b, "color", &m.paletteColour);
    for (t_dictionary *b : boxes)
        object_free(b);
    return m;
}

}  // namespace objectpalette
