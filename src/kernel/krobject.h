// krobject.h - building a built-in box class ahead of its first box. The
// registry object bound to "#N" is made by m_obj_init (kro/builtins.h).
#pragma once

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

// Builds the built-in box class whose class variable is *location, as the
// first box_obj_new would, without making an instance: 1 when the class
// exists afterwards, 0 when it could not be installed. Main thread.
kro_int box_class_install(t_messlist **location, method setupfn);

KRO_EXTERN_C_END
