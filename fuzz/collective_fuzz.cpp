// collective_fuzz.cpp - libFuzzer target for the collective reader: the
// first byte chooses a collective file (0) or one held in memory (1); the
// rest is the collective. Its directory is read, then every entry is found
// by its name and read whole. Nothing may read outside the input or the
// entries' own bytes, crash, or take memory beyond the input's size. Run as
//   build/fuzz/collective_fuzz -max_len=65536 corpus_dir
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_start.h"
#include "files/xpcoll_internal.h"
#include "kro/linklist.h"
#include "kro/path.h"
#include "kro/qelem.h"
#include "kro/sysfile.h"
#include "kro/sysmem.h"
#include "kro/xpcoll.h"
#include "kernel/qelem_internal.h"

namespace {

constexpr t_fourcc k_coll = KRO_FOURCC('q', 'z', '@', 'c');

std::string s_folder;  // the private folder the collectives are written into
int16_t s_path = 0;    // its path id

void start()
{
    kro_fuzz::start_kernel();
    char name[] = "/tmp/kro_collective_fuzz_XXXXXX";
    if (!mkdtemp(name))
        std::abort();
    s_folder = name;
    std::atexit([] { std::filesystem::remove_all(s_folder); });
    char leaf[KRO_PATH_MAX];
    path_frompathname(s_folder.c_str(), &s_path, leaf);
}

// Finds every entry of x by its name and reads it whole.
void read_entries(t_xpcoll *x)
{
    std::vector<t_xpcentry *> entries;
    for (kro_int i = 0, n = linklist_getsize(x->c_entries); i < n; i++)
        entries.push_back(static_cast<t_xpcentry *>(linklist_getindex(x->c_entries, i)));
    for (t_xpcentry *e : entries) {
        t_xpcentry *found = e->e_filename ? xpcoll_getnamedentry(x, xpcoll_key(e->e_filename->s_name)) : e;
        t_filehandle f = nullptr;
        if (!found || xpcoll_openentry(x, found, &f) != 0)
            continue;
        t_handle h = nullptr;
        sysfile_readtohandle(f, &h);
        sysmem_freehandle(h);
        sysfile_close(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool started = (start(), true);
    (void)started;
    if (size < 1 || size > 1 << 20)
        return 0;
    t_xpcoll *x = nullptr;
    t_filehandle memory = nullptr;
    char *block = nullptr;
    if (data[0] % 2 == 0) {
        std::ofstream(s_folder + "/fuzz.qzf", std::ios::binary)
            .write(reinterpret_cast<const char *>(data + 1), std::streamsize(size - 1));
        x = xpcoll_open("fuzz.qzf", s_path, k_coll, 0, 0, nullptr);
    } else {
        block = static_cast<char *>(sysmem_newptr(kro_int(size > 1 ? size - 1 : 1)));
        if (block && size > 1)
            std::memcpy(block, data + 1, size - 1);
        if (block && sysfile_openptrsize(block, t_ptr_size(size - 1), 0, &memory) == 0)
            x = xpcoll_opensysfile("fuzz.qzf", k_coll, memory, 0, 0, nullptr);
    }
    if (x) {
        xpcoll_reference(x);
        read_entries(x);
        xpcoll_dereference(x);
    } else if (memory) {
        sysfile_close(memory);
    }
    sched_dequeue();  // the released collective goes
    sysmem_freeptr(block);
    kro_fuzz::drop_console();
    return 0;
}
