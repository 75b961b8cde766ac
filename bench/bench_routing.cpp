// bench_routing.cpp - the cost of routing one message through "route" with
// ten cases, beside the plain outlet-to-inlet hop.
//
// A "route 1 2 ... 10" made through the registry has each of its eleven
// outlets connected to a counting receiver; an int outlet without owner
// drives it with 1, 2, ... 10 in turn, so every message matches one case and
// leaves its outlet as a bang (one delivered message per drive: the hop into
// route, the walk over the ten cases, the hop out). The plain hop drives the
// receiver directly through the same kind of outlet (typed path).
//
// BM_Loop_* time one drive per iteration. BM_Callgrind_* run 1,000,000
// drives once with callgrind's instrumentation switched on around the loop:
//     valgrind --tool=callgrind --instr-atstart=no build/run/kro_bench
//         --benchmark_filter=BM_Callgrind_Route
// (one command line; likewise BM_Callgrind_RoutePlainHop); divide the total by
// 1,000,000 for instructions per delivered message.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/startup.h"
#include "drive.h"
#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/dispatch.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kernel/outlet_internal.h"

namespace {

constexpr kro_int k_cases = 10;       // arguments of the route
constexpr long k_drives = 1000000;    // drives of the callgrind run

using kro_bench::counter_new;
using kro_bench::plain_drive;

// The int outlet driving "route 1 .. 10", whose outlets all lead to counters; made once.
t_outlet *route_drive()
{
    static t_outlet *const drive = [] {
        kro_startup_kernel();
        std::vector<t_atom> args(k_cases);
        for (kro_int i = 0; i < k_cases; i++)
            atom_setlong(&args[i], i + 1);
        auto *route = static_cast<t_object *>(typedmess(g_kro_qnewobj, gensym("route"), k_cases, args.data()));
        for (kro_int i = 0; i <= k_cases; i++)
            outlet_add(outlet_nth(route, i), counter_new());
        t_outlet *d = c_outlet_new(nullptr, gensym("int"));
        outlet_add(d, route);
        return d;
    }();
    return drive;
}

// n drives with 1, 2, ... 10 in turn.
__attribute__((noinline)) void loop_drive(t_outlet *drive, long n)
{
    kro_int v = 0;
    for (long i = 0; i < n; ++i) {
        v = v == k_cases ? 1 : v + 1;
        outlet_int(drive, v);
    }
}

void BM_Loop_Route(benchmark::State &state) { kro_bench::timed_drives(state, loop_drive, route_drive()); }
void BM_Loop_RoutePlainHop(benchmark::State &state) { kro_bench::timed_drives(state, loop_drive, plain_drive()); }
void BM_Callgrind_Route(benchmark::State &state)
{
    kro_bench::callgrind_drives(state, loop_drive, route_drive(), k_drives);
}
void BM_Callgrind_RoutePlainHop(benchmark::State &state)
{
    kro_bench::callgrind_drives(state, loop_drive, plain_drive(), k_drives);
}

}  // namespace

BENCHMARK(BM_Loop_Route);
BENCHMARK(BM_Loop_RoutePlainHop);
BENCHMARK(BM_Callgrind_Route)->Iterations(1);
BENCHMARK(BM_Callgrind_RoutePlainHop)->Iterations(1);
