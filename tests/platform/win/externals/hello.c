/* hello.c - a test external: its main posts a line through the program's
 * exported post, and it says so when it is unloaded. */
#include <stdio.h>
#include <windows.h>

#include "kro.h"

int main(void *module)
{
    char text[64];
    sprintf(text, "hello from %s", module ? "a library" : "nowhere");
    post("%s", text);
    return 0;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH)
        post("hello unloaded");
    return TRUE;
}
