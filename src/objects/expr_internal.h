// expr_internal.h - the expression language shared by its compiler and
// evaluator (exprlang.cpp), its functions (exprfuncs.cpp), the "expr" object
// (exprobj.cpp) and the "if" object (ifobj.cpp).
//
// One node type, ex_ex, serves as token, as element of the stored prefix form
// and as value. Its value is a union of pointer-sized members chosen by the
// kind, so symbols, names and pointers into the token row keep full 64-bit
// addresses. The stored form is a prefix row of nodes ended by an EX_END node:
// an operator is followed by its one or two operand subexpressions, a function
// by its arguments, a table read by its index subexpression.
//
// Integer arithmetic wraps at 32 bits (done in unsigned types); floats are
// single precision. A symbol in arithmetic counts as ex_symid (see expr.h).
#pragma once

#include <cstdint>
#include <utility>

#include "kernel/numconv.h"
#include "kro/classic.h"
#include "kro/console.h"
#include "kro/expr.h"
#include "kro/object.h"
#include "kro/outlet.h"
#include "kernel/classic_internal.h"

// Node kinds (the codes appear in messages).
enum : int32_t {
    EX_END = 0,     // ends the token row and the stored form
    EX_INT = 1,     // v_int
    EX_FLT = 2,     // v_flt
    EX_OP = 3,      // v_op: precedence << 16 | identifier
    EX_NAME = 4,    // v_name: a name's text (tokens only); owned by the token row
    EX_TBL = 5,     // v_sym: a table read, followed by the index
    EX_FUNC = 6,    // v_func: a call, followed by its arguments
    EX_SYM = 7,     // v_sym: a symbol constant or value
    EX_VSYM = 8,    // v_slot: "$sN" between quotes, the symbol in slot N-1
    EX_PGROUP = 9,  // v_ptr: "(" group, pointing at its ")" (token row only)
    EX_BGROUP = 16, // v_ptr: "[" group, pointing at its "]" (token row only)
    EX_IVAR = 17,   // v_slot: $iN
    EX_FVAR = 18,   // v_slot: $fN
    EX_SVAR = 19,   // v_slot: $sN, a table read named by the slot
    EX_SIGVAR = 20  // v_slot: $~N, never evaluable here
};

constexpr int32_t ex_opcode(int32_t prec, int32_t id) { return prec << 16 | id; }

// Operator codes: a higher precedence (upper 16 bits) binds tighter.
enum : int32_t {
    OP_SEMI = ex_opcode(1, 1),
    OP_COMMA = ex_opcode(2, 2),
    OP_LOR = ex_opcode(3, 3),
    OP_LAND = ex_opcode(4, 4),
    OP_BOR = ex_opcode(5, 5),
    OP_BXOR = ex_opcode(6, 6),
    OP_BAND = ex_opcode(7, 7),
    OP_NE = ex_opcode(8, 8),
    OP_EQ = ex_opcode(8, 9),
    OP_GE = ex_opcode(9, 10),
    OP_GT = ex_opcode(9, 11),
    OP_LE = ex_opcode(9, 12),
    OP_LT = ex_opcode(9, 13),
    OP_SR = ex_opcode(10, 14),
    OP_SL = ex_opcode(10, 15),
    OP_SUB = ex_opcode(11, 16),
    OP_ADD = ex_opcode(11, 17),
    OP_MOD = ex_opcode(12, 18),
    OP_DIV = ex_opcode(12, 19),
    OP_MUL = ex_opcode(12, 20),
    OP_NEG = ex_opcode(13, 21),
    OP_BNOT = ex_opcode(13, 22),
    OP_LNOT = ex_opcode(13, 23),
    OP_RB = ex_opcode(14, 24),
    OP_LB = ex_opcode(14, 25),
    OP_RP = ex_opcode(14, 26),
    OP_LP = ex_opcode(14, 27)
};

struct ex_func;
struct ex_ex;

// One token, stored-form node or value.
struct ex_ex {
    union {
        kro_int v_int;               // EX_INT
        kro_float v_flt;             // EX_FLT
        int32_t v_op;                // EX_OP
        char *v_name;                // EX_NAME; owned by the token row
        t_symbol *v_sym;             // EX_TBL, EX_SYM; may be null in a slot that got no symbol
        const ex_func *v_func;       // EX_FUNC; an entry of g_ex_funcs
        ex_ex *v_ptr;                // EX_PGROUP, EX_BGROUP: the closing token
        kro_int v_slot;              // EX_VSYM and variables: slot 0..8
        intptr_t v_word;             // the whole word (clearing, copying)
    } ex_cont;
    int32_t ex_type;                 // EX_...
};

// A function of the language: reads argc evaluated arguments, writes result.
using ex_funcptr = void (*)(kro_int argc, ex_ex *argv, ex_ex *result, t_expr *x);

// An entry of the function table.
struct ex_func {
    const char *f_name;   // name as written, compared exactly; null ends the table
    ex_funcptr f_func;    // the function
    int16_t f_argc;       // number of arguments, at most k_ex_maxargs
};

constexpr int k_ex_maxargs = 10;  // arguments of one function at most
constexpr int k_ex_slots = 9;     // variable slots $x1 .. $x9
constexpr int k_ex_maxdepth = 256; // groups, calls and operands nested in one expression at most

