// routing.cpp - the routing objects "gate", "switch", "route", "messfilt",
// "select" and "grab".
//
// gate and switch hold no message path of their own: their data inlets are
// pass-through inlets, and opening one points it at an outlet (inlet_to), so
// what passes costs one inlet delivery. route keeps its arguments from the
// last to the first (entry 0 is the last argument) and fires every match;
// messfilt (class name "route" too) fires every argument named like the
// selector; select fires only the first match. The single-value select keeps
// one long to match and a right inlet that changes it. grab substitutes its
// result outlets for the outlets of the object it reaches while that object
// handles the message (substmess and its outlet forms in the kernel).
//
// Invariants: outlets and inlets stand in argument order from the left (made
// from the last to the first, the rightmost "no match" outlet before them);
// route, messfilt and the multi-value select never change after creation.
#include "objects/routing.h"

#include <algorithm>
#include <cstdint>

#include "kernel/numconv.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/eval.h"
#include "kro/inlet.h"
#include "kro/kutils.h"
#include "kro/outlet.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/namedmess.h"
#include "objects/objectsupport.h"
#include "kernel/outlet_internal.h"
#include "kernel/atomtext_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/inlet_internal.h"
#include "kernel/eval_internal.h"
#include "kernel/symbol_internal.h"

using kro_native::as_method;

