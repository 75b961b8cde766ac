// attrcalls.cpp - typed convenience calls: native values and other sources
// turned into atoms for the kernel calls that take atoms (attrcalls.h).
//
// Every wrapper is one source (a value, an array, or a conversion that
// allocates) combined with one sink (the underlying call). Invariant: a
// wrapper frees exactly what its source allocated, after the call, and
// answers the sink's result unchanged; one value and arrays of up to
// CALL_STACK_ATOMS values never touch the allocator.
#include "kro/attrcalls.h"

#include <cstdarg>
#include <cstring>

#include "kro/atom.h"
#include "kro/atomformat.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/binbuf.h"
#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "kernel/binbuf_internal.h"
#include "kernel/atomtext_internal.h"
#include "obex/atomformat_internal.h"

namespace {

// Atoms the array wrappers keep on the stack; longer arrays are allocated.
constexpr kro_int CALL_STACK_ATOMS = 2048;
// Most atoms atom_setparse allocates for one text.
constexpr kro_int PARSE_MAXATOMS = 1048576;
// Atoms atom_setparse reads into the stack before it counts a text.
constexpr kro_int SHORT_PARSE = 64;

// The shape of a typed method with a result atom (code 14).
typedef kro_int (*t_typed_fn)(void *, t_symbol *, kro_int, t_atom *, t_atom *);

//==============================================================================
// Sinks: the five underlying calls.

struct send_sink {
    // The sinks share one call shape, (ac, av), so any source below can feed any of them. The
    // atoms they receive last only for the duration of the call.
    void *x;       // receiver; not owned
    t_symbol *s;   // selector
    t_atom *rv;    // result atom or null; not owned
    kro_int operator()(kro_int ac, t_atom *av) const { return object_method_typed(x, s, ac, av, rv); }
};

// Calls m directly without looking up a method on x; s is merely passed along, so it need not name
// a method that x has.
struct call_sink {
    method m;      // typed method; not owned
    void *x;       // receiver; not owned
    t_symbol *s;   // selector
    t_atom *rv;    // result atom or null; not owned
    kro_int operator()(kro_int ac, t_atom *av) const { return call_method_typed(m, x, s, ac, av, rv); }
};

struct attr_sink {
    void *x;          // owner of the attribute; not owned
    t_symbol *name;   // attribute name
    // The result is the status of object_attr_setvalueof. The atoms come from the source; x and
    // name are fixed when the sink is built.
    kro_int operator()(kro_int ac, t_atom *av) const { return object_attr_setvalueof(x, name, ac, av); }
};

// Answers the new attribute and not a status, which is why the source templates return auto. Null
// means that the attribute could not be made.
struct attribute_sink {
    const char *name;  // name of the new attribute; not owned
    t_symbol *type;    // its type
    kro_int flags;     // its flags
    t_object *operator()(kro_int ac, t_atom *av) const { return attribute_new_atoms(name, type, flags, ac, av); }
};

// Answers the pointer from object_new_typed, again not a status code.
struct object_sink {
    t_symbol *name_space;  // "box", "nobox", ...
    t_symbol *classname;   // class to make
    void *operator()(kro_int ac, t_atom *av) const { return object_new_typed(name_space, classname, ac, av); }
};

//==============================================================================
// Sources.

t_atom char_atom(kro_int v)
{
    t_atom a;
    // Keeps the low eight bits, so the atom holds 0 to 255: 300 becomes 44 and -1 becomes 255.
    // This matches atom_setchar_array, whose uint8_t input has the same range.
    atom_setlong(&a, v & 0xFF);
    return a;
}

// No masking here, unlike char_atom; the full kro_int goes into the atom.
t_atom attrcalls_long_atom(kro_int v)
{
    t_atom a;
    atom_setlong(&a, v);
    return a;
}

// Serves both the kro_float and the double wrappers, since an atom has one float type. A kro_float
// argument converts to double on the way in.
t_atom attrcalls_float_atom(double v)
{
    t_atom a;
    atom_setfloat(&a, v);
    return a;
}

t_atom attrcalls_sym_atom(t_symbol *v)
{
    t_atom a;
    atom_setsym(&a, v);
    return a;
}

// The atom carries the pointer and nothing more; the wrapper does not free or retain the object.
t_atom attrcalls_obj_atom(void *v)
{
    t_atom a;
    atom_setobj(&a, v);
    return a;
}

template <typename Sink>
auto with_atom(t_atom a, Sink sink)
{
    // The atom is this function's own parameter, so its address is good until the sink returns and
    // nothing has to be freed.
    return sink(1, &a);
}

// count values converted by conv (one of the atom_set..._array) into atoms
// on the stack, or into one block beyond CALL_STACK_ATOMS (-4 without the call
// when that cannot be had). A null array or a negative count sends nothing.
template <typename T, typename Sink>
kro_int with_array(kro_int count, const T *vals, kro_int (*conv)(kro_int, t_atom *, kro_int, const T *), Sink sink)
{
    // Done before the block is chosen, so a null array with a count of 10 is treated like an empty
    // one: conv copies nothing and the sink gets 0 and null.
    if (count < 0 || !vals)
        count = 0;
    t_atom fixed[CALL_STACK_ATOMS];
    // Up to 2048 atoms this answers fixed; a count of 2049 needs an allocated block, which is the
    // one case where it can fail.
    t_atom *av = atom_dynamic_start(fixed, CALL_STACK_ATOMS, count);
    if (!av)
        return KRO_ERR_OUT_OF_MEMORY;
    // Source and destination have the same count, so conv cannot report a short destination and
    // its result need not be checked.
    conv(count, av, count, vals);
    const kro_int result = sink(count, count ? av : nullptr);
    // Takes both pointers so that it can tell an allocated block from the stack array and free
    // only the former. It must follow the sink, which reads av.
    atom_dynamic_end(fixed, av);
    return result;
}

// The atoms that fill (count pointer, array pointer) allocates, handed to
// the sink (none when the source is empty or failed) and freed after it.
template <typename Fill, typename Sink>
auto with_allocated(Fill fill, Sink sink)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    // Starting from 0 and null tells the fill function to allocate. Other starting values would
    // look like a caller's array to be filled in place.
    fill(&ac, &av);
    // The fill's own status is dropped, so a null array is the sign of failure. A count left over
    // without an array must not reach the sink, which would read through null.
    if (!av)
        ac = 0;
    // The result is kept in a variable because the atoms have to outlive the call but be freed
    // before returning. Its type follows the sink: a status or a pointer.
    auto result = sink(ac, av);
    if (av)
        sysmem_freeptr(av);
    return result;
}

