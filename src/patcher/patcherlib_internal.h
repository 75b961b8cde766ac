// patcherlib_internal.h - what the patcher library's tests see of its file
// functions beyond the public header.
//
// Main thread only; not part of the exported interface.
#pragma once

#include "kro/kro_types.h"

// Readers, writers, files and texts that dictionary_read and dictionary_write
// hold right now: 0 whenever neither is running.
kro_int patcherlib_dictio_held(void);
