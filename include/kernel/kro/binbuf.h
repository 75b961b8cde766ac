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
/* Free method of the class: frees the handle. Called by freeobject. */
void binbuf_free(t_binbuf *x);
/* Empties x; the handle goes back to 4 bytes. */
void binbuf_clear(t_binbuf *x);
/* Empties x without resizing the handle. */
void binbuf_zero(t_binbuf *x);
/* The number of atoms (0 for null). */
kro_int binbuf_countatoms(t_binbuf *x);

/*
 * Appends count atoms (not owned; copied) -> 0; -1 with the warning
 * "couldn't grow binbuf to <size>" and g_binbuf_error set when the handle
 * cannot grow; -2 with an error line when an atom is of a type that cannot be
 * stored (anything but the eight above). Contents are unchanged on failure.
 * grow: leave a quarter of spare type-area room when the type area must grow.
 * keep: do not shrink a handle that is already large enough.
 */
kro_int binbuf_insq(t_binbuf *x, kro_int count, const t_atom *atoms, kro_int grow, kro_int keep);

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
/* binbuf_append of the one symbol. */
void binbuf_addsym(t_binbuf *x, t_symbol *s);
/* Appends count long atoms read from the handle (32-bit values), 128 at a
 * time. A count beyond the handle's size is cut to it. */
void binbuf_inshandle(t_binbuf *x, t_handle longs, kro_int count);
/* Appends the version line: "kro" "v2" and a semicolon. */
void binbuf_version(t_binbuf *x);

/*
 * Removes the atoms first .. end-1, whose values lie between the value
 * offsets firstoffset and endoffset (counted from the value offset) -> 0; -1
 * with an error line, and nothing removed, when the indexes are outside
 * 0 <= first <= end <= count or the offsets are not those of the atoms.
 */
kro_int binbuf_delete(t_binbuf *x, kro_int first, kro_int end, kro_int firstoffset, kro_int endoffset);

/* A new binbuf holding x's atoms from the read position (type index, value
 * offset) on, or null when memory runs out or the position is not one of x's.
 * skipped: the number of atoms before the position (the type index). Caller
 * frees. */
t_binbuf *binbuf_copyfrom(t_binbuf *x, kro_int typeindex, kro_int valueoffset, kro_int skipped);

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
/* binbuf_getatom from the start. */
kro_int binbuf_firstatom(t_binbuf *x, t_atom *a);
/* 0 and *out set when the next atom is a long, else 1; the position advances
 * either way. */
kro_int binbuf_getlong(t_binbuf *x, kro_int *typeindex, kro_int *valueoffset, kro_int *out);
/* 0 when the next atom is a semicolon, else 1; the position advances. */
kro_int binbuf_getsemi(t_binbuf *x, kro_int *typeindex, kro_int *valueoffset);
/* 1 when the first atom is the symbol s, else 0 (also for null). */
kro_int binbuf_issym(t_binbuf *x, t_symbol *s);
/* Bit 0x01: the first atom is "patcher" or "p"; bit 0x02: any atom is a
 * semicolon or comma. */
kro_int binbuf_misc(t_binbuf *x);
/* 1 when b2's atoms occur as a contiguous run in b1 (longs and symbols by
 * value, floats as equal doubles, other kinds by type), else 0; an empty b2
 * gives 0. */
kro_int binbuf_subset(t_binbuf *b1, t_binbuf *b2);
/* 1 when the first atom is "kro", "#N", "new" or "table". */
kro_int binbuf_chkload(t_binbuf *x);
/*
 * When the first atom is s: 0, with a new handle of the longs that directly
 * follow it (32-bit values; caller frees) and their number; anything after
 * them gives the warning "extra baggage after table". 1 when the first atom
 * is not s. -1 (no handle) when the handle cannot be made ("no space for
 * table" goes to the debugger output).
 */
