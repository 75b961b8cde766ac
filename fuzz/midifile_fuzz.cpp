// midifile_fuzz.cpp - libFuzzer target for the sequence file readers of
// "seq" and "follow": the first byte chooses a Standard MIDI File (0), track
// data without header (1) or the text form (2); the rest is the file. The
// sequence read is then printed and written out as a Standard MIDI File's
// bytes would be, and every step must finish without reading outside its
// input, dividing by zero or crashing. Run as
//   build/fuzz/midifile_fuzz -max_len=65536 corpus_dir
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz_start.h"
#include "kro/binbuf.h"
#include "kro/classic.h"
#include "kro/sysmem.h"
#include "objects/midiseq.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kro_fuzz::start_kernel();
    if (size < 1 || size > 1 << 20)
        return 0;
    auto *x = static_cast<t_midiseq *>(sysmem_newptrclear(sizeof(t_midiseq)));
    if (!x)
        return 0;
    midiseq_init(x, nullptr, nullptr);
    const uint8_t kind = data[0] % 3;
    // A block of exactly the file's size, so a read past its end is caught.
    auto *file = static_cast<uint8_t *>(sysmem_newptr(kro_int(size - 1 > 0 ? size - 1 : 1)));
    if (file && size > 1)
        std::memcpy(file, data + 1, size - 1);
    if (file && kind < 2) {
        midiseq_readdata(x, "fuzz.mid", file, size - 1, kind == 0);
    } else if (file) {
        t_binbuf *b = binbuf_new();
        char *text = reinterpret_cast<char *>(file);
        if (b) {
            binbuf_text(b, &text, kro_int(size - 1));
            midiseq_readtext(x, "fuzz.txt", b);
            freeobject(reinterpret_cast<t_object *>(b));
        }
    }
    midiseq_print(x);
    for (bool more = midiseq_rewind(x); more; more = midiseq_advance(x))
        ;
    sysmem_freeptr(file);
    midiseq_free(x);
    sysmem_freeptr(x);
    kro_fuzz::drop_console();
    return 0;
}
