// atomformat.cpp - atoms from a format and native values, native values from
// atoms by a format, and atoms as one line of display text.
//
// Invariant: atom_setformat never writes past its destination's capacity (a
// caller's count, or the ATOMFORMAT_MAXATOMS work array); every source form
// is cut to the room left before it is copied. atom_gettext builds its line
// in a growing work buffer and hands out only whole, zero-terminated texts.
#include "kro/atomformat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/binbuf_internal.h"
#include "kernel/atomtext_internal.h"
#include "obex/atomformat_internal.h"

//==============================================================================
// Atoms of one value

static t_atom long_atom(kro_int v)
{
    t_atom a{};
    atom_setlong(&a, v);
    return a;
}

static t_atom float_atom(double v)
{
    t_atom a{};
    atom_setfloat(&a, v);
    return a;
}

static t_atom sym_atom(t_symbol *s)
{
    t_atom a{};
    atom_setsym(&a, s);
    return a;
}

static t_atom obj_atom(void *o)
{
    t_atom a{};
    atom_setobj(&a, o);
    return a;
}

// The symbol of a text; a null text is the symbol "<NULL>".
static t_atom text_atom(const char *text)
{
    return sym_atom(gensym(text ? text : "<NULL>"));
}

// A copy of an atom; a null atom is the long 0.
static t_atom copy_atom(const t_atom *a)
{
    return a ? *a : long_atom(0);
}

//==============================================================================
// atom_setformat

namespace {

// Where atom_setformat puts its atoms: a caller's array or the work array.
struct atom_sink {
    t_atom *atoms;     // destination; not owned
    kro_int capacity;  // atoms the destination holds
    kro_int count;     // atoms produced so far, 0..capacity

    kro_int room() const { return capacity - count; }
    void put(const t_atom &a)
    {
        if (count < capacity)
            atoms[count++] = a;
    }
};

}  // namespace

// How many atoms of n a source form may add: the room left, at most
// ATOMFORMAT_MAXATOMS, never below 0.
static kro_int source_room(const atom_sink &sink, kro_int n)
{
    return std::max<kro_int>(0, std::min({n, sink.room(), kro_int(ATOMFORMAT_MAXATOMS)}));
}

// An array form: a count, then an array of T whose elements conv turns into
// atoms. A null array adds nothing, unless null_fills (the texts form), where
// each element is taken as null.
template <class T, class Conv>
static void put_array(atom_sink &sink, va_list &ap, Conv conv, bool null_fills = false)
{
    kro_int n = va_arg(ap, kro_int);
    const T *values = va_arg(ap, const T *);
    n = std::max<kro_int>(0, std::min(n, sink.room()));
    if (!values && !null_fills)
        return;
    for (kro_int i = 0; i < n; i++)
        sink.put(conv(values ? values[i] : T{}));
}

// Copies what a value source allocated (result 0, n atoms at block) into the
// sink, cut to the room, and frees the block.
static void put_allocated(atom_sink &sink, kro_int result, kro_int n, t_atom *block)
{
    if (result == 0 && block) {
        n = source_room(sink, n);
        std::copy(block, block + n, sink.atoms + sink.count);
        sink.count += n;
    }
    if (block)
        sysmem_freeptr(block);
}

// "@": the attribute value of an object.
static void put_attrval(atom_sink &sink, t_symbol *name, void *object)
{
    if (!name || !object)
        return;
    kro_int n = 0;
    t_atom *block = nullptr;
    kro_int result = object_attr_getvalueof(object, name, &n, &block);
    put_allocated(sink, result, n, block);
}

// "v": the value of an object.
static void put_objval(atom_sink &sink, void *object)
{
    if (!object)
        return;
    kro_int n = 0;
    t_atom *block = nullptr;
    kro_int result = object_getvalueof(object, &n, &block);
    put_allocated(sink, result, n, block);
}

// "b": the atoms of a message buffer, in order.
static void put_binbuf(atom_sink &sink, t_binbuf *b)
{
    if (!b)
        return;
    kro_int index = 0, offset = 0;
    for (kro_int n = source_room(sink, binbuf_countatoms(b)); n > 0; n--) {
        t_atom a{};
        if (binbuf_getatom(b, &index, &offset, &a))
            break;
        sink.put(a);
    }
}

