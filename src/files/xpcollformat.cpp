// xpcollformat.cpp - the collective file: reading its directory into entries
// and writing a new collective.
//
// A chunk is a four-character id, a big-endian 32-bit size that counts the
// whole chunk with its 8-byte header, and size - 8 bytes of data. The file is
// the header chunk 'qz@c' (data: the directory's offset, 64-bit), the
// entries' bytes, and the directory chunk 'dlst' holding one 'dire' chunk of
// sub-chunks per entry. All integers are big-endian.
//
// Invariant: the reader never reads outside a chunk's data or the file: a
// chunk shorter than its header or reaching past its parent (or the file), a
// 32-bit value or string running past its chunk, and a string without its
// zero byte all end the reading with -1; the entries read before stay. The
// writer never writes a collective whose data would pass 2^31 - 1 bytes
// (its offsets are 32-bit). Main thread only.
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/xpcoll_internal.h"
#include "kro/console.h"
#include "kro/linklist.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "files/typecodes.h"

namespace {

// These ids are part of the file format: the reader compares them with what get_be32 takes from
// the file, so changing one makes existing collectives unreadable.
constexpr t_fourcc k_header = KRO_FOURCC('q', 'z', '@', 'c');
constexpr t_fourcc k_dlst = KRO_FOURCC('d', 'l', 's', 't');
constexpr t_fourcc k_dire = KRO_FOURCC('d', 'i', 'r', 'e');
constexpr t_fourcc k_type = KRO_FOURCC('t', 'y', 'p', 'e');
constexpr t_fourcc k_fnam = KRO_FOURCC('f', 'n', 'a', 'm');
constexpr t_fourcc k_sz32 = KRO_FOURCC('s', 'z', '3', '2');
constexpr t_fourcc k_of32 = KRO_FOURCC('o', 'f', '3', '2');
constexpr t_fourcc k_vers = KRO_FOURCC('v', 'e', 'r', 's');
constexpr t_fourcc k_rsid = KRO_FOURCC('r', 's', 'i', 'd');
constexpr t_fourcc k_rnam = KRO_FOURCC('r', 'n', 'a', 'm');
constexpr t_fourcc k_auth = KRO_FOURCC('a', 'u', 't', 'h');
constexpr t_fourcc k_crea = KRO_FOURCC('c', 'r', 'e', 'a');
constexpr t_fourcc k_cvrs = KRO_FOURCC('c', 'v', 'r', 's');
constexpr t_fourcc k_comp = KRO_FOURCC('c', 'o', 'm', 'p');
constexpr t_fourcc k_cksm = KRO_FOURCC('c', 'k', 's', 'm');
constexpr t_fourcc k_flag = KRO_FOURCC('f', 'l', 'a', 'g');
// A stored type that read_field turns into k_ilaf; write_entrychunks writes e_type as it stands,
// so such an entry does not go back out as 'xcfm'.
constexpr t_fourcc k_xcfm = KRO_FOURCC('x', 'c', 'f', 'm');
constexpr uint32_t k_chunkheader = 8;  // id and size
// Counted without the zero byte and held on both sides: xpcoll_getchunkstring refuses a longer
// string and new_data_entry a longer name, so a name of 255 characters passes and one of 256 does
// not.
constexpr size_t k_namemax = 255;      // longest name read

// Each byte is widened before its shift, as a plain p[0] << 24 would be done in int and overflow
// for bytes from 0x80 up.
uint32_t get_be32(const unsigned char *p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

void store_be32(unsigned char *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24), p[1] = uint8_t(v >> 16), p[2] = uint8_t(v >> 8), p[3] = uint8_t(v);
}

}  // namespace

//==============================================================================
// Chunks.

uint32_t xpcoll_chunkdatasize(const t_xpcchunk *c) { return c->size - k_chunkheader; }

