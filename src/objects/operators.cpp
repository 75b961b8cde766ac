// operators.cpp - the operator objects: 17 integer and 11 float box classes.
//
// Each class record is static and gets its method list from obj2_init; the
// creators make instances from the kept lists (s_plus_messlist ...). Every
// operator answers "int", "bang" and "float" through functions of its own
// (one template instance per operation), so a number reaches the operation
// with one call. Integer arithmetic wraps at 32 bits (done in unsigned
// types); an integer divisor is never 0 ("/" and "%" store 0 as 1), and
// -2147483648 by -1 gives -2147483648 for "/" and 0 for "%". Float classes
// keep doubles and follow IEEE 754; a float "/" keeps the reciprocal of its
// divisor and multiplies by it.
//
// Invariant: the outlet list of an operator object holds exactly its one
// outlet, and its inlet list the one right inlet.
#include "objects/operators.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "kernel/kroglobals.h"
#include "kernel/numconv.h"
#include "kro/attr.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/fileformat.h"
#include "kro/kutils.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/outlet.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/fileformat_internal.h"
#include "kernel/classic_internal.h"

using kro_native::as_method;

namespace {

// An instance of an operator class: kro_int operands for the integer classes,
// double for the float ones.
template <class T>
struct binop {
    t_object b_ob;  // header: the right inlet and the one outlet hang here
    T b_left;       // left operand; thread of the delivering message
    T b_right;      // right operand; never 0 for integer "/" and "%", the
                    // reciprocal of the divisor for float "/"
};

using ibinop = binop<kro_int>;  // an instance of an integer class
using fbinop = binop<double>;   // an instance of a float class

constexpr kro_int k_list_entries = 10;  // head entry, eight methods, end entry
constexpr int k_text_size = 256;        // caller's buffers for assist and opname

//==============================================================================
// The operations.

using t_intop = kro_int (*)(kro_int, kro_int);
using t_floatop = void *(*)(t_outlet *, double, double);

uint32_t u(kro_int v) { return static_cast<uint32_t>(v); }

kro_int op_plus(kro_int l, kro_int r) { return kro_int(u(l) + u(r)); }
kro_int op_minus(kro_int l, kro_int r) { return kro_int(u(l) - u(r)); }
kro_int op_times(kro_int l, kro_int r) { return kro_int(u(l) * u(r)); }
kro_int op_gt(kro_int l, kro_int r) { return l > r; }
kro_int op_ge(kro_int l, kro_int r) { return l >= r; }
kro_int op_lt(kro_int l, kro_int r) { return l < r; }
kro_int op_le(kro_int l, kro_int r) { return l <= r; }
kro_int op_ee(kro_int l, kro_int r) { return l == r; }
kro_int op_ne(kro_int l, kro_int r) { return l != r; }
kro_int op_band(kro_int l, kro_int r) { return kro_int(u(l) & u(r)); }
kro_int op_bor(kro_int l, kro_int r) { return kro_int(u(l) | u(r)); }
kro_int op_land(kro_int l, kro_int r) { return l != 0 && r != 0; }
kro_int op_lor(kro_int l, kro_int r) { return l != 0 || r != 0; }
kro_int op_shl(kro_int l, kro_int r) { return kro_int(u(l) << (u(r) & 31)); }
kro_int op_shr(kro_int l, kro_int r) { return l >> (u(r) & 31); }

// Truncating division; -1 negates in wrapping arithmetic, so the quotient
// that does not fit (-2147483648 / -1) gives -2147483648 instead of trapping.
kro_int op_div(kro_int l, kro_int r)
{
    if (r == 0)
        return l;  // a divisor of 0 counts as 1
    if (r == -1)
        return kro_int(0u - u(l));
    return l / r;
}

// Remainder with the sign of l; by -1 (and by 0, counted as 1) it is 0.
kro_int op_mod(kro_int l, kro_int r)
{
    if (r == 0 || r == -1)
        return 0;
    return l % r;
}

void *fop_plus(t_outlet *o, double l, double r) { return outlet_float(o, l + r); }
void *fop_minus(t_outlet *o, double l, double r) { return outlet_float(o, l - r); }
void *fop_times(t_outlet *o, double l, double r) { return outlet_float(o, l * r); }
void *fop_div(t_outlet *o, double l, double r) { return outlet_float(o, l * r); }  // r is the reciprocal
void *fop_mod(t_outlet *o, double l, double r) { return outlet_float(o, std::fmod(l, r)); }
void *fop_gt(t_outlet *o, double l, double r) { return outlet_int(o, l > r); }
void *fop_ge(t_outlet *o, double l, double r) { return outlet_int(o, l >= r); }
void *fop_lt(t_outlet *o, double l, double r) { return outlet_int(o, l < r); }
void *fop_le(t_outlet *o, double l, double r) { return outlet_int(o, l <= r); }
void *fop_ee(t_outlet *o, double l, double r) { return outlet_int(o, l == r); }
void *fop_ne(t_outlet *o, double l, double r) { return outlet_int(o, l != r); }

//==============================================================================
// The methods.

t_outlet *out_of(t_object *x) { return x->o_outlet; }

// "bang": sends the result; gives what the send gives (so that a number
// reaching the operator goes on by a jump, not a call).
template <t_intop OP>
void *i_bang(ibinop *x)
{
    return outlet_int(out_of(&x->b_ob), OP(x->b_left, x->b_right));
}

template <t_floatop OP>
void *f_bang(fbinop *x)
{
    return OP(out_of(&x->b_ob), x->b_left, x->b_right);
}

// f as a left operand: truncated for the integer classes.
template <class T>
T operand(double f)
{
    if constexpr (std::is_same_v<T, kro_int>)
        return kro_truncate(f);
    else
        return f;
}

// "int" and "float": store the left operand, then send the result (BANG).
template <class T, void *(*BANG)(binop<T> *)>
void *take_int(binop<T> *x, kro_int n)
{
    x->b_left = T(n);
    return BANG(x);
}

template <class T, void *(*BANG)(binop<T> *)>
void *take_float(binop<T> *x, double f)
{
    x->b_left = operand<T>(f);
    return BANG(x);
}

// "set": stores the left operand without output.
template <class T>
void *store_left(binop<T> *x, T v)
{
    x->b_left = v;
    return nullptr;
}

// The right inlet: stores the right operand.
template <class T>
void *store_right(binop<T> *x, T v)
{
    x->b_right = v;
    return nullptr;
}

void *i_right_nonzero(ibinop *x, kro_int n)
{
    x->b_right = n ? n : 1;
    return nullptr;
}

void *f_right_reciprocal(fbinop *x, double f)
{
    x->b_right = 1.0 / f;  // 0 gives infinity, as IEEE 754 says
    return nullptr;
}

}  // namespace

