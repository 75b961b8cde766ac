// spawn.cpp - self-repeating tasks on the main thread (class "_spawn").
//
// A task owns its atom copy, its queue element and its clock, whose function
// queues the element again. Invariant: the task is freed only from its own
// element's run (killed, target gone, no function or a negative result), so
// no clock or element of a freed task is ever left queued.
#include "kro/spawn.h"

#include <cstring>
#include <mutex>

#include "kro/classic.h"
#include "kro/clock.h"
#include "kro/objnew.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/classic_internal.h"
#include "kernel/clock_internal.h"

using kro_native::fn_cast;

struct _spawn {
    t_object sp_ob;       // header (no inlets, no outlets)
    t_object *sp_target;  // the object handed to the function, or null; not owned
    void *sp_arg;         // the argument handed to both functions; not owned
    method sp_fn;         // the task, or null
    method sp_freefn;     // called when the task ends, or null
    int16_t sp_argc;      // atoms in sp_argv
    t_atom *sp_argv;      // copy of the atoms, or null; owned
    t_qelem *sp_qelem;    // runs the task; owned
    int16_t sp_front;     // 1: queued at the head of the queue, else at its tail
    int16_t sp_killed;    // 1 once spawn_kill was called
    kro_int sp_result;    // the function's last result (0 before the first run)
    t_clock *sp_clock;    // queues sp_qelem after a delay; owned
};

// How the functions are called: the count travels as a full word, right for
// a callee that declares it short, int or long.
using spawn_fn = kro_word (*)(void *target, void *arg, kro_word ac, t_atom *av);
using spawn_freefn = void (*)(t_spawn *x, void *arg, kro_word ac, t_atom *av);

// The class "_spawn" (its method list), made once; never freed.
static t_messlist *s_spawn_messlist = nullptr;
static std::once_flag s_spawn_class;

static void spawn_free(t_spawn *x)
{
    qelem_free(x->sp_qelem);
    x->sp_qelem = nullptr;
    clock_free(x->sp_clock);
    x->sp_clock = nullptr;
    if (x->sp_freefn)
        fn_cast<spawn_freefn>(x->sp_freefn)(x, x->sp_arg, x->sp_argc, x->sp_argv);
    sysmem_freeptr(x->sp_argv);
    x->sp_argv = nullptr;
}

static void make_spawn_class()
{
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(gensym("_spawn"), fn_cast<method>(&spawn_free), sizeof(t_spawn), 0, 1);
    c_install(&s_spawn_messlist);
}

static void spawn_queue(t_spawn *x)
{
    if (x->sp_front)
        qelem_front(x->sp_qelem);
    else
        qelem_set(x->sp_qelem);
}

// The element's run: the task, then its next run or its end.
static void spawn_run(t_spawn *x)
{
    t_object *target = x->sp_target;
    bool live = !target || target->o_magic == OBJ_MAGIC;
    if (x->sp_killed || !live || !x->sp_fn) {
        freeobject(&x->sp_ob);
        return;
    }
    auto result = static_cast<kro_int>(fn_cast<spawn_fn>(x->sp_fn)(target, x->sp_arg, x->sp_argc, x->sp_argv));
    if (result < 0 || x->sp_killed) {
        freeobject(&x->sp_ob);
        return;
    }
    x->sp_result = result;
    if (result > 0)
        clock_delay(x->sp_clock, result);
    else
        spawn_queue(x);
}

static void spawn_tick(t_spawn *x) { spawn_queue(x); }

t_spawn *spawn_new(void *object, method fn, method freefn, void *arg, int16_t ac, t_atom *av, int16_t front)
{
    std::call_once(s_spawn_class, make_spawn_class);
    auto *x = static_cast<t_spawn *>(c_newobject(s_spawn_messlist));
    if (!x)
        return nullptr;
    x->sp_target = static_cast<t_object *>(object);
    x->sp_arg = arg;
    x->sp_fn = fn;
    x->sp_front = front ? 1 : 0;
    if (ac > 0 && av) {
        x->sp_argv = static_cast<t_atom *>(sysmem_newptr(ac * kro_int(sizeof(t_atom))));
        if (x->sp_argv) {
            std::memcpy(x->sp_argv, av, size_t(ac) * sizeof(t_atom));
            x->sp_argc = ac;
        }
    }
    x->sp_qelem = qelem_new(x, fn_cast<method>(&spawn_run));
    x->sp_clock = clock_new(x, fn_cast<method>(&spawn_tick));
    if (!x->sp_qelem || !x->sp_clock || (ac > 0 && av && !x->sp_argv)) {
        freeobject(&x->sp_ob);  // the free function is not set yet: not called
        return nullptr;
    }
    x->sp_freefn = freefn;
    spawn_queue(x);
    return x;
}

void spawn_kill(t_spawn *x)
{
    if (x)
        x->sp_killed = 1;
}
