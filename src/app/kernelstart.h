// kernelstart.h - the kernel's own start-up, for programs that use the
// kernel without the application (tests, benchmarks, tools). The
// application's full order is app/startup.h, which includes this.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Runs the kernel's own start-up steps once: the up-calls of the rooms above
// (app/uphooks.h), the ground floor's steps (kernel/groundstart.h: threads,
// critical regions, symbols, heaps, the object kernel, proxies, the
// scheduler, not running, and deferred calls), then the object creator and
// the operator classes. Main thread.
void kro_startup_kernel(void);

KRO_EXTERN_C_END
