// loader.cpp - loading externals and documents. Not built yet.
#include "files/loader.h"

int16_t external_load(const char *filename, int16_t path, t_symbol *objectname)
{
    return -1;
}
