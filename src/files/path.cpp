// path.cpp - the search path. Not built yet: no file is ever found.
#include "kro/path.h"

int16_t locatefile_extended(char *name, int16_t *outvol, t_fourcc *outtype, const t_fourcc *types,
                            int16_t count)
{
    return 1;
}
