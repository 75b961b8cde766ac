// eval.cpp - the message evaluator: atom lists and binbuf stored forms sent
// as messages to their receivers, "$" arguments, "#" placeholders, and the
// format-built atom lists of binbuf_vinsert and vfun.
//
// One evaluator serves both inputs: a source hands out atoms one at a time
// (an atom array, or a binbuf's handle that is re-read and bounds-checked for
// every atom). Invariant: the evaluator never reads outside its source, even
// when a message it sends changes the binbuf being evaluated, and a message
// is sent only when every one of its atoms was converted.
#include "kro/eval.h"

#include <cstdio>
#include <cstring>

#include "kernel/shellhooks.h"
#include "kro/atomtext.h"
#include "kro/binbuf.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/symbol.h"
#include "kernel/eval_internal.h"
#include "kernel/symbol_internal.h"
#include "kernel/binbuf_internal.h"

using kro_native::fn_cast;

namespace {

//==============================================================================
// Sources of atoms.

// An atom array; a 0 type ends it early.
class ArraySource {
public:
    ArraySource(const t_atom *atoms, kro_int count) : atoms_(atoms), count_(atoms ? count : 0) {}

    // The type of the next atom, 0 at the end.
    int16_t peek() const { return pos_ < count_ ? atoms_[pos_].a_type : int16_t(A_NOTHING); }

    bool next(t_atom &a)
    {
        if (!peek())
            return false;
        a = atoms_[pos_++];
        if ((a.a_type == A_SYM || a.a_type == A_DOLLSYM) && !a.a_w.w_sym)
            a.a_w.w_sym = ps_;  // a symbol atom without its symbol is the empty symbol
        return true;
    }

private:
    const t_atom *atoms_;  // not owned
    kro_int count_;        // atoms in atoms_ (0 for none)
    kro_int pos_ = 0;      // index of the next atom
};

// A binbuf's stored form. The block's address, its size and the value
// offset are read again for every atom, so the binbuf may change while its
// messages are sent: values keep their offsets from the value offset when
// an append moves the value area up.
class StoreSource {
public:
    // stuff and valoffset: where the handle and the value offset are kept
    // (a binbuf's fields, or the caller's copies); not owned.
    StoreSource(const t_handle *stuff, const kro_int *valoffset) : stuff_(stuff), valoffset_(valoffset) {}

    // The type of the next atom, 0 at the end, for an unknown type byte or
    // when its value would lie outside the block.
    int16_t peek() const
    {
        const t_handle h = *stuff_;
        const kro_int size = h ? sysmem_handlesize(h) : 0;
        const kro_int valoffset = *valoffset_;
        if (index_ < 0 || index_ >= valoffset || index_ >= size)
            return A_NOTHING;
        const int type = static_cast<unsigned char>((*h)[index_]);
        const kro_int width = binbuf_typewidth(type);
        if (width < 0 || int64_t(valoffset) + offset_ + width > size)
            return A_NOTHING;
        return static_cast<int16_t>(type);
    }

    bool next(t_atom &a)
    {
        const int16_t type = peek();
        if (!type)
            return false;
        binbuf_readvalue(**stuff_ + *valoffset_ + offset_, type, &a);
        index_++;
        offset_ += binbuf_typewidth(type);
        return true;
    }

private:
    const t_handle *stuff_;     // where the handle is kept; not owned
    const kro_int *valoffset_;  // where the value offset is kept; not owned
    kro_int index_ = 0;         // type index of the next atom
    kro_int offset_ = 0;        // value offset of the next atom
};

//==============================================================================
// The working area of one message.

// Atoms of one message. Starts in a small buffer of the call and moves to a
// heap block only when a message needs more, up to its limit.
class WorkArea {
public:
    // A growing area of at most limit atoms.
    explicit WorkArea(kro_int limit) : atoms_(small_), capacity_(kSmall), limit_(limit) {}
    // The caller's area of size atoms (not owned).
    WorkArea(t_atom *area, kro_int size) : atoms_(area), capacity_(area ? size : 0), limit_(capacity_) {}
    ~WorkArea()
    {
        if (heap_)
            sysmem_freeptr(atoms_);
    }
    WorkArea(const WorkArea &) = delete;
    WorkArea &operator=(const WorkArea &) = delete;

