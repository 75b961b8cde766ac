/* nomain.c - a test external without an entry point; it says when it is
 * unloaded. */
#include <windows.h>

#include "kro.h"

int nomain_helper(void) { return 1; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH)
        post("nomain unloaded");
    return TRUE;
}
