// imagedecode_test.cpp - the checked image decoders: every kind of PNG
// decodes to the image the toolkit's own reader makes of it, JPEG and GIF
// decode, and damaged files and files that declare huge images give no
// image (the huge ones with one console line) instead of a crash or gigabytes
// of memory.
#include "graphics/imagedecode.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/console.h"
#include "support/kernel_env.h"

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void chunk(Bytes &out, const char *type, const Bytes &data)
{
    put32(out, uint32_t(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
}

// The filtered scanlines (filter 0) of the rows of an image of w x h pixels
// of `bits` bits each, in the seven passes of an interlaced image when
// interlaced (pixels of up to 32 bits then).
Bytes scanlines(const std::vector<Bytes> &rows, uint32_t w, uint32_t h, int bits, bool interlaced)
{
    Bytes out;
    if (!interlaced) {
        for (const Bytes &row : rows) {
            out.push_back(0);
            out.insert(out.end(), row.begin(), row.end());
        }
        return out;
    }
    auto rowbytes = [bits](uint32_t width) { return (size_t(width) * bits + 7) / 8; };
    // The bits of pixel x of a row.
    auto get = [&](const Bytes &row, uint32_t x) {
        size_t bit = size_t(x) * bits;
        uint32_t v = 0;
        for (int i = 0; i < bits; i++, bit++)
            v = (v << 1) | ((row[bit / 8] >> (7 - bit % 8)) & 1);
        return v;
    };
    auto set = [&](Bytes &row, uint32_t x, uint32_t v) {
        size_t bit = size_t(x) * bits;
        for (int i = bits - 1; i >= 0; i--, bit++)
            row[bit / 8] |= uint8_t(((v >> i) & 1) << (7 - bit % 8));
    };
    struct Pass {
        uint32_t x0, y0, dx, dy;
    };
    const Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const Pass &p : passes) {
        if (p.x0 >= w || p.y0 >= h)
            continue;
        uint32_t pw = (w - p.x0 + p.dx - 1) / p.dx;
        for (uint32_t y = p.y0; y < h; y += p.dy) {
            Bytes line(rowbytes(pw), 0);
            for (uint32_t i = 0, x = p.x0; x < w; x += p.dx, i++)
                set(line, i, get(rows[y], x));
            out.push_back(0);
            out.insert(out.end(), line.begin(), line.end());
        }
    }
    return out;
}

// A PNG file of the rows given (already packed at `depth` bits a sample).
Bytes png_file(uint32_t w, uint32_t h, int depth, int color, bool interlaced, const std::vector<Bytes> &rows,
               const Bytes &plte = {}, const Bytes &trns = {})
{
    const int channels = color == 0 ? 1 : color == 2 ? 3 : color == 3 ? 1 : color == 4 ? 2 : 4;
    Bytes raw = scanlines(rows, w, h, depth * channels, interlaced);
    uLongf size = compressBound(uLong(raw.size()));
    Bytes packed(size);
    compress(packed.data(), &size, raw.data(), uLong(raw.size()));
    packed.resize(size);
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    put32(ihdr, w);
    put32(ihdr, h);
    ihdr.insert(ihdr.end(), {uint8_t(depth), uint8_t(color), 0, 0, uint8_t(interlaced ? 1 : 0)});
    chunk(out, "IHDR", ihdr);
    if (!plte.empty())
        chunk(out, "PLTE", plte);
    if (!trns.empty())
        chunk(out, "tRNS", trns);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

// Rows of w x h samples of `bytes` bytes each, every byte its own pattern.
std::vector<Bytes> pattern(uint32_t w, uint32_t h, size_t bytes)
{
    std::vector<Bytes> rows(h, Bytes(w * bytes));
    for (uint32_t y = 0; y < h; y++)
        for (size_t i = 0; i < rows[y].size(); i++)
            rows[y][i] = uint8_t(y * 37 + i * 11 + 5);
    return rows;
}

// The file's image as the toolkit's own reader makes it.
juce::Image toolkit(juce::ImageFileFormat &&format, const Bytes &file)
{
    juce::MemoryInputStream in(file.data(), file.size(), false);
    return format.decodeImage(in);
}

void expect_same(const juce::Image &got, const juce::Image &want)
{
    ASSERT_TRUE(want.isValid());
    ASSERT_TRUE(got.isValid());
    EXPECT_EQ(got.getFormat(), want.getFormat());
    ASSERT_EQ(got.getWidth(), want.getWidth());
    ASSERT_EQ(got.getHeight(), want.getHeight());
    for (int y = 0; y < want.getHeight(); y++)
        for (int x = 0; x < want.getWidth(); x++)
            ASSERT_EQ(got.getPixelAt(x, y).getARGB(), want.getPixelAt(x, y).getARGB()) << x << "," << y;
}

TEST(ImageDecode, EveryKindOfPngDecodesAsTheToolkitsOwnReaderDecodesIt)
{
    const Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 99, 199};
    struct Case {
        const char *what;
        Bytes file;
    };
    const Case cases[] = {
        {"rgb 8", png_file(5, 3, 8, 2, false, pattern(5, 3, 3))},
        {"rgba 8", png_file(5, 3, 8, 6, false, pattern(5, 3, 4))},
        {"rgba 8 interlaced", png_file(11, 9, 8, 6, true, pattern(11, 9, 4))},
        {"rgb 16", png_file(4, 2, 16, 2, false, pattern(4, 2, 6))},
        {"grey 8", png_file(5, 3, 8, 0, false, pattern(5, 3, 1))},
        {"grey 2", png_file(7, 3, 2, 0, false, pattern(2, 3, 1))},
        {"grey alpha 8", png_file(5, 3, 8, 4, false, pattern(5, 3, 2))},
        {"grey with a transparent value", png_file(5, 3, 8, 0, false, pattern(5, 3, 1), {}, {0, 5})},
        {"palette 2 bits, one colour transparent",
         png_file(6, 2, 2, 3, false, {{0x1B, 0xE4}, {0x4E, 0x00}}, palette, {255, 0, 128})},
        {"palette 8 interlaced", png_file(9, 9, 8, 3, true, std::vector<Bytes>(9, Bytes{0, 1, 2, 3, 0, 1, 2, 3, 0}),
                                          palette)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expect_same(imagedecode_bytes(c.file.data(), c.file.size(), "x.png"), toolkit(juce::PNGImageFormat(), c.file));
    }
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

// A file of many compressed texts (zTXt, and iTXt with its compression flag)
// of 7 MB each, a few kilobytes in the file, before its pixels: together
// they would take far more than the decoder's memory, yet the image decodes
// as the same pixels without them, with no console line.
TEST(ImageDecode, CompressedTextsCostNoMemory)
{
    const Bytes plain = png_file(5, 3, 8, 6, false, pattern(5, 3, 4));
    Bytes text(7 << 20, 'a');
    uLongf size = compressBound(uLong(text.size()));
    Bytes packed(size);
    ASSERT_EQ(compress(packed.data(), &size, text.data(), uLong(text.size())), Z_OK);
    packed.resize(size);
    Bytes ztxt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};  // keyword, compression method
    Bytes itxt = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 1, 0, 0, 0};  // and flag, language, keyword
    ztxt.insert(ztxt.end(), packed.begin(), packed.end());
    itxt.insert(itxt.end(), packed.begin(), packed.end());
    Bytes file(plain.begin(), plain.begin() + 33);  // the signature and the header
    for (int i = 0; i < 12; i++)
        chunk(file, i % 2 ? "iTXt" : "zTXt", i % 2 ? itxt : ztxt);
    file.insert(file.end(), plain.begin() + 33, plain.end());
    kro_test::console_texts();
    expect_same(imagedecode_bytes(file.data(), file.size(), "texts.png"), toolkit(juce::PNGImageFormat(), plain));
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

// Ancillary chunks that are large but in the file cost nothing: a text of
// 9 MB (as large metadata is), and a transparency chunk longer than the
// decoder's whole memory (invalid, so passed over, as the toolkit's reader
// does) decode to their pixels with no console line.
TEST(ImageDecode, LargeAncillaryChunksDecodeWithoutTheirMemory)
{
    const Bytes plain = png_file(5, 3, 8, 2, false, pattern(5, 3, 3));
    Bytes text(9 << 20, 'a');
    text[0] = 'C', text[1] = 0;
    Bytes file(plain.begin(), plain.begin() + 33);  // the signature and the header
    chunk(file, "tEXt", text);
    file.insert(file.end(), plain.begin() + 33, plain.end());
    kro_test::console_texts();
    expect_same(imagedecode_bytes(file.data(), file.size(), "text.png"), toolkit(juce::PNGImageFormat(), plain));
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});

    const Bytes palette = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 99, 199};
    const std::vector<Bytes> rows = {{0x1B, 0xE4}, {0x4E, 0x00}};
    file = png_file(6, 2, 2, 3, false, rows, palette, Bytes((size_t(64) << 20) + 1, 0));
    const juce::Image got = imagedecode_bytes(file.data(), file.size(), "trns.png");
    EXPECT_FALSE(got.hasAlphaChannel());
    expect_same(got, toolkit(juce::PNGImageFormat(), png_file(6, 2, 2, 3, false, rows, palette)));
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