// With a parent, the new chunk is a view into the parent's buffer at parent->pos and the file is
// not touched; without one, the whole chunk is loaded from the file's current position. Either
// kind is released with xpcoll_freechunk, and a view must not be read after its parent is freed.
// On failure *out is null.
int16_t xpcoll_getchunk(t_xpcoll *x, t_xpcchunk *parent, t_xpcchunk **out)
{
    *out = nullptr;
    if (parent) {
        // Also reached when the parent is simply used up, so loops over sub-chunks test pos
        // themselves before calling. The test keeps the subtraction below from wrapping.
        if (parent->pos >= xpcoll_chunkdatasize(parent))
            return -1;
        uint32_t left = xpcoll_chunkdatasize(parent) - parent->pos;
        if (left < k_chunkheader)
            return -1;  // a chunk shorter than its header
        const unsigned char *p = parent->data + parent->pos;
        uint32_t size = get_be32(p + 4);
        // With 20 bytes left, a size of 12 passes (8 of header, 4 of data). A size below 8 would
        // make xpcoll_chunkdatasize wrap to a huge number, and a size of 0 would keep the caller's
        // loop on the same chunk for ever.
        if (size < k_chunkheader || size > left)
            return -1;  // short, or reaching past its parent
        // Cleared memory matters: pos starts at 0, and owned stays 0 so that xpcoll_freechunk
        // leaves the parent's bytes alone.
        auto *c = static_cast<t_xpcchunk *>(sysmem_newptrclear(sizeof(t_xpcchunk)));
        if (!c)
            return -1;
        c->parent = parent;
        c->id = get_be32(p);
        c->size = size;
        c->data = const_cast<unsigned char *>(p) + k_chunkheader;
        // Moves on to the next sibling whatever the caller does with this chunk, which is what
        // lets unknown ids be skipped. A failed call leaves pos where it was.
        parent->pos += size;
        *out = c;
        return 0;
    }
    t_filepos pos = 0, length = 0;
    int16_t err = sysfile_getpos(x->c_file, &pos);
    if (!err)
        err = sysfile_geteof(x->c_file, &length);
    if (err)
        return err;
    if (pos >= length)
        return -1;
    unsigned char header[k_chunkheader];
    t_ptr_size count = k_chunkheader;
    // count goes in as the wanted length and comes back as the length read, so a short read
    // without an error status has to be caught separately.
    if ((err = sysfile_read(x->c_file, &count, header)) != 0 || count != t_ptr_size(k_chunkheader))
        return err ? err : int16_t(SYSFILE_ERR_EOF);
    uint32_t size = get_be32(header + 4);
    // Both sides count from the chunk's first byte: in a file of 100 bytes a chunk starting at 80
    // may claim at most 20. Testing before the allocation also keeps a damaged size from asking
    // for more memory than the file is long.
    if (size < k_chunkheader || t_filepos(size) > length - pos)
        return -1;  // short, or reaching past the end of the file
    auto *c = static_cast<t_xpcchunk *>(sysmem_newptrclear(sizeof(t_xpcchunk)));
    if (!c)
        return -1;
    c->id = get_be32(header);
    c->size = size;
    c->filepos = pos + k_chunkheader;
    // Tells xpcoll_freechunk to release data too; set before the buffer is filled so the failure
    // path below can use the same function.
    c->owned = 1;
    // The extra byte keeps the request above zero for a chunk that is only a header.
    c->data = static_cast<unsigned char *>(sysmem_newptr(size - k_chunkheader + 1));
    count = t_ptr_size(size - k_chunkheader);
    if (!c->data || (err = sysfile_read(x->c_file, &count, c->data)) != 0 || count != t_ptr_size(size - k_chunkheader)) {
        xpcoll_freechunk(c);
        // err is still 0 when the allocation failed or the read came short, hence the -1.
        return err ? err : int16_t(-1);
    }
    *out = c;
    return 0;
}

// Reads at c->pos and steps over the value, so repeated calls walk through the data. On failure
// the value is 0 and pos does not move.
int16_t xpcoll_getchunk32bit(t_xpcchunk *c, uint32_t *value)
{
    *value = 0;
    // pos is compared first because the subtraction is unsigned and would wrap if pos were past
    // the end.
    if (c->pos > xpcoll_chunkdatasize(c) || xpcoll_chunkdatasize(c) - c->pos < 4)
        return -1;
    *value = get_be32(c->data + c->pos);
    c->pos += 4;
    return 0;
}

