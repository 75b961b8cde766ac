// fontmap.cpp - the font map (kro/fontmap.h): font names of old patcher
// files renamed when they are read.
//
// Invariant: the load map holds at most one entry per font name; the save
// map holds every entry appended, in order. Main thread.
#include "kro/fontmap.h"

#include <utility>
#include <vector>

#include "kro/symbol.h"
#include "settings/fontmap_internal.h"

namespace {

using FontMap = std::vector<std::pair<t_symbol *, t_symbol *>>;  // (name, replacement)

FontMap s_fontmap_load;  // consulted when old patchers are read; main thread
FontMap s_fontmap_save;  // read by nothing that writes; main thread

t_symbol *lookup(const FontMap &map, t_symbol *name, char *mapped)
{
    for (const auto &[from, to] : map) {
        if (from == name) {
            if (mapped)
                *mapped = 1;
            return to;
        }
    }
    if (mapped)
        *mapped = 0;
    return name;
}

}  // namespace

void fontmap_init(void)
{
    s_fontmap_load.clear();
    s_fontmap_save.clear();
}

void fontmap_add(void *, t_symbol *name, t_symbol *replacement)
{
    if (!name || !replacement)
        return;
    for (auto &entry : s_fontmap_load) {
        if (entry.first == name) {
            entry.second = replacement;
            return;
        }
    }
    s_fontmap_load.emplace_back(name, replacement);
}

void fontmap_addgeneric(void *x, t_symbol *name, t_symbol *replacement) { fontmap_add(x, name, replacement); }

void fontmap_addsave(void *, t_symbol *name, t_symbol *replacement)
{
    if (name && replacement)
        s_fontmap_save.emplace_back(name, replacement);
}

void fontmap_addsavegeneric(void *x, t_symbol *name, t_symbol *replacement) { fontmap_addsave(x, name, replacement); }

t_symbol *fontmap_getmapping(t_symbol *name, char *mapped) { return lookup(s_fontmap_load, name, mapped); }

t_symbol *fontmap_getsavemapping(t_symbol *name, char *mapped) { return lookup(s_fontmap_save, name, mapped); }
