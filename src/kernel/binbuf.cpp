// binbuf.cpp - message buffers: the class "binbuf", appending, deleting and
// reading atoms of the stored form, text in both directions, files, and the
// evaluation entry points (the evaluator itself is eval.cpp).
//
// Invariant (binbuf.h tells the stored form): after every public call the
// type area holds b_count type bytes and a 0, b_valoffset is even, at least 4
// and above b_count, and b_size bytes of the handle hold exactly the values
// of those atoms; a failed append or delete leaves all of this as it was.
// Every read of a position checks it against b_count and b_size.
#include "kro/binbuf.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "kernel/kroglobals.h"
#include "kernel/pathhooks.h"
#include "kernel/shellhooks.h"
#include "kernel/tempfile.h"
#include "kernel/workgatehooks.h"
#include "kernel/workorigin.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/binfile.h"
#include "kro/charset.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/eval.h"
#include "kro/loadbang.h"
#include "kro/symbol.h"
#include "kro/sysfile.h"
#include "kro/toolfile.h"
#include "kernel/lockout.h"
#include "kernel/binbuf_internal.h"
#include "kernel/atomtext_internal.h"
#include "kernel/binfile_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/toolfile_internal.h"
#include "kernel/console_internal.h"
#include "obex/charset_internal.h"
#include "kernel/loadbang_internal.h"
#include "kernel/eval_internal.h"

using kro_native::fn_cast;

std::atomic<kro_int> g_binbuf_error{0};
std::atomic<kro_int> g_binbuf_format{BINBUF_FORMAT_TEXT};
std::atomic<kro_int> g_kro_floatcorrect{1};

// The class "binbuf": its method list (head entry), made once by the first
// binbuf_new; never freed.
static t_messlist *s_binbuf_messlist = nullptr;
static std::once_flag s_binbuf_once;

// Size of the handle of an empty binbuf, and its value offset.
static constexpr kro_int kEmptySize = 4;
// Longs appended per step by binbuf_inshandle.
static constexpr kro_int kInsHandleStep = 128;
// Largest stored form we make (the sizes are 32-bit fields).
static constexpr int64_t kMaxStoredSize = INT32_MAX - 16;

//==============================================================================
// Values of the stored form.

kro_int binbuf_typewidth(int type)
{
    switch (type) {
    case A_LONG:
    case A_DOLLAR:
        return 4;
    case A_FLOAT:
        return 8;  // a double
    case A_SYM:
    case A_OBJ:
    case A_DOLLSYM:
        return kro_int(sizeof(void *));
    case A_SEMI:
    case A_COMMA:
        return 0;
    default:
        return -1;
    }
}

void binbuf_readvalue(const char *p, int type, t_atom *a)
{
    a->a_type = static_cast<int16_t>(type);
    switch (type) {
    case A_LONG:
    case A_DOLLAR:
        std::memcpy(&a->a_w.w_long, p, 4);
        break;
    case A_FLOAT: {
        double d;
        std::memcpy(&d, p, 8);
        a->a_w.w_float = static_cast<kro_float>(d);
        break;
    }
    case A_SYM:
    case A_DOLLSYM:
        std::memcpy(&a->a_w.w_sym, p, sizeof(void *));
        break;
    case A_OBJ:
        std::memcpy(&a->a_w.w_obj, p, sizeof(void *));
        break;
    default:  // separators carry no value
        break;
    }
}

// Writes the value of a (a storable type) at p.
static void write_value(char *p, const t_atom &a)
{
    switch (a.a_type) {
    case A_LONG:
    case A_DOLLAR:
        std::memcpy(p, &a.a_w.w_long, 4);
        break;
    case A_FLOAT: {
        const double d = a.a_w.w_float;
        std::memcpy(p, &d, 8);
        break;
    }
    case A_SYM:
    case A_DOLLSYM:
        std::memcpy(p, &a.a_w.w_sym, sizeof(void *));
        break;
    case A_OBJ:
        std::memcpy(p, &a.a_w.w_obj, sizeof(void *));
        break;
    default:
        break;
    }
}

static kro_int round_up4(int64_t n) { return kro_int((n + 3) & ~int64_t(3)); }

// The value offset of the atom at index (index <= count), counted from the
// value offset, or -1 when a type byte is not one of ours.
static kro_int value_offset_of(const t_binbuf *x, kro_int index)
{
    const char *types = *x->b_stuff;
    kro_int offset = 0;
    for (kro_int i = 0; i < index; i++) {
        const kro_int w = binbuf_typewidth(static_cast<unsigned char>(types[i]));
        if (w < 0)
            return -1;
        offset += w;
    }
    return offset;
}

//==============================================================================
// The class.

static void *binbuf_set_method(t_binbuf *x, t_symbol *s, kro_int ac, t_atom *av)
{
    binbuf_set(x, s, ac, av);
    return nullptr;
}

static void *binbuf_append_method(t_binbuf *x, t_symbol *s, kro_int ac, t_atom *av)
{
    binbuf_append(x, s, ac, av);
    return nullptr;
}

// Makes the class: tiny header, no inlet, "set" and "append" with any atoms.
static void make_binbuf_class()
{
    t_messlist *list = nullptr;
    c_setup(nullptr, nullptr, 0, nullptr);
    c_new(gensym("binbuf"), fn_cast<method>(&binbuf_free), sizeof(t_binbuf), 1, 1);
    addmess(fn_cast<method>(&binbuf_set_method), "set", A_GIMME, 0);
    addmess(fn_cast<method>(&binbuf_append_method), "append", A_GIMME, 0);
    c_install(&list);
    s_binbuf_messlist = list;
}

// Sets the fields of an empty binbuf over a handle of at least 4 bytes.
static void set_empty(t_binbuf *x)
{
    std::memset(*x->b_stuff, 0, kEmptySize);
    x->b_valoffset = kEmptySize;
    x->b_count = 0;
    x->b_size = kEmptySize;
}

t_binbuf *binbuf_new(void)
{
    std::call_once(s_binbuf_once, make_binbuf_class);
    auto *x = static_cast<t_binbuf *>(c_newobject(s_binbuf_messlist));
    if (!x)
        return nullptr;
    x->b_stuff = sysmem_newhandle(kEmptySize);
    if (!x->b_stuff) {
        freeobject(reinterpret_cast<t_object *>(x));
        return nullptr;
    }
    set_empty(x);
    return x;
}

void binbuf_free(t_binbuf *x)
{
    if (!x)
        return;
    sysmem_freehandle(x->b_stuff);
    x->b_stuff = nullptr;
}

void binbuf_clear(t_binbuf *x)
{
    if (!x || !x->b_stuff)
        return;
    // Shrinking cannot fail for lack of memory; a handle that stays larger is harmless.
    sysmem_resizehandle(x->b_stuff, kEmptySize);
    set_empty(x);
}