template <typename Sink>
auto with_parse(const char *text, Sink sink)
{
    // The wrapping lambda fits atom_setparse to the two-argument fill shape; the helpers below do
    // the same for their conversions.
    return with_allocated([text](kro_int *ac, t_atom **av) { atom_setparse(ac, av, text); }, sink);
}

template <typename Sink>
auto with_binbuf(t_binbuf *b, Sink sink)
{
    return with_allocated([b](kro_int *ac, t_atom **av) { atom_setbinbuf(ac, av, b); }, sink);
}

template <typename Sink>
auto with_attrval(t_symbol *attrname, void *obj, Sink sink)
{
    // Reads attrname from obj, the source object. The receiver of the result is stored in the sink
    // and may be a different object or the same one.
    return with_allocated([=](kro_int *ac, t_atom **av) { atom_setattrval(ac, av, attrname, obj); }, sink);
}

template <typename Sink>
auto with_objval(void *obj, Sink sink)
{
    return with_allocated([obj](kro_int *ac, t_atom **av) { atom_setobjval(ac, av, obj); }, sink);
}

template <typename Sink>
auto with_format(const char *fmt, va_list args, Sink sink)
{
    // Reading the format uses up args, so one list serves one call. The caller that ran va_start
    // must also run va_end after this returns.
    return with_allocated([&](kro_int *ac, t_atom **av) { atom_setformat_va(ac, av, fmt, args); }, sink);
}

//==============================================================================
// Array conversions.

// Copies the smaller count with conv(destination, source); -1 when the
// destination is shorter than the source.
template <typename D, typename S, typename Conv>
kro_int convert_array(kro_int dst_count, D *dst, kro_int src_count, const S *src, Conv conv)
{
    // With nothing to copy, the counts alone decide the answer: 0 into 0 is fine, while 0 places
    // for 2 values gives -1. A null pointer with enough places answers 0 although nothing was
    // written.
    if (dst_count < 1 || src_count < 1 || !dst || !src)
        return dst_count < src_count ? KRO_ERR_GENERIC : KRO_ERR_NONE;
    // With 3 places and 5 values the first 3 are converted and the answer is -1. With 5 places and
    // 3 values all 3 are converted, the last 2 places stay untouched and the answer is 0.
    const kro_int n = dst_count < src_count ? dst_count : src_count;
    for (kro_int i = 0; i < n; i++)
        conv(&dst[i], &src[i]);
    return dst_count < src_count ? KRO_ERR_GENERIC : KRO_ERR_NONE;
}

}  // namespace

