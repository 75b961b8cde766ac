// storage.cpp - number storage and data objects: "int", "float", "accum",
// "bag", "change", "swap" and "fswap", "random", "abs" and "bangbang".
//
// Each class is built on its first instance (box_obj_new) from its set-up
// function and keeps its class variable for the life of the process. The
// left inlet stores and sends, other inlets only store; outlets and extra
// inlets are made from right to left, and an object that sends from several
// outlets sends from right to left. Integer arithmetic wraps at 32 bits and
// floats that travel in atoms are single precision.
//
// Invariant: an object never reads its own storage after a send that may
// have changed it (a "bag" dump sends a copy of its items), so a receiver
// that sends back into the object cannot make it read freed memory.
//
// Objects run on the thread that delivers their message and take no lock.
#include <climits>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kernel/numconv.h"
#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/kutils.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/creators.h"
#include "objects/keyhooks.h"
#include "objects/objectsupport.h"
#include "kernel/outlet_internal.h"
#include "kernel/kutils_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/symbol_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

namespace {

// Writes the help text of inlet or outlet index (kind 1: inlet) from the
// tables into text; an index beyond a table gives the empty text.
template <size_t NI, size_t NO>
void assist_from(const char *const (&inlets)[NI], const char *const (&outlets)[NO], kro_int kind, kro_int index,
                 char *text)
{
    const char *found = "";
    if (kind == k_assist_inlet && index >= 0 && size_t(index) < NI)
        found = inlets[index];
    else if (kind != k_assist_inlet && index >= 0 && size_t(index) < NO)
        found = outlets[index];
    std::snprintf(text, k_assist_size, "%s", found);
}

// The "assist" method of a class whose help texts are the tables INLETS
// and OUTLETS.
template <const auto &INLETS, const auto &OUTLETS>
void *table_assist(t_object *x, void *box, kro_int kind, kro_int index, char *text)
{
    assist_from(INLETS, OUTLETS, kind, index, text);
    return nullptr;
}

// The bound object of "#B": the box under construction, for creators' errors.
t_object *box_being_made(void) { return _common_symbols->s_hash_B->s_thing; }

// A long as an atom holding a single-precision float would carry it.
double single(double f) { return double(float(f)); }

// The bound object named by the first atom of a "send" message, or null.
// A missing or non-symbol name draws the error for x.
t_object *send_target(t_object *x, kro_int ac, t_atom *av)
{
    if (ac < 1 || av[0].a_type != A_SYM) {
        object_error(x, "missing or incorrect arguments to send");
        return nullptr;
    }
    return symbol_boundobject(av[0].a_w.w_sym);
}

// Calls target's "int" method (looked up, "doesn't understand" when missing).
void call_int(t_object *target, kro_int n)
{
    method fn = getfn(target, ps_int);
    fn_cast<void *(*)(t_object *, kro_int)>(fn)(target, n);
}

//==============================================================================
// "int" and "float": one stored number. Both classes are one template over
// the value type (kro_int or double); number_kind holds what differs.

template <class T>
struct t_number {
    t_object n_ob;  // header: the right inlet and the outlet hang here
    T n_value;      // the value
};

template <class T>
struct number_kind;

// "int": a float is truncated; "send" takes a long and calls "int".
template <>
struct number_kind<kro_int> {
    static constexpr const char *name = "int";  // class name and outlet type
    static constexpr int set_type = A_LONG;      // argument type of "set"
    static kro_int of(double f) { return kro_truncate(f); }
    static void *out(t_outlet *o, kro_int n) { return outlet_int(o, n); }
    static void add_set_inlet(method fn) { addinx(fn, 1); }
    static void set_inlet_new(void *x) { intin(x, 1); }

    // Stores the value a carries in *v; false (nothing stored) for other atoms.
    static bool take(const t_atom &a, kro_int *v)
    {
        if (a.a_type != A_LONG)
            return false;
        *v = a.a_w.w_long;
        return true;
    }

