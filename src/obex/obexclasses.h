// obexclasses.h - the obex room's steps of the patcher library's class
// set-up (kernel/classsteps.h): the JSON reader and writer classes and the index map.
#pragma once

#include "kernel/classsteps.h"

extern const t_classsteps obex_classsteps;
