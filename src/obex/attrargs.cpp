// attrargs.cpp - attributes by type, creation arguments written as @name
// followed by values, and attributes set from a dictionary.
//
// Invariant: every read and write goes through object_attr_getvalueof and
// object_attr_setvalueof (attr.h), so accessors, filters and the
// "attr_modified" notification always apply. Temporary atom arrays are the
// caller's stack for up to 256 values and a block of exactly the count
// beyond; nothing is ever cut at a fixed size. The filter classes live in
// attrfilter.cpp.
#include "kro/attrargs.h"

#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/dictionary_internal.h"

namespace {

// Atoms kept on the stack by the array setters; more come from the heap.
constexpr kro_int STACK_ATOMS = 256;

}  // namespace

//==============================================================================
// One value.

// The first value of x's attribute into *out, read with a caller's array of
// one atom so that the getter allocates nothing. False when missing or empty.
static bool first_value(void *x, t_symbol *name, t_atom *out)
{
    if (!x || !name)
        return false;
    t_atom one;
    t_atom *av = &one;
    kro_int ac = 1;
    const bool ok = object_attr_getvalueof(x, name, &ac, &av) == KRO_ERR_NONE && ac > 0 && av;
    if (ok)
        *out = av[0];
    if (av && av != &one)
        sysmem_freeptr(av);  // a getter that ignored the caller's array
    return ok;
}

kro_int object_attr_getlong(void *x, t_symbol *name)
{
    t_atom a;
    return first_value(x, name, &a) ? atom_getlong(&a) : 0;
}

kro_float object_attr_getfloat(void *x, t_symbol *name)
{
    t_atom a;
    return first_value(x, name, &a) ? atom_getfloat(&a) : 0.0f;
}

t_symbol *object_attr_getsym(void *x, t_symbol *name)
{
    t_atom a;
    return first_value(x, name, &a) ? atom_getsym(&a) : nullptr;
}

int8_t object_attr_getchar(void *x, t_symbol *name)
{
    t_atom a;
    return first_value(x, name, &a) ? static_cast<int8_t>(static_cast<uint8_t>(atom_getlong(&a))) : 0;
}

// Sets x's attribute to the one atom a.
static kro_int set_one(void *x, t_symbol *name, t_atom a)
{
    if (!x || !name)
        return KRO_ERR_GENERIC;
    return object_attr_setvalueof(x, name, 1, &a);
}

kro_int object_attr_setlong(void *x, t_symbol *name, kro_int value)
{
    t_atom a;
    atom_setlong(&a, value);
    return set_one(x, name, a);
}

kro_int object_attr_setfloat(void *x, t_symbol *name, kro_float value)
{
    t_atom a;
    atom_setfloat(&a, value);
    return set_one(x, name, a);
}

kro_int object_attr_setsym(void *x, t_symbol *name, t_symbol *value)
{
    t_atom a;
    atom_setsym(&a, value);
    return set_one(x, name, a);
}

kro_int object_attr_setchar(void *x, t_symbol *name, kro_int value)
{
    t_atom a;
    atom_setlong(&a, static_cast<int8_t>(static_cast<uint8_t>(value)));
    return set_one(x, name, a);
}

kro_int object_attr_setobj(void *x, t_symbol *name, void *value)
{
    t_atom a;
    atom_setobj(&a, value);
    return set_one(x, name, a);
}

//==============================================================================
// Arrays.

// Reads the whole value (the getter allocates), stores at most max values
// converted by conv into vals and answers the number held; 0 on failure.
template <typename T, typename Conv>
static kro_int get_array(void *x, t_symbol *name, kro_int max, T *vals, Conv conv)
{
    if (!x || !name || !vals)
        return 0;
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x, name, &ac, &av) != KRO_ERR_NONE) {
        if (av)
            sysmem_freeptr(av);
        return 0;
    }
    if (!av)
        return 0;
    for (kro_int i = 0; i < ac && i < max; i++)
        vals[i] = conv(&av[i]);
    sysmem_freeptr(av);
    return ac;
}

static uint8_t byte_of(const t_atom *a) { return static_cast<uint8_t>(atom_getlong(a)); }
static double double_of(const t_atom *a) { return atom_getfloat(a); }

kro_int object_attr_getlong_array(void *x, t_symbol *name, kro_int max, kro_int *vals)
{
    return get_array(x, name, max, vals, atom_getlong);
}

kro_int object_attr_getchar_array(void *x, t_symbol *name, kro_int max, uint8_t *vals)
{
    return get_array(x, name, max, vals, byte_of);
}

kro_int object_attr_getfloat_array(void *x, t_symbol *name, kro_int max, kro_float *vals)
{
    return get_array(x, name, max, vals, atom_getfloat);
}

kro_int object_attr_getdouble_array(void *x, t_symbol *name, kro_int max, double *vals)
{
    return get_array(x, name, max, vals, double_of);
}

kro_int object_attr_getsym_array(void *x, t_symbol *name, kro_int max, t_symbol **vals)
{
    return get_array(x, name, max, vals, atom_getsym);
}