// The record of an expression; also the "expr" box object.
struct expr {
    t_object exp_ob;             // header
    t_outlet *exp_outlet;        // the box's outlet; null for records of expr_new
    ex_ex *exp_stack;            // stored form, ended by EX_END; owned (sysmem), null until compiled
    ex_ex exp_var[k_ex_slots];   // slot kinds (0 or EX_IVAR..EX_SIGVAR) and current values
    ex_ex exp_res;               // result of the last evaluation
};

// The function table, ended by an entry with a null name (exprfuncs.cpp).
extern const ex_func g_ex_funcs[];

// Selectors of the inlets of slots 1..9: "in1".."in9", "ft1".."ft9",
// "sm1".."sm9" (entry k-1 for slot k). Made once at class set-up; shared by
// "expr" and "if".
extern t_symbol *g_expr_fixsyms[k_ex_slots];
extern t_symbol *g_expr_floatsyms[k_ex_slots];
extern t_symbol *g_expr_symsyms[k_ex_slots];

KRO_EXTERN_C_BEGIN
/* The 32-bit identity of a symbol in arithmetic: FNV-1a of its text; 0 for null. */
kro_int ex_symid(const t_symbol *s);
KRO_EXTERN_C_END

// An integer-like value (integer or symbol) as an integer.
inline kro_int ex_ival(const ex_ex &v) { return v.ex_type == EX_SYM ? ex_symid(v.ex_cont.v_sym) : v.ex_cont.v_int; }
// Any value as an integer, a float truncated toward zero.
inline kro_int ex_tval(const ex_ex &v) { return v.ex_type == EX_FLT ? kro_truncate(v.ex_cont.v_flt) : ex_ival(v); }
// Any value as a float.
inline float ex_fval(const ex_ex &v) { return v.ex_type == EX_FLT ? v.ex_cont.v_flt : float(ex_ival(v)); }

inline void ex_setint(ex_ex *r, kro_int n)
{
    r->ex_type = EX_INT;
    r->ex_cont.v_word = 0;
    r->ex_cont.v_int = n;
}

inline void ex_setfloat(ex_ex *r, float f)
{
    r->ex_type = EX_FLT;
    r->ex_cont.v_word = 0;
    r->ex_cont.v_flt = f;
}

KRO_EXTERN_C_BEGIN

/* ==== Language (exprlang.cpp) ============================================== */

/* Compiles text into x's stored form (the caller has set all slot kinds to 0;
 * compiling sets those the text uses). 0 on success; 1 after posting why
 * (x->exp_stack stays null). One thread at a time per compilation. */
kro_int ex_new(t_expr *x, const char *text);
/* Evaluates the subexpression at node into result: the node after it, or
 * null when evaluation failed (posted). A null node gives null. */
ex_ex *ex_eval(t_expr *x, ex_ex *node, ex_ex *result);
/* Interns text into node's v_sym: 0, or 1 when no symbol came back. */
kro_int ex_getsym(const char *text, ex_ex *node);
/* Formats (at most 255 characters) and posts an error of x. */
void run_err(t_expr *x, const char *fmt, ...) KRO_PRINTF(2, 3);

/* ==== Tables (exprfuncs.cpp) =============================================== */

/* The values (not owned) and count of the table named name; false when no
 * table answers to the name. */
bool ex_table(t_symbol *name, kro_int **values, kro_int *count);

/* ==== The expr object (exprobj.cpp) ======================================== */

/* The "expr" class, set up on first use. */
t_messlist *expr_getclass(void);
/* Makes the selectors of g_expr_fixsyms, g_expr_floatsyms and g_expr_symsyms
 * (first call only). Main thread. */
void expr_makeselectors(void);
/* Writes the atoms as expression text into buf (size bytes, NUL included);
 * text that does not fit is cut at the limit with the line "expr: args
 * truncated". The objects compile the whole text, never cut. */
void argstostr(kro_int argc, const t_atom *argv, char *buf, kro_int size);

/* Creators of the registry: "expr" and "if" (list code). Each returns the
 * new object (caller owns it), or null. */
void *c_expr_new(t_symbol *s, kro_int ac, t_atom *av);
void *ifthen_new(t_symbol *s, kro_int ac, t_atom *av);

KRO_EXTERN_C_END

// The methods "in<K>", "ft<K>" and "sm<K>" of a class T: each calls T's store
// function with the slot number K.
template <typename T, auto In, auto Ft, auto Sm> struct ex_slot_methods {
    template <int K> static void in(T *x, kro_int n) { In(x, K, n); }
    template <int K> static void ft(T *x, double f) { Ft(x, K, f); }
    template <int K> static void sm(T *x, t_symbol *, kro_int ac, t_atom *av) { Sm(x, K, ac, av); }

    template <int... K> static void add(std::integer_sequence<int, K...>)
    {
        using kro_native::as_method;
        (c_addmess(as_method(in<K + 1>), g_expr_fixsyms[K], A_LONG, 0), ...);
        (c_addmess(as_method(ft<K + 1>), g_expr_floatsyms[K], A_FLOAT, 0), ...);
        (c_addmess(as_method(sm<K + 1>), g_expr_symsyms[K], A_GIMME, 0), ...);
    }
};

// Adds "in1".."in9", then "ft1".."ft9", then "sm1".."sm9" to the class being
// described (between c_new and c_install). In(x, K, n), Ft(x, K, f) and
// Sm(x, K, ac, av) store into slot K.
template <typename T, auto In, auto Ft, auto Sm> void ex_add_slot_methods()
{
    expr_makeselectors();
    ex_slot_methods<T, In, Ft, Sm>::add(std::make_integer_sequence<int, k_ex_slots>{});
}
