// wmplace.cpp - Windows shows a window where it was put (see wmplace.h).
#include "platform/wmplace.h"

kro_int wmplace_keepcontent(void *, int, int, int, int) { return 0; }
kro_int wmplace_install(void) { return 0; }
void wmplace_forget(void *) {}
