// toolfile.cpp - tool files: buffered byte readers and writers over an open
// file or a memory handle.
//
// Invariants: a reader's unread bytes are t_cursor .. t_dataend (inside t_buf
// for a file reader, inside the locked handle's data for a memory reader);
// a writer's pending bytes are t_buf .. t_cursor, never more than
// TOOLFILE_BUFSIZE, and go out whole when the buffer is full or flushed. Once
// t_eof is set a reader answers -1 until toolfile_seek clears it.
#include "kro/toolfile.h"

#include <cstring>

#include "kernel/pathhooks.h"
#include "kro/classic.h"
#include "kro/symbol.h"
#include "kernel/classic_internal.h"
#include "kernel/toolfile_internal.h"

// Serves bytes from an open file or a memory handle through one cursor, with the writing and
// memory flags choosing the route. Reads pass through refill, which loads the buffer from a file
// or ends at once over memory; writes gather in the buffer until write_pending sends them on. A
// handle is read in place and so stays locked, while a handle being written is left unlocked
// because it grows. Both toolfile_free and toolfile_seek flush a writer before closing or moving
// anything. A failed open leaves its status in the global below, which a later success does not
// clear.
int16_t g_kro_file_error = 0;

static t_messlist *s_toolfile_class = nullptr;  // the class (made on first use); never freed

//==============================================================================
// Making tool files.

static void toolfile_setupclass(void)
{
    c_new(gensym(""), kro_native::as_method(&toolfile_free), sizeof(t_toolfile), 0, 1);
}

// A new tool file with empty buffers, or null when memory runs out.
static t_toolfile *toolfile_alloc(kro_int writing)
{
    auto *x = static_cast<t_toolfile *>(obj_new(&s_toolfile_class, kro_native::as_method(&toolfile_setupclass)));
    if (!x)
        return nullptr;
    // Cursor and data end both start at the buffer, which means nothing unread for a reader and
    // nothing pending for a writer, so the first toolfile_getc goes straight to refill.
    x->t_writing = int16_t(writing);
    x->t_cursor = x->t_buf;
    x->t_dataend = x->t_buf;
    x->t_bufend = x->t_buf + TOOLFILE_BUFSIZE;
    return x;
}

// The type decides the direction: zero opens an existing file for reading, anything else creates
// one for writing. On failure the status goes to g_kro_file_error and the result is null.
t_toolfile *toolfile_new(const char *name, int16_t path, t_fourcc type)
{
    t_filehandle f = nullptr;
    int16_t err = type ? kro_upcall_or(-1, kro_pathhooks.path_createsysfile, name, path, type, &f)
                       : kro_upcall_or(-1, kro_pathhooks.path_opensysfile, name, path, &f, 1);
    // Cuts the file to nothing, since a shorter new text would otherwise leave the tail of older
    // contents behind it.
    if (err == 0 && type)
        err = sysfile_seteof(f, 0);
    // The file can be open even though the status is bad, when the truncation failed, so it is
    // closed here. An open that reports 0 but gives no file is recorded as SYSFILE_ERR_FAILED.
    if (err != 0 || !f) {
        if (f)
            sysfile_close(f);
        g_kro_file_error = err ? err : int16_t(SYSFILE_ERR_FAILED);
        return nullptr;
    }
    t_toolfile *x = toolfile_alloc(type != 0);
    if (!x) {
        sysfile_close(f);
        g_kro_file_error = SYSFILE_ERR_FAILED;
        return nullptr;
    }
    x->t_file = f;
    x->t_path = path;
    return x;
}

t_toolfile *toolfile_fromhandle(t_handle h, kro_int size)
{
    if (!h)
        return nullptr;
    t_toolfile *x = toolfile_alloc(0);
    if (!x)
        return nullptr;
    kro_int available = sysmem_handlesize(h);
    if (size < 0 || size > available)
        size = available;
    x->t_mem = h;
    x->t_memmode = 1;
    // The lock comes before the handle is dereferenced, because cursor and data end point into its
    // block for the reader's whole life and a move would leave them dangling. The earlier state is
    // kept for toolfile_free.
    x->t_savedlock = int8_t(sysmem_lockhandle(h, 1));
    x->t_cursor = reinterpret_cast<unsigned char *>(*h);
    x->t_dataend = x->t_cursor + size;
    return x;
}

