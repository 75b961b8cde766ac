// patcherlib_internal.h - what the patcher library's tests see of its start-up
// and file functions beyond the public header.
//
// Main thread only; not part of the exported interface.
#pragma once

#include <string>
#include <vector>

#include "kro/kro_types.h"

// The names of jpatcher_api_init's set-up steps, in the order they run.
std::vector<std::string> jpatcher_api_stepnames(void);
// Readers, writers, files and texts that dictionary_read and dictionary_write
// hold right now: 0 whenever neither is running.
kro_int patcherlib_dictio_held(void);