kro_int binbuf_gethandle(t_binbuf *x, t_handle *out, kro_int *count, t_symbol *s);

/* ==== Text ================================================================= */

/*
 * Reads length bytes of text (not owned) as atoms with the lexer -> 0, or 1
 * when memory runs out. Text that is not well-formed UTF-8 is taken as Mac
 * Roman and converted first, its curly single quotes becoming double quotes.
 * append 0: replaces the contents (separators stay semicolon and comma
 * atoms); on failure x is left empty. append 1: appends, separators becoming
 * the symbols ";" and ","; on failure x keeps exactly the atoms it had.
 */
kro_int binbuf_dotext(t_binbuf *x, char **text, kro_int length, kro_int append);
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

/*
 * slash: writes into out (at least 2 * strlen(text) + 2 bytes) an escaped
 * copy of text and returns 1, or returns 0 (out untouched) when the text
 * needs none. Each semicolon, comma, backslash and double quote gets a
 * backslash in front, and so does a text that begins with "$" and a digit
 * 0..9 (the lexer would read it as a dollar argument or symbol).
 */
kro_int slash(char *out, const char *text);
/*
 * requote: rewrites text in place (buffer of size bytes) between double
 * quotes when the lexer would not read it back as one symbol of that text:
 * when it is empty, would be read as a number (decimal, float or "0x"
 * hexadecimal), or holds white space. Inside the quotes a backslash is
 * dropped before any character but a backslash or a double quote. A text
 * that does not fit quoted in size bytes is left as it is. Returns 1 when it
 * quoted.
 */
kro_int requote(char *text, kro_int size);
/*
 * eatzeros: removes trailing zeros after the point of a "%f" text (a whole
 * number keeps its point: "2."), then, while g_kro_floatcorrect is on and the
 * integer part intpart is 2 or more in size, rounds away the float error of
 * the fraction's fourth and later digits ("1234.569946" -> "1234.57",
 * "99.999992" -> "100."). The text never gets longer.
 */
void eatzeros(char *text, kro_int intpart);
/* The symbol of s's text with every escaping backslash removed (a backslash
 * keeps the next character); s itself when it holds no backslash. */
t_symbol *unslash(t_symbol *s);

/* Makes a new handle of the file's text (sysfile_readtextfile) -> 0 and the
 * handle (caller frees with read_dispose) and its size; 1 with "<name>: can't
 * open", "<name>: read failed" or the alert "Not enough memory to open
 * <name>". */
kro_int readtohandle(const char *name, int16_t path, t_handle *out, kro_int *size);
/* Frees a handle of readtohandle. */
void read_dispose(t_handle h);
/* Posts "prbuf:" and then the atoms (attostr), eight to a line. */
void binbuf_print(t_binbuf *x);

/* ==== Files ================================================================ */

/* Reads the file into x (cleared first): binary non-zero reads the binary
 * form, else text -> 0, or non-zero after a console line beginning with the
 * file name. */
kro_int binbuf_read(t_binbuf *x, const char *name, int16_t path, kro_int binary);
/* Writes x to the file in the binary form (binary non-zero) or as text
 * ('TEXT', "\n" line ends) -> 0, or 1 after a console line. */
kro_int binbuf_write(t_binbuf *x, const char *name, int16_t path, kro_int binary);
/* The body of binbuf_write. */
kro_int binbuf_writefiletype(t_binbuf *x, const char *name, int16_t path, kro_int binary);
/* The old binary form is not read: "<name>: can't read old format files", 1. */
kro_int binbuf_oldread(t_binbuf *x, const char *name, int16_t path);
kro_int binbuf_binread(t_binbuf *x, const char *name, int16_t path);
/* Reads the binary form from memory into x (cleared first): the bytes of h
 * (not owned) from data on (null: from the start; otherwise a pointer into
 * *h) -> 0, or 1 with "<name>: error reading file" (or the old-format line). */
