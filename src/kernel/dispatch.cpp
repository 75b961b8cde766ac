// dispatch.cpp - message dispatch by name: a selector and atoms to a method.
//
// typedmess = typedmess_lookup (the class's entry for the selector, else the
// attribute it names, else "anything") followed by typedmess_fun (the atoms
// converted to the entry's type codes, then one call through the exact call
// shape those codes make; callshapes.h). Invariant: a refused message calls
// nothing, gives 0 and posts exactly one line. The common path (a selector
// the class has, atoms of the declared types) takes no lock, allocates
// nothing and does one class lookup.
//
// typedmess itself starts with a front that makes no call: the inline list
// scan of classlookup.h (lookup_front) and the one-atom call below. Whatever
// the front cannot settle goes the whole way (typedmess_full,
// typedmess_entry), so both roads give the same result.
//
// The conversion comes in three tiers, all with the same result: one long or
// one float to a method declaring just that is called directly (call_one_atom);
// atoms that all match their codes exactly go through the shape table
// (dispatch_general); everything else, and every refusal, is the walk over
// the type codes (convert_and_call), which alone posts lines.
//
// The lines, by cause:
//   invalid object (lookup)               bug           "typedmess: %s: corrupt object"
//   unknown selector, no attribute, no "anything"
//                                         object error  "doesn't understand \"%s\""
//   long or object argument of a wrong atom
//                                         object error  "bad arguments for message \"%s\""
//   float or symbol argument of a wrong atom
//                                         post          "%s: bad arguments for message \"%s\"" (class)
//   symbol for an object names nothing   error         "%s: no such object"
//   bound thing is no live object         bug           "%s: garbage object"
//   required argument missing             object error  "missing arguments for message \"%s\""
//   more atoms than type codes            warning       "%s: extra arguments for message \"%s\"" (still called)
//   unknown type code                     bug           "unknown message argument type"
//   more than 13 argument words           object error  "message too long (\"%s\")"
#include "kro/dispatch.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "kernel/callshapes.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "obex/classlookup.h"
#include "kernel/numconv.h"
#include "kernel/console_internal.h"
#include "kernel/symbol_internal.h"
#include "kernel/dispatch_internal.h"

t_object *g_kro_qnewobj = nullptr;
t_object *g_kro_newest = nullptr;

