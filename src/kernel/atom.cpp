// atom.cpp - the atom accessors: typed reads and writes of a t_atom.
//
// Invariant: no accessor crashes or invokes undefined behaviour on any input:
// null atoms, foreign type codes, NaN and out-of-range floats, null symbols
// and texts that are no number all give a defined result (see atom.h).
#include "kro/atom.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "kro/class.h"
#include "kro/console.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/console_internal.h"

namespace {

// The type code of an atom; A_NOTHING for a null atom.
kro_int type_of(const t_atom *a)
{
    return a ? static_cast<kro_int>(a->a_type) : static_cast<kro_int>(A_NOTHING);
}

// Clears the whole value word, then sets the type; the caller stores the value.
kro_int atom_reset(t_atom *a, int16_t type)
{
    if (!a)
        return KRO_ERR_INVALID_PTR;
    std::memset(&a->a_w, 0, sizeof a->a_w);
    a->a_type = type;
    return KRO_ERR_NONE;
}

// A double truncated toward zero into [lo, hi]; NaN gives 0.
kro_int clamp_truncate(double v, kro_int lo, kro_int hi)
{
    if (std::isnan(v))
        return 0;
    if (v <= lo)
        return lo;
    if (v >= hi)
        return hi;
    return static_cast<kro_int>(v);
}

const char *symbol_text(const t_symbol *s)
{
    return s && s->s_name ? s->s_name : "(null)";
}

// The leading decimal integer of a symbol's text, as "%ld" would read it.
kro_int symbol_to_long(const t_symbol *s)
{
    const char *text = symbol_text(s);
    char *end = nullptr;
    long long v = std::strtoll(text, &end, 10);
    if (end == text || !s) {
        warn("%s: bad number", text);
        return 0;
    }
    if (v < INT32_MIN)
        return INT32_MIN;
    if (v > INT32_MAX)
        return INT32_MAX;
    return static_cast<kro_int>(v);
}

// The leading number of a symbol's text, as "%f" would read it.
kro_float symbol_to_float(const t_symbol *s)
{
    const char *text = symbol_text(s);
    char *end = nullptr;
    float v = std::strtof(text, &end);
    if (end == text || !s) {
        warn("%s: bad number", text);
        return 0;
    }
    return v;
}

bool arg_ok(const void *out, kro_int index, kro_int count, const t_atom *atoms)
{
    return out && atoms && count > 0 && index >= 0 && index < count;
}

}  // namespace

kro_int atom_setlong(t_atom *a, kro_int b)
{
    kro_int err = atom_reset(a, A_LONG);
    if (!err)
        a->a_w.w_long = b;
    return err;
}

kro_int atom_setfloat(t_atom *a, double b)
{
    kro_int err = atom_reset(a, A_FLOAT);
    if (!err)
        a->a_w.w_float = static_cast<kro_float>(b);
    return err;
}

kro_int atom_setsym(t_atom *a, t_symbol *b)
{
    kro_int err = atom_reset(a, A_SYM);
    if (!err)
        a->a_w.w_sym = b;
    return err;
}

kro_int atom_setobj(t_atom *a, void *b)
{
    kro_int err = atom_reset(a, A_OBJ);
    if (!err)
        a->a_w.w_obj = static_cast<t_object *>(b);
    return err;
}

kro_int atom_getlong(const t_atom *a)
{
    switch (type_of(a)) {
    case A_LONG:  // the value itself
        return a->a_w.w_long;
    case A_FLOAT:  // truncated toward zero, kept in range
        return clamp_truncate(a->a_w.w_float, INT32_MIN, INT32_MAX);
    case A_SYM:  // the number the text begins with
        return symbol_to_long(a->a_w.w_sym);
    default:
        return 0;
    }
}

