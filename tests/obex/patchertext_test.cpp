// patchertext_test.cpp - compressed patcher text: the framed layout, round
// trips through re-wrapped text, and damaged bodies refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>
#include <zlib.h>

#include "kro/patchertext.h"
#include "kro/sysmem.h"
#include "obex/patchertext_internal.h"

namespace patchertext_test {
namespace {

namespace {

// Both markers are 38 characters long: 10 + 18 + 10 here, and 11 + 16 + 11 for the end marker.
const std::string kBegin = "----------begin_kro5_patcher----------";
const std::string kEnd = "-----------end_kro5_patcher-----------";

// A patcher-like JSON text of about n bytes.
std::string sample_json(int boxes)
{
    // Tabs, line feeds and uneven spacing are deliberate content: the text must come back byte for
    // byte, not merely as equal JSON.
    std::string s = "{\n\t\"patcher\" : \t{\n\t\t\"boxes\" : [ ";
    for (int i = 0; i < boxes; ++i)
        s += (i ? ", " : "") + std::string("\t\t\t{\n\t\t\t\t\"id\" : \"obj-") + std::to_string(i) +
             "\",\n\t\t\t\t\"rect\" : [ " + std::to_string(i * 7 % 300) + ".0, 20.0 ]\n\t\t\t}\n";
    return s + " ]\n\t}\n\n}\n";
}

std::string compressed(const std::string &json)
{
    // Starts as an empty handle that the compressor fills. Its text is then read as a C string, so
    // it relies on the closing zero byte.
    t_handle h = sysmem_newhandle(0);
    EXPECT_EQ(compression_compressjson(json.data(), static_cast<kro_int>(json.size()), h), 0);
    std::string text = *h;
    sysmem_freehandle(h);
    return text;
}

// Decompresses text; rc receives the result, and the handle's text is returned
// ("<untouched>" when the handle kept its first contents).
std::string decompressed(const std::string &text, kro_int *rc)
{
    t_handle h = sysmem_newhandle(12);
    // Eleven characters and a zero byte fill the 12 bytes exactly. A refusal can thus be told from
    // a result that is merely empty.
    std::memcpy(*h, "<untouched>", 12);
    *rc = compression_decompressjson(text.c_str(), static_cast<kro_int>(text.size()), h);
    // The length comes from the handle, less the closing zero, and not from a string scan, so
    // output that itself contains zero bytes is returned whole.
    std::string out(*h, static_cast<size_t>(sysmem_handlesize(h) - 1));
    sysmem_freehandle(h);
    return out;
}

// A line counts only once its end character is seen; text left after the last one is reported as a
// failure and not returned.
std::vector<std::string> lines_of(const std::string &text, char end)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == end) {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    EXPECT_EQ(start, text.size()) << "text ends with a line end";
    return lines;
}

TEST(PatcherText, FramesTheBodyInLinesOfSixtyBetweenTheMarkers)
{
    std::string text = compressed(sample_json(40));
    EXPECT_EQ(text.find('\n'), std::string::npos);
    std::vector<std::string> lines = lines_of(text, '\r');
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), kBegin);
    EXPECT_EQ(lines.back(), kEnd);
    for (size_t i = 1; i + 2 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 60u);
    EXPECT_LE(lines[lines.size() - 2].size(), 60u);
    EXPECT_NE(lines[1].find('.'), std::string::npos) << "a byte count and a point begin the body";
}

TEST(PatcherText, GivesTheJsonBackByteForByteAlsoAfterRewrapping)
{
    std::string json = sample_json(200);
    std::string text = compressed(json);
    // One variant swaps each carriage return for a line feed. The other adds a word in front,
    // indents each line by four spaces and appends words after the end marker.
    std::string lf = text, indented = "pasted:\n";
    for (char &c : lf)
        if (c == '\r')
            c = '\n';
    for (char c : text)
        indented += c == '\r' ? std::string("\n    ") : std::string(1, c);
    for (const std::string &t : {text, lf, indented + "\ntrailing words"}) {
        kro_int rc = -1;
        EXPECT_EQ(decompressed(t, &rc), json);
        EXPECT_EQ(rc, 0);
    }
    kro_int rc = -1;
    EXPECT_EQ(decompressed(compressed(""), &rc), "");
    EXPECT_EQ(rc, 0);
}