// One LZW code and its width in bits.
using Code = std::pair<int, int>;

// The colours as LZW codes that are all colours, a clear code before the
// table would grow, as the smallest encoders write them.
std::vector<Code> plain_codes(const std::vector<int> &pixels, int code_size)
{
    const int clear = 1 << code_size, width = code_size + 1;
    std::vector<Code> codes = {{clear, width}};
    int since = 0;
    for (int pixel : pixels) {
        if (since == clear - 2)
            codes.push_back({clear, width}), since = 0;
        codes.push_back({pixel, width});
        since++;
    }
    codes.push_back({clear + 1, width});
    return codes;
}

// The colours compressed: the table grows to 4,096 codes (wider codes as it
// grows), then a clear code starts it again, as full encoders do.
std::vector<Code> lzw_codes(const std::vector<int> &pixels, int code_size)
{
    const int clear = 1 << code_size;
    std::vector<Code> codes;
    std::map<std::pair<int, int>, int> table;
    int width = code_size + 1, next = clear + 2;
    auto emit = [&](int code) {
        codes.push_back({code, width});
        if (next >= (1 << width) && width < 12)
            width++;
    };
    codes.push_back({clear, width});
    int prefix = pixels.front();
    for (size_t i = 1; i < pixels.size(); i++) {
        auto found = table.find({prefix, pixels[i]});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        emit(prefix);
        if (next < 4096) {
            table[{prefix, pixels[i]}] = next++;
        } else {
            codes.push_back({clear, width});
            table.clear(), width = code_size + 1, next = clear + 2;
        }
        prefix = pixels[i];
    }
    emit(prefix);
    codes.push_back({clear + 1, width});
    return codes;
}

