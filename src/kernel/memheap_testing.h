// memheap_testing.h - test hook of the memory modules: a failing system allocator.
//
// For tests of out-of-memory paths only; the program never calls it.
#pragma once

#include "kro/kro_types.h"

// Makes the next count calls of the system allocator (memoryheap_sysalloc and
// memoryheap_sysrealloc: large blocks, heaps' large blocks, handle data) fail;
// 0 ends a pending failure. Any thread.
void memoryheap_testing_failallocs(kro_int count);
