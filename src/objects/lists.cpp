// lists.cpp - the list objects "pack", "unpack" and "trigger".
//
// pack keeps one atom per inlet; the type of each element is fixed at
// creation and every store converts into it (a long element stays a long).
// Elements 1 and up are reached through proxies, which tell through which
// inlet a message came (proxy_getinlet, per thread). unpack keeps, per
// element, the last atom it received (for "bang"), the declared type and the
// outlet. A trigger keeps, per element, a kind code and a constant; it never
// changes after creation. unpack and trigger share one layout (count and an
// element table), so one free function serves both.
//
// Invariants: the element tables hold exactly the count of entries, outlets
// stand in element order from the left (made from the last element to the
// first), and answers go out from the last element to the first.
#include "objects/lists.h"

#include <algorithm>
#include <cstdint>

#include "kernel/numconv.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/kutils.h"
#include "kro/outlet.h"
#include "kro/proxy.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/objectsupport.h"
#include "kernel/atomtext_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/symbol_internal.h"
#include "kernel/dispatch_internal.h"

using kro_native::as_method;

namespace {

constexpr int k_list_text_size = 256;          // the caller's buffer of "assist"
constexpr kro_int k_max_elements = 32767; // elements of one object (a 16-bit count)
constexpr kro_int k_preset_fixed = 64;    // preset record atoms kept on the stack before the heap

// A pack object.
struct t_pack {
    t_object p_ob;       // header: the one untyped outlet and the proxies' inlets hang here
    int16_t p_count;     // elements (= inlets), at least 1
    t_atom *p_elems;     // the elements, element 0 leftmost; owned
    void **p_proxies;    // the proxies of elements 1.. (entry i - 1 for element i); owned
    kro_int p_inletnum;  // the location each proxy is given; answers come from proxy_getinlet
};

// One element of an unpack.
struct t_unpackelem {
    t_atom u_last;     // the atom last received (the creation atom at first)
    int16_t u_type;    // declared type: A_LONG, A_FLOAT, else the creation atom's type
    t_outlet *u_out;   // its outlet; owned by the object
};

// Kinds of trigger elements (the creation argument they come from).
enum : int16_t {
    TRIG_BANG = -1,   // "b"
    TRIG_PASS = 0,    // "#" and a digit: passes the message through
    TRIG_INTC = 1,    // a long: that constant
    TRIG_FLOATC = 2,  // a float: that constant
    TRIG_SYMC = 3,    // any other symbol: that symbol as a message
    TRIG_INT = 5,     // "i"
    TRIG_FLOAT = 6,   // "f"
    TRIG_SYM = 7,     // "s"
    TRIG_LIST = 8     // "l"
};

// One element of a trigger.
struct t_trigelem {
    int16_t t_kind;     // TRIG_...
    union word t_val;   // the constant of TRIG_INTC, TRIG_FLOATC and TRIG_SYMC
    t_outlet *t_out;    // its outlet; owned by the object
};

// An unpack or a trigger: the same layout, its table told by the class.
struct t_unpack {
    t_object u_ob;      // header: the outlets hang here
    int16_t u_count;    // elements (= outlets)
    void *u_elems;      // t_unpackelem[] (unpack) or t_trigelem[] (trigger); owned
};

// The message a trigger answers, as its elements see it.
struct t_trigmsg {
    enum { INT, FLOAT, BANG, LIST, ANY } kind;
    kro_int n;      // INT: the value
    double f;       // FLOAT: the value as it came
    t_symbol *s;    // ANY: the selector
    int16_t ac;     // LIST and ANY: the atoms (LIST: at least one)
    t_atom *av;     // not owned
};

t_symbol *s_preset_binding = nullptr;  // "_preset": the binbuf of a preset being stored; set at class set-up

t_unpackelem *unpack_elems(t_unpack *x) { return static_cast<t_unpackelem *>(x->u_elems); }
t_trigelem *trigger_elems(t_unpack *x) { return static_cast<t_trigelem *>(x->u_elems); }

// A zero-filled table of n entries of size bytes (at least one entry), or null.
// The atom of a creation argument: "i" the long 0, "f" the float 0.0, else a copy.
t_atom creation_atom(const t_atom &a)
{
    t_atom r = a;
    if (a.a_type == A_SYM && a.a_w.w_sym == gensym("i"))
        atom_setlong(&r, 0);
    else if (a.a_type == A_SYM && a.a_w.w_sym == gensym("f"))
        atom_setfloat(&r, 0.0);
    return r;
}

// Sends one atom alone: a long as int, a float as float, a symbol as a
// message without atoms; other atoms send nothing.
void send_alone(t_outlet *out, const t_atom &a)
{
    if (a.a_type == A_LONG)
        outlet_int(out, a.a_w.w_long);
    else if (a.a_type == A_FLOAT)
        outlet_float(out, a.a_w.w_float);
    else if (a.a_type == A_SYM)
        outlet_anything(out, a.a_w.w_sym, 0, nullptr);
}

//==============================================================================
// pack

t_messlist *s_pack_class = nullptr;  // class variable; main thread

// Stores a into element e, converted to e's type.
void pack_store(t_atom *e, const t_atom &a)
{
    if (e->a_type == A_LONG)
        e->a_w.w_long = atom_toint(&a);
    else if (e->a_type == A_FLOAT)
        e->a_w.w_float = static_cast<kro_float>(atom_tofloat(&a));
    else
        atom_setsym(e, a.a_type == A_SYM ? a.a_w.w_sym : ps_);
}

// The element of the inlet that delivers the current message.
kro_int pack_inlet(t_pack *x) { return std::min<kro_int>(proxy_getinlet(&x->p_ob), x->p_count - 1); }

// Sends every element: a message named by element 0 when that is a symbol,
// else the list of all elements.
void pack_output(t_pack *x)
{
    if (x->p_elems[0].a_type == A_SYM)
        outlet_anything(x->p_ob.o_outlet, x->p_elems[0].a_w.w_sym, x->p_count - 1, x->p_elems + 1);
    else
        outlet_list(x->p_ob.o_outlet, ps_list, x->p_count, x->p_elems);
}

// Stores atoms into elements first, first + 1, ... while both last.
void pack_storeall(t_pack *x, kro_int first, kro_int ac, const t_atom *av)
{
    for (kro_int i = 0; i < ac && first + i < x->p_count; i++)
        pack_store(&x->p_elems[first + i], av[i]);
}

// Stores one atom into the inlet's element; the leftmost inlet sends.
void *pack_one(t_pack *x, const t_atom &a)
{
    kro_int k = pack_inlet(x);
    pack_store(&x->p_elems[k], a);
    if (k == 0)
        pack_output(x);
    return nullptr;
}

void *pack_int(t_pack *x, kro_int n)
{
    t_atom a;
    atom_setlong(&a, n);
    return pack_one(x, a);
}

void *pack_float(t_pack *x, double f)
{
    t_atom a;
    atom_setfloat(&a, f);
    return pack_one(x, a);
}

void *pack_symbol(t_pack *x, t_symbol *s)
{
    t_atom a;
    atom_setsym(&a, s);
    return pack_one(x, a);
}

void *pack_bang(t_pack *x)
{
    if (pack_inlet(x) == 0)
        pack_output(x);
    return nullptr;
}

void *pack_list(t_pack *x, t_symbol *s, kro_int ac, t_atom *av)
{
    kro_int k = pack_inlet(x);
    pack_storeall(x, k, ac, av);
    if (k == 0)
        pack_output(x);
    return nullptr;
}

void *pack_set(t_pack *x, t_symbol *s, kro_int ac, t_atom *av)
{
    pack_storeall(x, pack_inlet(x), ac, av);
    return nullptr;
}

// A message named s: its atoms go into the elements after the inlet's, then
// s into the inlet's own element.
void *pack_anything(t_pack *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (s == ps_list)
        return pack_list(x, s, ac, av);
    kro_int k = pack_inlet(x);
    pack_storeall(x, k + 1, ac, av);
    t_atom a;
    atom_setsym(&a, s);
    pack_store(&x->p_elems[k], a);
    if (k == 0)
        pack_output(x);
    return nullptr;
}

// "nth" k: element k (from 1) alone.
void *pack_nth(t_pack *x, kro_int k)
{
    if (k >= 1 && k <= x->p_count)
        send_alone(x->p_ob.o_outlet, x->p_elems[k - 1]);
    return nullptr;
}

// "send" name: the elements to the object bound to name, by name when
// element 0 is a symbol, else to its "list" method.
void *pack_sendto(t_pack *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (ac < 1 || av[0].a_type != A_SYM) {
        object_error(&x->p_ob, "missing or incorrect arguments to send");
        return nullptr;
    }
    t_object *to = symbol_boundobject(av[0].a_w.w_sym);
    if (pack_inlet(x) != 0 || !to)
        return nullptr;
    if (x->p_elems[0].a_type == A_SYM)
        return typedmess(to, x->p_elems[0].a_w.w_sym, x->p_count - 1, x->p_elems + 1);
    t_messlist *entry = typedmess_lookup(to, ps_list, 1);  // "doesn't understand" when missing
    return entry ? typedmess_fun(to, entry, ps_list, x->p_count, x->p_elems) : nullptr;
}

// "preset": appends the record "<x> pack list <elements>" to the preset being
// stored. The record is built in storage of its own size, so any number of
// elements fits; binbuf_insert cuts a record beyond its limit with a warning.
void *pack_preset(t_pack *x)
{
    t_object *into = symbol_boundobject(s_preset_binding);
    if (!into || object_classname(into) != gensym("binbuf"))
        return nullptr;
    t_atom fixed[k_preset_fixed];
    kro_int n = 3 + x->p_count;
    t_atom *rec = atom_dynamic_start(fixed, k_preset_fixed, n);
    if (!rec) {
        object_error(&x->p_ob, "preset: out of memory");
        return nullptr;
    }
    atom_setobj(&rec[0], x);
    atom_setsym(&rec[1], gensym("pack"));
    atom_setsym(&rec[2], ps_list);
    std::copy(x->p_elems, x->p_elems + x->p_count, rec + 3);
    binbuf_insert(reinterpret_cast<t_binbuf *>(into), nullptr, n, rec);  // rewrites rec's symbols in place
    atom_dynamic_end(fixed, rec);
    return nullptr;
}

const char *type_name(const t_atom &a)
{
    switch (a.a_type) {
    case A_LONG: return "int";
    case A_FLOAT: return "float";
    case A_SYM: return "symbol";
    default: return "???";
    }
}

void pack_assist(t_pack *x, void *box, kro_int kind, kro_int index, char *text)
{
    if (!text)
        return;
    if (kind != 1)
        strncpy_zero(text, "Combined list from Inputs", k_list_text_size);
    else if (index == 0)
        snprintf_zero(text, k_list_text_size, "%s to be Element 1 In List, Causes Output", type_name(x->p_elems[0]));
    else if (index > 0 && index < x->p_count)
        snprintf_zero(text, k_list_text_size, "%s to be Element %d In List", type_name(x->p_elems[index]), index + 1);
}

void pack_free(t_pack *x)
{
    for (kro_int i = 0; x->p_proxies && i < x->p_count - 1; i++)
        if (x->p_proxies[i])
            freeobject(static_cast<t_object *>(x->p_proxies[i]));
    sysmem_freeptr(x->p_proxies);
    sysmem_freeptr(x->p_elems);
}

void c_pack(void)
{
    s_preset_binding = gensym("_preset");
    c_new(gensym("pack"), as_method(pack_free), sizeof(t_pack), 0, 0);
    c_addmess(as_method(pack_bang), ps_bang, 0);
    c_addmess(as_method(pack_int), ps_int, A_LONG, 0);
    c_addmess(as_method(pack_float), ps_float, A_FLOAT, 0);
    c_addmess(as_method(pack_sendto), gensym("send"), A_GIMME, 0);
    c_addmess(as_method(pack_nth), gensym("nth"), A_LONG, 0);
    c_addmess(as_method(pack_set), ps_set, A_GIMME, 0);
    c_addmess(as_method(pack_symbol), ps_symbol, A_SYM, 0);
    c_addmess(as_method(pack_list), ps_list, A_GIMME, 0);
    c_addmess(as_method(pack_anything), ps_anything, A_GIMME, 0);
    c_addmess(as_method(pack_preset), gensym("preset"), 0);
    c_addmess(as_method(pack_assist), ps_assist, A_CANT, 0);
    c_addmess(as_method(stdinletinfo), _common_symbols->s_inletinfo, A_CANT, 0);
}

// Fills the elements (none: two longs 0) and makes the proxies, last first.
bool pack_build(t_pack *x, kro_int ac, const t_atom *av)
{
    x->p_count = ac > 0 ? static_cast<int16_t>(std::min(ac, k_max_elements)) : 2;
    x->p_elems = static_cast<t_atom *>(table_new(x->p_count, sizeof(t_atom)));
    x->p_proxies = static_cast<void **>(table_new(x->p_count - 1, sizeof(void *)));
    if (!x->p_elems || !x->p_proxies || !outlet_new(x, nullptr))
        return false;
    for (kro_int i = 0; i < x->p_count; i++) {
        if (ac > 0)
            x->p_elems[i] = creation_atom(av[i]);
        else
            atom_setlong(&x->p_elems[i], 0);
    }
    for (kro_int i = x->p_count - 1; i >= 1; i--)
        if (!(x->p_proxies[i - 1] = proxy_new(x, i, &x->p_inletnum)))
            return false;
    return true;
}

//==============================================================================
// unpack

t_messlist *s_unpack_class = nullptr;  // class variable; main thread

// Element e gets a: it keeps it and sends it by its declared type.
void unpack_out(t_unpackelem &e, const t_atom &a)
{
    e.u_last = a;
    switch (e.u_type) {
    case A_LONG:
        outlet_int(e.u_out, atom_toint(&a));
        break;
    case A_FLOAT:
        outlet_float(e.u_out, atom_tofloat(&a));
        break;
    case A_SYM:
        send_alone(e.u_out, a);
        break;
    default:
        break;
    }
}

void *unpack_list(t_unpack *x, t_symbol *s, kro_int ac, t_atom *av)
{
    for (kro_int i = std::min<kro_int>(ac, x->u_count) - 1; i >= 0; i--)
        unpack_out(unpack_elems(x)[i], av[i]);
    return nullptr;
}

// A message named s: its atoms to elements 1.., then s to element 0.
void *unpack_anything(t_unpack *x, t_symbol *s, kro_int ac, t_atom *av)
{
    for (kro_int i = std::min<kro_int>(ac, x->u_count - 1); i >= 1; i--)
        unpack_out(unpack_elems(x)[i], av[i - 1]);
    t_atom a;
    atom_setsym(&a, s);
    if (x->u_count > 0)
        unpack_out(unpack_elems(x)[0], a);
    return nullptr;
}

void *unpack_int(t_unpack *x, kro_int n)
{
    t_atom a;
    atom_setlong(&a, n);
    return unpack_list(x, ps_list, 1, &a);
}

void *unpack_float(t_unpack *x, double f)
{
    t_atom a;
    atom_setfloat(&a, f);
    return unpack_list(x, ps_list, 1, &a);
}

// Every element sends its last atom again, the last element first.
void *unpack_bang(t_unpack *x)
{
    for (kro_int i = x->u_count - 1; i >= 0; i--) {
        t_atom a = unpack_elems(x)[i].u_last;
        unpack_out(unpack_elems(x)[i], a);
    }
    return nullptr;
}

void unpack_assist(t_unpack *x, void *box, kro_int kind, kro_int index, char *text)
{
    if (!text)
        return;
    if (kind == 1)
        strncpy_zero(text, "List to be Unpacked", k_list_text_size);
    else
        snprintf_zero(text, k_list_text_size, "Element %d of List", index + 1);
}

// Frees the element table of an unpack or a trigger.
void unpack_free(t_unpack *x) { sysmem_freeptr(x->u_elems); }

void c_unpack(void)
{
    c_new(gensym("unpack"), as_method(unpack_free), sizeof(t_unpack), 0, 0);
    c_addmess(as_method(unpack_bang), ps_bang, 0);
    c_addmess(as_method(unpack_list), ps_list, A_GIMME, 0);
    c_addmess(as_method(unpack_int), ps_int, A_LONG, 0);
    c_addmess(as_method(unpack_float), ps_float, A_FLOAT, 0);
    c_addmess(as_method(unpack_anything), ps_anything, A_GIMME, 0);
    c_addmess(as_method(unpack_assist), ps_assist, A_CANT, 0);
}

// The outlet type of an unpack element of type t.
const char *unpack_outtype(int16_t t) { return t == A_LONG ? "int" : t == A_FLOAT ? "float" : nullptr; }

bool unpack_build(t_unpack *x, kro_int ac, const t_atom *av)
{
    x->u_count = ac > 0 ? static_cast<int16_t>(std::min(ac, k_max_elements)) : 2;
    auto *elems = static_cast<t_unpackelem *>(table_new(x->u_count, sizeof(t_unpackelem)));
    x->u_elems = elems;
    if (!elems)
        return false;
    for (kro_int i = x->u_count - 1; i >= 0; i--) {
        t_unpackelem &e = elems[i];
        if (ac > 0)
            e.u_last = creation_atom(av[i]);
        else
            atom_setlong(&e.u_last, 0);
        e.u_type = e.u_last.a_type;
        if (!(e.u_out = outlet_new(x, unpack_outtype(e.u_type))))
            return false;
    }
    return true;
}

//==============================================================================
// trigger

t_messlist *s_trigger_class = nullptr;  // class variable; main thread

// "i": the message as an int.
void trig_int(t_outlet *out, const t_trigmsg &m)
{
    switch (m.kind) {
    case t_trigmsg::INT: outlet_int(out, m.n); break;
    case t_trigmsg::FLOAT: outlet_int(out, kro_truncate(m.f)); break;
    case t_trigmsg::LIST: outlet_int(out, atom_toint(&m.av[0])); break;
    default: outlet_int(out, 0); break;
    }
}

// "f": the message as a float, through single precision.
void trig_float(t_outlet *out, const t_trigmsg &m)
{
    switch (m.kind) {
    case t_trigmsg::INT: outlet_float(out, static_cast<kro_float>(m.n)); break;
    case t_trigmsg::FLOAT: outlet_float(out, static_cast<kro_float>(m.f)); break;
    case t_trigmsg::LIST: outlet_float(out, atom_tofloat(&m.av[0])); break;
    default: outlet_float(out, 0.0); break;
    }
}

// "l": numbers as lists of one, everything else as it came.
void trig_list(t_outlet *out, const t_trigmsg &m)
{
    t_atom a;
    switch (m.kind) {
    case t_trigmsg::INT:
        atom_setlong(&a, m.n);
        outlet_list(out, ps_list, 1, &a);
        break;
    case t_trigmsg::FLOAT:
        atom_setfloat(&a, m.f);
        outlet_list(out, ps_list, 1, &a);
        break;
    case t_trigmsg::BANG: outlet_anything(out, ps_bang, 0, nullptr); break;
    case t_trigmsg::LIST: outlet_list(out, ps_list, m.ac, m.av); break;
    case t_trigmsg::ANY: outlet_anything(out, m.s, m.ac, m.av); break;
    }
}

// "s": messages by their selector; numbers and lists under the empty symbol.
void trig_sym(t_outlet *out, const t_trigmsg &m)
{
    switch (m.kind) {
    case t_trigmsg::BANG: outlet_anything(out, ps_bang, 0, nullptr); break;
    case t_trigmsg::LIST: outlet_anything(out, ps_, m.ac, m.av); break;
    case t_trigmsg::ANY: outlet_anything(out, m.s, m.ac, m.av); break;
    default: outlet_anything(out, ps_, 0, nullptr); break;
    }
}

// Pass-through: the message as it came; a list by its first atom.
void trig_pass(t_outlet *out, const t_trigmsg &m)
{
    switch (m.kind) {
    case t_trigmsg::INT: outlet_int(out, m.n); break;
    case t_trigmsg::FLOAT: outlet_float(out, static_cast<kro_float>(m.f)); break;
    case t_trigmsg::BANG: outlet_anything(out, ps_bang, 0, nullptr); break;
    case t_trigmsg::ANY: outlet_anything(out, m.s, m.ac, m.av); break;
    case t_trigmsg::LIST:
        if (m.av[0].a_type == A_SYM)
            trig_sym(out, m);
        else
            send_alone(out, m.av[0]);
        break;
    }
}

// One element's answer to the message.
void trig_element(const t_trigelem &e, const t_trigmsg &m)
{
    switch (e.t_kind) {
    case TRIG_INT: trig_int(e.t_out, m); break;
    case TRIG_FLOAT: trig_float(e.t_out, m); break;
    case TRIG_LIST: trig_list(e.t_out, m); break;
    case TRIG_SYM: trig_sym(e.t_out, m); break;
    case TRIG_PASS: trig_pass(e.t_out, m); break;
    case TRIG_INTC: outlet_int(e.t_out, e.t_val.w_long); break;
    case TRIG_FLOATC: outlet_float(e.t_out, e.t_val.w_float); break;
    case TRIG_SYMC: outlet_anything(e.t_out, e.t_val.w_sym, 0, nullptr); break;
    default: outlet_bang(e.t_out); break;  // "b"
    }
}

// Every element answers, the last (rightmost) first.
void *trigger_fire(t_unpack *x, const t_trigmsg &m)
{
    for (kro_int i = x->u_count - 1; i >= 0; i--)
        trig_element(trigger_elems(x)[i], m);
    return nullptr;
}

void *trigger_int(t_unpack *x, kro_int n) { return trigger_fire(x, {t_trigmsg::INT, n, 0.0, nullptr, 0, nullptr}); }
void *trigger_float(t_unpack *x, double f) { return trigger_fire(x, {t_trigmsg::FLOAT, 0, f, nullptr, 0, nullptr}); }
void *trigger_bang(t_unpack *x) { return trigger_fire(x, {t_trigmsg::BANG, 0, 0.0, ps_bang, 0, nullptr}); }

void *trigger_list(t_unpack *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (ac < 1)
        return nullptr;  // an empty list is ignored
    return trigger_fire(x, {t_trigmsg::LIST, 0, 0.0, ps_list, short_count(ac), av});
}

void *trigger_anything(t_unpack *x, t_symbol *s, kro_int ac, t_atom *av)
{
    return trigger_fire(x, {t_trigmsg::ANY, 0, 0.0, s, short_count(ac), av});
}

// The kind of a symbol argument and its outlet's type (null: untyped).
int16_t trig_symkind(t_symbol *s, const char **outtype)
{
    const char *t = s->s_name;
    *outtype = nullptr;
    if (t[0] && !t[1]) {
        switch (t[0]) {
        case 'i': *outtype = "int"; return TRIG_INT;
        case 'f': *outtype = "float"; return TRIG_FLOAT;
        case 'l': return TRIG_LIST;
        case 's': return TRIG_SYM;
        case 'b': *outtype = "bang"; return TRIG_BANG;
        default: break;
        }
    }
    if (t[0] == '#' && t[1] >= '0' && t[1] <= '9')
        return TRIG_PASS;
    if (!(t[0] == 'g' && t[1] == 'e' && t[2] == 't'))
        *outtype = t;
    return TRIG_SYMC;
}

// Makes element e from a creation atom and its outlet; false when the outlet
// cannot be made.
bool trig_make(t_unpack *x, t_trigelem &e, const t_atom &a)
{
    const char *type = nullptr;
    if (a.a_type == A_LONG) {
        e.t_kind = TRIG_INTC;
        e.t_val.w_long = a.a_w.w_long;
        type = "int";
    } else if (a.a_type == A_FLOAT) {
        e.t_kind = TRIG_FLOATC;
        e.t_val.w_float = a.a_w.w_float;
        type = "float";
    } else {
        e.t_kind = trig_symkind(a.a_w.w_sym, &type);
        e.t_val.w_sym = a.a_w.w_sym;
    }
    return (e.t_out = outlet_new(x, type)) != nullptr;
}

bool trig_kept(const t_atom &a) { return a.a_type == A_LONG || a.a_type == A_FLOAT || a.a_type == A_SYM; }

bool trigger_build(t_unpack *x, kro_int ac, const t_atom *av)
{
    kro_int kept = ac > 0 ? kro_int(std::count_if(av, av + ac, trig_kept)) : 0;
    x->u_count = ac > 0 ? static_cast<int16_t>(std::min(kept, k_max_elements)) : 2;
    auto *elems = static_cast<t_trigelem *>(table_new(x->u_count, sizeof(t_trigelem)));
    x->u_elems = elems;
    if (!elems)
        return false;
    if (ac <= 0) {  // two "i" elements, whose outlets are untyped here
        for (kro_int i = 1; i >= 0; i--) {
            elems[i].t_kind = TRIG_INT;
            if (!(elems[i].t_out = outlet_new(x, nullptr)))
                return false;
        }
        return true;
    }
    kro_int i = x->u_count;
    for (kro_int j = ac - 1; j >= 0 && i > 0; j--)
        if (trig_kept(av[j]) && !trig_make(x, elems[--i], av[j]))
            return false;
    return true;
}

// The text of an element for "assist".
void trigger_formatstring(t_unpack *x, kro_int index, char *text, size_t size)
{
    if (index < 0 || index >= x->u_count) {
        strncpy_zero(text, "bang", kro_int(size));
        return;
    }
    const t_trigelem &e = trigger_elems(x)[index];
    switch (e.t_kind) {
    case TRIG_INTC: snprintf_zero(text, size, "%d", e.t_val.w_long); return;
    case TRIG_FLOATC: snprintf_zero(text, size, "%f", double(e.t_val.w_float)); return;
    case TRIG_SYMC: strncpy_zero(text, e.t_val.w_sym->s_name, kro_int(size)); return;
    case TRIG_INT: strncpy_zero(text, "int", kro_int(size)); return;
    case TRIG_FLOAT: strncpy_zero(text, "float", kro_int(size)); return;
    case TRIG_SYM: strncpy_zero(text, "symbol", kro_int(size)); return;
    case TRIG_LIST: strncpy_zero(text, "list", kro_int(size)); return;
    case TRIG_PASS: strncpy_zero(text, "anything", kro_int(size)); return;
    default: strncpy_zero(text, "bang", kro_int(size)); return;
    }
}

void trigger_assist(t_unpack *x, void *box, kro_int kind, kro_int index, char *text)
{
    if (!text)
        return;
    if (kind == 1) {
        strncpy_zero(text, "Message to be Fanned to Multiple Outputs", k_list_text_size);
        return;
    }
    char what[k_list_text_size];
    trigger_formatstring(x, index, what, sizeof what);
    snprintf_zero(text, k_list_text_size, "Output Order %d (%s)", x->u_count - index, what);
}

void c_trigger(void)
{
    c_new(gensym("trigger"), as_method(unpack_free), sizeof(t_unpack), 0, 0);
    c_addmess(as_method(trigger_int), ps_int, A_LONG, 0);
    c_addmess(as_method(trigger_float), ps_float, A_FLOAT, 0);
    c_addmess(as_method(trigger_list), ps_list, A_GIMME, 0);
    c_addmess(as_method(trigger_bang), ps_bang, 0);
    c_addmess(as_method(trigger_anything), ps_anything, A_GIMME, 0);
    c_addmess(as_method(trigger_assist), ps_assist, A_CANT, 0);
}

// A new instance of the class, completed by build; freed and null on failure.
template <class T>
void *lists_make(t_messlist **location, void (*setup)(void), bool (*build)(T *, kro_int, const t_atom *), kro_int ac,
           const t_atom *av)
{
    auto *x = static_cast<T *>(box_obj_new(location, as_method(setup)));
    if (!x)
        return nullptr;
    if (!build(x, av ? ac : 0, av)) {
        object_error(_common_symbols->s_hash_B->s_thing, "%s: out of memory", object_classname(x)->s_name);
        freeobject(reinterpret_cast<t_object *>(x));
        return nullptr;
    }
    return x;
}

}  // namespace