namespace {

constexpr int k_route_text_size = 256;       // the caller's buffer of "assist"
constexpr kro_int k_max_ports = 100;   // most outlets of a gate, data inlets of a switch
constexpr kro_int k_max_symroute = 10; // arguments messfilt uses
constexpr kro_int k_max_args = 32767;  // arguments of route and select (a 16-bit count)

// A zero-filled table of n entries of size bytes (at least one entry), or null.
// The argument count of a list creator: at most k_max_args, 0 without atoms.
kro_int arg_count(kro_int ac, const t_atom *av) { return av ? std::clamp<kro_int>(ac, 0, k_max_args) : 0; }

bool is_sym(const t_atom &a, t_symbol *s) { return a.a_type == A_SYM && a.a_w.w_sym == s; }

// Sends atoms with their selector taken off: none give bang; a leading symbol
// becomes the selector of the rest; one long goes as int and one float as
// float; two or more led by a number go as "list"; anything else sends nothing.
void send_tail(t_outlet *out, int16_t ac, t_atom *av)
{
    if (ac <= 0)
        outlet_bang(out);
    else if (av[0].a_type == A_SYM)
        outlet_anything(out, av[0].a_w.w_sym, ac - 1, av + 1);
    else if (ac == 1 && av[0].a_type == A_LONG)
        outlet_int(out, av[0].a_w.w_long);
    else if (ac == 1 && av[0].a_type == A_FLOAT)
        outlet_float(out, av[0].a_w.w_float);
    else if (ac >= 2 && (av[0].a_type == A_LONG || av[0].a_type == A_FLOAT))
        outlet_list(out, ps_list, ac, av);
}

// A new instance of the class, completed by build; freed and null on failure.
template <class T, class... A>
void *routing_make(t_messlist **location, void (*setup)(void), bool (*build)(T *, A...), A... args)
{
    auto *x = static_cast<T *>(box_obj_new(location, as_method(setup)));
    if (!x)
        return nullptr;
    if (!build(x, args...)) {
        object_error(_common_symbols->s_hash_B->s_thing, "%s: out of memory", object_classname(x)->s_name);
        freeobject(reinterpret_cast<t_object *>(x));
        return nullptr;
    }
    return x;
}

void put_text(char *text, const char *s) { strncpy_zero(text, s, k_route_text_size); }

//==============================================================================
// gate

struct t_gate {
    t_object g_ob;         // header: the outlets and the right inlet hang here
    t_outlet **g_outlets;  // the outlets, leftmost first; owned table (outlets owned by the object)
    t_inlet *g_right;      // the pass-through right inlet; its destination is the open outlet or none
    kro_int g_count;       // outlets, 1..100
    kro_int g_state;       // 0 closed, else the open outlet counted from 1
};

t_messlist *gate_class = nullptr;  // class variable; main thread

// 0 closes; otherwise opens outlet v (from 1), clamped to 1..count.
void *gate_int(t_gate *x, kro_int v)
{
    if (v == 0) {
        x->g_state = 0;
        inlet_to(x->g_right, nullptr);
        return nullptr;
    }
    x->g_state = v < 0 ? 1 : std::min(v, x->g_count);
    inlet_to(x->g_right, reinterpret_cast<t_object *>(x->g_outlets[x->g_state - 1]));
    return nullptr;
}

void *gate_bang(t_gate *x) { return outlet_int(x->g_outlets[0], x->g_state); }

void gate_assist(t_gate *x, void *box, kro_int kind, kro_int index, char *text)
{
    if (!text)
        return;
    if (kind != 1)
        put_text(text, " Output of Messages if Open");
    else
        put_text(text, index == 0 ? " 0 Closes gate, Non-zero Opens Gate Outlet" : " Incoming Gated Messages");
}

void gate_free(t_gate *x) { sysmem_freeptr(x->g_outlets); }

// Describes the classic class name of int, float (taken as an int), bang
// and assist, as gate and switch are.
void c_intclass(const char *name, method free_fn, size_t size, method int_fn, method bang_fn, method assist_fn)
{
    c_new(gensym(name), free_fn, kro_int(size), 0, 0);
    c_addmess(int_fn, ps_int, A_LONG, 0);
    c_addmess(as_method(stdfloat), ps_float, A_FLOAT, 0);
    c_addmess(bang_fn, ps_bang, 0);
    c_addmess(assist_fn, ps_assist, A_CANT, 0);
}

void c_gate(void)
{
    c_intclass("gate", as_method(gate_free), sizeof(t_gate), as_method(gate_int), as_method(gate_bang),
               as_method(gate_assist));
}

bool gate_build(t_gate *x, kro_int n, kro_int state)
{
    x->g_count = n < 2 ? 1 : std::min(n, k_max_ports);
    x->g_outlets = static_cast<t_outlet **>(table_new(x->g_count, sizeof(t_outlet *)));
    if (!x->g_outlets)
        return false;
    for (kro_int i = x->g_count - 1; i >= 0; i--)
        if (!(x->g_outlets[i] = outlet_new(x, nullptr)))
            return false;
    if (!(x->g_right = c_inlet_new(&x->g_ob, nullptr, nullptr, nullptr)))
        return false;
    gate_int(x, state < 0 ? 0 : std::min(state, x->g_count));
    return true;
}

//==============================================================================
// switch

struct t_switch {
    t_object s_ob;        // header: the data inlets and the outlet hang here
    t_inlet **s_inlets;   // the data inlets, leftmost first; owned table (inlets owned by the object)
    kro_int s_state;      // 0 off, else the open data inlet counted from 1
    kro_int s_count;      // data inlets, 2..100
    t_outlet *s_out;      // the outlet; owned by the object
};

t_messlist *s_switch_class = nullptr;  // class variable; main thread

// Opens data inlet |v| (clamped to the count), closing the one open before; 0 opens none.
void *switch_int(t_switch *x, kro_int v)
{
    uint32_t magnitude = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    kro_int next = magnitude > static_cast<uint32_t>(x->s_count) ? x->s_count : static_cast<kro_int>(magnitude);
    if (next == x->s_state)
        return nullptr;
    if (x->s_state)
        inlet_to(x->s_inlets[x->s_state - 1], nullptr);
    if (next)
        inlet_to(x->s_inlets[next - 1], reinterpret_cast<t_object *>(x->s_out));
    x->s_state = next;
    return nullptr;
}

void *switch_bang(t_switch *x) { return outlet_int(x->s_out, x->s_state); }

void switch_assist(t_switch *x, void *box, kro_int kind, kro_int index, char *text)
{
    if (!text)
        return;
    if (kind != 1)
        put_text(text, "Output if Open Input Receives Anything");
    else if (index == 0)
        put_text(text, "0 Turns switch Off, Non-zero Selects Input");
    else
        snprintf_zero(text, k_route_text_size, "Switch Input %d (Currently %s)", index,
                      index == x->s_state ? "Open" : "Closed");
}

void switch_free(t_switch *x) { sysmem_freeptr(x->s_inlets); }

void c_switch(void)
{
    c_intclass("switch", as_method(switch_free), sizeof(t_switch), as_method(switch_int), as_method(switch_bang),
               as_method(switch_assist));
}

bool switch_build(t_switch *x, kro_int n, kro_int state)
{
    x->s_count = n < 3 ? 2 : std::min(n, k_max_ports);
    x->s_inlets = static_cast<t_inlet **>(table_new(x->s_count, sizeof(t_inlet *)));
    if (!x->s_inlets)
        return false;
    for (kro_int i = x->s_count - 1; i >= 0; i--)
        if (!(x->s_inlets[i] = c_inlet_new(&x->s_ob, nullptr, nullptr, nullptr)))
            return false;
    if (!(x->s_out = outlet_new(x, nullptr)))
        return false;
    switch_int(x, state < 0 ? 0 : std::min(state, x->s_count));
    return true;
}

//==============================================================================
// route

struct t_routeentry {
    t_atom r_arg;      // the argument
    t_outlet *r_out;   // its outlet; owned by the object
};

struct t_route {
    t_object r_ob;            // header: the outlets hang here
    t_outlet *r_reject;       // rightmost outlet: what matches nothing
    int16_t r_count;          // arguments, at least 1
    t_routeentry *r_entries;  // the arguments, the last first; owned
};

t_messlist *s_route_class = nullptr;  // class variable; main thread

// Whether argument arg matches a list whose first atom is a (not the "list" rule).
bool route_listmatch(const t_atom &arg, const t_atom &a)
{
    if (arg.a_type == A_SYM)
        return a.a_type == A_SYM && a.a_w.w_sym == arg.a_w.w_sym;
    if (arg.a_type == A_LONG && a.a_type == A_LONG)
        return a.a_w.w_long == arg.a_w.w_long;
    if (arg.a_type == A_LONG && a.a_type == A_FLOAT)
        return static_cast<kro_float>(arg.a_w.w_long) == a.a_w.w_float;
    if (arg.a_type == A_FLOAT && a.a_type == A_FLOAT)
        return a.a_w.w_float == arg.a_w.w_float;
    if (arg.a_type == A_FLOAT && a.a_type == A_LONG)
        return static_cast<kro_float>(a.a_w.w_long) == arg.a_w.w_float;
    return false;
}

// Whether argument arg is the number n (a long) or f (a float, compared in
// single precision).
bool route_equals(const t_atom &arg, kro_int n) { return arg.a_type == A_LONG && arg.a_w.w_long == n; }
bool route_equals(const t_atom &arg, double f)
{
    return arg.a_type == A_FLOAT && arg.a_w.w_float == static_cast<kro_float>(f);
}

// An "int" or "float" (the selector word, sent on by OUT): an argument that
// is the number bangs its outlet, an argument that is the word passes the
// number on. The entries walk from the last (the first argument) down to the
// first; the table never changes, so the walk keeps its own pointers across
// sends.
template <class T, void *(*OUT)(t_outlet *, T)>
void *route_number(t_route *x, T v, t_symbol *const word)
{
    const t_routeentry *const first = x->r_entries;
    bool matched = false;
    for (const t_routeentry *e = first + x->r_count; e-- != first;) {
        if (route_equals(e->r_arg, v)) {
            outlet_bang(e->r_out);
            matched = true;
        } else if (e->r_arg.a_type == A_SYM && e->r_arg.a_w.w_sym == word) {
            OUT(e->r_out, v);
            matched = true;
        }
    }
    return matched ? nullptr : OUT(x->r_reject, v);
}

void *route_int(t_route *x, kro_int n) { return route_number<kro_int, outlet_int>(x, n, ps_int); }
void *route_float(t_route *x, double f) { return route_number<double, outlet_float>(x, f, ps_float); }

// Fires every argument named s with the atoms; false when none is.
bool route_selector(t_route *x, t_symbol *s, int16_t ac, t_atom *av)
{
    bool matched = false;
    for (kro_int j = x->r_count - 1; j >= 0; j--) {
        if (is_sym(x->r_entries[j].r_arg, s)) {
            send_tail(x->r_entries[j].r_out, ac, av);
            matched = true;
        }
    }
    return matched;
}

void *route_anything(t_route *x, t_symbol *s, kro_int ac, t_atom *av)
{
    int16_t n = short_count(ac);
    return route_selector(x, s, n, av) ? nullptr : outlet_anything(x->r_reject, s, n, av);
}

void *route_bang(t_route *x) { return route_selector(x, ps_bang, 0, nullptr) ? nullptr : outlet_bang(x->r_reject); }

void *route_list(t_route *x, t_symbol *s, kro_int ac, t_atom *av)
{
    int16_t n = short_count(ac);
    if (n < 1)
        return nullptr;
    bool number = av[0].a_type == A_LONG || av[0].a_type == A_FLOAT;
    bool matched = false;
    for (kro_int j = x->r_count - 1; j >= 0; j--) {
        const t_routeentry &e = x->r_entries[j];
        if (number && is_sym(e.r_arg, ps_list)) {
            outlet_list(e.r_out, s, n, av);
            matched = true;
        } else if (route_listmatch(e.r_arg, av[0])) {
            send_tail(e.r_out, n - 1, av + 1);
            matched = true;
        }
    }
    return matched ? nullptr : outlet_list(x->r_reject, s, n, av);
}

void route_assist(t_route *x, void *box, kro_int kind, kro_int index, char *text)
{
    if (!text)
        return;
    if (kind == 1)
        put_text(text, "Number or list to be Routed");
    else if (index >= 0 && index < x->r_count)
        snprintf_zero(text, k_route_text_size, "Outputs if Input Matches %s",
                      atom_string(&x->r_entries[x->r_count - 1 - index].r_arg));
    else
        put_text(text, "Input if Input Doesn't Match");
}

void route_free(t_route *x) { sysmem_freeptr(x->r_entries); }

void c_route(void)
{
    c_new(gensym("route"), as_method(route_free), sizeof(t_route), 0, 0);
    c_addmess(as_method(route_int), ps_int, A_LONG, 0);
    c_addmess(as_method(route_list), ps_list, A_GIMME, 0);
    c_addmess(as_method(route_float), ps_float, A_FLOAT, 0);
    c_addmess(as_method(route_anything), ps_anything, A_GIMME, 0);
    c_addmess(as_method(route_bang), ps_bang, 0);
    c_addmess(as_method(route_assist), ps_assist, A_CANT, 0);
}

bool route_build(t_route *x, kro_int ac, const t_atom *av)
{
    t_atom zero;
    atom_setlong(&zero, 0);
    if (ac < 1) {  // no arguments count as the one argument 0
        ac = 1;
        av = &zero;
    }
    x->r_count = static_cast<int16_t>(ac);
    x->r_entries = static_cast<t_routeentry *>(table_new(ac, sizeof(t_routeentry)));
    if (!x->r_entries || !(x->r_reject = outlet_new(x, nullptr)))
        return false;
    for (kro_int i = ac - 1; i >= 0; i--) {
        t_routeentry &e = x->r_entries[ac - 1 - i];
        e.r_arg = av[i];
        if (!(e.r_out = outlet_new(x, nullptr)))
            return false;
    }
    return true;
}

//==============================================================================
// messfilt

struct t_symroutepair {
    t_outlet *p_out;   // the argument's outlet; owned by the object
    t_atom p_arg;      // the argument; only a symbol can match
};

struct t_symroute {
    t_object m_ob;                             // header: the outlets hang here
    int16_t m_count;                           // arguments used, 0..10
    t_outlet *m_reject;                        // rightmost outlet: what matches nothing
    t_symroutepair m_pairs[k_max_symroute];    // the arguments in order
};

t_messlist *s_symroute_class = nullptr;  // class variable; main thread

// Calls fire(outlet) for every argument that is the symbol s, the last
// argument first; false when none is.
template <class Fire>
bool symroute_each(t_symroute *x, t_symbol *s, Fire fire)
{
    bool matched = false;
    for (kro_int i = x->m_count - 1; i >= 0; i--) {
        if (is_sym(x->m_pairs[i].p_arg, s)) {
            fire(x->m_pairs[i].p_out);
            matched = true;
        }
    }
    return matched;
}

void *symroute_int(t_symroute *x, kro_int n)
{
    if (!symroute_each(x, ps_int, [n](t_outlet *o) { outlet_int(o, n); }))
        outlet_int(x->m_reject, n);
    return nullptr;
}

void *symroute_float(t_symroute *x, double f)
{
    if (!symroute_each(x, ps_float, [f](t_outlet *o) { outlet_float(o, f); }))
        outlet_float(x->m_reject, f);
    return nullptr;
}

void *symroute_bang(t_symroute *x)
{
    if (!symroute_each(x, ps_bang, [](t_outlet *o) { outlet_bang(o); }))
        outlet_bang(x->m_reject);
    return nullptr;
}

void *symroute_list(t_symroute *x, t_symbol *s, kro_int ac, t_atom *av)
{
    int16_t n = short_count(ac);
    if (!symroute_each(x, ps_list, [s, n, av](t_outlet *o) { outlet_list(o, s, n, av); }))
        outlet_list(x->m_reject, s, n, av);
    return nullptr;
}

// A message named s: its atoms, selector taken off. Lists go out under the
// selector "list", so no receiver meets a list without a selector.
void *symroute_anything(t_symroute *x, t_symbol *s, kro_int ac, t_atom *av)
{
    int16_t n = short_count(ac);
    if (!symroute_each(x, s, [n, av](t_outlet *o) { send_tail(o, n, av); }))
        outlet_anything(x->m_reject, s, n, av);
    return nullptr;
}

void symroute_assist(t_symroute *x, void *box, kro_int kind, kro_int index, char *text)
{
    if (!text)
        return;
    if (kind == 1)
        put_text(text, "Message to be Routed");
    else if (index >= 0 && index < x->m_count)  // a non-symbol argument is shown by its text
        snprintf_zero(text, k_route_text_size, "Message Arguments if Message is %s", atom_string(&x->m_pairs[index].p_arg));
    else
        put_text(text, "Input Message if Message Doesn\u2019t Match");
}

void c_symroute(void)
{
    c_new(gensym("route"), nullptr, sizeof(t_symroute), 0, 0);
    c_addmess(as_method(symroute_bang), ps_bang, 0);
    c_addmess(as_method(symroute_int), ps_int, A_LONG, 0);
    c_addmess(as_method(symroute_float), ps_float, A_FLOAT, 0);
    c_addmess(as_method(symroute_list), ps_list, A_GIMME, 0);
    c_addmess(as_method(symroute_anything), ps_anything, A_GIMME, 0);
    c_addmess(as_method(symroute_assist), ps_assist, A_CANT, 0);
}

bool symroute_build(t_symroute *x, kro_int ac, const t_atom *av)
{
    x->m_count = static_cast<int16_t>(std::min(ac, k_max_symroute));
    if (!(x->m_reject = outlet_new(x, nullptr)))
        return false;
    for (kro_int i = x->m_count - 1; i >= 0; i--) {
        x->m_pairs[i].p_arg = av[i];
        if (!(x->m_pairs[i].p_out = outlet_new(x, nullptr)))
            return false;
    }
    return true;
}

//==============================================================================
// select, multi-value

struct t_sel {
    t_object s_ob;       // header: the outlets hang here
    t_outlet *s_reject;  // rightmost outlet: what matches nothing
    t_outlet **s_outs;   // the "bang" outlets of the arguments, leftmost first; owned table
    t_atom *s_args;      // the arguments in order; owned
    kro_int s_count;     // arguments, at least 1
};

// A single-value select.
struct t_sel1 {
    t_object s_ob;       // header: the two outlets and the right inlet hang here
    t_outlet *s_reject;  // right outlet: what does not match
    t_atom s_match;      // the value matched: a long
    t_outlet *s_left;    // left outlet, "bang"
};

t_messlist *s_sel_class = nullptr;   // class variable of the multi-value form; main thread
t_messlist *s_sel1_class = nullptr;  // class variable of the single-value form; main thread

// Bangs the outlet of the first argument for which match(arg) holds; false when none does.
template <class Match>
bool sel_first(t_sel *x, Match match)
{
    for (kro_int i = 0; i < x->s_count; i++) {
        if (match(x->s_args[i])) {
            outlet_bang(x->s_outs[i]);
            return true;
        }
    }
    return false;
}

void *sel_int(t_sel *x, kro_int n)
{
    if (!sel_first(x, [n](const t_atom &a) { return a.a_type == A_LONG && a.a_w.w_long == n; }))
        outlet_int(x->s_reject, n);
    return nullptr;
}

void *sel_float(t_sel *x, double f)
{
    kro_int whole = kro_truncate(f);
    auto match = [f, whole](const t_atom &a) {
        return (a.a_type == A_FLOAT && a.a_w.w_float == static_cast<kro_float>(f)) ||
               (a.a_type == A_LONG && a.a_w.w_long == whole);
    };
    if (!sel_first(x, match))
        outlet_float(x->s_reject, f);
    return nullptr;
}

void *sel_symbol(t_sel *x, t_symbol *s)
{
    if (sel_first(x, [s](const t_atom &a) { return is_sym(a, s); }))
        return nullptr;
    t_atom a;
    atom_setsym(&a, s);
    return outlet_anything(x->s_reject, ps_symbol, 1, &a);
}

void *sel_bang(t_sel *x) { return sel_symbol(x, ps_bang); }

void *sel_anything(t_sel *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!sel_first(x, [s](const t_atom &a) { return is_sym(a, s); }))
        outlet_anything(x->s_reject, s, short_count(ac), av);
    return nullptr;
}