int16_t xpcoll_getchunk64bit(t_xpcchunk *c, uint64_t *value)
{
    uint32_t high = 0, low = 0;
    *value = 0;
    // The || fixes the order: the high word comes first in the file. If only the low word is
    // missing, pos has already moved past the high one.
    if (xpcoll_getchunk32bit(c, &high) || xpcoll_getchunk32bit(c, &low))
        return -1;
    *value = uint64_t(high) << 32 | low;
    return 0;
}

// Takes the text from c->pos up to its zero byte and leaves pos after the padding that
// xpcoll_writechunkstring adds. On failure text is empty and pos unchanged.
int16_t xpcoll_getchunkstring(t_xpcchunk *c, std::string &text)
{
    text.clear();
    uint32_t length = xpcoll_chunkdatasize(c);
    if (c->pos >= length)
        return -1;
    const char *start = reinterpret_cast<const char *>(c->data + c->pos);
    // The search is limited to the bytes left in the chunk; strlen could run on into the next
    // chunk or past the buffer.
    const void *end = std::memchr(start, 0, length - c->pos);
    if (!end)
        return -1;  // no zero byte within the chunk
    size_t n = size_t(static_cast<const char *>(end) - start);
    if (n > k_namemax)
        return -1;
    text.assign(start, n);
    uint32_t next = c->pos + uint32_t(n) + 1;
    // Rounds up to a multiple of four: "abcde" from position 0 gives next = 6 and pos = 8. If the
    // chunk ends at 6 without padding, the minimum keeps pos at 6, inside the data.
    c->pos = std::min(length, (next + 3) & ~3u);
    return 0;
}

t_fourcc xpcoll_chunktype(const t_xpcchunk *c) { return c->id; }

// Accepts null, which read_entry relies on when xpcoll_getchunk has failed.
void xpcoll_freechunk(t_xpcchunk *c)
{
    if (!c)
        return;
    if (c->owned)
        sysmem_freeptr(c->data);
    sysmem_freeptr(c);
}

int16_t xpcoll_seekto(t_xpcoll *x, t_filepos position) { return sysfile_setpos(x->c_file, SYSFILE_POS_START, position); }

int16_t xpcoll_seek(t_xpcoll *x, t_filepos distance) { return sysfile_setpos(x->c_file, SYSFILE_POS_CURRENT, distance); }

const char *xpcoll_debugtypestring(t_fourcc code)
{
    // One buffer per thread, overwritten by the next call: use the result at once and do not pass
    // two results to the same print.
    thread_local char text[8];
    if (!code)
        return "<zero>";
    std::snprintf(text, sizeof text, "%c%c%c%c", char(code >> 24), char(code >> 16), char(code >> 8), char(code));
    return text;
}

//==============================================================================
// Reading the directory.

