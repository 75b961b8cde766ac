/* nomain.c - a test external without an entry point; it says when it is
 * unloaded, and whether "hello.qze" is still loaded then. */
#include <windows.h>

#include "kro.h"

int nomain_helper(void) { return 1; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH)
        post(GetModuleHandleA("hello.qze") ? "nomain unloaded before hello" : "nomain unloaded");
    return TRUE;
}
