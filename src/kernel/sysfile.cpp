// sysfile.cpp - open files: platform files, windows inside them, and memory
// read as a file; whole-file reading, copying, and text files with line-break
// and encoding conversion.
//
// Invariant: a record is memory-backed exactly when fs_memory is set; its
// bytes are (*fs_memory)[fs_offset .. fs_offset + fs_length), and reads copy
// only from the part of that range that lies inside the memory block as it is
// now (a position set outside it by sysfile_setrawpos reads nothing). A window over
// a platform file is never read or written past its end. Statuses are 16-bit
// (sysfile.h); platform errors are errno values.
#include "kro/sysfile.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "kro/charset.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "platform/fsprims.h"
#include "platform/sysprims.h"
#include "obex/charset_internal.h"
#include "platform/utf8.h"
#include "kernel/sysfile_internal.h"

// Statuses as 16-bit values (sysfile.h).
static constexpr int16_t kOk = SYSFILE_ERR_NONE;
static constexpr int16_t kFailed = SYSFILE_ERR_FAILED;
static constexpr int16_t kEof = SYSFILE_ERR_EOF;

// Pieces of text files and copies are read this many bytes at a time.
static const t_ptr_size kPiece = 1024;

static int16_t platform_error() { return static_cast<int16_t>(errno ? errno : EIO); }

static bool is_memory(t_filehandle f) { return f->fs_memory != nullptr; }
static bool is_window(t_filehandle f) { return (f->fs_flags & SYSFILE_FLAG_WINDOW) != 0; }
static int fd_of(t_filehandle f) { return static_cast<int>(f->fs_file); }

// Bytes the memory block of a memory record holds.
static t_filepos memory_size(t_filehandle f)
{
    if (f->fs_flags & SYSFILE_FLAG_POINTER_MEMORY)
        return f->fs_capacity;
    return sysmem_handlesize(f->fs_memory);
}

static t_filehandle new_record(void)
{
    return static_cast<t_filehandle>(sysmem_newptrclear(sizeof(t_filestruct)));
}

//==============================================================================
// The platform file.

