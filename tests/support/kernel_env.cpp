// kernel_env.cpp - kernel set-up shared by the test programs.
#include "support/kernel_env.h"

#include "kernel/krobject.h"
#include "kro/class.h"
#include "kro/critical.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/systhread.h"

void kro_test_kernel_init()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Kernel start-up steps, in start-up order (each module adds its own).
    systhread_init();
    critical_new(&g_timer_critical);
    critical_new(&g_clock_critical);
    mess_init();
    utils_init();
    obex_init();
    m_obj_init();
}

std::string kro_fixture_path(const char *name)
{
    return std::string(KRO_FIXTURES_DIR) + "/" + name;
}