void sel_assist(t_sel *x, void *box, kro_int kind, kro_int index, char *text)
{
    if (!text)
        return;
    if (kind == 1) {
        put_text(text, index == 0 ? "Number to be Tested" : "Set Number to Match");
    } else if (index >= 0 && index < x->s_count) {
        char value[k_route_text_size] = "";
        const t_atom &a = x->s_args[index];
        if (a.a_type != A_SYM)
            atomprint(&a, value);  // a number's text fits; a symbol's is taken as it is
        snprintf_zero(text, k_route_text_size, "bang if Input Matches %s", a.a_type == A_SYM ? a.a_w.w_sym->s_name : value);
    } else {
        put_text(text, "Input if Input Doesn\u2019t Match");
    }
}

void sel_free(t_sel *x)
{
    sysmem_freeptr(x->s_outs);
    sysmem_freeptr(x->s_args);
}

void c_sel(void)
{
    c_new(gensym("select"), as_method(sel_free), sizeof(t_sel), 0, 0);
    c_addmess(as_method(sel_bang), ps_bang, 0);
    c_addmess(as_method(sel_int), ps_int, A_LONG, 0);
    c_addmess(as_method(sel_float), ps_float, A_FLOAT, 0);
    c_addmess(as_method(sel_anything), ps_anything, A_GIMME, 0);
    c_addmess(as_method(sel_symbol), ps_symbol, A_DEFSYM, 0);
    c_addmess(as_method(sel_assist), ps_assist, A_CANT, 0);
    c_addmess(as_method(stdinletinfo), _common_symbols->s_inletinfo, A_CANT, 0);
}

