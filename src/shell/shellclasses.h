// shellclasses.h - the shell room's steps of the patcher library's class
// set-up (kernel/classsteps.h): the window object, the console window and the table view.
#pragma once

#include "kernel/classsteps.h"

extern const t_classsteps shell_classsteps;