//==============================================================================
// Creators.

void *pack_new(t_symbol *s, kro_int ac, t_atom *av) { return lists_make<t_pack>(&s_pack_class, c_pack, pack_build, ac, av); }

void *unpack_new(t_symbol *s, kro_int ac, t_atom *av)
{
    return lists_make<t_unpack>(&s_unpack_class, c_unpack, unpack_build, ac, av);
}

void *trigger_new(t_symbol *s, kro_int ac, t_atom *av)
{
    return lists_make<t_unpack>(&s_trigger_class, c_trigger, trigger_build, ac, av);
}

void trigger_formatsym(t_object *x, kro_int index, t_symbol **result)
{
    auto *t = reinterpret_cast<t_unpack *>(x);
    int16_t kind = index >= 0 && index < t->u_count ? trigger_elems(t)[index].t_kind : int16_t(TRIG_BANG);
    switch (kind) {
    case TRIG_PASS: *result = gensym("anything"); break;
    case TRIG_INTC:
    case TRIG_INT: *result = ps_int; break;
    case TRIG_FLOATC:
    case TRIG_FLOAT: *result = ps_float; break;
    case TRIG_SYMC:
    case TRIG_SYM: *result = ps_symbol; break;
    case TRIG_LIST: *result = ps_list; break;
    default: *result = ps_bang; break;
    }
}
