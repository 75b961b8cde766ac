// textconv.h - conversion of text between encodings named as iconv names
// them ("UTF-8", "UTF-16BE", "UTF-16LE", "ISO-8859-1", "US-ASCII",
// "MACINTOSH", "MS-ANSI", "SHIFT_JIS"). posix/textconv.cpp runs glibc iconv,
// win/textconv.cpp the system's code pages through UTF-16.
#pragma once

#include <cstddef>

// An open conversion; made by textconv_open, freed by textconv_close.
struct textconv;

// Opens a conversion from one encoding to another; null (errno set) when
// either is unknown or the conversion cannot be had.
textconv *textconv_open(const char *to, const char *from);
// Frees the conversion (null: nothing).
void textconv_close(textconv *t);
// Converts the whole input into out (room bytes), starting from the initial
// state and ending any shift state: 0 with *produced the bytes written, or
// non-zero (an errno value: EILSEQ for input that is not the source
// encoding or has no form in the destination, E2BIG when out is too small).
long textconv_run(textconv *t, const char *in, size_t len, char *out, size_t room, size_t *produced);