kro_int atom_setchar_array(kro_int ac, t_atom *av, kro_int count, const uint8_t *vals)
{
    // In the set functions ac is the room in av and count the number of values, so -1 means that
    // av was too short.
    return convert_array(ac, av, count, vals, [](t_atom *a, const uint8_t *v) { atom_setlong(a, *v); });
}

kro_int atom_setlong_array(kro_int ac, t_atom *av, kro_int count, const kro_int *vals)
{
    return convert_array(ac, av, count, vals, [](t_atom *a, const kro_int *v) { atom_setlong(a, *v); });
}

kro_int atom_setfloat_array(kro_int ac, t_atom *av, kro_int count, const kro_float *vals)
{
    return convert_array(ac, av, count, vals, [](t_atom *a, const kro_float *v) { atom_setfloat(a, *v); });
}

kro_int atom_setdouble_array(kro_int ac, t_atom *av, kro_int count, const double *vals)
{
    // Uses atom_setfloat as well, so floats and doubles give the same type of atom.
    return convert_array(ac, av, count, vals, [](t_atom *a, const double *v) { atom_setfloat(a, *v); });
}

kro_int atom_setsym_array(kro_int ac, t_atom *av, kro_int count, t_symbol *const *vals)
{
    return convert_array(ac, av, count, vals, [](t_atom *a, t_symbol *const *v) { atom_setsym(a, *v); });
}

kro_int atom_setobj_array(kro_int ac, t_atom *av, kro_int count, void *const *vals)
{
    return convert_array(ac, av, count, vals, [](t_atom *a, void *const *v) { atom_setobj(a, *v); });
}

kro_int atom_setatom_array(kro_int ac, t_atom *av, kro_int count, const t_atom *vals)
{
    // Plain struct assignment copies the type along with the value. Symbols and objects inside are
    // shared with the source, not duplicated.
    return convert_array(ac, av, count, vals, [](t_atom *a, const t_atom *v) { *a = *v; });
}

kro_int atom_getchar_array(kro_int ac, const t_atom *av, kro_int count, uint8_t *vals)
{
    // In the get functions the roles turn round: vals with its count is the destination and the
    // atoms are the source. The cast keeps the low byte, so an atom holding 300 gives 44.
    return convert_array(count, vals, ac, av,
                         [](uint8_t *v, const t_atom *a) { *v = static_cast<uint8_t>(atom_getlong(a)); });
}

kro_int atom_getlong_array(kro_int ac, const t_atom *av, kro_int count, kro_int *vals)
{
    // With 2 atoms and a count of 3 this writes two values, leaves the third as it was and answers
    // 0. Callers that read all of vals should fill it beforehand.
    return convert_array(count, vals, ac, av, [](kro_int *v, const t_atom *a) { *v = atom_getlong(a); });
}

kro_int atom_getfloat_array(kro_int ac, const t_atom *av, kro_int count, kro_float *vals)
{
    return convert_array(count, vals, ac, av, [](kro_float *v, const t_atom *a) { *v = atom_getfloat(a); });
}

kro_int atom_getdouble_array(kro_int ac, const t_atom *av, kro_int count, double *vals)
{
    return convert_array(count, vals, ac, av, [](double *v, const t_atom *a) { *v = atom_getfloat(a); });
}

kro_int atom_getsym_array(kro_int ac, const t_atom *av, kro_int count, t_symbol **vals)
{
    return convert_array(count, vals, ac, av, [](t_symbol **v, const t_atom *a) { *v = atom_getsym(a); });
}

kro_int atom_getobj_array(kro_int ac, const t_atom *av, kro_int count, void **vals)
{
    // Hands out the object pointers found in the atoms without taking ownership of them.
    return convert_array(count, vals, ac, av, [](void **v, const t_atom *a) { *v = atom_getobj(a); });
}

kro_int atom_getatom_array(kro_int ac, const t_atom *av, kro_int count, t_atom *vals)
{
    return convert_array(count, vals, ac, av, [](t_atom *v, const t_atom *a) { *v = *a; });
}

