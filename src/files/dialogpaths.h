// dialogpaths.h - the folders the file dialogs remember, by dialog key
// (kro/filedialog.h declares the start-up, message and quit entry points).
#pragma once

#include "kro/kro_types.h"

// Records folder path as the key's last folder (key 0 and path 0: nothing).
// Main thread.
void dialogpath_record(t_fourcc key, int16_t path);
