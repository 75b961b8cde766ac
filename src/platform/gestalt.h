// gestalt.h - a process-wide table of selector/value pairs.
//
// Stands in for the Mac's system-wide selector registry: start-up registers
// the selector 'kro2' to say that the application is running. On Linux no
// other program can read the table; code in this process can.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Registers or replaces the value of a four-character selector. Any thread.
kro_int gestalt_register(uint32_t selector, kro_word value);
// Reads a selector's value into *value; 0 when found, -1 when not registered.
kro_int gestalt_get(uint32_t selector, kro_word *value);

KRO_EXTERN_C_END
