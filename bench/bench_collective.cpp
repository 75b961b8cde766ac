// bench_collective.cpp - opening a collective and finding each of its entries
// by name, as loading every patcher of a collective does.
//
// A collective of N entries (tiny patcher texts, written once per size with
// the format's own writer into a private mkdtemp folder) is opened and every
// entry is then looked up by its name through the file layer's search of
// collectives (xpcoll_filesearch). N is 1,000, 5,000 and 20,000; the time
// per entry stays the same when the whole costs time linear in N.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/sysmem.h"
#include "kro/xpcoll.h"
#include "files/xpcoll_internal.h"
#include "kernel/qelem_internal.h"

namespace {

constexpr t_fourcc k_json = KRO_FOURCC('J', 'S', 'O', 'N');
constexpr t_fourcc k_coll = KRO_FOURCC('q', 'z', '@', 'c');

std::string entry_name(int i) { return "p" + std::to_string(i) + ".kropat"; }

// The private folder; made once, removed at exit.
struct Place {
    std::string root;
    int16_t path = 0;

    Place()
    {
        kro_startup_kernel();
        char pattern[] = "/tmp/kro_bench_coll_XXXXXX";
        root = mkdtemp(pattern);
        char name[KRO_FILENAME_MAX];
        path_frompathname(root.c_str(), &path, name);
    }
    ~Place() { std::filesystem::remove_all(root); }

    // "c<n>.qzf" of n entries, written on first use.
    std::string collective(int n)
    {
        std::string name = "c" + std::to_string(n) + ".qzf";
        if (std::filesystem::exists(root + "/" + name))
            return name;
        const std::string text = "{ \"patcher\" : { \"boxes\" : [ ], \"lines\" : [ ] } }\n";
        t_xpcoll *x = nullptr;
        xpcoll_beginwrite(name.c_str(), path, &x);
        t_handle h = sysmem_newhandle(kro_int(text.size()));
        std::memcpy(*h, text.data(), text.size());
        for (int i = 0; i < n; i++)
            xpcoll_addhandle(x, h, entry_name(i).c_str(), k_json, 0, 0, 1);
        sysmem_freehandle(h);
        xpcoll_endwrite(x);
        return name;
    }
};

Place &place()
{
    static Place p;
    return p;
}

void BM_CollectiveOpenAndFindEach(benchmark::State &state)
{
    const int n = int(state.range(0));
    const std::string file = place().collective(n);
    std::vector<std::string> names;
    for (int i = 0; i < n; i++)
        names.push_back(entry_name(i));
    for (auto _ : state) {
        t_xpcoll *x = xpcoll_reference(xpcoll_open(file.c_str(), place().path, k_coll, 0, 0, nullptr));
        int found = 0;
        for (const std::string &name : names) {
            int16_t vol = 0;
            found += xpcoll_filesearch(name.c_str(), x->c_volid, &vol, nullptr, nullptr, 0) == 0;
        }
        benchmark::DoNotOptimize(found);
        xpcoll_dereference(x);
        sched_dequeue();  // the released record goes
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_CollectiveOpenAndFindEach)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();
