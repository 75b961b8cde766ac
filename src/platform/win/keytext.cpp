// keytext.cpp - Windows gives key presses as UTF-16 characters, which the
// toolkit reads as they are (see keytext.h).
#include "platform/keytext.h"

kro_int keytext_install(void) { return 1; }
