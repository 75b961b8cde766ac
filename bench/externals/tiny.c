/*
 * tiny.c - the smallest external: a main that defines nothing. The loading
 * benchmark loads many copies of it.
 */
#include "kro.h"

int main(void *bundle)
{
    (void)bundle;
    return 0;
}