// A GIF of the colour indices given (w x h, row by row). palette: the
// colours, three bytes each; local: in the image's own table; transparent:
// an index, or -1; compress: real LZW codes, else colours only.
Bytes gif_file(uint16_t w, uint16_t h, int code_size, const Bytes &palette, const Bytes &indices, bool local,
               bool interlaced, int transparent, bool compress = false)
{
    int bits = 0;
    while ((6 << bits) < int(palette.size()))
        bits++;
    const uint8_t table = uint8_t(0x80 | bits);  // 2 << bits colours
    Bytes out = {'G', 'I', 'F', '8', '9', 'a', uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                 uint8_t(local ? 0 : table), 0, 0};
    Bytes colours = palette;
    colours.resize(size_t(3) << (bits + 1), 0);
    if (!local)
        out.insert(out.end(), colours.begin(), colours.end());
    if (transparent >= 0)
        out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparent), 0});
    out.insert(out.end(), {',', 0, 0, 0, 0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8),
                           uint8_t((local ? table : 0) | (interlaced ? 0x40 : 0))});
    if (local)
        out.insert(out.end(), colours.begin(), colours.end());
    // The rows in the order they are stored.
    std::vector<int> rows;
    if (interlaced) {
        for (auto [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
            for (int y = first; y < h; y += step)
                rows.push_back(y);
    } else {
        for (int y = 0; y < h; y++)
            rows.push_back(y);
    }
    std::vector<int> pixels;
    for (int y : rows)
        for (int x = 0; x < w; x++)
            pixels.push_back(indices[size_t(y) * w + size_t(x)]);
    const std::vector<Code> codes = compress ? lzw_codes(pixels, code_size) : plain_codes(pixels, code_size);
    Bytes packed;
    uint32_t acc = 0;
    int count = 0;
    for (auto [code, width] : codes) {
        acc |= uint32_t(code) << count;
        count += width;
        while (count >= 8)
            packed.push_back(uint8_t(acc)), acc >>= 8, count -= 8;
    }
    if (count > 0)
        packed.push_back(uint8_t(acc));
    out.push_back(uint8_t(code_size));
    for (size_t i = 0; i < packed.size(); i += 255) {
        const size_t n = std::min<size_t>(255, packed.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), packed.begin() + long(i), packed.begin() + long(i + n));
    }
    out.insert(out.end(), {0, ';'});
    return out;
}

