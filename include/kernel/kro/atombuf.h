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

/* ==== Reading atoms (a read index starts at 0) ============================= */

/* The atom at *index into *out, advancing the index -> 0; 1 at the end (out
 * gets type 0). */
kro_int atombuf_next(const t_atombuf *b, kro_int *index, t_atom *out);
/* The first atom -> 0; 1 for an empty block (out gets type 0). */
kro_int atombuf_firstatom(const t_atombuf *b, t_atom *out);
/* 0 for an empty block; 0x01 when the first atom is the symbol "patcher" or
 * "p"; 0x02 when a semicolon or comma stands anywhere but last. */
kro_int atombuf_misc(const t_atombuf *b);

/* ==== Changing ============================================================= */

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

KRO_EXTERN_C_END

#endif /* KRO_ATOMBUF_H */
