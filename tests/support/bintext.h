// bintext.h - a message buffer as the text binbuf_totext writes, for tests
// that compare what a buffer holds with the expected lines.
#pragma once

#include <string>

#include "kro/binbuf.h"
#include "kro/sysmem.h"

namespace kro_test {

// The buffer's text ("a b;\n" lines); the buffer is not changed or freed.
inline std::string binbuf_text(t_binbuf *b)
{
    t_handle h = sysmem_newhandle(0);
    kro_int length = 0;
    binbuf_totext(b, h, &length);
    std::string text(*h, size_t(length));
    sysmem_freehandle(h);
    return text;
}

}  // namespace kro_test