namespace {

// Reads one sub-chunk of a 'dire' chunk into the entry: 0 or -1.
int16_t read_field(t_xpcentry *e, t_xpcchunk *sub, bool debug)
{
    uint32_t v = 0;
    std::string text;
    t_fourcc id = xpcoll_chunktype(sub);
    // The first switch reads the value by its kind, string or 32-bit number, and the second stores
    // the number. A new numeric field needs a case in both: without the first it is skipped,
    // without the second it is read and dropped.
    switch (id) {
    case k_fnam:
    case k_rnam:
    case k_auth:
        if (xpcoll_getchunkstring(sub, text))
            return -1;
        // The key is derived from the name, so the two are set together here as in new_data_entry.
        if (id == k_fnam) {
            e->e_filename = gensym(text.c_str());
            e->e_key = xpcoll_key(text.c_str());
        } else {
            (id == k_rnam ? e->e_resname : e->e_author) = gensym(text.c_str());
        }
        if (debug)
            cpost(id == k_fnam ? "  filename: %s\n" : id == k_rnam ? "  resource name: %s\n" : "  author info: %s\n",
                  text.c_str());
        return 0;
    case k_type: case k_sz32: case k_of32: case k_vers: case k_rsrc: case k_rsid:
    case k_crea: case k_cvrs: case k_comp: case k_cksm: case k_flag:
        if (xpcoll_getchunk32bit(sub, &v))
            return -1;
        break;
    default:
        return 0;  // an id this reader does not know is skipped
    }
    switch (id) {
    // The console line shows the type as stored in the file, which for 'xcfm' differs from the one
    // kept in the entry.
    case k_type: e->e_type = v == k_xcfm ? k_ilaf : v; if (debug) cpost("  filetype: %s\n", xpcoll_debugtypestring(v)); break;
    case k_sz32: e->e_size = v; if (debug) cpost("  size: %ld\n", long(v)); break;
    case k_of32: e->e_offset = v; if (debug) cpost("  offset: %ld\n", long(v)); break;
    case k_vers: e->e_version = kro_int(v); if (debug && v) cpost("  version: %ld\n", long(v)); break;
    case k_rsrc: e->e_restype = v; if (debug) cpost("  resource type: %s\n", xpcoll_debugtypestring(v)); break;
    case k_rsid: e->e_resid = kro_int(v); if (debug) cpost("  resource id: %d\n", int(kro_int(v))); break;
    case k_crea: e->e_creator = v; if (debug) cpost("  creator type: %s\n", xpcoll_debugtypestring(v)); break;
    case k_cvrs: e->e_creatorversion = kro_int(v); if (debug) cpost("  creator version: %d\n", int(kro_int(v))); break;
    case k_comp: e->e_compression = kro_int(v); if (debug) cpost("  compression data: %lx\n", (unsigned long)v); break;
    case k_cksm: e->e_checksum = kro_int(v); if (debug) cpost("  checksum: %ld\n", long(kro_int(v))); break;
    case k_flag: e->e_flags = kro_int(v); if (debug && v) cpost("  item flags: %lx\n", (unsigned long)v); break;
    }
    return 0;
}

// Reads the sub-chunks of one 'dire' chunk into a new entry appended to x.
int16_t read_entry(t_xpcoll *x, t_xpcchunk *dire, bool debug)
{
    t_xpcentry *e = xpcentry_new();
    if (!e)
        return -1;
    e->e_coll = x;
    int16_t err = 0;
    // Each successful call moves pos by at least 8, so the loop ends. One to seven stray bytes at
    // the end of the chunk make xpcoll_getchunk fail, and the entry counts as damaged.
    while (!err && dire->pos < xpcoll_chunkdatasize(dire)) {
        t_xpcchunk *sub = nullptr;
        err = xpcoll_getchunk(x, dire, &sub);
        if (!err)
            err = read_field(e, sub, debug);
        xpcoll_freechunk(sub);
    }
    // Appended with its fields (a name index takes an entry's key once), also
    // when a field was damaged: what was read stays.
    linklist_append(x->c_entries, e);
    return err;
}

// Reads every 'dire' chunk of the directory.
int16_t read_directory(t_xpcoll *x, t_xpcchunk *dlst, bool debug)
{
    // Chunks other than 'dire' are passed over, and an empty directory is a success. The first
    // damaged entry ends the reading, as the entries after it are not tried.
    while (dlst->pos < xpcoll_chunkdatasize(dlst)) {
        t_xpcchunk *sub = nullptr;
        int16_t err = xpcoll_getchunk(x, dlst, &sub);
        if (err)
            return err;
        if (debug)
            cpost("--- chunk type %s:\n", xpcoll_debugtypestring(xpcoll_chunktype(sub)));
        if (xpcoll_chunktype(sub) == k_dire) {
            err = read_entry(x, sub, debug);
            if (debug)
                cpost("-------\n");
        }
        // Freed before err is looked at, so a damaged entry does not leak its chunk.
        xpcoll_freechunk(sub);
        if (err)
            return err;
    }
    return 0;
}

}  // namespace

// Moves the file position to the start and past the header chunk. Only the low 32 bits of the
// stored offset are handed back; xpcoll_endwrite stores none above 2^31 - 1, so its files lose
// nothing by that.
int16_t xpcoll_readheader(t_xpcoll *x, uint32_t *offset)
{
    *offset = 0;
    int16_t err = xpcoll_seekto(x, 0);
    t_xpcchunk *header = nullptr;
    if (!err)
        err = xpcoll_getchunk(x, nullptr, &header);
    if (err)
        return err;
    uint64_t value = 0;
    err = xpcoll_getchunk64bit(header, &value);
    xpcoll_freechunk(header);
    *offset = uint32_t(value);
    return err;
}

