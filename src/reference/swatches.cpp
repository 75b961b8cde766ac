// swatches.cpp - the swatch bank (reference/swatches.h).
//
// Invariant: the palette always holds 56 colours; the dirty flag, once set,
// stays set until quit. Main thread only.
#include "reference/swatches.h"

#include <algorithm>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/dictionary.h"
#include "kro/jpatcher.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/textprefs.h"
#include "kernel/symname.h"

namespace {

// Red, green and blue of each built-in swatch, in palette order; there is no alpha column because
// reset() makes every swatch opaque. A row's position is its swatch index, so reordering rows
// changes which colour an index starts with.
const double k_defaults[SWATCHES_COUNT][3] = {
    {0, 0, 0},
    {1, 1, 1},
    {0.858824, 0.858824, 0.858824},
    {0.827451, 0.827451, 0.827451},
    {0.694118, 0.694118, 0.694118},
    {0.537255, 0.537255, 0.537255},
    {0.360784, 0.360784, 0.360784},
    {0.258824, 0.258824, 0.258824},
    {0.811765, 0.372549, 0.372549},
    {0.827451, 0.364706, 0.541176},
    {0.592157, 0.278431, 0.486275},
    {0.87451, 0.25098, 0.717647},
    {0.929412, 0.360784, 0.866667},
    {0.756863, 0.329412, 0.843137},
    {0.145098, 0.07451, 0.376471},
    {0.615686, 0.552941, 0.827451},
    {0.403922, 0.109804, 0.701961},
    {0.321569, 0.184314, 0.454902},
    {0.082353, 0.25098, 0.431373},
    {0.082353, 0.431373, 0.411765},
    {0.501961, 0.717647, 0.764706},
    {0.047059, 0.913725, 0.913725},
    {0.239216, 0.643137, 0.709804},
    {0.678431, 0.819608, 0.819608},
    {0.533333, 0.74902, 0.533333},
    {0.545098, 0.85098, 0.592157},
    {0.317647, 0.709804, 0.321569},
    {0.478431, 0.709804, 0.317647},
    {0.67451, 0.819608, 0.572549},
    {0.764706, 0.819608, 0.572549},
    {0.835294, 0.858824, 0.541176},
    {0.917647, 0.937255, 0.670588},
    {0.843137, 0.741176, 0.431373},
    {0.501961, 0.360784, 0.262745},
    {0.415686, 0.239216, 0.109804},
    {0.407843, 0.360784, 0.043137},
    {0.470588, 0.113725, 0.545098},
    {0.392157, 0.278431, 0.376471},
    {0.584314, 0.403922, 0.533333},
    {0.513726, 0.435294, 0.490196},
    {0.419608, 0.435294, 0.521569},
    {0.419608, 0.521569, 0.521569},
    {0.372549, 0.439216, 0.352941},
    {0.141176, 0.25098, 0.109804},
    {0.494118, 0.423529, 0.505882},
    {0.929412, 0.584314, 1},
    {0.352941, 0.337255, 0.521569},
    {0.945098, 0.913725, 0.407843},
    {1, 0.337255, 0.619608},
    {0.211765, 0.066667, 0.12549},
    {0.192157, 0.282353, 0.098039},
    {0.211765, 0.133333, 0.066667},
    {0.96, 0.44, 0.48},
    {0.28, 0.92, 0.64},
    {0.827451, 0.737255, 0.835294},
    {0.741176, 0.184314, 0.756863},
};

// The one state behind all the functions here. The two flags are independent: loaded stops a
// second lazy read, dirty decides whether swatches_shutdown writes.
struct Bank {
    t_jrgba palette[SWATCHES_COUNT];
    bool dirty = false;
    bool loaded = false;
    Bank() { reset(); }
    void reset()
    {
        for (int i = 0; i < SWATCHES_COUNT; i++)
            palette[i] = {k_defaults[i][0], k_defaults[i][1], k_defaults[i][2], 1.0};
        // With loaded cleared, the next swatches_loadonce reads the preferences again; with dirty
        // cleared, shutdown writes nothing until another change.
        dirty = loaded = false;
    }
};

Bank &bank()
{
    // Built on the first call, so the default colours are in place before any accessor can reach
    // the palette.
    static Bank b;
    return b;
}

}  // namespace

