// bench_script.cpp - a patcher building itself through "script": n boxes
// made by "script newdefault" ("+ 1" boxes named b1, b2, ...) and then n
// cords made by "script connect" (each box's outlet into the next box's left
// inlet, the last into the first box's right inlet), then the patcher freed.
// Sizes 5,000 and 10,000: the goal is 10,000 within 2.5 times 5,000, and
// both faster than the yardstick making and connecting the same objects by
// "obj" and "connect" messages (bench/peers, "script" cases).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "script_drive.h"

namespace {

using namespace kro_bench;

void BM_ScriptMakeAndConnect(benchmark::State &state)
{
    script_ready();
    const int n = int(state.range(0));
    std::vector<std::string> names;
    for (int i = 1; i <= n; i++)
        names.push_back("b" + std::to_string(i));
    for (auto _ : state) {
        t_jpatcher *p = script_patcher();
        for (int i = 0; i < n; i++)
            script_newadder(p, names[i], 20 + (i % 50) * 60, 20 + (i / 50) * 30);
        for (int i = 0; i < n; i++) {
            const bool last = i == n - 1;
            script_connect(p, names[i], 0, names[last ? 0 : i + 1], last ? 1 : 0);
        }
        object_free(p);
    }
    state.counters["boxes"] = n;
}
BENCHMARK(BM_ScriptMakeAndConnect)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
