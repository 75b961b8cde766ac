/*
 * atomtext.h - the message lexer and the small atom utilities of the kernel.
 *
 * readatom turns message text into atoms, one per call; every text reader of
 * the kernel (message buffers, box text, preference files, atom parsing) goes
 * through it. It has two syntaxes, the current one and the old one that
 * legacy text documents are read with, chosen process-wide by
 * cmdlex_setoldreadatom. The lexer never fails: what it cannot read as a
 * number, a separator or a dollar argument becomes a symbol.
 *
 * The rest of the module: atoms as display text, comparison and conversion to
 * numbers, clamping, allocation and copying of atom arrays (the count-and-
 * pointer convention: a caller's array and its capacity, or an array made
 * here that the caller frees with sysmem_freeptr), and the replacement of
 * placeholders such as #1 and $1 by arguments.
 *
 * Threads: the lexer is re-entrant when each caller gives its own word buffer.
 * atom_string and attostr write into one buffer per thread, overwritten by the
 * next call on that thread.
 */
#ifndef KRO_ATOMTEXT_H
#define KRO_ATOMTEXT_H

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Size of the word buffer readatom works in; a word holds at most one byte less. */
#define KRO_READATOM_WORDSIZE 32768
/* Longest word (and longest display text of one atom) in bytes. */
#define KRO_READATOM_MAXWORD 32767
/* Most atoms a 16-bit count can tell (text_toatoms, box text). */
#define KRO_ATOMTEXT_MAXATOMS 32767

/* ==== The lexer (any thread) ============================================== */

/*
 * Reads the next atom of text[offset .. length-1] into *out with the syntax
 * that cmdlex_setoldreadatom selected: 1 when an atom was read (*offset moves
 * past it), 0 when none was (end of the text, or an empty word; *offset may
 * still have moved). word: the caller's buffer of KRO_READATOM_WORDSIZE bytes.
 * text: pointer to the text pointer (a handle's master pointer, or &text);
 * not owned. A quoted run that the text leaves open in the current syntax
 * closes at the end of the text (the word is a symbol) and posts the warning
 * "missing closing quote in message text". Null arguments,
 * a negative offset or an offset past the length read nothing (0).
 */
kro_int readatom(char *word, const char *const *text, kro_int *offset, kro_int length, t_atom *out);

/* ==== Atoms as text ======================================================= */

/*
 * The display text of an atom, in this thread's buffer (overwritten by the
 * next atom_string or attostr on this thread): a long "%d", a float "%.2f",
 * a symbol its text, an object its class name ("NULL" for a null object, "?"
 * for a pointer that is not a live object), ";" and ",", a dollar argument
 * "$%d", a dollar symbol "$" and its text, type 0 "(end)", any other "?". A
 * null atom gives "(end)". Never null.
 */
const char *atom_string(const t_atom *a);

/*
 * Writes the atoms into text as one line: a long "%d", a float "%f", a symbol
 * its text, an object its class name, a dollar argument "$%d", a dollar
 * symbol "$" and its text, separated by single blanks; separators and other
 * types are left out. Each atom's piece is cut to 32,767 bytes. The caller's
 * text must hold the whole line (atomtext_totext takes a size). Null text
 * writes nothing; no atoms give the empty text.
 */
void atoms_totext(char *text, kro_int count, const t_atom *atoms);

/* ==== Numbers and comparison ============================================== */

/*
 * 1 when both are the same symbol, longs of equal value, floats of equal
 * value, or a long and a float (either order) that are equal once the long is
 * made a 32-bit float; else 0 (objects and all other types never; NaN equals
 * nothing; null is never equal).
 */
kro_int atom_equal(const t_atom *a, const t_atom *b);

/* ==== Atom arrays ========================================================= */

/*
 * One atom for a result: when *count and *array are both set, the caller's
 * array is used (*alloc 0); otherwise one atom is allocated (sysmem_newptr;
 * caller frees), *count becomes 1 and *alloc 1. -> 0; -4 (count 0, array
 * null) when it cannot be allocated; -2 for a null count or array pointer.
 * alloc may be null.
 */
kro_int atom_alloc(kro_int *count, t_atom **array, char *alloc);
/*
 * An array of needed atoms: a caller's array (*count and *array set) of at
 * least needed atoms is used (*alloc 0), one of fewer gives -1 and changes
 * nothing; otherwise a new array of needed atoms (*alloc 1; caller frees;
 * -4 when it cannot be allocated). *count becomes needed. needed below 1
 * without a caller's array gives count 0, a null array and 0. -2 for a null
 * count or array pointer. alloc may be null.
 */
kro_int atom_alloc_array(kro_int needed, kro_int *count, t_atom **array, char *alloc);

KRO_EXTERN_C_END

#endif /* KRO_ATOMTEXT_H */