t_toolfile *toolfile_tohandle(t_handle h)
{
    if (!h)
        return nullptr;
    t_toolfile *x = toolfile_alloc(1);
    if (!x)
        return nullptr;
    sysmem_resizehandle(h, 0);
    x->t_mem = h;
    x->t_memmode = 1;
    return x;
}

// Whether the reader reads the bytes of a handle in place.
static bool is_memory_reader(const t_toolfile *x)
{
    return !x->t_writing && x->t_memmode;
}

// Flushing has to come first, while the file or handle is still attached. The flush status is not
// passed on, so a caller who must know whether the last bytes arrived calls toolfile_flush
// beforehand.
void toolfile_free(t_toolfile *x)
{
    if (!x)
        return;
    if (x->t_writing)
        toolfile_flush(x);
    if (is_memory_reader(x) && x->t_mem)
        sysmem_lockhandle(x->t_mem, x->t_savedlock);
    if (x->t_file)
        sysfile_close(x->t_file);
    x->t_file = nullptr;
    x->t_mem = nullptr;
}

//==============================================================================
// Reading.

// Makes bytes available to a reader -> true when there are some.
static bool refill(t_toolfile *x)
{
    if (x->t_eof || x->t_writing)
        return false;
    if (x->t_cursor < x->t_dataend)
        return true;
    // A memory reader has all its data from the start, so running out is the end. A read failure
    // noted earlier also ends here, after the bytes that came with it were used up.
    if (x->t_memmode || x->t_readfailed || !x->t_file) {
        x->t_eof = 1;
        return false;
    }
    t_ptr_size count = TOOLFILE_BUFSIZE;
    // A failing read may still deliver bytes. They are served first, and t_readfailed stops the
    // next refill from reading again.
    if (sysfile_read(x->t_file, &count, x->t_buf) != 0)
        x->t_readfailed = 1;
    if (count <= 0) {
        x->t_eof = 1;
        return false;
    }
    x->t_cursor = x->t_buf;
    x->t_dataend = x->t_buf + count;
    return true;
}

kro_int toolfile_getc(t_toolfile *x)
{
    if (!x || !refill(x))
        return -1;
    return *x->t_cursor++;
}

kro_int toolfile_fread(t_toolfile *x, void *buf, kro_int count)
{
    auto *out = static_cast<unsigned char *>(buf);
    kro_int done = 0;
    // Each round copies what is buffered, at most what is still wanted, then refills. With 10
    // bytes buffered and 25 wanted, the first piece is 10 and the next at most 15.
    while (x && out && done < count && refill(x)) {
        kro_int piece = kro_int(x->t_dataend - x->t_cursor);
        if (piece > count - done)
            piece = count - done;
        std::memcpy(out + done, x->t_cursor, size_t(piece));
        x->t_cursor += piece;
        done += piece;
    }
    return done;
}

// Reads count values of T's width, stored big- or little-endian, into out
// -> the number of whole values read.
template <typename T>
static kro_int read_values(t_toolfile *x, T *out, kro_int count, bool bigendian)
{
    constexpr int width = sizeof(T);
    for (kro_int i = 0; out && i < count; i++) {
        unsigned char bytes[width];
        // A value cut short by the end of the data is not stored and not counted, though its bytes
        // have been consumed.
        if (toolfile_fread(x, bytes, width) != width)
            return i;
        uint32_t v = 0;
        // Builds the value from its most significant byte down, independent of the host's order.
        // The stored bytes 01 02 give 0x0102 = 258 as big-endian and 0x0201 = 513 as
        // little-endian.
        for (int k = 0; k < width; k++)
            v |= uint32_t(bytes[bigendian ? k : width - 1 - k]) << (8 * (width - 1 - k));
        out[i] = static_cast<T>(v);
    }
    return out ? count : 0;
}

kro_int toolfile_longfrombigendian(t_toolfile *x, kro_int *out, kro_int count)
{
    return read_values(x, out, count, true);
}