//==============================================================================
// The class records and their method lists (main thread at start-up; read-only afterwards).

static t_class plus_class, minus_class, times_class, div_class, gt_class, ge_class, lt_class, le_class,
    ee_class, ne_class, ba_class, bo_class, la_class, lo_class, pc_class, ls_class, rs_class;
static t_class fplus_class, fminus_class, ftimes_class, fdiv_class, fgt_class, fge_class, flt_class,
    fle_class, fee_class, fne_class, fpc_class;

static t_messlist *s_plus_messlist, *s_minus_messlist, *s_times_messlist, *s_div_messlist, *s_gt_messlist,
    *s_ge_messlist, *s_lt_messlist, *s_le_messlist, *s_ee_messlist, *s_ne_messlist, *s_ba_messlist,
    *s_bo_messlist, *s_la_messlist, *s_lo_messlist, *s_pc_messlist, *s_ls_messlist, *s_rs_messlist;
static t_messlist *s_fplus_messlist, *s_fminus_messlist, *s_ftimes_messlist, *s_fdiv_messlist,
    *s_fgt_messlist, *s_fge_messlist, *s_flt_messlist, *s_fle_messlist, *s_fee_messlist, *s_fne_messlist,
    *s_fpc_messlist;

namespace {

// One class to build: its record, where its list is kept, its names and methods.
struct operator_class {
    t_class *record;      // the static class record
    t_messlist **kept;    // the static that keeps its method list
    const char *name;     // the operator symbol, also the class name
    const char *word;     // file and help name
    method intfn;         // "int"
    method bangfn;        // "bang"
    method floatfn;       // "float"
    method rightfn;       // float classes: "ft1" (null: plain store); unused for integer classes
    kro_int size;         // bytes of one instance
};

template <t_intop OP>
operator_class fix(t_class *c, t_messlist **kept, const char *name, const char *word)
{
    return {c, kept, name, word, as_method(take_int<kro_int, i_bang<OP>>), as_method(i_bang<OP>),
            as_method(take_float<kro_int, i_bang<OP>>), nullptr, kro_int(sizeof(ibinop))};
}

template <t_floatop OP>
operator_class flt(t_class *c, t_messlist **kept, const char *name, const char *word, method right = nullptr)
{
    return {c, kept, name, word, as_method(take_int<double, f_bang<OP>>), as_method(f_bang<OP>),
            as_method(take_float<double, f_bang<OP>>), right, kro_int(sizeof(fbinop))};
}

// The integer classes, in the order they are built.
const operator_class *integer_classes(size_t *count)
{
    static const operator_class table[] = {
        fix<op_plus>(&plus_class, &s_plus_messlist, "+", "plus"),
        fix<op_minus>(&minus_class, &s_minus_messlist, "-", "minus"),
        fix<op_times>(&times_class, &s_times_messlist, "*", "times"),
        fix<op_div>(&div_class, &s_div_messlist, "/", "div"),
        fix<op_gt>(&gt_class, &s_gt_messlist, ">", "greaterthan"),
        fix<op_ge>(&ge_class, &s_ge_messlist, ">=", "greaterthaneq"),
        fix<op_lt>(&lt_class, &s_lt_messlist, "<", "lessthan"),
        fix<op_le>(&le_class, &s_le_messlist, "<=", "lessthaneq"),
        fix<op_ee>(&ee_class, &s_ee_messlist, "==", "equals"),
        fix<op_ne>(&ne_class, &s_ne_messlist, "!=", "notequals"),
        fix<op_land>(&la_class, &s_la_messlist, "&&", "logand"),
        fix<op_band>(&ba_class, &s_ba_messlist, "&", "bitand"),
        fix<op_lor>(&lo_class, &s_lo_messlist, "||", "logor"),
        fix<op_bor>(&bo_class, &s_bo_messlist, "|", "bitor"),
        fix<op_mod>(&pc_class, &s_pc_messlist, "%", "modulo"),
        fix<op_shr>(&rs_class, &s_rs_messlist, ">>", "shiftright"),
        fix<op_shl>(&ls_class, &s_ls_messlist, "<<", "shiftleft"),
    };
    *count = std::size(table);
    return table;
}

// The float classes, in the order they are built (after the integer ones).
const operator_class *float_classes(size_t *count)
{
    static const operator_class table[] = {
        flt<fop_plus>(&fplus_class, &s_fplus_messlist, "+", "plus"),
        flt<fop_minus>(&fminus_class, &s_fminus_messlist, "-", "minus"),
        flt<fop_times>(&ftimes_class, &s_ftimes_messlist, "*", "times"),
        flt<fop_div>(&fdiv_class, &s_fdiv_messlist, "/", "div", as_method(f_right_reciprocal)),
        flt<fop_gt>(&fgt_class, &s_fgt_messlist, ">", "greaterthan"),
        flt<fop_ge>(&fge_class, &s_fge_messlist, ">=", "greaterthaneq"),
        flt<fop_lt>(&flt_class, &s_flt_messlist, "<", "lessthan"),
        flt<fop_le>(&fle_class, &s_fle_messlist, "<=", "lessthaneq"),
        flt<fop_ee>(&fee_class, &s_fee_messlist, "==", "equals"),
        flt<fop_ne>(&fne_class, &s_fne_messlist, "!=", "notequals"),
        flt<fop_mod>(&fpc_class, &s_fpc_messlist, "%", "modulo"),
    };
    *count = std::size(table);
    return table;
}

// A new method list for c: head entry holding c, entries cleared; stored in
// the class record. Null when memory runs out.
t_messlist *messlist_new(t_class *c)
{
    auto *list = static_cast<t_messlist *>(sysmem_newptrclear(k_list_entries * kro_int(sizeof(t_messlist))));
    if (!list)
        return nullptr;
    list[0].m_sym = reinterpret_cast<t_symbol *>(c);
    kro_methods_changed();
    c->c_messlist = list;
    c->c_messcount = k_list_entries;
    return list;
}

// The three entries every operator list ends with.
void put_common(t_messlist *list)
{
    putone(&list[6], ps_assist, as_method(binop_assist), A_CANT);
    putone(&list[7], _common_symbols->s_inletinfo, as_method(stdinletinfo), A_CANT);
    putone(&list[8], gensym("opname"), as_method(binop_opname), A_CANT);
}

// Fills the class record, builds its list, registers it and keeps the list.
void build_class(const operator_class &k, bool is_float)
{
    t_class *c = k.record;
    c->c_sym = gensym(k.name);
    c->c_filename = gensym(k.word);
    c->c_size = static_cast<int16_t>(k.size);
    c->c_flags = CLASS_FLAG_BOX;
    t_messlist *list = is_float ? mkflt(c, k.intfn, k.bangfn, k.floatfn, k.rightfn)
                                : mkfix(c, k.intfn, k.bangfn, k.floatfn);
    if (!list) {
        error("%s: out of memory while building the operator class", k.name);
        return;
    }
    class_register(_common_symbols->s_box, c);  // the float class keeps no name of its own
    if (!is_float)
        nametab_add(c->c_sym, c->c_filename, c->c_filename);
    *k.kept = c->c_messlist;  // the list grew by "sendbox"
}

// The class that x is an instance of.
t_class *class_of(t_object *x) { return reinterpret_cast<t_class *>(x->o_messlist[-1].m_sym); }

// The first atom as a long when it is one, else 0.
kro_int first_long(kro_int ac, const t_atom *av)
{
    return ac >= 1 && av && av[0].a_type == A_LONG ? av[0].a_w.w_long : 0;
}

// Completes a new instance with its outlet and right inlet; frees it and
// gives null when either cannot be made.
t_object *add_ports(t_object *x, const char *outtype, bool float_inlet)
{
    t_outlet *out = outlet_new(x, outtype);
    t_inlet *in = out ? (float_inlet ? floatin(x, 1) : intin(x, 1)) : nullptr;
    if (!in) {
        freeobject(x);
        return nullptr;
    }
    return x;
}

t_object *ibinop_make(t_messlist *list, kro_int right)
{
    auto *x = static_cast<ibinop *>(c_newobject(list));
    if (!x)
        return nullptr;
    x->b_left = 0;
    x->b_right = right;
    return add_ports(&x->b_ob, "int", false);
}

t_object *fbinop_make(t_messlist *list, double right, bool floatout)
{
    auto *x = static_cast<fbinop *>(c_newobject(list));
    if (!x)
        return nullptr;
    x->b_left = 0.0;
    x->b_right = right;
    return add_ports(&x->b_ob, floatout ? "float" : "int", true);
}

}  // namespace

