// patcherclasses.h - the patcher room's steps of the patcher library's class
// set-up (kernel/classsteps.h): the patcher, its boxes, cords, controller, undo and drag classes, and the ".json" file format.
#pragma once

#include "kernel/classsteps.h"

extern const t_classsteps patcher_classsteps;
