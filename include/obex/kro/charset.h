/*
 * charset.h - text encodings: converter objects between named encodings,
 * guessing the encoding of a text, checking and stepping through UTF-8,
 * legacy Mac Roman text and symbols, and UTF-8 <-> UTF-16.
 *
 * Text inside the system is UTF-8. Conversions go through converter objects
 * of the class "charset_converter" ("nobox"), which wrap glibc iconv. The
 * nine encoding symbols and their iconv names:
 *
 *     "utf-8" UTF-8           "utf-16" UTF-16BE (no byte-order mark)
 *     "utf-16be" UTF-16BE     "utf-16le" UTF-16LE
 *     "iso-8859-1" ISO-8859-1 "us-ascii" US-ASCII
 *     "macroman" MACINTOSH    "ms-ansi" MS-ANSI     "shift_jis" SHIFT_JIS
 *
 * Every block handed out here comes from sysmem_newptr; the caller frees it
 * with sysmem_freeptr.
 *
 * Threads: a converter object is used by one thread at a time. The two shared
 * Mac Roman converters are made on first use, kept for the life of the
 * process and locked while they convert, so any thread may call the
 * Mac Roman functions.
 */
#ifndef KRO_CHARSET_H
#define KRO_CHARSET_H

#include "kro/object.h"

KRO_EXTERN_C_BEGIN

/* A converter: the object header, then the iconv conversion. */
typedef struct _charset_converter {
    t_object cc_ob;          /* header */
    void *cc_descriptor;     /* the iconv_t of the conversion; null when opening failed; owned */
    const char *cc_source;   /* iconv name of the source encoding (static text) */
    const char *cc_dest;     /* iconv name of the destination encoding (static text) */
} t_charset_converter;

/* ==== Converters (exported) ============================================== */

/* One-call conversion: -1 when an encoding or out is missing or len is below
 * 1; else the conversion's status. On success *out (caller frees) always ends
 * with a zero byte, counted in *outlen: unless the last code unit of the
 * converted text (two bytes for the UTF-16 forms, else one) is zero, one zero
 * byte is added ("abc" to "utf-16le" gives 7 bytes). The outputs are cleared
 * first. */
kro_int charset_convert(t_symbol *src, t_symbol *dst, const char *in, kro_int len, char **out,
                        kro_int *outlen);

/* ==== Checks and guesses (exported) ====================================== */

/* 1 when the text is well-formed UTF-8, else 0. len 0 or below: up to the
 * zero byte; inside a counted text a zero byte may only be the last byte.
 * *isascii (may be null) becomes 1 when no byte of 0x80 or above came before
 * the end or the failure, else 0. A null text gives 0, *isascii untouched. */
kro_int charset_isvalidutf8(const char *text, kro_int len, kro_int *isascii);
/* The number of characters up to the zero byte; *bytecount (may be null) the
 * bytes they take. A null text gives 0. */
kro_int charset_utf8_count(const char *text, kro_int *bytecount);
/* Steps n characters forward (stopping at a zero byte) or back (n below 0;
 * the caller keeps n within the text) and returns the new position;
 * *byteoffset (may be null) the signed number of bytes moved. */
const char *charset_utf8_offset(const char *text, kro_int n, kro_int *byteoffset);

/* ==== UTF-16, host order (exported) ====================================== */

/* A new zero-terminated array of UTF-16 units (caller frees) and its length
 * in units (may be null). Text that is not UTF-8 is converted with every byte
 * of 0x80 or above replaced by "*", after the error "Attempting to convert
 * non UTF-8 characters"; a null text gives an empty array and that error.
 * Null only when memory runs out. */
uint16_t *charset_utf8tounicode(const char *text, kro_int *outlen);
uint16_t *UTF8ToUnicode(const char *text, kro_int *outlen);
/* A new zero-terminated UTF-8 text (caller frees) of count units (0: up to the
 * zero unit); *outcount (may be null) the number of units converted. An
 * unpaired surrogate becomes U+FFFD. Null for null units or no memory. */
char *charset_unicodetoutf8(const uint16_t *units, kro_int count, kro_int *outcount);
char *UnicodeToUTF8(const uint16_t *units, kro_int count, kro_int *outcount);

KRO_EXTERN_C_END

#endif /* KRO_CHARSET_H */
