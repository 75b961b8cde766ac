// threadlocale.h - the C library's locale as each thread sees it.
//
// The program writes and reads numbers with the C library (printf's "%f",
// strtod), so their form follows the locale: a decimal comma under de_DE. Two
// rules keep it at the C locale's point on every thread:
//   - the process's global locale is never changed once the program runs: a
//     setlocale call linked into the program (the toolkit switches to the
//     environment's locale around each key lookup and to read the locale's
//     names) changes the locale of the calling thread alone, so no other
//     thread sees it, even for a moment; a query answers for that thread;
//   - each thread the program starts, the main thread among them, takes the
//     C locale for itself (threadlocale_use_c), so a plug-in that sets the
//     global locale does not reach the program's numbers either.
// Windows: the toolkit switches no locale; threadlocale_use_c does the same.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Gives the calling thread the C locale, whatever the global one is. Call
// first thing in each thread the program starts. Any thread.
void threadlocale_use_c(void);

KRO_EXTERN_C_END