namespace {

// Most argument words of one call: a float counts 2, any other argument 1.
constexpr unsigned k_max_words = 13;

const char *name_of(const t_symbol *s)
{
    return s && s->s_name ? s->s_name : "(null)";
}

bool is_valid(const t_object *x)
{
    return x && x->o_magic == OBJ_MAGIC;
}

bool is_creator(const t_object *x)
{
    return x && x == g_kro_qnewobj;
}

// The class record that the head entry before x's first method entry holds.
t_class *class_of(const t_object *x)
{
    return x->o_messlist ? reinterpret_cast<t_class *>(x->o_messlist[-1].m_sym) : nullptr;
}

const char *class_name_of(const t_object *x)
{
    const t_class *c = x ? class_of(x) : nullptr;
    return c && c->c_sym ? c->c_sym->s_name : "";
}

method nullfn_method()
{
    return reinterpret_cast<method>(reinterpret_cast<void (*)(void)>(&nullfn));
}

// The function of the class's own entry for s (no fallbacks), or null.
method class_function(const t_object *x, t_symbol *s)
{
    t_class *c = class_of(x);
    t_messlist *m = c && s ? class_lookup(c, s) : nullptr;
    return m ? m->m_fun : nullptr;
}

//==============================================================================
// Lookup fallbacks.

// The static entry for the attribute that s names. *named is set when s
// names an attribute at all; the result is null when the user may not read
// (for "get<name>") or write it.
t_messlist *attribute_entry(t_object *x, t_symbol *s, bool *named)
{
    void *attr = nullptr;
    kro_int get = 0;
    *named = object_attr_method(x, s, &attr, &get) && attr;
    if (!*named)
        return nullptr;
    t_symbol *ask = get ? _common_symbols->s_usercanget : _common_symbols->s_usercanset;
    if (!object_method(attr, ask))
        return nullptr;
    return get ? &g_mess_attr_getdump : &g_mess_attr_set;
}

// What a class without an entry for s answers: the attribute, "anything", or
// the "doesn't understand" line and null.
[[gnu::noinline]] t_messlist *lookup_fallback(t_object *x, t_class *c, t_symbol *s, kro_int noanything)
{
    if (c && s && !(c->c_flags & CLASS_FLAG_NOATTRIBUTES)) {
        bool named = false;
        t_messlist *m = attribute_entry(x, s, &named);
        if (named)
            return m;
    }
    if (c && !noanything) {
        if (t_messlist *m = class_lookup(c, ps_anything))
            return m;
    }
    object_error(x, "doesn't understand \"%s\"", name_of(s));
    return nullptr;
}

//==============================================================================
// Argument conversion: each function appends one argument, or posts the
// refusal line and returns false.

void push_word(t_callargs &a, kro_word w)
{
    a.arg[a.count++].w = w;
}

void push_double(t_callargs &a, double d)
{
    a.dmask |= 1u << a.count;
    a.arg[a.count++].d = d;
}

// An argument placeholder such as "#1" stands for 0 where a number is due.
bool is_placeholder(const t_atom &a)
{
    return a.a_type == A_SYM && a.a_w.w_sym && a.a_w.w_sym->s_name && a.a_w.w_sym->s_name[0] == '#';
}

bool arg_long(t_object *x, t_symbol *s, const t_atom &a, t_callargs &out)
{
    if (a.a_type == A_LONG)
        push_word(out, a.a_w.w_long);
    else if (a.a_type == A_FLOAT)
        push_word(out, kro_truncate(a.a_w.w_float));
    else if (is_placeholder(a))
        push_word(out, 0);
    else {
        object_error(x, "bad arguments for message \"%s\"", name_of(s));
        return false;
    }
    return true;
}

bool arg_float(t_object *x, t_symbol *s, const t_atom &a, t_callargs &out)
{
    if (a.a_type == A_FLOAT)
        push_double(out, a.a_w.w_float);
    else if (a.a_type == A_LONG)
        push_double(out, a.a_w.w_long);
    else if (is_placeholder(a))
        push_double(out, 0.0);
    else {
        post("%s: bad arguments for message \"%s\"", class_name_of(x), name_of(s));
        return false;
    }
    return true;
}

bool arg_symbol(t_object *x, t_symbol *s, const t_atom &a, t_callargs &out)
{
    if (a.a_type != A_SYM || !a.a_w.w_sym) {
        post("%s: bad arguments for message \"%s\"", class_name_of(x), name_of(s));
        return false;
    }
    push_word(out, reinterpret_cast<kro_word>(a.a_w.w_sym));
    return true;
}

// An object atom as it is, or the live object bound to a symbol.
bool arg_object(t_object *x, t_symbol *s, const t_atom &a, t_callargs &out)
{
    if (a.a_type == A_OBJ) {
        push_word(out, reinterpret_cast<kro_word>(a.a_w.w_obj));
        return true;
    }
    if (a.a_type != A_SYM || !a.a_w.w_sym) {
        object_error(x, "bad arguments for message \"%s\"", name_of(s));
        return false;
    }
    t_object *bound = symbol_boundobject(a.a_w.w_sym);
    if (!bound) {
        error("%s: no such object", name_of(a.a_w.w_sym));
        return false;
    }
    if (bound->o_magic != OBJ_MAGIC) {
        bug("%s: garbage object", name_of(a.a_w.w_sym));
        return false;
    }
    push_word(out, reinterpret_cast<kro_word>(bound));
    return true;
}

// Appends the atom converted for one type code; false after a refusal.
bool convert(t_object *x, t_symbol *s, unsigned code, const t_atom &a, t_callargs &out)
{
    switch (code) {
    case A_LONG:
    case A_DEFLONG:
        return arg_long(x, s, a, out);
    case A_FLOAT:
    case A_DEFFLOAT:
        return arg_float(x, s, a, out);
    case A_SYM:
    case A_DEFSYM:
        return arg_symbol(x, s, a, out);
    default:  // A_OBJ
        return arg_object(x, s, a, out);
    }
}

// Appends the default of a code whose atom is missing; false (after the
// "missing arguments" line) for a required argument or an unknown code.
bool convert_default(t_object *x, t_symbol *s, unsigned code, t_callargs &out)
{
    switch (code) {
    case A_DEFLONG:
        push_word(out, 0);
        return true;
    case A_DEFFLOAT:
        push_double(out, 0.0);
        return true;
    case A_DEFSYM:
        push_word(out, reinterpret_cast<kro_word>(ps_));
        return true;
    default:
        object_error(x, "missing arguments for message \"%s\"", name_of(s));
        return false;
    }
}

//==============================================================================
// The calls.

// Argument words of the old rule: a double counts 2, any other argument 1.
// Six arguments or fewer never exceed the limit, so only longer calls count.
bool too_long(const t_callargs &a)
{
    return 2 * a.count > k_max_words && a.count + unsigned(std::popcount(a.dmask)) > k_max_words;
}

[[gnu::noinline]] void *call_creator(method fn, const t_callargs &a)
{
    void *made = callshape_call(fn, nullptr, false, a);
    g_kro_newest = static_cast<t_object *>(made);
    return made;
}

inline void *call_typed(t_object *x, method fn, t_symbol *s, const t_callargs &a)
{
    if (too_long(a)) [[unlikely]] {
        object_error(x, "message too long (\"%s\")", name_of(s));
        return nullptr;
    }
    if (is_creator(x)) [[unlikely]]
        return call_creator(fn, a);
    return callshape_call(fn, x, true, a);
}

[[gnu::noinline]] void *call_gimme(t_object *x, method fn, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!is_creator(x))
        return callshape_cast<t_gimme_fn>(fn)(x, s, ac, av);
    void *made = callshape_cast<t_gimme_creator_fn>(fn)(s, ac, av);
    g_kro_newest = static_cast<t_object *>(made);
    return made;
}