TEST(PatcherText, DetectsTheBeginMarkerOnlyBeforeTheLast38Bytes)
{
    std::string text = compressed("{}");
    EXPECT_EQ(compression_istextcompressedjson(text.c_str(), static_cast<kro_int>(text.size())), 1);
    // The marker alone is 38 bytes long, which leaves no room for a start before the last 38
    // bytes, so it does not count as compressed text.
    EXPECT_EQ(compression_istextcompressedjson(kBegin.c_str(), 38), 0);
    EXPECT_EQ(compression_istextcompressedjson("{\"a\" : 1}", 9), 0);
    EXPECT_EQ(compression_istextcompressedjson(nullptr, 100), 0);
}

TEST(PatcherText, RefusesDamagedBodiesAndLeavesTheHandleAlone)
{
    std::string text = compressed(sample_json(30));
    // Offset 39, the first body character: 38 for the marker and one for the carriage return.
    size_t body = kBegin.size() + 1;
    std::string flipped = text, cut = text, no_marker = text.substr(1);
    // Picks whichever letter differs from the present one, so the body is certain to change.
    flipped[body + 40] = flipped[body + 40] == 'A' ? 'B' : 'A';
    // Removes offsets 30 to 99 of the body. The first line break sits at offset 60, so 69 body
    // characters and one carriage return go, and the declared byte count no longer fits.
    cut.erase(body + 30, 70);
    std::string no_base64 = kBegin + "\r" + "!!!!\r" + kEnd + "\r";
    // A body whose declared byte count its characters cannot hold (the
    // decoder would size its block by it).
    std::string huge = kBegin + "\r" + "2000000000.ocwa0taaaCE\r" + kEnd + "\r";
    // 4294967295 is 2^32 - 1, which turns into -1 when stored in a signed 32-bit integer.
    std::string negative = kBegin + "\r" + "4294967295.ocwa0taaaCE\r" + kEnd + "\r";
    for (const std::string &t : {flipped, cut, no_marker, no_base64, huge, negative}) {
        kro_int rc = 0;
        EXPECT_EQ(decompressed(t, &rc), "<untouched>");
        EXPECT_EQ(rc, -1);
    }
    // The fixed seed repeats the same 300 noise bodies on each run. Bytes range from 1 to 255,
    // leaving out zero, which would end the text for anything reading it as a C string.
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        std::string noise = kBegin + "\r";
        for (int i = 0; i < 200; ++i)
            noise += static_cast<char>(rng() % 255 + 1);
        kro_int rc = 0;
        decompressed(noise + "\r" + kEnd, &rc);
        EXPECT_EQ(rc, -1);
    }
}

// The framed text of a zlib stream of n zero bytes, made piece by piece (the
// zeros are never held whole).
std::string framed_zeros(size_t n)
{
    // Zero initialisation leaves the allocator hooks null, which makes zlib use its own.
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 9), Z_OK);
    std::vector<unsigned char> zeros(1 << 20, 0), out(1 << 16);
    juce::MemoryBlock packed;
    for (size_t left = n;;) {
        size_t piece = std::min(left, zeros.size());
        left -= piece;
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(piece);
        // The stream is finished only with the last piece; finishing earlier would end it before
        // all n zeros are in.
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            rc = deflate(&z, flush);
            packed.append(out.data(), out.size() - z.avail_out);
        } while (z.avail_out == 0);
        // Z_STREAM_END can come only after Z_FINISH, so this is the loop's one way out. It also
        // holds for n = 0, where a single empty piece is finished at once.
        if (rc == Z_STREAM_END)
            break;
    }
    deflateEnd(&z);
    return kBegin + "\r" + packed.toBase64Encoding().toStdString() + "\r" + kEnd + "\r";
}

TEST(PatcherText, RefusesATextThatWouldInflatePast256Megabytes)
{
    // 256 << 20 is 268435456, so this stream inflates to one byte beyond that.
    const std::string bomb = framed_zeros((size_t(256) << 20) + 1);  // about 250 KB of text
    EXPECT_LT(bomb.size(), 1u << 20);
    kro_int rc = 0;
    EXPECT_EQ(decompressed(bomb, &rc), "<untouched>");
    EXPECT_EQ(rc, -1);
    // The same framing with 1000 zeros is accepted, so the refusal above comes from the size and
    // not from how the text was put together.
    EXPECT_EQ(decompressed(framed_zeros(1000), &rc), std::string(1000, '\0'));
    EXPECT_EQ(rc, 0);
}

}  // namespace

}  // namespace
}  // namespace patchertext_test