//==============================================================================
// Atom sources.

// The number of atoms the lexer reads from text, at most PARSE_MAXATOMS.
static kro_int parse_count(const char *text)
{
    // readatom needs a word buffer of this size to work in. If it cannot be had the count is 0,
    // and atom_setparse then gives an empty result.
    char *word = static_cast<char *>(sysmem_newptr(KRO_READATOM_WORDSIZE));
    if (!word)
        return 0;
    // text must not be null here. atom_setparse calls this only after the first reading filled its
    // stack array, which cannot happen with a null text.
    const kro_int length = kro_int(std::strlen(text));
    kro_int offset = 0, count = 0;
    t_atom scratch;
    // The atoms go into one scratch atom and are overwritten, since only their number matters. The
    // limit is tested first, so reading stops at 1048576 atoms however long the text is.
    while (count < PARSE_MAXATOMS && readatom(word, &text, &offset, length, &scratch))
        count++;
    sysmem_freeptr(word);
    return count;
}

// Whether the pair names a caller's array: a positive count and an array.
static bool callers_array(const kro_int *ac, t_atom *const *av) { return *ac > 0 && *av; }

// A new block of n atoms into *av (null for n 0) -> false when it cannot be had.
static bool new_atoms(kro_int n, t_atom **av)
{
    *av = n > 0 ? static_cast<t_atom *>(sysmem_newptr(n * kro_int(sizeof(t_atom)))) : nullptr;
    // Zero atoms is a success with a null block, while a null block for a positive n is a failed
    // allocation. The pointer alone could not tell these apart.
    return n <= 0 || *av;
}

kro_int atom_setparse(kro_int *ac, t_atom **av, const char *text)
{
    if (!ac || !av)
        return KRO_ERR_NONE;
    kro_int capacity = *ac;
    // *ac and *av are inputs too: a positive count with a non-null array is filled in place up to
    // that count. A caller that wants a new block must set them to 0 and null first.
    if (!callers_array(ac, av)) {
        // Most texts are short: read once into the stack, and count the
        // atoms first only when they fill it.
        t_atom shortparse[SHORT_PARSE];
        kro_int n = 0;
        // A null text is not parsed, so n stays 0 and the short branch below returns an empty
        // result.
        if (text)
            atomtext_parse(text, SHORT_PARSE, &n, shortparse);
        // Fewer than 64 atoms proves that the text was read to its end. Exactly 64 could mean that
        // more follow, so that case is counted and parsed again.
        if (n < SHORT_PARSE) {
            *ac = 0;
            // For an empty text *av becomes null, as it does when the block cannot be had. Both
            // leave *ac at 0, so callers should look at the count.
            if (new_atoms(n, av) && n > 0) {
                std::memcpy(*av, shortparse, size_t(n) * sizeof(t_atom));
                *ac = n;
            }
            return KRO_ERR_NONE;
        }
        capacity = parse_count(text);
        // Without a block the capacity drops to 0, which skips the parse below and leaves an empty
        // result instead of writing through null.
        if (!new_atoms(capacity, av))
            capacity = 0;
    }
    *ac = 0;
    if (capacity > 0)
        atomtext_parse(text, capacity, ac, *av);
    // Success is answered on this path even after a failed allocation; *ac holds the number of
    // atoms really read, so test that and not the result.
    return KRO_ERR_NONE;
}

kro_int atom_setbinbuf(kro_int *ac, t_atom **av, t_binbuf *b)
{
    if (!ac || !av)
        return KRO_ERR_NONE;
    kro_int capacity = *ac;
    if (!callers_array(ac, av)) {
        // The atoms are counted first so that one block of the right size can be allocated, then
        // read in a second walk.
        capacity = binbuf_countatoms(b);
        if (!new_atoms(capacity, av)) {
            *ac = 0;
            return KRO_ERR_GENERIC;
        }
    }
    // A caller's array is filled only up to its capacity.
    kro_int typeindex = 0, valueoffset = 0;
    *ac = 0;
    t_atom a;
    // typeindex and valueoffset hold the position in the binbuf from one call to the next, so both
    // must start at 0. Testing the capacity first keeps a full array from being overrun and avoids
    // reading an atom that would be dropped.
    while (*ac < capacity && binbuf_getatom(b, &typeindex, &valueoffset, &a) == 0)
        (*av)[(*ac)++] = a;
    return KRO_ERR_NONE;
}

