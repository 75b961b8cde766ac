// commonsyms_internal.h - the calls of kro/commonsyms.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/commonsyms.h"

KRO_EXTERN_C_BEGIN

/*
 * Makes the table when it does not exist yet: allocates it (sysmem_newptr),
 * stores 500 in word 0 and interns the 1,454 texts in slot order. A second
 * call does nothing. On failure the table stays null and an error is posted.
 */
void common_symbols_init(void);

/* Internal (mess_free only): frees the table and sets _common_symbols to null. */
void common_symbols_free(void);

KRO_EXTERN_C_END
