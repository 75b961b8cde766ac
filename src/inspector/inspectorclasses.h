// inspectorclasses.h - the inspector room's steps of the patcher library's class
// set-up (kernel/classsteps.h): the table test, inspector and watchpoint classes.
#pragma once

#include "kernel/classsteps.h"

extern const t_classsteps inspector_classsteps;