kro_int atom_setattrval(kro_int *ac, t_atom **av, t_symbol *attrname, void *obj)
{
    if (!ac || !av)
        return KRO_ERR_INVALID_PTR;
    // The same convention for *ac and *av as object_attr_getvalueof applies, since both are handed
    // straight on. The name comes before the object here and after it in the call.
    return object_attr_getvalueof(obj, attrname, ac, av);
}

kro_int atom_setobjval(kro_int *ac, t_atom **av, void *obj) { return object_getvalueof(obj, ac, av); }

//==============================================================================
// Underlying calls.

kro_int call_method_typed(method m, void *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    // The wrappers reach this check only after their source has made its atoms, so a null m is
    // reported late, but the atoms are still freed.
    if (!m)
        return KRO_ERR_INVALID_PTR;
    // m must really have the typed shape with a result atom; the cast checks nothing, and a method
    // with another signature would read the wrong arguments.
    return kro_native::fn_cast<t_typed_fn>(m)(x, s, ac, av, rv);
}

t_object *attribute_new_atoms(const char *name, t_symbol *type, kro_int flags, kro_int ac, t_atom *av)
{
    // Null getter and setter: the attribute is not tied to a field of some struct and receives its
    // value through the set message below.
    t_object *attr = attribute_new(name, type, flags, nullptr, nullptr);
    if (!attr)
        return nullptr;
    // Declared outside the block because av may point at it until the set message has returned.
    t_atom empty;
    if (ac <= 0 || !av) {
        ac = 0;
        av = nullptr;
        // A symbol attribute without a value gets one atom with s_empty, so readers find a symbol
        // in it. Other types are set with no atoms.
        if (type == _common_symbols->s_symbol) {
            atom_setsym(&empty, _common_symbols->s_empty);
            ac = 1;
            av = &empty;
        }
    }
    // Sent in the empty case too, with a count of 0. The result of the message is not checked, so
    // a returned attribute does not prove that the value was accepted.
    object_method(attr, _common_symbols->s_set, static_cast<void *>(nullptr), ac, av);
    return attr;
}

//==============================================================================
// Sending.

kro_int object_method_char(void *x, t_symbol *s, kro_int v, t_atom *rv)
{
    // The value is cut to one byte before sending, so the receiver sees 0 to 255. The number
    // wrapper below passes its value on whole.
    return with_atom(char_atom(v), send_sink{x, s, rv});
}
kro_int object_method_long(void *x, t_symbol *s, kro_int v, t_atom *rv)
{
    return with_atom(attrcalls_long_atom(v), send_sink{x, s, rv});
}
kro_int object_method_float(void *x, t_symbol *s, kro_float v, t_atom *rv)
{
    return with_atom(attrcalls_float_atom(v), send_sink{x, s, rv});
}
kro_int object_method_double(void *x, t_symbol *s, double v, t_atom *rv)
{
    return with_atom(attrcalls_float_atom(v), send_sink{x, s, rv});
}
kro_int object_method_sym(void *x, t_symbol *s, t_symbol *v, t_atom *rv)
{
    return with_atom(attrcalls_sym_atom(v), send_sink{x, s, rv});
}
kro_int object_method_obj(void *x, t_symbol *s, void *v, t_atom *rv)
{
    return with_atom(attrcalls_obj_atom(v), send_sink{x, s, rv});
}
kro_int object_method_char_array(void *x, t_symbol *s, kro_int count, const uint8_t *vals, t_atom *rv)
{
    // In the array wrappers -4 may mean that the atoms could not be allocated and x got no
    // message, though a method could answer the same number itself.
    return with_array(count, vals, atom_setchar_array, send_sink{x, s, rv});
}
kro_int object_method_long_array(void *x, t_symbol *s, kro_int count, const kro_int *vals, t_atom *rv)
{
    return with_array(count, vals, atom_setlong_array, send_sink{x, s, rv});
}
kro_int object_method_float_array(void *x, t_symbol *s, kro_int count, const kro_float *vals, t_atom *rv)
{
    return with_array(count, vals, atom_setfloat_array, send_sink{x, s, rv});
}
kro_int object_method_double_array(void *x, t_symbol *s, kro_int count, const double *vals, t_atom *rv)
{
    return with_array(count, vals, atom_setdouble_array, send_sink{x, s, rv});
}
kro_int object_method_sym_array(void *x, t_symbol *s, kro_int count, t_symbol *const *vals, t_atom *rv)
{
    return with_array(count, vals, atom_setsym_array, send_sink{x, s, rv});
}
kro_int object_method_obj_array(void *x, t_symbol *s, kro_int count, void *const *vals, t_atom *rv)
{
    return with_array(count, vals, atom_setobj_array, send_sink{x, s, rv});
}
kro_int object_method_parse(void *x, t_symbol *s, const char *text, t_atom *rv)
{
    // The message is sent even when text yields no atoms; the method then gets a count of 0 and a
    // null array.
    return with_parse(text, send_sink{x, s, rv});
}
kro_int object_method_binbuf(void *x, t_symbol *s, t_binbuf *b, t_atom *rv)
{
    return with_binbuf(b, send_sink{x, s, rv});
}
kro_int object_method_attrval(void *x, t_symbol *s, t_symbol *attrname, void *obj, t_atom *rv)
{
    // x receives the message, while attrname is read from obj. If that read yields nothing, the
    // message still goes out without arguments.
    return with_attrval(attrname, obj, send_sink{x, s, rv});
}
kro_int object_method_objval(void *x, t_symbol *s, void *obj, t_atom *rv)
{
    return with_objval(obj, send_sink{x, s, rv});
}
kro_int object_method_format(void *x, t_symbol *s, t_atom *rv, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // rv stands before fmt in the parameters because the variable arguments must come last. The
    // atoms are made and sent between va_start and va_end, as the list is read inside this call.
    const kro_int result = with_format(fmt, args, send_sink{x, s, rv});
    va_end(args);
    return result;
}

