// binbuf_internal.h - the calls of kro/binbuf.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/binbuf.h"

KRO_EXTERN_C_BEGIN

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

/* binbuf_append of the one symbol. */
void binbuf_addsym(t_binbuf *x, t_symbol *s);

/* Appends the version line: "kro" "v2" and a semicolon. */
void binbuf_version(t_binbuf *x);

/* A new binbuf holding x's atoms from the read position (type index, value
 * offset) on, or null when memory runs out or the position is not one of x's.
 * skipped: the number of atoms before the position (the type index). Caller
 * frees. */
t_binbuf *binbuf_copyfrom(t_binbuf *x, kro_int typeindex, kro_int valueoffset, kro_int skipped);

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
 * Reads length bytes of text (not owned) as atoms with the lexer -> 0, or 1
 * when memory runs out. Text that is not well-formed UTF-8 is taken as Mac
 * Roman and converted first, its curly single quotes becoming double quotes.
 * append 0: replaces the contents (separators stay semicolon and comma
 * atoms); on failure x is left empty. append 1: appends, separators becoming
 * the symbols ";" and ","; on failure x keeps exactly the atoms it had.
 */
kro_int binbuf_dotext(t_binbuf *x, char **text, kro_int length, kro_int append);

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

/* Frees a handle of readtohandle. */
void read_dispose(t_handle h);
/* Posts "prbuf:" and then the atoms (attostr), eight to a line. */
void binbuf_print(t_binbuf *x);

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

/* The same with a working area of areasize atoms (0: the used size plus 20,
 * enough for the longest message). Null, with an error line, when an area of
 * more than 256 atoms cannot be had. */
void *binbuf_eval_dynamic(t_binbuf *x, kro_int argc, t_atom *argv, void *receiver, kro_int areasize);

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

kro_int binbuf_valistinsert(t_binbuf *x, const char *format, va_list ap);

KRO_EXTERN_C_END

#ifdef __cplusplus
#include <string>

/* Appends the atoms to text, spelled and separated exactly as
 * binbuf_totext does (no blank before the first). Used by atombuf_totext. */
void binbuf_spellatoms(std::string &text, const t_atom *atoms, kro_int count);
/* Appends the spelling of one atom (no blanks, no line end). */
void binbuf_spellatom(std::string &text, const t_atom *a);
/* Bytes of the value of a stored atom of that type; -1 for a
 * type that cannot be stored. */
kro_int binbuf_typewidth(int type);
/* Reads the stored value of that type at p into *a (type and
 * value; floats become 32-bit). p need not be aligned. */
void binbuf_readvalue(const char *p, int type, t_atom *a);
#endif
