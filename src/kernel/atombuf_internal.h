// atombuf_internal.h - the calls of kro/atombuf.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/atombuf.h"

KRO_EXTERN_C_BEGIN

/* Does nothing. */
void atombuf_print(t_atombuf *b);
/*
 * A new block of the binbuf's atoms from the read position (type index,
 * value offset) to the end, read with binbuf_getatom; first is the number of
 * atoms before the position and must equal index. Null for a null binbuf or
 * when memory runs out. Caller frees.
 */
t_atombuf *atombuf_frombinbuf(struct binbuf *bb, kro_int index, kro_int offset, kro_int first);

/*
 * Parses the zero-terminated text (atombuf_text) and copies at most maximum
 * atoms into atoms; *count becomes the number of atoms of the text, which
 * may exceed maximum -> 0, or 1 when atoms were cut. Null text: count 0.
 */
kro_int text_converttoatoms(const char *text, kro_int *count, t_atom *atoms, kro_int maximum);
/* Spells the atoms with atombuf_totext and copies at most size - 1 bytes into
 * text, terminated -> 0, or 1 when the text was cut or could not be made. */
kro_int atoms_converttotext(char *text, kro_int count, const t_atom *atoms, kro_int size);

/* 0 and the value when the atom at *index is a symbol (a long); 1 at the end
 * or for another type. The index advances unless at the end. */
kro_int atombuf_nextsymbol(const t_atombuf *b, kro_int *index, t_symbol **out);
kro_int atombuf_nextint(const t_atombuf *b, kro_int *index, kro_int *out);
/* The number of atoms from *index to the end (0 beyond it); the index stays. */
kro_int atombuf_nextargc(const t_atombuf *b, const kro_int *index);
/* The atom at *index, or null beyond the end; the index stays. Not owned. */
t_atom *atombuf_nextargv(t_atombuf *b, const kro_int *index);
/* The number of atoms from *index up to the next semicolon, the index moving
 * just past it; without a semicolon the number of atoms to the end, the index
 * unchanged. */
kro_int atombuf_moveargc(const t_atombuf *b, kro_int *index);
/* 1 when the first atom is the symbol s. */
kro_int atombuf_issym(const t_atombuf *b, t_symbol *s);

/* 1 when the block holds count atoms, each of the same type and value. */
kro_int atombuf_match(const t_atombuf *b, kro_int count, const t_atom *atoms);
/*
 * 1 when a scan of the block's atoms reaches the end of the pattern: an atom
 * of the current pattern atom's type that equals it (longs, floats, symbols
 * by value) moves to the next pattern atom, one that differs goes back to
 * the first; other atoms leave it. 0 for an empty block or pattern.
 */
kro_int atombuf_subset(const t_atombuf *b, const t_atombuf *pattern);

/* Replaces the atom at index by a copy of *a when index is in the block. */
void atombuf_subst(t_atombuf *b, const t_atom *a, kro_int index);

/* atom_replacearg on every atom with keepstring 0 -> 1 when any was replaced. */
kro_int atombuf_replaceargs(t_atombuf *b, kro_int count, const t_atom *args, char mark, kro_int keep);

/*
 * Writes the first min(maximum, count) atoms in their legacy saved form into
 * out -> the number written: longs and floats as they are; a symbol that
 * slash escapes as the symbol of the escaped text; ";" and "," as symbols;
 * a dollar argument as the symbol "$n"; a dollar symbol as the symbol "$"
 * and its escaped text. An object atom has no saved form: its slot gets the
 * empty symbol and the bug line "atombuf_save: an object has no saved form".
 */
kro_int atombuf_save(const t_atombuf *b, t_atom *out, kro_int maximum);
/*
 * Appends one legacy box line to bb with binbuf_insert -> its result: "#P",
 * "hidden" when hidden is set, "user" when user is set, the box kind, the
 * three values and the long as longs, then the saved form of the first
 * KRO_ATOMBUF_BATCH atoms (more posts "atombuf_savebox: buffer truncated").
 * -1 when memory runs out.
 */
kro_int atombuf_savebox(const t_atombuf *b, struct binbuf *bb, t_symbol *kind, int16_t v1, int16_t v2, int16_t v3,
                        kro_int value, kro_int hidden, kro_int user);
/*
 * For the atoms s n1 n2 ...: 1 when count is 0 or the first atom is not the
 * symbol s; otherwise a new handle (caller frees with sysmem_freehandle) of
 * the longs right after it (kro_int each), their number in *outcount, and 0;
 * other atoms after them post "extra baggage after <s>". -1 when the handle
 * cannot be made; -2 for a null pointer.
 */
kro_int atombuf_gethandle(kro_int count, const t_atom *atoms, t_handle *out, kro_int *outcount, t_symbol *s);

KRO_EXTERN_C_END
