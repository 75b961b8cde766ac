// bench_clocks.cpp - clocks due at one moment: N clocks set for the same due
// time (as N delays started by one bang are), then run by the scheduler's
// poll the way the tick runs it, until every one has fired. Instructions per
// clock from callgrind over one pass (BM_Callgrind_ClocksOneMoment), time
// per clock from the timed pass. Goal: the cost of a clock flat in N
// (10,000 over 2,500 at most 1.3 per clock).
#include <benchmark/benchmark.h>

#include <vector>

#include "app/startup.h"
#include "kro/classic.h"
#include "kro/clock.h"
#include "kro/sched.h"
#include "kro/systimer.h"

#include "callgrind.h"
#include "kernel/sched_internal.h"
#include "kernel/clock_internal.h"
#include "kernel/systimer_internal.h"

namespace {

long g_fired = 0;  // clocks fired in the pass; main thread
void fired(void *) { g_fired++; }

// Sets every clock for time `due`, then polls at that time until all fired.
void one_moment(std::vector<t_clock *> &clocks, double due)
{
    g_fired = 0;
    for (t_clock *c : clocks)
        clock_fset(c, due);
    while (g_fired < long(clocks.size())) {
        systimer_settime(due);
        sched_poll();
    }
}

std::vector<t_clock *> make_clocks(long n)
{
    kro_startup_kernel();
    std::vector<t_clock *> clocks;
    for (long i = 0; i < n; i++)
        clocks.push_back(clock_new(nullptr, kro_native::fn_cast<method>(&fired)));
    return clocks;
}

void free_clocks(std::vector<t_clock *> &clocks)
{
    for (t_clock *c : clocks)
        clock_free(c);
}

void BM_ClocksOneMoment(benchmark::State &state)
{
    std::vector<t_clock *> clocks = make_clocks(state.range(0));
    double due = 1000;
    for (auto _ : state) {
        one_moment(clocks, due);
        due += 10;
    }
    state.counters["per_clock_ns"] = benchmark::Counter(double(state.iterations()) * double(clocks.size()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    free_clocks(clocks);
}
BENCHMARK(BM_ClocksOneMoment)->Arg(2500)->Arg(10000)->Unit(benchmark::kMillisecond);

// One pass counted by callgrind (run with --instr-atstart=no); divide by N.
void BM_Callgrind_ClocksOneMoment(benchmark::State &state)
{
    std::vector<t_clock *> clocks = make_clocks(state.range(0));
    for (auto _ : state) {
        CALLGRIND_START_INSTRUMENTATION;
        one_moment(clocks, 1000);
        CALLGRIND_STOP_INSTRUMENTATION;
    }
    free_clocks(clocks);
}
BENCHMARK(BM_Callgrind_ClocksOneMoment)->Arg(2500)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
