// objutils.cpp - small utilities for atoms and objects used by the patcher
// and drawing code: atom copies, typed object atoms, method lookups that
// answer null, and one-line console dumps of atoms and dictionaries.
#include "kro/objutils.h"

#include <cstring>
#include <string>

#include "kro/atomtext.h"
#include "kro/class.h"
#include "kro/console.h"
#include "kro/json.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "kernel/atomtext_internal.h"
#include "obex/json_internal.h"
#include "obex/objutils_internal.h"

// Stateless helpers: each call works only on its arguments. Tests run before the work they
// protect, and a refused atom or index yields null or -1 rather than a console message. The
// indexed lookup adds a range check, then leaves judging the atom to atom_getobjclass.
void atom_copy(kro_int count, const t_atom *source, t_atom *dest)
{
    // Testing count first matters: a negative count cast to size_t would become an enormous
    // length.
    if (count > 0 && source && dest)
        std::memmove(dest, source, size_t(count) * sizeof(t_atom));
}

void *atom_getobjclass(const t_atom *a, t_symbol *classname)
{
    if (!a || a->a_type != A_OBJ || !a->a_w.w_obj)
        return nullptr;
    t_object *o = a->a_w.w_obj;
    if (o->o_magic != OBJ_MAGIC || !o->o_messlist)
        return nullptr;
    // Compares symbol pointers, not text.
    return object_classname(o) == classname ? o : nullptr;
}

kro_int atom_arg_getobjclass(void **out, kro_int index, kro_int count, const t_atom *atoms, t_symbol *classname)
{
    if (!out || !atoms || index < 0 || index >= count)
        return -1;
    *out = atom_getobjclass(atoms + index, classname);
    // With count 2, index 2 returns -1 and leaves *out alone, but index 1 holding a number sets
    // *out to null.
    return *out ? 0 : -1;
}

method my_object_getmethod(void *x, t_symbol *s)
{
    method fn = object_getmethod(x, s);
    return fn == kro_native::fn_cast<method>(&method_false) ? nullptr : fn;
}

void postargs(kro_int count, const t_atom *atoms)
{
    if (count <= 0 || !atoms)
        return;
    char line[2048];
    atomtext_totext(line, kro_int(sizeof line), count, atoms);
    poststring(line);
}

void postdictionary(struct _dictionary *d)
{
    t_jsonwriter *writer = jsonwriter_new();
    if (!writer)
        return;
    t_handle h = nullptr;
    if (jsonwriter_writedictionary(writer, d) == 0 && jsonwriter_getoutput(writer, &h) == 0 && h && *h)
        poststring(*h);
    // Reached on failure too, and only after any text has been posted.
    object_free(writer);
}