// What one type code does with the next atom, or with none left.
enum class Step { next, call, gimme, refused };

Step step_with_atom(t_object *x, t_symbol *s, unsigned code, const t_atom &a, t_callargs &out)
{
    switch (code) {
    case A_NOTHING:
        warn("%s: extra arguments for message \"%s\"", class_name_of(x), name_of(s));
        return Step::call;
    case A_LONG: case A_FLOAT: case A_SYM: case A_OBJ:
    case A_DEFLONG: case A_DEFFLOAT: case A_DEFSYM:
        return convert(x, s, code, a, out) ? Step::next : Step::refused;
    case A_GIMME:
        return Step::gimme;
    default:
        bug("unknown message argument type");
        return Step::refused;
    }
}

Step step_without_atom(t_object *x, t_symbol *s, unsigned code, t_callargs &out)
{
    if (code == A_NOTHING)
        return Step::call;
    if (code == A_GIMME)
        return Step::gimme;
    return convert_default(x, s, code, out) ? Step::next : Step::refused;
}

//==============================================================================
// funcall.

// The combination code of the atoms: the sum of type * 16^i (the first seven
// atoms; more than three is refused anyway).
kro_int funcall_code(kro_int ac, const t_atom *av)
{
    uint32_t code = 0;
    const kro_int n = av ? (ac < 7 ? ac : 7) : 0;
    for (kro_int i = n - 1; i >= 0; --i)
        code = code * 16 + static_cast<uint16_t>(av[i].a_type);
    return static_cast<kro_int>(code);
}

// One to three longs, floats and symbols, at least one of them a float.
bool funcall_accepts(kro_int ac, const t_atom *av)
{
    if (!av || ac < 1 || ac > 3)
        return false;
    bool has_float = false;
    for (kro_int i = 0; i < ac; ++i) {
        const int16_t t = av[i].a_type;
        if (t != A_LONG && t != A_FLOAT && t != A_SYM)
            return false;
        has_float = has_float || t == A_FLOAT;
    }
    return has_float;
}

void *funcall_with(method fn, t_object *x, bool receiver, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!funcall_accepts(ac, av)) {
        error("%s: %d: unknown argument combination", name_of(s), funcall_code(ac, av));
        return nullptr;
    }
    if (!fn) {
        bug("funcall (%s): no function", name_of(s));
        return nullptr;
    }
    t_callargs a{};
    for (kro_int i = 0; i < ac; ++i) {
        if (av[i].a_type == A_FLOAT)
            push_double(a, av[i].a_w.w_float);
        else if (av[i].a_type == A_LONG)
            push_word(a, av[i].a_w.w_long);
        else
            push_word(a, reinterpret_cast<kro_word>(av[i].a_w.w_sym));
    }
    return callshape_call(fn, x, receiver, a);
}

}  // namespace

//==============================================================================
// Sending. The exported functions share two inline bodies, so that typedmess
// is one function on the common path.

