// groundstart.h - the ground floor's own start-up steps, for programs made of
// the lower rooms alone (tests, tools): threads, critical regions, symbols,
// heaps, the class registry, file kinds, proxies, the scheduler (not
// running), text encodings, the XML tree classes and deferred calls.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Runs those steps once, in the application's start-up order; later calls do
// nothing. The rooms above the ground floor start their own parts after it
// (the object creator and the operator classes: app/kernelstart.h). Main
// thread.
void kro_startup_ground(void);

KRO_EXTERN_C_END