// Reads until count bytes came, the end, or an error (EINTR is retried).
static int16_t platform_read(int fd, t_ptr_size *count, void *buf)
{
    t_ptr_size done = 0;
    while (done < *count) {
        ssize_t n = ::read(fd, static_cast<char *>(buf) + done, static_cast<size_t>(*count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *count = done;
            return platform_error();
        }
        if (n == 0)
            break;
        done += n;
    }
    bool short_read = done < *count;
    *count = done;
    return short_read ? kEof : kOk;
}

static int16_t platform_write(int fd, t_ptr_size *count, const void *buf)
{
    t_ptr_size done = 0;
    while (done < *count) {
        ssize_t n = ::write(fd, static_cast<const char *>(buf) + done, static_cast<size_t>(*count - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *count = done;
            return n < 0 ? platform_error() : static_cast<int16_t>(EIO);
        }
        done += n;
    }
    *count = done;
    return kOk;
}

static int16_t platform_tell(int fd, t_filepos *pos)
{
    off_t p = ::lseek(fd, 0, SEEK_CUR);
    if (p < 0)
        return platform_error();
    *pos = p;
    return kOk;
}

static int16_t platform_seek(int fd, t_filepos pos, int whence)
{
    return ::lseek(fd, static_cast<off_t>(pos), whence) < 0 ? platform_error() : kOk;
}

int16_t FSReadNoCache(kro_word file, t_ptr_size *count, void *buf)
{
    if (!count || *count < 0 || (!buf && *count))
        return kFailed;
    int fd = static_cast<int>(file);
    t_filepos start = 0;
    bool known = platform_tell(fd, &start) == kOk;
    int16_t status = platform_read(fd, count, buf);
    if (known)
        sysprim_dropcache(fd, start, *count);
    return status;
}

int16_t FSWriteNoCache(kro_word file, t_ptr_size *count, const void *buf)
{
    if (!count || *count < 0 || (!buf && *count))
        return kFailed;
    int fd = static_cast<int>(file);
    t_filepos start = 0;
    bool known = platform_tell(fd, &start) == kOk;
    int16_t status = platform_write(fd, count, buf);
    if (known && *count > 0) {
        (void)sysprim_sync(fd, true);  // dirty pages cannot be dropped
        sysprim_dropcache(fd, start, *count);
    }
    return status;
}

//==============================================================================
// Opening and closing.

int16_t sysfile_openplatform(kro_word file, kro_int flags, t_filehandle *out)
{
    if (!out)
        return kFailed;
    *out = new_record();
    if (!*out)
        return kFailed;
    (*out)->fs_file = file;
    (*out)->fs_flags = static_cast<uint32_t>(flags);
    return kOk;
}

static int16_t open_memory(t_handle h, uint32_t flags, t_filepos length, t_filehandle *out)
{
    *out = new_record();
    if (!*out)
        return kFailed;
    (*out)->fs_file = -1;
    (*out)->fs_flags = flags;
    (*out)->fs_length = length;
    (*out)->fs_memory = h;
    return kOk;
}

int16_t sysfile_openhandle(t_handle h, kro_int flags, t_filehandle *out)
{
    if (!out)
        return kFailed;
    *out = nullptr;
    if (!h)
        return kFailed;
    uint32_t bits = (static_cast<uint32_t>(flags) & SYSFILE_FLAG_RESOURCE_MEMORY) | SYSFILE_FLAG_BORROWED_MEMORY;
    return open_memory(h, bits, sysmem_handlesize(h), out);
}

int16_t sysfile_openptrsize(char *p, t_ptr_size size, kro_int flags, t_filehandle *out)
{
    if (!out)
        return kFailed;
    *out = nullptr;
    if (size < 0 || (!p && size > 0))
        return kFailed;
    // The one-cell handle: a block holding the caller's address.
    t_handle cell = static_cast<t_handle>(sysmem_newptr(sizeof(char *)));
    if (!cell)
        return kFailed;
    *cell = p;
    uint32_t bits = (static_cast<uint32_t>(flags) & SYSFILE_FLAG_RESOURCE_MEMORY) | SYSFILE_FLAG_POINTER_MEMORY;
    if (open_memory(cell, bits, size, out) != kOk) {
        sysmem_freeptr(cell);
        return kFailed;
    }
    (*out)->fs_capacity = size;
    return kOk;
}

// Releases the memory of a memory record as its flags say.
static void release_memory(t_filehandle f)
{
    uint32_t flags = f->fs_flags;
    if (flags & SYSFILE_FLAG_POINTER_MEMORY)
        sysmem_freeptr(f->fs_memory);  // the cell only; the bytes are the caller's
    else if (!(flags & (SYSFILE_FLAG_RESOURCE_MEMORY | SYSFILE_FLAG_BORROWED_MEMORY)))
        sysmem_freehandle(f->fs_memory);
    // Resource memory belongs to its resource owner (the collective reader),
    // which releases it; there is no resource service to hand it back to.
    f->fs_memory = nullptr;
}

static int16_t close_platform(t_filehandle f)
{
    if (f->fs_flags & SYSFILE_FLAG_BORROWED_FILE)
        return kOk;
    if (f->fs_file < 0)
        return kOk;
    int rc = ::close(fd_of(f));
    if (f->fs_flags & SYSFILE_FLAG_RESOURCE_FILE)
        return kOk;  // resource files report no closing status
    return rc < 0 ? platform_error() : kOk;
}

int16_t sysfile_close(t_filehandle f)
{
    if (!f)
        return kFailed;
    int16_t status = kOk;
    if (is_memory(f))
        release_memory(f);
    else
        status = close_platform(f);
    if (t_object *x = f->fs_object) {
        static t_symbol *const ps_fclose = gensym("fclose");
        method fn = getfn(x, ps_fclose);
        if (fn)
            kro_native::fn_cast<void *(*)(t_object *)>(fn)(x);
    }
    sysmem_freeptr(f);
    return status;
}

int16_t sysfile_setobject(t_filehandle f, t_object *x)
{
    if (!f)
        return kFailed;
    f->fs_object = x;
    return kOk;
}

//==============================================================================
// Reading and writing.

static int16_t memory_read(t_filehandle f, t_ptr_size *count, void *buf)
{
    if (f->fs_position < 0) {
        *count = 0;
        return kFailed;
    }
    // The owner of a borrowed handle may have shrunk it since the record was made.
    t_filepos end = std::min(f->fs_length, memory_size(f) - f->fs_offset);
    t_filepos left = std::max<t_filepos>(0, end - f->fs_position);
    *count = static_cast<t_ptr_size>(std::min<t_filepos>(*count, left));
    if (*count > 0)
        memcpy(buf, *f->fs_memory + f->fs_offset + f->fs_position, static_cast<size_t>(*count));
    f->fs_position += *count;
    return kOk;
}

// Cuts *count to what is left of a window; -39 and 0 when nothing is.
static int16_t window_cut(t_filehandle f, t_ptr_size *count)
{
    t_filepos at = 0;
    int16_t status = platform_tell(fd_of(f), &at);
    if (status != kOk)
        return status;
    t_filepos end = f->fs_offset + f->fs_length;
    if (at >= end) {
        *count = 0;
        return kEof;
    }
    *count = static_cast<t_ptr_size>(std::min<t_filepos>(*count, end - at));
    return kOk;
}

static bool bad_transfer(t_filehandle f, const t_ptr_size *count, const void *buf)
{
    return !f || !count || *count < 0 || (!buf && *count > 0);
}

static int16_t read_any(t_filehandle f, t_ptr_size *count, void *buf, bool nocache)
{
    if (bad_transfer(f, count, buf))
        return kFailed;
    if (is_memory(f))
        return memory_read(f, count, buf);
    if (is_window(f)) {
        int16_t status = window_cut(f, count);
        if (status != kOk)
            return status;
    }
    return nocache ? FSReadNoCache(f->fs_file, count, buf) : platform_read(fd_of(f), count, buf);
}

static int16_t write_any(t_filehandle f, t_ptr_size *count, const void *buf, bool nocache)
{
    if (bad_transfer(f, count, buf))
        return kFailed;
    if (is_memory(f)) {
        *count = 0;
        return kFailed;
    }
    t_ptr_size wanted = *count;
    if (is_window(f)) {
        // Writing past a window would overwrite whatever follows it in the file.
        int16_t status = window_cut(f, count);
        if (status != kOk)
            return status;
    }
    int16_t status = nocache ? FSWriteNoCache(f->fs_file, count, buf) : platform_write(fd_of(f), count, buf);
    if (status == kOk && *count < wanted)
        return kEof;
    return status;
}

int16_t sysfile_read(t_filehandle f, t_ptr_size *count, void *buf) { return read_any(f, count, buf, false); }
int16_t sysfile_readnocache(t_filehandle f, t_ptr_size *count, void *buf) { return read_any(f, count, buf, true); }
int16_t sysfile_write(t_filehandle f, t_ptr_size *count, const void *buf)
{
    return write_any(f, count, buf, false);
}
int16_t sysfile_writenocache(t_filehandle f, t_ptr_size *count, const void *buf)
{
    return write_any(f, count, buf, true);
}

//==============================================================================
// Lengths and positions.

int16_t sysfile_geteof(t_filehandle f, t_filepos *length)
{
    if (!f || !length)
        return kFailed;
    if (is_memory(f) || is_window(f)) {
        *length = f->fs_length;
        return kOk;
    }
    int64_t size = 0;
    if (!fsprim_fdsize(fd_of(f), &size)) {
        *length = 0;
        return platform_error();
    }
    *length = size;
    return kOk;
}

int16_t sysfile_seteof(t_filehandle f, t_filepos length)
{
    if (!f || length < 0)
        return kFailed;
    if (is_memory(f) || is_window(f)) {
        // A window's file is shared (a collective): only the window shrinks.
        t_filepos room = is_memory(f) ? memory_size(f) - f->fs_offset : f->fs_length;
        if (length > room)
            return kFailed;
        f->fs_length = length;
        if (is_memory(f))
            f->fs_position = std::min(f->fs_position, length);
        return kOk;
    }
    return fsprim_truncate(fd_of(f), length) < 0 ? platform_error() : kOk;
}

int16_t sysfile_getrawpos(t_filehandle f, t_filepos *pos)
{
    if (!f || !pos)
        return kFailed;
    if (is_memory(f)) {
        *pos = f->fs_offset + f->fs_position;
        return kOk;
    }
    return platform_tell(fd_of(f), pos);
}

int16_t sysfile_setrawpos(t_filehandle f, t_filepos pos)
{
    if (!f)
        return kFailed;
    if (is_memory(f)) {
        f->fs_position = pos - f->fs_offset;
        return kOk;
    }
    return platform_seek(fd_of(f), pos, SEEK_SET);
}

int16_t sysfile_getpos(t_filehandle f, t_filepos *pos)
{
    if (!f || !pos)
        return kFailed;
    if (is_memory(f)) {
        *pos = f->fs_position;
        return kOk;
    }
    int16_t status = platform_tell(fd_of(f), pos);
    if (status == kOk && is_window(f))
        *pos -= f->fs_offset;
    return status;
}

// The clamped target of a move inside a memory record or window.
static t_filepos bounded_target(t_filehandle f, kro_int mode, t_filepos offset, t_filepos current)
{
    t_filepos length = f->fs_length;
    switch (mode) {
    case SYSFILE_POS_START:  // offset within 0..length
        return std::clamp<t_filepos>(offset, 0, length);
    case SYSFILE_POS_END:  // offset within -length..0, counted back from the end
        return length + std::clamp<t_filepos>(offset, -length, 0);
    default:  // SYSFILE_POS_CURRENT
        return std::clamp<t_filepos>(current + offset, 0, length);
    }
}

int16_t sysfile_setpos(t_filehandle f, kro_int mode, t_filepos offset)
{
    if (!f)
        return kFailed;
    if (mode != SYSFILE_POS_START && mode != SYSFILE_POS_END && mode != SYSFILE_POS_CURRENT)
        return kOk;
    if (!is_memory(f) && !is_window(f)) {
        static const int kWhence[] = {SEEK_SET, SEEK_END, SEEK_CUR};
        return platform_seek(fd_of(f), offset, kWhence[mode - 1]);
    }
    t_filepos current = 0;
    int16_t status = sysfile_getpos(f, &current);
    if (status != kOk)
        return status;
    return sysfile_setrawpos(f, f->fs_offset + bounded_target(f, mode, offset, current));
}

int16_t sysfile_subfile(t_filehandle f, t_filepos offset, t_filepos length)
{
    if (!f || offset < 0 || length < 0)
        return kFailed;
    if (is_memory(f) && offset + length > memory_size(f))
        return kFailed;
    f->fs_flags |= SYSFILE_FLAG_WINDOW;
    f->fs_offset = offset;
    f->fs_length = length;
    f->fs_position = 0;
    return sysfile_setrawpos(f, offset);
}

//==============================================================================
// Whole files.

// The record's length as a block size; -1 when it does not fit one with
// room for a text's zero byte after it.
static int16_t block_length(t_filehandle f, kro_int *size)
{
    t_filepos length = 0;
    int16_t status = sysfile_geteof(f, &length);
    if (status != kOk)
        return status;
    if (length < 0 || length >= INT32_MAX)
        return kFailed;
    *size = static_cast<kro_int>(length);
    return kOk;
}

int16_t sysfile_readtoptr(t_filehandle f, char **p)
{
    if (!p)
        return kFailed;
    *p = nullptr;
    kro_int size = 0;
    if (!f || block_length(f, &size) != kOk)
        return kFailed;
    *p = static_cast<char *>(sysmem_newptr(std::max<kro_int>(size, 1)));
    if (!*p)
        return kFailed;
    t_ptr_size count = size;
    return sysfile_read(f, &count, *p);
}

int16_t sysfile_readtohandle(t_filehandle f, t_handle *h)
{
    if (!h)
        return kFailed;
    *h = nullptr;
    kro_int size = 0;
    if (!f || block_length(f, &size) != kOk)
        return kFailed;
    *h = sysmem_newhandle(size);
    if (!*h)
        return kFailed;
    kro_int locked = sysmem_lockhandle(*h, 1);
    t_ptr_size count = size;
    int16_t status = sysfile_read(f, &count, **h);
    sysmem_lockhandle(*h, locked);
    return status;
}

int16_t sysfile_spoolcopy(t_filehandle from, t_filehandle to, t_filepos count)
{
    if (!from || !to || count < 0)
        return kFailed;
    bool explicit_count = count != 0;
    if (!explicit_count) {
        int16_t status = sysfile_geteof(from, &count);
        if (status != kOk)
            return status;
    }
    char piece[kPiece];
    while (count > 0) {
        t_ptr_size n = static_cast<t_ptr_size>(std::min<t_filepos>(kPiece, count));
        int16_t status = sysfile_read(from, &n, piece);
        if (status != kOk && status != kEof)
            return status;
        if (n == 0)
            break;
        t_ptr_size written = n;
        int16_t wstatus = sysfile_write(to, &written, piece);
        if (wstatus != kOk)
            return wstatus;
        if (written < n)
            return kFailed;
        count -= n;
    }
    return explicit_count && count > 0 ? kEof : kOk;
}

//==============================================================================
// Text files.

// The break text the flags choose; the native one when none of the four
// break bits is set.
static const char *break_text(kro_int flags)
{
    if (flags & SYSFILE_TEXT_BREAK_NATIVE)
        return fsprim_linebreak;
    if (flags & SYSFILE_TEXT_BREAK_CR)
        return "\r";
    if (flags & SYSFILE_TEXT_BREAK_CRLF)
        return "\r\n";
    if (flags & SYSFILE_TEXT_BREAK_LF)
        return "\n";
    return fsprim_linebreak;
}

static bool has_break_flag(kro_int flags)
{
    return (flags & (SYSFILE_TEXT_BREAK_NATIVE | SYSFILE_TEXT_BREAK_CR | SYSFILE_TEXT_BREAK_CRLF |
                     SYSFILE_TEXT_BREAK_LF)) != 0;
}

// Converts "\r\n", lone "\r" and lone "\n" of a text of one-byte units
// (UTF-8, Mac Roman, ...) to brk, appending to out.
static void convert_breaks(const char *in, size_t n, const char *brk, std::string &out)
{
    const char *end = in + n;
    bool after_cr = false;
    while (in < end) {
        // The bytes up to the next break are copied as one run.
        const char *lf = static_cast<const char *>(memchr(in, '\n', size_t(end - in)));
        const char *cr = static_cast<const char *>(memchr(in, '\r', size_t((lf ? lf : end) - in)));
        const char *stop = cr ? cr : lf ? lf : end;
        if (stop > in) {
            out.append(in, size_t(stop - in));
            after_cr = false;
            in = stop;
            continue;
        }
        const char c = *in++;
        if (c == '\n' && after_cr) {
            after_cr = false;  // the pair was written as one break
            continue;
        }
        after_cr = c == '\r';
        out += brk;
    }
}

// The same for UTF-16 kept as it is: the breaks are the 16-bit units 0x000D
// and 0x000A in the file's byte order, and brk is written in units too. A
// byte 0x0D or 0x0A inside another character is no break. An odd last byte
// is kept.
static void convert_breaks16(const char *in, size_t n, const char *brk, bool big, std::string &out)
{
    auto unit = [big](const char *p) {
        return big ? uint16_t(uint8_t(p[0]) << 8 | uint8_t(p[1])) : uint16_t(uint8_t(p[1]) << 8 | uint8_t(p[0]));
    };
    auto put = [big, &out](char c) {
        out += big ? '\0' : c;
        out += big ? c : '\0';
    };
    bool after_cr = false;
    size_t i = 0;
    for (; i + 1 < n; i += 2) {
        uint16_t u = unit(in + i);
        if (u != '\r' && u != '\n') {
            out.append(in + i, 2);
            after_cr = false;
        } else if (u == '\n' && after_cr) {
            after_cr = false;  // the pair was written as one break
        } else {
            after_cr = u == '\r';
            for (const char *b = brk; *b; b++)
                put(*b);
        }
    }
    out.append(in + i, n - i);
}

// Replaces the contents of h with n bytes of text from outside the handle
// (plus a zero byte when asked): 0 or -1.
static int16_t fill_handle(t_handle h, const char *text, size_t n, bool zero_end)
{
    size_t total = n + (zero_end ? 1 : 0);
    if (total > INT32_MAX || sysmem_resizehandle(h, static_cast<kro_int>(total)) != 0)
        return kFailed;
    if (n)
        memcpy(*h, text, n);
    if (zero_end)
        (*h)[n] = 0;
    return kOk;
}

// After a failed read: the handle holds no text. Gives -1.
static int16_t empty_handle(t_handle h)
{
    sysmem_resizehandle(h, 0);
    return kFailed;
}

// The file's bytes as they are: size bytes in one read, or with whole set
// the whole rest of the file, in pieces. 0 or -1.
static int16_t read_raw(t_filehandle f, kro_int size, bool whole, std::string &raw)
{
    raw.resize(size_t(size));
    t_ptr_size count = size;
    int16_t status = size > 0 ? sysfile_read(f, &count, raw.data()) : kOk;
    if (status != kOk && status != kEof)
        return kFailed;
    raw.resize(size_t(std::max<t_ptr_size>(count, 0)));  // less than size when the file had less left
    char piece[kPiece];
    while (whole) {
        t_ptr_size n = kPiece;
        status = sysfile_read(f, &n, piece);
        if (status != kOk && status != kEof)
            return kFailed;  // a failed read must not pass for the end of the text
        if (n <= 0)
            break;
        raw.append(piece, size_t(n));
    }
    return kOk;
}

static bool starts_with_bom(const char *text, size_t n)
{
    return n > 2 && static_cast<uint8_t>(text[0]) == 0xEF && static_cast<uint8_t>(text[1]) == 0xBB &&
           static_cast<uint8_t>(text[2]) == 0xBF;
}

// The encoding the text is guessed to be in.
static t_symbol *guess_encoding(const std::string &text)
{
    return charset_whichencoding(text.data(), static_cast<kro_int>(text.size()), nullptr);
}

// UTF-16 text of whole units (big-endian when big) as UTF-8, without a
// byte-order mark at its start. Half a surrogate pair alone makes no
// character: it stands as U+FFFD, and the rest of the text is read on.
static std::string utf16_to_utf8(const std::string &text, bool big)
{
    const auto *b = reinterpret_cast<const uint8_t *>(text.data());
    const size_t units = text.size() / 2;
    auto unit = [b, big](size_t i) {
        return big ? uint32_t(b[2 * i] << 8 | b[2 * i + 1]) : uint32_t(b[2 * i + 1] << 8 | b[2 * i]);
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < units; i++) {
        uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF)
            u = 0x10000 + ((u - 0xD800) << 10) + (unit(++i) - 0xDC00);
        else if (u >= 0xD800 && u <= 0xDFFF)
            u = 0xFFFD;
        if (!(i == 0 && u == 0xFEFF))
            append_utf8(out, u);
    }
    return out;
}

// Makes text UTF-8 in place: drops a UTF-8 byte-order mark, or converts from
// the guessed encoding. 0, or -1 with the text left as read.
static int16_t make_utf8(std::string &text)
{
    if (text.empty() || text.size() > INT32_MAX)
        return text.empty() ? kOk : kFailed;
    t_symbol *encoding = guess_encoding(text);
    if (encoding == _common_symbols->s_utf_8) {
        if (starts_with_bom(text.data(), text.size()))
            text.erase(0, 3);
        return kOk;
    }
    bool utf16 = encoding == _common_symbols->s_utf_16le || encoding == _common_symbols->s_utf_16be;
    if (utf16 && text.size() % 2 == 0) {  // an odd last byte is left to the converter, which refuses it
        text = utf16_to_utf8(text, encoding == _common_symbols->s_utf_16be);
        return kOk;
    }
    t_object *converter = static_cast<t_object *>(
        object_new(_common_symbols->s_nobox, _common_symbols->s_charset_converter, encoding, _common_symbols->s_utf_8));
    if (!converter)
        return kFailed;
    char *out = nullptr;
    kro_int outlen = 0;
    kro_int status = static_cast<kro_int>(reinterpret_cast<intptr_t>(object_method(
        converter, _common_symbols->s_convert, text.data(), static_cast<kro_int>(text.size()), &out, &outlen)));
    object_free(converter);
    int16_t result = kFailed;
    if (status == 0 && out) {
        size_t skip = starts_with_bom(out, static_cast<size_t>(outlen)) ? 3 : 0;
        text.assign(out + skip, static_cast<size_t>(outlen) - skip);
        result = kOk;
    }
    sysmem_freeptr(out);
    return result;
}

// The text with its breaks converted to brk, in units of its encoding: the
// 16-bit units of a UTF-16 text kept as it is, else bytes.
static std::string broken_text(const std::string &text, const char *brk, bool kept)
{
    std::string out;
    out.reserve(text.size());  // a break of two bytes may become one; rarely one of one becomes two
    t_symbol *encoding = kept && !text.empty() ? guess_encoding(text) : nullptr;
    if (encoding == _common_symbols->s_utf_16le || encoding == _common_symbols->s_utf_16be)
        convert_breaks16(text.data(), text.size(), brk, encoding == _common_symbols->s_utf_16be, out);
    else
        convert_breaks(text.data(), text.size(), brk, out);
    return out;
}

// The file is read as it is, decoded (unless its encoding is kept), and only
// then are its line breaks converted: a byte 0x0D or 0x0A of a UTF-16 file
// is half a character, not a break.
static int16_t read_text(t_filehandle f, t_handle h, t_ptr_size limit, kro_int flags)
{
    kro_int size = 0;
    if (block_length(f, &size) != kOk)
        return kFailed;
    if (limit > 0 && limit < size)
        size = static_cast<kro_int>(limit);
    bool zero_end = flags & SYSFILE_TEXT_ZERO_END;
    bool breaks = has_break_flag(flags);
    bool kept = flags & SYSFILE_TEXT_KEEP_ENCODING;
    if (sysmem_resizehandle(h, size + (zero_end ? 1 : 0)) != 0)
        return kFailed;
    std::string text;
    if (read_raw(f, size, breaks, text) != kOk)  // with breaks the whole rest of the file, as ever
        return empty_handle(h);
    int16_t status = kept ? kOk : make_utf8(text);
    if (status != kOk) {
        fill_handle(h, text.data(), text.size(), zero_end);  // the text as read
        return status;
    }
    if (breaks)
        text = broken_text(text, break_text(flags), kept);
    return fill_handle(h, text.data(), text.size(), zero_end);
}

int16_t sysfile_readtextfile(t_filehandle f, t_handle h, t_ptr_size limit, kro_int flags)
{
    if (!f || !h)
        return kOk;
    try {
        return read_text(f, h, limit, flags);
    } catch (...) {  // no memory for the converted text
        return kFailed;
    }
}

// Writes the staging buffer: 0, or -1 when the write fails or falls short.
static int16_t flush_text(t_filehandle f, std::string &staged)
{
    t_ptr_size n = static_cast<t_ptr_size>(staged.size());
    int16_t status = sysfile_write(f, &n, staged.data());
    bool whole = status == kOk && n == static_cast<t_ptr_size>(staged.size());
    staged.clear();
    return whole ? kOk : status != kOk ? status : kFailed;
}

static int16_t write_broken_text(t_filehandle f, const char *text, size_t n, kro_int flags)
{
    const char *brk = break_text(flags);
    std::string staged;
    staged.reserve(kPiece + 2);
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
            i++;  // the pair is one break
        if (c == '\r' || c == '\n')
            staged += brk;
        else
            staged += c;
        if (staged.size() > static_cast<size_t>(kPiece - 1))
            if (int16_t status = flush_text(f, staged); status != kOk)
                return status;
    }
    return staged.empty() ? kOk : flush_text(f, staged);
}

