// patchertext_fuzz.cpp - libFuzzer target for compressed patcher text (the
// framed, base-64, zlib form of the clipboard): the input is decompressed,
// and what comes out is parsed as JSON. Neither may read outside its input or
// crash, nor may the text inflate past its bound. Run as
//   build/fuzz/patchertext_fuzz -max_len=65536 corpus_dir
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_start.h"
#include "kro/atom.h"
#include "kro/json.h"
#include "kro/objnew.h"
#include "kro/patchertext.h"
#include "kro/sysmem.h"
#include "obex/json_internal.h"
#include "obex/patchertext_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kro_fuzz::start_kernel();
    if (size > 1 << 20)
        return 0;
    std::vector<char> input(data, data + size);  // a block of exactly the input's size
    input.push_back(0);                          // the reader stops at a 0 byte too
    t_handle h = sysmem_newhandle(0);
    if (h && compression_decompressjson(input.data(), kro_int(size), h) == 0) {
        t_jsonreader *r = jsonreader_new();
        t_atom result;
        atom_setobj(&result, nullptr);
        if (r && jsonreader_parse_len(r, *h, sysmem_handlesize(h) - 1, &result) == 0 && atom_getobj(&result))
            object_free(atom_getobj(&result));
        if (r)
            object_free(r);
    }
    sysmem_freehandle(h);
    kro_fuzz::drop_console();
    return 0;
}
