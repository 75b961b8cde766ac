// workorigin.cpp - the origin of the work running on each thread.
#include "kernel/workorigin.h"

#include <atomic>

namespace {

std::atomic<const t_workorigin *(*)(void)> s_workorigin_outside{nullptr};

}  // namespace

const t_workorigin *workorigin_setloading(const t_workorigin *origin)
{
    const t_workorigin *was = workorigin_thread::loading;
    workorigin_thread::loading = origin;
    return was;
}

void workorigin_sethook(const t_workorigin *(*outside)(void)) { s_workorigin_outside.store(outside); }

const t_workorigin *workorigin_outside(void)
{
    auto outside = s_workorigin_outside.load();
    return outside ? outside() : nullptr;
}
