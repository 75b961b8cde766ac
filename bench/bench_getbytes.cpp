// bench_getbytes.cpp - small blocks: getbytes/freebytes against malloc/free.
//
// Both run the same pattern: a batch of N blocks of pseudo-random sizes from
// 16 to 256 bytes is allocated, each block's first byte written, then the
// whole batch freed in the order it was made. Time is per block (one
// allocation and one free). The threaded variants run the same pattern on 4
// threads at once, so that the threads' caches meet at the heap lock.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kro/sysmem.h"
#include "kernel/sysmem_internal.h"

namespace {

// The same sizes for every run: 16..256 bytes from a fixed linear congruential sequence.
std::vector<int16_t> batch_sizes(size_t count)
{
    std::vector<int16_t> sizes(count);
    uint32_t seed = 12345;
    for (int16_t &size : sizes) {
        seed = seed * 1664525u + 1013904223u;
        size = int16_t(16 + (seed >> 8) % 241);
    }
    return sizes;
}

void BM_GetBytesBatch(benchmark::State &state)
{
    utils_init();
    std::vector<int16_t> sizes = batch_sizes(size_t(state.range(0)));
    std::vector<char *> blocks(sizes.size());
    for (auto _ : state) {
        for (size_t i = 0; i < sizes.size(); i++) {
            blocks[i] = getbytes(sizes[i]);
            blocks[i][0] = 1;
        }
        for (size_t i = 0; i < sizes.size(); i++)
            freebytes(blocks[i], sizes[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizes.size()));
}

void BM_MallocBytesBatch(benchmark::State &state)
{
    std::vector<int16_t> sizes = batch_sizes(size_t(state.range(0)));
    std::vector<char *> blocks(sizes.size());
    for (auto _ : state) {
        for (size_t i = 0; i < sizes.size(); i++) {
            blocks[i] = static_cast<char *>(std::malloc(size_t(sizes[i])));
            blocks[i][0] = 1;
        }
        for (size_t i = 0; i < sizes.size(); i++)
            std::free(blocks[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizes.size()));
}

// The heaps exist before the threads of a threaded run start.
void make_heaps(const benchmark::State &)
{
    utils_init();
}

}  // namespace

BENCHMARK(BM_GetBytesBatch)->Arg(16)->Arg(1000)->Arg(10000);
BENCHMARK(BM_MallocBytesBatch)->Arg(16)->Arg(1000)->Arg(10000);
BENCHMARK(BM_GetBytesBatch)
    ->Name("BM_GetBytesBatchThreaded")
    ->Setup(make_heaps)
    ->Arg(1000)
    ->Threads(4)
    ->UseRealTime();
BENCHMARK(BM_MallocBytesBatch)->Name("BM_MallocBytesBatchThreaded")->Arg(1000)->Threads(4)->UseRealTime();