//==============================================================================
// Building the classes.

void putone(t_messlist *entry, t_symbol *selector, method fn, kro_int code)
{
    *entry = t_messlist{selector, fn, {static_cast<char>(code), 0, 0, 0, 0, 0, 0, 0}};
}

t_messlist *mkfix(t_class *c, method intfn, method bangfn, method floatfn)
{
    t_messlist *list = c ? messlist_new(c) : nullptr;
    if (!list)
        return nullptr;
    bool guarded = c == &div_class || c == &pc_class;
    putone(&list[1], ps_int, intfn, A_LONG);
    putone(&list[2], ps_bang, bangfn, A_NOTHING);
    putone(&list[3], ps_set, as_method(store_left<kro_int>), A_LONG);
    putone(&list[4], ps_float, floatfn, A_FLOAT);
    putone(&list[5], ps_in1, guarded ? as_method(i_right_nonzero) : as_method(store_right<kro_int>), A_LONG);
    put_common(list);
    return list;
}

t_messlist *mkflt(t_class *c, method intfn, method bangfn, method floatfn, method rightfn)
{
    t_messlist *list = c ? messlist_new(c) : nullptr;
    if (!list)
        return nullptr;
    putone(&list[1], ps_int, intfn, A_LONG);
    putone(&list[2], ps_bang, bangfn, A_NOTHING);
    putone(&list[3], ps_set, as_method(store_left<double>), A_FLOAT);
    putone(&list[4], ps_float, floatfn, A_FLOAT);
    putone(&list[5], ps_ft1, rightfn ? rightfn : as_method(store_right<double>), A_FLOAT);
    put_common(list);
    return list;
}

