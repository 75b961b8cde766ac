/*
 * atomformat.h - atoms from native values by a format string, native values
 * from atoms by a format string, and atoms as one line of display text.
 *
 * atom_setformat and atom_getformat are real C variadic functions: each
 * format character says what the next arguments are (the tables below). They
 * follow the count-and-array rule of the atom conversions: a caller's array
 * (non-zero count, non-null array) is filled up to its count and never past
 * it; otherwise the atoms are gathered in a work array of
 * ATOMFORMAT_MAXATOMS atoms and handed back in a new block of exactly that
 * many (sysmem_newptr; caller frees with sysmem_freeptr).
 *
 * atom_gettext writes what the inspector, print objects and cell views show
 * for atoms: longs "%d", floats "%f" without trailing zeros ("2.", "2.5"),
 * symbols quoted or escaped so that the text reads back as the same atoms.
 *
 * Threads: any; nothing is shared between calls.
 */
#ifndef KRO_ATOMFORMAT_H
#define KRO_ATOMFORMAT_H

#include <stdarg.h>

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* Most atoms gathered without a caller's array, and most atoms one source
 * character ("@", "b", "p", "v") of atom_setformat produces. */
#define ATOMFORMAT_MAXATOMS 2048

/* Flags of atom_gettext (bits of one long; other bits are ignored). */
enum {
    ATOMTEXT_PLAIN_SYMBOLS = 0x2,  /* symbols written as they are: no quotes, no escapes */
    ATOMTEXT_FORCE_QUOTES = 0x4,   /* quote and escape even with ATOMTEXT_PLAIN_SYMBOLS */
    ATOMTEXT_COMMA_SEPARATED = 0x8, /* atoms separated by ", " instead of " " */
    ATOMTEXT_KEEP_ZEROS = 0x10,    /* floats keep their trailing zeros */
    ATOMTEXT_HIGH_PRECISION = 0x20, /* floats in the shortest text that reads back exactly */
    ATOMTEXT_TWO_DECIMALS = 0x40   /* floats "%.2f" (unless ATOMTEXT_HIGH_PRECISION) */
};

/*
 * Atoms from the format and the arguments that follow it. Each character
 * takes its arguments in this order ("long" is kro_int, counts are kro_int):
 *
 *   a  const t_atom *        a copy (null: the long 0)
 *   c  int                   a long atom of the value
 *   l  kro_int               a long atom
 *   f  double (d the same)   a float atom
 *   s  t_symbol *            a symbol atom
 *   o  void *                an object atom
 *   z  const char *          the symbol of the text ("<NULL>" for null)
 *   A  count, const t_atom * copies
 *   C  count, const unsigned char *  long atoms
 *   L  count, const kro_int *        long atoms
 *   F  count, const float *          float atoms
 *   D  count, const double *         float atoms
 *   S  count, t_symbol **            symbol atoms
 *   O  count, void **                object atoms
 *   Z  count, const char **          symbols ("<NULL>" for a null entry or array)
 *   @  t_symbol *name, void *object  the object's attribute value
 *   b  t_binbuf *            the buffer's atoms
 *   p  const char *          the text parsed as message text
 *   v  void *                the object's value ("getvalueof")
 *
 * Any other character is skipped and takes no argument. Production stops
 * once the capacity is reached; array and source forms are cut to the room
 * left, and a source form gives at most ATOMFORMAT_MAXATOMS atoms. None of
 * the pointers given is owned. *ac becomes the number produced; with the work
 * array and at least one atom, *av receives a new block (caller frees), with
 * none *av is left as it was.
 * -> 0; -4 when the new block cannot be allocated (*ac is set all the same);
 * -2 for a null count, array pointer or format.
 */
kro_int atom_setformat(kro_int *ac, t_atom **av, const char *fmt, ...);

/*
 * Native values from the atoms (not owned), by the format. Each character
 * names the destination of the next atom, or of the next count atoms for the
 * array forms (count kro_int, then the array; cut to the atoms left):
 *
 *   a / A  t_atom *           a copy
 *   c / C  char *             the long value cut to 8 bits
 *   l / L  kro_int *          the long value (atom_getlong)
 *   f / F  kro_float *        the float value
 *   d / D  double *           the float value widened
 *   s / S  t_symbol **        the symbol value
 *   o / O  void **            the object value
 *   z / Z  const char **      the text of the symbol value (owned by the symbol)
 *
 * A null destination skips its atoms without writing; any other character is
 * skipped and takes no argument. The walk ends at the end of the format or
 * when every atom has been used. -> 0; -2 for a null format, or null atoms
 * with a positive count.
 */
kro_int atom_getformat(kro_int ac, const t_atom *av, const char *fmt, ...);

/*
 * The atoms (not owned) as one line of text, shaped by flags (ATOMTEXT_...):
 * a long "%d"; a float "%f" less its trailing zeros (the point stays); a
 * symbol its text, between double quotes when it holds white space, else with
 * a backslash before each double quote, backslash, comma, semicolon and "$"
 * (a null symbol "<unknown>"); an object the text of its "getvaluetext"
 * answer, else its class name ("<unknown>" when null or not a live object);
 * ";" and ","; a dollar argument "$n"; a dollar symbol "$" and its text,
 * quoted as a whole; other types "<unknown>". Atoms are separated by " " (or
 * ", "), but never before a comma atom.
 * With *text null or *textsize 0, *text receives a new block of the text's
 * length + 1 (caller frees with sysmem_freeptr) and *textsize that size; an
 * empty text gives a 1-byte block and *textsize 0. Otherwise the caller's
 * buffer of *textsize bytes receives at most *textsize - 1 bytes and a
 * terminating zero. When the new block cannot be allocated nothing is written.
 * -> 0; -1 for null atoms with a positive count or no work memory; -2 for a
 * null textsize or text pointer.
 */
kro_int atom_gettext(kro_int ac, const t_atom *av, kro_int *textsize, char **text, kro_int flags);

KRO_EXTERN_C_END

#endif /* KRO_ATOMFORMAT_H */
