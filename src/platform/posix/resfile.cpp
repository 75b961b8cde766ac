// resfile.cpp - the current resource file on Linux: always none.
#include "platform/resfile.h"

int16_t res_curresfile(void)
{
    return 0;
}