void obj2_init(void)
{
    if (s_plus_messlist)
        return;
    size_t count = 0;
    const operator_class *ints = integer_classes(&count);
    for (size_t i = 0; i < count; i++)
        build_class(ints[i], false);
    const operator_class *floats = float_classes(&count);
    for (size_t i = 0; i < count; i++)
        build_class(floats[i], true);
}

//==============================================================================
// Making operators.

void *binop_new(t_symbol *s, kro_int ac, t_atom *av, t_messlist *ilist, t_messlist *flist, kro_int floatout)
{
    bool float_arg = ac >= 1 && av && av[0].a_type == A_FLOAT;
    if (float_arg && !flist) {
        object_error(_common_symbols->s_hash_B->s_thing, "int only");
        return nullptr;
    }
    if (float_arg)
        return fbinop_make(flist, av[0].a_w.w_float, floatout != 0);
    return ibinop_make(ilist, first_long(ac, av));
}

void *plus_new(t_symbol *s, kro_int ac, t_atom *av)
{
    return binop_new(s, ac, av, s_plus_messlist, s_fplus_messlist, 1);
}

void *minus_new(t_symbol *s, kro_int ac, t_atom *av)
{
    return binop_new(s, ac, av, s_minus_messlist, s_fminus_messlist, 1);
}

