// sysqelem.cpp - the paced system queue: elements of the class "sysqelem"
// that any thread sets and the idle tick runs at most 10 at a time, at most
// once per flush interval.
//
// Invariant (under s_sysqelem_critical): an element is in s_sysqelem_list,
// once, exactly while its queued flag is set. The queued test and the append
// are one step, and so are the search and the removal; the region is never
// held while an element's function runs.
//
// Like every queue element, an element runs under the origin of the work that
// set it (kernel/workorigin.h): a document's work stays its own here too.
#include "kro/sysqelem.h"
#include "obex/sysqelem_internal.h"

#include <algorithm>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/critical.h"
#include "kro/linklist.h"
#include "kro/objnew.h"
#include "kro/systimer.h"
#include "obex/classregistry.h"
#include "kernel/tick_internal.h"
#include "kernel/workorigin.h"

// An element of the paced queue.
struct _sysqelem {
    t_object q_ob;        // header
    void *q_unused1;      // stored at creation, not used
    void *q_unused2;      // stored at creation, not used
    method q_fn;          // called as fn(arg, element) when the element runs (main thread)
    void *q_arg;          // handed to q_fn; not owned
    char q_queued;        // 1 exactly while in s_sysqelem_list (s_sysqelem_critical)
    const t_workorigin *q_origin;  // of the work that set it, run under it (s_sysqelem_critical)
};

double g_kro_flushrate = 33.333333;

static t_class *s_sysqelem_class = nullptr;         // made once at start-up; never freed
static t_linklist *s_sysqelem_list = nullptr;       // queued elements in set order (references); never freed
static t_critical s_sysqelem_critical = nullptr;    // guards the list and the queued flags
static double s_sysqelem_lastrun = 0;               // real clock (ms) at the end of the last run; main thread

static constexpr kro_int kRunLimit = 10;  // elements per run at most

using sysqelem_fn = void (*)(void *arg, t_sysqelem *element);

namespace {

struct SysqelemMethodRow {
    const char *name;  // selector
    method fn;         // called with native words
};

const SysqelemMethodRow kSysqelemMethods[] = {
    {"set", fn_cast<method>(&sysqelem_set)},
    {"unset", fn_cast<method>(&sysqelem_unset)},
};

}  // namespace

void sysqelem_initclass(void)
{
    if (s_sysqelem_class)
        return;
    t_class *c = class_new("sysqelem", fn_cast<method>(&sysqelem_new), fn_cast<method>(&sysqelem_unset),
                           sizeof(t_sysqelem), nullptr, A_CANT, 0);
    if (!c)
        return;
    for (const SysqelemMethodRow &row : kSysqelemMethods)
        class_addmethod(c, row.fn, row.name, A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_sysqelem_list = linklist_new();
    linklist_flags(s_sysqelem_list, LINKLIST_FLAG_REFERENCE);
    critical_new(&s_sysqelem_critical);
    s_sysqelem_class = c;
}

t_sysqelem *sysqelem_new(void *arg, method fn, void *p1, void *p2)
{
    auto *x = static_cast<t_sysqelem *>(object_alloc(s_sysqelem_class));
    if (!x)
        return nullptr;
    x->q_unused1 = p1;
    x->q_unused2 = p2;
    x->q_fn = fn;
    x->q_arg = arg;
    x->q_queued = 0;
    x->q_origin = nullptr;
    return x;
}

void sysqelem_set(t_sysqelem *x)
{
    if (!x || !s_sysqelem_list)
        return;
    const t_workorigin *origin = workorigin_current();
    critical_enter(s_sysqelem_critical);
    if (!x->q_queued) {
        x->q_queued = 1;
        linklist_append(s_sysqelem_list, x);
    } else if (!origin) {
        origin = x->q_origin;  // queued already: a document's work asking too keeps it that
    }
    x->q_origin = origin;
    critical_exit(s_sysqelem_critical);
    tick_wake();  // the tick that runs it may be asleep
}

kro_int sysqelem_unset(t_sysqelem *x)
{
    if (!x || !s_sysqelem_list)
        return -1;
    critical_enter(s_sysqelem_critical);
    // The flag tells membership: an element that is not queued is not
    // looked for in the queue (every patcher freed unsets its element).
    kro_int index = x->q_queued ? linklist_objptr2index(s_sysqelem_list, x) : -1;
    if (index >= 0) {
        linklist_chuckindex(s_sysqelem_list, index);
        x->q_queued = 0;
    }
    critical_exit(s_sysqelem_critical);
    return index >= 0 ? 0 : -1;
}

// Takes the head element out of the queue, with the origin it runs under;
// null when the queue is empty.
static t_sysqelem *take_head(const t_workorigin **origin)
{
    critical_enter(s_sysqelem_critical);
    auto *x = static_cast<t_sysqelem *>(linklist_getindex(s_sysqelem_list, 0));
    if (x) {
        linklist_chuckindex(s_sysqelem_list, 0);
        x->q_queued = 0;
        *origin = x->q_origin;
    }
    critical_exit(s_sysqelem_critical);
    return x;
}

double sysqelem_wait(void)
{
    if (!s_sysqelem_list)
        return -1;
    critical_enter(s_sysqelem_critical);
    const bool empty = linklist_getsize(s_sysqelem_list) == 0;
    critical_exit(s_sysqelem_critical);
    if (empty)
        return -1;
    // The run needs more than the flush interval since the last one.
    const double left = s_sysqelem_lastrun + g_kro_flushrate - systimer_gettime();
    return left >= 0 ? left + 0.001 : 0;
}

void sysqelem_dequeue(void)
{
    if (!s_sysqelem_list || systimer_gettime() - s_sysqelem_lastrun <= g_kro_flushrate)
        return;
    // Only elements queued before the run: one that sets itself again waits.
    kro_int n = std::min(kRunLimit, linklist_getsize(s_sysqelem_list));
    for (kro_int i = 0; i < n; i++) {
        const t_workorigin *origin = nullptr;
        t_sysqelem *x = take_head(&origin);
        if (!x)
            break;
        // The function may set the element again or free it: x is not read after.
        if (x->q_fn) {
            WorkOriginScope scope(origin);
            fn_cast<sysqelem_fn>(x->q_fn)(x->q_arg, x);
        }
    }
    s_sysqelem_lastrun = systimer_gettime();
}
