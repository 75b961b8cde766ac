// fileformat.cpp - file kinds by suffix and object-file names.
//
// Only the external suffix is known so far; the registered suffix table and
// the object-file name table replace the fixed entries below.
#include "kro/fileformat.h"

#include <cstring>
#include <strings.h>

#include "kro/strings.h"
#include "kro/symbol.h"

namespace {

struct Suffix {
    const char *suffix;  // with its leading dot
    t_fourcc type;
};

const Suffix kSuffixes[] = {
    {".qzo", KRO_FOURCC('i', 'L', 'a', 'X')},
};

}  // namespace

static bool type_wanted(t_fourcc type, const t_fourcc *types, int16_t count)
{
    for (int16_t i = 0; types && i < count; i++)
        if (types[i] == type)
            return true;
    return false;
}

void fileformat_stripsuffix(char *name, const t_fourcc *types, int16_t count)
{
    if (!name)
        return;
    char *dot = std::strrchr(name, '.');
    if (!dot || dot == name)
        return;
    for (const Suffix &s : kSuffixes) {
        if (strcasecmp(dot, s.suffix) == 0 && type_wanted(s.type, types, count)) {
            *dot = 0;
            return;
        }
    }
}

kro_int nametab_filename(char *out, t_symbol *objectname)
{
    if (out && objectname)
        strncpy_zero(out, objectname->s_name, 512);
    return 0;
}

kro_int nametab_objectname(const char *filename, t_symbol **out)
{
    if (!out)
        return 0;
    char base[512];
    strncpy_zero(base, filename ? filename : "", sizeof base);
    const t_fourcc types[] = {KRO_FOURCC('?', '?', '?', '?'), KRO_FOURCC('i', 'L', 'a', 'F'),
                              KRO_FOURCC('k', 'r', 'o', 'b'), KRO_FOURCC('T', 'E', 'X', 'T'),
                              KRO_FOURCC('i', 'L', 'a', 'X')};
    fileformat_stripsuffix(base, types, 5);
    *out = gensym(base);
    return 0;
}

kro_int nametab_makealiases(t_symbol *filename)
{
    return 0;
}
