// operators.h - the operator objects: "+", "-", "*", "/", "%", comparisons,
// bitwise and logical combination, shifts.
//
// Each operator is a box class of integers (17 classes) and, for arithmetic,
// comparison and "%", also of floats (11 classes under the same names). The
// left inlet stores the left operand and sends the result; the right inlet
// only stores the right operand; "bang" sends again. The classes are built
// once at start-up by obj2_init, before any patcher loads; the creators are
// entries of the built-in class registry (kro/builtins.h).
//
// Operator objects run on whichever thread delivers their message and take
// no lock; obj2_init and the creators run on the main thread.
#pragma once

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* ==== Start-up =============================================================== */

// Builds the 28 method lists and registers the classes in "box", the integer
// class of each name first; enters each operator name in the name table with
// its word ("plus", "minus", ...) as file and help name. Main thread, once;
// a later call does nothing.
void obj2_init(void);

// Builds the method list of integer class c (head entry, "int", "bang", "set",
// "float", "in1", "assist", "inletinfo", "opname", end entry), stores it in
// the class record and returns it; null when memory runs out. The "in1" of
// "/" and "%" stores 0 as 1.
t_messlist *mkfix(t_class *c, method intfn, method bangfn, method floatfn);
// The same for float class c, with "ft1" in place of "in1": rightfn, or the
// plain store when rightfn is null.
t_messlist *mkflt(t_class *c, method intfn, method bangfn, method floatfn, method rightfn);
// Writes one method entry: selector, function and one type code (0: none).
void putone(t_messlist *entry, t_symbol *selector, method fn, kro_int code);

/* ==== Creators (registry entries, list code) ================================= */
/* Each gets the name it was reached by, the count and the atoms (not owned)
 * and returns the new object (caller owns it), or null. */

void *plus_new(t_symbol *s, kro_int ac, t_atom *av);
void *minus_new(t_symbol *s, kro_int ac, t_atom *av);
void *thymes_new(t_symbol *s, kro_int ac, t_atom *av);
void *div_new(t_symbol *s, kro_int ac, t_atom *av);
void *gt_new(t_symbol *s, kro_int ac, t_atom *av);
void *ge_new(t_symbol *s, kro_int ac, t_atom *av);
void *lt_new(t_symbol *s, kro_int ac, t_atom *av);
void *le_new(t_symbol *s, kro_int ac, t_atom *av);
void *ee_new(t_symbol *s, kro_int ac, t_atom *av);
void *ne_new(t_symbol *s, kro_int ac, t_atom *av);
void *ba_new(t_symbol *s, kro_int ac, t_atom *av);
void *bo_new(t_symbol *s, kro_int ac, t_atom *av);
void *la_new(t_symbol *s, kro_int ac, t_atom *av);
void *lo_new(t_symbol *s, kro_int ac, t_atom *av);
void *pc_new(t_symbol *s, kro_int ac, t_atom *av);
void *ls_new(t_symbol *s, kro_int ac, t_atom *av);
void *rs_new(t_symbol *s, kro_int ac, t_atom *av);

/*
 * Makes an operator: of the float class (flist) when the first atom is a
 * float, else of the integer class (ilist), with the first atom as the right
 * operand. floatout: the float class's outlet is declared "float" (non-zero)
 * or "int". A float argument to an operator without float class (flist null)
 * posts "int only" for the box under construction and makes nothing.
 */
void *binop_new(t_symbol *s, kro_int ac, t_atom *av, t_messlist *ilist, t_messlist *flist, kro_int floatout);

/* ==== Methods called from code =============================================== */

// Help text of inlet (kind 1) or outlet index into text (at least 256 bytes,
// caller's buffer). box is not used.
void binop_assist(t_object *x, void *box, kro_int kind, kro_int index, char *text);
// The first word of the text of x's box into text (at least 256 bytes) -> 0;
// -1 when x has no box or the box has no text.
kro_int binop_opname(t_object *x, char *text);
// Up to two long arguments: none gives 0 and 0; one gives 0 and the atom;
// more give the first two atoms. An atom that is no long posts
// "<s>: bad arg types" and gives 0. first and second must not be null.
void getbin(t_symbol *s, kro_int ac, t_atom *av, kro_int *first, kro_int *second);

KRO_EXTERN_C_END
