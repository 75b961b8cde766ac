// filecopy.cpp - FileCopy and its steps (filecopy.h): the room check, the
// destination folder, the copy's creation, the data fork copied through
// the system's own copy or a buffer, and the dates and lock.
//
// Invariant: the copy is written into a temporary file beside its final
// name and renamed there only when complete, so FileCopy either returns 0
// with the whole copy in place or leaves the destination as it was; every
// descriptor it opened is closed on every path out. Names are single components: nothing reaches outside
// the folders named by path id.
#include "files/filecopy.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/tempfile.h"
#include "kro/path.h"
#include "platform/fsprims.h"
#include "platform/sysprims.h"
#include "files/path_internal.h"

namespace {

constexpr int32_t kBufferSize = 16384;   // allocated when the caller gives none
constexpr int32_t kSmallBufferSize = 512;
constexpr int64_t kSector = 512;

int64_t (*s_freespace)(const char *, int64_t *) = nullptr;  // tests' seam; null: the system's answer

int16_t errno_status() { return int16_t(errno ? errno : -1); }

// The C text of a length-prefixed name into out (256 bytes): false for a
// null, empty, "." or ".." name, or one holding '/' or a zero byte.
bool plain_name(const unsigned char *p, char *out)
{
    if (!p || p[0] == 0)
        return false;
    std::memcpy(out, p + 1, p[0]);
    out[p[0]] = 0;
    if (std::strlen(out) != p[0] || std::strchr(out, '/') || std::strchr(out, fsprim_separator))
        return false;
    return std::strcmp(out, ".") != 0 && std::strcmp(out, "..") != 0;
}

bool is_empty_name(const unsigned char *p) { return !p || p[0] == 0; }

// The native name of name in folder path (an empty name: the folder).
bool native(int32_t path, const char *name, std::string *out)
{
    char full[KRO_PATH_MAX];
    if (path < INT16_MIN || path > 0 || path_tonativename(int16_t(path), name, full) != 0)
        return false;
    *out = full;
    return true;
}

int64_t round_up(int64_t n, int64_t unit) { return (n + unit - 1) / unit * unit; }

// The destination folder (native): -120 when the item is not a folder.
int16_t GetDestinationDirInfo(const std::string &folder)
{
    t_fsprim_stat st;
    if (!fsprim_stat(folder.c_str(), true, &st))
        return errno_status();
    return st.kind == SYSPRIM_FOLDER ? 0 : FILECOPY_ERR_NOT_FOLDER;
}

// Creates the copy as a new temporary file beside its final name (which it
// replaces only once complete, so a failed copy never costs the file it was
// to replace): its descriptor (read and write) and *temp, or -1 with errno.
int HCreateMinimum(const std::string &file, uint32_t mode, std::string *temp)
{
    *temp = file_maketemp(file);
    if (temp->empty())
        return -1;
    int fd = fsprim_open(temp->c_str(), FSPRIM_READWRITE);
    if (fd < 0 || fsprim_fchmod(fd, mode) != 0) {
        int err = errno;
        if (fd >= 0)
            fsprim_close(fd);
        fsprim_remove(temp->c_str());
        temp->clear();
        errno = err;
        return -1;
    }
    return fd;
}

// Copies count bytes at offset at through the buffer.
int16_t buffer_copy(int src, int dst, int64_t at, size_t count, char *buffer)
{
    int64_t n = fsprim_pread(src, buffer, count, at);
    if (n < 0)
        return errno_status();
    for (int64_t done = 0; done < n;) {
        int64_t w = fsprim_pwrite(dst, buffer + done, size_t(n - done), at + done);
        if (w < 0)
            return errno_status();
        done += w;
    }
    return 0;
}

// The open forks and the buffer of one FileCopy, released on every path.
struct CopyState {
    int src = -1;
    int dst = -1;
    std::string temp;         // the copy's temporary file once created
    char *owned = nullptr;    // the buffer FileCopy allocated
    bool done = false;        // the temporary file became the copy

    ~CopyState()
    {
        if (src >= 0)
            fsprim_close(src);
        if (dst >= 0)
            fsprim_close(dst);
        if (!done && !temp.empty())
            fsprim_remove(temp.c_str());
        std::free(owned);
    }
};

// The buffer to copy with: the caller's, else a new one (16,384 or 512 bytes).
int16_t take_buffer(CopyState &s, void **buffer, int32_t *size)
{
    if (*buffer && *size > 0)
        return 0;
    for (int32_t want : {kBufferSize, kSmallBufferSize}) {
        if ((s.owned = static_cast<char *>(std::malloc(size_t(want))))) {
            *buffer = s.owned;
            *size = want;
            return 0;
        }
    }
    return FILECOPY_ERR_NO_MEMORY;
}

int16_t copy_file(const std::string &source, const std::string &folder, const char *name, void *buffer,
                  int32_t size, bool preflight)
{
    if (preflight)
        if (int16_t err = PreflightFileCopySpace(source.c_str(), folder.c_str()))
            return err;
    if (int16_t err = GetDestinationDirInfo(folder))
        return err;
    CopyState s;
    if (int16_t err = take_buffer(s, &buffer, &size))
        return err;
    t_fsprim_stat st;
    if ((s.src = fsprim_open(source.c_str(), FSPRIM_READ)) < 0 || !fsprim_stat(source.c_str(), true, &st))
        return errno_status();
    std::string copy = folder + fsprim_separator + name;
    if ((s.dst = HCreateMinimum(copy, st.mode & 0777, &s.temp)) < 0)
        return errno_status();
    uint8_t data = 0, resource = 0;
    if (int16_t err = CheckForForks(source.c_str(), &data, &resource))
        return err;
    if (data)
        if (int16_t err = CopyFork(s.src, s.dst, buffer, size))
            return err;
    if (fsprim_close(s.dst) != 0) {
        s.dst = -1;
        return errno_status();
    }
    s.dst = -1;
    if (int16_t err = CopyFileMgrAttributes(source.c_str(), s.temp.c_str(), 1))
        return err;
    if (fsprim_rename_replace(s.temp.c_str(), copy.c_str()) != 0)
        return errno_status();
    s.done = true;
    return 0;
}

}  // namespace

