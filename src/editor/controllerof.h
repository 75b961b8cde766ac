// controllerof.h - the patcher controller behind the t_object pointer that
// the editing commands get.
#pragma once

#include "kro/jpatchercontroller.h"

inline t_jpatchercontroller *controller_of(t_object *c) { return reinterpret_cast<t_jpatchercontroller *>(c); }
