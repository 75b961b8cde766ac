// patchertext.cpp - compressed patcher text: zlib (level 9, through JUCE's
// GZIP streams) and JUCE's base-64 form, framed by two marker lines.
//
// Invariant: the decompressor hands out only a zlib stream that ended
// properly, whose checksum matches and whose text is at most 256 MB;
// anything else leaves the caller's handle as it was and returns -1. It
// inflates twice: once to measure and check the stream without keeping it,
// then straight into the caller's handle, so a small text that would inflate
// to gigabytes costs no memory.
#include "kro/patchertext.h"
#include "obex/patchertext_internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include <juce_core/juce_core.h>
#include <zlib.h>

namespace {

const char kBeginMarker[] = "----------begin_kro5_patcher----------";  // 38 characters
const char kEndMarker[] = "-----------end_kro5_patcher-----------";    // 38 characters
constexpr kro_int kMarkerLength = 38;
constexpr int kLineLength = 60;  // base-64 characters per body line
constexpr int64_t kJsonMax = int64_t(256) << 20;  // longest text a compressed patcher may inflate to, in bytes
constexpr int kInflatePiece = 32768;              // bytes inflated per read

static_assert(sizeof kBeginMarker - 1 == kMarkerLength && sizeof kEndMarker - 1 == kMarkerLength);

// Index of the begin marker before length - 38, or -1.
kro_int find_begin(const char *text, kro_int length)
{
    for (kro_int i = 0; i < length - kMarkerLength && text[i]; ++i)
        if (text[i] == '-' && std::memcmp(text + i, kBeginMarker, kMarkerLength) == 0)
            return i;
    return -1;
}

bool is_base64_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+';
}

// The body's base-64 characters, everything else skipped, up to the end
// marker, a 0 byte or length - 38.
juce::String gather_body(const char *text, kro_int from, kro_int length)
{
    juce::MemoryOutputStream out;
    for (kro_int i = from; i < length - kMarkerLength && text[i]; ++i) {
        if (text[i] == '-' && std::memcmp(text + i, kEndMarker, kMarkerLength) == 0)
            break;
        if (is_base64_char(text[i]))
            out.writeByte(text[i]);
    }
    return out.toString();
}

// Whether the byte count a base-64 body declares (the decimal number before
// its first ".") can be what its characters encode. JUCE's decoder makes a
// block of that size before it decodes, so a short body must not declare a
// huge (or negative) count.
bool plausible_count(const juce::String &body)
{
    const int dot = body.indexOfChar('.');
    if (dot <= 0)
        return false;
    const int declared = body.substring(0, dot).getIntValue();
    const int64_t characters = body.length() - dot - 1;
    return declared >= 0 && int64_t(declared) <= characters * 6 / 8 + 1;
}

// Inflates a zlib stream piece by piece, handing each piece to take (which
// returns false to stop). The inflated size, or -1 when take stopped it.
template <class Take>
int64_t inflate_pieces(const juce::MemoryBlock &packed, char *buffer, int capacity, Take &&take)
{
    juce::MemoryInputStream in(packed, false);
    juce::GZIPDecompressorInputStream gz(&in, false, juce::GZIPDecompressorInputStream::zlibFormat);
    int64_t total = 0;
    for (;;) {
        int n = gz.read(buffer, capacity);
        if (n <= 0)
            return total;
        total += n;
        if (!take(buffer, n, total))
            return -1;
    }
}

// The size of the text a zlib stream inflates to, measured without keeping
// it; -1 when the stream is damaged, cut short or inflates past the limit.
int64_t inflated_size(const juce::MemoryBlock &packed)
{
    if (packed.getSize() < 6)
        return -1;
    std::vector<char> scratch(kInflatePiece);
    uLong have = adler32(0L, Z_NULL, 0);
    int64_t size = inflate_pieces(packed, scratch.data(), kInflatePiece, [&](const char *p, int n, int64_t total) {
        have = adler32(have, reinterpret_cast<const Bytef *>(p), static_cast<uInt>(n));
        return total <= kJsonMax;
    });
    // A complete zlib stream ends with the Adler-32 of the data (big-endian);
    // a damaged or cut stream stops early without saying so.
    const auto *tail = static_cast<const unsigned char *>(packed.getData()) + packed.getSize() - 4;
    uLong want = (uLong(tail[0]) << 24) | (uLong(tail[1]) << 16) | (uLong(tail[2]) << 8) | uLong(tail[3]);
    return size >= 0 && want == have ? size : -1;
}

// Inflates a stream whose size is known to be size into out.
bool inflate_into(const juce::MemoryBlock &packed, char *out, int64_t size)
{
    juce::MemoryInputStream in(packed, false);
    juce::GZIPDecompressorInputStream gz(&in, false, juce::GZIPDecompressorInputStream::zlibFormat);
    int64_t done = 0;
    while (done < size) {
        int n = gz.read(out + done, static_cast<int>(std::min<int64_t>(size - done, kInflatePiece)));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void put_text(char *&p, const char *text, size_t n)
{
    std::memcpy(p, text, n);
    p += n;
}

kro_int compress(const char *text, kro_int length, t_handle h)
{
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream mem(block, false);
        juce::GZIPCompressorOutputStream gz(mem, 9);
        gz.write(text, static_cast<size_t>(length));
        gz.flush();
    }
    juce::String b64 = block.toBase64Encoding();
    const char *body = b64.toRawUTF8();
    size_t n = std::strlen(body);
    size_t total = n + n / kLineLength + 89;
    if (total > static_cast<size_t>(INT32_MAX) || sysmem_resizehandle(h, static_cast<kro_int>(total)) != 0)
        return -1;
    char *p = *h;
    put_text(p, kBeginMarker, kMarkerLength);
    *p++ = '\r';
    for (size_t i = 0; i < n; i += kLineLength) {
        put_text(p, body + i, n - i < kLineLength ? n - i : kLineLength);
        *p++ = '\r';
    }
    put_text(p, kEndMarker, kMarkerLength);
    *p++ = '\r';
    *p = 0;
    return 0;
}

kro_int decompress(const char *text, kro_int length, t_handle h)
{
    kro_int begin = find_begin(text, length);
    if (begin < 0)
        return -1;
    const juce::String body = gather_body(text, begin + kMarkerLength, length);
    juce::MemoryBlock packed;
    if (!plausible_count(body) || !packed.fromBase64Encoding(body))
        return -1;
    const int64_t size = inflated_size(packed);
    if (size < 0 || sysmem_resizehandle(h, static_cast<kro_int>(size + 1)) != 0)
        return -1;
    if (!inflate_into(packed, *h, size))
        return -1;
    (*h)[size] = 0;
    return 0;
}

}  // namespace

kro_int compression_istextcompressedjson(const char *text, kro_int length)
{
    if (!text)
        return 0;
    return find_begin(text, length) >= 0 ? 1 : 0;
}

kro_int compression_compressjson(const char *text, kro_int length, t_handle h)
{
    if (!text || !h || length < 0)
        return -1;
    try {
        return compress(text, length, h);
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

kro_int compression_decompressjson(const char *text, kro_int length, t_handle h)
{
    if (!text || !h)
        return -1;
    try {
        return decompress(text, length, h);
    } catch (const std::bad_alloc &) {
        return -1;
    }
}
