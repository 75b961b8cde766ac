/*
 * binbuf.h - message buffers: message text as one block of type bytes and values.
 *
 * A t_binbuf holds message text: atoms in which semicolon atoms end messages
 * to named receivers and comma atoms separate messages to the same receiver.
 * It is the in-memory form of legacy text patchers, message and object box
 * contents, text preference files and the clipboard's text.
 *
 * Stored form, in one relocatable handle (b_stuff):
 *
 *     0 .. b_count-1            one type byte per atom (A_LONG, A_FLOAT, A_SYM,
 *                               A_OBJ, A_SEMI, A_COMMA, A_DOLLAR, A_DOLLSYM)
 *     b_count                   a 0 byte
 *     .. b_valoffset-1          padding (zero)
 *     b_valoffset .. b_size-1   the values, in atom order, each in its width:
 *
 *         A_LONG, A_DOLLAR           4 bytes (int32_t)
 *         A_FLOAT                    8 bytes (the 32-bit float as a double)
 *         A_SYM, A_OBJ, A_DOLLSYM    8 bytes (the pointer; a dollar symbol's
 *                                    symbol is its text without the "$")
 *         A_SEMI, A_COMMA            none
 *
 * Values are not aligned; they are read and written with memcpy. Invariants:
 * b_valoffset is even, at least 4 and above b_count; b_size is at least 4 and
 * at most the handle's size; an empty binbuf has count 0, value offset 4,
 * used size 4 and a 0 first byte.
 *
 * A read position is a type index and a value offset (counted from
 * b_valoffset), both starting at 0; it stays valid only while the binbuf is
 * not changed. A binbuf is not locked: one thread uses it at a time. The
 * evaluator (eval.h) re-reads the handle for every atom, so a message that
 * changes the binbuf being evaluated never makes it read outside the block.
 *
 * Text uses the lexer of atomtext.h to read and the spelling rules below to
 * write (lines end with "\n"); the binary file form is binfile.h's.
 */
#ifndef KRO_BINBUF_H
#define KRO_BINBUF_H

#include <stdarg.h>

#include "kro/object.h"
#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

/* A message buffer; made by binbuf_new, freed with freeobject (or object_free). */
typedef struct binbuf {
    t_messlist *b_messlist;  /* tiny header: method-list pointer of the class "binbuf" */
    uint32_t b_magic;        /* tiny header: OBJ_MAGIC while alive */
    t_handle b_stuff;        /* the stored form; owned, freed with the binbuf */
    kro_int b_valoffset;     /* bytes of the type area: where the values begin */
    kro_int b_count;         /* atoms stored */
    kro_int b_size;          /* bytes of b_stuff in use (type area plus values) */
} t_binbuf;

/* Most atoms of one message appended by binbuf_insert, and per text batch. */
#define BINBUF_MAXATOMS 4096

/* Values of g_binbuf_format. */
enum {
    BINBUF_FORMAT_TEXT = 0,
    BINBUF_FORMAT_OLDBINARY = 1,
    BINBUF_FORMAT_BINARY = 2
};

/* ==== Life and contents ==================================================== */

/* A new empty binbuf (class "binbuf", made on first use), or null when memory
 * runs out. Caller frees with freeobject. */
t_binbuf *binbuf_new(void);

/*
 * Appends one message: the atoms and a semicolon -> the append's result; 0
 * and nothing added for a count below 1. More than 4096 atoms are cut to 4096
 * with the warning "message too long". The symbol atoms of the caller's array
 * are first rewritten in place by dollarprocess2 ("#1" becomes $1, "#1-x" the
 * dollar symbol 1-x). The symbol argument is not used.
 */
kro_int binbuf_insert(t_binbuf *x, t_symbol *ignored, kro_int count, t_atom *atoms);

/*
 * Replace (binbuf_set) or append to (binbuf_append) x's contents. The symbol
 * atoms of the caller's array are first rewritten in place: a text beginning
 * with ";" or "," becomes a semicolon or comma atom, one beginning with "$"
 * goes through dollarprocess, any other loses its backslash escapes. Also
 * the class's "set" and "append" methods. binbuf_set leaves x as it was when
 * memory runs out.
 */
void binbuf_set(t_binbuf *x, t_symbol *ignored, kro_int count, t_atom *atoms);
void binbuf_append(t_binbuf *x, t_symbol *ignored, kro_int count, t_atom *atoms);
/* Appends count long atoms read from the handle (32-bit values), 128 at a
 * time. A count beyond the handle's size is cut to it. */
void binbuf_inshandle(t_binbuf *x, t_handle longs, kro_int count);

/*
 * Removes the atoms first .. end-1, whose values lie between the value
 * offsets firstoffset and endoffset (counted from the value offset) -> 0; -1
 * with an error line, and nothing removed, when the indexes are outside
 * 0 <= first <= end <= count or the offsets are not those of the atoms.
 */
kro_int binbuf_delete(t_binbuf *x, kro_int first, kro_int end, kro_int firstoffset, kro_int endoffset);