//==============================================================================
// Calling.

kro_int call_method_char(method m, void *x, t_symbol *s, kro_int v, t_atom *rv)
{
    // The call family mirrors the sending one, with m given by the caller in place of a lookup by
    // selector.
    return with_atom(char_atom(v), call_sink{m, x, s, rv});
}
kro_int call_method_long(method m, void *x, t_symbol *s, kro_int v, t_atom *rv)
{
    return with_atom(attrcalls_long_atom(v), call_sink{m, x, s, rv});
}
kro_int call_method_float(method m, void *x, t_symbol *s, kro_float v, t_atom *rv)
{
    return with_atom(attrcalls_float_atom(v), call_sink{m, x, s, rv});
}
kro_int call_method_double(method m, void *x, t_symbol *s, double v, t_atom *rv)
{
    return with_atom(attrcalls_float_atom(v), call_sink{m, x, s, rv});
}
kro_int call_method_sym(method m, void *x, t_symbol *s, t_symbol *v, t_atom *rv)
{
    return with_atom(attrcalls_sym_atom(v), call_sink{m, x, s, rv});
}
kro_int call_method_obj(method m, void *x, t_symbol *s, void *v, t_atom *rv)
{
    return with_atom(attrcalls_obj_atom(v), call_sink{m, x, s, rv});
}
kro_int call_method_char_array(method m, void *x, t_symbol *s, kro_int count, const uint8_t *vals, t_atom *rv)
{
    return with_array(count, vals, atom_setchar_array, call_sink{m, x, s, rv});
}
kro_int call_method_long_array(method m, void *x, t_symbol *s, kro_int count, const kro_int *vals, t_atom *rv)
{
    return with_array(count, vals, atom_setlong_array, call_sink{m, x, s, rv});
}
kro_int call_method_float_array(method m, void *x, t_symbol *s, kro_int count, const kro_float *vals,
                                t_atom *rv)
{
    return with_array(count, vals, atom_setfloat_array, call_sink{m, x, s, rv});
}
kro_int call_method_double_array(method m, void *x, t_symbol *s, kro_int count, const double *vals, t_atom *rv)
{
    return with_array(count, vals, atom_setdouble_array, call_sink{m, x, s, rv});
}
kro_int call_method_sym_array(method m, void *x, t_symbol *s, kro_int count, t_symbol *const *vals,
                              t_atom *rv)
{
    return with_array(count, vals, atom_setsym_array, call_sink{m, x, s, rv});
}
kro_int call_method_obj_array(method m, void *x, t_symbol *s, kro_int count, void *const *vals, t_atom *rv)
{
    return with_array(count, vals, atom_setobj_array, call_sink{m, x, s, rv});
}
kro_int call_method_parse(method m, void *x, t_symbol *s, const char *text, t_atom *rv)
{
    // Text is parsed before m is tested, so a null m costs a parse and answers
    // KRO_ERR_INVALID_PTR.
    return with_parse(text, call_sink{m, x, s, rv});
}
kro_int call_method_binbuf(method m, void *x, t_symbol *s, t_binbuf *b, t_atom *rv)
{
    return with_binbuf(b, call_sink{m, x, s, rv});
}
kro_int call_method_attrval(method m, void *x, t_symbol *s, t_symbol *attrname, void *obj, t_atom *rv)
{
    return with_attrval(attrname, obj, call_sink{m, x, s, rv});
}
kro_int call_method_objval(method m, void *x, t_symbol *s, void *obj, t_atom *rv)
{
    return with_objval(obj, call_sink{m, x, s, rv});
}
kro_int call_method_format(method m, void *x, t_symbol *s, t_atom *rv, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const kro_int result = with_format(fmt, args, call_sink{m, x, s, rv});
    va_end(args);
    return result;
}

