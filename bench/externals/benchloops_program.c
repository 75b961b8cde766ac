/*
 * benchloops_program.c - the program's own copy of the compared loops
 * (benchloops.c), under the prefix bench_program_.
 */
#define BENCHLOOP_PREFIX bench_program_
#include "benchloops.c"
