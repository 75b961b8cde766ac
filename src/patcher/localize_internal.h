// localize_internal.h - the calls of kro/localize.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/localize.h"

KRO_EXTERN_C_BEGIN

/* Makes the class table and reads "kroelements.json" from the "interfaces"
 * folder when that folder is in the search path; nothing otherwise. */
void localize_init(void);
/* Reads a localization file found in path (name cut to 511 bytes): -1 when it
 * does not exist there, else localize_interface_fromjsonfile's result. */
kro_int localize_interface_fromfile(const char *name, int16_t path);
/* Reads the JSON file and adds every class entry of its "kroelements" array.
 * A file that cannot be read or parsed adds nothing. Returns 0. */
kro_int localize_interface_fromjsonfile(const char *name, int16_t path);
/* Adds one class entry ({"class", "elements"}); an entry without "class" is
 * skipped. */
void localize_class_fromdictionary(struct _dictionary *d);

KRO_EXTERN_C_END
