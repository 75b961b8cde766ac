// krobject.h - the start-up step that makes the object creator.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Start-up step (main thread, once; later calls do nothing): describes the
// class "#N" through the classic interface, keeps the header of one instance
// as the object creator g_kro_qnewobj for the life of the process and binds
// the symbol "#N" to it. The creator's methods (one per built-in class name)
// are added by the built-in objects' set-up of that class.
void m_obj_init(void);

KRO_EXTERN_C_END
