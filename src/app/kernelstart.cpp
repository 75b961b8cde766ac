// kernelstart.cpp - the kernel's own start-up steps for programs that use the
// kernel without the application: the up-calls are filled first, then the
// ground floor starts (kernel/groundstart.h), then the object creator and the
// operator classes.
#include "app/kernelstart.h"

#include "app/uphooks.h"
#include "kernel/groundstart.h"
#include "kro/builtins.h"
#include "objects/operators.h"
#include "objects/builtins_internal.h"

void kro_startup_kernel(void)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    kro_install_uphooks();
    kro_startup_ground();
    m_obj_init();
    obj2_init();
}
