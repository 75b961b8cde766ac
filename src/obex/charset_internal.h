// charset_internal.h - the calls of kro/charset.h that the program keeps for
// itself: its rooms call them, externals do not reach them.
#pragma once

#include "kro/charset.h"

KRO_EXTERN_C_BEGIN

/* Makes and registers the class "charset_converter" in "nobox". Main thread,
 * start-up; later calls do nothing. */
void charset_init(void);

/* Constructor of "charset_converter" (code only): a converter from src to dst,
 * or null after "charset: could not create new converter (bad or no character
 * set supplied)" for a missing or unknown encoding, or "... (error
 * initializing converter)" when iconv refuses. Caller frees with object_free. */
t_charset_converter *charset_converter_new(t_symbol *src, t_symbol *dst);
/* Free function: closes the conversion. */
void charset_converter_free(t_charset_converter *x);
/* Handler of "convert": converts len bytes of in into a new block of exactly
 * the converted bytes (*out, *outlen; caller frees). 0; -1 for missing
 * arguments, a length below 1 or a failed conversion ("charset: error %d
 * converting character encodings"); -4 when memory runs out. */
kro_int charset_converter_convert(t_charset_converter *x, const char *in, kro_int len, char **out,
                                  kro_int *outlen);

/* The symbol when it is one of the nine encoding symbols, else null. */
t_symbol *charset_encoding_checkvalid(t_symbol *encoding);

/* Guesses the encoding of len bytes: "utf-8", "utf-16le", "utf-16be" or
 * "macroman". *isascii as for charset_isvalidutf8. */
t_symbol *charset_whichencoding(const char *text, kro_int len, kro_int *isascii);

/* Converts len bytes (below 1: the text with its zero byte) with the shared
 * converter; a new block (caller frees) and its length, or null. */
char *charset_macromantoutf8(const char *text, kro_int len, kro_int *outlen);
char *charset_utf8tomacroman(const char *text, kro_int len, kro_int *outlen);
/* The symbol itself when its text is plain ASCII, else the symbol of its text
 * converted from Mac Roman (the symbol itself when that fails). */
t_symbol *charset_macromantoutf8_sym(t_symbol *s);
/* The symbol itself when its text is plain ASCII or not valid UTF-8, else the
 * symbol of its text in Mac Roman (the symbol itself when that fails). */
t_symbol *charset_utf8tomacroman_sym(t_symbol *s);

KRO_EXTERN_C_END