void binbuf_zero(t_binbuf *x)
{
    if (!x || !x->b_stuff)
        return;
    set_empty(x);
}

kro_int binbuf_countatoms(t_binbuf *x) { return x ? x->b_count : 0; }

//==============================================================================
// Appending.

// Error line for an atom that has no stored form (a type without one, or a
// symbol atom without its symbol) -> false when one is found.
static bool storable(kro_int count, const t_atom *atoms)
{
    for (kro_int i = 0; i < count; i++) {
        const int16_t type = atoms[i].a_type;
        if (type == A_NOTHING || binbuf_typewidth(type) < 0) {
            error("binbuf: an atom of type %d cannot be stored", int(type));
            return false;
        }
        if ((type == A_SYM || type == A_DOLLSYM) && !atoms[i].a_w.w_sym) {
            error("binbuf: a symbol atom without a symbol cannot be stored");
            return false;
        }
    }
    return true;
}

// Makes the handle hold newsize bytes (keep: never shrink it) -> false after
// the growth warning, with g_binbuf_error set.
static bool fit_handle(t_binbuf *x, int64_t newsize, kro_int keep)
{
    const kro_int current = sysmem_handlesize(x->b_stuff);
    if (newsize <= kMaxStoredSize && ((keep && newsize <= current) || newsize == current))
        return true;
    if (newsize <= kMaxStoredSize && sysmem_resizehandle(x->b_stuff, kro_int(newsize)) == 0)
        return true;
    if (newsize <= kMaxStoredSize && newsize <= current)
        return true;  // a shrink that failed leaves room enough
    warn("couldn't grow binbuf to %lld", static_cast<long long>(newsize));
    g_binbuf_error = 1;
    return false;
}

// Bytes of the values of count atoms (all storable).
static int64_t value_bytes(kro_int count, const t_atom *atoms)
{
    int64_t bytes = 0;
    for (kro_int i = 0; i < count; i++)
        bytes += binbuf_typewidth(atoms[i].a_type);
    return bytes;
}

// The value offset after appending added atoms: the type area must hold the
// old atoms, the new ones and the 0 byte, rounded up to a multiple of 4, and
// a quarter more when it grows with grow set.
static int64_t grown_valoffset(const t_binbuf *x, kro_int added, kro_int grow)
{
    const int64_t needed = round_up4(int64_t(x->b_count) + added + 1);
    if (needed <= x->b_valoffset)
        return x->b_valoffset;
    return needed + (grow ? (needed / 4) & ~int64_t(3) : 0);
}

// Writes the appended atoms into a handle already large enough: the old
// values move up to valoffset, the new type bytes (and tail) follow the old
// ones, the new values follow the old values.
static void write_appended(t_binbuf *x, kro_int count, const t_atom *atoms, int16_t tail, int64_t valoffset)
{
    char *p = *x->b_stuff;
    const kro_int oldvalues = x->b_size - x->b_valoffset;
    if (valoffset != x->b_valoffset)
        std::memmove(p + valoffset, p + x->b_valoffset, size_t(oldvalues));
    for (kro_int i = 0; i < count; i++)
        p[x->b_count + i] = static_cast<char>(atoms[i].a_type);
    if (tail)
        p[x->b_count + count] = static_cast<char>(tail);
    const kro_int end = x->b_count + count + (tail ? 1 : 0);
    std::memset(p + end, 0, size_t(valoffset - end));  // the 0 byte and the padding
    char *v = p + valoffset + oldvalues;
    for (kro_int i = 0; i < count; i++) {
        write_value(v, atoms[i]);
        v += binbuf_typewidth(atoms[i].a_type);
    }
    x->b_count = end;
}

// Appends count atoms and, when tail is a separator type, one atom of it.
static kro_int append_atoms(t_binbuf *x, kro_int count, const t_atom *atoms, int16_t tail, kro_int grow,
                            kro_int keep)
{
    if (!x || !x->b_stuff || count < 0 || (count > 0 && !atoms))
        return KRO_ERR_INVALID_PTR;
    if (!storable(count, atoms))
        return KRO_ERR_INVALID_PTR;
    const int64_t valoffset = grown_valoffset(x, count + (tail ? 1 : 0), grow);
    const int64_t newsize = x->b_size + value_bytes(count, atoms) + (valoffset - x->b_valoffset);
    if (!fit_handle(x, newsize, keep))
        return KRO_ERR_GENERIC;
    write_appended(x, count, atoms, tail, valoffset);
    x->b_valoffset = kro_int(valoffset);
    x->b_size = kro_int(newsize);
    return 0;
}

kro_int binbuf_insq(t_binbuf *x, kro_int count, const t_atom *atoms, kro_int grow, kro_int keep)
{
    return append_atoms(x, count, atoms, A_NOTHING, grow, keep);
}

kro_int binbuf_insert(t_binbuf *x, t_symbol *ignored, kro_int count, t_atom *atoms)
{
    if (!x || count < 1 || !atoms)
        return 0;
    if (count > BINBUF_MAXATOMS) {
        warn("message too long");
        count = BINBUF_MAXATOMS;
    }
    for (kro_int i = 0; i < count; i++)
        dollarprocess2(&atoms[i]);  // "#1" and "#1-x" become $1 and $1-x
    return append_atoms(x, count, atoms, A_SEMI, 1, 0);
}

// The rewrite of binbuf_set and binbuf_append: separators and "$" texts.
static void process_symbols(kro_int count, t_atom *atoms)
{
    for (kro_int i = 0; i < count; i++) {
        t_atom *a = &atoms[i];
        if (a->a_type != A_SYM || !a->a_w.w_sym)
            continue;
        const char c = a->a_w.w_sym->s_name[0];
        if (c == ';')
            a->a_type = A_SEMI;
        else if (c == ',')
            a->a_type = A_COMMA;
        else
            dollarprocess(a);
    }
}

void binbuf_set(t_binbuf *x, t_symbol *ignored, kro_int count, t_atom *atoms)
{
    if (!x || !x->b_stuff)
        return;
    if (count < 0 || !atoms)
        count = 0;
    process_symbols(count, atoms);
    // Build the new contents beside the old ones, so that a failure keeps them.
    t_binbuf fresh{};
    fresh.b_stuff = sysmem_newhandle(kEmptySize);
    if (!fresh.b_stuff) {
        warn("couldn't grow binbuf to %d", int(kEmptySize));
        g_binbuf_error = 1;
        return;
    }
    set_empty(&fresh);
    if (append_atoms(&fresh, count, atoms, A_NOTHING, 0, 0) != 0) {
        sysmem_freehandle(fresh.b_stuff);
        return;
    }
    std::swap(x->b_stuff, fresh.b_stuff);
    x->b_valoffset = fresh.b_valoffset;
    x->b_count = fresh.b_count;
    x->b_size = fresh.b_size;
    sysmem_freehandle(fresh.b_stuff);
}

