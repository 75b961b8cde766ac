// kernelstart.h - the kernel's own start-up, for programs that use the
// kernel without the application (tests, benchmarks, tools). The
// application's full order is app/startup.h, which includes this.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Runs the kernel's own start-up steps, in start-up order, once: the
// up-calls of the rooms above (app/uphooks.h), threads,
// critical regions, symbols, heaps, the object kernel, the object creator,
// proxies, the scheduler (not running) and deferred calls. Main thread.
void kro_startup_kernel(void);

KRO_EXTERN_C_END
