// legacytext_fuzz.cpp - libFuzzer target for the reader of legacy message
// text (the text form of old patcher files and of text preference files).
//
// The input is read into a message buffer (binbuf_text), spelled back as text
// (binbuf_totext) and read again: both reads must finish without reading
// outside their input or crashing, and the second spelling must equal the
// first (a spelling reads back as the same atoms). Nothing is evaluated. Run as
//   build/fuzz/legacytext_fuzz -max_len=65536 corpus_dir
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_start.h"
#include "kro/binbuf.h"
#include "kro/classic.h"
#include "kro/sysmem.h"

namespace {

// The buffer's atoms as text, or empty when they cannot be spelled.
std::string spelled(t_binbuf *b)
{
    std::string out;
    t_handle h = sysmem_newhandle(0);
    kro_int length = 0;
    if (h && binbuf_totext(b, h, &length) == 0 && length > 0)
        out.assign(*h, size_t(length));
    sysmem_freehandle(h);
    return out;
}

// A new buffer of the text, or null.
t_binbuf *read_text(const char *text, size_t size)
{
    t_binbuf *b = binbuf_new();
    t_handle h = sysmem_newhandle(kro_int(size));  // a block of exactly the text's size
    char *start = h ? *h : nullptr;
    if (b && h) {
        if (size > 0)
            std::memcpy(*h, text, size);
        binbuf_text(b, &start, kro_int(size));
    }
    sysmem_freehandle(h);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kro_fuzz::start_kernel();
    if (size > 1 << 20)
        return 0;
    t_binbuf *first = read_text(reinterpret_cast<const char *>(data), size);
    const std::string text = first ? spelled(first) : std::string();
    t_binbuf *second = read_text(text.data(), text.size());
    if (second && spelled(second) != text)
        __builtin_trap();  // a spelling read back spells differently
    if (first)
        freeobject(reinterpret_cast<t_object *>(first));
    if (second)
        freeobject(reinterpret_cast<t_object *>(second));
    kro_fuzz::drop_console();
    return 0;
}
