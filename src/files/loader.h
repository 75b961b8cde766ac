// loader.h - loading externals and documents.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Loads the external file and runs its entry point, which registers its
// classes: 0 on success, else a non-zero status after the loader's own
// console lines. Loading externals is not built yet: always -1.
int16_t external_load(const char *filename, int16_t path, t_symbol *objectname);

KRO_EXTERN_C_END