    static void deliver(t_object *target, kro_int n) { call_int(target, n); }
};

// "float": a long is widened; "send" takes a float or a long and sends "float".
template <>
struct number_kind<double> {
    static constexpr const char *name = "float";  // class name and outlet type
    static constexpr int set_type = A_FLOAT;       // argument type of "set"
    static double of(double f) { return f; }
    static void *out(t_outlet *o, double f) { return outlet_float(o, f); }
    static void add_set_inlet(method fn) { addftx(fn, 1); }
    static void set_inlet_new(void *x) { floatin(x, 1); }

    // Stores the value a carries in *v; false (nothing stored) for other atoms.
    static bool take(const t_atom &a, double *v)
    {
        if (a.a_type == A_FLOAT)
            *v = a.a_w.w_float;
        else if (a.a_type == A_LONG)
            *v = single(double(a.a_w.w_long));
        return a.a_type == A_FLOAT || a.a_type == A_LONG;
    }

    static void deliver(t_object *target, double f)
    {
        t_atom a;
        atom_setfloat(&a, f);
        typedmess(target, ps_float, 1, &a);
    }
};

template <class T>
t_messlist *s_number_class = nullptr;  // class variable of each kind; main thread

template <class T>
void *number_bang(t_number<T> *x)
{
    return number_kind<T>::out(x->n_ob.o_outlet, x->n_value);
}

template <class T>
void *number_set(t_number<T> *x, T v)
{
    x->n_value = v;
    return nullptr;
}

template <class T>
void *number_store(t_number<T> *x, T v)
{
    x->n_value = v;
    return number_bang(x);
}

template <class T>
void *number_int(t_number<T> *x, kro_int n)
{
    return number_store(x, T(n));
}

template <class T>
void *number_float(t_number<T> *x, double f)
{
    return number_store(x, number_kind<T>::of(f));
}

// "send name [value]": stores a value of the right kind, then sends the
// stored value to the object bound to name.
template <class T>
void *number_send(t_number<T> *x, t_symbol *s, kro_int ac, t_atom *av)
{
    t_object *target = send_target(&x->n_ob, ac, av);
    if (!target)
        return nullptr;
    if (ac > 1)
        number_kind<T>::take(av[1], &x->n_value);
    number_kind<T>::deliver(target, x->n_value);
    return nullptr;
}

const char *const k_number_inlets[] = {" bang Outputs Value, int Sets and Outputs Value",
                                       " Set Value Without Output"};
const char *const k_number_outlets[] = {" Value"};

template <class T>
void c_number(void)
{
    using kind = number_kind<T>;
    c_new(gensym(kind::name), nullptr, sizeof(t_number<T>), 0, 0);
    addbang(as_method(number_bang<T>));
    addint(as_method(number_int<T>));
    addfloat(as_method(number_float<T>));
    kind::add_set_inlet(as_method(number_set<T>));
    addmess(as_method(number_send<T>), "send", A_GIMME, 0);
    addmess(as_method(number_set<T>), "set", kind::set_type, 0);
    addmess(as_method(table_assist<k_number_inlets, k_number_outlets>), "assist", A_CANT, 0);
    addmess(as_method(stdinletinfo), "inletinfo", A_CANT, 0);
}

// A new "int" or "float" holding v, with its right inlet and outlet; null
// when it cannot be made.
template <class T>
void *number_make(T v)
{
    auto *x = static_cast<t_number<T> *>(box_obj_new(&s_number_class<T>, as_method(c_number<T>)));
    if (!x)
        return nullptr;
    number_kind<T>::set_inlet_new(x);
    outlet_new(x, number_kind<T>::name);
    x->n_value = v;
    return x;
}

//==============================================================================
// "accum": a double accumulated by addition and multiplication; the integer
// variant sends it rounded half away from zero.

struct t_accum {
    t_object a_ob;       // header
    t_outlet *a_out;     // the outlet ("int" or "float")
    t_inlet *a_addend;   // the addend inlet ("in1")
    t_inlet *a_mult;     // the multiplier inlet ("in2", float)
    double a_value;      // the accumulated value (also in the integer variant)
};

t_messlist *s_iaccum_class = nullptr;  // class variable of the integer variant; main thread
t_messlist *s_faccum_class = nullptr;  // class variable of the float variant; main thread

kro_int rounded(double v) { return kro_truncate(v >= 0 ? v + 0.5 : v - 0.5); }

void *iaccum_bang(t_accum *x) { return outlet_int(x->a_out, rounded(x->a_value)); }
void *faccum_bang(t_accum *x) { return outlet_float(x->a_out, x->a_value); }

void *accum_set(t_accum *x, double v)
{
    x->a_value = v;
    return nullptr;
}

void *iaccum_setlong(t_accum *x, kro_int n) { return accum_set(x, double(n)); }
void *iaccum_float(t_accum *x, double f) { return accum_set(x, f), iaccum_bang(x); }
void *iaccum_int(t_accum *x, kro_int n) { return accum_set(x, double(n)), iaccum_bang(x); }
void *faccum_float(t_accum *x, double f) { return accum_set(x, f), faccum_bang(x); }
void *faccum_int(t_accum *x, kro_int n) { return accum_set(x, single(double(n))), faccum_bang(x); }

void *accum_add(t_accum *x, double v)
{
    x->a_value += v;
    return nullptr;
}

void *iaccum_addlong(t_accum *x, kro_int n) { return accum_add(x, double(n)); }

void *accum_mult(t_accum *x, double f)
{
    x->a_value *= f;
    return nullptr;
}

const char *const k_accum_inlets[] = {" int Sets and Outputs Value, bang Outputs Value", " Add Input to Current Value",
                                      " Multiplies Current Value by Input"};
const char *const k_accum_outlets[] = {" Accumulator Output"};

void c_iaccum(void)
{
    c_new(gensym("accum"), nullptr, sizeof(t_accum), 0, 0);
    addbang(as_method(iaccum_bang));
    addmess(as_method(iaccum_setlong), "set", A_LONG, 0);
    addfloat(as_method(iaccum_float));
    addinx(as_method(iaccum_addlong), 1);
    addinx(as_method(accum_mult), 2);
    addint(as_method(iaccum_int));
    addmess(as_method(table_assist<k_accum_inlets, k_accum_outlets>), "assist", A_CANT, 0);
    addmess(as_method(stdinletinfo), "inletinfo", A_CANT, 0);
}

void c_faccum(void)
{
    c_new(gensym("accum"), nullptr, sizeof(t_accum), 0, 0);
    addbang(as_method(faccum_bang));
    addmess(as_method(accum_set), "set", A_FLOAT, 0);
    addfloat(as_method(faccum_float));
    addmess(as_method(accum_add), "in1", A_FLOAT, 0);
    addmess(as_method(accum_mult), "in2", A_FLOAT, 0);
    addint(as_method(faccum_int));
    addmess(as_method(table_assist<k_accum_inlets, k_accum_outlets>), "assist", A_CANT, 0);
    addmess(as_method(stdinletinfo), "inletinfo", A_CANT, 0);
}

// An accum of either variant holding value; null when it cannot be made.
t_accum *accum_make(bool is_float, double value)
{
    auto *x = static_cast<t_accum *>(is_float ? box_obj_new(&s_faccum_class, as_method(c_faccum))
                                              : box_obj_new(&s_iaccum_class, as_method(c_iaccum)));
    if (!x)
        return nullptr;
    x->a_mult = inlet4(x, x, "float", "in2");
    x->a_addend = is_float ? inlet4(x, x, "float", "in1") : intin(x, 1);
    x->a_out = outlet_new(x, is_float ? "float" : "int");
    x->a_value = single(value);
    return x;
}

void *iaccum_new(kro_int n) { return accum_make(false, double(n)); }
void *faccum_new(double f) { return accum_make(true, f); }

//==============================================================================
// "bag": an unordered collection of longs, newest first.

// One item: a raw block of three words.
struct t_blink {
    kro_int b_value;   // the item
    t_blink *b_prev;   // the newer neighbour, or null at the head
    t_blink *b_next;   // the older neighbour, or null at the tail
};

struct t_bag {
    t_object b_ob;     // header: the right inlet and the outlet hang here
    kro_int b_add;     // 0: an incoming item is removed; else it is added
    t_blink *b_head;   // the newest item, or null; the items are owned
    int16_t b_dups;    // 1: equal items are kept more than once
};

t_messlist *s_bag_class = nullptr;  // class variable; main thread

t_blink *bag_find(t_bag *x, kro_int n)
{
    for (t_blink *b = x->b_head; b; b = b->b_next)
        if (b->b_value == n)
            return b;
    return nullptr;
}

void bag_unlink(t_bag *x, t_blink *b)
{
    (b->b_prev ? b->b_prev->b_next : x->b_head) = b->b_next;
    if (b->b_next)
        b->b_next->b_prev = b->b_prev;
    sysmem_freeptr(b);
}

void bag_push(t_bag *x, kro_int n)
{
    auto *b = static_cast<t_blink *>(sysmem_newptr(sizeof(t_blink)));
    if (!b)
        return;
    *b = {n, nullptr, x->b_head};
    if (x->b_head)
        x->b_head->b_prev = b;
    x->b_head = b;
}

void *bag_int(t_bag *x, kro_int n)
{
    if (!x->b_add) {
        if (t_blink *b = bag_find(x, n))
            bag_unlink(x, b);
    } else if (x->b_dups || !bag_find(x, n)) {
        bag_push(x, n);
    }
    return nullptr;
}

void *bag_clear(t_bag *x)
{
    while (x->b_head)
        bag_unlink(x, x->b_head);
    return nullptr;
}

// The items, newest first.
std::vector<kro_int> bag_items(t_bag *x)
{
    std::vector<kro_int> items;
    for (t_blink *b = x->b_head; b; b = b->b_next)
        items.push_back(b->b_value);
    return items;
}

void *bag_bang(t_bag *x)
{
    for (kro_int n : bag_items(x))
        if (!outlet_int(x->b_ob.o_outlet, n))
            break;  // the send was abandoned (stack exhausted)
    return nullptr;
}

void *bag_cut(t_bag *x)
{
    t_blink *oldest = x->b_head;
    if (!oldest)
        return nullptr;
    while (oldest->b_next)
        oldest = oldest->b_next;
    kro_int n = oldest->b_value;
    bag_unlink(x, oldest);
    return outlet_int(x->b_ob.o_outlet, n);
}

void *bag_flag(t_bag *x, kro_int n)
{
    x->b_add = n;
    return nullptr;
}

void *bag_length(t_bag *x) { return outlet_int(x->b_ob.o_outlet, kro_int(bag_items(x).size())); }

void *bag_send(t_bag *x, t_symbol *s, kro_int ac, t_atom *av)
{
    t_object *target = send_target(&x->b_ob, ac, av);
    if (!target)
        return nullptr;
    std::vector<kro_int> items = bag_items(x);
    if (ac == 1) {
        for (kro_int n : items)
            call_int(target, n);
    } else if (av[1].a_type == A_SYM && av[1].a_w.w_sym == gensym("length")) {
        call_int(target, kro_int(items.size()));
    }
    return nullptr;
}

const char *const k_bag_inlets[] = {" list Adds Items, bang Dumps Items", " Item Value in List"};
const char *const k_bag_outlets[] = {" Output for Items When bang is Received"};

void c_bag(void)
{
    c_new(gensym("bag"), as_method(bag_clear), sizeof(t_bag), 0, 0);
    addint(as_method(bag_int));
    addfloat(as_method(stdfloat));
    addmess(as_method(bag_clear), "clear", 0);
    addbang(as_method(bag_bang));
    addmess(as_method(bag_cut), "cut", 0);
    addinx(as_method(bag_flag), 1);
    addmess(as_method(bag_length), "length", 0);
    addmess(as_method(bag_send), "send", A_GIMME, 0);
    addmess(as_method(table_assist<k_bag_inlets, k_bag_outlets>), "assist", A_CANT, 0);
    addmess(as_method(stdinletinfo), "inletinfo", A_CANT, 0);
}

//==============================================================================
// "change": passes a number on only when it differs from the last one.

enum : int8_t { k_change_pass = 0, k_change_down = 1, k_change_up = 2 };

struct t_change {
    t_object c_ob;       // header
    int8_t c_mode;       // k_change_pass, k_change_down ("-") or k_change_up ("+")
    int8_t c_nonzero;    // the stored value was non-zero when last compared
    int8_t c_isfloat;    // floats are compared and stored as floats
    t_atom c_value;      // the stored value (long or float)
    t_outlet *c_off;     // rightmost: 1 on non-zero to zero
    t_outlet *c_on;      // middle: 1 on zero to non-zero
    t_outlet *c_left;    // left: the number, or the step
};

t_messlist *s_change_class = nullptr;  // class variable; main thread

double atom_single(const t_atom &a)
{
    return a.a_type == A_FLOAT ? double(a.a_w.w_float) : single(double(a.a_w.w_long));
}

bool atom_nonzero(const t_atom &a) { return a.a_type == A_FLOAT ? a.a_w.w_float != 0.0f : a.a_w.w_long != 0; }

void *change_mode(t_change *x, t_symbol *s)
{
    const char *name = s ? s->s_name : "";
    x->c_mode = name[0] == '+' && !name[1] ? k_change_up : name[0] == '-' && !name[1] ? k_change_down : k_change_pass;
    return nullptr;
}

// Compares the incoming value with the stored one in single precision
// (equal: nothing happens); otherwise stores it, sends 1 from the
// transition outlet when its zero-ness changed, then the left outlet's
// output by the mode.
void change_take(t_change *x, const t_atom &in)
{
    double now = atom_single(in), before = atom_single(x->c_value);
    int step = now > before ? 1 : now < before ? -1 : 0;  // a NaN compares equal
    if (step == 0)
        return;
    bool was = x->c_nonzero, is = atom_nonzero(in);
    x->c_value = in;
    x->c_nonzero = is;
    if (was && !is)
        outlet_int(x->c_off, 1);
    else if (!was && is)
        outlet_int(x->c_on, 1);
    if (x->c_mode == k_change_pass)
        in.a_type == A_FLOAT ? outlet_float(x->c_left, in.a_w.w_float) : outlet_int(x->c_left, in.a_w.w_long);
    else if (x->c_mode == k_change_up && step > 0)
        outlet_int(x->c_left, 1);
    else if (x->c_mode == k_change_down && step < 0)
        outlet_int(x->c_left, -1);
}

void *change_int(t_change *x, kro_int n)
{
    t_atom a;
    atom_setlong(&a, n);
    change_take(x, a);
    return nullptr;
}

void *change_float(t_change *x, double f)
{
    if (!x->c_isfloat)
        return change_int(x, kro_truncate(f));
    t_atom a;
    atom_setfloat(&a, f);
    change_take(x, a);
    return nullptr;
}

void *change_set(t_change *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (ac > 0 && (av[0].a_type == A_LONG || av[0].a_type == A_FLOAT))
        x->c_value = av[0];
    return nullptr;
}

const char *const k_change_inlets[] = {" Repeated to Output if Number Changes"};
const char *const k_change_outlets[] = {" Number if it Changes", " 1 for Logical Transition from 0 to Non-Zero",
                                        " 1 for Logical Transition from Non-Zero to 0"};

void c_change(void)
{
    c_new(gensym("change"), nullptr, sizeof(t_change), 0, 0);
    addint(as_method(change_int));
    addmess(as_method(change_set), "set", A_GIMME, 0);
    addmess(as_method(change_mode), "mode", A_DEFSYM, 0);
    addfloat(as_method(change_float));
    addmess(as_method(table_assist<k_change_inlets, k_change_outlets>), "assist", A_CANT, 0);
}

//==============================================================================
// "swap" and "fswap": two values exchanged between the outlets.

// A 32-bit value that is a long or a single-precision float, by its flag.
union t_swapvalue {
    kro_int l;  // the value as a long
    float f;    // the value as a float
};

struct t_swap {
    t_object s_ob;          // header: the right inlet and both outlets hang here
    t_swapvalue s_left;     // the left value (float when s_leftfloat)
    t_swapvalue s_right;    // the right value (float when s_rightfloat)
    t_outlet *s_rightout;   // the right outlet: gets the left value
    t_outlet *s_leftout;    // the left outlet: gets the right value
    int8_t s_leftfloat;     // the left value is a float ("fswap")
    int8_t s_rightfloat;    // the right value is a float (a float argument)
};

t_messlist *s_swap_class = nullptr;  // class variable; main thread

void swap_out(t_outlet *o, t_swapvalue v, bool is_float) { is_float ? outlet_float(o, v.f) : outlet_int(o, v.l); }

void *swap_bang(t_swap *x)
{
    swap_out(x->s_rightout, x->s_left, x->s_leftfloat);
    swap_out(x->s_leftout, x->s_right, x->s_rightfloat);
    return nullptr;
}

void *swap_float(t_swap *x, double f)
{
    if (x->s_leftfloat)
        x->s_left.f = float(f);
    else
        x->s_left.l = kro_truncate(f);
    return swap_bang(x);
}

void *swap_int(t_swap *x, kro_int n)
{
    if (x->s_leftfloat)
        x->s_left.f = float(n);
    else
        x->s_left.l = n;
    return swap_bang(x);
}

void *swap_in1(t_swap *x, kro_int n)
{
    x->s_right.l = n;
    return nullptr;
}

void *swap_ft1(t_swap *x, double f)
{
    x->s_right.f = float(f);
    return nullptr;
}

const char *const k_swap_inlets[] = {" Sets Value for Right Outlet, Causes Output", " Sets Value for Left Outlet"};
const char *const k_swap_outlets[] = {" Value From Right Inlet", " Value From Left Inlet"};

void c_swap(void)
{
    c_new(gensym("swap"), nullptr, sizeof(t_swap), 0, 0);
    addbang(as_method(swap_bang));
    addint(as_method(swap_int));
    addfloat(as_method(swap_float));
    addinx(as_method(swap_in1), 1);
    addftx(as_method(swap_ft1), 1);
    addmess(as_method(table_assist<k_swap_inlets, k_swap_outlets>), "assist", A_CANT, 0);
    addmess(as_method(stdinletinfo), "inletinfo", A_CANT, 0);
}

void *xswap_new(kro_int ac, t_atom *av, bool leftfloat)
{
    if (ac > 1)
        object_warn(box_being_made(), "swap: too many arguments");
    auto *x = static_cast<t_swap *>(box_obj_new(&s_swap_class, as_method(c_swap)));
    if (!x)
        return nullptr;
    x->s_leftfloat = leftfloat;
    if (ac > 0 && av[0].a_type == A_FLOAT)
        x->s_rightfloat = 1, x->s_right.f = av[0].a_w.w_float;
    else if (ac > 0 && av[0].a_type == A_LONG)
        x->s_right.l = av[0].a_w.w_long;
    const char *type = x->s_rightfloat ? "float" : "int";
    x->s_rightout = outlet_new(x, type);
    x->s_leftout = outlet_new(x, type);
    if (x->s_rightfloat)
        floatin(x, 1);
    else
        intin(x, 1);
    return x;
}

//==============================================================================
// "random": integers from a seeded minimal-standard generator.

constexpr int k_random_table = 32;  // entries of the shuffle table

struct t_random {
    t_object m_ob;                     // header: the right inlet and the outlet hang here
    kro_int m_range;                   // numbers drawn lie in 0 .. m_range - 1; at least 1
    kro_int m_seed;                    // the generator's seed word (ran1s)
    kro_int m_table[k_random_table];   // the shuffle table (ran1s)
    kro_int m_last;                    // the generator's last output (ran1s)
};

t_messlist *s_random_class = nullptr;  // class variable; main thread

void *random_seed(t_random *x, kro_int n)
{
    if (n == 0) {
        kro_int state = -kro_int(kro_upcall(kro_keyhooks.UniqueTickCount)), table[k_random_table], last = 0;
        ran1s(&state, table, &last);
        n = last;
    }
    x->m_seed = kro_int(0u - uint32_t(n));
    x->m_last = 0;
    return nullptr;
}

void *random_range(t_random *x, kro_int n)
{
    x->m_range = n < 1 ? 1 : n;
    return nullptr;
}

void *random_bang(t_random *x)
{
    ran1s(&x->m_seed, x->m_table, &x->m_last);
    kro_int r = x->m_last;
    kro_int n = x->m_range <= 32766 ? (x->m_range * (r % 32767)) >> 15 : r % x->m_range;
    return outlet_int(x->m_ob.o_outlet, n);
}

const char *const k_random_inlets[] = {" Causes Random Number Output", " Set the Random Number Range"};
const char *const k_random_outlets[] = {" Random Number Output"};

void c_random(void)
{
    c_new(gensym("random"), nullptr, sizeof(t_random), 0, 0);
    addbang(as_method(random_bang));
    addinx(as_method(random_range), 1);
    addmess(as_method(random_seed), "seed", A_LONG, 0);
    addmess(as_method(table_assist<k_random_inlets, k_random_outlets>), "assist", A_CANT, 0);
    addmess(as_method(stdinletinfo), "inletinfo", A_CANT, 0);
}

//==============================================================================
// "abs": the absolute value, as an int or a float.

enum : int8_t { k_abs_int = 1, k_abs_float = 2 };

struct t_absval {
    t_object a_ob;    // header
    int8_t a_mode;    // k_abs_int or k_abs_float
    t_outlet *a_out;  // the outlet, declared "int" or "float" by the mode
};

t_messlist *s_absval_class = nullptr;  // class variable; main thread

// |n| in wrapping arithmetic: the smallest long stays itself.
kro_int wrapped_abs(kro_int n) { return n < 0 ? kro_int(0u - uint32_t(n)) : n; }

// |f| with -0.0 as 0.0; a NaN passes unchanged.
double float_abs(double f) { return std::isnan(f) ? f : std::fabs(f); }

void *absval_int(t_absval *x, kro_int n)
{
    if (x->a_mode == k_abs_float)
        return outlet_float(x->a_out, std::fabs(double(n)));
    return outlet_int(x->a_out, wrapped_abs(n));
}

void *absval_float(t_absval *x, double f)
{
    if (x->a_mode == k_abs_float)
        return outlet_float(x->a_out, float_abs(f));
    return outlet_int(x->a_out, wrapped_abs(kro_truncate(f)));
}

const char *const k_abs_inlets[] = {" Input for Absolute Value"};
const char *const k_abs_outlets[] = {" Absolute Value of Input"};

void c_absval(void)
{
    c_new(gensym("abs"), nullptr, sizeof(t_absval), 0, 0);
    addint(as_method(absval_int));
    addfloat(as_method(absval_float));
    addmess(as_method(table_assist<k_abs_inlets, k_abs_outlets>), "assist", A_CANT, 0);
}

//==============================================================================
// "bangbang": any message becomes one bang per outlet, right to left.

constexpr kro_int k_bangbang_max = 40;  // most outlets
constexpr kro_int k_bangbang_default = 2;

struct t_bangbang {
    t_object b_ob;        // header: the outlets hang here too
    t_outlet **b_outs;    // the outlets, rightmost first; the array is owned (sysmem block)
    int16_t b_count;      // outlets in b_outs, 1 to k_bangbang_max
};

t_messlist *s_bang_class = nullptr;  // class variable; main thread

void *bangbang_bang(t_bangbang *x)
{
    for (int16_t i = 0; i < x->b_count; i++)
        outlet_bang(x->b_outs[i]);
    return nullptr;
}

void *bangbang_int(t_bangbang *x, kro_int n) { return bangbang_bang(x); }
void *bangbang_float(t_bangbang *x, double f) { return bangbang_bang(x); }
void *bangbang_anything(t_bangbang *x, t_symbol *s, kro_int ac, t_atom *av) { return bangbang_bang(x); }

void *bangbang_assist(t_bangbang *x, void *box, kro_int kind, kro_int index, char *text)
{
    const char *found = "bang Output After Right Outlet";
    if (kind == k_assist_inlet)
        found = "Any Message, Repeated as One or More bangs";
    else if (index == x->b_count - 1)
        found = "First bang Output";
    else if (index == 0)
        found = "Last bang Output";
    std::snprintf(text, k_assist_size, "%s", found);
    return nullptr;
}

void *bangbang_free(t_bangbang *x)
{
    sysmem_freeptr(x->b_outs);
    return nullptr;
}

void c_bang(void)
{
    c_new(gensym("bangbang"), as_method(bangbang_free), sizeof(t_bangbang), 0, 0);
    addint(as_method(bangbang_int));
    addbang(as_method(bangbang_bang));
    addfloat(as_method(bangbang_float));
    addmess(as_method(bangbang_anything), "anything", A_GIMME, 0);
    addmess(as_method(bangbang_assist), "assist", A_CANT, 0);
}

}  // namespace