// Goes from the header to the directory's offset, loads the whole 'dlst' chunk into memory and
// builds the entries from it. A nonzero result can still leave entries in x->c_entries, namely
// those read before the damage.
int16_t xpcoll_loaddirectory(t_xpcoll *x)
{
    if (!x || !x->c_file)
        return -1;
    if (x->c_resfile)
        return xpcoll_resdirectory(x);
    bool debug = xpcoll_getdebug() != 0;
    uint32_t offset = 0;
    int16_t err = xpcoll_readheader(x, &offset);
    if (err) {
        if (debug)
            cpost("xpcoll %p (%s) error %d getting header\n", static_cast<void *>(x), x->c_name->s_name, int(err));
        return err;
    }
    if (debug)
        cpost("xpcoll %p (%s) reading directory: starts at offset %ld\n", static_cast<void *>(x), x->c_name->s_name,
              long(offset));
    // An offset at or past the end of the file is caught at the latest by xpcoll_getchunk, which
    // compares the position with the file's length.
    if ((err = xpcoll_seekto(x, 0)) != 0 || (err = xpcoll_seek(x, offset)) != 0) {
        if (debug)
            cpost("xpcoll %p (%s) error %d seeking to %ld\n", static_cast<void *>(x), x->c_name->s_name, int(err),
                  long(offset));
        return err;
    }
    t_xpcchunk *dlst = nullptr;
    if ((err = xpcoll_getchunk(x, nullptr, &dlst)) != 0) {
        if (debug)
            cpost("xpcoll %p (%s) error %d getting directory chunk\n", static_cast<void *>(x), x->c_name->s_name,
                  int(err));
        return err;
    }
    // A wrong offset may land on bytes that pass for a chunk, so the id is checked before anything
    // inside is taken for entries.
    if (xpcoll_chunktype(dlst) != k_dlst) {
        if (debug)
            cpost("the first chunk is %s, not dlst, bailing\n", xpcoll_debugtypestring(xpcoll_chunktype(dlst)));
        xpcoll_freechunk(dlst);
        return -1;
    }
    err = read_directory(x, dlst, debug);
    xpcoll_freechunk(dlst);
    if (debug)
        cpost("---- end of directory for %p (%s)\n", static_cast<void *>(x), x->c_name->s_name);
    return err;
}

int16_t xpcoll_restypedirectory(t_xpcoll *x, t_fourcc type) { return -1; }

int16_t xpcoll_resdirectory(t_xpcoll *x) { return -1; }  // no resource files here

//==============================================================================
// Writing.

namespace {

// Writes bytes at the current position: 0 or the status (-1 for a short write).
int16_t write_bytes(t_xpcoll *x, const void *bytes, size_t count)
{
    t_ptr_size n = t_ptr_size(count);
    int16_t err = sysfile_write(x->c_file, &n, bytes);
    return err ? err : n == t_ptr_size(count) ? int16_t(0) : int16_t(-1);
}

t_filepos position(t_xpcoll *x)
{
    t_filepos pos = 0;
    sysfile_getpos(x->c_file, &pos);
    return pos;
}

// Whether data ending at end still has 32-bit offsets.
bool xpcollformat_fits(t_filepos end) { return end >= 0 && end <= t_filepos(INT32_MAX); }

// Declared ahead because write_entries passes it as a callback before its definition.
int16_t write_entrychunks(t_xpcoll *x, void *entry);

// The content callback for the 'dlst' chunk. err is overwritten for each entry, so the lambda
// returns true on a failure to ask for the walk to end there.
int16_t write_entries(t_xpcoll *x, void *)
{
    int16_t err = 0;
    xpcoll_foreach(x, [&](t_xpcentry *e) {
        err = xpcoll_writechunk(x, k_dire, write_entrychunks, e);
        return err != 0;
    });
    return err;
}

}  // namespace

// size must include these 8 bytes; xpcoll_writechunk passes 0 as a placeholder and writes the
// header again later.
int16_t xpcoll_writechunkheader(t_xpcoll *x, t_fourcc id, uint32_t size)
{
    unsigned char header[k_chunkheader];
    store_be32(header, id);
    store_be32(header + 4, size);
    return write_bytes(x, header, sizeof header);
}

