// bench_external.cpp - what the plug-in interface costs.
//
// Calls from an external: the same loops (externals/benchloops.c) built into
// the external benchloops.qzo, whose calls go through its PLT and the stub's
// one-jump trampolines, and into this program, whose calls are direct:
// outlet_int into a connected counter, and gensym of a name already
// interned. Counted with callgrind around the loop only:
//     valgrind --tool=callgrind --instr-atstart=no build/run/kro_bench
//         --benchmark_filter=BM_Callgrind_Interface/
// (one command line; each benchmark prints nothing of its own: run one
// filter per benchmark and divide the total by 10^6).
//
// Loading: 100 fresh copies of the smallest external through external_load
// against plain dlopen, dlsym of "main" and a call of it; and binding the
// whole table into the stub against plain dlsym of 1,680 setter names.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "callgrind.h"
#include "drive.h"
#include "files/machoglue.h"
#include "kro/external.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "files/external_internal.h"

extern "C" {
void bench_program_int_drives(t_outlet *drive, long n);
void bench_program_gensym_loop(const char *name, long n);
}

namespace {

namespace fs = std::filesystem;

constexpr long k_calls = 1000000;  // calls of one callgrind run
constexpr int k_externals = 100;   // externals loaded per iteration
const char *const k_name = "benchexternal_known_name";

typedef void (*t_name_loop)(const char *name, long n);
typedef int (*t_main)(void *);

// The kernel, the bound stub, and the loops of the external, once.
struct Externals {
    kro_bench::t_drive_loop int_drives = nullptr;
    t_name_loop gensym_loop = nullptr;
};

const Externals &externals()
{
    static const Externals e = [] {
        Externals x;
        kro_startup_kernel();
        machoglue_init();
        gensym(k_name);
        char name[KRO_PATH_MAX] = "";
        int16_t folder = 0;
        if (path_frompathname(KRO_BENCH_EXTERNALS_DIR, &folder, name) != 0 ||
            external_load("benchloops.qzo", folder, gensym("benchloops")) != 0)
            return x;
        void *h = dlopen(KRO_BENCH_EXTERNALS_DIR "/benchloops.qzo", RTLD_NOW | RTLD_NOLOAD);
        x.int_drives = reinterpret_cast<kro_bench::t_drive_loop>(dlsym(h, "benchext_int_drives"));
        x.gensym_loop = reinterpret_cast<t_name_loop>(dlsym(h, "benchext_gensym_loop"));
        return x;
    }();
    return e;
}

//==============================================================================
// Calls from an external against the same calls in the program.

void BM_Loop_Interface_OutletInt(benchmark::State &state)
{
    kro_bench::t_drive_loop loop = state.range(0) ? externals().int_drives : bench_program_int_drives;
    if (!loop)
        return state.SkipWithError("benchloops.qzo did not load");
    for (auto _ : state)
        loop(kro_bench::plain_drive(), 1000);
    kro_bench::time_per_item(state, "ns_per_call", 1000);
}

void BM_Loop_Interface_Gensym(benchmark::State &state)
{
    t_name_loop loop = state.range(0) ? externals().gensym_loop : bench_program_gensym_loop;
    if (!loop)
        return state.SkipWithError("benchloops.qzo did not load");
    for (auto _ : state)
        loop(k_name, 1000);
    kro_bench::time_per_item(state, "ns_per_call", 1000);
}

void BM_Callgrind_Interface_OutletInt(benchmark::State &state)
{
    kro_bench::t_drive_loop loop = state.range(0) ? externals().int_drives : bench_program_int_drives;
    if (!loop)
        return state.SkipWithError("benchloops.qzo did not load");
    kro_bench::callgrind_drives(state, loop, kro_bench::plain_drive(), k_calls);
}

void BM_Callgrind_Interface_Gensym(benchmark::State &state)
{
    t_name_loop loop = state.range(0) ? externals().gensym_loop : bench_program_gensym_loop;
    if (!loop)
        return state.SkipWithError("benchloops.qzo did not load");
    for (auto _ : state) {
        CALLGRIND_START_INSTRUMENTATION;
        loop(k_name, k_calls);
        CALLGRIND_STOP_INSTRUMENTATION;
    }
}

//==============================================================================
// Loading 100 externals.

// A fresh folder of k_externals copies of tiny.qzo; its native name.
std::string copies(int round)
{
    std::string folder = fs::temp_directory_path().string() + "/kro_bench_externals." + std::to_string(getpid()) +
                         "." + std::to_string(round);
    fs::create_directories(folder);
    for (int i = 0; i < k_externals; i++)
        fs::copy_file(KRO_BENCH_EXTERNALS_DIR "/tiny.qzo", folder + "/tiny" + std::to_string(i) + ".qzo",
                      fs::copy_options::overwrite_existing);
    return folder;
}

// Per iteration, 100 externals through external_load and 100 other copies
// through plain dlopen, dlsym and main, one of each in turn, so that the
// machine's noise and the growing number of loaded libraries touch both
// alike. The counters give the time of each road per 100 externals.
void BM_Load100(benchmark::State &state)
{
    externals();
    using clock = std::chrono::steady_clock;
    static int round = 0;
    clock::duration external{}, plain{};
    for (auto _ : state) {
        state.PauseTiming();
        std::string ours = copies(round++), theirs = copies(round++);
        char name[KRO_PATH_MAX] = "";
        int16_t path = 0;
        path_frompathname(ours.c_str(), &path, name);
        state.ResumeTiming();
        for (int i = 0; i < k_externals; i++) {
            std::string stem = "tiny" + std::to_string(i);
            t_symbol *cls = gensym(stem.c_str());
            std::string file = stem + ".qzo", full = theirs + "/" + file;
            auto t0 = clock::now();
            external_load(file.c_str(), path, cls);
            auto t1 = clock::now();
            void *h = dlopen(full.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (auto entry = reinterpret_cast<t_main>(dlsym(h, "main")))
                entry(h);
            auto t2 = clock::now();
            external += t1 - t0;
            plain += t2 - t1;
        }
        state.PauseTiming();
        fs::remove_all(ours);  // the loaded copies stay mapped
        fs::remove_all(theirs);
        state.ResumeTiming();
    }
    auto us = [&](clock::duration d) { return std::chrono::duration<double, std::micro>(d).count() / double(state.iterations()); };
    state.counters["external_load_us"] = us(external);
    state.counters["dlopen_us"] = us(plain);
    state.counters["ratio"] = us(external) / us(plain);
}

//==============================================================================
// Binding the table.

void BM_Bind_Table(benchmark::State &state)
{
    externals();
    long entries = 0;
    for (int g = 0; g < g_machoglue_groupcount; g++)
        for (const t_machoglue_entry *e = g_machoglue_groups[g].entries; e->name; e++)
            entries++;
    for (auto _ : state)
        for (int g = 0; g < g_machoglue_groupcount; g++)
            g_machoglue_groups[g].bind();
    state.counters["entries"] = double(entries);
}

// The 1,680 setter names of the binding table's list, in list order.
std::vector<std::string> setter_names()
{
    std::vector<std::string> names;
    std::ifstream in(KRO_BENCH_BINDINGLIST);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line.rfind("group ", 0) == 0)
            continue;
        names.push_back("fset_" + line.substr(0, line.find(' ')));
    }
    return names;
}

void BM_Bind_PlainDlsym1680(benchmark::State &state)
{
    externals();
    static const std::vector<std::string> names = setter_names();
    void *stub = dlopen(KROAPI_SONAME, RTLD_NOW | RTLD_NOLOAD);
    for (auto _ : state)
        for (const std::string &n : names)
            benchmark::DoNotOptimize(dlsym(stub, n.c_str()));
    state.counters["entries"] = double(names.size());
}

}  // namespace

BENCHMARK(BM_Loop_Interface_OutletInt)->Arg(0)->Arg(1);
BENCHMARK(BM_Loop_Interface_Gensym)->Arg(0)->Arg(1);
BENCHMARK(BM_Callgrind_Interface_OutletInt)->Arg(0)->Arg(1)->Iterations(1);
BENCHMARK(BM_Callgrind_Interface_Gensym)->Arg(0)->Arg(1)->Iterations(1);
BENCHMARK(BM_Load100)->Iterations(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bind_Table)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bind_PlainDlsym1680)->Unit(benchmark::kMicrosecond);
