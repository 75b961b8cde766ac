// exprobj.cpp - the "expr" box object and the expression interface for other
// code (expr_new, expr_eval).
//
// An expr record holds one compiled expression, nine variable slots and the
// result of the last evaluation. A box has one inlet per slot up to the
// highest it uses ("in<k>", "ft<k>" or "sm<k>" for slot k) and one outlet;
// the left inlet stores into slot 0 and evaluates. Records made by expr_new
// have neither inlets nor an outlet.
//
// Invariant: a slot's kind is set by compiling and never changes afterwards;
// storing changes only its value. The object keeps no lock: messages may come
// on the main thread or the scheduler's thread.
#include "objects/expr_internal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "kernel/sysexception_internal.h"
#include "kro/atom.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/inlet.h"
#include "kro/kutils.h"
#include "kro/outlet.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/objectsupport.h"
#include "kernel/classic_internal.h"
#include "kernel/inlet_internal.h"

using kro_native::as_method;

t_symbol *g_expr_fixsyms[k_ex_slots];
t_symbol *g_expr_floatsyms[k_ex_slots];
t_symbol *g_expr_symsyms[k_ex_slots];

namespace {

t_messlist *g_expr_class = nullptr;  // class variable; set up on first use (main thread)

t_object *expr_object(t_expr *x) { return &x->exp_ob; }

//==============================================================================
// Storing

void expr_integer(t_expr *x, kro_int k, kro_int n)
{
    if (k >= k_ex_slots) {
        object_error(expr_object(x), "expr_integer: inlet out of range %d", int(k + 1));
        return;
    }
    ex_ex &v = x->exp_var[k];
    if (v.ex_type == EX_IVAR)
        v.ex_cont.v_int = n;
    else if (v.ex_type == EX_FVAR)
        v.ex_cont.v_flt = float(n);
    else if (k != 0 && v.ex_type != EX_END)
        object_error(expr_object(x), "expr_integer: bad type for inlet %d", int(k + 1));
}

void expr_flt(t_expr *x, kro_int k, double f)
{
    if (k >= k_ex_slots) {
        object_error(expr_object(x), "expr_flt: inlet out of range %d", int(k + 1));
        return;
    }
    ex_ex &v = x->exp_var[k];
    if (v.ex_type == EX_FVAR)
        v.ex_cont.v_flt = float(f);
    else if (v.ex_type == EX_IVAR)
        v.ex_cont.v_int = kro_truncate(f);
    else if (k != 0 && v.ex_type != EX_END)
        object_error(expr_object(x), "expr_flt: bad type for inlet %d", int(k + 1));
}

void expr_lst(t_expr *x, kro_int k, kro_int ac, t_atom *av)
{
    if (k >= k_ex_slots) {
        object_error(expr_object(x), "list: inlet out of range %d", int(k + 1));
        return;
    }
    ex_ex &v = x->exp_var[k];
    if (ac < 1 || !av)
        return;
    if (v.ex_type == EX_SVAR) {
        if (av[0].a_type == A_SYM)
            v.ex_cont.v_sym = av[0].a_w.w_sym;
        else
            object_error(expr_object(x), "list: inlet %d expects a symbol", int(k + 1));
    } else if (k != 0 && v.ex_type != EX_END) {
        object_error(expr_object(x), "expr: list: bad type for inlet %d", int(k + 1));
    }
}

//==============================================================================
// Methods

void expr_bang(t_expr *x)
{
    if (!x->exp_stack || !ex_eval(x, x->exp_stack, &x->exp_res))
        return;
    ex_ex r = x->exp_res;  // a message sent back to x during output may overwrite the result
    if (r.ex_type == EX_INT)
        outlet_int(x->exp_outlet, r.ex_cont.v_int);
    else if (r.ex_type == EX_FLT)
        outlet_float(x->exp_outlet, double(r.ex_cont.v_flt));
    else
        object_error(expr_object(x), "bang: unrecognized result %ld", long(r.ex_type));
}

void expr_int(t_expr *x, kro_int n)
{
    expr_integer(x, 0, n);
    expr_bang(x);
}

void expr_float(t_expr *x, double f)
{
    expr_flt(x, 0, f);
    expr_bang(x);
}

void expr_list(t_expr *x, t_symbol *, kro_int ac, t_atom *av)
{
    expr_lst(x, 0, ac, av);
    expr_bang(x);
}

void expr_set(t_expr *x, t_symbol *, kro_int ac, t_atom *av) { expr_lst(x, 0, ac, av); }

void expr_assist(t_expr *, void *, kro_int kind, kro_int index, char *text)
{
    if (kind != k_assist_inlet)
        strncpy_zero(text, " Expression Result", k_assist_size);
    else if (index == 0)
        strncpy_zero(text, " Evaluate Expression, int $i1, float $f1, table $s1", k_assist_size);
    else
        snprintf_zero(text, k_assist_size, "int $i%ld, float $f%ld, table $s%ld", long(index + 1), long(index + 1),
                      long(index + 1));
}

void expr_free(t_expr *x)
{
    sysmem_freeptr(x->exp_stack);
    x->exp_stack = nullptr;
}

void c_expr(void)
{
    c_new(gensym("expr"), as_method(expr_free), sizeof(t_expr), 0, 0);
    c_addmess(as_method(expr_int), ps_int, A_LONG, 0);
    c_addmess(as_method(expr_float), ps_float, A_FLOAT, 0);
    c_addmess(as_method(expr_bang), ps_bang, 0);
    c_addmess(as_method(expr_list), ps_symbol, A_GIMME, 0);
    ex_add_slot_methods<t_expr, expr_integer, expr_flt, expr_lst>();
    c_addmess(as_method(expr_set), ps_set, A_GIMME, 0);
    c_addmess(as_method(expr_assist), ps_assist, A_CANT, 0);
    c_addmess(as_method(stdinletinfo), _common_symbols->s_inletinfo, A_CANT, 0);
}

//==============================================================================
// Creation

std::string args_text(kro_int argc, const t_atom *argv);

// Clears the slots and compiles the atoms, written as text in full (never
// cut); false when they do not compile.
bool expr_compile(t_expr *x, kro_int ac, const t_atom *av, std::string &text)
{
    text = args_text(ac, av);
    for (ex_ex &v : x->exp_var) {
        v.ex_type = EX_END;
        v.ex_cont.v_word = 0;
    }
    x->exp_stack = nullptr;
    return ex_new(x, text.c_str()) == 0;
}

// The declared type and selector of the inlet of slot k (1..8) of the given
// kind; false when the slot gets no inlet. any: a higher slot has an inlet.
bool slot_inlet(int32_t kind, bool any, kro_int k, t_symbol **type, t_symbol **selector)
{
    switch (kind) {
    case EX_FVAR: *type = ps_float; *selector = g_expr_floatsyms[k - 1]; return true;
    case EX_SVAR: *type = ps_symbol; *selector = g_expr_symsyms[k - 1]; return true;
    case EX_IVAR: *type = ps_int; *selector = g_expr_fixsyms[k - 1]; return true;
    case EX_END: *type = ps_int; *selector = g_expr_fixsyms[k - 1]; return any;  // no gap below a used slot
    default: return false;
    }
}

// The inlets of slots 8 down to 1: each made leftmost of those before it.
bool expr_inlets(t_expr *x)
{
    bool any = false;
    for (kro_int k = k_ex_slots - 1; k >= 1; k--) {
        int32_t kind = x->exp_var[k].ex_type;
        t_symbol *type = nullptr, *selector = nullptr;
        if (kind == EX_SIGVAR)
            post("bad type (%lx) inlet = %d\n", long(kind), int(k));
        if (!slot_inlet(kind, any, k, &type, &selector))
            continue;
        if (!c_inlet_new(expr_object(x), expr_object(x), type, selector))
            return false;
        any = true;
    }
    return true;
}

// The atom type code of a slot kind.
int16_t slot_type(int32_t kind) { return kind == EX_END ? int16_t(A_NOTHING) : int16_t(kind - EX_IVAR + A_LONG); }

// A result node as an atom.
void extoa(const ex_ex &r, t_atom *a)
{
    switch (r.ex_type) {
    case EX_END: a->a_type = A_NOTHING; a->a_w.w_obj = nullptr; return;
    case EX_INT: case EX_IVAR: atom_setlong(a, r.ex_cont.v_int); return;
    case EX_FLT: case EX_FVAR: atom_setfloat(a, r.ex_cont.v_flt); return;
    case EX_SYM: case EX_SVAR: atom_setsym(a, r.ex_cont.v_sym); return;
    default:
        post("extoa: unknown expr type %ld", long(r.ex_type));
        atom_setlong(a, 0);
        return;
    }
}

// Offers an atom to a slot: taken only by a slot of the atom's own kind.
void atoex(const t_atom &a, ex_ex *v)
{
    int32_t k = v->ex_type;
    if (a.a_type == A_LONG && (k == EX_INT || k == EX_IVAR))
        v->ex_cont.v_int = a.a_w.w_long;
    else if (a.a_type == A_FLOAT && (k == EX_FLT || k == EX_FVAR))
        v->ex_cont.v_flt = a.a_w.w_float;
    else if (a.a_type == A_SYM && (k == EX_SYM || k == EX_SVAR))
        v->ex_cont.v_sym = a.a_w.w_sym;
}

// Appends the piece of expression text of one atom to text (nothing for an
// atom that is skipped). A symbol's text is taken whole, however long.
void append_piece(const t_atom &a, std::string &text)
{
    char number[64];
    switch (a.a_type) {
    case A_LONG: case A_DEFLONG: std::snprintf(number, sizeof number, "%ld ", long(a.a_w.w_long)); text += number; return;
    case A_FLOAT: case A_DEFFLOAT: std::snprintf(number, sizeof number, "%f ", double(a.a_w.w_float)); text += number; return;
    case A_SYM: text += a.a_w.w_sym ? a.a_w.w_sym->s_name : ""; text += ' '; return;
    case A_SEMI: text += "; "; return;
    case A_COMMA: text += ", "; return;
    case A_DOLLAR: text += "$ "; return;
    case A_NOTHING: case A_DEFSYM: return;
    default: post("argstostr: wrong type %ld", long(a.a_type)); return;
    }
}

// The whole expression text of the atoms.
std::string args_text(kro_int argc, const t_atom *argv)
{
    std::string text;
    for (kro_int i = 0; argv && i < argc; i++)
        append_piece(argv[i], text);
    return text;
}

}  // namespace