bool sel_build(t_sel *x, kro_int ac, const t_atom *av)
{
    x->s_count = ac;
    x->s_outs = static_cast<t_outlet **>(table_new(ac, sizeof(t_outlet *)));
    x->s_args = static_cast<t_atom *>(table_new(ac, sizeof(t_atom)));
    if (!x->s_outs || !x->s_args || !(x->s_reject = outlet_new(x, nullptr)))
        return false;
    std::copy(av, av + ac, x->s_args);
    for (kro_int i = ac - 1; i >= 0; i--)
        if (!(x->s_outs[i] = bangout(x)))
            return false;
    return true;
}

//==============================================================================
// select, single-value

void *sel1_int(t_sel1 *x, kro_int n)
{
    if (x->s_match.a_type == A_LONG && x->s_match.a_w.w_long == n)
        return outlet_bang(x->s_left);
    return outlet_int(x->s_reject, n);
}

void *sel1_float(t_sel1 *x, double f)
{
    if (x->s_match.a_type == A_LONG && x->s_match.a_w.w_long == kro_truncate(f))
        return outlet_bang(x->s_left);
    return outlet_float(x->s_reject, f);
}

void *sel1_in1(t_sel1 *x, kro_int n)
{
    atom_setlong(&x->s_match, n);
    return nullptr;
}

