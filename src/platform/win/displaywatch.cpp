// displaywatch.cpp - Windows tells the toolkit of a change of the displays,
// and the toolkit refreshes its list itself (see displaywatch.h).
#include "platform/displaywatch.h"

kro_int displaywatch_install(void (*)(void)) { return 0; }