int16_t xpcoll_write64bit(t_xpcoll *x, int64_t value)
{
    unsigned char bytes[8];
    // The cast to unsigned comes before the shift, so a negative value is split into its two's
    // complement words.
    store_be32(bytes, uint32_t(uint64_t(value) >> 32));
    store_be32(bytes + 4, uint32_t(uint64_t(value)));
    return write_bytes(x, bytes, sizeof bytes);
}

int16_t xpcoll_writeheader(t_xpcoll *x, int32_t offset)
{
    // 16 is the 8-byte header plus the 64-bit offset. The fixed length lets xpcoll_endwrite write
    // the header again in place without touching the data behind it.
    int16_t err = xpcoll_writechunkheader(x, k_header, 16);
    return err ? err : xpcoll_write64bit(x, int64_t(offset));  // sign-extended, as readers expect
}

// The size is known only after the content is written, so the header goes out with 0 first and is
// then overwritten. Calls nest: 'dlst' wraps the 'dire' chunks this way. content must leave the
// file position at the end of what it wrote, because the size is taken from there; a 'dire' with a
// single 32-bit chunk gets 8 + 12 = 20.
int16_t xpcoll_writechunk(t_xpcoll *x, t_fourcc id, t_xpcoll_writer content, void *arg)
{
    t_filepos start = position(x);
    int16_t err = xpcoll_writechunkheader(x, id, 0);
    if (!err)
        err = content(x, arg);
    t_filepos end = position(x);
    // Tested before the header is rewritten, so end - start fits the 32-bit size field. A chunk
    // that fails here keeps the size 0, which the reader refuses.
    if (!err && !xpcollformat_fits(end))
        err = -1;
    if (!err)
        err = xpcoll_seekto(x, start);
    if (!err)
        err = xpcoll_writechunkheader(x, id, uint32_t(end - start));
    // Back behind the content, or the next chunk would overwrite it.
    if (!err)
        err = xpcoll_seekto(x, end);
    return err;
}

int16_t xpcoll_write32bitchunk(t_xpcoll *x, t_fourcc id, uint32_t value)
{
    unsigned char bytes[4];
    store_be32(bytes, value);  // a copy: the entry keeps its own value
    int16_t err = xpcoll_writechunkheader(x, id, k_chunkheader + 4);
    return err ? err : write_bytes(x, bytes, 4);
}

// Stores the text with its zero byte, filled up with zeros to a multiple of four: "abc" takes 4
// bytes and makes a chunk of 12, "abcd" takes 8 and makes one of 16. text must not be null; the
// callers test the symbol first.
int16_t xpcoll_writechunkstring(t_xpcoll *x, t_fourcc id, const char *text)
{
    size_t length = std::strlen(text) + 1;
    size_t padded = (length + 3) & ~size_t(3);
    std::vector<unsigned char> data(padded, 0);
    std::memcpy(data.data(), text, length);
    int16_t err = xpcoll_writechunkheader(x, id, uint32_t(k_chunkheader + padded));
    return err ? err : write_bytes(x, data.data(), padded);
}