// "p": a text read as message text.
static void put_parse(atom_sink &sink, const char *text)
{
    kro_int room = source_room(sink, ATOMFORMAT_MAXATOMS);
    if (!text || room < 1)
        return;
    kro_int n = 0;
    if (atomtext_parse(text, room, &n, sink.atoms + sink.count) >= 0)
        sink.count += std::clamp<kro_int>(n, 0, room);
}

// One format character: takes its arguments from ap and adds its atoms.
static void put_format(atom_sink &sink, char c, va_list &ap)
{
    switch (c) {
    case 'a': sink.put(copy_atom(va_arg(ap, const t_atom *))); break;
    case 'c': sink.put(long_atom(va_arg(ap, int))); break;
    case 'l': sink.put(long_atom(va_arg(ap, kro_int))); break;
    case 'f':
    case 'd': sink.put(float_atom(va_arg(ap, double))); break;
    case 's': sink.put(sym_atom(va_arg(ap, t_symbol *))); break;
    case 'o': sink.put(obj_atom(va_arg(ap, void *))); break;
    case 'z': sink.put(text_atom(va_arg(ap, const char *))); break;
    case 'A': put_array<t_atom>(sink, ap, [](const t_atom &a) { return a; }); break;
    case 'C': put_array<unsigned char>(sink, ap, [](unsigned char v) { return long_atom(v); }); break;
    case 'L': put_array<kro_int>(sink, ap, long_atom); break;
    case 'F': put_array<float>(sink, ap, [](float v) { return float_atom(v); }); break;
    case 'D': put_array<double>(sink, ap, float_atom); break;
    case 'S': put_array<t_symbol *>(sink, ap, sym_atom); break;
    case 'O': put_array<void *>(sink, ap, obj_atom); break;
    case 'Z': put_array<const char *>(sink, ap, text_atom, true); break;
    case '@': {
        t_symbol *name = va_arg(ap, t_symbol *);  // the name comes first, then the object
        put_attrval(sink, name, va_arg(ap, void *));
        break;
    }
    case 'b': put_binbuf(sink, va_arg(ap, t_binbuf *)); break;
    case 'p': put_parse(sink, va_arg(ap, const char *)); break;
    case 'v': put_objval(sink, va_arg(ap, void *)); break;
    default: break;  // not a format character: no argument, no atom
    }
}

// Runs the whole format into sink, reading a copy of args.
static void run_setformat(atom_sink &sink, const char *fmt, va_list args)
{
    va_list ap;
    va_copy(ap, args);
    for (const char *p = fmt; *p && sink.count < sink.capacity; p++)
        put_format(sink, *p, ap);
    va_end(ap);
}

// Hands the atoms of the work array out in a new block of exactly that many.
static kro_int hand_out(const atom_sink &sink, t_atom **av)
{
    if (sink.count < 1)
        return KRO_ERR_NONE;
    auto *block = static_cast<t_atom *>(sysmem_newptr(kro_int(sink.count * sizeof(t_atom))));
    if (!block)
        return KRO_ERR_OUT_OF_MEMORY;
    std::copy(sink.atoms, sink.atoms + sink.count, block);
    *av = block;
    return KRO_ERR_NONE;
}

kro_int atom_setformat_va(kro_int *ac, t_atom **av, const char *fmt, va_list args)
{
    if (!ac || !av || !fmt)
        return KRO_ERR_INVALID_PTR;
    if (*ac > 0 && *av) {
        atom_sink sink{*av, *ac, 0};
        run_setformat(sink, fmt, args);
        *ac = sink.count;
        return KRO_ERR_NONE;
    }
    std::unique_ptr<t_atom[]> work(new (std::nothrow) t_atom[ATOMFORMAT_MAXATOMS]);
    if (!work)
        return KRO_ERR_OUT_OF_MEMORY;
    atom_sink sink{work.get(), ATOMFORMAT_MAXATOMS, 0};
    run_setformat(sink, fmt, args);
    *ac = sink.count;
    return hand_out(sink, av);
}

kro_int atom_setformat(kro_int *ac, t_atom **av, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    kro_int result = atom_setformat_va(ac, av, fmt, ap);
    va_end(ap);
    return result;
}

