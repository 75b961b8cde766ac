/*
 * fontinfo.h - legacy font numbers and names, imported font sizes, and text
 * in legacy encodings re-read as UTF-8.
 *
 * Old patchers name fonts by the numbers of the classic font manager. A
 * fixed table (fontinfo_init) maps numbers to names and lower-cased names to
 * numbers; a later row for a key replaces the earlier one, so a name answers
 * with the last number added for it and number 3 names "Geneva". Linux has
 * no legacy font numbers, so outside the table a number names "Arial" and a
 * name has the number 0.
 *
 * Main thread.
 */
#ifndef KRO_FONTINFO_H
#define KRO_FONTINFO_H

#include "kro/object.h"
#include "kro/sysmem.h"

KRO_EXTERN_C_BEGIN

/* A font record: a name and its legacy number (-1: none). */
typedef struct _fontinfo {
    t_symbol *name;  /* the font's name */
    int16_t number;  /* its legacy number, or -1 */
} t_fontinfo;

/* ==== Exported ============================================================= */

/* The name of a legacy font number (taken as 16-bit): the table's, else "Arial". */
t_symbol *fontinfo_getname(kro_int number);
/* The number of a font name (any case): the table's, else 0. */
kro_int fontinfo_getnumber(t_symbol *name);
/* A legacy size (16-bit) times the "kro" object's import font scale. */
double fontinfo_getsize(kro_int size);
/* The check-encoding preference of the "kro" object (1 when it has none). */
kro_int fontinfo_prefcheckencoding(void);
/* The legacy text encoding of the script of a font number: always 0 (Roman). */
kro_int fontinfo_getencoding(kro_int number);
/* Converts length bytes of text in the legacy text encoding (a classic
 * text-encoding number: 0 Roman, 1 Japanese, 2 traditional Chinese, 3 Korean,
 * 4 Arabic, 5 Hebrew, 6 Greek, 7 Cyrillic, 25 simplified Chinese, 29 Central
 * European, 35 Turkish, 36 Croatian, 37 Icelandic, 38 Romanian) into *out, a
 * new zero-terminated UTF-8 text the caller frees with sysmem_freeptr. Bytes
 * that do not convert become "?". 0 on success (1 when such fallbacks were
 * needed); otherwise the object error "error %ld converting text" on the
 * owner, *out null, and a negative code. */
kro_int fontinfo_convert(t_object *owner, const char *text, kro_int length, kro_int encoding, char **out);
/* UTF-8 text that was wrongly decoded from Mac Roman, turned back into its
 * bytes and converted from the given encoding with fontinfo_convert; -1 when
 * it cannot be turned back. */
kro_int fontinfo_reconvert(t_object *owner, const char *text, kro_int length, kro_int encoding, char **out);
/* fontinfo_reconvert on the zero-terminated text of a handle; on success the
 * handle holds the new text. */
kro_int fontinfo_reconverthandle(t_object *owner, t_handle h, kro_int encoding);

KRO_EXTERN_C_END

#endif /* KRO_FONTINFO_H */
