// debugger.cpp - an attached debugger shows as a non-zero TracerPid in
// /proc/self/status; SIGTRAP stops in it.
#include "platform/debugger.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

static bool debugger_attached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0)
            return std::atoi(line.c_str() + 10) != 0;
    return false;
}

void sysprim_debugbreak(void)
{
    if (debugger_attached())
        std::raise(SIGTRAP);
}