    // Slot n, growing the area when needed; null when the area is full.
    t_atom *slot(kro_int n)
    {
        if (n < capacity_)
            return &atoms_[n];
        if (n >= limit_ || !grow())
            return nullptr;
        return &atoms_[n];
    }
    t_atom *atoms() { return atoms_; }

private:
    static constexpr kro_int kSmall = 256;

    bool grow()
    {
        if (atoms_ != small_ && !heap_)
            return false;  // the caller's area does not grow
        const kro_int wanted = capacity_ * 2 < limit_ ? capacity_ * 2 : limit_;
        auto *bigger = static_cast<t_atom *>(sysmem_newptr(wanted * kro_int(sizeof(t_atom))));
        if (!bigger)
            return false;
        std::memcpy(bigger, atoms_, size_t(capacity_) * sizeof(t_atom));
        if (heap_)
            sysmem_freeptr(atoms_);
        atoms_ = bigger;
        capacity_ = wanted;
        heap_ = true;
        return true;
    }

    t_atom small_[kSmall];  // the first slots, inside the call's frame
    t_atom *atoms_;         // small_, a heap block (owned when heap_) or the caller's area
    kro_int capacity_;      // slots in atoms_
    kro_int limit_;         // most slots the area may have
    bool heap_ = false;     // atoms_ is a block of ours
};

//==============================================================================
// One evaluation.

// The two entry points differ only in some error texts.
enum class Mode { atoms, stored };

struct Args {
    kro_int argc;  // slots of argv (slot 0 reserved); 0 when there are none
    t_atom *argv;  // not owned
};

void eval_set_symbol(t_atom *a, t_symbol *s)
{
    a->a_type = A_SYM;
    a->a_w.w_sym = s;
}

// The object bound to the symbol, or null after "<name>: no such object".
t_object *bound_object(t_symbol *s)
{
    t_object *o = symbol_boundobject(s);
    if (!o)
        error("%s: no such object", s->s_name);
    return o;
}

// The receiver that atom a names, or null after a console line.
t_object *find_receiver(const t_atom &a, const Args &args)
{
    switch (a.a_type) {
    case A_SYM:  // a name
        return bound_object(a.a_w.w_sym);
    case A_DOLLAR: {  // an argument that must be a name
        const kro_int n = a.a_w.w_long;
        if (n < 1 || n >= args.argc) {
            error("%s: argument out of range", atom_string(&a));
            return nullptr;
        }
        const t_atom &arg = args.argv[n];
        if (arg.a_type != A_SYM || !arg.a_w.w_sym) {
            error("%s: not a symbol", atom_string(&arg));
            return nullptr;
        }
        return bound_object(arg.a_w.w_sym);
    }
    case A_DOLLSYM: {  // a name made with an argument
        t_symbol *s = getdollsym(a.a_w.w_sym, args.argc, args.argv);
        if (!s) {
            error("%s: argument out of range", atom_string(&a));
            return nullptr;
        }
        return bound_object(s);
    }
    default:
        error("%s: not a symbol", atom_string(&a));
        return nullptr;
    }
}

// Converts one atom of a message into *out -> false when the message must
// not be sent (after its console line).
bool convert_atom(const t_atom &a, const Args &args, Mode mode, t_atom *out)
{
    switch (a.a_type) {
    case A_SYM:  // "#f1" and "#i1" placeholders become 0
        if (!(a.a_w.w_sym->s_name[0] == '#' && poundcheck(a.a_w.w_sym->s_name + 1, out)))
            *out = a;
        return true;
    case A_LONG:
    case A_FLOAT:
        *out = a;
        return true;
    case A_DOLLAR: {  // an argument, or the symbol "$n" when there is none
        const kro_int n = a.a_w.w_long;
        if (n >= 1 && n < args.argc) {
            *out = args.argv[n];
            if (out->a_type == A_SYM && !out->a_w.w_sym)
                out->a_w.w_sym = ps_;
            return true;
        }
        if (mode == Mode::atoms)
            error("\"$\" variable out of range (%d)", int(n));
        else
            error("\"$\" variable out of range");
        char text[24];
        std::snprintf(text, sizeof text, "$%d", int(n));
        eval_set_symbol(out, gensym(text));
        return true;
    }
    case A_DOLLSYM: {  // a symbol made with an argument, or "$text" itself
        if (t_symbol *s = getdollsym(a.a_w.w_sym, args.argc, args.argv)) {
            eval_set_symbol(out, s);
            return true;
        }
        error(mode == Mode::atoms ? "\"$\" symbol variable out of range" : "\"$\" variable out of range");
        eval_set_symbol(out, gensym(atom_string(&a)));
        return true;
    }
    default:
        if (mode == Mode::atoms)
            error("bad argument (%d)", int(a.a_type));
        else
            error("%s: bad argument", atom_string(&a));
        return false;
    }
}

// Sends the n atoms of the area to r -> its result; null after "badly formed
// message" when the first atom is not a symbol or a number.
void *send_message(t_object *r, t_atom *atoms, kro_int n)
{
    switch (atoms[0].a_type) {
    case A_SYM:
        return typedmess(r, atoms[0].a_w.w_sym, n - 1, atoms + 1);
    case A_LONG:
        return typedmess(r, n == 1 ? ps_int : ps_list, n, atoms);
    case A_FLOAT:
        return typedmess(r, n == 1 ? ps_float : ps_list, n, atoms);
    default:
        error("badly formed message");
        return nullptr;
    }
}

bool is_separator(int16_t type) { return type == A_SEMI || type == A_COMMA; }

// Consumes the atoms up to the next separator or the end (not consumed).
template <class Source>
void skip_message(Source &src)
{
    t_atom a;
    while (src.peek() && !is_separator(src.peek()))
        src.next(a);
}

// Collects the message that begins with first into the area -> its atom
// count, or 0 when it must not be sent. Consumes it up to its separator.
template <class Source>
kro_int collect_message(Source &src, const t_atom &first, const Args &args, Mode mode, WorkArea &area)
{
    kro_int n = 0;
    bool ok = true;
    t_atom a = first;
    for (;;) {
        if (ok) {
            t_atom *slot = area.slot(n);
            if (!slot) {
                ouchstring("Message stack overflow");
                ok = false;
            } else if (convert_atom(a, args, mode, slot)) {
                n++;
            } else {
                ok = false;
            }
        }
        if (!src.peek() || is_separator(src.peek()))
            break;
        src.next(a);
    }
    return ok ? n : 0;
}

template <class Source>
void *evaluate(Source &src, const Args &args, t_object *receiver, Mode mode, WorkArea &area)
{
    t_object *r = receiver;
    void *result = nullptr;
    t_atom a;
    while (src.next(a)) {
        if (a.a_type == A_SEMI) {  // the next atom names a receiver
            r = nullptr;
            continue;
        }
        if (a.a_type == A_COMMA)  // the same receiver again
            continue;
        if (!r) {
            r = find_receiver(a, args);
            if (!r)
                skip_message(src);
            continue;
        }
        const kro_int n = collect_message(src, a, args, mode, area);
        if (n > 0)
            result = send_message(r, area.atoms(), n);
    }
    return result;
}

Args make_args(kro_int argc, t_atom *argv) { return argv && argc > 0 ? Args{argc, argv} : Args{0, nullptr}; }

}  // namespace

