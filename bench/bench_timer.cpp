// bench_timer.cpp - accuracy of the scheduler's timer thread.
//
// The real timer thread runs for 10 s at 1 ms increments with overdrive on.
// A clock that sets itself again 1 ms later samples, at each firing that
// polls, the timer time against CLOCK_MONOTONIC (ms since the timer
// started). The counters: firings sampled, p50 / p99 / max of the absolute
// error (ms), and the drift (the error of the last sample minus the error of
// the first). Target: no drift beyond one increment. One iteration; never run
// as a test:
//     build/run/kro_bench --benchmark_filter=BM_TimerAccuracy
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "kernel/kroglobals.h"
#include "kernel/sched_internal.h"
#include "kernel/systimer_internal.h"
#include "kro/class.h"
#include "kro/clock.h"
#include "kro/critical.h"
#include "kro/sched.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/systhread.h"
#include "kro/systimer.h"
#include "app/startup.h"

#include "latency.h"
#include "kernel/clock_internal.h"

namespace {

constexpr double k_run_ms = 10000.0;

// What the sampling clock records (timer thread only while it runs).
struct Sampler {
    t_clock *clock = nullptr;    // sets itself again 1 ms later
    double start_ms = 0;         // CLOCK_MONOTONIC when the timer started
    std::vector<double> errors;  // timer time - elapsed real time, ms
    std::atomic<bool> done{false};
};
Sampler g_sampler;

void sample(void *)
{
    Sampler &s = g_sampler;
    double elapsed = monotonic_ms() - s.start_ms;
    s.errors.push_back(g_timer_current_time.load() - elapsed);
    if (elapsed >= k_run_ms) {
        s.done = true;
        return;
    }
    clock_fdelay(s.clock, 1.0);
}

void kernel_up()
{
    kro_startup_kernel();
}

void BM_TimerAccuracy(benchmark::State &state)
{
    kernel_up();
    Sampler &s = g_sampler;
    s.clock = clock_new(nullptr, kro_native::as_method(&sample));
    for (auto _ : state) {
        s.errors.clear();
        s.errors.reserve(size_t(k_run_ms) * 2);
        s.done = false;
        systimer_setinterval(1.0);
        kro_preempt = 1;
        s.start_ms = monotonic_ms();
        systimer_start();
        sched_time_set(0);
        clock_fdelay(s.clock, 1.0);
        while (!s.done)
            systhread_sleep(10);
        systimer_stop();
        kro_preempt = 0;
    }
    std::vector<double> magnitudes;
    for (double e : s.errors)
        magnitudes.push_back(std::fabs(e));
    state.counters["firings"] = double(s.errors.size());
    state.counters["p50_err_ms"] = percentile(magnitudes, 0.50);
    state.counters["p99_err_ms"] = percentile(magnitudes, 0.99);
    state.counters["max_err_ms"] = percentile(magnitudes, 1.0);
    state.counters["drift_ms"] = s.errors.empty() ? 0 : s.errors.back() - s.errors.front();
    clock_free(s.clock);
}

}  // namespace

BENCHMARK(BM_TimerAccuracy)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