namespace {

[[gnu::noinline, gnu::cold]] t_messlist *lookup_corrupt(t_symbol *s)
{
    bug("typedmess: %s: corrupt object", name_of(s));
    return nullptr;
}

// A native-only entry gives way to the class's typed wrapper of s.
[[gnu::noinline]] t_messlist *lookup_wrapper(t_class *c, t_symbol *s, t_messlist *m)
{
    t_messlist *wrapper = class_typedwrapper_get(c, s);
    return wrapper ? wrapper : m;
}

inline t_messlist *lookup(t_object *x, t_symbol *s, kro_int noanything)
{
    if (!is_valid(x)) [[unlikely]]
        return lookup_corrupt(s);
    t_class *c = class_of(x);
    t_messlist *m = c && s ? class_lookup(c, s) : nullptr;
    if (!m) [[unlikely]]
        return lookup_fallback(x, c, s, noanything);
    if (m->m_type[0] == A_CANT) [[unlikely]]
        return lookup_wrapper(c, s, m);
    return m;
}

// Walks the type codes with the atoms (see the table at the top), then calls.
[[gnu::noinline]] void *convert_and_call(t_object *x, t_messlist *m, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!m || !m->m_fun)
        return nullptr;
    if (ac < 0 || !av)
        ac = 0;
    t_callargs args;
    args.count = 0;
    args.dmask = 0;
    kro_int i = 0;
    // Codes 0..6 are the entry's codes; the eighth byte always ends them.
    for (unsigned t = 0;; ++t) {
        const unsigned code = t < CALLSHAPE_MAXARGS ? static_cast<unsigned char>(m->m_type[t]) : 0;
        const bool with_atom = i < ac;
        const Step step = with_atom ? step_with_atom(x, s, code, av[i], args) : step_without_atom(x, s, code, args);
        if (step == Step::next) {
            i += with_atom;
            continue;
        }
        if (step == Step::call)
            return call_typed(x, m->m_fun, s, args);
        if (step == Step::gimme)
            return call_gimme(x, m->m_fun, s, ac, av);
        return nullptr;
    }
}

// The atom type that a type code takes as it is; 0 where the general walk
// decides (objects, defaults, lists, unknown codes).
constexpr int16_t k_exact_type[8] = {0, A_LONG, A_FLOAT, A_SYM, 0, A_LONG, A_FLOAT, A_SYM};

// The common case, without a line to post: one atom per type code, each of
// exactly its code's type, at most six of them (so never too long). Fills a
// and returns true, or returns false and leaves the message to the walk.
inline bool convert_exact(const t_messlist *m, kro_int ac, const t_atom *av, t_callargs &a)
{
    if (static_cast<unsigned>(ac) > 6 || (ac && !av))
        return false;
    unsigned dmask = 0;
    for (kro_int i = 0; i < ac; ++i) {
        const unsigned code = static_cast<unsigned char>(m->m_type[i]);
        const int16_t type = av[i].a_type;
        if (code >= 8 || type != k_exact_type[code] || type == 0)
            return false;
        if (type == A_FLOAT) {
            dmask |= 1u << i;
            a.arg[i].d = av[i].a_w.w_float;
        } else if (type == A_LONG) {
            a.arg[i].w = av[i].a_w.w_long;
        } else {
            if (!av[i].a_w.w_sym)
                return false;
            a.arg[i].w = reinterpret_cast<kro_word>(av[i].a_w.w_sym);
        }
    }
    if (m->m_type[ac] != 0)
        return false;
    a.count = static_cast<unsigned>(ac);
    a.dmask = dmask;
    return true;
}

using t_long_fn = void *(*)(void *, kro_word);
using t_float_fn = void *(*)(void *, double);

// Calls the entry for any message but the two commonest: lists straight to
// their method, other exact atoms through the shape table, everything else
// through the walk.
[[gnu::noinline]] void *dispatch_general(t_object *x, t_messlist *m, t_symbol *s, kro_int ac, t_atom *av)
{
    if (m->m_fun && x != g_kro_qnewobj) {
        if (m->m_type[0] == A_GIMME)
            return callshape_cast<t_gimme_fn>(m->m_fun)(x, s, ac < 0 || !av ? 0 : ac, av);
        t_callargs a;
        if (convert_exact(m, ac, av, a))
            return callshape_call(m->m_fun, x, true, a);
    }
    return convert_and_call(x, m, s, ac, av);
}

// The one-atom case, most of all messages: one long to a method declaring
// one long (or long with default) and one float to one declaring one float,
// called straight. Gives false for everything else; then *result is unset.
// Never takes a native-only entry (code 9 matches no atom type it calls).
inline bool call_one_atom(t_object *x, const t_messlist *m, kro_int ac, const t_atom *av, void **result)
{
    if (ac != 1 || !av || m->m_type[1] != 0)
        return false;
    // Bit 2 makes a defaulting code of its plain one (5 -> 1, 6 -> 2).
    const unsigned code = static_cast<unsigned char>(m->m_type[0]) & ~4u;
    const int16_t type = av->a_type;
    const method fn = m->m_fun;
    if (code != static_cast<unsigned>(type) || !fn || x == g_kro_qnewobj) [[unlikely]]
        return false;
    if (type == A_LONG) {
        *result = callshape_cast<t_long_fn>(fn)(x, av->a_w.w_long);
        return true;
    }
    if (type == A_FLOAT) {
        *result = callshape_cast<t_float_fn>(fn)(x, av->a_w.w_float);
        return true;
    }
    return false;
}

