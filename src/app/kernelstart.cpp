// kernelstart.cpp - the kernel's own start-up steps, in the order of the
// application's start-up (app/startup.cpp), for programs that use the kernel
// without the application: the up-calls are filled first, then the kernel,
// the object creator and the operator classes start.
#include "app/kernelstart.h"

#include "app/uphooks.h"

#include "kro/builtins.h"
#include "kro/charset.h"
#include "kro/class.h"
#include "kro/critical.h"
#include "kro/fileformat.h"
#include "kro/proxy.h"
#include "kro/qelem.h"
#include "kro/sched.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/systhread.h"
#include "kro/xmltree.h"
#include "objects/operators.h"

void kro_startup_kernel(void)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    kro_install_uphooks();
    systhread_init();
    critical_new(&g_timer_critical);
    critical_new(&g_clock_critical);
    mess_init();
    utils_init();
    obex_init();
    m_obj_init();
    obj2_init();
    fileformat_init();
    proxy_init();
    sched_init();
    charset_init();
    xmltree_init();
    defer_init();
}
