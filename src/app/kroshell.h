// kroshell.h - the "kro" object's messages that the application's shell
// carries out (kroshell.cpp): one family of the class.
#pragma once

#include "kernel/krocontrol_internal.h"

extern const KroMethod kroshell_methods[];
