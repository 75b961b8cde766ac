// krocommands_standin.cpp - the Windows test programs' stand-in for the "kro"
// object's command family (src/kernel/krocommands.cpp) while it does not
// build for Windows: no such messages. Linked only while that file is left
// out of the Windows core.
#include "kernel/krocontrol_internal.h"

const KroMethod krocommands_methods[] = {{nullptr, nullptr, {}}};

kro_int kro_definecommand(void *x, t_symbol *s, kro_int ac, t_atom *av) { return 0; }

kro_int kro_lookupcommand(void *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv) { return 0; }
