// attr_internal.h - what the attribute modules (attr.cpp, attraccess.cpp)
// and the kernel's dispatch share beyond kro/attr.h.
//
// Everything here is internal: not part of the C interface.
#pragma once

#include "kro/attr.h"

// The object an object box holds (the patcher room's hook of objmethod.h),
// or null when box is no object box, no hook is installed or the box holds
// nothing but itself. Not owned. Defined in objmethod.cpp beside the hook.
t_object *object_method_boxobject(t_object *box);

// The accessor that reading ("get", get true) or writing attr goes through:
// its answer to "getmethod", so an installed filter is always in the path.
// Null when attr is null or has none.
method attr_accessor(t_object *attr, bool get);
