/*
 * clocks.c - a test external that calls the two names kro.h shares with the
 * C library. Its class (named by CLOCKS_CLASS) answers "bang" by storing
 * clock_gettime() (the logical time), clock_getftime, and
 * clock_gettime(CLOCK_MONOTONIC, &ts) in the exported variables below, and
 * by posting error("x"). Built with TIME_H_AFTER, <time.h> comes after
 * kro.h; otherwise before.
 */
#ifndef TIME_H_AFTER
#include <time.h>
#endif
#include "kro.h"
#ifdef TIME_H_AFTER
#include <time.h>
#endif

double g_clocks_logical = -1;   /* clock_gettime() */
double g_clocks_ftime = -1;     /* clock_getftime */
struct timespec g_clocks_mono;  /* clock_gettime(CLOCK_MONOTONIC, ...) */
int g_clocks_monostatus = -1;   /* its result */

static t_class *s_class;

static void *clocks_new(void) { return object_alloc(s_class); }

static void clocks_bang(t_object *x)
{
    (void)x;
    g_clocks_logical = clock_gettime();
    clock_getftime(&g_clocks_ftime);
    g_clocks_monostatus = clock_gettime(CLOCK_MONOTONIC, &g_clocks_mono);
    error("x");
}

int main(void *bundle)
{
    (void)bundle;
    s_class = class_new(CLOCKS_CLASS, (method)clocks_new, NULL, sizeof(t_object), NULL, 0);
    class_addmethod(s_class, (method)clocks_bang, "bang", 0);
    class_register(gensym("box"), s_class);
    return 0;
}
