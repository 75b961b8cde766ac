// groundstart.cpp - the ground floor's start-up steps, in the order the
// application's start-up (app/startup.cpp) runs them.
#include "kernel/groundstart.h"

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
#include "kernel/fileformat_internal.h"
#include "kernel/sched_internal.h"
#include "obex/class_internal.h"
#include "platform/systhread_internal.h"
#include "obex/charset_internal.h"
#include "kernel/qelem_internal.h"
#include "kernel/symbol_internal.h"
#include "kernel/sysmem_internal.h"
#include "kernel/proxy_internal.h"

// Brings up the kernel's base services in one fixed sequence, from threads and critical regions
// through symbols, classes and the scheduler to deferred calls. The static flag is set before the
// first step, so a later call, or one made from inside a step, returns at once instead of
// initialising anything twice.
void kro_startup_ground(void)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    systhread_init();
    critical_new(&g_timer_critical);
    critical_new(&g_clock_critical);
    mess_init();
    utils_init();
    obex_init();
    fileformat_init();
    proxy_init();
    sched_init();
    charset_init();
    xmltree_init();
    defer_init();
}