// An index out of range is clamped rather than refused: -1 gives swatch 0 and 60 gives swatch 55.
// swatches_set ignores such an index instead.
t_jrgba swatches_get(int index) { return bank().palette[std::clamp(index, 0, SWATCHES_COUNT - 1)]; }

void swatches_set(int index, const t_jrgba &colour)
{
    if (index < 0 || index >= SWATCHES_COUNT)
        return;
    bank().palette[index] = colour;
    bank().dirty = true;
}

void swatches_markdirty() { bank().dirty = true; }
bool swatches_isdirty() { return bank().dirty; }
void swatches_reset() { bank().reset(); }

void swatches_loadonce()
{
    if (bank().loaded)
        return;
    // Set before the read and whatever its outcome, so a missing file is not looked for again at
    // each call. swatches_init itself ignores the flag and reads every time.
    bank().loaded = true;
    swatches_init();
}

void swatches_init(void)
{
    int16_t path = 0;
    if (preferences_path(nullptr, 1, &path) != 0)
        return;
    // The second name is tried only when the first read returns -1. A first file whose entries are
    // all skipped still returns 0 and ends the search.
    if (swatches_read("swatches.kroswatches", path) != 0)
        swatches_read("swatches.kropref", path);
}

// Colours go straight into the palette without setting dirty, so merely loading a file causes no
// write at quit.
kro_int swatches_read(const char *name, int16_t path)
{
    t_dictionary *d = nullptr;
    if (dictionary_read(name, path, &d) != 0 || !d) {
        if (d)
            object_free(d);
        return -1;
    }
    kro_int count = 0;
    t_atom *entries = nullptr;
    if (dictionary_getatoms(d, sym("swatches"), &count, &entries) != 0 || count <= 0 || !entries) {
        object_free(d);
        return -1;
    }
    // Entries match swatches by position: a file of 10 entries sets swatches 0 to 9 and leaves 10
    // to 55 alone, and a skipped entry does not shift those after it.
    for (kro_int i = 0; i < std::min<kro_int>(count, SWATCHES_COUNT); i++) {
        auto *o = atom_gettype(entries + i) == A_OBJ ? static_cast<t_object *>(atom_getobj(entries + i)) : nullptr;
        if (!o || object_classname(o) != sym("dictionary"))
            continue;
        kro_int n = 0;
        t_atom *c = nullptr;
        if (dictionary_getatoms(reinterpret_cast<t_dictionary *>(o), sym("color"), &n, &c) != 0 || n < 4 || !c)
            continue;
        // Rounding through float gives the precision swatches_write stores, so a colour read and
        // written again keeps its value.
        bank().palette[i] = {double(float(atom_getfloat(c))), double(float(atom_getfloat(c + 1))),
                             double(float(atom_getfloat(c + 2))), double(float(atom_getfloat(c + 3)))};
    }
    object_free(d);
    return 0;
}

kro_int swatches_write(const char *name, int16_t path)
{
    t_dictionary *d = dictionary_new();
    if (!d)
        return 0;
    // All swatches are written, changed or not, because swatches_read finds each one by its place
    // in the array.
    t_atom entries[SWATCHES_COUNT];
    for (int i = 0; i < SWATCHES_COUNT; i++) {
        const t_jrgba &p = bank().palette[i];
        t_atom c[4];
        atom_setfloat(c, float(p.red));
        atom_setfloat(c + 1, float(p.green));
        atom_setfloat(c + 2, float(p.blue));
        atom_setfloat(c + 3, float(p.alpha));
        t_dictionary *entry = dictionary_new();
        dictionary_appendatoms(entry, sym("color"), 4, c);
        atom_setobj(entries + i, entry);
    }
    dictionary_appendatoms(d, sym("swatches"), SWATCHES_COUNT, entries);  // the dictionary frees the entries
    dictionary_write(d, name, path);
    object_free(d);
    return 0;
}

void swatches_shutdown(void)
{
    if (!bank().dirty)
        return;
    // Saved under the name swatches_init tries first, so the next start prefers this file even if
    // the colours came from the fallback.
    int16_t path = 0;
    if (preferences_path(nullptr, 1, &path) == 0)
        swatches_write("swatches.kroswatches", path);
}