// w x h indices below count, every one its own pattern.
Bytes indices(int w, int h, int count)
{
    Bytes out;
    for (int i = 0; i < w * h; i++)
        out.push_back(uint8_t((i * 7 + i / w) % count));
    return out;
}

// w x h indices below count that hardly repeat (the LZW table fills fast).
Bytes noise(int w, int h, int count)
{
    Bytes out;
    uint32_t state = 12345;
    for (int i = 0; i < w * h; i++)
        out.push_back(uint8_t((state = state * 1103515245u + 12345u) >> 16) % count);
    return out;
}

TEST(ImageDecode, GifsDecodeAsTheToolkitsOwnReaderDecodesThem)
{
    Bytes colours;
    for (int i = 0; i < 256; i++)
        colours.insert(colours.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    auto first = [&](int n) { return Bytes(colours.begin(), colours.begin() + 3 * n); };
    struct Case {
        const char *what;
        Bytes file;
    };
    const Case cases[] = {
        {"four colours", gif_file(5, 3, 2, first(4), indices(5, 3, 4), false, false, -1)},
        {"a local table of 16", gif_file(9, 4, 4, first(16), indices(9, 4, 16), true, false, -1)},
        {"interlaced", gif_file(7, 19, 3, first(8), indices(7, 19, 8), false, true, -1)},
        {"a transparent colour", gif_file(6, 6, 2, first(4), indices(6, 6, 4), false, false, 2)},
        {"256 colours", gif_file(20, 20, 8, first(256), indices(20, 20, 256), false, false, -1)},
        {"compressed", gif_file(40, 30, 2, first(4), indices(40, 30, 3), false, false, -1, true)},
        {"compressed past 4096 codes", gif_file(200, 150, 4, first(16), noise(200, 150, 13), false, true, 3, true)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        expect_same(imagedecode_bytes(c.file.data(), c.file.size(), "x.gif"), toolkit(juce::GIFImageFormat(), c.file));
    }
}

TEST(ImageDecode, JpegAndGifDecode)
{
    juce::Image source(juce::Image::RGB, 16, 8, true);
    source.clear({0, 0, 8, 8}, juce::Colours::red);
    source.clear({8, 0, 8, 8}, juce::Colours::blue);
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat format;
    format.setQuality(1.0f);
    ASSERT_TRUE(format.writeImageToStream(source, jpeg));
    const Bytes jpg(static_cast<const uint8_t *>(jpeg.getData()),
                    static_cast<const uint8_t *>(jpeg.getData()) + jpeg.getDataSize());
    expect_same(imagedecode_bytes(jpg.data(), jpg.size(), "x.jpg"), toolkit(juce::JPEGImageFormat(), jpg));

    // A 1 x 1 GIF of one red pixel.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 0,
                       ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, ';'};
    juce::Image g = imagedecode_bytes(gif.data(), gif.size(), "x.gif");
    ASSERT_TRUE(g.isValid());
    EXPECT_EQ(g.getPixelAt(0, 0).getARGB(), 0xFFFF0000u);
}

// The bytes of a fixture file.
Bytes fixture(const char *name)
{
    juce::MemoryBlock block;
    juce::File(kro_fixture_path(name)).loadFileAsData(block);
    return Bytes(static_cast<const uint8_t *>(block.getData()), static_cast<const uint8_t *>(block.getData()) + block.getSize());
}

TEST(ImageDecode, InkJpegsDecodeToThePixelsOtherReadersGive)
{
    // CMYK and YCCK files as two image tools write them (inks stored
    // inverted, with the Adobe marker), beside the pixels an image tool
    // reads from them (binary PPM). The plain CMYK file is the first with
    // its Adobe marker taken out: the image tool and the codec's own
    // decompressor still read the same pixels from it.
    const struct {
        const char *name, *pixels;
    } files[] = {{"images/ink_cmyk", "images/ink_cmyk"},
                 {"images/ink_ycck", "images/ink_ycck"},
                 {"images/ink_cmyk_plain", "images/ink_cmyk"}};
    for (const auto &file : files) {
        const char *name = file.name;
        SCOPED_TRACE(name);
        const Bytes jpg = fixture((std::string(name) + ".jpg").c_str());
        const Bytes ppm = fixture((std::string(file.pixels) + ".ppm").c_str());
        const std::string header = "P6\n8 8\n255\n";
        ASSERT_EQ(std::string(ppm.begin(), ppm.begin() + long(header.size())), header);
        const std::string adobe = "Adobe";
        EXPECT_EQ(std::search(jpg.begin(), jpg.end(), adobe.begin(), adobe.end()) == jpg.end(),
                  std::string(name) != file.pixels);  // only the plain file lacks the marker
        juce::Image image = imagedecode_bytes(jpg.data(), jpg.size(), name);
        ASSERT_TRUE(image.isValid());
        ASSERT_EQ(image.getWidth(), 8);
        ASSERT_EQ(image.getHeight(), 8);
        int worst = 0;
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                const uint8_t *want = ppm.data() + header.size() + size_t(y * 8 + x) * 3;
                juce::Colour got = image.getPixelAt(x, y);
                worst = std::max({worst, std::abs(got.getRed() - want[0]), std::abs(got.getGreen() - want[1]),
                                  std::abs(got.getBlue() - want[2])});
            }
        EXPECT_LE(worst, 1);
    }
    EXPECT_EQ(kro_test::console_texts(), std::vector<std::string>{});
}