static int16_t write_text(t_filehandle f, t_handle h, kro_int flags)
{
    size_t n = static_cast<size_t>(std::max<kro_int>(0, sysmem_handlesize(h)));
    if (n > 0 && (*h)[n - 1] == 0)
        n--;  // a final zero byte is not text
    if (n > 0) {
        int16_t status = kOk;
        if (flags == 0) {
            t_ptr_size count = static_cast<t_ptr_size>(n);
            status = sysfile_write(f, &count, *h);
            if (status == kOk && count != static_cast<t_ptr_size>(n))
                status = kFailed;
        } else {
            status = write_broken_text(f, *h, n, flags);
        }
        if (status != kOk)
            return status;
    }
    // End the file here, so that a shorter text replaces a longer old one.
    t_filepos pos = 0;
    if (sysfile_getpos(f, &pos) == kOk)
        sysfile_seteof(f, pos);
    return kOk;
}

const char *sysfile_errortext(int status)
{
    if (status == kEof)
        return "end of file";
    if (status <= 0)
        return "failed";
    thread_local char text[128];
#ifdef _WIN32
    if (strerror_s(text, sizeof text, status) != 0)
        return "failed";
    return text;
#else
    return strerror_r(status, text, sizeof text);  // GNU: the text, in text or static
#endif
}

void sysfile_posterror_writing(int status, const char *name)
{
    error("error %d writing %s (%s)", status, name ? name : "", sysfile_errortext(status));
}

int16_t sysfile_writetextfile(t_filehandle f, t_handle h, kro_int flags)
{
    if (!f || !h)
        return kOk;
    try {
        return write_text(f, h, flags);
    } catch (...) {  // no memory for the staging buffer
        return kFailed;
    }
}
