// drive.h - what the message-path benchmarks share: a counting receiver, the
// plain hop (an outlet wired straight to one receiver), and the two ways of
// running a drive loop (one drive per timed iteration, or a long run counted
// by callgrind).
//
// A drive loop is a noinline function loop(drive, n) that sends n messages
// into the outlet drive: int_drives for the int paths; a file that sends other
// values keeps its own. The receiver's class is made once, on first use, after
// the kernel has started.
#pragma once

#include <benchmark/benchmark.h>

#include "app/startup.h"
#include "callgrind.h"
#include "kro/class.h"
#include "kro/object.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kernel/outlet_internal.h"

namespace kro_bench {

using t_drive_loop = void (*)(t_outlet *drive, long n);

// A receiver that counts the ints, floats and bangs reaching it.
struct t_counter {
    t_object ob;   // full header
    long count;    // messages received
    double last;   // the last float received
};

inline void *counter_bang(t_counter *x)
{
    x->count++;
    return nullptr;
}

inline void *counter_int(t_counter *x, kro_int) { return counter_bang(x); }

inline void *counter_float(t_counter *x, double f)
{
    x->last = f;
    return counter_bang(x);
}

// A new counting receiver; never freed (the benchmarks keep their set-ups).
inline t_object *counter_new()
{
    using kro_native::as_method;
    static t_class *const c = [] {
        t_class *k = class_new("benchcounter", nullptr, nullptr, sizeof(t_counter), nullptr, 0);
        class_addmethod(k, as_method(counter_int), "int", A_LONG, 0);
        class_addmethod(k, as_method(counter_float), "float", A_FLOAT, 0);
        class_addmethod(k, as_method(counter_bang), "bang", 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

// The int outlet (no owner) driving one counter directly: the plain
// outlet-to-inlet hop on the typed path. Made once, with the kernel.
inline t_outlet *plain_drive()
{
    static t_outlet *const drive = [] {
        kro_startup_kernel();
        t_outlet *d = c_outlet_new(nullptr, gensym("int"));
        outlet_add(d, counter_new());
        return d;
    }();
    return drive;
}

// n drives with the ints 0, 1, 2, ... (the drive loop of the int paths).
__attribute__((noinline)) inline void int_drives(t_outlet *drive, long n)
{
    for (long i = 0; i < n; ++i)
        outlet_int(drive, kro_int(i));
}

// Reports under name the time per item, items per drive (deliveries, hops).
inline void time_per_item(benchmark::State &state, const char *name, double items)
{
    state.counters[name] = benchmark::Counter(double(state.iterations()) * items,
                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One drive per timed iteration.
inline void timed_drives(benchmark::State &state, t_drive_loop loop, t_outlet *drive)
{
    for (auto _ : state)
        loop(drive, 1);
}

// Per iteration, n drives with callgrind's instrumentation switched on around
// the loop only (run with `valgrind --tool=callgrind --instr-atstart=no`).
inline void callgrind_drives(benchmark::State &state, t_drive_loop loop, t_outlet *drive, long n)
{
    for (auto _ : state) {
        CALLGRIND_START_INSTRUMENTATION;
        loop(drive, n);
        CALLGRIND_STOP_INSTRUMENTATION;
    }
}

}  // namespace kro_bench
