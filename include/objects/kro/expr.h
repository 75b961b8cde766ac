/*
 * expr.h - compiled expressions for other code: expr_new and expr_eval.
 *
 * An expression is the infix language of the "expr" box (arithmetic,
 * comparison, logical and bitwise operators on 32-bit integers and 32-bit
 * floats, the variables $i1 .. $f9 .. $s9, named table reads and the built-in
 * functions). expr_new compiles it once; expr_eval evaluates it with values
 * given as atoms, as often as wanted. The record is an ordinary object of
 * class "expr": free it with freeobject (classic.h).
 *
 * A symbol that takes part in arithmetic, comparison or "!" counts as its
 * 32-bit identity: the FNV-1a hash of its text, the same value in every run.
 *
 * Threads: expr_new runs on one thread at a time (the compiler keeps one read
 * position per thread; boxes are made on the main thread). expr_eval runs on
 * any thread, takes no lock and writes only the record's slots and result.
 */
#ifndef KRO_EXPR_H
#define KRO_EXPR_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* A compiled expression (the record of the "expr" class). */
typedef struct expr t_expr;

/* ==== Expressions for other code (exported) ================================ */

/*
 * Compiles the expression spelled by the atoms (not owned; written out as text
 * of at most 255 characters). types: nine atoms, not owned, whose type codes
 * are set per variable slot: 0 unused, 1 int ($i), 2 float ($f), 3 symbol
 * ($s), 4 signal ($~); their values are not written. Returns the record (the
 * caller frees it with freeobject), or null after posting "bad expression %s"
 * and the compiler's own messages.
 */
t_expr *expr_new(kro_int argc, t_atom *argv, t_atom *types);

/*
 * Evaluates x with argv[i] (not owned) as the value of slot i for i below
 * argc (an atom of another type than its slot's is ignored; a long is not
 * converted for a float slot); slots from argc on are set to 0 and keep their
 * kind. result (not null) gets a long, a float, a symbol, or an empty atom
 * (type 0) for no result. Returns 1 on success; 0 when the evaluation failed
 * (the reason posted) or x is not an "expr" record ("invalid object for
 * expr_eval").
 */
kro_int expr_eval(t_expr *x, kro_int argc, t_atom *argv, t_atom *result);

KRO_EXTERN_C_END

#endif /* KRO_EXPR_H */
