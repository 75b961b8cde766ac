// atomtext_internal.h - the calls of kro/atomtext.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/atomtext.h"

KRO_EXTERN_C_BEGIN

/* The current syntax, whatever the mode. */
kro_int readatom_new(char *word, const char *const *text, kro_int *offset, kro_int length, t_atom *out);
/* The old syntax of legacy text documents, whatever the mode. */
kro_int readatom_old(char *word, const char *const *text, kro_int *offset, kro_int length, t_atom *out);

/* Selects the syntax of readatom: 0 the current one, non-zero the old one ->
 * the previous mode. Callers that change it restore it afterwards. */
kro_int cmdlex_setoldreadatom(kro_int mode);

/*
 * Reads every atom of the zero-terminated text into atoms and their number
 * into *count -> 0 when the whole text was read, 1 when it was cut (the last
 * readatom result). At most KRO_ATOMTEXT_MAXATOMS atoms are read: the caller's
 * array must hold that many, or as many as the text has atoms. A null text
 * gives count 0; a null count or array reads nothing. The three names are the
 * same operation.
 */
kro_int text_toatoms(const char *text, int16_t *count, t_atom *atoms);
kro_int strtoatoms(const char *text, int16_t *count, t_atom *atoms);
kro_int textToAtoms(const char *text, int16_t *count, t_atom *atoms);

/*
 * The same with the array's capacity: at most capacity atoms are stored ->
 * 0 when the whole text was read, 1 when atoms were left over (the text was
 * cut), -2 for a null count or array. *count: the atoms stored.
 */
kro_int atomtext_parse(const char *text, kro_int capacity, kro_int *count, t_atom *atoms);

/*
 * 1 when the current syntax reads the whole text as one long or one float
 * (hexadecimal included: "0x1F", ".5", "-3", "5." and "-." are numbers; "1e5",
 * "0x" and "-" are not), else 0. Writers quote symbols whose text this says
 * yes to, so that they read back as symbols. Null gives 0.
 */
kro_int atomtext_isnumber(const char *text);

/*
 * For message text made from atoms (binbuf_set, binbuf_append, atombuf_set):
 * a symbol "$" and a digit 1..9 becomes that dollar argument; "$", a digit
 * and more text whose first character is not a digit 1..9 becomes the dollar
 * symbol of the text after "$" (backslash escapes removed); any other symbol
 * loses its backslash escapes. Other atoms and null are left as they are.
 */
void dollarprocess(t_atom *a);
/* For binbuf_insert: "#" and a digit 0..9 becomes that dollar argument; "#", a
 * digit and more text whose first character is not a digit becomes the dollar
 * symbol of the text after "#"; everything else is left as it is. */
void dollarprocess2(t_atom *a);

/* As atom_string for a type code and a value, except that floats (and every
 * type but long, symbol, object, the separators and the dollar types) give
 * "?". A null value gives "(end)" for type 0 and "?" for the others. */
const char *attostr(kro_int type, const union word *value);

/* The same into size bytes at most (always terminated) -> 0, or 1 when the
 * line was cut; -2 for a null text or a size below 1. */
kro_int atomtext_totext(char *text, kro_int size, kro_int count, const t_atom *atoms);

/* Writes the atom's text: type 0 "None", a long "%d", a float "%f", a symbol
 * its text; other types write nothing (text keeps what it held). text: at
 * least 32 bytes, or the symbol's length + 1. */
void atomprint(const t_atom *a, char *text);
/* As atomprint, but a float is written as "%d" of its value truncated. */
void atomintprint(const t_atom *a, char *text);

/* A long's value, a float truncated toward zero (NaN 0, out-of-range values
 * their nearest end of the 32-bit range), 0 for other types and null. */
kro_int atom_toint(const t_atom *a);
/* A long or float as a double; 0 for other types and null. */
double atom_tofloat(const t_atom *a);

/* value held between the bounds; a bound of type 0 (or null) is none. The
 * minimum is tested first, then the maximum. Bounds are read with atom_toint. */
kro_int aconstrain(kro_int value, const t_atom *minimum, const t_atom *maximum);
/* The same for a double; bounds read with atom_tofloat. */
double fconstrain(double value, const t_atom *minimum, const t_atom *maximum);

/*
 * Copies count atoms of source: into the caller's array (*outcount > 0 and
 * *outarray set) as many as fit, *outcount becoming the smaller of the two;
 * otherwise into a new array of count atoms (caller frees). -> 0; -1 for a
 * null pointer or when the new array cannot be allocated (count 0).
 */
kro_int copyatoms(kro_int count, const t_atom *source, kro_int *outcount, t_atom **outarray);

/*
 * Replaces a placeholder atom by an argument (arguments indexed from 0) -> 1
 * when the atom was replaced. The atom's text (a symbol's, or a "string"
 * object's) that begins with mark and a digit n: just those two characters
 * become a copy of argument n (n below count), else with keep the symbol "#n",
 * else the long 0; with more text, the text of argument n (atom_string), or
 * "#n" with keep, or "0", followed by the rest of the text (32,767 bytes at
 * most), as a new string object for a string, else as a symbol. With mark "$",
 * dollar arguments and dollar symbols are replaced the same way. A string
 * object that was replaced is freed unless keepstring is set. Null: 0.
 */
kro_int atom_replacearg(t_atom *a, kro_int count, const t_atom *args, char mark, kro_int keep,
                        kro_int keepstring);
/* A dollar argument n becomes the symbol "#n", a dollar symbol the symbol of
 * "#" and its text (at most 255 bytes); other atoms are left as they are. */
void atom_dedollar(t_atom *a);

KRO_EXTERN_C_END
