// resfile.h - the current resource file.
//
// Linux has no resource forks: the only resource files are the ones the
// collective reader opens itself, so the file current at start-up is 0.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// The reference number of the current resource file (0: none).
int16_t res_curresfile(void);

KRO_EXTERN_C_END
