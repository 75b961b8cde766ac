// mainframe.cpp - the window in front as the application services hand it
// out (see mainget.h). Which window that is only the window rooms know: the
// question goes up through the up-call table, and a program without those
// rooms answers null. A file of its own, so that programs of the platform
// room alone link without the table.
#include "kernel/windowhooks.h"
#include "platform/mainget.h"

void *main_get_frame(void) { return kro_upcall(kro_windowhooks.toplevel_activesyswind); }

void *main_get_client(void) { return main_get_frame(); }
