// keytext.h - the text of a key press, in UTF-8 whatever the locale.
//
// The toolkit reads a key's text on X with XLookupString, which writes it in
// the charset of the C library's global locale (Latin-1 in the C locale, and
// nothing for a letter the charset lacks), and takes those bytes for UTF-8:
// outside a UTF-8 locale every key beyond ASCII came out as another
// character or none. Once installed, a key's text is the character of its
// keysym written in UTF-8, in every locale. Elsewhere keys come as
// characters already and there is nothing to do.
#pragma once

#include "kro/kro_types.h"

KRO_EXTERN_C_BEGIN

// Once, on the toolkit's own connection when there is a display. Main thread.
// 1 when key texts are read in UTF-8, else 0.
kro_int keytext_install(void);

KRO_EXTERN_C_END