//==============================================================================
// Interface

void expr_makeselectors(void)
{
    if (g_expr_symsyms[k_ex_slots - 1])
        return;
    char name[8];
    for (int k = 1; k <= k_ex_slots; k++) {
        std::snprintf(name, sizeof name, "in%d", k);
        g_expr_fixsyms[k - 1] = gensym(name);
        std::snprintf(name, sizeof name, "ft%d", k);
        g_expr_floatsyms[k - 1] = gensym(name);
        std::snprintf(name, sizeof name, "sm%d", k);
        g_expr_symsyms[k - 1] = gensym(name);
    }
}

t_messlist *expr_getclass(void)
{
    if (!g_expr_class)
        if (void *x = obj_new(&g_expr_class, as_method(c_expr)))
            freeobject(static_cast<t_object *>(x));
    return g_expr_class;
}

void argstostr(kro_int argc, const t_atom *argv, char *buf, kro_int size)
{
    if (size < 1) {
        error("argstostr: bad size");
        return;
    }
    std::string text = args_text(argc, argv);
    size_t room = size_t(size) - 1;
    if (text.size() > room) {
        text.resize(room);
        error("expr: args truncated");
    }
    std::memcpy(buf, text.c_str(), text.size() + 1);
}

void *c_expr_new(t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av) {
        object_error(_common_symbols->s_hash_B->s_thing, "missing an expression");
        return nullptr;
    }
    auto *x = static_cast<t_expr *>(box_obj_new(&g_expr_class, as_method(c_expr)));
    if (!x)
        return nullptr;
    std::string text;
    if (!expr_compile(x, ac, av, text)) {
        freeobject(expr_object(x));
        return nullptr;
    }
    if (!expr_inlets(x) || !(x->exp_outlet = outlet_new(x, nullptr))) {
        object_error(_common_symbols->s_hash_B->s_thing, "expr: out of memory");
        freeobject(expr_object(x));
        return nullptr;
    }
    return x;
}

