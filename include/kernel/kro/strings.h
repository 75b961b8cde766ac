/*
 * strings.h - the kernel's text functions and index sort, exported to externals.
 *
 * Safe copying and formatting that always terminate within the given size,
 * case conversion and case-free comparison, quoting of texts with white space,
 * the length-prefixed strings of older file and resource code (byte 0 the
 * length n, 0..255, bytes 1..n the characters), note names of MIDI note
 * numbers, four-character codes as text, and an index quicksort driven by
 * compare and swap callbacks. Texts are 8-bit; nothing here interprets UTF-8.
 * Every function may be called from any thread; the results that live in a
 * static area (quotestring, OSTypeString) are per thread.
 */
#ifndef KRO_STRINGS_H
#define KRO_STRINGS_H

#include <stdarg.h>

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

/* ---- Safe text functions ------------------------------------------------- */

/* Copies at most size - 1 characters of src (a null src is the empty text),
 * pads with NULs and stores a NUL at dst[size - 1]. Returns dst; null when
 * size <= 0 or dst is null (nothing written). */
char *strncpy_zero(char *dst, const char *src, kro_int size);
/* Appends at most size - strlen(dst) - 1 characters of src and stores a NUL at
 * dst[size - 1]; appends nothing when dst already holds size - 1 or more
 * characters, and never writes at or past dst[size]. Returns dst (null when
 * size <= 0 or dst is null). */
char *strncat_zero(char *dst, const char *src, kro_int size);
/* Formats with the size limit and a NUL at buf[size - 1]; returns the length of
 * the whole formatted text (which may exceed size - 1), 0 when size is 0. */
kro_int snprintf_zero(char *buf, size_t size, const char *fmt, ...) KRO_PRINTF(3, 4);
kro_int vsnprintf_zero(char *buf, size_t size, const char *fmt, va_list ap);

/* A copy of the text in a new block (sysmem_newptr); the caller frees it with
 * freestring. Null for a null text or when memory runs out. */
char *newstr(const char *text);
/* Frees a text made by newstr (null is ignored). */
void freestring(char *text);
/* Fills count bytes of the area with the byte (nothing when count <= 0). */
void setmem(void *area, kro_int count, kro_int byte);
/* Converts every character of the text in place (the C library's mapping). */
void upper_string(char *text);
void lower_string(char *text);
/* Case-free comparison: -1 when a sorts first (a prefix of b included), 1 when
 * b does, 0 when equal. A null text is the empty text. */
kro_int stringcasecmp(const char *a, const char *b);
/* While the text begins with "[", removes its first and its last character. */
void debracket(char *text);
/* Removes trailing "0" characters of a number text, never the first character. */
void truncate_zeros(char *text);
/* A text with white space, between double quotes, in this thread's 2048-byte
 * area (at most 2045 characters of the text are kept); a text without white
 * space is returned as it is (the same pointer). */
const char *quotestring(const char *text);
/* Writes the text to dst, quoted when it has white space: flag 0 puts it in
 * double quotes; flag 1 writes quote, backslash, quote, the text, backslash,
 * quote, quote. Without white space, flag 0 copies it and flag 1 puts it in
 * double quotes. dst must hold strlen(src) + 7 bytes. */
void quotestring_copy(const char *src, char *dst, kro_int escape);
/* The four bytes of the code, most significant first, as a text in this
 * thread's 5-byte area ('TEXT' gives "TEXT"). */
const char *OSTypeString(uint32_t code);
/* Formats, cuts to 255 characters and writes the text to standard error, the
 * debugger output (no newline is added). */
void debug_printf(const char *fmt, ...) KRO_PRINTF(1, 2);

/* ---- Length-prefixed strings and old string functions -------------------- */

/* Copies the characters of the prefixed src and terminates (dst: 256 bytes). */
void ptoccpy(char *dst, const unsigned char *src);
/* Copies at most 255 characters of src and sets the length. */
void ctopcpy(unsigned char *dst, const char *src);
/* Copies the length byte and the characters of src to dst. */
void pstrcpy(const unsigned char *src, unsigned char *dst);
/* Appends src to dst, cut at 255 characters. */
void pstrapp(const unsigned char *src, unsigned char *dst);
/* Appends q to p, cut at 255 characters. */
void pstrcat(unsigned char *p, const unsigned char *q);
/* Puts q in front of p's characters, cut at 255 characters. */
void pstrinsert(unsigned char *p, const unsigned char *q);
/* Byte-wise comparison with the sign reversed: 1 when a sorts first (a shorter
 * prefix included), -1 when b does, 0 when equal (also when either is null). */
