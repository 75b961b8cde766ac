// bench_main.cpp - entry point of the benchmark program (bench/README.md has the figures).
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