t_expr *expr_new(kro_int argc, t_atom *argv, t_atom *types)
{
    try {
        auto *x = static_cast<t_expr *>(obj_new(&g_expr_class, as_method(c_expr)));
        if (!x)
            return nullptr;
        std::string text;
        if (!expr_compile(x, argc, argv, text)) {
            post("bad expression %s", text.c_str());
            freeobject(expr_object(x));
            return nullptr;
        }
        for (int i = 0; types && i < k_ex_slots; i++)
            types[i].a_type = slot_type(x->exp_var[i].ex_type);
        return x;
    } catch (const sysexception_jump &) {
        throw;  // an error listener's patcher code overflowed: on to the recovery point
    } catch (...) {
        return nullptr;
    }
}

kro_int expr_eval(t_expr *x, kro_int argc, t_atom *argv, t_atom *result)
{
    if (!x || x->exp_ob.o_magic != OBJ_MAGIC || !g_expr_class || x->exp_ob.o_messlist != g_expr_class + 1) {
        post("invalid object for expr_eval");
        return 0;
    }
    try {
        for (kro_int i = 0; i < k_ex_slots; i++) {
            if (argv && i < argc)
                atoex(argv[i], &x->exp_var[i]);
            else
                x->exp_var[i].ex_cont.v_word = 0;  // 0 of the slot's own kind
        }
        if (!x->exp_stack || !ex_eval(x, x->exp_stack, &x->exp_res))
            return 0;
        if (result)
            extoa(x->exp_res, result);
        return 1;
    } catch (const sysexception_jump &) {
        throw;  // patcher code reached from a function overflowed: on to the recovery point
    } catch (...) {
        return 0;
    }
}
