// legacybinary_fuzz.cpp - libFuzzer target for the reader of the legacy
// binary patcher form.
//
// The input is a binary stream as a file holds it (a 4-byte header, then the
// atoms); binbuf_newread reads it from memory into a message buffer, whose
// atoms are then spelled as message text. Neither may read outside the input
// or crash; the sanitizers decide. Run as
//   build/fuzz/legacybinary_fuzz -max_len=65536 corpus_dir
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_start.h"
#include "kro/binbuf.h"
#include "kro/classic.h"
#include "kro/sysmem.h"
#include "kernel/binbuf_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kro_fuzz::start_kernel();
    if (size > 1 << 20)
        return 0;
    t_handle h = sysmem_newhandle(kro_int(size));  // a block of exactly the input's size
    t_binbuf *b = binbuf_new();
    if (h && b) {
        if (size > 0)
            std::memcpy(*h, data, size);
        if (binbuf_newread(b, "fuzz", h, nullptr) == 0) {
            t_handle text = sysmem_newhandle(0);
            kro_int length = 0;
            if (text)
                binbuf_totext(b, text, &length);
            sysmem_freehandle(text);
        }
    }
    if (b)
        freeobject(reinterpret_cast<t_object *>(b));
    sysmem_freehandle(h);
    kro_fuzz::drop_console();
    return 0;
}
