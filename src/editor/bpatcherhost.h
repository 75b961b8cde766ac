// bpatcherhost.h - the patcher views' side of the embedded-patcher box's
// hosting (patcher/bpatcherhooks.h): BPatcherComponent as each parent view's
// host of the inner patcher. Main thread only.
#pragma once

// Installs the hosting functions into the embedded-patcher box; before any
// "bpatcher" class is set up (start-up).
void bpatcherhost_install(void);
