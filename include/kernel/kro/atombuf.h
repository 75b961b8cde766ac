/*
 * atombuf.h - box text: a counted atom array in one memory block.
 *
 * An atombuf holds the text of an object or message box as atoms, its
 * arguments, or any short atom list that must travel as one pointer. The
 * patcher model fills it from typed text (atombuf_text), writes it back as
 * message text (atombuf_totext), evaluates message-box contents
 * (atombuf_eval), replaces placeholders such as #1 by a patcher's arguments
 * and converts it for the legacy document form (atombuf_save,
 * atombuf_savebox).
 *
 * The block comes from sysmem_newptr: a 32-bit count followed by that many
 * atoms. The count is read back as 16 bits, so a block never holds more than
 * KRO_ATOMBUF_MAXATOMS atoms; every function that makes one holds to that.
 * A null block counts as an empty one everywhere. A block is used by one
 * thread at a time (normally the main thread).
 */
#ifndef KRO_ATOMBUF_H
#define KRO_ATOMBUF_H

#include "kro/kro_types.h"
#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

struct binbuf; /* a message buffer (t_binbuf, binbuf.h) */

/* Most atoms one block holds (the largest 16-bit count). */
#define KRO_ATOMBUF_MAXATOMS 32767
/* Atoms read from text per batch, and the most atombuf_savebox converts. */
#define KRO_ATOMBUF_BATCH 4096
/* Most arguments atombuf_eval passes on. */
#define KRO_ATOMBUF_MAXEVALARGS 20

/* A counted atom array; allocated with room for a_argc atoms. */
typedef struct atombuf {
    kro_int a_argc;    /* number of atoms, 0 .. KRO_ATOMBUF_MAXATOMS */
    t_atom a_argv[1];  /* the atoms (a_argc of them; the block is sized to fit) */
} t_atombuf;

/* ==== Making and freeing =================================================== */

/*
 * A new block of count atoms (a negative count counts as 0), copies of atoms
 * when given, else type 0 atoms. More than KRO_ATOMBUF_MAXATOMS atoms are cut
 * to that many with a warning. Null when memory runs out; every function here
 * takes null as an empty block. Caller frees with atombuf_free.
 */
t_atombuf *atombuf_new(kro_int count, const t_atom *atoms);
/* Frees the block (null is ignored). */
void atombuf_free(t_atombuf *b);
/* The number of atoms (0 for null). */
int16_t atombuf_count(const t_atombuf *b);
/* Does nothing. */
void atombuf_print(t_atombuf *b);
/*
 * A new block of the binbuf's atoms from the read position (type index,
 * value offset) to the end, read with binbuf_getatom; first is the number of
 * atoms before the position and must equal index. Null for a null binbuf or
 * when memory runs out. Caller frees.
 */
t_atombuf *atombuf_frombinbuf(struct binbuf *bb, kro_int index, kro_int offset, kro_int first);

/* ==== Text ================================================================= */

/*
 * Frees *pb and stores a new block of the atoms of text[0 .. length-1] read
 * with readatom. Every atom is kept, up to KRO_ATOMBUF_MAXATOMS (more posts
 * "atombuf_text: text cut to 32767 atoms"). A text without atoms gives a
 * block of count 0. text: pointer to the text pointer (a handle, or &text).
 * When memory runs out, *pb becomes null and an error is posted.
 */
void atombuf_text(t_atombuf **pb, const char *const *text, kro_int length);
/*
 * Writes the atoms as message text into the handle (not terminated) and its
 * length into *length -> 0; 1 with length 0 and a 1-byte handle when the
 * handle cannot grow; -2 for a null handle or length. The atoms are spelled as
 * binbuf_totext spells them. The handle ends up exactly the text's size; a
 * locked handle is unlocked for the conversion and locked again afterwards.
 */