kro_int toolfile_shortfrombigendian(t_toolfile *x, int16_t *out, kro_int count)
{
    return read_values(x, out, count, true);
}

kro_int toolfile_longfromlittleendian(t_toolfile *x, kro_int *out, kro_int count)
{
    return read_values(x, out, count, false);
}

kro_int toolfile_shortfromlittleendian(t_toolfile *x, int16_t *out, kro_int count)
{
    return read_values(x, out, count, false);
}

//==============================================================================
// Writing.

// Sends the pending bytes to the handle or the file -> 0 or the status.
static int16_t write_pending(t_toolfile *x)
{
    t_ptr_size count = x->t_cursor - x->t_buf;
    if (count == 0)
        return 0;
    int16_t err = 0;
    if (x->t_memmode) {
        err = x->t_mem ? int16_t(sysmem_ptrandhand(x->t_buf, x->t_mem, kro_int(count))) : int16_t(-1);
    } else {
        t_ptr_size written = count;
        err = x->t_file ? sysfile_write(x->t_file, &written, x->t_buf) : int16_t(-1);
        // A write that reports success but took fewer bytes than asked counts as a failure.
        if (err == 0 && written != count)
            err = SYSFILE_ERR_FAILED;
    }
    if (err != 0) {
        x->t_err = err;
        return err;
    }
    // The buffer is emptied only after success; a failed write leaves its bytes pending and its
    // status in t_err, which later successes do not reset.
    x->t_cursor = x->t_buf;
    return 0;
}

kro_int toolfile_putc(t_toolfile *x, kro_int byte)
{
    if (!x || !x->t_writing)
        return -1;
    // A full buffer is sent when the next byte arrives, not when it fills, so exactly
    // TOOLFILE_BUFSIZE bytes can sit pending.
    if (x->t_cursor >= x->t_bufend && write_pending(x) != 0)
        return -1;
    *x->t_cursor++ = static_cast<unsigned char>(byte);
    return 0;
}

// The count returned is of bytes accepted into the buffer; a failure to store the last of them
// shows only at a later flush.
kro_int toolfile_fwrite(t_toolfile *x, const void *bytes, kro_int count)
{
    const auto *in = static_cast<const unsigned char *>(bytes);
    for (kro_int i = 0; i < count; i++)
        if (!in || toolfile_putc(x, in[i]) != 0)
            return i;
    return count;
}

int16_t toolfile_flush(t_toolfile *x)
{
    if (!x || !x->t_writing)
        return 0;
    return write_pending(x);
}

//==============================================================================
// Position and state.

int16_t toolfile_seek(t_toolfile *x, kro_int position)
{
    if (!x)
        return -1;
    if (x->t_writing && x->t_memmode)
        return -1;
    // Pending bytes belong at the old position, so they must go out before the file moves.
    if (x->t_writing && toolfile_flush(x) != 0)
        return x->t_err;
    x->t_eof = 0;
    x->t_readfailed = 0;
    if (is_memory_reader(x)) {
        // After toolfile_freedata there is no handle; the data end then stands for the start, the
        // length is 0 and any position is cut to 0.
        auto *data = x->t_mem ? reinterpret_cast<unsigned char *>(*x->t_mem) : x->t_dataend;
        kro_int length = kro_int(x->t_dataend - data);
        x->t_cursor = data + (position < 0 ? 0 : position > length ? length : position);
        return 0;
    }
    // Drops the buffered bytes, which come from the old position, so that the next refill reads
    // from the new one.
    if (!x->t_writing)
        x->t_cursor = x->t_dataend = x->t_buf;
    return x->t_file ? sysfile_setpos(x->t_file, SYSFILE_POS_START, position) : int16_t(-1);
}

kro_int toolfile_tell(t_toolfile *x)
{
    if (!x)
        return -1;
    if (is_memory_reader(x))
        return x->t_mem ? kro_int(x->t_cursor - reinterpret_cast<unsigned char *>(*x->t_mem)) : 0;
    // With the file at 100, a reader holding 30 unread bytes is at 70, and a writer holding 30
    // pending bytes is at 130.
    kro_int pending = kro_int(x->t_cursor - x->t_buf);
    if (x->t_memmode)
        return sysmem_handlesize(x->t_mem) + pending;
    t_filepos pos = 0;
    if (!x->t_file || sysfile_getpos(x->t_file, &pos) != 0)
        return -1;
    // A reader's file stands past the bytes still buffered; a writer's
    // pending bytes are not in the file yet.
    return kro_int(x->t_writing ? pos + pending : pos - (x->t_dataend - x->t_cursor));
}

