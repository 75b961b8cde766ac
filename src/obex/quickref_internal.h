// quickref_internal.h - the calls of kro/quickref.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/quickref.h"

KRO_EXTERN_C_BEGIN

/* Fills lines (room for QUICKREF_MAXLINES, the caller's) and *count. */
void object_obex_quickref_extended(void *x, kro_int options, kro_int *count, t_symbol **lines);
/* The text of a 0-terminated list of argument type codes: "" for none, else
 * "[" codes "]" with 1 "int", 2 "float", 3 "symbol", 5 "int [0]",
 * 6 "float [0.0]", 7 "symbol", 8 "variable" joined by ", " (other codes
 * give nothing). A buffer of the calling thread, rewritten by each call. */
const char *obex_messlist_argstring(const char *types);
/* The displayed type of an attribute type: "char" and "long" are "int",
 * "float32" and "float64" "float", others themselves. */
t_symbol *attr2maxtype(t_symbol *type);
/* 1 when a's text sorts before or equal to b's (a and b are symbols). */
kro_int symbol_compare(void *a, void *b);
/* The same on two pointers to texts. */
kro_int quickref_symcompare(void *a, void *b);

KRO_EXTERN_C_END
