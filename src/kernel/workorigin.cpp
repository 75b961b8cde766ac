// workorigin.cpp - the origin of the work running on each thread.
#include "kernel/workorigin.h"

#include "kernel/workgatehooks.h"

const t_workorigin *workorigin_setloading(const t_workorigin *origin)
{
    const t_workorigin *was = workorigin_thread::loading;
    workorigin_thread::loading = origin;
    return was;
}

const t_workorigin *workorigin_outside(void) { return kro_upcall(kro_workgatehooks.outside); }
