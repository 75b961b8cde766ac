// startupload.h - the start-up folders: every external and patcher of the
// folders "extensions" and then "init" is loaded while the kernel starts.
//
// A start-up folder is found by its own name in the search path, the
// application folder's own subfolder first (path_sysnameinpath). Each entry
// is loaded by its type: externals define their classes, documents ('JSON',
// 'TEXT', 'krob') are opened with placeholder arguments and sent "front"
// (startupfile), so a text file of messages such as ";kro setmirrortoconsole
// 1" runs at start-up. Other entries are skipped. Main thread only.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Loads every entry of the start-up folder named foldername, in the order the
// folder iteration gives them. A missing folder (or a null name) is skipped
// silently; a file that fails to load is reported by the loader.
void startup_load(const char *foldername);

KRO_EXTERN_C_END