// Calls the entry: the one-atom case straight, the rest through
// dispatch_general; kept small so that its callers stay lean.
inline void *dispatch(t_object *x, t_messlist *m, t_symbol *s, kro_int ac, t_atom *av)
{
    void *result;
    if (call_one_atom(x, m, ac, av, &result)) [[likely]]
        return result;
    return dispatch_general(x, m, s, ac, av);
}

// The whole road (lookup with every fallback, then dispatch) for what the
// front of typedmess cannot settle.
[[gnu::noinline]] void *typedmess_full(t_object *x, t_symbol *s, kro_int ac, t_atom *av)
{
    t_messlist *m = lookup(x, s, 0);
    return m ? dispatch(x, m, s, ac, av) : nullptr;
}

// An entry that the front found but did not call: lookup's rule for a
// native-only entry (its typed wrapper), then the general dispatch.
[[gnu::noinline]] void *typedmess_entry(t_object *x, t_messlist *m, t_symbol *s, kro_int ac, t_atom *av)
{
    if (m->m_type[0] == A_CANT)
        m = lookup_wrapper(class_of(x), s, m);
    return dispatch_general(x, m, s, ac, av);
}

// The front of lookup for the commonest case: a live object pointing into
// its class's current list, the class answering from that list, and an entry
// for s there. Null for everything else (invalid object, a class answering
// from its table, an object of an older list, s missing), which lookup then
// decides in full. Makes no call, so that typedmess needs no stack frame on
// its way to the method.
inline t_messlist *lookup_front(t_object *x, t_symbol *s)
{
    if (!x || x->o_magic != OBJ_MAGIC) [[unlikely]]
        return nullptr;
    t_messlist *first = x->o_messlist;
    const t_class *c = first ? reinterpret_cast<const t_class *>(first[-1].m_sym) : nullptr;
    if (!c || c->c_messlist != first - 1 || class_lookup_usestable(c)) [[unlikely]]
        return nullptr;
    t_messlist *m = class_lookup_scan(first, s);
    return m->m_sym ? m : nullptr;  // the end entry: s missing (or null)
}

}  // namespace

void *typedmess(t_object *x, t_symbol *s, kro_int ac, t_atom *av)
{
    t_messlist *m = lookup_front(x, s);
    if (!m) [[unlikely]]
        return typedmess_full(x, s, ac, av);
    void *result;
    if (call_one_atom(x, m, ac, av, &result)) [[likely]]
        return result;
    return typedmess_entry(x, m, s, ac, av);
}

t_messlist *typedmess_lookup(t_object *x, t_symbol *s, kro_int noanything)
{
    return lookup(x, s, noanything);
}

void *typedmess_fun(t_object *x, t_messlist *m, t_symbol *s, kro_int ac, t_atom *av)
{
    return m ? dispatch(x, m, s, ac, av) : nullptr;
}

//==============================================================================
// Handing out functions.

method getfn(t_object *x, t_symbol *s)
{
    if (!is_valid(x)) {
        bug("getfn (%s): corrupt object", name_of(s));
        return nullfn_method();
    }
    if (method fn = class_function(x, s))
        return fn;
    object_error(x, "doesn't understand \"%s\"", name_of(s));
    return nullfn_method();
}

method egetfn(t_object *x, t_symbol *s)
{
    if (!is_valid(x)) {
        bug("egetfn (%s): corrupt object", name_of(s));
        return nullfn_method();
    }
    method fn = class_function(x, s);
    return fn ? fn : nullfn_method();
}

method zgetfn(t_object *x, t_symbol *s)
{
    if (!is_valid(x)) {
        bug("zgetfn (%s): corrupt object", name_of(s));
        return nullfn_method();
    }
    return class_function(x, s);
}

t_messlist *getml(t_object *x, t_symbol *s)
{
    if (!is_valid(x) || !s || !x->o_messlist)
        return nullptr;
    for (t_messlist *m = x->o_messlist; m->m_sym; ++m) {
        if (m->m_sym == s)
            return m;
    }
    return nullptr;
}

void *nullfn(void)
{
    return nullptr;
}

//==============================================================================
// Calling a function with atoms.

void *funcall(method fn, t_symbol *s, kro_int ac, t_atom *av)
{
    return funcall_with(fn, nullptr, false, s, ac, av);
}

void *ob_funcall(method fn, t_object *x, t_symbol *s, kro_int ac, t_atom *av)
{
    return funcall_with(fn, x, true, s, ac, av);
}
