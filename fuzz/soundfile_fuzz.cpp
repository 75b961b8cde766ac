// soundfile_fuzz.cpp - libFuzzer target for the sound-file header readers:
// the first byte chooses the type code sndfile_info is given (0: told by the
// file, then WAVE, AIFF, AIFC and AU); the rest is the file, written to a
// private folder and read back by name. The info record must be filled or
// refused without reading outside the file or crashing, whatever sizes the
// header claims, and the chunk copies it hands out must be whole blocks.
// Run as
//   build/fuzz/soundfile_fuzz -max_len=65536 corpus_dir
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "fuzz_start.h"
#include "kro/path.h"
#include "kro/sndfile.h"
#include "kro/sysmem.h"

namespace {

// The private folder the inputs are written to, made once and removed at
// exit (the input in it is removed after each run).
char s_folder[] = "/tmp/soundfile_fuzz_XXXXXX";

const char *folder()
{
    static const bool made = [] {
        if (!mkdtemp(s_folder))
            return false;
        std::atexit([] { rmdir(s_folder); });
        return true;
    }();
    return made ? s_folder : "/tmp";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kro_fuzz::start_kernel();
    if (size < 1 || size > 1 << 20)
        return 0;
    static const t_fourcc types[] = {0, KRO_FOURCC('W', 'A', 'V', 'E'), KRO_FOURCC('A', 'I', 'F', 'F'),
                                     KRO_FOURCC('A', 'I', 'F', 'C'), KRO_FOURCC('N', 'x', 'T', 'S')};
    const t_fourcc type = types[data[0] % 5];
    const std::string file = std::string(folder()) + "/input.snd";
    FILE *out = std::fopen(file.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data + 1, 1, size - 1, out);
    std::fclose(out);
    int16_t path = 0;
    char name[KRO_FILENAME_MAX];
    t_sndfileinfo info = {};
    if (path_frompathname(file.c_str(), &path, name) == 0 && sndfile_info(name, path, type, &info) == 0) {
        // The copies are at least as long as promised.
        if (info.sf_inst && sysmem_ptrsize(info.sf_inst) < 28)
            abort();
        if (info.sf_mark && sysmem_ptrsize(info.sf_mark) < 272)
            abort();
    }
    sysmem_freeptr(info.sf_inst);
    sysmem_freeptr(info.sf_mark);
    unlink(file.c_str());
    kro_fuzz::drop_console();
    return 0;
}