void filecopy_setfreespace(int64_t (*freespace)(const char *folder, int64_t *blocksize)) { s_freespace = freespace; }

int16_t PreflightFileCopySpace(const char *source, const char *destinationFolder)
{
    t_fsprim_stat st;
    if (!source || !destinationFolder || !fsprim_stat(source, true, &st))
        return errno_status();
    int64_t block = 0;
    int64_t free = (s_freespace ? s_freespace : fsprim_freespace)(destinationFolder, &block);
    if (free < 0 || block <= 0)
        return errno_status();
    int64_t needed = round_up(round_up(int64_t(st.size), kSector), block);  // the resource fork needs none
    return needed / block > free / block ? FILECOPY_ERR_NO_ROOM : 0;
}

int16_t CheckForForks(const char *file, uint8_t *hasDataFork, uint8_t *hasResourceFork)
{
    t_fsprim_stat st;
    if (!file || !fsprim_stat(file, true, &st))
        return errno_status();
    if (hasDataFork)
        *hasDataFork = st.size > 0;
    if (hasResourceFork)
        *hasResourceFork = 0;
    return 0;
}

int16_t CopyFileMgrAttributes(const char *source, const char *destination, uint8_t copyLock)
{
    t_fsprim_stat st;
    if (!source || !destination || !fsprim_stat(source, true, &st))
        return errno_status();
    if (fsprim_copytimes_named(source, destination) != 0)
        return errno_status();
    if (copyLock && (st.mode & 0200) == 0)
        (void)fsprim_chmod(destination, st.mode & 0555);  // a failure to lock is not reported
    return 0;
}

int16_t CopyFork(int srcRef, int dstRef, void *copyBuffer, int32_t copyBufferSize)
{
    if (!copyBuffer || copyBufferSize <= 0)
        return FILECOPY_ERR_PARAM;
    size_t piece = size_t(copyBufferSize >= 512 ? copyBufferSize / 512 * 512 : copyBufferSize);
    int64_t size = 0;
    if (!fsprim_fdsize(srcRef, &size) || fsprim_truncate(dstRef, size) != 0)
        return errno_status();
    bool kernel = true;
    for (int64_t at = 0; at < size; at += int64_t(piece)) {
        size_t count = size_t(std::min<int64_t>(int64_t(piece), size - at));
        int16_t status = 0;
        kernel = kernel && fsprim_copyrange(srcRef, dstRef, at, count, &status);
        if (!kernel)
            status = buffer_copy(srcRef, dstRef, at, count, static_cast<char *>(copyBuffer));
        if (status != 0)
            return status;
    }
    sysprim_dropcache(srcRef, 0, size);
    if (sysprim_sync(dstRef, true) == 0)
        sysprim_dropcache(dstRef, 0, size);
    return 0;
}

int16_t FileCopy(int16_t srcVRefNum, int32_t srcDirID, const unsigned char *srcName, int16_t dstVRefNum,
                 int32_t dstDirID, const unsigned char *dstPathname, const unsigned char *copyName,
                 void *copyBuffer, int32_t copyBufferSize, uint8_t preflight)
{
    char source[256], name[256], sub[256];
    if (!plain_name(srcName, source) || (!is_empty_name(copyName) && !plain_name(copyName, name)) ||
        (!is_empty_name(dstPathname) && !plain_name(dstPathname, sub)))
        return FILECOPY_ERR_BAD_NAME;
    if (is_empty_name(copyName))
        std::strcpy(name, source);
    std::string from, folder;
    if (!native(srcDirID, source, &from) || !native(dstDirID, is_empty_name(dstPathname) ? "" : sub, &folder))
        return -1;
    return copy_file(from, folder, name, copyBuffer, copyBufferSize, preflight != 0);
}

int16_t FSpFileCopy(const t_fsspec *srcSpec, const t_fsspec *dstSpec, const unsigned char *copyName, void *copyBuffer,
                    int32_t copyBufferSize, uint8_t preflight)
{
    if (!srcSpec || !dstSpec)
        return FILECOPY_ERR_PARAM;
    return FileCopy(srcSpec->vRefNum, srcSpec->parID, srcSpec->name, dstSpec->vRefNum, dstSpec->parID,
                    dstSpec->name, copyName, copyBuffer, copyBufferSize, preflight);
}