kro_int binbuf_newread(t_binbuf *x, const char *name, t_handle h, const char *data);
/* Writes the binary form of x into h (emptied first; not owned) -> 0 or the
 * writer's error. */
kro_int binbuf_writetohandle(t_binbuf *x, t_handle h);

/* ==== Evaluation (the evaluator is eval.h's) ================================ */
/*
 * The receiver, when given, gets the messages up to the first semicolon;
 * after each semicolon the first atom names the next receiver. Each returns
 * the result of the last message sent, or null.
 */

/* The atoms (at most 9 taken) padded to ten arguments by argpad: $0 is a new
 * instance number, missing arguments are long 0. */
void *binbuf_eval(t_binbuf *x, kro_int argc, t_atom *argv, void *receiver);
/* The same with a working area of areasize atoms (0: the used size plus 20,
 * enough for the longest message). Null, with an error line, when an area of
 * more than 256 atoms cannot be had. */
void *binbuf_eval_dynamic(t_binbuf *x, kro_int argc, t_atom *argv, void *receiver, kro_int areasize);
/* eval with the arguments as given, the lock-out flag raised meanwhile. */
void *binbuf_make(t_binbuf *x, kro_int argc, t_atom *argv, void *receiver);
/* A binbuf of "table" and longs becomes a table (tabfromhandle); any other is
 * evaluated with the arguments as given. */
void *binbuf_loadeval(t_binbuf *x, kro_int argc, t_atom *argv, void *receiver);
/* One load of objects from x (the loader's state around binbuf_loadeval) ->
 * the object made, or null. Takes ownership of x: it is freed. */
void *binbuf_binload(t_binbuf *x, const char *name, kro_int argc, t_atom *argv);
/* eval without receiver and with the arguments: none, one long, one float or
 * two longs, from slot 0 on. */
void *binbuf_bang(t_binbuf *x);
void *binbuf_int(t_binbuf *x, kro_int n);
void *binbuf_float(t_binbuf *x, double f);
void *binbuf_fixfix(t_binbuf *x, kro_int a, kro_int b);

/*
 * Appends one message (binbuf_insert) built from the format, one atom per
 * letter: "l" a long (int), "f" a float (passed as a double), "s" a symbol,
 * "o" an object pointer; other letters are skipped and take no value. At most
 * 32 atoms; further letters are ignored and their values not read.
 * -> binbuf_insert's result.
 */
kro_int binbuf_vinsert(t_binbuf *x, const char *format, ...);
kro_int binbuf_valistinsert(t_binbuf *x, const char *format, va_list ap);

KRO_EXTERN_C_END

#ifdef __cplusplus
#include <atomic>
#include <string>

/* 1 when the handle of an append could not grow; cleared by binbuf_dotext.
 * Written by any thread that appends. */
extern std::atomic<kro_int> g_binbuf_error;
/* The form of the last file read (BINBUF_FORMAT_...). */
extern std::atomic<kro_int> g_binbuf_format;
/* Float display correction of eatzeros (1 at start); the "kro" object's
 * "floatdisplaycorrection" message sets it (main thread). */
extern std::atomic<kro_int> g_kro_floatcorrect;

/* Not exported. Appends the atoms to text, spelled and separated exactly as
 * binbuf_totext does (no blank before the first). Used by atombuf_totext. */
void binbuf_spellatoms(std::string &text, const t_atom *atoms, kro_int count);
/* Not exported. Appends the spelling of one atom (no blanks, no line end). */
void binbuf_spellatom(std::string &text, const t_atom *a);
/* Not exported. Bytes of the value of a stored atom of that type; -1 for a
 * type that cannot be stored. */
kro_int binbuf_typewidth(int type);
/* Not exported. Reads the stored value of that type at p into *a (type and
 * value; floats become 32-bit). p need not be aligned. */
void binbuf_readvalue(const char *p, int type, t_atom *a);
#endif

#endif /* KRO_BINBUF_H */
