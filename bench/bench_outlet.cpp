// bench_outlet.cpp - the cost of one hop through an outlet.
//
// A chain of 100 objects, each with one "int" outlet connected to the next
// object's leftmost inlet (the typed path: the connection caches the
// receiver's "int" method). Each object adds 0 and passes the int on. One
// drive sends an int into the first object, so it makes 100 hops (one
// outlet-to-inlet delivery each) and reaches nesting level 100, with the
// stack check at levels 24, 28, ... 100.
//
// BM_Loop_OutletChain times one drive per iteration. BM_Callgrind_OutletChain
// runs 100,000 drives once with callgrind's instrumentation switched on
// around the loop only:
//     valgrind --tool=callgrind --instr-atstart=no build/run/kro_bench
//         --benchmark_filter=BM_Callgrind_OutletChain
// (one command line); divide the total by 100 x 100,000 for instructions per hop.
#include <benchmark/benchmark.h>

#include "drive.h"
#include "kernel/krobject.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/critical.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/systhread.h"
#include "app/startup.h"
#include "kernel/outlet_internal.h"

namespace {

constexpr int k_chain = 100;      // objects in the chain (= hops per drive)
constexpr long k_drives = 100000;  // drives of the callgrind run

// One link of the chain.
struct t_link {
    t_object ob;      // full header
    t_outlet *out;    // "int" outlet to the next link
    kro_int addend;   // 0: what the link adds before passing the int on
};

void *link_int(t_link *x, kro_int n) { return outlet_int(x->out, n + x->addend); }

using kro_native::as_method;

// The kernel up to object creation, once.
void outlet_bench_kernel()
{
    kro_startup_kernel();
}

// The outlet that drives the chain (no owner); made once.
t_outlet *chain()
{
    static t_outlet *const drive = [] {
        outlet_bench_kernel();
        t_class *c = class_new("benchlink", nullptr, nullptr, sizeof(t_link), nullptr, 0);
        class_addmethod(c, as_method(link_int), "int", A_LONG, 0);
        class_register(gensym("nobox"), c);
        t_outlet *first = c_outlet_new(nullptr, gensym("int"));
        t_outlet *prev = first;
        for (int i = 0; i < k_chain; i++) {
            auto *x = static_cast<t_link *>(object_alloc(c));
            x->out = intout(x);
            outlet_add(prev, &x->ob);
            prev = x->out;
        }
        return first;
    }();
    return drive;
}

using kro_bench::int_drives;

void BM_Loop_OutletChain(benchmark::State &state)
{
    kro_bench::timed_drives(state, int_drives, chain());
    kro_bench::time_per_item(state, "ns_per_hop", k_chain);
}

void BM_Callgrind_OutletChain(benchmark::State &state)
{
    kro_bench::callgrind_drives(state, int_drives, chain(), k_drives);
}

}  // namespace

BENCHMARK(BM_Loop_OutletChain);
BENCHMARK(BM_Callgrind_OutletChain)->Iterations(1);