//==============================================================================
// Entry points.

void *aeval(kro_int count, t_atom *atoms, kro_int argc, t_atom *argv, t_object *receiver)
{
    ArraySource src(atoms, count);
    WorkArea area(EVAL_AREA_ATOMS);
    return evaluate(src, make_args(argc, argv), receiver, Mode::atoms, area);
}

void *eval(t_handle stuff, kro_int valoffset, kro_int argc, t_atom *argv, t_object *receiver)
{
    return eval_live(&stuff, &valoffset, argc, argv, receiver, nullptr, 0);
}

void *eval_internal(t_handle stuff, kro_int valoffset, kro_int argc, t_atom *argv, t_object *receiver,
                    t_atom *area, kro_int size)
{
    return eval_live(&stuff, &valoffset, argc, argv, receiver, area, area ? size : 0);
}

void *eval_live(const t_handle *stuff, const kro_int *valoffset, kro_int argc, t_atom *argv, t_object *receiver,
                t_atom *area, kro_int size)
{
    if (!stuff || !valoffset)
        return nullptr;
    StoreSource src(stuff, valoffset);
    if (area) {
        WorkArea work(area, size);
        return evaluate(src, make_args(argc, argv), receiver, Mode::stored, work);
    }
    WorkArea work(EVAL_AREA_ATOMS);
    return evaluate(src, make_args(argc, argv), receiver, Mode::stored, work);
}

