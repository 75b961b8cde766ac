// loader.h - the document loader's internal part; the public part is
// include/kro/loader.h.
//
// The loading of externals (external_load) belongs to the external loader,
// which is not built yet: its stand-in lives in loader.cpp.
#pragma once

#include "kro/loader.h"

#include <atomic>

KRO_EXTERN_C_BEGIN

// Loads the external file and runs its entry point, which registers its
// classes: 0 on success, else a non-zero status after the loader's own
// console lines. Loading externals is not built yet: always -1.
int16_t external_load(const char *filename, int16_t path, t_symbol *objectname);

KRO_EXTERN_C_END

// The instance number the next argpad gives to "#0": 1000 at start, +1 per
// call (wrapping at 32 bits), never reset. argpad also serves the kernel's message evaluation, which may run on the timer
// thread, so the counter is atomic.
extern std::atomic<kro_int> g_kro_dollzerocount;

// Test access: the number of file names on the recursion list, and whether
// the JSON cache of an outermost JSON load exists.
size_t loader_recursedepth(void);
bool loader_jsoncache_active(void);