void binbuf_append(t_binbuf *x, t_symbol *ignored, kro_int count, t_atom *atoms)
{
    if (!x || count < 1 || !atoms)
        return;
    process_symbols(count, atoms);
    append_atoms(x, count, atoms, A_NOTHING, 1, 0);
}

void binbuf_addsym(t_binbuf *x, t_symbol *s)
{
    t_atom a;
    a.a_type = A_SYM;
    a.a_w.w_sym = s ? s : ps_;
    binbuf_append(x, nullptr, 1, &a);
}

void binbuf_inshandle(t_binbuf *x, t_handle longs, kro_int count)
{
    if (!x || !longs || count < 1)
        return;
    count = std::min(count, sysmem_handlesize(longs) / 4);
    t_atom step[kInsHandleStep];
    for (kro_int done = 0; done < count;) {
        const kro_int n = std::min(kInsHandleStep, count - done);
        for (kro_int i = 0; i < n; i++) {
            step[i].a_type = A_LONG;
            std::memcpy(&step[i].a_w.w_long, *longs + 4 * (done + i), 4);
        }
        if (append_atoms(x, n, step, A_NOTHING, 1, 0) != 0)
            return;
        done += n;
    }
}

void binbuf_version(t_binbuf *x) { binbuf_vinsert(x, "ss", _common_symbols->s_kro, gensym("v2")); }

kro_int binbuf_vinsert(t_binbuf *x, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    const kro_int result = binbuf_valistinsert(x, format, ap);
    va_end(ap);
    return result;
}

kro_int binbuf_valistinsert(t_binbuf *x, const char *format, va_list ap)
{
    t_atom atoms[EVAL_FORMAT_MAXATOMS];
    const kro_int n = eval_formatatoms(format, ap, atoms);
    return binbuf_insert(x, nullptr, n, atoms);
}

//==============================================================================
// Deleting and copying.

// Removes the atoms first .. end-1 (a checked range) whose values lie
// between the two value offsets.
static void delete_range(t_binbuf *x, kro_int first, kro_int end, kro_int firstoffset, kro_int endoffset)
{
    char *p = *x->b_stuff;
    const kro_int removed = end - first;
    std::memmove(p + first, p + end, size_t(x->b_count - end + 1));  // with the 0 byte
    // The type area shrinks by an even number of bytes, never below 4.
    const kro_int shrink = std::min(removed & ~1, x->b_valoffset - kEmptySize);
    const kro_int oldvo = x->b_valoffset;
    const kro_int newvo = oldvo - shrink;
    std::memmove(p + newvo, p + oldvo, size_t(firstoffset));
    std::memmove(p + newvo + firstoffset, p + oldvo + endoffset, size_t(x->b_size - oldvo - endoffset));
    const kro_int count = x->b_count - removed;
    std::memset(p + count + 1, 0, size_t(newvo - count - 1));
    x->b_size = x->b_size - shrink - (endoffset - firstoffset);
    x->b_valoffset = newvo;
    x->b_count = count;
    sysmem_resizehandle(x->b_stuff, x->b_size);  // a shrink; a larger handle is harmless
}

kro_int binbuf_delete(t_binbuf *x, kro_int first, kro_int end, kro_int firstoffset, kro_int endoffset)
{
    if (!x || !x->b_stuff)
        return KRO_ERR_INVALID_PTR;
    if (first < 0 || first > end || end > x->b_count || value_offset_of(x, first) != firstoffset ||
        value_offset_of(x, end) != endoffset) {
        error("binbuf_delete: bad position");
        return KRO_ERR_GENERIC;
    }
    if (end > first)
        delete_range(x, first, end, firstoffset, endoffset);
    return 0;
}

t_binbuf *binbuf_copyfrom(t_binbuf *x, kro_int typeindex, kro_int valueoffset, kro_int skipped)
{
    if (!x || !x->b_stuff || typeindex < 0 || typeindex > x->b_count || skipped != typeindex ||
        value_offset_of(x, typeindex) != valueoffset)
        return nullptr;
    t_binbuf *copy = binbuf_new();
    if (!copy)
        return nullptr;
    std::vector<t_atom> atoms;
    try {
        atoms.reserve(size_t(x->b_count - typeindex));
        t_atom a;
        while (binbuf_getatom(x, &typeindex, &valueoffset, &a) == 0)
            atoms.push_back(a);
    } catch (const std::bad_alloc &) {
        freeobject(reinterpret_cast<t_object *>(copy));
        return nullptr;
    }
    if (append_atoms(copy, kro_int(atoms.size()), atoms.data(), A_NOTHING, 0, 0) != 0) {
        freeobject(reinterpret_cast<t_object *>(copy));
        return nullptr;
    }
    return copy;
}

//==============================================================================
// Reading atoms.

kro_int binbuf_getatom(t_binbuf *x, kro_int *typeindex, kro_int *valueoffset, t_atom *a)
{
    if (!a)
        return 1;
    a->a_type = A_NOTHING;
    if (!x || !x->b_stuff || !typeindex || !valueoffset)
        return 1;
    const kro_int index = *typeindex;
    const kro_int offset = *valueoffset;
    if (index < 0 || index >= x->b_count || offset < 0)
        return 1;
    const int type = static_cast<unsigned char>((*x->b_stuff)[index]);
    const kro_int width = binbuf_typewidth(type);
    if (width < 0 || int64_t(x->b_valoffset) + offset + width > x->b_size)
        return 1;
    binbuf_readvalue(*x->b_stuff + x->b_valoffset + offset, type, a);
    *typeindex = index + 1;
    *valueoffset = offset + width;
    return 0;
}

kro_int binbuf_firstatom(t_binbuf *x, t_atom *a)
{
    kro_int index = 0, offset = 0;
    return binbuf_getatom(x, &index, &offset, a);
}

kro_int binbuf_getlong(t_binbuf *x, kro_int *typeindex, kro_int *valueoffset, kro_int *out)
{
    t_atom a;
    if (binbuf_getatom(x, typeindex, valueoffset, &a) != 0 || a.a_type != A_LONG)
        return 1;
    if (out)
        *out = a.a_w.w_long;
    return 0;
}

kro_int binbuf_getsemi(t_binbuf *x, kro_int *typeindex, kro_int *valueoffset)
{
    t_atom a;
    return binbuf_getatom(x, typeindex, valueoffset, &a) == 0 && a.a_type == A_SEMI ? 0 : 1;
}