//==============================================================================
// "$" and "#".

t_symbol *getdollsym(t_symbol *s, kro_int argc, t_atom *argv)
{
    if (!s || !argv)
        return nullptr;
    const char *text = s->s_name;
    if (text[0] < '0' || text[0] > '9')
        return nullptr;
    const kro_int d = text[0] - '0';
    if (d >= argc)
        return nullptr;
    char composed[1024];
    std::snprintf(composed, sizeof composed, "%s%s", atom_string(&argv[d]), text + 1);
    return gensym(composed);
}

kro_int poundcheck(const char *text, t_atom *a)
{
    if (!text || !a || (text[0] != 'f' && text[0] != 'i') || text[1] < '1' || text[1] > '9')
        return 0;
    if (text[0] == 'f') {
        a->a_type = A_FLOAT;
        a->a_w.w_float = 0;
    } else {
        a->a_type = A_LONG;
        a->a_w.w_long = 0;
    }
    return 1;
}

kro_int ispound(const t_atom *a)
{
    if (!a || a->a_type != A_SYM || !a->a_w.w_sym)
        return 0;
    const char *text = a->a_w.w_sym->s_name;
    return text[0] == '#' && text[1] >= '0' && text[1] <= '9' && text[2] == 0;
}

//==============================================================================
// Atoms from a format.

kro_int eval_formatatoms(const char *format, va_list ap, t_atom *out)
{
    kro_int n = 0;
    for (const char *f = format; f && *f && n < EVAL_FORMAT_MAXATOMS; f++) {
        t_atom &a = out[n];
        switch (*f) {
        case 'l':
            a.a_type = A_LONG;
            a.a_w.w_long = va_arg(ap, int);
            break;
        case 'f':
            a.a_type = A_FLOAT;
            a.a_w.w_float = static_cast<kro_float>(va_arg(ap, double));
            break;
        case 's':
            eval_set_symbol(&a, va_arg(ap, t_symbol *));
            if (!a.a_w.w_sym)
                a.a_w.w_sym = ps_;
            break;
        case 'o':
            a.a_type = A_OBJ;
            a.a_w.w_obj = va_arg(ap, t_object *);
            break;
        default:  // not a value letter: takes no value
            continue;
        }
        n++;
    }
    return n;
}

void *vfun(void *x, method fn, void *arg, const char *format, ...)
{
    t_atom atoms[EVAL_FORMAT_MAXATOMS];
    va_list ap;
    va_start(ap, format);
    const kro_int n = eval_formatatoms(format, ap, atoms);
    va_end(ap);
    if (!fn)
        return nullptr;
    using t_vfun = void *(*)(void *, void *, kro_int, t_atom *);
    return fn_cast<t_vfun>(fn)(x, arg, n, atoms);
}

//==============================================================================
// What a document's evaluation loaded.

void eval_loadstart(void) { g_kro_newest = nullptr; }

void *eval_loaded(void *result)
{
    return result && result == static_cast<void *>(g_kro_newest) ? result : nullptr;
}
