// workorigin.cpp - the origin of the work running on each thread.
#include "kernel/workorigin.h"

#include <atomic>

#include "kro/console.h"

namespace {

std::atomic<const t_workorigin *(*)(void)> s_workorigin_outside{nullptr};
std::atomic<bool (*)(const char *, const char *, const char *)> s_workorigin_refuser{nullptr};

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

void workorigin_setrefuser(bool (*refuses)(const char *who, const char *what, const char *done))
{
    s_workorigin_refuser.store(refuses);
}

bool workorigin_refuses(const char *who, const char *what, const char *done)
{
    if (!workorigin_current())
        return false;
    if (auto refuses = s_workorigin_refuser.load())
        return refuses(who, what, done);
    error("%s: %s: not %s during a document's automatic work", who ? who : "", what ? what : "", done);
    return true;
}
