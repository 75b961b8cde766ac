// krobject.h - the start-up step that makes the registry object bound to "#N".
#pragma once

#include "kro/kro_types.h"
#include "kro/object.h"

KRO_EXTERN_C_BEGIN

// Start-up step (main thread, once; later calls do nothing): builds the
// built-in class registry "#N" (c_qnew, kro/builtins.h) through obj_new,
// keeps the header of one instance as the registry object g_kro_qnewobj for
// the life of the process, frees the instance and binds the symbol "#N" to
// the registry object, then makes the "kro" object (krocontrol_init). It
// also points the symbol "g_kro_newest" at the
// variable g_kro_newest and makes the class of connection records. Runs
// before the operator classes are built.
void m_obj_init(void);

// Builds the built-in box class whose class variable is *location, as the
// first box_obj_new would, without making an instance: 1 when the class
// exists afterwards, 0 when it could not be installed. Main thread.
kro_int box_class_install(t_messlist **location, method setupfn);

KRO_EXTERN_C_END
