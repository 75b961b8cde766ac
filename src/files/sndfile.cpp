// sndfile.cpp - reading sound-file headers into the info record of
// sndfile.h: AIFF and AIFC, AU, WAVE and Sound Designer II.
//
// Invariant: every read goes through Reader::read, which never crosses the
// limit it is given (the end of the chunk being read, and the end of the
// file), so a header that lies about its sizes can only make the record
// emptier, never make a reader touch bytes outside the file. Chunk walks
// stop when a chunk would not move the position forward.
//
// The writers live in sndfilewrite.cpp. Any thread; no shared state.
#include "kro/sndfile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include "files/sndfile_internal.h"
#include "kro/console.h"
#include "kro/path.h"
#include "kro/sysmem.h"
#include "files/path_internal.h"

using namespace sndfile_detail;

namespace sndfile_detail {

const t_guid s_subtype_pcm = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
const t_guid s_subtype_float = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
const t_guid s_subtype_alaw = {0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                               0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
const t_guid s_subtype_mulaw = {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

}  // namespace sndfile_detail

namespace {

constexpr t_fourcc kForm = KRO_FOURCC('F', 'O', 'R', 'M');
constexpr t_fourcc kComm = KRO_FOURCC('C', 'O', 'M', 'M');
constexpr t_fourcc kSsnd = KRO_FOURCC('S', 'S', 'N', 'D');
constexpr t_fourcc kInst = KRO_FOURCC('I', 'N', 'S', 'T');
constexpr t_fourcc kMark = KRO_FOURCC('M', 'A', 'R', 'K');
constexpr t_fourcc kRiff = KRO_FOURCC('R', 'I', 'F', 'F');
constexpr t_fourcc kRf64 = KRO_FOURCC('R', 'F', '6', '4');
constexpr t_fourcc kCaff = KRO_FOURCC('c', 'a', 'f', 'f');
constexpr t_fourcc kFmt = KRO_FOURCC('f', 'm', 't', ' ');
constexpr t_fourcc kData = KRO_FOURCC('d', 'a', 't', 'a');
constexpr t_fourcc kSnd = KRO_FOURCC('.', 's', 'n', 'd');
constexpr t_fourcc kSowt = KRO_FOURCC('s', 'o', 'w', 't');
constexpr t_fourcc kIn24 = KRO_FOURCC('I', 'N', '2', '4');
constexpr t_fourcc kIn32 = KRO_FOURCC('I', 'N', '3', '2');

constexpr t_fourcc kTypeWav = KRO_FOURCC('.', 'W', 'A', 'V');
constexpr t_fourcc kTypeNext = KRO_FOURCC('N', 'x', 'T', 'S');
constexpr t_fourcc kTypeSd2 = KRO_FOURCC('S', 'd', '2', 'f');

constexpr size_t kInstMin = 28;      // least size of the INST copy, header included
constexpr size_t kMarkMin = 272;     // least size of the MARK copy, header included
constexpr size_t kCommRead = 32;     // bytes of COMM that are read
constexpr uint32_t kWaveFmtMax = 44; // a longer "fmt " chunk stops the WAVE walk

// An open file and its length; reads are bounded by a limit.
struct Reader {
    t_filehandle f;     // not owned
    t_filepos length;   // the file's length in bytes
    mutable std::string refusal;  // why a reader left the record empty, for the console; "" when it did not say

    // Reads up to n bytes at pos into buf, never at or past limit (nor the
    // end of the file): the number of bytes read.
    size_t read(t_filepos pos, void *buf, size_t n, t_filepos limit) const
    {
        limit = std::min(limit, length);
        if (pos < 0 || pos >= limit)
            return 0;
        t_ptr_size count = t_ptr_size(std::min<t_filepos>(t_filepos(n), limit - pos));
        if (sysfile_setpos(f, SYSFILE_POS_START, pos) != 0)
            return 0;
        sysfile_read(f, &count, buf);  // -39 at the end of the file is no failure here
        return size_t(std::max<t_ptr_size>(count, 0));
    }
};

// One chunk header: its identifier, its declared size, where its data starts.
struct Chunk {
    t_fourcc id;
    uint32_t size;
    t_filepos body;

    t_filepos end() const { return body + t_filepos(size); }
    t_filepos next() const { return end() + (size & 1); }  // with the pad byte of an odd size
};

bool read_chunk(const Reader &r, t_filepos pos, bool bigendian, Chunk *c)
{
    uint8_t head[8];
    if (r.read(pos, head, 8, r.length) != 8)
        return false;
    *c = {be32(head), bigendian ? be32(head + 4) : le32(head + 4), pos + 8};
    return true;
}

// The bytes of the data part that lie in the file, at most size.
t_filepos bytes_in_file(const Reader &r, t_filepos offset, t_filepos size)
{
    return std::clamp<t_filepos>(r.length - offset, 0, size);
}

// Records where the sample data starts and how many of its bytes the file
// holds; data beyond what the record's fields hold leaves the size at -1.
void set_data(const Reader &r, t_sndfileinfo *info, t_filepos offset, t_filepos size)
{
    t_filepos kept = bytes_in_file(r, offset, size);
    bool fits = offset <= INT32_MAX && kept <= INT32_MAX;
    info->sf_dataoffset = fits ? kro_int(offset) : 0;
    info->sf_datasize = fits ? kro_int(kept) : -1;
}

// Stores 16 and 32-bit big-endian numbers of a chunk copy in machine order,
// each only when it lies inside the copy.
void host16(char *block, size_t size, size_t at)
{
    if (at + 2 > size)
        return;
    uint16_t v = be16(reinterpret_cast<uint8_t *>(block + at));
    std::memcpy(block + at, &v, 2);
}

void host32(char *block, size_t size, size_t at)
{
    if (at + 4 > size)
        return;
    uint32_t v = be32(reinterpret_cast<uint8_t *>(block + at));
    std::memcpy(block + at, &v, 4);
}

// A zero-filled copy of the chunk, header included, at least least bytes
// long; null when out of memory. *copied: the bytes taken from the file.
char *copy_chunk(const Reader &r, const Chunk &c, size_t least, size_t *copied)
{
    t_filepos inside = bytes_in_file(r, c.body, c.size);
    size_t size = std::max(least, size_t(8 + inside));
    auto *block = static_cast<char *>(sysmem_newptrclear(t_ptr_size(size)));
    if (!block)
        return nullptr;
    *copied = r.read(c.body - 8, block, size_t(8 + inside), c.end());  // the header is part of the read
    return block;
}

//==============================================================================
// AIFF and AIFC.

double sign_of(const unsigned char *bytes, double v) { return (bytes[0] & 0x80) ? -v : v; }

// The bytes a sample of the given bits takes: whole bytes, so 12 bits take 2
// and 20 bits 3 (the sample sits in the high bits); 0 bits or fewer take 0.
kro_int whole_bytes(kro_int bits) { return bits > 0 ? (bits + 7) >> 3 : 0; }

// The encoding and the bytes per sample of an AIFC compression type (the
// sample size field's bytes for linear types), or false for an unknown type.
bool aiff_comptype(t_fourcc code, kro_int fieldbytes, t_sndfileinfo *info)
{
    if (code == kSowt) {
        info->sf_bigendian = 0;
        info->sf_comptype = kNone;
        info->sf_samplesize = fieldbytes;
        return true;
    }
    struct Row {
        t_fourcc code;  // upper case
        t_fourcc encoding;
        kro_int bytes;  // 0: the sample size field's
    };
    static const Row rows[] = {{kIn24, kNone, 3},     {kIn32, kNone, 4},   {kFloat32, kFloat32, 4},
                               {kFloat64, kFloat64, 8}, {kMuLaw, kMuLaw, 1}, {kALaw, kALaw, 1},
                               {kNone, kNone, 0}};
    t_fourcc upper = 0;
    for (int shift = 24; shift >= 0; shift -= 8)
        upper |= t_fourcc(std::toupper(int((code >> shift) & 0xFF))) << shift;
    for (const Row &row : rows) {
        if (row.code == upper) {
            info->sf_comptype = row.encoding;
            info->sf_samplesize = row.bytes ? row.bytes : fieldbytes;
            return true;
        }
    }
    return false;
}

void aiff_comm(const Reader &r, const Chunk &c, t_sndfileinfo *info)
{
    uint8_t comm[kCommRead] = {};
    r.read(c.body, comm, kCommRead, c.end());
    info->sf_channels = int16_t(be16(comm));
    kro_int fieldbytes = whole_bytes(int16_t(be16(comm + 6)));
    info->sf_samplesize = fieldbytes;
    double rate = aiff_extended80ToDouble(comm + 8);
    info->sf_samplerate = rate >= INT32_MAX ? INT32_MAX : rate <= INT32_MIN ? INT32_MIN : kro_int(rate);
    info->sf_comptype = kNone;
    if (c.size <= 18)
        return;
    t_fourcc code = be32(comm + 18);
    if (!aiff_comptype(code, fieldbytes, info)) {
        info->sf_comptype = code;
        post("Unsupported AIFF format");
    }
}

void aiff_inst(const Reader &r, const Chunk &c, t_sndfileinfo *info)
{
    size_t copied = 0;
    char *block = copy_chunk(r, c, kInstMin, &copied);
    if (!block)
        return;
    sysmem_freeptr(info->sf_inst);
    info->sf_inst = block;
    host32(block, copied, 4);
    for (size_t at = 8 + 6; at <= 8 + 12; at += 2)  // gain, then the sustain loop's mode, start and end
        host16(block, copied, at);
}

// Converts the marker count and each marker's id and position. False when
// the markers run past the chunk.
bool mark_convert(char *block, size_t copied)
{
    host32(block, copied, 4);
    if (copied < 10)
        return copied == 8;  // an empty chunk holds no count
    uint16_t count = be16(reinterpret_cast<uint8_t *>(block + 8));
    host16(block, copied, 8);
    size_t at = 10;
    for (uint16_t i = 0; i < count; i++) {
        if (at + 7 > copied)
            return false;
        size_t length = 7 + uint8_t(block[at + 6]);
        length += length & 1;
        if (at + length > copied)
            return false;
        host16(block, copied, at);
        host32(block, copied, at + 2);
        at += length;
    }
    return true;
}

// False when the chunk is malformed: the walk stops.
bool aiff_mark(const Reader &r, const Chunk &c, t_sndfileinfo *info)
{
    size_t copied = 0;
    char *block = copy_chunk(r, c, kMarkMin, &copied);
    if (!block)
        return true;
    if (!mark_convert(block, copied)) {
        sysmem_freeptr(block);
        return false;
    }
    sysmem_freeptr(info->sf_mark);
    info->sf_mark = block;
    return true;
}

// The sample data starts after the offset and block-size fields, and after
// the number of bytes the offset field says come first (padding that lines
// the samples up with blocks); the data part is what follows of the chunk.
// An offset past the chunk's end, or a start past the end of the file, has no
// samples to point at: false, with the refusal, and the walk stops.
bool aiff_ssnd(const Reader &r, const Chunk &c, t_sndfileinfo *info)
{
    if (c.size < 8)
        return true;
    uint8_t head[4] = {};
    r.read(c.body, head, 4, c.end());
    const t_filepos skip = be32(head);
    const t_filepos start = c.body + 8 + skip;
    if (skip > t_filepos(c.size) - 8 || start > r.length) {
        r.refusal = "its SSND offset of " + std::to_string(skip) + " bytes points past the " +
                    (skip > t_filepos(c.size) - 8 ? "end of its chunk" : "end of the file");
        return false;
    }
    set_data(r, info, start, t_filepos(c.size) - 8 - skip);
    return true;
}

// Whether the form type that opens the body of a FORM or RIFF chunk is a or b.
bool form_is(const Reader &r, const Chunk &c, t_fourcc a, t_fourcc b)
{
    uint8_t form[4] = {};
    r.read(c.body, form, 4, c.end());
    return be32(form) == a || be32(form) == b;
}

void aiff_parse(const Reader &r, t_sndfileinfo *info)
{
    t_filepos pos = 0;
    Chunk c;
    while (pos < r.length && read_chunk(r, pos, true, &c)) {
        t_filepos next = c.next();
        switch (c.id) {
        case kForm: {  // the form type, then the chunks inside it
            if (!form_is(r, c, kTypeAiff, kTypeAifc))
                return;
            next = c.body + 4;
            break;
        }
        case kComm: aiff_comm(r, c, info); break;
        case kSsnd:
            if (!aiff_ssnd(r, c, info))
                return;
            break;
        case kInst: aiff_inst(r, c, info); break;
        case kMark:
            if (!aiff_mark(r, c, info))
                return;
            break;
        default: break;
        }
        if (next <= pos)
            return;
        pos = next;
    }
}

void aiff_getinfo(const Reader &r, t_sndfileinfo *info)
{
    info->sf_comptype = kNone;
    info->sf_bigendian = 1;
    info->sf_inst = nullptr;
    info->sf_mark = nullptr;
    aiff_parse(r, info);
    if (!r.refusal.empty()) {  // a refused file reads as no sound at all
        info->sf_samplesize = 0;
        info->sf_dataoffset = 0;
        info->sf_datasize = 0;
    }
}

//==============================================================================
// AU.

void au_getinfo(const Reader &r, t_sndfileinfo *info)
{
    info->sf_bigendian = 1;
    uint8_t head[24];
    if (r.read(0, head, 24, r.length) != 24 || be32(head) != kSnd)
        return;
    uint32_t offset = be32(head + 4);
    uint32_t size = be32(head + 8);
    t_filepos datasize = size == 0xFFFFFFFF ? r.length - t_filepos(offset) : t_filepos(size);
    set_data(r, info, offset, std::max<t_filepos>(datasize, 0));
    info->sf_samplerate = kro_int(be32(head + 16));
    info->sf_channels = kro_int(be32(head + 20));
    struct Row {
        uint32_t code;
        t_fourcc encoding;
        kro_int bytes;
    };
    static const Row rows[] = {{1, kMuLaw, 1}, {2, kNone, 1},    {3, kNone, 2},   {4, kNone, 3},
                               {5, kNone, 4},  {6, kFloat32, 4}, {7, kFloat64, 8}};
    for (const Row &row : rows) {
        if (row.code == be32(head + 12)) {
            info->sf_comptype = row.encoding;
            info->sf_samplesize = row.bytes;
        }
    }
    if (info->sf_samplesize == 0)  // A-law (27) and the other encodings are not read
        r.refusal = "AU encoding " + std::to_string(be32(head + 12)) + " is not read";
}

//==============================================================================
// WAVE.

// The encoding of a PCM or float sample of the given width.
t_fourcc wave_linear(uint16_t tag, kro_int bytes)
{
    if (tag == kTagFloat)
        return bytes == 8 ? kFloat64 : kFloat32;
    return bytes == 1 ? kUnsigned : kNone;
}

void sf_guid_swapbyteorder(uint8_t *g)
{
    std::reverse(g, g + 4);
    std::reverse(g + 4, g + 6);
    std::reverse(g + 6, g + 8);
}

// The encoding a sub-format identifier stands for, or 0.
t_fourcc wave_subformat(const uint8_t *guid, kro_int bytes)
{
    if (std::memcmp(guid, s_subtype_pcm, 16) == 0)
        return wave_linear(kTagPcm, bytes);
    if (std::memcmp(guid, s_subtype_float, 16) == 0)
        return wave_linear(kTagFloat, bytes);
    if (std::memcmp(guid, s_subtype_alaw, 16) == 0)
        return kALaw;
    if (std::memcmp(guid, s_subtype_mulaw, 16) == 0)
        return kMuLaw;
    return 0;
}

// The extensible form: the identifier at data offset 24 of the standard
// 40-byte chunk, or 28 in the 44-byte form this system once wrote; tried as
// stored, then with its first three fields byte-reversed.
t_fourcc wave_extensible(const uint8_t *fmt, uint32_t size, kro_int bytes)
{
    size_t at = size >= 44 ? 28 : 24;
    if (size < at + 16)
        return kUnknown;
    uint8_t guid[16];
    std::memcpy(guid, fmt + at, 16);
    if (t_fourcc encoding = wave_subformat(guid, bytes))
        return encoding;
    sf_guid_swapbyteorder(guid);
    t_fourcc encoding = wave_subformat(guid, bytes);
    return encoding ? encoding : kUnknown;
}

// False when the chunk is too long: the walk stops.
bool wave_fmt(const Reader &r, const Chunk &c, t_sndfileinfo *info)
{
    if (c.size > kWaveFmtMax) {
        r.refusal = "its \"fmt \" chunk is longer than " + std::to_string(kWaveFmtMax) + " bytes";
        return false;
    }
    uint8_t fmt[kWaveFmtMax] = {};
    // Up to the bits per sample: fewer bytes (a short chunk, or a file cut
    // inside it) leave no format to read.
    if (r.read(c.body, fmt, c.size, c.end()) < 16) {
        r.refusal = "its \"fmt \" chunk is cut short";
        return false;
    }
    uint16_t tag = le16(fmt);
    info->sf_channels = le16(fmt + 2);
    info->sf_samplerate = kro_int(le32(fmt + 4));
    uint16_t bits = le16(fmt + 14);
    bool linear = tag == kTagPcm || tag == kTagFloat || tag == kTagExtensible;
    info->sf_samplesize = linear ? whole_bytes(bits) : bits >> 3;
    switch (tag) {
    case kTagPcm:
    case kTagFloat: info->sf_comptype = wave_linear(tag, info->sf_samplesize); break;
    case kTagALaw: info->sf_comptype = kALaw; break;
    case kTagMuLaw: info->sf_comptype = kMuLaw; break;
    case kTagExtensible: info->sf_comptype = wave_extensible(fmt, c.size, info->sf_samplesize); break;
    default:  // compressed: read only as a width of whole bytes, without decoding
        error("wave_parse: unknown WAVE_FORMAT_EXTENSIBLE SubFormat");
        info->sf_comptype = kUnknown;
        if (info->sf_samplesize == 0)
            r.refusal = "compressed WAVE format " + std::to_string(tag) + " is not read";
        break;
    }
    return true;
}

void wave_getinfo(const Reader &r, t_sndfileinfo *info)
{
    info->sf_bigendian = 0;
    t_filepos pos = 0;
    Chunk c;
    while (pos < r.length && read_chunk(r, pos, false, &c)) {
        t_filepos next = c.next();
        switch (c.id) {
        case kRf64: r.refusal = "RF64 files are not read"; return;
        case kRiff: {  // the form type, then the chunks inside it
            if (!form_is(r, c, kTypeWave, kTypeWave))
                return;
            next = c.body + 4;
            break;
        }
        case kFmt:
            if (!wave_fmt(r, c, info))
                return;
            break;
        case kData: set_data(r, info, c.body, c.size); break;
        default: break;
        }
        if (next <= pos)
            return;
        pos = next;
    }
}

//==============================================================================
// Sound Designer II: its parameters live in a resource fork, which Linux
// files do not have, so every file reads with the defaults, silently.

void sd2_getinfo(const Reader &r, t_sndfileinfo *info)
{
    info->sf_bigendian = 1;
    info->sf_comptype = kNone;
    set_data(r, info, 0, r.length);
    info->sf_samplesize = 2;
    info->sf_samplerate = 44100;
    info->sf_channels = 1;
}

//==============================================================================
// The record.

using t_reader = void (*)(const Reader &, t_sndfileinfo *);

t_reader reader_of(t_fourcc type)
{
    switch (type) {
    case kTypeWave:
    case kTypeWav: return wave_getinfo;
    case kTypeAiff:
    case kTypeAifc: return aiff_getinfo;
    case kTypeNext:
    case kTypeAu: return au_getinfo;
    case kTypeSd2: return sd2_getinfo;
    default: return nullptr;
    }
}

// The type told from the first bytes of the file, or 0.
t_fourcc type_from_contents(const Reader &r)
{
    uint8_t head[12] = {};
    r.read(0, head, 12, r.length);
    if ((be32(head) == kRiff || be32(head) == kRf64) && be32(head + 8) == kTypeWave)
        return kTypeWave;
    if (be32(head) == kForm && (be32(head + 8) == kTypeAiff || be32(head + 8) == kTypeAifc))
        return be32(head + 8);
    return be32(head) == kSnd ? kTypeNext : 0;
}

// Says so when a file that has no reader is a CAF file.
void refuse_caf(const Reader &r, const char *name)
{
    uint8_t head[4] = {};
    if (r.read(0, head, 4, r.length) == 4 && be32(head) == kCaff)
        error("sndfile_info: %s: CAF files are not read", name);
}

// Copies name into the record, cut to 127 bytes without splitting a UTF-8
// character.
void sndfile_copy_name(char *out, const char *name)
{
    size_t n = std::strlen(name);
    if (n >= SNDFILE_NAME_MAX) {
        n = SNDFILE_NAME_MAX - 1;
        while (n > 0 && (uint8_t(name[n]) & 0xC0) == 0x80)
            n--;
    }
    std::memcpy(out, name, n);
    out[n] = 0;
}

void clear_record(t_sndfileinfo *info)
{
    char *inst = info->sf_inst;
    char *mark = info->sf_mark;
    kro_int spare = info->sf_spare;
    std::memset(info, 0, sizeof *info);
    info->sf_inst = inst;  // only the AIFF reader sets the chunk copies
    info->sf_mark = mark;
    info->sf_spare = spare;
}

kro_int finish(const Reader &r, const char *name, t_sndfileinfo *info)
{
    if (info->sf_samplesize <= 0 || info->sf_channels <= 0) {
        if (!r.refusal.empty())
            error("sndfile_info: %s: %s", name, r.refusal.c_str());
        return -1;
    }
    if (info->sf_datasize < 0) {
        error("sndfile_info: %s: the sample data does not fit in 2 GB", name);
        return -1;
    }
    info->sf_framesize = kro_int(int64_t(info->sf_samplesize) * info->sf_channels > INT32_MAX
                                     ? INT32_MAX
                                     : info->sf_samplesize * info->sf_channels);
    info->sf_frames = info->sf_datasize / info->sf_framesize;
    sndfile_copy_name(info->sf_name, name);
    return 0;
}

}  // namespace

double aiff_extended80ToDouble(const unsigned char *bytes)
{
    int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
    uint32_t high = be32(bytes + 2);
    uint32_t low = be32(bytes + 6);
    if (exponent == 0 && high == 0 && low == 0)
        return sign_of(bytes, 0.0);
    if (exponent == 0x7FFF)
        return sign_of(bytes, 1.0);
    return sign_of(bytes, std::ldexp(double(high), exponent - 16414) + std::ldexp(double(low), exponent - 16446));
}

kro_int soundfile_info(const char *name, int16_t path, t_fourcc type, t_sndfileinfo *info)
{
    if (!name || !info)
        return -1;
    int16_t lookup = 0;
    if (type == 0)
        lookup = getfiletype(name, path, &type);
    t_filehandle f = nullptr;
    if (int16_t err = path_opensysfile(name, path, &f, 1))
        return err;
    Reader r{f, 0, {}};
    sysfile_geteof(f, &r.length);
    if (lookup != 0 && !(type = type_from_contents(r))) {
        refuse_caf(r, name);
        sysfile_close(f);
        return lookup;
    }
    t_reader reader = reader_of(type);
    if (!reader) {
        refuse_caf(r, name);
        sysfile_close(f);
        return -1;
    }
    clear_record(info);
    info->sf_filetype = type;
    reader(r, info);
    sysfile_close(f);
    return finish(r, name, info);
}

kro_int sndfile_info(const char *name, int16_t path, t_fourcc type, t_sndfileinfo *info)
{
    return soundfile_info(name, path, type, info);
}