void *sel1_anything(t_sel1 *x, t_symbol *s, kro_int ac, t_atom *av)
{
    return outlet_anything(x->s_reject, s, short_count(ac), av);
}

void sel1_assist(t_sel1 *x, void *box, kro_int kind, kro_int index, char *text)
{
    if (!text)
        return;
    if (kind == 1) {
        put_text(text, index == 0 ? "Number to be Tested" : "Set Number to Match");
    } else if (index == 0) {
        char value[k_route_text_size] = "";
        atomprint(&x->s_match, value);
        snprintf_zero(text, k_route_text_size, "bang if Input Matches %s", value);
    } else {
        put_text(text, "Input if Input Doesn't Match");
    }
}

void c_sel1(void)
{
    c_new(gensym("select"), nullptr, sizeof(t_sel1), 0, 0);
    c_addmess(as_method(sel1_int), ps_int, A_LONG, 0);
    c_addmess(as_method(sel1_in1), ps_in1, A_LONG, 0);
    c_addmess(as_method(sel1_float), ps_float, A_FLOAT, 0);
    c_addmess(as_method(sel1_anything), ps_anything, A_GIMME, 0);
    c_addmess(as_method(sel1_assist), ps_assist, A_CANT, 0);
    c_addmess(as_method(stdinletinfo), _common_symbols->s_inletinfo, A_CANT, 0);
}