kro_int pstrcmp(const unsigned char *a, const unsigned char *b);
/* The volume part of a colon path: up to and including its first ":", or the
 * whole name followed by ":" when there is none (cut at 255 characters). */
void pstrvolcpy(const unsigned char *path, unsigned char *dst);
/* The path from its first ":" on; just ":" when there is none. */
void pstrnovolcpy(const unsigned char *path, unsigned char *dst);
/* Removes everything up to the last ":" and the spaces after it, in place. */
void DePath(unsigned char *path);
/* Copies the index-th (from 1) prefixed string of a string list (its first two
 * bytes the count, big-endian, as in the resource) as a text into dst (256
 * bytes); dst becomes empty when the index is out of range or the list is cut
 * short. */
void IndStringCopy(char **list, kro_int index, char *dst);
/* Note name of the note number (C3 for 60, C-2 for 0) as a prefixed string. */
void NumToNote(kro_int note, unsigned char *dst);
/* For 0..127 the NumToNote text (one octave higher with octave set: 60 gives
 * C4); "-" below 0 and "+" above 127. dst: at least 16 bytes. */
void cnote2str(kro_int note, char *dst, kro_int octave);
/* "%d%d" of number / 8 + 1 and number % 8 + 1 (0 gives "11"). dst: 32 bytes. */
void NumToCOctal(kro_int number, char *dst);
/* Binary digits from the highest set bit, "0" for 0; negative numbers as their
 * 32 bits. dst: 33 bytes. */
void NumToCBinary(kro_int number, char *dst);
/* Copies count characters of src; when src is longer, adds an ellipsis (U+2026
 * in UTF-8, 3 bytes); terminates. dst must hold count + 4 bytes. Returns the
 * length of src. */
kro_int firstNChars(char *dst, kro_int count, const char *src);
/* count, or 0 when it is negative. */
kro_int LineCount(void *ignored, kro_int count);
/* Removes trailing spaces, never the first character. */
void eattrailingspaces(char *text);
/* Removes every space. */
void despace(char *text);
/* Copies src, turning only "A".."Z" to lower case. */
void lowstrcpy(char *dst, const char *src);
/* Byte-wise comparison (-1, 0, 1) of the lowstrcpy forms of both texts, each cut
 * to 2047 characters. */
kro_int lowstrcmp(const char *a, const char *b);
/* Reads, from text + *position up to end, one line of a key, a tab and a value
 * ended by a carriage return or a line feed (CR LF counts as one end): copies
 * the key and the value (the tabs and spaces after the key skipped), moves
 * *position past the line end and returns 1; 0 when no complete line remains.
 * key and value must each hold the line's length + 1 bytes. */
kro_int gettextline(const char *text, const char *end, kro_int *position, char *key, char *value);
/* Decimal digits up to the first non-digit (wrapping at 32 bits). atosl accepts
 * a leading "-". */
uint32_t atoul(const char *text);
kro_int atosl(const char *text);
/* A new block (sysmem_newptr, caller frees) with every double quote of the text
 * preceded by a backslash; *outsize = length + number of quotes + 1. Returns 0,
 * -1 for a missing argument, -4 when memory runs out or the size would not fit. */
kro_int enquote_text(const char *text, char **out, kro_int *outsize);

/* ---- Sorting --------------------------------------------------------------- */

/* Compares the elements at indices i and j: negative puts i before j. */
typedef kro_int (*t_usort_compare)(kro_int i, kro_int j);
/* Swaps the elements at indices i and j. */
typedef void (*t_usort_swap)(kro_int i, kro_int j);

/* Sorts the index range 0 .. count - 1 by the callbacks (nothing for count < 2). */
void _usort(kro_int count, t_usort_compare compare, t_usort_swap swap);
/* Sorts an array of handles to prefixed strings with pstrcmp (so the strings
 * end in descending byte order), swapping the companions (may be null) along. A
 * null handle compares equal to anything. */
void SortStringHandles(char ***strings, kro_int *companions, kro_int count);
/* The same for an array of pointers to 256-byte prefixed strings. */
void SortStringPointers(unsigned char **strings, kro_int *companions, kro_int count);

KRO_EXTERN_C_END

#endif /* KRO_STRINGS_H */