/*
 * Appends one legacy box line to dest with binbuf_insert: "#P", "hidden"
 * when hidden is set, "user" when user is set, the box kind, the three
 * values and the long as longs, then x's first 4096 atoms in saved form
 * (a symbol that slash escapes as the symbol of the escaped text, separators
 * as the symbols ";" and ",", a dollar argument as the symbol "$n", a dollar
 * symbol as the symbol "$" and its escaped text; an object atom posts the
 * bug line "binbuf_dump" and is left out). More than 4096 atoms give the
 * warning "binbuf_savebox: buffer truncated". -> binbuf_insert's result.
 */
kro_int binbuf_savebox(t_binbuf *x, t_binbuf *dest, t_symbol *kind, int16_t v1, int16_t v2, int16_t v3,
                       kro_int value, kro_int hidden, kro_int user);

/* ==== Reading atoms ======================================================== */

/* 0 and the atom at the position, both advanced; 1 at the end (or for a
 * position outside x), with a_type 0. Floats come back as 32-bit floats; for
 * a separator only the type is written. */
kro_int binbuf_getatom(t_binbuf *x, kro_int *typeindex, kro_int *valueoffset, t_atom *a);
/*
 * When the first atom is s: 0, with a new handle of the longs that directly
 * follow it (32-bit values; caller frees) and their number; anything after
 * them gives the warning "extra baggage after table". 1 when the first atom
 * is not s. -1 (no handle) when the handle cannot be made ("no space for
 * table" goes to the debugger output).
 */
kro_int binbuf_gethandle(t_binbuf *x, t_handle *out, kro_int *count, t_symbol *s);

/* ==== Text ================================================================= */

/* binbuf_dotext replacing. */
kro_int binbuf_text(t_binbuf *x, char **text, kro_int length);
/* binbuf_dotext appending. */
kro_int binbuf_addtext(t_binbuf *x, char **text, kro_int length);

/*
 * Spells the atoms into h (resized to the text, not zero-terminated) -> 0 and
 * the length; 1 and length 0 when h cannot grow (h then has 1 byte). Atoms
 * are separated by one blank, except after a semicolon and before a
 * semicolon or comma; a semicolon is followed by "\n". Longs "%d"; floats
 * "%f" less trailing zeros (eatzeros); symbols escaped (slash) and quoted
 * (requote; the empty symbol is ""); objects "(classname)"; dollar
 * arguments "$n"; dollar symbols "$" and the escaped text, white space
 * escaped with a backslash. Every atom reads back as itself, but for dollar
 * symbols whose text is empty or begins with a digit and a digit 1..9.
 */
kro_int binbuf_totext(t_binbuf *x, t_handle h, kro_int *length);

/* Makes a new handle of the file's text (sysfile_readtextfile) -> 0 and the
 * handle (caller frees with read_dispose) and its size; 1 with "<name>: can't
 * open", "<name>: read failed" or the alert "Not enough memory to open
 * <name>". */
kro_int readtohandle(const char *name, int16_t path, t_handle *out, kro_int *size);

/* ==== Files ================================================================ */

/* Reads the file into x (cleared first): binary non-zero reads the binary
 * form, else text -> 0, or non-zero after a console line beginning with the
 * file name. */
kro_int binbuf_read(t_binbuf *x, const char *name, int16_t path, kro_int binary);
/* Writes x to the file in the binary form (binary non-zero) or as text
 * ('TEXT', "\n" line ends) -> 0, or 1 after a console line. */
kro_int binbuf_write(t_binbuf *x, const char *name, int16_t path, kro_int binary);

/* ==== Evaluation (the evaluator is eval.h's) ================================ */
/*
 * The receiver, when given, gets the messages up to the first semicolon;
 * after each semicolon the first atom names the next receiver. Each returns
 * the result of the last message sent, or null.
 */

/* The atoms (at most 9 taken) padded to ten arguments by argpad: $0 is a new
 * instance number, missing arguments are long 0. */
void *binbuf_eval(t_binbuf *x, kro_int argc, t_atom *argv, void *receiver);
/* eval with the arguments as given, the lock-out flag raised meanwhile. */
void *binbuf_make(t_binbuf *x, kro_int argc, t_atom *argv, void *receiver);

/*
 * Appends one message (binbuf_insert) built from the format, one atom per
 * letter: "l" a long (int), "f" a float (passed as a double), "s" a symbol,
 * "o" an object pointer; other letters are skipped and take no value. At most
 * 32 atoms; further letters are ignored and their values not read.
 * -> binbuf_insert's result.
 */
kro_int binbuf_vinsert(t_binbuf *x, const char *format, ...);

KRO_EXTERN_C_END

#ifdef __cplusplus
#include <atomic>

/* 1 when the handle of an append could not grow; cleared by binbuf_dotext.
 * Written by any thread that appends. */
extern std::atomic<kro_int> g_binbuf_error;
/* The form of the last file read (BINBUF_FORMAT_...). */
extern std::atomic<kro_int> g_binbuf_format;
/* Float display correction of eatzeros (1 at start); the "kro" object's
 * "floatdisplaycorrection" message sets it (main thread). */
extern std::atomic<kro_int> g_kro_floatcorrect;
#endif

#endif /* KRO_BINBUF_H */
