// legacydict.cpp - the older keyed lists ("dict_") and atom arrays
// ("dictarray_") that externals may still use.
//
// Invariant: an entry or array owns the objects its atoms hold, and frees
// them with itself; an array's block holds exactly a_count atoms, or is null
// with a_count 0. Both classes have the tiny header and are set up on first
// use without a name space, so nothing can make them by name.
#include "kro/legacydict.h"

#include <cstdint>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"

using kro_native::as_method;

//==============================================================================
// Classes

static void dictentry_free(t_dictentry *x)
{
    // Only an object in the value is owned. The key is a shared symbol and is left alone.
    if (x->e_value.a_type == A_OBJ && x->e_value.a_w.w_obj)
        freeobject(x->e_value.a_w.w_obj);
}

static void dictarray_free(t_dictarray *x)
{
    // The loop trusts a_count alone, so a_count must be 0 whenever a_atoms is null. The failure
    // path of dictarray_new depends on this.
    for (kro_int i = 0; i < x->a_count; i++)
        if (x->a_atoms[i].a_type == A_OBJ && x->a_atoms[i].a_w.w_obj)
            freeobject(x->a_atoms[i].a_w.w_obj);
    if (x->a_atoms)
        sysmem_freeptr(x->a_atoms);
}

// A tiny-header class with an empty name, registered nowhere (null when it cannot be made).
static t_class *tiny_class(method freefun, kro_int size)
{
    // The tiny flag is set before the class is returned, so it is in place before the first object
    // of the class is allocated.
    t_class *c = class_new("", nullptr, freefun, size, nullptr, 0);
    if (c)
        c->c_tiny = 1;
    return c;
}

static t_class *dictentry_class()
{
    // Made on the first call and kept for the life of the process. A null result is kept too, so
    // after a failure each append returns -1.
    static t_class *const c = tiny_class(as_method(dictentry_free), kro_int(sizeof(t_dictentry)));
    return c;
}

static t_class *dictarray_class()
{
    static t_class *const c = tiny_class(as_method(dictarray_free), kro_int(sizeof(t_dictarray)));
    return c;
}

//==============================================================================
// Dicts

t_linklist *dict_new(t_atom *atom)
{
    // The atom is optional and receives the same list, not a copy. Appending that atom to another
    // dict nests this one and makes the new entry its owner.
    t_linklist *d = linklist_new();
    if (d && atom)
        atom_setobj(atom, d);
    return d;
}

// Does not look for an existing key: appending the same symbol twice keeps both entries, and the
// lookups then find the first. On success the result is whatever linklist_append returns.
kro_int dict_appendatom2(t_linklist *d, t_symbol *sym, const t_atom *atom)
{
    t_class *c = dictentry_class();
    if (!d || !sym || !atom || !c)
        return -1;
    auto *e = static_cast<t_dictentry *>(object_alloc(c));
    if (!e)
        return -1;
    e->e_key = sym;
    // A plain copy of the atom. An object in it now belongs to the entry, so the caller must
    // neither free it nor append it to a second entry, which would free it twice.
    e->e_value = *atom;
    return linklist_append(d, e);
}

kro_int dict_appendatom(t_linklist *d, const char *name, const t_atom *atom)
{
    // The name is tested before gensym sees it; the typed append calls below rely on this for
    // their own null names.
    return name ? dict_appendatom2(d, gensym(name), atom) : -1;
}

kro_int dict_appendsym(t_linklist *d, const char *name, t_symbol *sym)
{
    t_atom a;
    atom_setsym(&a, sym);
    return dict_appendatom(d, name, &a);
}

kro_int dict_appendlong(t_linklist *d, const char *name, kro_int value)
{
    t_atom a;
    atom_setlong(&a, value);
    return dict_appendatom(d, name, &a);
}

kro_int dict_appendfloat(t_linklist *d, const char *name, double value)
{
    t_atom a;
    atom_setfloat(&a, value);
    return dict_appendatom(d, name, &a);
}

// The test of linklist_findfirst: the entry's key is the symbol.
static kro_int dict_find(void *entry, void *sym)
{
    // Comparing pointers is enough, because gensym gives the same symbol for the same name.
    return static_cast<t_dictentry *>(entry)->e_key == sym ? 1 : 0;
}

// The first entry of sym, or null.
static t_dictentry *first_entry(t_linklist *d, t_symbol *sym)
{
    void *found = nullptr;
    // A negative result means that no entry matched. Null arguments end the same way, so callers
    // need only one test.
    if (!d || !sym || linklist_findfirst(d, &found, dict_find, sym) < 0)
        return nullptr;
    return static_cast<t_dictentry *>(found);
}