// A file whose declared size is changed: the header's two dimensions.
Bytes resized_png(uint32_t w, uint32_t h)
{
    Bytes file = png_file(1, 1, 8, 2, false, {{1, 2, 3}});
    for (int i = 0; i < 4; i++) {
        file[16 + i] = uint8_t(w >> (24 - 8 * i));
        file[20 + i] = uint8_t(h >> (24 - 8 * i));
    }
    return file;
}

Bytes resized_jpeg(uint16_t w, uint16_t h)
{
    juce::Image source(juce::Image::RGB, 8, 8, true);
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat().writeImageToStream(source, out);
    Bytes file(static_cast<const uint8_t *>(out.getData()),
               static_cast<const uint8_t *>(out.getData()) + out.getDataSize());
    for (size_t i = 2; i + 9 < file.size(); i++)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {  // the frame header
            file[i + 5] = uint8_t(h >> 8), file[i + 6] = uint8_t(h);
            file[i + 7] = uint8_t(w >> 8), file[i + 8] = uint8_t(w);
            break;
        }
    return file;
}

// A 1 x 1 GIF whose LZW minimum code size is the one given.
Bytes gif_codesize(uint8_t size)
{
    return {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 255, 0, 0, 0, 0, 0,
            ',', 0, 0, 0, 0, 1, 0, 1, 0, 0, size, 2, 0x44, 0x01, 0, ';'};
}

