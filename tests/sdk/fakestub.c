/*
 * fakestub.c - a recording stand-in for the stub library libkroapi.so.1.
 *
 * It offers "abi_set" and one setter "fset_<name>" per name of the binding
 * table, and writes every call it gets, in order, to the file "calls.txt"
 * beside itself: "abi_set <version>" and "fset_<name> <address>". Built with
 * KRO_FAKESTUB_PARTIAL it lacks "abi_set" and "fset_post", like an older
 * stub. The tests put copies where the program looks for its stub and read
 * the files back.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

static FILE *s_calls; /* calls.txt, opened on the first call */

static void record(const char *what, const char *value)
{
    if (!s_calls) {
        Dl_info info;
        char path[4096];
        if (!dladdr((void *)record, &info) || !info.dli_fname)
            return;
        snprintf(path, sizeof path - 16, "%s", info.dli_fname);
        char *slash = strrchr(path, '/');
        strcpy(slash ? slash + 1 : path, "calls.txt");
        s_calls = fopen(path, "w");
        if (!s_calls)
            return;
    }
    fprintf(s_calls, "%s %s\n", what, value);
    fflush(s_calls);
}

static void record_address(const char *what, const void *address)
{
    char text[32];
    snprintf(text, sizeof text, "%p", address);
    record(what, text);
}

#ifndef KRO_FAKESTUB_PARTIAL
void abi_set(int version)
{
    char text[16];
    snprintf(text, sizeof text, "%d", version);
    record("abi_set", text);
}
#else
/* The setter of post gets another name, so the stub lacks it. */
#define fset_post fset_post_absent
#endif

#define KROAPI_NAME(name, symbol) \
    void fset_##name(const void *address) { record_address("fset_" #name, address); }
#include "kroapi_names.inc"