// Copies the value out without passing on ownership: an object in the atom still belongs to the
// entry and must not be freed by the caller. On -1 the caller's atom is untouched.
kro_int dict_getatom2(t_linklist *d, t_symbol *sym, t_atom *atom)
{
    t_dictentry *e = first_entry(d, sym);
    if (!e || !atom)
        return -1;
    *atom = e->e_value;
    return 0;
}

int16_t dict_getatom(t_linklist *d, const char *name, t_atom *atom)
{
    // The narrower return type loses nothing, since the result is either 0 or -1.
    return int16_t(name ? dict_getatom2(d, gensym(name), atom) : -1);
}

kro_int dict_getsym(t_linklist *d, const char *name, t_symbol **sym)
{
    t_atom a;
    // -1 means no such entry or a null argument, while -2 means the entry exists but holds another
    // type. *sym is written only when the result is 0.
    if (dict_getatom(d, name, &a) != 0 || !sym)
        return -1;
    if (a.a_type != A_SYM)
        return -2;
    *sym = a.a_w.w_sym;
    return 0;
}

// A long as it is, a float truncated toward zero; -2 for other types.
static kro_int atom_to_long(const t_atom &a, kro_int *value)
{
    // For example, 2.9 gives 2 and -2.9 gives -2. For other types *value is left as it was.
    if (a.a_type == A_LONG)
        *value = a.a_w.w_long;
    else if (a.a_type == A_FLOAT)
        *value = kro_int(a.a_w.w_float);
    else
        return -2;
    return 0;
}

// A long or a float as a double; -2 for other types.
static kro_int atom_to_double(const t_atom &a, double *value)
{
    if (a.a_type == A_LONG)
        *value = a.a_w.w_long;
    else if (a.a_type == A_FLOAT)
        *value = a.a_w.w_float;
    else
        return -2;
    return 0;
}

kro_int dict_getlong(t_linklist *d, const char *name, kro_int *value)
{
    t_atom a;
    // The lookup fails with -1; a -2 can come only from the conversion, when the entry holds
    // neither a long nor a float.
    if (dict_getatom(d, name, &a) != 0 || !value)
        return -1;
    return atom_to_long(a, value);
}

kro_int dict_getfloat(t_linklist *d, const char *name, double *value)
{
    t_atom a;
    if (dict_getatom(d, name, &a) != 0 || !value)
        return -1;
    return atom_to_double(a, value);
}

// The object the first entry of sym holds, or null.
static t_object *entry_object(t_linklist *d, t_symbol *sym)
{
    t_dictentry *e = first_entry(d, sym);
    return e && e->e_value.a_type == A_OBJ ? e->e_value.a_w.w_obj : nullptr;
}

kro_int dict_entryisarray(t_linklist *d, t_symbol *sym)
{
    t_object *o = entry_object(d, sym);
    // Compares class records, not names, because the array class has an empty name that would
    // identify nothing.
    return o && object_class(o) == dictarray_class() ? 1 : 0;
}

kro_int dict_entryisdict(t_linklist *d, t_symbol *sym)
{
    t_object *o = entry_object(d, sym);
    // A dict is a plain linklist, so any object of that class counts as one, whether or not
    // dict_new made it.
    return o && object_classname(o) == gensym("linklist") ? 1 : 0;
}

// Entries sharing a key are counted separately, and a null list counts as empty.
kro_int dict_getentrycount(t_linklist *d) { return d ? linklist_getsize(d) : 0; }

//==============================================================================
// Arrays

t_dictarray *dictarray_new(kro_int count, const t_atom *atoms, t_atom *atom)
{
    // A negative count is refused, while 0 gives a valid empty array. With null atoms the new
    // array is filled with long 0.
    t_class *c = dictarray_class();
    if (!c || count < 0)
        return nullptr;
    auto *x = static_cast<t_dictarray *>(object_alloc(c));
    if (!x)
        return nullptr;
    // Set to the empty state before the allocation below can fail, so that freeing x finds no
    // atoms to walk.
    x->a_atoms = nullptr;
    x->a_count = 0;
    if (count > 0) {
        x->a_atoms = static_cast<t_atom *>(sysmem_newptrclear(count * kro_int(sizeof(t_atom))));
        if (!x->a_atoms) {
            object_free(x);
            return nullptr;
        }
        // Raised only once the block exists. Objects in the copied atoms belong to the array from
        // here on.
        x->a_count = count;
        for (kro_int i = 0; i < count; i++)
            x->a_atoms[i] = atoms ? atoms[i] : t_atom{A_LONG, {0}};
    }
    // The dictarray_ calls below take an atom, not the array itself, so a caller who wants to use
    // them needs this atom filled.
    if (atom)
        atom_setobj(atom, x);
    return x;
}