namespace {

// The sub-chunks of one entry, in the writer's order and under its conditions.
int16_t write_entrychunks(t_xpcoll *x, void *entry)
{
    auto *e = static_cast<t_xpcentry *>(entry);
    constexpr t_fourcc k_rsrctype = KRO_FOURCC('r', 's', 'r', 'c');
    int16_t err = xpcoll_write32bitchunk(x, k_type, e->e_type);
    if (!err && e->e_filename)
        err = xpcoll_writechunkstring(x, k_fnam, e->e_filename->s_name);
    if (!err)
        err = xpcoll_write32bitchunk(x, k_sz32, e->e_size);
    if (!err)
        err = xpcoll_write32bitchunk(x, k_of32, e->e_offset);
    if (!err)
        err = xpcoll_write32bitchunk(x, k_vers, uint32_t(e->e_version));
    // This hangs on e_type, not on e_restype: an entry of another type is written without its
    // resource fields even if they are set.
    if (!err && e->e_type == k_rsrctype) {
        err = xpcoll_write32bitchunk(x, k_rsrc, e->e_restype);
        if (!err)
            err = xpcoll_write32bitchunk(x, k_rsid, uint32_t(e->e_resid));
        if (!err && e->e_resname)
            err = xpcoll_writechunkstring(x, k_rnam, e->e_resname->s_name);
    }
    if (!err && e->e_author)
        err = xpcoll_writechunkstring(x, k_auth, e->e_author->s_name);
    // The creator, its version and the compression value are left out when zero, while type, size,
    // offset, version and flags are written for every entry.
    if (!err && e->e_creator)
        err = xpcoll_write32bitchunk(x, k_crea, e->e_creator);
    if (!err && e->e_creatorversion)
        err = xpcoll_write32bitchunk(x, k_cvrs, uint32_t(e->e_creatorversion));
    if (!err && e->e_compression)
        err = xpcoll_write32bitchunk(x, k_comp, uint32_t(e->e_compression));
    if (!err)
        err = xpcoll_write32bitchunk(x, k_flag, uint32_t(e->e_flags));
    return err;
}

// A new entry for data about to be written at the end of x's file, size
// bytes long; null (after a console line) when the offsets would not fit.
t_xpcentry *new_data_entry(t_xpcoll *x, const char *name, t_filepos size)
{
    t_filepos offset = 0;
    // The offset is the end of the file, not the current position, and the file is left there for
    // the caller to write at once. Bytes from an earlier failed write stay behind as a gap that no
    // entry points to.
    if (sysfile_geteof(x->c_file, &offset) || xpcoll_seekto(x, offset))
        return nullptr;
    // Refused here because the reader would reject the name and stop loading the directory at this
    // entry.
    if (std::strlen(name) > k_namemax) {
        error("%s: the name %s is too long for a collective", x->c_name->s_name, name);
        return nullptr;
    }
    // Checked before a byte is written: from offset 2147483000 an entry of 647 bytes still fits
    // and one of 648 does not.
    if (!xpcollformat_fits(offset + size)) {
        error("%s: %s would pass 2 GB of collective data, not written", x->c_name->s_name, name);
        return nullptr;
    }
    // The entry is not in x's list yet: the caller appends it once the data is written, or frees
    // it.
    t_xpcentry *e = xpcentry_new();
    if (!e)
        return nullptr;
    e->e_coll = x;
    e->e_offset = uint32_t(offset);
    e->e_size = uint32_t(size);
    e->e_filename = gensym(name);
    e->e_key = xpcoll_key(name);
    return e;
}

}  // namespace

int16_t xpcoll_beginwrite(const char *name, int16_t path, t_xpcoll **out)
{
    *out = nullptr;
    t_filehandle f = nullptr;
    int16_t err = name ? path_createsysfile(name, path, k_header, &f) : int16_t(-1);
    if (err) {
        error("%s: can't create file error %d", name ? name : "", int(err));
        return -1;
    }
    // The file is emptied first, since offsets are taken from its end and old content would shift
    // them. Without a collective to hold it, f is closed directly below.
    t_xpcoll *x = sysfile_seteof(f, 0) == 0 ? xpcoll_new(gensym(name), path, f, 0) : nullptr;
    if (!x) {
        sysfile_close(f);
        return -1;
    }
    // A provisional header with offset 0 reserves the first 16 bytes, so the first entry's data
    // starts at 16. xpcoll_endwrite fills in the real offset.
    if (xpcoll_writeheader(x, 0) != 0) {
        xpcoll_free(x);
        return -1;
    }
    *out = x;
    return 0;
}

// Writes the handle's bytes to the file and returns the entry, which then belongs to x's list. The
// handle stays the caller's to free.
t_xpcentry *xpcoll_addhandle(t_xpcoll *x, t_handle h, const char *name, t_fourcc type, t_fourcc restype,
                             kro_int resid, kro_int load)
{
    if (!x || !h || !name)
        return nullptr;
    t_ptr_size size = sysmem_handlesize(h);
    t_xpcentry *e = new_data_entry(x, name, size);
    if (!e)
        return nullptr;
    if (write_bytes(x, *h, size_t(size)) != 0) {
        object_free(e);
        return nullptr;
    }
    e->e_type = type;
    e->e_restype = restype;
    e->e_resid = resid;
    // Bit 0 stands for load and bit 1 for a resource: a resource with load set gives 3, plain data
    // without it 0.
    e->e_flags = restype ? (load ? 3 : 2) : (load ? 1 : 0);
    // Only after the write succeeded, so the directory never lists an entry whose data failed to
    // go out.
    linklist_append(x->c_entries, e);
    return e;
}

