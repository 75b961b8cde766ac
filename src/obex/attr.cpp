// attr.cpp - attribute objects: the classes "attribute", "attr_offset" and
// "attr_offset_array", their accessors, filters, text and templates, and the
// class and object attribute tables.
//
// Invariant: a value of an attribute is stored in exactly the width its type
// names (value_width below: "long" is a 32-bit field, "float64" a double,
// "symbol"/"pointer"/"object" pointer-sized, "atom" a whole t_atom) and every
// access goes through read_value / write_value, so a class field of that
// width at the attribute's offset is all an attribute ever touches. The
// getter of an offset array never reads past the array's maximum, whatever
// the owner's count field says. An "attribute" object's block always holds
// count x width bytes (null when count is 0).
//
// The kernel reads and writes attributes by name in attraccess.cpp; the
// typed calls, arguments and filter classes are attrargs.cpp/attrfilter.cpp.
#include "kro/attr.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "kro/atom.h"
#include "kro/atomformat.h"
#include "kro/atomtext.h"
#include "kro/charset.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/kroglobals.h"
#include "obex/attr_internal.h"
#include "obex/objmethod_internal.h"

using kro_native::fn_cast;

// The three classes, made once by attr_init (main thread, start-up); never freed.
static t_class *s_attribute_class = nullptr;
static t_class *s_attr_offset_class = nullptr;
static t_class *s_attr_offset_array_class = nullptr;

