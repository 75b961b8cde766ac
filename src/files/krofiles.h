// krofiles.h - the "kro" object's file and path messages (krofiles.cpp): one
// family of the class, added by the application before the class is built.
#pragma once

#include "kernel/krocontrol_internal.h"

extern const KroMethod krofiles_methods[];
