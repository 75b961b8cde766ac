// varargs.h - reading the variable arguments of the C interface.
//
// Two kinds travel as variable arguments: argument type codes (ints ending
// with 0) and native words (always read as a fixed count of pointer-sized
// words). Every variadic entry point reads them through these two helpers.
#pragma once

#include <cstdarg>

#include "kro/kro_types.h"

// Reads type codes into codes[0..max-1] until a 0 or max codes were taken;
// nothing past the 0 is read, and entries after the last code are untouched.
inline void varargs_typecodes(va_list &ap, char *codes, int max)
{
    for (int i = 0; i < max; i++) {
        int code = va_arg(ap, int);
        if (!code)
            return;
        codes[i] = static_cast<char>(code);
    }
}

// Reads n native words; words[n..] are left as they are.
inline void varargs_words(va_list &ap, kro_word *words, int n)
{
    for (int i = 0; i < n; i++)
        words[i] = va_arg(ap, kro_word);
}