// The first atom's symbol, or null when it is not a symbol.
static t_symbol *first_symbol(t_binbuf *x)
{
    t_atom a;
    if (binbuf_firstatom(x, &a) != 0 || a.a_type != A_SYM)
        return nullptr;
    return a.a_w.w_sym;
}

kro_int binbuf_issym(t_binbuf *x, t_symbol *s) { return s && first_symbol(x) == s; }

kro_int binbuf_misc(t_binbuf *x)
{
    if (!x || !x->b_stuff)
        return 0;
    kro_int bits = 0;
    const t_symbol *first = first_symbol(x);
    if (first && (first == _common_symbols->s_patcher || first == _common_symbols->s_p))
        bits |= 0x01;
    for (kro_int i = 0; i < x->b_count; i++) {
        const char type = (*x->b_stuff)[i];
        if (type == A_SEMI || type == A_COMMA)
            bits |= 0x02;
    }
    return bits;
}

// Every atom of x, in order (empty for null or when memory runs out).
static std::vector<t_atom> all_atoms(t_binbuf *x)
{
    std::vector<t_atom> atoms;
    try {
        kro_int index = 0, offset = 0;
        t_atom a;
        while (binbuf_getatom(x, &index, &offset, &a) == 0)
            atoms.push_back(a);
    } catch (const std::bad_alloc &) {
        atoms.clear();
    }
    return atoms;
}

// Equal for binbuf_subset: types, then longs and symbols by value, floats as
// doubles; other kinds by type alone.
static bool subset_equal(const t_atom &a, const t_atom &b)
{
    if (a.a_type != b.a_type)
        return false;
    switch (a.a_type) {
    case A_LONG:
        return a.a_w.w_long == b.a_w.w_long;
    case A_SYM:
        return a.a_w.w_sym == b.a_w.w_sym;
    case A_FLOAT:
        return double(a.a_w.w_float) == double(b.a_w.w_float);
    default:
        return true;
    }
}

kro_int binbuf_subset(t_binbuf *b1, t_binbuf *b2)
{
    const std::vector<t_atom> hay = all_atoms(b1);
    const std::vector<t_atom> needle = all_atoms(b2);
    if (needle.empty() || needle.size() > hay.size())
        return 0;
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end(), subset_equal) != hay.end();
}

kro_int binbuf_chkload(t_binbuf *x)
{
    const t_symbol *s = first_symbol(x);
    const t_common_symbols_table *c = _common_symbols;
    return s && (s == c->s_kro || s == c->s_hash_N || s == c->s_new || s == c->s_table);
}

kro_int binbuf_gethandle(t_binbuf *x, t_handle *out, kro_int *count, t_symbol *s)
{
    if (out)
        *out = nullptr;
    if (count)
        *count = 0;
    if (!out || !count || !s || first_symbol(x) != s)
        return 1;
    // Count the longs after the symbol.
    kro_int index = 1, offset = kro_int(sizeof(void *));
    kro_int n = 0;
    t_atom a;
    while (binbuf_getatom(x, &index, &offset, &a) == 0 && a.a_type == A_LONG)
        n++;
    if (a.a_type != A_NOTHING)
        warn("extra baggage after table");
    t_handle h = sysmem_newhandle(n * 4);
    if (!h) {
        hate("no space for table");
        return KRO_ERR_GENERIC;
    }
    index = 1;
    offset = kro_int(sizeof(void *));
    for (kro_int i = 0; i < n && binbuf_getatom(x, &index, &offset, &a) == 0; i++)
        std::memcpy(*h + 4 * i, &a.a_w.w_long, 4);
    *out = h;
    *count = n;
    return 0;
}

//==============================================================================
// Spelling atoms as text.

kro_int slash(char *out, const char *text)
{
    if (!out || !text)
        return 0;
    // "$" and a digit would read back as a dollar argument or symbol.
    const bool dollar = text[0] == '$' && text[1] >= '0' && text[1] <= '9';
    const bool special = std::strpbrk(text, ";,\\\"") != nullptr;
    if (!dollar && !special)
        return 0;
    char *o = out;
    if (dollar)
        *o++ = '\\';
    for (const char *t = text; *t; t++) {
        if (*t == ';' || *t == ',' || *t == '\\' || *t == '"')
            *o++ = '\\';
        *o++ = *t;
    }
    *o = 0;
    return 1;
}

// The lexer's white space.
static bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The text (slash's output or a plain text) between double quotes when the
// lexer would not read it back as one symbol of its text.
static bool requote_string(std::string &text)
{
    const bool white = std::any_of(text.begin(), text.end(), is_blank_char);
    if (!text.empty() && !white && !atomtext_isnumber(text.c_str()))
        return false;
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            if (next == '\\' || next == '"')  // still escaped inside the quotes
                quoted += '\\';
            quoted += next;
        } else {
            quoted += text[i];
        }
    }
    quoted += '"';
    text.swap(quoted);
    return true;
}

