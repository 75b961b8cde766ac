// rcdata.h - RCDATA resources of a module on Windows, read by the window
// rooms' module resources (guiprim_moduleresource). Any thread.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* The bytes of the RCDATA resource name of module (null module: none):
 * 0 and bytes/size, -1 when there is none or it is empty. */
kro_int sysres_rcdata(const void *module, const char *name, const void **bytes, kro_int *size);

KRO_EXTERN_C_END