//==============================================================================
// Creators (registry entries; main thread).

void *integer_new(kro_int n) { return number_make(n); }
void *real_new(double f) { return number_make(f); }

void *accumulate_new(t_symbol *s, kro_int ac, t_atom *av)
{
    if (ac < 1)
        return iaccum_new(0);
    if (av[0].a_type == A_LONG)
        return iaccum_new(av[0].a_w.w_long);
    if (av[0].a_type == A_FLOAT)
        return faccum_new(av[0].a_w.w_float);
    object_error(box_being_made(), "accum: bad input arg");
    return nullptr;
}

void *bag_new(t_symbol *mode)
{
    auto *x = static_cast<t_bag *>(box_obj_new(&s_bag_class, as_method(c_bag)));
    if (!x)
        return nullptr;
    intin(x, 1);
    outlet_new(x, "int");
    x->b_dups = mode && mode != ps_ ? 1 : 0;
    return x;
}

void *change_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_change *>(box_obj_new(&s_change_class, as_method(c_change)));
    if (!x)
        return nullptr;
    kro_int next = 0;
    atom_setlong(&x->c_value, 0);
    if (ac > 0 && (av[0].a_type == A_LONG || av[0].a_type == A_FLOAT)) {
        x->c_value = av[0];
        x->c_isfloat = av[0].a_type == A_FLOAT;
        next = 1;
    }
    if (ac > next && av[next].a_type == A_SYM)
        change_mode(x, av[next].a_w.w_sym);
    x->c_nonzero = atom_nonzero(x->c_value);
    x->c_off = outlet_new(x, "int");
    x->c_on = outlet_new(x, "int");
    x->c_left = outlet_new(x, nullptr);
    return x;
}

