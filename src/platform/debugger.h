// debugger.h - stopping in an attached debugger.
#pragma once

// Stops in the debugger when one is attached to the process; otherwise
// nothing happens.
void sysprim_debugbreak(void);
