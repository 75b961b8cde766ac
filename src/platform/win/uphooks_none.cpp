// uphooks_none.cpp - the table of up-calls (kernel/uphooks.h) for programs
// of the rooms without a display alone: every call answers nothing.
#include "kernel/uphooks.h"

extern const t_kro_uphooks kro_uphooks = {};