kro_int atombuf_totext(const t_atombuf *b, t_handle h, kro_int *length);
/*
 * Parses the zero-terminated text (atombuf_text) and copies at most maximum
 * atoms into atoms; *count becomes the number of atoms of the text, which
 * may exceed maximum -> 0, or 1 when atoms were cut. Null text: count 0.
 */
kro_int text_converttoatoms(const char *text, kro_int *count, t_atom *atoms, kro_int maximum);
/* Spells the atoms with atombuf_totext and copies at most size - 1 bytes into
 * text, terminated -> 0, or 1 when the text was cut or could not be made. */
kro_int atoms_converttotext(char *text, kro_int count, const t_atom *atoms, kro_int size);

/* ==== Reading atoms (a read index starts at 0) ============================= */

/* The atom at *index into *out, advancing the index -> 0; 1 at the end (out
 * gets type 0). */
kro_int atombuf_next(const t_atombuf *b, kro_int *index, t_atom *out);
/* The first atom -> 0; 1 for an empty block (out gets type 0). */
kro_int atombuf_firstatom(const t_atombuf *b, t_atom *out);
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
/* 0 for an empty block; 0x01 when the first atom is the symbol "patcher" or
 * "p"; 0x02 when a semicolon or comma stands anywhere but last. */
kro_int atombuf_misc(const t_atombuf *b);
/* 1 when the block holds count atoms, each of the same type and value. */
kro_int atombuf_match(const t_atombuf *b, kro_int count, const t_atom *atoms);
/*
 * 1 when a scan of the block's atoms reaches the end of the pattern: an atom
 * of the current pattern atom's type that equals it (longs, floats, symbols
 * by value) moves to the next pattern atom, one that differs goes back to
 * the first; other atoms leave it. 0 for an empty block or pattern.
 */
kro_int atombuf_subset(const t_atombuf *b, const t_atombuf *pattern);

/* ==== Changing ============================================================= */

/* Replaces the atom at index by a copy of *a when index is in the block. */
void atombuf_subst(t_atombuf *b, const t_atom *a, kro_int index);
/*
 * Converts the symbol atoms of count atoms from first (all atoms when both
 * are 0; the range is held to the block): a symbol beginning with ";" or ","
 * becomes a semicolon or comma atom, one beginning with "$" goes through
 * dollarprocess, any other loses its backslash escapes.
 */
void atombuf_set(t_atombuf *b, kro_int first, kro_int count);
/*
 * A new block of the old atoms followed by the given ones (append), of the
 * given ones followed by the old ones (prepend), or of the given ones alone
 * (replace); atombuf_set runs over the given atoms in their new place; the
 * old block is freed and *pb set to the new one. Given atoms beyond
 * KRO_ATOMBUF_MAXATOMS in all are left out with a warning; when memory runs
 * out *pb stays as it was and an error is posted. ignored: not used.
 */
void atombuf_append(t_atombuf **pb, void *ignored, kro_int count, const t_atom *atoms);
void atombuf_prepend(t_atombuf **pb, void *ignored, kro_int count, const t_atom *atoms);
void atombuf_replace(t_atombuf **pb, void *ignored, kro_int count, const t_atom *atoms);
/* atom_replacearg on every atom with keepstring 0 -> 1 when any was replaced. */
kro_int atombuf_replaceargs(t_atombuf *b, kro_int count, const t_atom *args, char mark, kro_int keep);
/* atombuf_replaceargs with the mark "#" and keep 0. */
kro_int atombuf_replacepoundargs(t_atombuf *b, kro_int count, const t_atom *args);

/* ==== Evaluating and saving ================================================ */

/*
 * Evaluates the atoms as messages (aeval) -> the result of the last message
 * sent, or null. With count above 0 the arguments become $1, $2, ... behind a
 * long 0 in slot 0; at most KRO_ATOMBUF_MAXEVALARGS are taken (more posts a
 * warning). receiver: gets the first message, or null. Main thread.
 */
void *atombuf_eval(const t_atombuf *b, kro_int count, const t_atom *args, t_object *receiver);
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

#endif /* KRO_ATOMBUF_H */
