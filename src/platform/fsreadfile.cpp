// fsreadfile.cpp - a whole regular file read into memory, on both systems.
//
// Invariant: the reading is bounded by the bytes read, never by the size the
// file reports (0 for many system files, anything for a file that grows), and
// goes through fsprim_open, so a device, FIFO or socket is refused before any
// byte is read. A file that reports more than the limit is refused before any
// byte is read too. Any thread.
#include "platform/fsprims.h"

#include <cerrno>
#include <cstdint>

int fsprim_readfile(const char *native, size_t max, std::vector<char> &out)
{
    out.clear();
    int fd = fsprim_open(native, FSPRIM_READ);
    if (fd < 0)
        return -1;
    int64_t reported = 0;
    if (fsprim_fdsize(fd, &reported) && reported > 0 && uint64_t(reported) > max) {
        fsprim_close(fd);
        errno = EFBIG;
        return -1;
    }
    constexpr size_t k_chunk = 65536;  // bytes asked for by each read
    int err = 0;
    try {
        for (;;) {
            const size_t have = out.size();
            out.resize(have + k_chunk);
            const int64_t got = fsprim_pread(fd, out.data() + have, k_chunk, int64_t(have));
            out.resize(have + size_t(got > 0 ? got : 0));
            if (got <= 0) {
                err = got < 0 ? errno : 0;
                break;
            }
            if (out.size() > max) {
                err = EFBIG;
                break;
            }
        }
    } catch (const std::bad_alloc &) {
        err = ENOMEM;
    }
    fsprim_close(fd);
    if (err != 0) {
        out.clear();
        errno = err;
        return -1;
    }
    return 0;
}
