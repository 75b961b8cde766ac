/* needsdll.c - a test external that imports a function from "absent.dll",
 * a library built into a folder of its own that the system does not search:
 * loading it fails for the missing library (error 126). */
#include "kro.h"

__declspec(dllimport) int absent_function(void);

KRO_EXT_MAIN(bundle)
{
    (void)bundle;
    return absent_function();
}
