// displayscale.cpp - Windows scales the toolkit's windows itself (see
// displayscale.h): nothing is applied.
#include "platform/displayscale.h"

double displayscale_apply(void) { return 0; }
