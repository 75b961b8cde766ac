// referenceclasses.h - the reference room's steps of the patcher library's class
// set-up (kernel/classsteps.h): the web view box, the documentation window and the text editor window.
#pragma once

#include "kernel/classsteps.h"

extern const t_classsteps reference_classsteps;
