/*
 * nomain.c - a test external that loads but has no entry point "main".
 */
#include "kro.h"

int nomain_entry(void *bundle)
{
    (void)bundle;
    post("nomain: never called");
    return 0;
}