kro_int requote(char *text, kro_int size)
{
    if (!text || size < 1)
        return 0;
    std::string s;
    try {
        s = text;
        if (!requote_string(s) || s.size() + 1 > size_t(size))
            return 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    std::memcpy(text, s.c_str(), s.size() + 1);
    return 1;
}

// Rewrites the integer part of a "%f" text as "%d." of itself one further
// from zero, dropping the fraction.
static void incrementintegerpart(char *text, kro_int intpart)
{
    const int64_t next = int64_t(intpart) + (intpart < 0 ? -1 : 1);
    std::snprintf(text, std::strlen(text) + 1, "%lld.", static_cast<long long>(next));
}

void eatzeros(char *text, kro_int intpart)
{
    if (!text)
        return;
    char *point = std::strchr(text, '.');
    if (!point)
        return;
    char *end = text + std::strlen(text);
    while (end > point + 1 && end[-1] == '0')
        *--end = 0;
    if (!g_kro_floatcorrect.load() || (intpart >= -1 && intpart <= 1))
        return;
    char *frac = point + 1;
    if (std::strlen(frac) < 5)
        return;
    const char d1 = frac[0], d2 = frac[1], d3 = frac[2], d4 = frac[3];
    if (d2 != '9' && d3 == '9' && (d4 == '8' || d4 == '9')) {  // x.ab98.. -> x.a(b+1)
        frac[1]++;
        frac[2] = 0;
    } else if (d2 == '9' && d3 == '9') {  // x.a99.. -> x.(a+1), or the next whole number
        if (d1 != '9') {
            frac[0]++;
            frac[1] = 0;
        } else if (point != text) {
            incrementintegerpart(text, intpart);
        }
    } else if (d3 == '0' && d4 == '0') {  // x.ab00.. -> x.ab
        frac[d2 != '0' ? 2 : d1 != '0' ? 1 : 0] = 0;
    } else if (d2 == '0' && d3 == '0') {  // x.a00.. -> x.a
        frac[d1 != '0' ? 1 : 0] = 0;
    }
}

t_symbol *unslash(t_symbol *s)
{
    if (!s || !std::strchr(s->s_name, '\\'))
        return s;
    try {
        std::string text;
        for (const char *t = s->s_name; *t; t++) {
            if (*t == '\\') {
                if (!t[1])
                    break;  // a final lone backslash escapes nothing
                t++;
            }
            text += *t;
        }
        return gensym(text.c_str());
    } catch (const std::bad_alloc &) {
        return s;
    }
}

// A float as "%f" less its trailing zeros, with the display correction.
static void spell_float(std::string &text, double value)
{
    char buf[400];  // "%f" of any double fits
    std::snprintf(buf, sizeof buf, "%f", value);
    kro_int intpart = 0;
    if (std::isfinite(value))
        intpart = value >= 2147483647.0 ? INT32_MAX : value <= -2147483648.0 ? INT32_MIN : kro_int(value);
    eatzeros(buf, intpart);
    text += buf;
}

// A symbol's text escaped and quoted so that the lexer reads it back as itself.
static void spell_symbol(std::string &text, const t_symbol *s)
{
    const char *name = s ? s->s_name : "";
    std::string spelled(2 * std::strlen(name) + 2, '\0');
    if (slash(spelled.data(), name))
        spelled.resize(std::strlen(spelled.c_str()));
    else
        spelled = name;
    requote_string(spelled);
    text += spelled;
}

// A dollar symbol: "$" and the escaped text. Quotes would hide the "$" from
// the lexer, so white space gets a backslash instead.
static void spell_dollsym(std::string &text, const t_symbol *s)
{
    const char *name = s ? s->s_name : "";
    std::string escaped(2 * std::strlen(name) + 2, '\0');
    text += "$";
    for (const char *t = slash(escaped.data(), name) ? escaped.c_str() : name; *t; t++) {
        if (is_blank_char(*t))
            text += '\\';
        text += *t;
    }
}

void binbuf_spellatom(std::string &text, const t_atom *a)
{
    char buf[32];
    switch (a->a_type) {
    case A_LONG:
        std::snprintf(buf, sizeof buf, "%d", int(a->a_w.w_long));
        text += buf;
        break;
    case A_FLOAT:
        spell_float(text, a->a_w.w_float);
        break;
    case A_SYM:
        spell_symbol(text, a->a_w.w_sym);
        break;
    case A_OBJ: {
        const t_symbol *name = a->a_w.w_obj ? object_classname(a->a_w.w_obj) : nullptr;
        text += "(";
        text += name ? name->s_name : "NULL";
        text += ")";
        break;
    }
    case A_SEMI:
        text += ";";
        break;
    case A_COMMA:
        text += ",";
        break;
    case A_DOLLAR:
        std::snprintf(buf, sizeof buf, "$%d", int(a->a_w.w_long));
        text += buf;
        break;
    case A_DOLLSYM:
        spell_dollsym(text, a->a_w.w_sym);
        break;
    default:
        text += "???";
        break;
    }
}

void binbuf_spellatoms(std::string &text, const t_atom *atoms, kro_int count)
{
    for (kro_int i = 0; i < count; i++) {
        const int16_t type = atoms[i].a_type;
        if (i > 0 && atoms[i - 1].a_type != A_SEMI && type != A_SEMI && type != A_COMMA)
            text += ' ';
        binbuf_spellatom(text, &atoms[i]);
        if (type == A_SEMI)
            text += '\n';
    }
}

kro_int binbuf_totext(t_binbuf *x, t_handle h, kro_int *length)
{
    if (length)
        *length = 0;
    if (!x || !h || !length)
        return 1;
    std::string text;
    try {
        const std::vector<t_atom> atoms = all_atoms(x);
        if (atoms.size() != size_t(x->b_count))
            throw std::bad_alloc();
        binbuf_spellatoms(text, atoms.data(), kro_int(atoms.size()));
    } catch (const std::bad_alloc &) {
        sysmem_resizehandle(h, 1);
        return 1;
    }
    if (text.size() > size_t(kMaxStoredSize) || sysmem_resizehandle(h, kro_int(text.size())) != 0) {
        sysmem_resizehandle(h, 1);
        return 1;
    }
    if (!text.empty())
        std::memcpy(*h, text.data(), text.size());
    *length = kro_int(text.size());
    return 0;
}

//==============================================================================
// Text to atoms.

// The text as UTF-8: itself when it is well-formed, else a new block (owned
// by the holder) converted from Mac Roman with its curly single quotes made
// double quotes.
class Utf8Text {
public:
    Utf8Text(const char *text, kro_int length) : text_(text), length_(length)
    {
        if (length < 1 || charset_isvalidutf8(text, length, nullptr))
            return;
        kro_int outlength = 0;
        converted_ = charset_macromantoutf8(text, length, &outlength);
        failed_ = !converted_;
        text_ = converted_;
        length_ = converted_ ? unquote_curly(converted_, outlength) : 0;
    }
    ~Utf8Text() { sysmem_freeptr(converted_); }
    Utf8Text(const Utf8Text &) = delete;
    Utf8Text &operator=(const Utf8Text &) = delete;

    bool ok() const { return !failed_; }
    const char *const *text() const { return &text_; }
    kro_int length() const { return length_; }

private:
    // Replaces E2 80 98 and E2 80 99 by '"' in place -> the new length.
    static kro_int unquote_curly(char *p, kro_int n)
    {
        kro_int out = 0;
        for (kro_int i = 0; i < n; i++) {
            if (i + 2 < n && p[i] == '\xE2' && p[i + 1] == '\x80' && (p[i + 2] == '\x98' || p[i + 2] == '\x99')) {
                p[out++] = '"';
                i += 2;
            } else {
                p[out++] = p[i];
            }
        }
        return out;
    }

    const char *text_;          // the UTF-8 text; not owned unless it is converted_
    kro_int length_;            // its bytes
    char *converted_ = nullptr; // the converted block (sysmem), or null; owned
    bool failed_ = false;       // the conversion could not be made
};

// Keeps x's first count atoms and drops the rest.
static void truncate_to(t_binbuf *x, kro_int count)
{
    if (count < x->b_count)
        delete_range(x, count, x->b_count, value_offset_of(x, count), value_offset_of(x, x->b_count));
}

// Reads the atoms of the text into x -> false when an append failed.
static bool read_atoms(t_binbuf *x, const Utf8Text &utf8, kro_int append)
{
    std::vector<char> word(KRO_READATOM_WORDSIZE);
    std::vector<t_atom> batch;
    batch.reserve(BINBUF_MAXATOMS);
    kro_int offset = 0;
    t_atom a;
    for (;;) {
        const bool more = readatom(word.data(), utf8.text(), &offset, utf8.length(), &a) != 0;
        if (more) {
            if (append && (a.a_type == A_SEMI || a.a_type == A_COMMA)) {
                const char *text = a.a_type == A_SEMI ? ";" : ",";
                a.a_type = A_SYM;
                a.a_w.w_sym = gensym(text);
            }
            batch.push_back(a);
        }
        if (batch.size() == size_t(BINBUF_MAXATOMS) || (!more && !batch.empty())) {
            if (binbuf_insq(x, kro_int(batch.size()), batch.data(), 1, 1) != 0)
                return false;
            batch.clear();
        }
        if (!more)
            return true;
    }
}

kro_int binbuf_dotext(t_binbuf *x, char **text, kro_int length, kro_int append)
{
    if (!x || !x->b_stuff)
        return 1;
    if (!text || !*text || length < 0)
        length = 0;
    const kro_int before = x->b_count;
    try {
        Utf8Text utf8(length ? *text : nullptr, length);
        if (!utf8.ok()) {
            error("binbuf: can't convert text, out of memory");
            return 1;
        }
        if (!append)
            binbuf_clear(x);
        g_binbuf_error = 0;
        if (read_atoms(x, utf8, append))
            return 0;
    } catch (const std::bad_alloc &) {
        error("binbuf: can't read text, out of memory");
    }
    // A failed append keeps exactly the atoms x had; a failed replace empties x.
    if (append)
        truncate_to(x, before);
    else
        binbuf_clear(x);
    return 1;
}

kro_int binbuf_text(t_binbuf *x, char **text, kro_int length) { return binbuf_dotext(x, text, length, 0); }

kro_int binbuf_addtext(t_binbuf *x, char **text, kro_int length) { return binbuf_dotext(x, text, length, 1); }

//==============================================================================
// Text files and printing.

kro_int readtohandle(const char *name, int16_t path, t_handle *out, kro_int *size)
{
    if (out)
        *out = nullptr;
    if (size)
        *size = 0;
    if (!name || !out || !size)
        return 1;
    t_filehandle f = nullptr;
    if (kro_upcall_or(-1, kro_pathhooks.path_opensysfile, name, path, &f, 1) != 0 || !f) {
        error("%s: can't open", name);
        return 1;
    }
    t_handle h = sysmem_newhandle(0);
    if (!h) {
        sysfile_close(f);
        ouchstring("Not enough memory to open %s", name);
        return 1;
    }
    const int16_t err = sysfile_readtextfile(f, h, 0, 0);
    sysfile_close(f);
    if (err != 0) {
        sysmem_freehandle(h);
        readerror(name);
        return 1;
    }
    *out = h;
    *size = sysmem_handlesize(h);
    return 0;
}

void read_dispose(t_handle h) { sysmem_freehandle(h); }

void binbuf_print(t_binbuf *x)
{
    post("prbuf:");
    std::string line;
    kro_int index = 0, offset = 0, n = 0;
    t_atom a;
    while (binbuf_getatom(x, &index, &offset, &a) == 0) {
        line += ' ';
        line += attostr(a.a_type, &a.a_w);
        if (++n % 8 == 0) {
            poststring(line.c_str());
            line.clear();
        }
    }
    if (!line.empty())
        poststring(line.c_str());
}

//==============================================================================
// Files.

// Reads binary atoms from the open reader into x until the end -> false
// when an append failed.
static bool read_binary_atoms(t_binbuf *x)
{
    t_atom a;
    while (bf_getatom(&a) == 0) {
        if (binbuf_insq(x, 1, &a, 1, 1) != 0)
            return false;
    }
    return true;
}

// Reads the binary form from tf (owned: handed to the reader or freed) into
// the cleared x -> 0, or 1 with "<name>: error reading file".
static kro_int read_binary(t_binbuf *x, const char *name, t_toolfile *tf)
{
    sysmem_resizehandle(x->b_stuff, std::max(kro_int(4096), sysmem_handlesize(x->b_stuff)));
    if (bf_openfromtoolfile(tf, 1) != 0) {
        freeobject(reinterpret_cast<t_object *>(tf));
        error("%s: error reading file", name);
        return 1;
    }
    const bool ok = read_binary_atoms(x);
    bf_closeread();
    g_binbuf_format = BINBUF_FORMAT_BINARY;
    if (!ok) {
        binbuf_clear(x);
        return 1;
    }
    return 0;
}

static kro_int refuse_old_format(const char *name)
{
    g_binbuf_format = BINBUF_FORMAT_OLDBINARY;
    error("%s: can't read old format files", name ? name : "");
    return 1;
}

// Whether the bytes read begin with a UTF-16 byte-order mark: a text editor
// saved the document that way, and its text is read decoded.
static bool starts_utf16(t_handle h)
{
    if (sysmem_handlesize(h) < 2)
        return false;
    const auto *b = reinterpret_cast<const unsigned char *>(*h);
    return (b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF);
}

// Reads the file again as UTF-8 text into h, its line breaks left as they are.
static int16_t decode_utf16(t_filehandle f, t_handle h)
{
    int16_t err = sysfile_setpos(f, SYSFILE_POS_START, 0);
    return err ? err : sysfile_readtextfile(f, h, 0, 0);
}

// The text branch of binbuf_read.
static kro_int read_text_file(t_binbuf *x, const char *name, int16_t path)
{
    t_filehandle f = nullptr;
    int16_t err = kro_upcall_or(-1, kro_pathhooks.path_opensysfile, name, path, &f, 1);
    t_handle h = nullptr;
    if (err == 0) {
        err = sysfile_readtohandle(f, &h);
        if (err == 0 && starts_utf16(h))
            err = decode_utf16(f, h);
        sysfile_close(f);
    }
    if (err != 0) {
        sysmem_freehandle(h);
        error("%s: can't load, error %d", name, int(err));
        return err;
    }
    const kro_int failed = binbuf_text(x, h, sysmem_handlesize(h));
    sysmem_freehandle(h);
    if (failed) {
        error("%s: can't load, out of memory", name);
        return 1;
    }
    g_binbuf_format = BINBUF_FORMAT_TEXT;
    return 0;
}

kro_int binbuf_read(t_binbuf *x, const char *name, int16_t path, kro_int binary)
{
    if (!x || !x->b_stuff || !name)
        return 1;
    binbuf_clear(x);
    if (!binary)
        return read_text_file(x, name, path);
    kro_int isnew = 0;
    t_toolfile *tf = bf_chktype(name, path, &isnew);
    if (!tf)
        return 1;
    if (!isnew) {
        freeobject(reinterpret_cast<t_object *>(tf));
        return refuse_old_format(name);
    }
    return read_binary(x, name, tf);
}

kro_int binbuf_oldread(t_binbuf *x, const char *name, int16_t path) { return refuse_old_format(name); }

kro_int binbuf_binread(t_binbuf *x, const char *name, int16_t path) { return refuse_old_format(name); }

kro_int binbuf_newread(t_binbuf *x, const char *name, t_handle h, const char *data)
{
    if (!name)
        name = "";
    if (!x || !x->b_stuff || !h || !*h) {
        error("%s: error reading file", name);
        return 1;
    }
    binbuf_clear(x);
    const kro_int size = sysmem_handlesize(h);
    const int64_t start = data ? data - *h : 0;
    kro_int isnew = 0;
    if (start < 0 || start + 4 > size || bin_chktype(h, &isnew) != 0) {
        error("%s: error reading file", name);
        return 1;
    }
    if (!isnew && start == 0)
        return refuse_old_format(name);
    t_toolfile *tf = toolfile_fromhandle(h, size);
    if (!tf) {
        error("%s: error reading file", name);
        return 1;
    }
    toolfile_seek(tf, kro_int(start));
    return read_binary(x, name, tf);
}

// Hands every atom of x to the open binary writer.
static void put_atoms(t_binbuf *x)
{
    kro_int index = 0, offset = 0;
    t_atom a;
    while (binbuf_getatom(x, &index, &offset, &a) == 0)
        bf_putatom(&a);
}

kro_int binbuf_writetohandle(t_binbuf *x, t_handle h)
{
    if (!x || !x->b_stuff || !h)
        return KRO_ERR_INVALID_PTR;
    if (bf_writetohandle(h) != 0)
        return KRO_ERR_GENERIC;
    put_atoms(x);
    return bf_closewrite();
}

// The binary branch of binbuf_writefiletype.
static kro_int write_binary_file(t_binbuf *x, const char *name, int16_t path)
{
    if (bf_opentowrite(name, path, 1) != 0) {
        error("%s: error %d creating file", name, int(g_kro_file_error));
        return 1;
    }
    put_atoms(x);
    const int16_t err = bf_closewrite();
    if (err != 0) {
        error("%s: error %d writing file", name, int(err));
        return 1;
    }
    return 0;
}

// The text branch of binbuf_writefiletype: the text goes into a temporary
// file beside the target, which replaces the target only once fully written,
// so a failure part way never leaves the user's file damaged.
static kro_int write_text_file(t_binbuf *x, const char *name, int16_t path)
{
    t_handle h = sysmem_newhandle(0);
    kro_int length = 0;
    if (!h || binbuf_totext(x, h, &length) != 0) {
        sysmem_freehandle(h);
        error("%s: out of memory before writing file", name);
        return 1;
    }
    char full[KRO_PATH_MAX];
    int16_t err = kro_upcall_or(-1, kro_pathhooks.path_tonativename, path, name, full);
    if (err == 0)
        err = file_replace(full, [h](t_filehandle f) -> int16_t {
            return sysfile_writetextfile(f, h, SYSFILE_TEXT_BREAK_NATIVE) != 0 ? 1 : 0;
        });
    sysmem_freehandle(h);
    if (err != 0) {
        error("%s: error %d creating file", name, int(err));
        return 1;
    }
    return 0;
}

kro_int binbuf_writefiletype(t_binbuf *x, const char *name, int16_t path, kro_int binary)
{
    if (!x || !x->b_stuff || !name)
        return 1;
    return binary ? write_binary_file(x, name, path) : write_text_file(x, name, path);
}

kro_int binbuf_write(t_binbuf *x, const char *name, int16_t path, kro_int binary)
{
    WorkGateWriter gate("binbuf_write");  // a document's work may write in its own folder
    return binbuf_writefiletype(x, name, path, binary);
}

//==============================================================================
// Evaluation.

static void *eval_binbuf(t_binbuf *x, kro_int argc, t_atom *argv, void *receiver)
{
    if (!x || !x->b_stuff)
        return nullptr;
    return eval_live(&x->b_stuff, &x->b_valoffset, argc, argv, static_cast<t_object *>(receiver), nullptr, 0);
}

void *binbuf_eval(t_binbuf *x, kro_int argc, t_atom *argv, void *receiver)
{
    t_atom padded[10];
    kro_int n = 0;
    argpad(argv ? std::max(argc, kro_int(0)) : 0, argv, &n, padded);
    return eval_binbuf(x, n, padded, receiver);
}

void *binbuf_eval_dynamic(t_binbuf *x, kro_int argc, t_atom *argv, void *receiver, kro_int areasize)
{
    if (!x || !x->b_stuff)
        return nullptr;
    if (areasize <= 0)
        areasize = x->b_size + 20;  // a message has at most one atom per type byte
    t_atom padded[10];
    kro_int n = 0;
    argpad(argv ? std::max(argc, kro_int(0)) : 0, argv, &n, padded);
    constexpr kro_int kStackAtoms = 256;
    if (areasize <= kStackAtoms) {
        t_atom area[kStackAtoms];
        return eval_live(&x->b_stuff, &x->b_valoffset, n, padded, static_cast<t_object *>(receiver), area, areasize);
    }
    auto *area = static_cast<t_atom *>(
        int64_t(areasize) * int64_t(sizeof(t_atom)) <= INT32_MAX ? sysmem_newptr(areasize * kro_int(sizeof(t_atom)))
                                                                  : nullptr);
    if (!area) {
        error("binbuf_eval_dynamic: no memory for %d atoms", int(areasize));
        return nullptr;
    }
    // The area is freed on every way out, the stack-overflow recovery included.
    struct Free {
        t_atom *p;
        ~Free() { sysmem_freeptr(p); }
    } owner{area};
    return eval_live(&x->b_stuff, &x->b_valoffset, n, padded, static_cast<t_object *>(receiver), area, areasize);
}

void *binbuf_make(t_binbuf *x, kro_int argc, t_atom *argv, void *receiver)
{
    LockoutGuard lockout;
    return eval_binbuf(x, argc, argv, receiver);
}

void *binbuf_loadeval(t_binbuf *x, kro_int argc, t_atom *argv, void *receiver)
{
    t_handle longs = nullptr;
    kro_int count = 0;
    const kro_int table = binbuf_gethandle(x, &longs, &count, _common_symbols->s_table);
    if (table == 0) {
        void *made = tabfromhandle(longs, count);
        sysmem_freehandle(longs);
        return made;
    }
    if (table < 0)
        return nullptr;
    return eval_binbuf(x, argc, argv, receiver);
}

namespace {

// The loader's state around one load from a binbuf: set up on entry, and on
// every way out the binbuf freed, the lock-out flag restored and a load that
// this one began ended. The load bangs of that load are sent by close(), on
// the normal way out (dropped when memory ran low); never from the
// destructor, as the patcher code they run may end in a stack-overflow
// recovery that unwinds past this frame. An abandoned load drops them.
class LoadFrame {
public:
    explicit LoadFrame(t_binbuf *x) : x_(x), old_lockout_(lockout_set(1)), began_(!g_loader_inlowload)
    {
        g_kro_hidethisobject = 0;
        g_kro_memislow = 0;
        if (began_) {
            loadbang_clearqueue();
            g_loader_inlowload = 1;
            // A load from memory is a document's work too (in no folder:
            // it may write nowhere).
            was_origin_ = workorigin_setloading(workorigin_outside());
        }
        newobject_reset();
    }
    ~LoadFrame()
    {
        release();
        if (!began_)
            return;
        g_loader_inlowload = 0;
        loadbang_clearqueue();
        workorigin_setloading(was_origin_);
    }
    LoadFrame(const LoadFrame &) = delete;
    LoadFrame &operator=(const LoadFrame &) = delete;

    // The normal way out: the binbuf and the flag given back, then the load
    // bangs of a load that this one began.
    void close()
    {
        release();
        if (!began_)
            return;
        began_ = false;
        g_loader_inlowload = 0;
        if (g_kro_memislow.load())
            loadbang_clearqueue();
        else
            loadbang_dequeue();
        workorigin_setloading(was_origin_);
    }

private:
    void release()
    {
        if (!x_)
            return;
        freeobject(reinterpret_cast<t_object *>(x_));
        x_ = nullptr;
        lockout_set(old_lockout_);
    }

    t_binbuf *x_;          // the binbuf loaded from; owned, freed on the way out; null once freed
    kro_int old_lockout_;  // the lock-out flag found on entry
    bool began_;           // this load marked the load under way and has not ended it
    const t_workorigin *was_origin_ = nullptr;  // the origin a load this one began replaced
};

}  // namespace

void *binbuf_binload(t_binbuf *x, const char *name, kro_int argc, t_atom *argv)
{
    if (!x)
        return nullptr;
    LoadFrame frame(x);
    void *made = binbuf_loadeval(x, argc, argv, nullptr);
    if (g_kro_memislow.load() && made) {
        freeobject(static_cast<t_object *>(made));
        made = nullptr;
        if (g_kro_memislow.load() == 1)
            error("%s: can't load, out of memory", name ? name : "");
    }
    frame.close();
    return made;
}

void *binbuf_bang(t_binbuf *x) { return eval_binbuf(x, 0, nullptr, nullptr); }

void *binbuf_int(t_binbuf *x, kro_int n)
{
    t_atom a;
    a.a_type = A_LONG;
    a.a_w.w_long = n;
    return eval_binbuf(x, 1, &a, nullptr);
}

void *binbuf_float(t_binbuf *x, double f)
{
    t_atom a;
    atom_setfloat(&a, f);
    return eval_binbuf(x, 1, &a, nullptr);
}

void *binbuf_fixfix(t_binbuf *x, kro_int a, kro_int b)
{
    t_atom args[2];
    args[0].a_type = A_LONG;
    args[0].a_w.w_long = a;
    args[1].a_type = A_LONG;
    args[1].a_w.w_long = b;
    return eval_binbuf(x, 2, args, nullptr);
}

//==============================================================================
// Box lines.

// The saved form of one atom of a box's text -> false for an atom without one.
static bool saved_form(const t_atom &a, t_atom *out)
{
    switch (a.a_type) {
    case A_LONG:
    case A_FLOAT:
        *out = a;
        return true;
    case A_SYM: {
        const char *name = a.a_w.w_sym->s_name;
        std::string escaped(2 * std::strlen(name) + 2, '\0');
        out->a_type = A_SYM;
        out->a_w.w_sym = slash(escaped.data(), name) ? gensym(escaped.c_str()) : a.a_w.w_sym;
        return true;
    }
    case A_SEMI:
    case A_COMMA:
        out->a_type = A_SYM;
        out->a_w.w_sym = gensym(a.a_type == A_SEMI ? ";" : ",");
        return true;
    case A_DOLLAR: {
        char text[24];
        std::snprintf(text, sizeof text, "$%d", int(a.a_w.w_long));
        out->a_type = A_SYM;
        out->a_w.w_sym = gensym(text);
        return true;
    }
    case A_DOLLSYM: {
        const char *name = a.a_w.w_sym->s_name;
        std::string escaped(2 * std::strlen(name) + 2, '\0');
        const std::string text = std::string("$") + (slash(escaped.data(), name) ? escaped.c_str() : name);
        out->a_type = A_SYM;
        out->a_w.w_sym = gensym(text.c_str());
        return true;
    }
    default:
        bug("binbuf_dump");
        return false;
    }
}

// The head of a legacy box line: "#P", the flags, the kind, the values.
static void box_line_head(std::vector<t_atom> &line, t_symbol *kind, const int16_t values[3], kro_int value,
                          kro_int hidden, kro_int user)
{
    auto add_sym = [&line](t_symbol *s) { line.push_back(t_atom{A_SYM, {.w_sym = s}}); };
    auto add_long = [&line](kro_int n) { line.push_back(t_atom{A_LONG, {.w_long = n}}); };
    add_sym(_common_symbols->s_hash_P);
    if (hidden)
        add_sym(_common_symbols->s_hidden);
    if (user)
        add_sym(_common_symbols->s_user);
    add_sym(kind ? kind : ps_);
    for (int i = 0; i < 3; i++)
        add_long(values[i]);  // sign-extended
    add_long(value);
}

kro_int binbuf_savebox(t_binbuf *x, t_binbuf *dest, t_symbol *kind, int16_t v1, int16_t v2, int16_t v3,
                       kro_int value, kro_int hidden, kro_int user)
{
    if (!x || !dest)
        return KRO_ERR_INVALID_PTR;
    try {
        std::vector<t_atom> line;
        const int16_t values[3] = {v1, v2, v3};
        box_line_head(line, kind, values, value, hidden, user);
        if (x->b_count > BINBUF_MAXATOMS)
            warn("binbuf_savebox: buffer truncated");
        kro_int index = 0, offset = 0;
        t_atom a, saved;
        for (kro_int n = 0; n < BINBUF_MAXATOMS && binbuf_getatom(x, &index, &offset, &a) == 0; n++) {
            if (saved_form(a, &saved))
                line.push_back(saved);
        }
        return binbuf_insert(dest, nullptr, kro_int(line.size()), line.data());
    } catch (const std::bad_alloc &) {
        error("binbuf_savebox: out of memory");
        return KRO_ERR_OUT_OF_MEMORY;
    }
}
