// debugger.cpp - the system says whether a debugger is attached.
#include "platform/debugger.h"

#include <windows.h>

void sysprim_debugbreak(void)
{
    if (IsDebuggerPresent())
        DebugBreak();
}
