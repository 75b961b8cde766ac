// bench_send.cpp - the cost of a named send fanned out to 100 receives,
// beside the plain outlet-to-inlet hop.
//
// Fan-out: a driving outlet (no owner) is connected to a "send" of the name
// "bench_fan" (the typed path: the connection caches the send's "int"
// method); 100 "receive" objects of that name each have one counting sink on
// their outlet. One drive is one int into the send, delivered to 100 sinks:
// send -> hub outlet -> each receive's outlet -> its sink.
//
// Plain hop: a driving outlet connected straight to one counting sink; one
// drive is one delivery.
//
// BM_Loop_* time one drive per iteration. BM_Callgrind_* run 100,000 drives
// once with callgrind's instrumentation switched on around the loop only:
//     valgrind --tool=callgrind --instr-atstart=no build/h12b-rel/kro_bench
//         --benchmark_filter=BM_Callgrind_SendFanout
// (one command line); divide the total by 100 x 100,000 (fan-out) or by
// 100,000 (plain hop) for instructions per delivered message.
#include <benchmark/benchmark.h>

#include "app/startup.h"
#include "drive.h"
#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/dispatch.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kernel/outlet_internal.h"

namespace {

constexpr int k_receives = 100;    // receives of the name (= deliveries per fan-out drive)
constexpr long k_drives = 100000;  // drives of a callgrind run

using kro_bench::counter_new;

t_object *make(const char *name, const char *arg)
{
    t_atom a;
    atom_setsym(&a, gensym(arg));
    return static_cast<t_object *>(typedmess(gensym("#N")->s_thing, gensym(name), 1, &a));
}

// The outlet that drives the send; made once.
t_outlet *fanout()
{
    static t_outlet *const drive = [] {
        kro_startup_kernel();
        for (int i = 0; i < k_receives; i++)
            outlet_add(outlet_nth(make("receive", "bench_fan"), 0), counter_new());
        t_outlet *d = c_outlet_new(nullptr, gensym("int"));
        outlet_add(d, make("send", "bench_fan"));
        return d;
    }();
    return drive;
}

using kro_bench::int_drives;

void BM_Loop_SendFanout(benchmark::State &state)
{
    kro_bench::timed_drives(state, int_drives, fanout());
    kro_bench::time_per_item(state, "ns_per_delivery", k_receives);
}

void BM_Loop_PlainHop(benchmark::State &state)
{
    kro_bench::timed_drives(state, int_drives, kro_bench::plain_drive());
    kro_bench::time_per_item(state, "ns_per_delivery", 1);
}

void BM_Callgrind_SendFanout(benchmark::State &state)
{
    kro_bench::callgrind_drives(state, int_drives, fanout(), k_drives);
}
void BM_Callgrind_PlainHop(benchmark::State &state)
{
    kro_bench::callgrind_drives(state, int_drives, kro_bench::plain_drive(), k_drives);
}

}  // namespace

BENCHMARK(BM_Loop_SendFanout);
BENCHMARK(BM_Loop_PlainHop);
BENCHMARK(BM_Callgrind_SendFanout)->Iterations(1);
BENCHMARK(BM_Callgrind_PlainHop)->Iterations(1);