void *thymes_new(t_symbol *s, kro_int ac, t_atom *av)
{
    return binop_new(s, ac, av, s_times_messlist, s_ftimes_messlist, 1);
}

void *div_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_object *>(binop_new(s, ac, av, s_div_messlist, s_fdiv_messlist, 1));
    if (x && class_of(x) == &div_class)
        i_right_nonzero(reinterpret_cast<ibinop *>(x), reinterpret_cast<ibinop *>(x)->b_right);
    else if (x)
        f_right_reciprocal(reinterpret_cast<fbinop *>(x), reinterpret_cast<fbinop *>(x)->b_right);
    return x;
}

void *gt_new(t_symbol *s, kro_int ac, t_atom *av) { return binop_new(s, ac, av, s_gt_messlist, s_fgt_messlist, 0); }
void *ge_new(t_symbol *s, kro_int ac, t_atom *av) { return binop_new(s, ac, av, s_ge_messlist, s_fge_messlist, 0); }
void *lt_new(t_symbol *s, kro_int ac, t_atom *av) { return binop_new(s, ac, av, s_lt_messlist, s_flt_messlist, 0); }
void *le_new(t_symbol *s, kro_int ac, t_atom *av) { return binop_new(s, ac, av, s_le_messlist, s_fle_messlist, 0); }
void *ee_new(t_symbol *s, kro_int ac, t_atom *av) { return binop_new(s, ac, av, s_ee_messlist, s_fee_messlist, 0); }
void *ne_new(t_symbol *s, kro_int ac, t_atom *av) { return binop_new(s, ac, av, s_ne_messlist, s_fne_messlist, 0); }
void *ba_new(t_symbol *s, kro_int ac, t_atom *av) { return binop_new(s, ac, av, s_ba_messlist, nullptr, 0); }
void *bo_new(t_symbol *s, kro_int ac, t_atom *av) { return binop_new(s, ac, av, s_bo_messlist, nullptr, 0); }
void *la_new(t_symbol *s, kro_int ac, t_atom *av) { return binop_new(s, ac, av, s_la_messlist, nullptr, 0); }
void *lo_new(t_symbol *s, kro_int ac, t_atom *av) { return binop_new(s, ac, av, s_lo_messlist, nullptr, 0); }
void *ls_new(t_symbol *s, kro_int ac, t_atom *av) { return binop_new(s, ac, av, s_ls_messlist, nullptr, 0); }
void *rs_new(t_symbol *s, kro_int ac, t_atom *av) { return binop_new(s, ac, av, s_rs_messlist, nullptr, 0); }

