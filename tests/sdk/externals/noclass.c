/*
 * noclass.c - a test external whose main defines no class: each call of
 * main posts "noclass: main", so a document shows how often the loader ran
 * it for one box (once; the box then reports that no such object exists).
 */
#include "kro.h"

KRO_EXT_MAIN(bundle)
{
    (void)bundle;
    post("noclass: main");
    return 0;
}
