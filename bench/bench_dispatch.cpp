// bench_dispatch.cpp - the cost of sending a message by name.
//
// Three ways to reach one method, side by side:
//   - typedmess of "int" 5 to a classic object (lookup, atom conversion, typed call);
//   - object_method of a native method by name on an 'obex' object;
//   - a plain indirect call of the same kind of function (the yardstick).
// The BM_Loop_* benchmarks time one call per iteration. The BM_Callgrind_*
// benchmarks run 1,000,000 calls once with callgrind's instrumentation
// switched on around the loop only, so that
//     valgrind --tool=callgrind --instr-atstart=no build/run/kro_bench
//         --benchmark_filter=BM_Callgrind_Typedmess/
// (one command line) reports the instructions of exactly those calls:
// divide the total by 1e6.
#include <benchmark/benchmark.h>

#include "callgrind.h"

#include "kernel/krobject.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/critical.h"
#include "kro/dispatch.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/systhread.h"
#include "app/startup.h"
#include "kernel/classic_internal.h"

namespace {

constexpr long k_calls = 1000000;

// What every benchmarked method does: add its argument to a sum the
// optimiser cannot drop.
kro_word g_sum = 0;

__attribute__((noinline)) void *classic_int(t_object *, kro_int n)
{
    g_sum += n;
    return nullptr;
}

__attribute__((noinline)) void *obex_ping(t_object *, kro_word n)
{
    g_sum += n;
    return nullptr;
}

// The yardstick, reached through a pointer the compiler cannot see through.
void *(*volatile g_plain)(t_object *, kro_word) = obex_ping;

using kro_native::as_method;

// The kernel up to object creation, once.
void bench_kernel()
{
    kro_startup_kernel();
}

t_messlist *s_classic_list = nullptr;  // the classic class's method list (set by obj_new)

void classic_setup(void)
{
    c_new(gensym("benchclassic"), nullptr, sizeof(t_object), 0, 0);
    addint(as_method(classic_int));
}

// A classic object answering "int" with one long.
t_object *classic_object()
{
    bench_kernel();
    static t_object *x = static_cast<t_object *>(obj_new(&s_classic_list, as_method(classic_setup)));
    return x;
}

// An 'obex' object answering the native method "ping".
t_object *obex_object()
{
    bench_kernel();
    static t_object *x = [] {
        t_class *c = class_new("benchobex", nullptr, nullptr, sizeof(t_object), nullptr, 0);
        class_addmethod(c, as_method(obex_ping), "ping", A_CANT, 0);
        class_register(gensym("nobox"), c);
        return static_cast<t_object *>(object_alloc(c));
    }();
    return x;
}

//==============================================================================
// The loops: kept out of line so that each is one function to measure.

__attribute__((noinline)) void loop_typedmess(t_object *x, t_symbol *s, t_atom *a, long n)
{
    for (long i = 0; i < n; ++i)
        typedmess(x, s, 1, a);
}

__attribute__((noinline)) void loop_object_method(t_object *x, t_symbol *s, long n)
{
    for (long i = 0; i < n; ++i)
        object_method(x, s, 5);
}

__attribute__((noinline)) void loop_plain(t_object *x, long n)
{
    for (long i = 0; i < n; ++i)
        g_plain(x, 5);
}

//==============================================================================

void BM_Loop_Typedmess(benchmark::State &state)
{
    t_object *x = classic_object();
    t_symbol *s = gensym("int");
    t_atom a;
    atom_setlong(&a, 5);
    for (auto _ : state)
        loop_typedmess(x, s, &a, 1);
    benchmark::DoNotOptimize(g_sum);
}

void BM_Loop_ObjectMethod(benchmark::State &state)
{
    t_object *x = obex_object();
    t_symbol *s = gensym("ping");
    for (auto _ : state)
        loop_object_method(x, s, 1);
    benchmark::DoNotOptimize(g_sum);
}

void BM_Loop_PlainIndirectCall(benchmark::State &state)
{
    t_object *x = obex_object();
    for (auto _ : state)
        loop_plain(x, 1);
    benchmark::DoNotOptimize(g_sum);
}

void BM_Callgrind_Typedmess(benchmark::State &state)
{
    t_object *x = classic_object();
    t_symbol *s = gensym("int");
    t_atom a;
    atom_setlong(&a, 5);
    for (auto _ : state) {
        CALLGRIND_START_INSTRUMENTATION;
        loop_typedmess(x, s, &a, k_calls);
        CALLGRIND_STOP_INSTRUMENTATION;
    }
}

void BM_Callgrind_ObjectMethod(benchmark::State &state)
{
    t_object *x = obex_object();
    t_symbol *s = gensym("ping");
    for (auto _ : state) {
        CALLGRIND_START_INSTRUMENTATION;
        loop_object_method(x, s, k_calls);
        CALLGRIND_STOP_INSTRUMENTATION;
    }
}

void BM_Callgrind_PlainIndirectCall(benchmark::State &state)
{
    t_object *x = obex_object();
    for (auto _ : state) {
        CALLGRIND_START_INSTRUMENTATION;
        loop_plain(x, k_calls);
        CALLGRIND_STOP_INSTRUMENTATION;
    }
}

BENCHMARK(BM_Loop_Typedmess);
BENCHMARK(BM_Loop_ObjectMethod);
BENCHMARK(BM_Loop_PlainIndirectCall);
BENCHMARK(BM_Callgrind_Typedmess)->Iterations(1);
BENCHMARK(BM_Callgrind_ObjectMethod)->Iterations(1);
BENCHMARK(BM_Callgrind_PlainIndirectCall)->Iterations(1);

}  // namespace
