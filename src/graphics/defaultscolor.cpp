// defaultscolor.cpp - comparing a colour with an object default
// (defaults_comparecolor of kro/defaults.h): the object defaults keep atoms,
// the drawing layer knows the colour's components.
//
// Invariant: a component equals the default when it equals the default's
// atom read as a 32-bit float and widened back, as the defaults file keeps
// colours. Main thread.
#include "kro/defaults.h"

#include "kro/jgraphics.h"
#include "kro/sysmem.h"
#include "settings/defaults_internal.h"

extern "C" kro_int defaults_comparecolor(t_object *obj, t_symbol *attrname, const t_jrgba *c)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    char alloc = 0;
    bool same = c && defaults_attr_getvalueof(obj, attrname, &ac, &av, &alloc) == 0 && ac == 4;
    const double parts[4] = {c ? c->red : 0, c ? c->green : 0, c ? c->blue : 0, c ? c->alpha : 0};
    for (kro_int i = 0; same && i < 4; i++)
        same = parts[i] == double(float(atom_getfloat(&av[i])));
    if (av)
        sysmem_freeptr(av);
    return same ? 1 : 0;
}