kro_int toolfile_length(t_toolfile *x)
{
    if (!x)
        return -1;
    if (x->t_memmode) {
        kro_int pending = x->t_writing ? kro_int(x->t_cursor - x->t_buf) : 0;
        return sysmem_handlesize(x->t_mem) + pending;
    }
    t_filepos length = 0;
    if (!x->t_file || sysfile_geteof(x->t_file, &length) != 0)
        return -1;
    if (x->t_writing) {
        t_filepos pos = 0;
        sysfile_getpos(x->t_file, &pos);
        // Pending bytes lengthen the file only if they pass its end. In a file of 100, 30 pending
        // at position 20 end at 50 and the length stays 100; at position 90 they make it 120.
        t_filepos end = pos + (x->t_cursor - x->t_buf);
        return kro_int(end > length ? end : length);
    }
    return kro_int(length);
}

int16_t toolfile_error(t_toolfile *x)
{
    return x ? x->t_err : 0;
}

// Reads the rest of the file into the handle after `kept` bytes already there.
static int16_t read_rest(t_filehandle f, t_handle h, kro_int kept)
{
    t_filepos pos = 0;
    t_filepos length = 0;
    if (sysfile_getpos(f, &pos) != 0 || sysfile_geteof(f, &length) != 0)
        return -1;
    t_filepos rest = length > pos ? length - pos : 0;
    // The total must fit a signed 32-bit size, and is checked before the narrowing cast.
    if (rest + kept > 0x7FFFFFFF || sysmem_resizehandle(h, kro_int(rest + kept)) != 0)
        return -1;
    t_ptr_size count = t_ptr_size(rest);
    int16_t err = rest ? sysfile_read(f, &count, *h + kept) : int16_t(0);
    if (err != 0 && err != SYSFILE_ERR_EOF)
        return err;
    // Shrinks the handle to what really arrived: with 10 kept and 40 read of an expected 50, it
    // ends at 50 bytes instead of 60.
    return sysmem_resizehandle(h, kro_int(kept + count)) == 0 ? int16_t(0) : int16_t(-1);
}

// The reader is switched over only once the new handle is complete; until then a failure frees the
// handle and leaves file and buffer attached. The next byte read is the same as before the call.
int16_t toolfile_burp(t_toolfile *x)
{
    if (!x || x->t_writing || x->t_memmode || !x->t_file)
        return -1;
    kro_int kept = kro_int(x->t_dataend - x->t_cursor);
    t_handle h = sysmem_newhandle(kept > 0 ? kept : 0);
    if (!h)
        return -1;
    if (kept > 0)
        std::memcpy(*h, x->t_cursor, size_t(kept));
    if (read_rest(x->t_file, h, kept) != 0) {
        sysmem_freehandle(h);
        return -1;
    }
    sysfile_close(x->t_file);
    x->t_file = nullptr;
    x->t_memmode = 1;
    x->t_mem = h;
    x->t_savedlock = int8_t(sysmem_lockhandle(h, 1));
    x->t_cursor = reinterpret_cast<unsigned char *>(*h);
    x->t_dataend = x->t_cursor + sysmem_handlesize(h);
    x->t_eof = 0;
    x->t_readfailed = 0;
    return 0;
}

// Needed after toolfile_burp, because toolfile_free does not free handles. Clearing t_mem also
// keeps toolfile_free from restoring the lock of a freed handle, and a writer's pending bytes are
// dropped.
void toolfile_freedata(t_toolfile *x)
{
    if (!x || !x->t_mem)
        return;
    sysmem_lockhandle(x->t_mem, 0);
    sysmem_freehandle(x->t_mem);
    x->t_mem = nullptr;
    x->t_cursor = x->t_dataend = x->t_buf;
}
