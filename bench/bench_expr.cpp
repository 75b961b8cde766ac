// bench_expr.cpp - the cost of one evaluation of 'expr $f1*2+sin($f1)'
// through the expr object.
//
// The box is made through the registry with its outlet connected to a
// counting receiver (drive.h); a float outlet without owner drives it with a float
// that changes each time (one delivered message per drive: the hop into
// expr, storing into slot 0, the evaluation, the hop out).
//
// BM_Loop_Expr times one drive per iteration. BM_Callgrind_Expr runs
// 1,000,000 drives once with callgrind's instrumentation switched on around
// the loop:
//     valgrind --tool=callgrind --instr-atstart=no build/w6-rel/kro_bench
//         --benchmark_filter=BM_Callgrind_Expr
// (one command line); divide the total by 1,000,000 for instructions per
// evaluation.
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

constexpr long k_drives = 1000000;  // drives of the callgrind run

// The float outlet driving 'expr $f1*2+sin($f1)'; made once.
t_outlet *expr_drive()
{
    static t_outlet *const drive = [] {
        kro_startup_kernel();
        t_atom args[1];
        atom_setsym(&args[0], gensym("$f1*2+sin($f1)"));
        auto *x = static_cast<t_object *>(typedmess(g_kro_qnewobj, gensym("expr"), 1, args));
        outlet_add(outlet_nth(x, 0), kro_bench::counter_new());
        t_outlet *d = c_outlet_new(nullptr, gensym("float"));
        outlet_add(d, x);
        return d;
    }();
    return drive;
}

__attribute__((noinline)) void loop_drive(t_outlet *drive, long n)
{
    double f = 0.0;
    for (long i = 0; i < n; ++i) {
        f = f > 6.0 ? 0.0 : f + 0.001;
        outlet_float(drive, f);
    }
}

void BM_Loop_Expr(benchmark::State &state) { kro_bench::timed_drives(state, loop_drive, expr_drive()); }
void BM_Callgrind_Expr(benchmark::State &state)
{
    kro_bench::callgrind_drives(state, loop_drive, expr_drive(), k_drives);
}

}  // namespace

BENCHMARK(BM_Loop_Expr);
BENCHMARK(BM_Callgrind_Expr)->Iterations(1);