void *pc_new(t_symbol *s, kro_int ac, t_atom *av)
{
    auto *x = static_cast<t_object *>(binop_new(s, ac, av, s_pc_messlist, s_fpc_messlist, 0));
    if (x && class_of(x) == &pc_class)
        i_right_nonzero(reinterpret_cast<ibinop *>(x), reinterpret_cast<ibinop *>(x)->b_right);
    return x;
}

//==============================================================================
// Methods called from code.

void binop_assist(t_object *x, void *box, kro_int kind, kro_int index, char *text)
{
    if (!text)
        return;
    if (kind == 1) {
        const char *help = index == 0 ? "Set Left Operand, Trigger the Calculation"
                           : index == 1 ? "Set Right Operand"
                                        : "";
        strncpy_zero(text, help, k_text_size);
        return;
    }
    char name[k_text_size];
    if (binop_opname(x, name) == 0)
        snprintf_zero(text, k_text_size, "Result = Left %s Right", name);
    else
        strncpy_zero(text, "Result", k_text_size);
}

// The box is the one the object names under "#B"; its text field holds the
// box text, whose first word is the operator's name as the user typed it.
kro_int binop_opname(t_object *x, char *text)
{
    t_object *box = nullptr;
    if (!x || !text || object_obex_lookup(x, _common_symbols->s_hash_B, &box) != 0 || !box)
        return -1;
    t_object *field = object_attr_getobj(box, gensym("textfield"));
    const char *chars = nullptr;
    uint32_t size = 0;
    if (field)
        object_method(field, _common_symbols->s_gettextptr, &chars, &size);
    if (!chars || !size || !*chars)
        return -1;
    size_t n = 0;
    while (n < size && chars[n] && chars[n] != ' ' && n + 1 < size_t(k_text_size))
        n++;
    memcpy(text, chars, n);
    text[n] = 0;
    return 0;
}

void getbin(t_symbol *s, kro_int ac, t_atom *av, kro_int *first, kro_int *second)
{
    kro_int *dest[2] = {first, second};
    kro_int start = ac == 1 ? 1 : 0;  // one atom is the second value
    *first = *second = 0;
    for (kro_int i = 0; i < ac && i < 2 && start + i < 2; i++) {
        if (av[i].a_type == A_LONG)
            *dest[start + i] = av[i].a_w.w_long;
        else
            error("%s: bad arg types", s && s->s_name ? s->s_name : "");
    }
}
