// patchertext.cpp - compressed patcher text: zlib (level 9, through JUCE's
// GZIP streams) and JUCE's base-64 form, framed by two marker lines.
//
// Invariant: the decompressor hands out only a zlib stream that ended
// properly and whose checksum matches; anything else leaves the caller's
// handle as it was and returns -1.
#include "kro/patchertext.h"

#include <cstring>
#include <new>

#include <juce_core/juce_core.h>
#include <zlib.h>

namespace {

const char kBeginMarker[] = "----------begin_kro5_patcher----------";  // 38 characters
const char kEndMarker[] = "-----------end_kro5_patcher-----------";    // 38 characters
constexpr kro_int kMarkerLength = 38;
constexpr int kLineLength = 60;  // base-64 characters per body line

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

// Inflates a zlib stream; false when it is damaged, truncated or too large.
bool inflate_block(const juce::MemoryBlock &packed, juce::MemoryBlock &json)
{
    if (packed.getSize() < 6)
        return false;
    juce::MemoryInputStream in(packed, false);
    juce::GZIPDecompressorInputStream gz(&in, false, juce::GZIPDecompressorInputStream::zlibFormat);
    juce::MemoryOutputStream out(json, false);
    char buf[32768];
    for (;;) {
        int n = gz.read(buf, sizeof buf);
        if (n <= 0)
            break;
        if (out.getDataSize() + static_cast<size_t>(n) >= static_cast<size_t>(INT32_MAX))
            return false;
        out.write(buf, static_cast<size_t>(n));
    }
    out.flush();
    json.setSize(out.getDataSize());
    // A complete zlib stream ends with the Adler-32 of the data (big-endian);
    // a damaged or cut stream stops early without saying so.
    const auto *tail = static_cast<const unsigned char *>(packed.getData()) + packed.getSize() - 4;
    uLong want = (uLong(tail[0]) << 24) | (uLong(tail[1]) << 16) | (uLong(tail[2]) << 8) | uLong(tail[3]);
    uLong have = adler32(adler32(0L, Z_NULL, 0), static_cast<const Bytef *>(json.getData()),
                         static_cast<uInt>(json.getSize()));
    return want == have;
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
    juce::MemoryBlock packed, json;
    if (!packed.fromBase64Encoding(gather_body(text, begin + kMarkerLength, length)))
        return -1;
    if (!inflate_block(packed, json))
        return -1;
    auto size = static_cast<kro_int>(json.getSize());
    if (sysmem_resizehandle(h, size + 1) != 0)
        return -1;
    if (size > 0)
        std::memcpy(*h, json.getData(), static_cast<size_t>(size));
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