//==============================================================================
// atom_getformat

static char char_value(const t_atom *a)
{
    return static_cast<char>(static_cast<uint8_t>(uint32_t(atom_getlong(a)) & 0xFFu));
}

static double double_value(const t_atom *a)
{
    return double(atom_getfloat(a));
}

static const char *text_value(const t_atom *a)
{
    return atom_getsym(a)->s_name;
}

// One format character of destination type T: a single form writes the next
// atom, an array form (count, array) the next count atoms, cut to the left
// ones. A null destination skips them. -> the atoms used.
template <class T>
static kro_int get_values(va_list &ap, bool array, kro_int left, const t_atom *av, T (*conv)(const t_atom *))
{
    kro_int n = 1;
    if (array)
        n = std::clamp<kro_int>(va_arg(ap, kro_int), 0, left);
    T *dest = va_arg(ap, T *);
    if (dest)
        for (kro_int i = 0; i < n; i++)
            dest[i] = conv(av + i);
    return n;
}

// One format character -> the atoms it used; 0 for a character outside the
// table (no argument taken).
static kro_int get_format(char c, va_list &ap, kro_int left, const t_atom *av)
{
    const bool array = c >= 'A' && c <= 'Z';
    switch (c) {
    case 'a':
    case 'A': return get_values<t_atom>(ap, array, left, av, [](const t_atom *a) { return *a; });
    case 'c':
    case 'C': return get_values<char>(ap, array, left, av, char_value);
    case 'l':
    case 'L': return get_values<kro_int>(ap, array, left, av, atom_getlong);
    case 'f':
    case 'F': return get_values<kro_float>(ap, array, left, av, atom_getfloat);
    case 'd':
    case 'D': return get_values<double>(ap, array, left, av, double_value);
    case 's':
    case 'S': return get_values<t_symbol *>(ap, array, left, av, atom_getsym);
    case 'o':
    case 'O': return get_values<void *>(ap, array, left, av, atom_getobj);
    case 'z':
    case 'Z': return get_values<const char *>(ap, array, left, av, text_value);
    default: return 0;
    }
}

kro_int atom_getformat(kro_int ac, const t_atom *av, const char *fmt, ...)
{
    if (!fmt || (ac > 0 && !av))
        return KRO_ERR_INVALID_PTR;
    va_list ap;
    va_start(ap, fmt);
    kro_int used = 0;
    for (const char *p = fmt; *p && used < ac; p++)
        used += get_format(*p, ap, ac - used, av + used);
    va_end(ap);
    return KRO_ERR_NONE;
}

//==============================================================================
// atom_gettext

// The shortest fixed-point text that reads back as f, with a point even for
// a whole number (so that it reads back as a float); "%f" when that fails.
static void shortest_float(char *buf, size_t size, kro_float f)
{
    auto [end, ec] = std::to_chars(buf, buf + size - 2, f, std::chars_format::fixed);
    if (ec != std::errc()) {
        std::snprintf(buf, size, "%f", double(f));
        return;
    }
    *end = 0;
    if (std::isfinite(f) && !std::strchr(buf, '.'))
        std::strcat(buf, ".");
}

// Appends a float as the flags ask: "%f", "%.2f" or the shortest exact text,
// then less its trailing zeros unless ATOMTEXT_KEEP_ZEROS.
static void append_float(std::string &out, kro_float f, kro_int flags)
{
    char buf[400];  // "%f" of any float fits, and so does its shortest fixed form
    if (flags & ATOMTEXT_HIGH_PRECISION)
        shortest_float(buf, sizeof buf, f);
    else
        std::snprintf(buf, sizeof buf, (flags & ATOMTEXT_TWO_DECIMALS) ? "%.2f" : "%f", double(f));
    if (!(flags & ATOMTEXT_KEEP_ZEROS))
        eatzeros(buf, 0);  // intpart 0: trailing zeros only, no rounding
    out += buf;
}

static bool has_white_space(const char *text)
{
    return std::strpbrk(text, " \t\n\r") != nullptr;
}