bool sel1_build(t_sel1 *x, kro_int match)
{
    atom_setlong(&x->s_match, match);
    return (x->s_reject = outlet_new(x, nullptr)) && (x->s_left = bangout(x)) && intin(x, 1);
}

//==============================================================================
// grab

struct t_grab {
    t_object g_ob;        // header: the result outlets (leftmost) and the connecting outlet hang here
    t_symbol *g_name;     // the name whose bound object is reached, or null
    t_outlet *g_connect;  // the connecting outlet (rightmost), or null for a grab made with a name
    kro_int g_count;      // result outlets, 0 or more
};

t_messlist *grab_class = nullptr;  // class variable; main thread

// Whether o is the hub of a name (the object that send, receive and value
// share): its method list is that of the class "through".
bool is_hub(t_object *o)
{
    t_messlist *hub = *through_getclass();
    return hub && o->o_messlist == hub + 1;
}

// Sends the message to the object grab reaches, its outlets standing in for
// grab's result outlets for the duration of the call.
void *grab_message(t_grab *x, t_symbol *s, kro_int ac, t_atom *av)
{
    t_outlet *results = x->g_ob.o_outlet;  // the leftmost: the first result outlet, or the connecting one
    int16_t n = short_count(ac);
    if (x->g_connect)
        return outlet_substmess(x->g_connect, results, s, n, av);
    t_object *to = symbol_boundobject(x->g_name);
    if (!to)
        return nullptr;
    if (is_hub(to))
        return outlet_fanmess(to->o_outlet, results, s, n, av);
    return substmess(to, nullptr, results, s, n, av);
}