kro_float atom_getfloat(const t_atom *a)
{
    switch (type_of(a)) {
    case A_LONG:
        return static_cast<kro_float>(a->a_w.w_long);
    case A_FLOAT:
        return a->a_w.w_float;
    case A_SYM:
        return symbol_to_float(a->a_w.w_sym);
    default:
        return 0;
    }
}

t_symbol *atom_getsym(const t_atom *a)
{
    return a && a->a_type == A_SYM ? a->a_w.w_sym : ps_;
}

void *atom_getobj(const t_atom *a)
{
    return a && a->a_type == A_OBJ ? a->a_w.w_obj : nullptr;
}

kro_int atom_getcharfix(const t_atom *a)
{
    switch (type_of(a)) {
    case A_LONG:
        return a->a_w.w_long < 0 ? 0 : a->a_w.w_long > 255 ? 255 : a->a_w.w_long;
    case A_FLOAT:
        return clamp_truncate(static_cast<double>(a->a_w.w_float) * 255.0, 0, 255);
    default:
        return 0;
    }
}

kro_int atom_gettype(const t_atom *a)
{
    return type_of(a);
}

kro_int atom_arg_getlong(kro_int *out, kro_int index, kro_int count, const t_atom *atoms)
{
    if (!arg_ok(out, index, count, atoms))
        return KRO_ERR_GENERIC;
    *out = atom_getlong(atoms + index);
    return KRO_ERR_NONE;
}

kro_int atom_arg_getfloat(kro_float *out, kro_int index, kro_int count, const t_atom *atoms)
{
    if (!arg_ok(out, index, count, atoms))
        return KRO_ERR_GENERIC;
    *out = atom_getfloat(atoms + index);
    return KRO_ERR_NONE;
}

kro_int atom_arg_getdouble(double *out, kro_int index, kro_int count, const t_atom *atoms)
{
    if (!arg_ok(out, index, count, atoms))
        return KRO_ERR_GENERIC;
    *out = atom_getfloat(atoms + index);
    return KRO_ERR_NONE;
}

kro_int atom_arg_getsym(t_symbol **out, kro_int index, kro_int count, const t_atom *atoms)
{
    if (!arg_ok(out, index, count, atoms))
        return KRO_ERR_GENERIC;
    *out = atom_getsym(atoms + index);
    return KRO_ERR_NONE;
}

t_atom *atom_dynamic_start(t_atom *fixed, kro_int fixed_count, kro_int wanted)
{
    if (wanted <= 0 || wanted <= fixed_count)
        return fixed;
    if (static_cast<std::size_t>(wanted) > INT32_MAX / sizeof(t_atom)) {
        error("atom_dynamic_start: %d atoms are too many", wanted);
        return nullptr;
    }
    return static_cast<t_atom *>(sysmem_newptr(static_cast<kro_int>(wanted * sizeof(t_atom))));
}

void atom_dynamic_end(const t_atom *fixed, t_atom *array)
{
    if (array && array != fixed)
        sysmem_freeptr(array);
}

//==============================================================================
// What an object atom holds.

// True when a holds a live object whose class is named name. The magic word
// is checked for every class, so a stale or foreign pointer is never read
// further than its header.
static kro_int atom_holds_class(const t_atom *a, t_symbol *name)
{
    if (!a || a->a_type != A_OBJ)
        return 0;
    const t_object *o = a->a_w.w_obj;
    if (!o || o->o_magic != OBJ_MAGIC)
        return 0;
    return object_classname_compare(const_cast<t_object *>(o), name);
}

kro_int atomisstring(const t_atom *a)
{
    static t_symbol *const s_string = gensym("string");
    return atom_holds_class(a, s_string);
}

kro_int atomisatomarray(const t_atom *a)
{
    static t_symbol *const s_atomarray = gensym("atomarray");
    return atom_holds_class(a, s_atomarray);
}

kro_int atomisdictionary(const t_atom *a)
{
    static t_symbol *const s_dictionary = gensym("dictionary");
    return atom_holds_class(a, s_dictionary);
}
