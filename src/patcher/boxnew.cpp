// boxnew.cpp - the common start of box constructors (patcher/boxnew.h).
#include "patcher/boxnew.h"

#include "kro/class.h"
#include "kro/jbox.h"
#include "kro/objnew.h"
#include "kro/symbol.h"

t_dictionary *box_dictionaryarg(kro_int argc, t_atom *argv)
{
    static t_symbol *const s_dictionary = gensym("dictionary");
    // The type test comes first because only an A_OBJ atom holds an object pointer; the class name
    // is then compared by symbol pointer.
    for (kro_int i = 0; i < argc; i++)
        if (argv[i].a_type == A_OBJ && object_classname(argv[i].a_w.w_obj) == s_dictionary)
            return reinterpret_cast<t_dictionary *>(argv[i].a_w.w_obj);
    return nullptr;
}

void *box_newinstance(t_class *c, kro_int flags, kro_int argc, t_atom *argv, t_dictionary **dictionary)
{
    t_dictionary *d = box_dictionaryarg(argc, argv);
    // A missing dictionary skips the allocation, so the one null test below covers both failures.
    auto *box = d ? static_cast<t_jbox *>(object_alloc(c)) : nullptr;
    if (!box)
        return nullptr;
    // On failure *dictionary stays unwritten, so callers must test the returned pointer before
    // using it.
    if (jbox_new(box, flags, argc, argv) != 0) {
        object_free(box);
        return nullptr;
    }
    box->object = reinterpret_cast<t_object *>(box);
    *dictionary = d;
    return box;
}

void box_setrgba(double *dst, double r, double g, double b, double a)
{
    // Components are stored as given, without clamping.
    dst[0] = r, dst[1] = g, dst[2] = b, dst[3] = a;
}