void *grab_bang(t_grab *x) { return grab_message(x, ps_bang, 0, nullptr); }

void *grab_int(t_grab *x, kro_int v)
{
    t_atom a;
    atom_setlong(&a, v);
    return grab_message(x, ps_int, 1, &a);
}

void *grab_float(t_grab *x, double f)
{
    t_atom a;
    atom_setfloat(&a, f);
    return grab_message(x, ps_float, 1, &a);
}

void *grab_list(t_grab *x, t_symbol *s, kro_int ac, t_atom *av) { return grab_message(x, ps_list, ac, av); }

void *grab_set(t_grab *x, t_symbol *s)
{
    x->g_name = s;
    return nullptr;
}

void grab_assist(t_grab *x, void *box, kro_int kind, kro_int index, char *text)
{
    if (!text)
        return;
    if (kind == 1)
        put_text(text, "Message to Send to Object");
    else if (index < x->g_count)
        put_text(text, "Result of Remote Message");
    else
        put_text(text, "Connect to Object That Will Receive Message");
}

void c_grab(void)
{
    c_new(gensym("grab"), nullptr, sizeof(t_grab), 0, 0);
    c_addmess(as_method(grab_bang), ps_bang, 0);
    c_addmess(as_method(grab_int), ps_int, A_LONG, 0);
    c_addmess(as_method(grab_float), ps_float, A_FLOAT, 0);
    c_addmess(as_method(grab_set), ps_set, A_SYM, 0);
    c_addmess(as_method(grab_list), ps_list, A_GIMME, 0);
    c_addmess(as_method(grab_message), ps_anything, A_GIMME, 0);
    c_addmess(as_method(grab_assist), ps_assist, A_CANT, 0);
}

