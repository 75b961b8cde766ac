// workorigin.cpp - the origin of the work running on each thread.
#include "kernel/workorigin.h"

#include <atomic>

#include "kernel/sysexception_internal.h"

namespace {

std::atomic<const t_workorigin *(*)(void)> s_workorigin_hook{nullptr};
thread_local const t_workorigin *t_workorigin_now = nullptr;  // of the clock or element running

}  // namespace

const t_workorigin *workorigin_current(void)
{
    if (auto hook = s_workorigin_hook.load(std::memory_order_relaxed))
        if (const t_workorigin *loading = hook())
            return loading;
    return sysexception_inuserevent() ? nullptr : t_workorigin_now;
}

void workorigin_sethook(const t_workorigin *(*now)(void)) { s_workorigin_hook.store(now); }

WorkOriginScope::WorkOriginScope(const t_workorigin *origin) : saved_(t_workorigin_now)
{
    t_workorigin_now = origin;
}

WorkOriginScope::~WorkOriginScope() { t_workorigin_now = saved_; }
