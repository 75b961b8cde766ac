// ifobj.cpp - the "if" box object: 'if <condition> then <message> [else
// <message>]'.
//
// The condition is a compiled expression (expr_new) evaluated with the slot
// values (expr_eval); the messages are message text whose $i, $f and $s
// variables became dollar arguments $1 .. $9, evaluated with the slot values.
// A message goes to the left outlet, to the right outlet ("out2" in front) or
// to the object bound to a name ("send" in front).
//
// Truth is decided by the result's type: an integer is true when not 0, a
// float when its bits are not all 0 (so -0.0 is true), a symbol always.
// Invariant: slot_types never change after creation; a stored value always
// has its slot's type (or any type in a slot of type 0). No lock: messages
// may come on the main thread or the scheduler's thread.
#include "objects/expr_internal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kro/atom.h"
#include "kro/binbuf.h"
#include "kro/commonsyms.h"
#include "kro/inlet.h"
#include "kro/kutils.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "objects/objectsupport.h"
#include "kernel/binbuf_internal.h"
#include "kernel/classic_internal.h"
#include "kernel/inlet_internal.h"

using kro_native::as_method;

namespace {

// Slot types (also the type codes expr_new writes).
enum : int8_t { SLOT_NONE = 0, SLOT_INT = 1, SLOT_FLOAT = 2, SLOT_SYM = 3, SLOT_SIGNAL = 4 };

// Where a message goes.
enum class target { none, left, right };

// An if object.
struct t_ifthen {
    t_object i_ob;                 // header
    t_expr *i_cond;                // the condition; owned
    t_binbuf *i_then;              // the then message, null when absent; owned
    t_outlet *i_thenout;           // its outlet; null for "send" or no message
    t_binbuf *i_else;              // the else message, null when absent; owned
    t_outlet *i_elseout;           // its outlet; likewise
    t_atom i_result;               // result of the last evaluation of the condition
    int16_t i_count;               // slots passed to the condition: highest used + 1
    int8_t i_types[k_ex_slots];    // SLOT_... per slot
    t_atom i_vals[k_ex_slots];     // current value of $x1 .. $x9; also $1 .. $9 of the messages
};

t_messlist *s_ifthen_class = nullptr;  // class variable; set up on first use (main thread)

t_object *ifobj_obj(t_ifthen *x) { return &x->i_ob; }

//==============================================================================
// Storing

// Stores the atoms into the slots from first on, converting between long
// and float; another mismatch posts and skips the slot.
void ifthen_lst(t_ifthen *x, kro_int first, kro_int ac, t_atom *av)
{
    for (kro_int i = 0; av && i < ac && first + i < k_ex_slots; i++) {
        kro_int slot = first + i;
        int8_t type = x->i_types[slot];
        const t_atom &a = av[i];
        if (type == SLOT_NONE || type == a.a_type)
            x->i_vals[slot] = a;
        else if (type == SLOT_INT && a.a_type == A_FLOAT)
            atom_setlong(&x->i_vals[slot], kro_truncate(a.a_w.w_float));
        else if (type == SLOT_FLOAT && a.a_type == A_LONG)
            atom_setfloat(&x->i_vals[slot], double(a.a_w.w_long));
        else
            object_error(ifobj_obj(x), "type conflict, %d, if %d, in %d", int(slot), int(type), int(a.a_type));
    }
}

void ifthen_storelong(t_ifthen *x, kro_int k, kro_int n)
{
    t_atom a;
    atom_setlong(&a, n);
    ifthen_lst(x, k, 1, &a);
}

void ifthen_storefloat(t_ifthen *x, kro_int k, double f)
{
    t_atom a;
    atom_setfloat(&a, f);
    ifthen_lst(x, k, 1, &a);
}

//==============================================================================
// Testing

// The truth of a result by its type.
bool is_true(const t_atom &r)
{
    switch (r.a_type) {
    case A_LONG: return r.a_w.w_long != 0;
    case A_FLOAT: {
        uint32_t bits = 0;
        std::memcpy(&bits, &r.a_w.w_float, sizeof bits);
        return bits != 0;
    }
    case A_SYM: return true;
    default: return false;
    }
}

void ifthen_send(t_ifthen *x, t_binbuf *message, t_outlet *out)
{
    if (message)
        binbuf_eval_dynamic(message, k_ex_slots, x->i_vals, out, 0);
}

void ifthen_bang(t_ifthen *x)
{
    if (!expr_eval(x->i_cond, x->i_count, x->i_vals, &x->i_result))
        return;
    if (is_true(x->i_result))
        ifthen_send(x, x->i_then, x->i_thenout);
    else
        ifthen_send(x, x->i_else, x->i_elseout);
}

//==============================================================================
// Methods

void ifthen_int(t_ifthen *x, kro_int n)
{
    if (x->i_types[0] == SLOT_NONE || x->i_types[0] == SLOT_INT)
        atom_setlong(&x->i_vals[0], n);
    else if (x->i_types[0] == SLOT_FLOAT)
        atom_setfloat(&x->i_vals[0], double(n));
    ifthen_bang(x);
}

void ifthen_float(t_ifthen *x, double f)
{
    if (x->i_types[0] == SLOT_NONE || x->i_types[0] == SLOT_FLOAT)
        atom_setfloat(&x->i_vals[0], f);
    else if (x->i_types[0] == SLOT_INT)
        atom_setlong(&x->i_vals[0], kro_truncate(f));
    ifthen_bang(x);
}

void ifthen_list(t_ifthen *x, t_symbol *, kro_int ac, t_atom *av)
{
    ifthen_lst(x, 0, ac, av);
    ifthen_bang(x);
}

void ifthen_set(t_ifthen *x, t_symbol *, kro_int ac, t_atom *av) { ifthen_lst(x, 0, ac, av); }

void ifthen_assist(t_ifthen *, void *, kro_int kind, kro_int index, char *text)
{
    if (kind == k_assist_inlet)
        snprintf_zero(text, k_assist_size, "int = $i%ld, float = $f%ld", long(index + 1), long(index + 1));
    else if (index == 0)
        strncpy_zero(text, " Message Following \"then\" or \"else\"", k_assist_size);
    else if (index == 1)
        strncpy_zero(text, " Message if \"out2\" Follows then or else", k_assist_size);
}

void ifthen_free(t_ifthen *x)
{
    if (x->i_then)
        freeobject(reinterpret_cast<t_object *>(x->i_then));
    if (x->i_else)
        freeobject(reinterpret_cast<t_object *>(x->i_else));
    if (x->i_cond)
        freeobject(reinterpret_cast<t_object *>(x->i_cond));
}

void c_ifthen(void)
{
    c_new(gensym("if"), as_method(ifthen_free), sizeof(t_ifthen), 0, 0);
    c_addmess(as_method(ifthen_int), ps_int, A_LONG, 0);
    c_addmess(as_method(ifthen_float), ps_float, A_FLOAT, 0);
    c_addmess(as_method(ifthen_bang), ps_bang, 0);
    c_addmess(as_method(ifthen_list), ps_symbol, A_GIMME, 0);
    ex_add_slot_methods<t_ifthen, ifthen_storelong, ifthen_storefloat, ifthen_lst>();
    c_addmess(as_method(ifthen_set), ps_set, A_GIMME, 0);
    c_addmess(as_method(ifthen_assist), ps_assist, A_CANT, 0);
    c_addmess(as_method(stdinletinfo), _common_symbols->s_inletinfo, A_CANT, 0);
}

//==============================================================================
// Creation

// The index of the first symbol name in av[from .. ac), or ac.
kro_int find_sym(kro_int from, kro_int ac, const t_atom *av, const char *name)
{
    t_symbol *s = gensym(name);
    for (kro_int i = from; i < ac; i++)
        if (av[i].a_type == A_SYM && av[i].a_w.w_sym == s)
            return i;
    return ac;
}

// The slot (0..8) and type of a symbol "$i<N>", "$f<N>" or "$s<N>"; false
// for any other atom.
bool isdollarsym(const t_atom &a, kro_int *slot, int8_t *type)
{
    if (a.a_type != A_SYM || !a.a_w.w_sym)
        return false;
    const char *t = a.a_w.w_sym->s_name;
    if (t[0] != '$' || !t[1] || t[2] < '1' || t[2] > '9')
        return false;
    *type = t[1] == 'i' ? SLOT_INT : t[1] == 'f' ? SLOT_FLOAT : t[1] == 's' ? SLOT_SYM : SLOT_NONE;
    *slot = t[2] - '1';
    return *type != SLOT_NONE;
}

// The message of a then or else part; how chooses its outlet. Null for a
// part without atoms (nothing is sent for it) or when memory runs out.
t_binbuf *ifthen_initmsg(t_ifthen *x, kro_int ac, const t_atom *av, target *how)
{
    std::vector<t_atom> atoms(av, av + ac);
    *how = target::none;
    if (atoms.empty())
        return nullptr;
    if (atoms[0].a_type == A_SYM && atoms[0].a_w.w_sym == gensym("send")) {
        atoms[0].a_type = A_SEMI;
        atoms[0].a_w.w_long = 0;
    } else if (atoms[0].a_type == A_SYM && atoms[0].a_w.w_sym == gensym("out2")) {
        atoms.erase(atoms.begin());
        *how = target::right;
    } else {
        *how = target::left;
    }
    for (t_atom &a : atoms) {
        kro_int slot;
        int8_t type;
        if (!isdollarsym(a, &slot, &type))
            continue;
        a.a_type = A_DOLLAR;
        a.a_w.w_long = slot + 1;
        if (x->i_types[slot] == SLOT_NONE)
            x->i_types[slot] = type;
        x->i_count = std::max<int16_t>(x->i_count, int16_t(slot + 1));
    }
    t_binbuf *b = binbuf_new();
    if (b)
        binbuf_set(b, nullptr, kro_int(atoms.size()), atoms.data());
    return b;
}

// Takes the slot types written by expr_new and sets each slot's first value.
void ifthen_slots(t_ifthen *x, const t_atom *types)
{
    x->i_count = 1;
    for (int j = 0; j < k_ex_slots; j++) {
        auto type = int8_t(types[j].a_type);
        x->i_types[j] = type;
        if (type == SLOT_FLOAT)
            atom_setfloat(&x->i_vals[j], 0.0);
        else if (type == SLOT_SYM)
            atom_setsym(&x->i_vals[j], _common_symbols->s_empty);  // never a null symbol
        else
            atom_setlong(&x->i_vals[j], 0);
        if (type != SLOT_NONE)
            x->i_count = int16_t(j + 1);
    }
}

// The outlets: the right one first (when a part uses "out2"), then the left
// one (when a part uses an outlet at all).
bool ifthen_outlets(t_ifthen *x, target then_how, target else_how)
{
    t_outlet *right = nullptr, *left = nullptr;
    if (then_how == target::right || else_how == target::right)
        if (!(right = outlet_new(x, nullptr)))
            return false;
    if (then_how != target::none || else_how != target::none)
        if (!(left = outlet_new(x, nullptr)))
            return false;
    auto pick = [&](target how) { return how == target::right ? right : how == target::left ? left : nullptr; };
    x->i_thenout = pick(then_how);
    x->i_elseout = pick(else_how);
    return true;
}

// The inlets of slots count - 1 down to 1, each made leftmost of those before.
bool ifthen_inlets(t_ifthen *x)
{
    for (kro_int k = x->i_count - 1; k >= 1; k--) {
        t_inlet *in = nullptr;
        switch (x->i_types[k]) {
        case SLOT_SIGNAL: continue;
        case SLOT_FLOAT: in = c_inlet_new(ifobj_obj(x), ifobj_obj(x), ps_float, g_expr_floatsyms[k - 1]); break;
        case SLOT_SYM: in = c_inlet_new(ifobj_obj(x), ifobj_obj(x), ps_symbol, g_expr_symsyms[k - 1]); break;
        default: in = c_inlet_new(ifobj_obj(x), ifobj_obj(x), ps_int, g_expr_fixsyms[k - 1]); break;
        }
        if (!in)
            return false;
    }
    return true;
}

// Everything after the condition; false when memory runs out.
bool ifthen_build(t_ifthen *x, kro_int then_at, kro_int ac, const t_atom *av)
{
    kro_int else_at = find_sym(then_at + 1, ac, av, "else");
    target then_how, else_how = target::none;
    x->i_then = ifthen_initmsg(x, else_at - then_at - 1, av + then_at + 1, &then_how);
    if (else_at < ac)
        x->i_else = ifthen_initmsg(x, ac - else_at - 1, av + else_at + 1, &else_how);
    return ifthen_outlets(x, then_how, else_how) && ifthen_inlets(x);
}

}  // namespace

void *ifthen_new(t_symbol *, kro_int ac, t_atom *av)
{
    t_object *box = _common_symbols->s_hash_B->s_thing;
    kro_int then_at = av ? find_sym(0, ac, av, "then") : ac;
    if (then_at >= ac) {
        object_error(box, "if: missing then");
        return nullptr;
    }
    auto *x = static_cast<t_ifthen *>(box_obj_new(&s_ifthen_class, as_method(c_ifthen)));
    if (!x)
        return nullptr;
    t_atom types[k_ex_slots] = {};
    if (!(x->i_cond = expr_new(then_at, av, types))) {
        freeobject(ifobj_obj(x));
        return nullptr;
    }
    ifthen_slots(x, types);
    if (!ifthen_build(x, then_at, ac, av)) {
        object_error(box, "if: out of memory");
        freeobject(ifobj_obj(x));
        return nullptr;
    }
    return x;
}