// Appends prefix and text: as they are without quoting; else between double
// quotes (escaping '"' and '\') when the text holds white space, else with a
// backslash before each character the lexer would read specially. The prefix
// (a dollar symbol's "$") is never escaped.
static void append_symbol_text(std::string &out, const char *prefix, const char *text, bool quoting)
{
    if (!quoting) {
        out.append(prefix).append(text);
        return;
    }
    const bool quoted = has_white_space(text);
    const char *special = quoted ? "\"\\" : "\"\\,;$";
    if (quoted)
        out += '"';
    out += prefix;
    for (const char *p = text; *p; p++) {
        if (std::strchr(special, *p))
            out += '\\';
        out += *p;
    }
    if (quoted)
        out += '"';
}

// Appends an object: its "getvaluetext" answer, else its class name;
// "<unknown>" for a null pointer or one that is not a live object.
static void append_object(std::string &out, t_object *o)
{
    if (!o || o->o_magic != OBJ_MAGIC) {
        out += "<unknown>";
        return;
    }
    static t_symbol *const s_getvaluetext = gensym("getvaluetext");
    kro_int size = 0;
    char *text = nullptr;
    object_method(o, s_getvaluetext, &size, &text);
    if (text) {
        out += text;  // the answer is a new block that we own
        sysmem_freeptr(text);
        return;
    }
    out += object_classname(o)->s_name;
}

// Appends the piece of one atom.
static void append_atom(std::string &out, const t_atom &a, kro_int flags)
{
    const bool quoting = !(flags & ATOMTEXT_PLAIN_SYMBOLS) || (flags & ATOMTEXT_FORCE_QUOTES);
    switch (a.a_type) {
    case A_LONG: out += std::to_string(a.a_w.w_long); break;
    case A_FLOAT: append_float(out, a.a_w.w_float, flags); break;
    case A_SYM:
        if (a.a_w.w_sym)
            append_symbol_text(out, "", a.a_w.w_sym->s_name, quoting);
        else
            out += "<unknown>";
        break;
    case A_OBJ: append_object(out, a.a_w.w_obj); break;
    case A_SEMI: out += ';'; break;
    case A_COMMA: out += ','; break;
    case A_DOLLAR: out.append("$").append(std::to_string(a.a_w.w_long)); break;
    case A_DOLLSYM: append_symbol_text(out, "$", a.a_w.w_sym ? a.a_w.w_sym->s_name : "", quoting); break;
    default: out += "<unknown>"; break;  // no text for this type
    }
}

// The whole line of the atoms.
static std::string atoms_line(kro_int ac, const t_atom *av, kro_int flags)
{
    const char *separator = (flags & ATOMTEXT_COMMA_SEPARATED) ? ", " : " ";
    std::string out;
    out.reserve(size_t(ac) * 64 + 64);
    for (kro_int i = 0; i < ac; i++) {
        append_atom(out, av[i], flags);
        if (i + 1 < ac && av[i + 1].a_type != A_COMMA)
            out += separator;
    }
    return out;
}

// Gives the text to the caller: into their buffer (cut to fit), or into a
// new block of length + 1 (size set to that, or to 0 for the text of no
// atoms; nothing written when the block cannot be had).
static void hand_text(const std::string &line, kro_int *textsize, char **text, bool no_atoms)
{
    if (*text && *textsize > 0) {
        size_t n = std::min(line.size(), size_t(*textsize) - 1);
        std::memcpy(*text, line.data(), n);
        (*text)[n] = 0;
        return;
    }
    if (line.size() >= size_t(INT32_MAX))
        return;
    auto *block = static_cast<char *>(sysmem_newptr(kro_int(line.size() + 1)));
    if (!block)
        return;
    std::memcpy(block, line.c_str(), line.size() + 1);
    *text = block;
    *textsize = no_atoms ? 0 : kro_int(line.size() + 1);
}

kro_int atom_gettext(kro_int ac, const t_atom *av, kro_int *textsize, char **text, kro_int flags)
{
    if (!textsize || !text || *textsize < 0)
        return KRO_ERR_INVALID_PTR;
    if (ac > 0 && !av)
        return KRO_ERR_GENERIC;
    try {
        hand_text(atoms_line(std::max<kro_int>(ac, 0), av, flags), textsize, text, ac <= 0);
    } catch (const std::exception &) {
        return KRO_ERR_GENERIC;  // no memory for the work buffer (stack recovery passes through)
    }
    return KRO_ERR_NONE;
}