bool grab_build(t_grab *x, kro_int n, t_symbol *name)
{
    x->g_count = n == 0 ? 1 : std::clamp<kro_int>(n, 0, k_max_args);
    x->g_name = name && name != ps_ ? name : nullptr;
    if (!x->g_name && !(x->g_connect = outlet_new(x, nullptr)))
        return false;
    for (kro_int i = 0; i < x->g_count; i++)
        if (!outlet_new(x, nullptr))
            return false;
    return true;
}

}  // namespace

//==============================================================================
// Creators.

void *gate_new(kro_int outlets, kro_int state) { return routing_make<t_gate>(&gate_class, c_gate, gate_build, outlets, state); }

void *switch_new(kro_int inlets, kro_int state)
{
    return routing_make<t_switch>(&s_switch_class, c_switch, switch_build, inlets, state);
}

void *route_new(t_symbol *s, kro_int ac, t_atom *av)
{
    return routing_make<t_route, kro_int, const t_atom *>(&s_route_class, c_route, route_build, arg_count(ac, av), av);
}

void *symroute_new(t_symbol *s, kro_int ac, t_atom *av)
{
    return routing_make<t_symroute, kro_int, const t_atom *>(&s_symroute_class, c_symroute, symroute_build,
                                                     arg_count(ac, av), av);
}

void *select_new(t_symbol *s, kro_int ac, t_atom *av)
{
    kro_int n = arg_count(ac, av);
    if (n == 0 || (n == 1 && (av[0].a_type == A_LONG || ispound(&av[0]))))
        return routing_make<t_sel1, kro_int>(&s_sel1_class, c_sel1, sel1_build,
                                     n == 1 && av[0].a_type == A_LONG ? av[0].a_w.w_long : 0);
    return routing_make<t_sel, kro_int, const t_atom *>(&s_sel_class, c_sel, sel_build, n, av);
}

void *grab_new(kro_int outlets, t_symbol *name)
{
    return routing_make<t_grab, kro_int, t_symbol *>(&grab_class, c_grab, grab_build, outlets, name);
}