// The array an atom holds, or null.
static t_dictarray *array_of(const t_atom *a)
{
    // The type is checked before the object pointer is read, since the other atom types keep
    // different data in the same word.
    if (!a || a->a_type != A_OBJ || !a->a_w.w_obj)
        return nullptr;
    return object_class(a->a_w.w_obj) == dictarray_class() ? reinterpret_cast<t_dictarray *>(a->a_w.w_obj)
                                                              : nullptr;
}

// Grows x so that index exists; new atoms are long 0. False when memory runs out.
static bool array_reach(t_dictarray *x, kro_int index)
{
    if (index < x->a_count)
        return true;
    // Keeps the byte size computed below within 32 bits.
    if (index >= INT32_MAX / kro_int(sizeof(t_atom)))
        return false;
    kro_int count = index + 1;
    auto *grown = static_cast<t_atom *>(sysmem_newptr(count * kro_int(sizeof(t_atom))));
    if (!grown)
        return false;
    // With a_count 2 and index 4, count becomes 5: atoms 0 and 1 are copied and 2 to 4 become long
    // 0. The block has no spare room, so filling an array one index at a time copies it at every
    // step.
    for (kro_int i = 0; i < count; i++)
        grown[i] = i < x->a_count ? x->a_atoms[i] : t_atom{A_LONG, {0}};
    // Only the old block is freed, not the objects its atoms held: they moved to the new block
    // with the copies. A failed allocation above leaves x unchanged.
    if (x->a_atoms)
        sysmem_freeptr(x->a_atoms);
    x->a_atoms = grown;
    x->a_count = count;
    return true;
}

kro_int dictarray_setatom(t_atom *a, kro_int index, const t_atom *atom)
{
    t_dictarray *x = array_of(a);
    // array_reach comes last because it changes the array; a null atom or a negative index must be
    // refused before anything grows.
    if (!x || !atom || index < 0 || !array_reach(x, index))
        return -1;
    x->a_atoms[index] = *atom;
    return 0;
}

kro_int dictarray_setsym(t_atom *a, kro_int index, t_symbol *sym)
{
    t_atom v;
    atom_setsym(&v, sym);
    return dictarray_setatom(a, index, &v);
}

kro_int dictarray_setlong(t_atom *a, kro_int index, kro_int value)
{
    t_atom v;
    atom_setlong(&v, value);
    return dictarray_setatom(a, index, &v);
}

kro_int dictarray_getatom(t_atom *a, kro_int index, t_atom *atom)
{
    t_dictarray *x = array_of(a);
    // Reading never grows the array, unlike dictarray_setatom: an index at or past a_count is an
    // error. An object copied out still belongs to the array.
    if (!x || !atom || index < 0 || index >= x->a_count)
        return -1;
    *atom = x->a_atoms[index];
    return 0;
}

kro_int dictarray_getsym(t_atom *a, kro_int index, t_symbol **sym)
{
    t_atom v;
    // The same codes as dict_getsym: -1 for no such element or a null argument, -2 for an element
    // of another type.
    if (dictarray_getatom(a, index, &v) != 0 || !sym)
        return -1;
    if (v.a_type != A_SYM)
        return -2;
    *sym = v.a_w.w_sym;
    return 0;
}

kro_int dictarray_getlong(t_atom *a, kro_int index, kro_int *value)
{
    t_atom v;
    if (dictarray_getatom(a, index, &v) != 0 || !value)
        return -1;
    return atom_to_long(v, value);
}

kro_int dictarray_getfloat(t_atom *a, kro_int index, double *value)
{
    t_atom v;
    if (dictarray_getatom(a, index, &v) != 0 || !value)
        return -1;
    // A long is accepted as well and widened to double, so -2 means the element is not a number.
    return atom_to_double(v, value);
}

kro_int dictarray_gettype(t_atom *a, kro_int index)
{
    t_atom v;
    // Failure is reported as 0, not -1, because the result is itself an atom type.
    return dictarray_getatom(a, index, &v) == 0 ? v.a_type : 0;
}

kro_int dictarray_getlength(t_atom *a, kro_int *count)
{
    t_dictarray *x = array_of(a);
    // An empty array succeeds with a count of 0; -1 means that the atom holds no array or that
    // count is null.
    if (!x || !count)
        return -1;
    *count = x->a_count;
    return 0;
}
