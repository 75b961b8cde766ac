// lexer_fuzz.cpp - libFuzzer target for the readers of message text.
//
// The first byte chooses the reader, the rest is its input:
//   0  the lexer, current syntax, over the whole input
//   1  the lexer, old syntax
//   2  box text: atombuf_text, then its spelling read back (both must work)
// Every reader must finish without reading outside its input or crashing;
// the sanitizers decide. Built only with -DKRO_FUZZ=ON and clang; run as
//   build/fuzz/lexer_fuzz -max_len=4096 corpus_dir
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_start.h"
#include "kro/atombuf.h"
#include "kro/atomtext.h"
#include "kro/sysmem.h"
#include "kernel/atomtext_internal.h"

namespace {

void lex_all(const char *text, kro_int length, bool old_syntax)
{
    static std::vector<char> word(KRO_READATOM_WORDSIZE);
    auto read = old_syntax ? readatom_old : readatom_new;
    kro_int offset = 0;
    t_atom a;
    while (offset < length) {
        const kro_int before = offset;
        read(word.data(), &text, &offset, length, &a);
        if (offset <= before)
            __builtin_trap(); // the lexer must always make progress
    }
}

void box_text(const char *text, kro_int length)
{
    t_atombuf *b = nullptr;
    atombuf_text(&b, &text, length);
    t_handle h = sysmem_newhandle(0);
    kro_int spelled = 0;
    if (h && atombuf_totext(b, h, &spelled) == 0) {
        t_atombuf *again = nullptr;
        atombuf_text(&again, h, spelled);
        atombuf_free(again);
    }
    sysmem_freehandle(h);
    atombuf_free(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kro_fuzz::start_kernel();
    if (size < 1 || size > 1 << 20)
        return 0;
    // The input without the selector byte, in a block of exactly its size.
    std::vector<char> input(reinterpret_cast<const char *>(data) + 1, reinterpret_cast<const char *>(data) + size);
    const kro_int length = kro_int(input.size());
    switch (data[0] % 3) {
    case 0: lex_all(input.data(), length, false); break;
    case 1: lex_all(input.data(), length, true); break;
    default: box_text(input.data(), length); break;
    }
    kro_fuzz::drop_console();
    return 0;
}