// Converts count values with set (atom, value) into atoms (on the stack up
// to STACK_ATOMS, else one block of exactly count) and sets them at once.
template <typename T, typename Set>
static kro_int set_array(void *x, t_symbol *name, kro_int count, const T *vals, Set set)
{
    if (!x || !name || !vals)
        return KRO_ERR_GENERIC;
    if (count < 0)
        count = 0;
    t_atom fixed[STACK_ATOMS];
    t_atom *av = atom_dynamic_start(fixed, STACK_ATOMS, count);
    if (!av)
        return KRO_ERR_OUT_OF_MEMORY;
    for (kro_int i = 0; i < count; i++)
        set(&av[i], vals[i]);
    const kro_int result = object_attr_setvalueof(x, name, count, av);
    atom_dynamic_end(fixed, av);
    return result;
}

static void set_byte(t_atom *a, uint8_t v) { atom_setlong(a, v); }
static void set_float(t_atom *a, double v) { atom_setfloat(a, v); }

kro_int object_attr_setlong_array(void *x, t_symbol *name, kro_int count, const kro_int *vals)
{
    return set_array(x, name, count, vals, atom_setlong);
}

kro_int object_attr_setchar_array(void *x, t_symbol *name, kro_int count, const uint8_t *vals)
{
    return set_array(x, name, count, vals, set_byte);
}

kro_int object_attr_setfloat_array(void *x, t_symbol *name, kro_int count, const kro_float *vals)
{
    return set_array(x, name, count, vals, set_float);
}

kro_int object_attr_setdouble_array(void *x, t_symbol *name, kro_int count, const double *vals)
{
    return set_array(x, name, count, vals, set_float);
}

kro_int object_attr_setsym_array(void *x, t_symbol *name, kro_int count, t_symbol *const *vals)
{
    return set_array(x, name, count, vals, atom_setsym);
}

//==============================================================================
// Creation arguments.

// Whether a starts an attribute setting: a symbol beginning with "@".
static bool is_attr_name(const t_atom *a)
{
    return a->a_type == A_SYM && a->a_w.w_sym && a->a_w.w_sym->s_name[0] == '@';
}

// The index of the first attribute name at or after from; ac when none.
static kro_int next_attr_name(kro_int from, kro_int ac, const t_atom *av)
{
    kro_int i = from;
    while (i < ac && !is_attr_name(&av[i]))
        i++;
    return i;
}

// Calls apply(name, count, atoms) for every setting of the run that has at
// least one atom after its "@" symbol (see attrargs.h).
template <typename Apply>
static void each_setting(int16_t ac, t_atom *av, Apply apply)
{
    if (!av || ac <= 0)
        return;
    kro_int at = next_attr_name(0, ac, av);
    while (at + 1 < ac) {
        t_symbol *name = gensym(av[at].a_w.w_sym->s_name + 1);
        const kro_int next = next_attr_name(at + 1, ac, av);
        apply(name, next - at - 1, av + at + 1);
        at = next;
    }
}

kro_int attr_args_offset(int16_t ac, t_atom *av)
{
    if (ac <= 0)
        return 0;
    return av ? next_attr_name(0, ac, av) : ac;
}

void attr_args_process(void *x, int16_t ac, t_atom *av)
{
    if (!x)
        return;
    each_setting(ac, av, [x](t_symbol *name, kro_int count, t_atom *values) {
        if (object_attr_usercanset(x, name))
            object_method(x, name, count, values);
        else
            error("%s: \"%s\" is not a valid attribute argument", object_classname(x)->s_name, name->s_name);
    });
}

kro_int attr_args_dictionary(t_dictionary *d, int16_t ac, t_atom *av)
{
    if (!d)
        return KRO_ERR_INVALID_PTR;
    each_setting(ac, av, [d](t_symbol *name, kro_int count, t_atom *values) {
        if (count == 1)
            dictionary_appendatom(d, name, values);
        else if (count > 1)
            dictionary_appendatoms(d, name, count, values);
    });
    return KRO_ERR_NONE;
}

//==============================================================================
// Attributes from a dictionary.

// The atoms of an atom array, string objects among them turned into atoms
// in place (inside the dictionary that holds the array).
static void array_atoms(t_atomarray *array, kro_int *count, t_atom **atoms)
{
    for (kro_int i = 0; i < array->ac; i++)
        string_toatom(&array->av[i]);
    *count = array->ac;
    *atoms = array->av;
}

// Sets x's attribute of the entry's key from the entry's value.
static void apply_entry(t_dictionary_entry *entry, void *x)
{
    t_symbol *key = dictionary_entry_getkey(entry);
    t_attr *attr = reinterpret_cast<t_attr *>(object_attr_get(x, key));
    if (!attr || (attr->flags & ATTR_FLAG_BOXATTR))
        return;
    t_atom value;
    dictionary_entry_getvalue(entry, &value);
    kro_int count = 1;
    t_atom *atoms = &value;
    if (atomisatomarray(&value)) {
        if (!object_attr_getlong(attr, _common_symbols->s_atomarray))
            array_atoms(static_cast<t_atomarray *>(atom_getobj(&value)), &count, &atoms);
    } else if (atomisstring(&value)) {
        const char *text = string_getptr(static_cast<t_string *>(atom_getobj(&value)));
        atom_setsym(&value, gensym(text ? text : ""));
    } else if (value.a_type == A_SYM && !value.a_w.w_sym) {
        atom_setsym(&value, _common_symbols->s_empty);
    }
    object_attr_setvalueof(x, key, count, atoms);
}

kro_int attr_dictionary_process(void *x, t_dictionary *d)
{
    if (!x || !d)
        return KRO_ERR_INVALID_PTR;
    dictionary_funall(d, kro_native::as_method(&apply_entry), x);
    return KRO_ERR_NONE;
}