namespace {

// Most atoms a set filter works on.
constexpr kro_int k_filter_atoms = 256;
// Most dollar arguments of a "getformat" template.
constexpr kro_int k_format_max = 9;
// Past this many values "getformat" asks the value for its real count.
constexpr kro_int k_format_probe = 4;
// Appended to display text that was cut.
constexpr char k_ellipsis[] = " ...";
// "getmethodtype" without a kind bit.
constexpr kro_int k_kind_plain = A_GIMME;

using kro_native::as_method;

t_attr *as_attr(t_object *x) { return reinterpret_cast<t_attr *>(x); }
t_attribute *as_attribute(t_object *x) { return reinterpret_cast<t_attribute *>(x); }
t_attr_offset *as_offset(t_object *x) { return reinterpret_cast<t_attr_offset *>(x); }
t_attr_offset_array *as_array(t_object *x) { return reinterpret_cast<t_attr_offset_array *>(x); }

t_symbol *empty_symbol() { return _common_symbols->s_empty; }

//==============================================================================
// Types: widths and conversions.

enum class VType { Char, Long, Float32, Float64, Symbol, Pointer, Object, Atom, Other };

VType vtype_of(const t_symbol *type)
{
    const t_common_symbols_table *cs = _common_symbols;
    if (!type)
        return VType::Other;
    if (type == cs->s_char)
        return VType::Char;
    if (type == cs->s_long)
        return VType::Long;
    if (type == cs->s_float32)
        return VType::Float32;
    if (type == cs->s_float64)
        return VType::Float64;
    if (type == cs->s_symbol)
        return VType::Symbol;
    if (type == cs->s_pointer)
        return VType::Pointer;
    if (type == cs->s_object)
        return VType::Object;
    return type == cs->s_atom ? VType::Atom : VType::Other;
}

// Bytes of one stored value; 0 for a type outside the table.
size_t value_width(VType t)
{
    switch (t) {
    case VType::Char:
        return 1;
    case VType::Long:
        return sizeof(kro_int);
    case VType::Float32:
        return sizeof(float);
    case VType::Float64:
        return sizeof(double);
    case VType::Symbol:
    case VType::Pointer:
    case VType::Object:
        return sizeof(void *);
    case VType::Atom:
        return sizeof(t_atom);
    default:
        return 0;
    }
}

template <typename T>
T load(const char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
void store(char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// The atom that the stored value at p reads as.
void read_value(const char *p, VType t, t_atom *a)
{
    switch (t) {
    case VType::Char:
        atom_setlong(a, load<uint8_t>(p));
        break;
    case VType::Long:
        atom_setlong(a, load<kro_int>(p));
        break;
    case VType::Float32:
        atom_setfloat(a, load<float>(p));
        break;
    case VType::Float64:
        atom_setfloat(a, load<double>(p));  // narrowed to the atom's single precision
        break;
    case VType::Symbol:
        atom_setsym(a, load<t_symbol *>(p));
        break;
    case VType::Pointer:
    case VType::Object:
        atom_setobj(a, load<void *>(p));
        break;
    case VType::Atom:
        std::memcpy(a, p, sizeof *a);
        break;
    default:
        atom_setlong(a, 0);
        break;
    }
}

// Stores atom a at p as the type says; false (nothing written) for a type
// outside the table.
bool write_value(char *p, VType t, const t_atom *a)
{
    switch (t) {
    case VType::Char:
        store(p, static_cast<uint8_t>(atom_getlong(a)));  // cut to 8 bits
        return true;
    case VType::Long:
        store(p, atom_getlong(a));
        return true;
    case VType::Float32:
        store(p, static_cast<float>(atom_getfloat(a)));
        return true;
    case VType::Float64:
        store(p, static_cast<double>(atom_getfloat(a)));
        return true;
    case VType::Symbol:
        store(p, atom_getsym(a));
        return true;
    case VType::Pointer:
    case VType::Object:
        store(p, atom_getobj(a));
        return true;
    case VType::Atom:
        std::memcpy(p, a, sizeof *a);
        return true;
    default:
        return false;
    }
}

// Bytes of count values of width w, or -1 when that does not fit a block size.
kro_int block_bytes(kro_int count, size_t w)
{
    if (count < 0 || (w && size_t(count) > size_t(std::numeric_limits<kro_int>::max()) / w))
        return -1;
    return static_cast<kro_int>(size_t(count) * w);
}

// A new zero-filled block for count values of width w (never a zero-byte
// request), or null.
char *block_new(kro_int count, size_t w)
{
    kro_int bytes = block_bytes(count, w);
    if (bytes < 0)
        return nullptr;
    return static_cast<char *>(sysmem_newptrclear(std::max<kro_int>(bytes, 1)));
}

// The array a getter fills: the caller's (its count limited to available)
// or a new one of available atoms. *ac becomes the count. -4 when a new
// array cannot be had; an empty result leaves *av null.
kro_int getter_array(kro_int available, kro_int *ac, t_atom **av)
{
    if (*ac > 0 && *av) {
        *ac = std::min(*ac, available);
        return KRO_ERR_NONE;
    }
    *ac = 0;
    *av = nullptr;
    if (available <= 0)
        return KRO_ERR_NONE;
    *av = static_cast<t_atom *>(sysmem_newptrclear(kro_int(sizeof(t_atom)) * available));
    if (!*av)
        return KRO_ERR_OUT_OF_MEMORY;
    *ac = available;
    return KRO_ERR_NONE;
}

t_attr_getter getter_of(method m) { return fn_cast<t_attr_getter>(m); }
t_attr_setter setter_of(method m) { return fn_cast<t_attr_setter>(m); }

char *owner_bytes(void *owner, kro_int offset) { return static_cast<char *>(owner) + offset; }

//==============================================================================
// Making attribute objects.

// Fills the common part of a freshly allocated (zeroed) attribute.
void attr_fill(t_attr *x, const char *name, t_symbol *type, kro_int flags, method get, method set,
               method default_get, method default_set)
{
    x->name = gensym(name ? name : "");
    x->type = type;
    x->flags = flags;
    x->get = get ? get : default_get;
    x->set = set ? set : default_set;
    x->filterget = nullptr;
    x->filterset = nullptr;
    x->reserved = nullptr;
}

t_attr *attr_alloc(t_class *c) { return c ? static_cast<t_attr *>(object_alloc(c)) : nullptr; }

}  // namespace

t_object *attribute_new(const char *name, t_symbol *type, kro_int flags, method get, method set)
{
    if (!type || type == empty_symbol())
        type = _common_symbols->s_atom;
    t_attr *x = attr_alloc(s_attribute_class);
    if (!x)
        return nullptr;
    attr_fill(x, name, type, flags, get, set, as_method(&attribute_method_get), as_method(&attribute_method_set));
    t_attribute *a = reinterpret_cast<t_attribute *>(x);
    a->value = block_new(1, value_width(vtype_of(type)));
    a->count = a->value ? 1 : 0;
    return &x->ob;
}

t_object *attr_offset_new(const char *name, t_symbol *type, kro_int flags, method get, method set, kro_int offset)
{
    t_attr *x = attr_alloc(s_attr_offset_class);
    if (!x)
        return nullptr;
    attr_fill(x, name, type, flags, get, set, as_method(&attr_offset_get), as_method(&attr_offset_set));
    reinterpret_cast<t_attr_offset *>(x)->offset = offset;
    return &x->ob;
}

t_object *attr_offset_array_new(const char *name, t_symbol *type, kro_int size, kro_int flags, method get,
                                method set, kro_int offsetcount, kro_int offset)
{
    t_attr *x = attr_alloc(s_attr_offset_array_class);
    if (!x)
        return nullptr;
    attr_fill(x, name, type, flags, get, set, as_method(&attr_offset_array_get), as_method(&attr_offset_array_set));
    t_attr_offset_array *a = reinterpret_cast<t_attr_offset_array *>(x);
    a->offset = offset;
    a->size = std::max<kro_int>(size, 0);
    a->offsetcount = offsetcount;
    return &x->ob;
}

kro_int attribute_sizeof(t_symbol *type)
{
    size_t w = value_width(vtype_of(type));
    if (!w)
        error("attribute: unknown type '%s'", type && type->s_name ? type->s_name : "NULL");
    return static_cast<kro_int>(w);
}

//==============================================================================
// Default accessors.

kro_int attribute_method_get(void *owner, t_object *attr, kro_int *ac, t_atom **av)
{
    (void)owner;
    if (!attr || !ac || !av)
        return KRO_ERR_INVALID_PTR;
    t_attribute *x = as_attribute(attr);
    kro_int err = getter_array(x->count, ac, av);
    if (err != KRO_ERR_NONE)
        return err;
    const VType t = vtype_of(x->attr.type);
    const size_t w = value_width(t);
    for (kro_int i = 0; i < *ac; ++i)
        read_value(x->value + size_t(i) * w, t, &(*av)[i]);
    return KRO_ERR_NONE;
}

kro_int attribute_method_set(void *owner, t_object *attr, kro_int ac, t_atom *av)
{
    (void)owner;
    if (!attr)
        return KRO_ERR_INVALID_PTR;
    t_attribute *x = as_attribute(attr);
    const VType t = vtype_of(x->attr.type);
    const size_t w = value_width(t);
    char *block = (ac > 0 && av) ? block_new(ac, w) : nullptr;
    sysmem_freeptr(x->value);
    x->value = block;
    x->count = 0;
    if (ac <= 0 || !av)
        return KRO_ERR_NONE;
    if (!block)
        return KRO_ERR_OUT_OF_MEMORY;
    for (kro_int i = 0; i < ac; ++i)
        write_value(block + size_t(i) * w, t, &av[i]);
    x->count = ac;
    return KRO_ERR_NONE;
}

kro_int attr_offset_get(void *owner, t_object *attr, kro_int *ac, t_atom **av)
{
    if (!attr || !owner || !ac || !av)
        return KRO_ERR_INVALID_PTR;
    t_attr_offset *x = as_offset(attr);
    kro_int err = getter_array(1, ac, av);
    if (err != KRO_ERR_NONE)
        return err;
    read_value(owner_bytes(owner, x->offset), vtype_of(x->attr.type), *av);
    return KRO_ERR_NONE;
}

kro_int attr_offset_set(void *owner, t_object *attr, kro_int ac, t_atom *av)
{
    if (!attr || !owner || ac <= 0 || !av)
        return KRO_ERR_INVALID_PTR;
    t_attr_offset *x = as_offset(attr);
    write_value(owner_bytes(owner, x->offset), vtype_of(x->attr.type), av);
    return KRO_ERR_NONE;
}

kro_int attr_offset_array_get(void *owner, t_object *attr, kro_int *ac, t_atom **av)
{
    if (!attr || !owner || !ac || !av)
        return KRO_ERR_INVALID_PTR;
    t_attr_offset_array *x = as_array(attr);
    kro_int current = x->size;
    // The owner's count field may say more than the array holds: never read
    // past the maximum.
    if (x->offsetcount)
        current = std::clamp(load<kro_int>(owner_bytes(owner, x->offsetcount)), kro_int(0), x->size);
    kro_int err = getter_array(current, ac, av);
    if (err != KRO_ERR_NONE)
        return err;
    const VType t = vtype_of(x->attr.type);
    const size_t w = value_width(t);
    for (kro_int i = 0; i < *ac; ++i)
        read_value(owner_bytes(owner, x->offset) + size_t(i) * w, t, &(*av)[i]);
    return KRO_ERR_NONE;
}

kro_int attr_offset_array_set(void *owner, t_object *attr, kro_int ac, t_atom *av)
{
    if (!attr || !owner)
        return KRO_ERR_INVALID_PTR;
    t_attr_offset_array *x = as_array(attr);
    const VType t = vtype_of(x->attr.type);
    const size_t w = value_width(t);
    char *base = owner_bytes(owner, x->offset);
    const kro_int n = av ? std::clamp(ac, kro_int(0), x->size) : 0;
    for (kro_int i = 0; i < n; ++i)
        write_value(base + size_t(i) * w, t, &av[i]);
    if (x->offsetcount)
        store(owner_bytes(owner, x->offsetcount), n);
    else if (t != VType::Atom && n < x->size)
        std::memset(base + size_t(n) * w, 0, size_t(x->size - n) * w);
    return KRO_ERR_NONE;
}

//==============================================================================
// Filters.

namespace {

void filter_run(t_object *filter, void *owner, t_object *attr, kro_int ac, t_atom *av)
{
    t_symbol *s = _common_symbols->s_filter;
    object_method(filter, s, s, ac, av, owner, attr);
}

bool answers_filter(t_object *f)
{
    method m = object_getmethod(f, _common_symbols->s_filter);
    return m && m != fn_cast<method>(&method_false);
}

// Installs f (null: none) in *slot; the attribute owns its filters, so the
// one it replaces is freed.
kro_int filter_install(t_object *attr, t_object **slot, t_object *f)
{
    if (!attr)
        return KRO_ERR_INVALID_PTR;
    if (f && !answers_filter(f))
        return KRO_ERR_GENERIC;
    if (*slot && *slot != f)
        object_free(*slot);
    *slot = f;
    return KRO_ERR_NONE;
}

}  // namespace

kro_int attr_filterget_wrap(void *owner, t_object *attr, kro_int *ac, t_atom **av)
{
    if (!attr || !as_attr(attr)->filterget || !ac || !av)
        return KRO_ERR_INVALID_PTR;
    t_attr *x = as_attr(attr);
    kro_int result = getter_of(x->get)(owner, attr, ac, av);
    filter_run(x->filterget, owner, attr, *ac, *av);
    return result;
}

kro_int attr_filterset_wrap(void *owner, t_object *attr, kro_int ac, t_atom *av)
{
    if (!attr || !as_attr(attr)->filterset)
        return KRO_ERR_INVALID_PTR;
    t_attr *x = as_attr(attr);
    t_atom work[k_filter_atoms] = {};
    const kro_int n = av ? std::clamp(ac, kro_int(0), k_filter_atoms) : 0;
    if (n)
        std::memcpy(work, av, sizeof(t_atom) * size_t(n));
    filter_run(x->filterset, owner, attr, n, work);
    return setter_of(x->set)(owner, attr, n, work);
}

namespace {

method m_getmethod(t_object *x, t_symbol *which);

// Whether attr is of one of the three classes above and its "getmethod" is
// m_getmethod, so that its accessor may be read without the message. Every
// read or write by name asks for an accessor; what the class answers is kept
// for each class until any class's methods change.
bool own_getmethod(t_object *attr)
{
    const t_class *c = object_class(attr);
    const int i = c == s_attribute_class ? 0 : c == s_attr_offset_class ? 1 : c == s_attr_offset_array_class ? 2 : -1;
    if (i < 0)
        return false;
    static std::atomic<uint64_t> s_checked[3];  // (generation << 1) | 1 when found to be m_getmethod; 0 unknown
    const uint64_t now = (uint64_t(g_kro_methodgen.load(std::memory_order_acquire)) << 1) | 1;
    if (s_checked[i].load(std::memory_order_acquire) == now)
        return true;
    if (object_method_direct(attr, _common_symbols->s_getmethod) != as_method(&m_getmethod))
        return false;
    s_checked[i].store(now, std::memory_order_release);
    return true;
}

}  // namespace

method attr_accessor(t_object *attr, bool get)
{
    if (!attr)
        return nullptr;
    t_symbol *which = get ? _common_symbols->s_get : _common_symbols->s_set;
    if (own_getmethod(attr))
        return m_getmethod(attr, which);
    return reinterpret_cast<method>(object_method(attr, _common_symbols->s_getmethod, which));
}

//==============================================================================
// Methods of all three classes. Each takes the attribute first; a null
// attribute answers as the table of the attribute kernel says.

namespace {

t_symbol *m_getname(t_object *x) { return x ? as_attr(x)->name : empty_symbol(); }
t_symbol *m_gettype(t_object *x) { return x ? as_attr(x)->type : empty_symbol(); }

method m_getmethod(t_object *x, t_symbol *which)
{
    if (!x)
        return nullptr;
    t_attr *a = as_attr(x);
    if (which == _common_symbols->s_get)
        return a->filterget ? as_method(&attr_filterget_wrap) : a->get;
    if (which == _common_symbols->s_set)
        return a->filterset ? as_method(&attr_filterset_wrap) : a->set;
    return nullptr;
}

// The accessor kind from the flags: bits tried in the order 4, 2, 3, 1.
kro_int kind_from_flags(kro_int flags, kro_int kind1)
{
    static const struct {
        int shift;
        kro_int code;
    } k_order[] = {{3, 0x44}, {1, 0x42}, {2, 0x43}, {0, 0x41}};
    for (const auto &row : k_order) {
        if (flags & (kind1 << row.shift))
            return row.code;
    }
    return k_kind_plain;
}

kro_int m_getmethodtype(t_object *x, t_symbol *which)
{
    if (!x)
        return k_kind_plain;
    if (which == _common_symbols->s_get)
        return kind_from_flags(as_attr(x)->flags, ATTR_FLAG_GET_KIND1);
    if (which == _common_symbols->s_set)
        return kind_from_flags(as_attr(x)->flags, ATTR_FLAG_SET_KIND1);
    return k_kind_plain;
}

kro_int flag_clear(t_object *x, kro_int bit) { return x && !(as_attr(x)->flags & bit) ? 1 : 0; }
kro_int m_canget(t_object *x) { return flag_clear(x, ATTR_FLAG_NOGET); }
kro_int m_canset(t_object *x) { return flag_clear(x, ATTR_FLAG_NOSET); }
kro_int m_usercanget(t_object *x) { return flag_clear(x, ATTR_FLAG_NOUSERGET); }
kro_int m_usercanset(t_object *x) { return flag_clear(x, ATTR_FLAG_NOUSERSET); }

kro_int m_filterget(t_object *x, t_object *f) { return filter_install(x, x ? &as_attr(x)->filterget : nullptr, f); }
kro_int m_filterset(t_object *x, t_object *f) { return filter_install(x, x ? &as_attr(x)->filterset : nullptr, f); }

kro_int m_get(t_object *x, void *owner, kro_int *ac, t_atom **av)
{
    if (method m = m_getmethod(x, _common_symbols->s_get))
        getter_of(m)(owner, x, ac, av);
    return KRO_ERR_NONE;
}

kro_int m_set(t_object *x, void *owner, kro_int ac, t_atom *av)
{
    if (method m = m_getmethod(x, _common_symbols->s_set))
        setter_of(m)(owner, x, ac, av);
    return KRO_ERR_NONE;
}

void m_setname(t_object *x, t_symbol *s)
{
    if (x)
        as_attr(x)->name = s ? s : empty_symbol();
}

void m_settype(t_object *x, t_symbol *s)
{
    if (!x)
        return;
    if (!s || s == empty_symbol())
        s = _common_symbols->s_atom;
    if (object_class(x) != s_attribute_class) {
        as_attr(x)->type = s;
        return;
    }
    // An "attribute" keeps its values: they are read as atoms in the old
    // type and stored again in the new one, so the block always matches the
    // width of the type.
    kro_int ac = 0;
    t_atom *av = nullptr;
    attribute_method_get(nullptr, x, &ac, &av);
    as_attr(x)->type = s;
    attribute_method_set(nullptr, x, ac, av);
    sysmem_freeptr(av);
}

kro_int m_setmethod(t_object *x, t_symbol *which, method fn)
{
    if (!x || !fn)
        return KRO_ERR_NONE;
    if (which == _common_symbols->s_get)
        as_attr(x)->get = fn;
    else if (which == _common_symbols->s_set)
        as_attr(x)->set = fn;
    return KRO_ERR_NONE;
}

void m_setflags(t_object *x, kro_int flags)
{
    if (x)
        as_attr(x)->flags = flags;
}

kro_int m_getflags(t_object *x) { return x ? as_attr(x)->flags : 0; }

kro_int m_class_attribute(t_object *) { return 1; }

t_object *m_register(t_object *x, t_symbol *name_space, t_symbol *s)
{
    return object_register(name_space, s, x);
}

// "getformat": $1 .. $n with n the size of the value (1..9).
kro_int m_getformat(t_object *x, void *owner, kro_int *ac, t_atom **av)
{
    if (!x || !ac || !av)
        return KRO_ERR_INVALID_PTR;
    kro_int n = static_cast<kro_int>(reinterpret_cast<kro_word>(object_method(x, _common_symbols->s_getsize)));
    if (n > k_format_probe) {
        kro_int count = 0;
        t_atom *value = nullptr;
        m_get(x, owner, &count, &value);
        if (count && value)
            n = count;
        sysmem_freeptr(value);
    }
    n = std::clamp(n, kro_int(1), k_format_max);
    kro_int err = atom_alloc_array(n, ac, av, nullptr);
    if (err != KRO_ERR_NONE)
        return err;
    for (kro_int i = 0; i < n; ++i) {
        (*av)[i].a_type = A_DOLLAR;
        (*av)[i].a_w.w_long = i + 1;
    }
    return KRO_ERR_NONE;
}

bool type_has_text(VType t)
{
    return t == VType::Long || t == VType::Char || t == VType::Symbol || t == VType::Float32 ||
           t == VType::Float64 || t == VType::Atom;
}

// The display text of count atoms: at most maxatoms of them (types other
// than "symbol" and "atom"), at most maxchars characters, " ..." when cut.
std::string value_text(VType t, kro_int count, t_atom *atoms, kro_int maxatoms, kro_int maxchars, kro_int flags)
{
    bool cut = false;
    if (t != VType::Symbol && t != VType::Atom && maxatoms > 0 && maxatoms < count) {
        count = maxatoms;
        cut = true;
    }
    kro_int size = 0;
    char *raw = nullptr;
    atom_gettext(count, atoms, &size, &raw, flags);
    std::string text = raw ? raw : "";
    sysmem_freeptr(raw);
    if (maxchars > 0 && charset_utf8_count(text.c_str(), nullptr) > maxchars) {
        const char *end = charset_utf8_offset(text.c_str(), maxchars, nullptr);
        text.resize(size_t(end - text.c_str()));
        cut = true;
    }
    if (cut)
        text += k_ellipsis;
    return text;
}

// Hands text to the caller: into its buffer (cut to fit) or a new block.
void text_out(const std::string &text, kro_int *textsize, char **out)
{
    if (!*out || *textsize <= 0) {
        const kro_int bytes = kro_int(text.size()) + 1;
        *out = static_cast<char *>(sysmem_newptr(bytes));
        if (!*out) {
            *textsize = 0;
            return;
        }
        *textsize = bytes;
        std::memcpy(*out, text.c_str(), size_t(bytes));
        return;
    }
    const size_t n = std::min(text.size(), size_t(*textsize) - 1);
    std::memcpy(*out, text.data(), n);
    (*out)[n] = 0;
}

kro_int m_gettext(t_object *x, void *owner, kro_int *textsize, char **text, kro_int maxatoms, kro_int maxchars,
                  kro_int flags)
{
    if (!x || !owner || !textsize || !text)
        return KRO_ERR_GENERIC;
    const VType t = vtype_of(m_gettype(x));
    kro_int ac = 0;
    t_atom *av = nullptr;
    m_get(x, owner, &ac, &av);
    kro_int result = KRO_ERR_NONE;
    try {
        if (ac > 0 && av && type_has_text(t))
            text_out(value_text(t, ac, av, maxatoms, maxchars, flags), textsize, text);
    } catch (const std::bad_alloc &) {
        result = KRO_ERR_OUT_OF_MEMORY;  // nothing written
    }
    sysmem_freeptr(av);
    return result;
}

// The clone's own copies of the filters (the generic copy shares them).
void clone_filters(t_attr *y)
{
    if (y->filterget)
        y->filterget = object_clone(y->filterget);
    if (y->filterset)
        y->filterset = object_clone(y->filterset);
}

void free_filters(t_attr *x)
{
    if (x->filterget)
        object_free(x->filterget);
    if (x->filterset)
        object_free(x->filterset);
    x->filterget = nullptr;
    x->filterset = nullptr;
}

//==============================================================================
// Methods of "attribute".

kro_int attribute_getsize(t_object *x) { return x ? as_attribute(x)->count : 0; }

kro_int attribute_size(t_object *x, kro_int count)
{
    if (!x || count < 0)
        return KRO_ERR_INVALID_PTR;
    t_attribute *a = as_attribute(x);
    if (count == a->count)
        return KRO_ERR_NONE;
    const size_t w = value_width(vtype_of(a->attr.type));
    char *block = count ? block_new(count, w) : nullptr;
    if (count && !block)
        return KRO_ERR_OUT_OF_MEMORY;
    if (block && a->value)
        std::memcpy(block, a->value, size_t(std::min(count, a->count)) * w);
    sysmem_freeptr(a->value);
    a->value = block;
    a->count = count;
    return KRO_ERR_NONE;
}

t_object *attribute_clone(t_object *x)
{
    t_object *y = object_clone_generic(x);
    if (!y)
        return nullptr;
    t_attribute *b = as_attribute(y);
    clone_filters(&b->attr);
    const t_attribute *a = as_attribute(x);
    b->value = a->count ? block_new(a->count, value_width(vtype_of(a->attr.type))) : nullptr;
    b->count = b->value ? a->count : 0;
    if (b->value)
        std::memcpy(b->value, a->value, size_t(block_bytes(a->count, value_width(vtype_of(a->attr.type)))));
    return y;
}

void attribute_free(t_object *x)
{
    free_filters(as_attr(x));
    sysmem_freeptr(as_attribute(x)->value);
    as_attribute(x)->value = nullptr;
}

//==============================================================================
// Methods of "attr_offset" and "attr_offset_array".

kro_int offset_getsize(t_object *) { return 1; }

// Both offset classes keep the byte offset right after the common part.
kro_int offset_set(t_object *x, kro_int offset)
{
    if (!x)
        return KRO_ERR_INVALID_PTR;
    as_offset(x)->offset = offset;
    return KRO_ERR_NONE;
}

kro_int offset_get(t_object *x) { return x ? as_offset(x)->offset : 0; }

t_object *offset_clone(t_object *x)
{
    t_object *y = object_clone_generic(x);
    if (y)
        clone_filters(as_attr(y));
    return y;
}

void offset_free(t_object *x) { free_filters(as_attr(x)); }

kro_int array_offsetcount_set(t_object *x, kro_int offset)
{
    if (!x)
        return KRO_ERR_INVALID_PTR;
    as_array(x)->offsetcount = offset;
    return KRO_ERR_NONE;
}

kro_int array_offsetcount_get(t_object *x) { return x ? as_array(x)->offsetcount : 0; }

kro_int array_size_set(t_object *x, kro_int size)
{
    if (!x || size < 0)
        return KRO_ERR_INVALID_PTR;
    as_array(x)->size = size;
    return KRO_ERR_NONE;
}

kro_int array_size_get(t_object *x) { return x ? as_array(x)->size : 0; }

//==============================================================================
// The classes.

struct MethodRow {
    const char *name;  // selector
    method fn;         // called with native arguments (code 9)
};

const MethodRow k_common_methods[] = {
    {"getname", as_method(&m_getname)},
    {"gettype", as_method(&m_gettype)},
    {"getmethod", as_method(&m_getmethod)},
    {"getmethodtype", as_method(&m_getmethodtype)},
    {"canget", as_method(&m_canget)},
    {"canset", as_method(&m_canset)},
    {"usercanget", as_method(&m_usercanget)},
    {"usercanset", as_method(&m_usercanset)},
    {"filterget", as_method(&m_filterget)},
    {"filterset", as_method(&m_filterset)},
    {"get", as_method(&m_get)},
    {"set", as_method(&m_set)},
    {"gettext", as_method(&m_gettext)},
    {"setname", as_method(&m_setname)},
    {"settype", as_method(&m_settype)},
    {"setmethod", as_method(&m_setmethod)},
    {"setflags", as_method(&m_setflags)},
    {"getflags", as_method(&m_getflags)},
    {"getformat", as_method(&m_getformat)},
    {"register", as_method(&m_register)},
    {"class_attribute", as_method(&m_class_attribute)},
    {nullptr, nullptr},
};

const MethodRow k_attribute_methods[] = {
    {"getsize", as_method(&attribute_getsize)},
    {"size", as_method(&attribute_size)},
    {"object_clone", as_method(&attribute_clone)},
    {nullptr, nullptr},
};

const MethodRow k_offset_methods[] = {
    {"getsize", as_method(&offset_getsize)},
    {"offset", as_method(&offset_set)},
    {"getoffset", as_method(&offset_get)},
    {"object_clone", as_method(&offset_clone)},
    {nullptr, nullptr},
};

const MethodRow k_offset_array_methods[] = {
    {"offset", as_method(&offset_set)},
    {"getoffset", as_method(&offset_get)},
    {"offsetcount", as_method(&array_offsetcount_set)},
    {"getoffsetcount", as_method(&array_offsetcount_get)},
    {"size", as_method(&array_size_set)},
    {"getsize", as_method(&array_size_get)},
    {"object_clone", as_method(&offset_clone)},
    {nullptr, nullptr},
};

void add_methods(t_class *c, const MethodRow *rows)
{
    for (; rows->name; ++rows)
        class_addmethod(c, rows->fn, rows->name, A_CANT, 0);
}

t_class *attr_make_class(const char *name, method mnew, method mfree, size_t size, const MethodRow *own)
{
    t_class *c = class_new(name, mnew, mfree, kro_int(size), nullptr, A_CANT, 0);
    if (!c)
        return nullptr;
    add_methods(c, k_common_methods);
    add_methods(c, own);
    class_register(_common_symbols->s_nobox, c);
    return c;
}

//==============================================================================
// Tables.

t_symbol *name_of_attr(t_object *attr)
{
    return static_cast<t_symbol *>(object_method(attr, _common_symbols->s_getname));
}

}  // namespace

void attr_init(void)
{
    if (s_attribute_class)
        return;
    s_attribute_class = attr_make_class("attribute", as_method(&attribute_new), as_method(&attribute_free),
                                   sizeof(t_attribute), k_attribute_methods);
    s_attr_offset_class = attr_make_class("attr_offset", as_method(&attr_offset_new), as_method(&offset_free),
                                     sizeof(t_attr_offset), k_offset_methods);
    s_attr_offset_array_class = attr_make_class("attr_offset_array", as_method(&attr_offset_array_new),
                                           as_method(&offset_free), sizeof(t_attr_offset_array),
                                           k_offset_array_methods);
}

kro_int class_addattr(t_class *c, t_object *attr)
{
    if (!c || !attr)
        return KRO_ERR_INVALID_PTR;
    t_symbol *name = name_of_attr(attr);
    if (!name)
        return KRO_ERR_INVALID_PTR;
    if (!c->c_attributes && !(c->c_attributes = hashtab_new(ATTR_CLASS_TABLE_SLOTS)))
        return KRO_ERR_GENERIC;
    if (t_hashtab *sticky = static_cast<t_hashtab *>(class_extra_lookup(c, _common_symbols->s_sticky_attr)))
        object_attrhash_apply(attr, sticky);
    return hashtab_store(c->c_attributes, name, attr) == KRO_ERR_NONE ? KRO_ERR_NONE : KRO_ERR_GENERIC;
}

kro_int object_addattr(void *x, t_object *attr)
{
    if (!x || !attr)
        return KRO_ERR_INVALID_PTR;
    t_symbol *name = name_of_attr(attr);
    if (!name)
        return KRO_ERR_INVALID_PTR;
    t_object *local = nullptr;
    object_obex_lookup(x, _common_symbols->s_attributes, &local);
    if (!local) {
        t_hashtab *table = hashtab_new(ATTR_OBJECT_TABLE_SLOTS);
        if (!table)
            return KRO_ERR_GENERIC;
        if (object_obex_store(x, _common_symbols->s_attributes, &table->ob) != KRO_ERR_NONE) {
            object_free(table);
            return KRO_ERR_GENERIC;
        }
        local = &table->ob;
    }
    return hashtab_store(reinterpret_cast<t_hashtab *>(local), name, attr) == KRO_ERR_NONE ? KRO_ERR_NONE
                                                                                            : KRO_ERR_GENERIC;
}