// Copies the whole of f, wherever its position was, because it is rewound here first. f stays
// open; xpcoll_addfile and xpcoll_duplicate close it themselves.
t_xpcentry *xpcoll_addfilehandle(t_xpcoll *x, const char *name, t_filehandle f, t_fourcc type)
{
    t_filepos length = 0;
    if (!x || !f || !name || sysfile_geteof(f, &length) || sysfile_setpos(f, SYSFILE_POS_START, 0))
        return nullptr;
    t_xpcentry *e = new_data_entry(x, name, length);
    if (!e)
        return nullptr;
    if (sysfile_spoolcopy(f, x->c_file, 0) != 0) {
        object_free(e);
        return nullptr;
    }
    e->e_type = type;
    linklist_append(x->c_entries, e);
    return e;
}

// source is the file to open and name the one recorded in the collective, so the two may differ.
int16_t xpcoll_addfile(t_xpcoll *x, const char *source, const char *name, int16_t path, t_fourcc type)
{
    t_filehandle f = nullptr;
    int16_t err = path_opensysfile(source, path, &f, 1);
    if (err)
        return err;
    t_xpcentry *e = xpcoll_addfilehandle(x, name, f, type);
    sysfile_close(f);
    return e ? 0 : -1;
}

// Finishes the file and frees x whether or not it succeeds, so x must not be used afterwards.
int16_t xpcoll_endwrite(t_xpcoll *x)
{
    if (!x)
        return -1;
    // The directory goes where the data ends. With one entry of 100 bytes that is 16 + 100 = 116:
    // the header is rewritten with 116, then 'dlst' is written from there. With no entries it is
    // 16.
    t_filepos end = position(x);
    int16_t err = xpcollformat_fits(end) ? xpcoll_seekto(x, 0) : int16_t(-1);
    if (!err)
        err = xpcoll_writeheader(x, int32_t(end));
    if (!err)
        err = xpcoll_seekto(x, end);
    if (!err)
        err = xpcoll_writechunk(x, k_dlst, write_entries, nullptr);
    // Closed even after an error. The close status counts too, but an earlier error takes
    // precedence.
    int16_t closed = xpcoll_closefile(x);
    xpcoll_free(x);
    return err ? err : closed;
}

// Appends from's entries to a collective still being written. Name, type, resource type and id,
// and flags carry over, while version, author and creator are not passed on. Entries that have no
// name or can't be opened or copied are skipped without a report.
void xpcoll_duplicate(t_xpcoll *from, t_xpcoll *to)
{
    if (!from || !to)
        return;
    xpcoll_foreach(from, [&](t_xpcentry *e) {
        t_filehandle f = nullptr;
        if (!e->e_filename || xpcoll_openentry(from, e, &f) != 0)
            return false;
        t_xpcentry *copy = nullptr;
        // Only xpcoll_addhandle takes a resource type and id, so resources go through memory;
        // other entries are copied from file to file. The load argument is 0 because the flags are
        // replaced below.
        if (e->e_restype) {
            t_handle h = nullptr;
            if (sysfile_readtohandle(f, &h) == 0)
                copy = xpcoll_addhandle(to, h, e->e_filename->s_name, e->e_type, e->e_restype, e->e_resid, 0);
            sysmem_freehandle(h);
        } else {
            copy = xpcoll_addfilehandle(to, e->e_filename->s_name, f, e->e_type);
        }
        // The add functions do not know the source's flags. Setting them now is early enough, as
        // the directory is written only in xpcoll_endwrite.
        if (copy)
            copy->e_flags = e->e_flags;
        sysfile_close(f);
        return false;
    });
}

void xpcoll_copylibraries(void) {}
void xpcoll_copylibraryentry(void) {}
void xpcoll_findlibrary(void) {}