void *swap_new(t_symbol *s, kro_int ac, t_atom *av) { return xswap_new(ac, av, false); }
void *fswap_new(t_symbol *s, kro_int ac, t_atom *av) { return xswap_new(ac, av, true); }

void *random_new(kro_int range, kro_int seed)
{
    auto *x = static_cast<t_random *>(box_obj_new(&s_random_class, as_method(c_random)));
    if (!x)
        return nullptr;
    intin(x, 1);
    outlet_new(x, "int");
    random_range(x, range);
    random_seed(x, seed);
    return x;
}

void *absval_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_absval *>(box_obj_new(&s_absval_class, as_method(c_absval)));
    if (!x)
        return nullptr;
    x->a_mode = ac > 0 && av[0].a_type == A_FLOAT ? k_abs_float : k_abs_int;
    x->a_out = outlet_new(x, x->a_mode == k_abs_float ? "float" : "int");
    return x;
}

void *bangbang_new(kro_int n)
{
    if (n <= 0)
        n = k_bangbang_default;
    if (n > k_bangbang_max)
        n = k_bangbang_max;
    auto *x = static_cast<t_bangbang *>(box_obj_new(&s_bang_class, as_method(c_bang)));
    if (!x)
        return nullptr;
    x->b_outs = static_cast<t_outlet **>(sysmem_newptrclear(kro_int(sizeof(t_outlet *)) * n));
    if (!x->b_outs) {
        freeobject(&x->b_ob);
        return nullptr;
    }
    for (kro_int i = 0; i < n; i++)
        x->b_outs[x->b_count++] = outlet_new(x, "bang");
    return x;
}