TEST(ImageDecode, DamagedFilesAndHugeImagesGiveNoImage)
{
    Bytes badcrc = png_file(4, 4, 8, 6, false, pattern(4, 4, 4));
    badcrc[badcrc.size() - 13] ^= 0xFF;  // the last byte of IDAT's CRC
    Bytes cut = png_file(40, 40, 8, 6, false, pattern(40, 40, 4));
    cut.resize(cut.size() / 2);
    const uint32_t idat = uint32_t(cut[33]) << 24 | cut[34] << 16 | cut[35] << 8 | cut[36];  // after the header
    Bytes badjpeg = resized_jpeg(8, 8);
    badjpeg.resize(40);
    // A text chunk that declares a gigabyte in a file of 57 bytes.
    auto bigchunk = [](const char *type) {
        Bytes file = png_file(1, 1, 8, 2, false, pattern(1, 1, 3));
        file.resize(33);  // the signature and the header
        put32(file, 0x3FFFFFFF);
        file.insert(file.end(), type, type + 4);
        file.insert(file.end(), {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});
        return file;
    };
    const Bytes gifbomb = {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,
                           ',', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 2, 0x44, 0x01, 0, ';'};
    struct Case {
        const char *name;
        Bytes file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"badcrc.png", badcrc, {}},
        {"cut.png", cut, {"cut.png: PNG chunk of " + std::to_string(idat) + " bytes runs past the end of the file"}},
        {"iTXt.png", bigchunk("iTXt"), {"iTXt.png: PNG chunk of 1073741823 bytes runs past the end of the file"}},
        {"pCAL.png", bigchunk("pCAL"), {"pCAL.png: PNG chunk of 1073741823 bytes runs past the end of the file"}},
        {"sCAL.png", bigchunk("sCAL"), {"sCAL.png: PNG chunk of 1073741823 bytes runs past the end of the file"}},
        {"sPLT.png", bigchunk("sPLT"), {"sPLT.png: PNG chunk of 1073741823 bytes runs past the end of the file"}},
        {"tEXt.png", bigchunk("tEXt"), {"tEXt.png: PNG chunk of 1073741823 bytes runs past the end of the file"}},
        {"zTXt.png", bigchunk("zTXt"), {"zTXt.png: PNG chunk of 1073741823 bytes runs past the end of the file"}},
        {"signature.png", Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, {}},
        {"max.png", resized_png(0x7fffffff, 0x7fffffff), {"max.png: image of 2147483647 x 2147483647 pixels is too large"}},
        {"bomb.png", resized_png(20000, 20000), {"bomb.png: image of 20000 x 20000 pixels is too large"}},
        {"wide.png", resized_png(16385, 1), {"wide.png: image of 16385 x 1 pixels is too large"}},
        {"cut.jpg", badjpeg, {"cut.jpg: can't read JPEG: JPEG datastream contains no image"}},
        {"bomb.jpg", resized_jpeg(65500, 65500), {"bomb.jpg: image of 65500 x 65500 pixels is too large"}},
        {"bomb.gif", gifbomb, {"bomb.gif: image of 65535 x 65535 pixels is too large"}},
        {"codesize.gif", gif_codesize(0xFC), {}},  // wrote past the toolkit's LZW tables
        {"codesize12.gif", gif_codesize(12), {}},
        {"none.bmp", Bytes{'B', 'M', 0, 0}, {}},
    };
    kro_test::console_texts();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(imagedecode_bytes(c.file.data(), c.file.size(), c.name).isValid());
        EXPECT_EQ(kro_test::console_texts(), c.lines);
    }
}

TEST(ImageDecode, TheLimitsAreSidesOf16384AndAQuarterGigabyteOfPixels)
{
    EXPECT_TRUE(imagedecode_fits(16384, 4096));
    EXPECT_TRUE(imagedecode_fits(8192, 8192));
    EXPECT_FALSE(imagedecode_fits(8192, 8193));
    EXPECT_FALSE(imagedecode_fits(16385, 1));
    EXPECT_FALSE(imagedecode_fits(1, 16385));
}

}  // namespace