//==============================================================================
// Setting an attribute.

kro_int object_attr_setparse(void *x, t_symbol *attrname, const char *text)
{
    // Text without atoms sets the attribute with a count of 0; what that does is up to the
    // attribute's setter.
    return with_parse(text, attr_sink{x, attrname});
}
kro_int object_attr_setbinbuf(void *x, t_symbol *attrname, t_binbuf *b)
{
    return with_binbuf(b, attr_sink{x, attrname});
}
kro_int object_attr_setattrval(void *x, t_symbol *attrname, t_symbol *srcattrname, void *srcobj)
{
    // The source value is read completely before the target is set, so both names may belong to
    // the same object.
    return with_attrval(srcattrname, srcobj, attr_sink{x, attrname});
}
kro_int object_attr_setobjval(void *x, t_symbol *attrname, void *srcobj)
{
    return with_objval(srcobj, attr_sink{x, attrname});
}
kro_int object_attr_setformat(void *x, t_symbol *attrname, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    const kro_int result = with_format(fmt, args, attr_sink{x, attrname});
    va_end(args);
    return result;
}

//==============================================================================
// Making an attribute.

t_object *attribute_new_parse(const char *name, t_symbol *type, kro_int flags, const char *text)
{
    // With a symbol type and a text without atoms, attribute_new_atoms supplies s_empty, so this
    // still makes an attribute.
    return with_parse(text, attribute_sink{name, type, flags});
}
t_object *attribute_new_binbuf(const char *name, t_symbol *type, kro_int flags, t_binbuf *b)
{
    return with_binbuf(b, attribute_sink{name, type, flags});
}
t_object *attribute_new_attrval(const char *name, t_symbol *type, kro_int flags, t_symbol *attrname, void *obj)
{
    return with_attrval(attrname, obj, attribute_sink{name, type, flags});
}
t_object *attribute_new_objval(const char *name, t_symbol *type, kro_int flags, void *obj)
{
    return with_objval(obj, attribute_sink{name, type, flags});
}
t_object *attribute_new_format(const char *name, t_symbol *type, kro_int flags, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The result is a pointer here, so null stands for failure. A format that yields no atoms
    // still makes an attribute without a value from it.
    t_object *result = with_format(fmt, args, attribute_sink{name, type, flags});
    va_end(args);
    return result;
}

//==============================================================================
// Making an object.

void *object_new_parse(t_symbol *name_space, t_symbol *classname, const char *text)
{
    // A text that gives no atoms still leads to an attempt to make the object, with no arguments.
    return with_parse(text, object_sink{name_space, classname});
}
void *object_new_binbuf(t_symbol *name_space, t_symbol *classname, t_binbuf *b)
{
    return with_binbuf(b, object_sink{name_space, classname});
}
void *object_new_attrval(t_symbol *name_space, t_symbol *classname, t_symbol *attrname, void *obj)
{
    return with_attrval(attrname, obj, object_sink{name_space, classname});
}
void *object_new_objval(t_symbol *name_space, t_symbol *classname, void *obj)
{
    return with_objval(obj, object_sink{name_space, classname});
}
void *object_new_format(t_symbol *name_space, t_symbol *classname, const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // The formatted atoms are freed once the object has been made, so a constructor that needs
    // them later has to copy them.
    void *result = with_format(fmt, args, object_sink{name_space, classname});
    va_end(args);
    return result;
}
