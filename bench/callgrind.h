// callgrind.h - marks for counting instructions of one loop under callgrind.
//
// Run a benchmark with `valgrind --tool=callgrind --instr-atstart=no`: only
// what lies between the two marks is counted. Without valgrind's header the
// marks do nothing.
#pragma once

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif
