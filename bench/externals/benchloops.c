/*
 * benchloops.c - the loops whose cost per call is compared between an
 * external and the program: the same source is built into the external
 * "benchloops.qzo" (calls go through the stub's trampolines) and into
 * kro_bench (direct calls), with the names prefixed by BENCHLOOP_PREFIX.
 */
#include "kro.h"

#define BENCHLOOP_PASTE(a, b) a##b
#define BENCHLOOP_NAME2(a, b) BENCHLOOP_PASTE(a, b)
#define BENCHLOOP_NAME(name) BENCHLOOP_NAME2(BENCHLOOP_PREFIX, name)

/* n ints 0, 1, 2, ... out of the outlet. */
__attribute__((noinline)) void BENCHLOOP_NAME(int_drives)(t_outlet *drive, long n)
{
    for (long i = 0; i < n; ++i)
        outlet_int(drive, (kro_int)i);
}

/* n look-ups of a name that is already interned. */
__attribute__((noinline)) void BENCHLOOP_NAME(gensym_loop)(const char *name, long n)
{
    for (long i = 0; i < n; ++i)
        gensym(name);
}

#ifdef BENCHLOOP_EXTERNAL
int main(void *bundle)
{
    (void)bundle;
    return 0;
}
#endif
