// external_standin.cpp - the Windows test programs' stand-in for the external
// loader (src/files/external.cpp) while it does not build for Windows: no
// external loads. Linked only while that file is left out of the Windows core.
#include "kro/external.h"

int16_t external_load(const char *name, int16_t path, t_symbol *objectname) { return -1; }

int16_t external_bundleload(t_handle memory, const char *name, const char *classname, int16_t path) { return -1; }

t_symbol *external_fragload(t_handle memory, const char *name, const char *classname, int16_t path,
                            kro_int findmember)
{
    return nullptr;
}

void *auxtable_search(kro_int *found, t_symbol *s, kro_int ac, t_atom *av)
{
    if (found)
        *found = 0;
    return nullptr;
}

void *auxtable_checkname(const char *filename, kro_int ac, t_atom *av) { return nullptr; }
