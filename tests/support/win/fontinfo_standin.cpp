// fontinfo_standin.cpp - the Windows test programs' stand-in for the font
// table (src/obex/fontinfo.cpp) while it does not build for Windows: nothing
// is recorded. Linked only while that file is left out of the Windows core.
#include "kro/fontinfo.h"

kro_int fontinfo_add(void *owner, kro_int number, t_symbol *name) { return 0; }
