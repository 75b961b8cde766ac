// imagedecode.cpp - checked decoding of PNG, JPEG and GIF bytes into toolkit
// images (see imagedecode.h).
//
// libpng and libjpeg report a damaged file by calling an error routine that
// must not return: here it jumps back (longjmp) into the function that
// armed it. Those functions hold nothing with a destructor; the image and
// the row table are made between two such steps, in plain C++, and freed by
// their owners whatever the steps answered. The toolkit's own PNG and JPEG
// readers are never called (their error routines return into the
// libraries), nor its GIF reader (it trusts the file's codes).
//
// Main thread (posts to the console); no state of its own.
#include "graphics/imagedecode.h"

#include <cerrno>
#include <cstddef>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "kro/console.h"
#include "platform/fsprims.h"

namespace {

constexpr png_alloc_size_t k_png_chunkmax = png_alloc_size_t(8) << 20;  // bytes libpng may keep of one chunk
constexpr size_t k_png_memory = size_t(64) << 20;                         // libpng's own memory at once
constexpr long k_jpeg_memory = long(512) << 20;                          // libjpeg's working memory
constexpr int k_jpeg_maxscans = 1000;                                    // scans of a progressive file
constexpr int k_gif_maxcodesize = 11;  // largest LZW minimum code size: codes of at most 12 bits

enum class Kind { none, png, jpeg, gif };

Kind kind_of(const uint8_t *p, size_t n)
{
    static const uint8_t png_sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 8 && std::memcmp(p, png_sig, 8) == 0)
        return Kind::png;
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return Kind::jpeg;
    if (n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0))
        return Kind::gif;
    return Kind::none;
}

const char *shown(const char *name) { return name && *name ? name : "image"; }

// Whether w x h fits, posting the line that says it does not.
bool fits_or_say(uint64_t w, uint64_t h, const char *name)
{
    if (imagedecode_fits(w, h))
        return true;
    error("%s: image of %llu x %llu pixels is too large", shown(name), (unsigned long long)w,
          (unsigned long long)h);
    return false;
}

// An image of the toolkit's own layout (cleared when asked), or invalid when
// there is no memory (the toolkit then makes an image without pixels rather
// than failing).
juce::Image make_image(bool alpha, int w, int h, bool clear)
{
    if (w <= 0 || h <= 0)
        return {};
    try {
        juce::Image image(alpha ? juce::Image::ARGB : juce::Image::RGB, w, h, clear);
        if (!juce::Image::BitmapData(image, juce::Image::BitmapData::readOnly).data)
            return {};
        image.getProperties()->set("originalImageHadAlpha", image.hasAlphaChannel());
        return image;
    } catch (const std::bad_alloc &) {
        return {};
    }
}

//==============================================================================
// PNG.

struct PngSource {
    const uint8_t *p;  // next byte to read; not owned
    size_t left;       // bytes after p
};

void png_source_read(png_structp png, png_bytep out, png_size_t n)
{
    auto *src = static_cast<PngSource *>(png_get_io_ptr(png));
    if (n > src->left)
        png_error(png, "truncated");
    std::memcpy(out, src->p, n);
    src->p += n;
    src->left -= n;
}

[[noreturn]] void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_quiet(png_structp, png_const_charp) {}

// libpng's own memory (its buffers, the chunks it keeps; not the image), held
// to k_png_memory: a request past it fails as if memory had run out, and the
// decode is refused.
struct PngMemory {
    size_t used = 0;    // bytes now taken
    bool over = false;  // a request was refused
};

struct alignas(std::max_align_t) PngBlock {
    size_t size;  // bytes after this header
};

png_voidp png_memory_take(png_structp png, png_alloc_size_t n)
{
    auto *mem = static_cast<PngMemory *>(png_get_mem_ptr(png));
    if (n > k_png_memory - mem->used) {
        mem->over = true;
        return nullptr;
    }
    auto *block = static_cast<PngBlock *>(std::malloc(sizeof(PngBlock) + n));
    if (!block)
        return nullptr;
    block->size = n;
    mem->used += n;
    return block + 1;
}

void png_memory_give(png_structp png, png_voidp p)
{
    if (!p)
        return;
    PngBlock *block = static_cast<PngBlock *>(p) - 1;
    static_cast<PngMemory *>(png_get_mem_ptr(png))->used -= block->size;
    std::free(block);
}

struct PngInfo {
    png_uint_32 width = 0, height = 0;
    bool alpha = false;  // the image has an alpha channel (or a transparent colour)
};

// Reads the header and asks for 8-bit pixels in the toolkit's byte order:
// blue, green, red (and alpha). False when the file is damaged.
bool png_start(png_structp png, png_infop info, PngSource *src, PngInfo *out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, src, png_source_read);
    png_set_user_limits(png, k_imagedecode_maxside, k_imagedecode_maxside);
    png_set_chunk_malloc_max(png, k_png_chunkmax);
    // Only the pixels are wanted: every ancillary chunk but the transparent
    // colour (texts, profiles, gamma, ...) is passed over unread, so a file
    // of many compressed texts costs no memory.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    int depth = 0, color = 0;
    png_get_IHDR(png, info, &out->width, &out->height, &depth, &color, nullptr, nullptr, nullptr);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    out->alpha = (color & PNG_COLOR_MASK_ALPHA) != 0 || trns;
    if (depth == 16)
        png_set_strip_16(png);
    if (color == PNG_COLOR_TYPE_PALETTE || depth < 8 || trns)
        png_set_expand(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (out->alpha)
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    else
        png_set_strip_alpha(png);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t(out->width) * (out->alpha ? 4 : 3);
}

// Reads every row into the rows given. False when the file is damaged.
bool png_rows(png_structp png, png_infop info, png_bytepp rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

uint32_t be32(const uint8_t *q) { return (uint32_t(q[0]) << 24) | (uint32_t(q[1]) << 16) | (uint32_t(q[2]) << 8) | q[3]; }

// The dimensions of the first chunk when it is a header, else false.
bool png_header_size(const uint8_t *p, size_t n, uint64_t *w, uint64_t *h)
{
    if (n < 24 || std::memcmp(p + 12, "IHDR", 4) != 0)
        return false;
    *w = be32(p + 16);
    *h = be32(p + 20);
    return true;
}

// Whether every chunk up to the end chunk fits in the file, posting the line
// that says which does not (libpng does not hold a declared length against
// the bytes that remain). A large chunk that fits is no cost: libpng passes
// over every ancillary chunk in small pieces without taking memory for it,
// the transparent colour included (longer than a palette, it is invalid
// and passed over).
bool png_chunks_fit(const uint8_t *p, size_t n, const char *name)
{
    for (size_t at = 8; n - at >= 8;) {
        const uint64_t length = be32(p + at);
        const uint8_t *type = p + at + 4;
        if (length + 12 > n - at) {
            error("%s: PNG chunk of %llu bytes runs past the end of the file", shown(name), (unsigned long long)length);
            return false;
        }
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        at += 12 + length;
    }
    return true;
}

void premultiply(juce::Image &image)
{
    juce::Image::BitmapData d(image, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < d.height; y++) {
        uint8_t *line = d.getLinePointer(y);
        for (int x = 0; x < d.width; x++)
            reinterpret_cast<juce::PixelARGB *>(line + x * d.pixelStride)->premultiply();
    }
}

// Decodes into an image made once the header is read.
juce::Image png_into_image(png_structp png, png_infop info, PngSource *src)
{
    PngInfo head;
    if (!png_start(png, info, src, &head) || !imagedecode_fits(head.width, head.height))
        return {};
    juce::Image image = make_image(head.alpha, int(head.width), int(head.height), head.alpha);
    if (!image.isValid())
        return {};
    std::vector<png_bytep> rows;
    {
        juce::Image::BitmapData d(image, juce::Image::BitmapData::writeOnly);
        if (d.pixelStride != (head.alpha ? 4 : 3))
            return {};  // not the byte order asked of libpng
        try {
            rows.resize(head.height);
        } catch (const std::bad_alloc &) {
            return {};
        }
        for (png_uint_32 y = 0; y < head.height; y++)
            rows[y] = d.getLinePointer(int(y));
        if (!png_rows(png, info, rows.data()))
            return {};
    }
    if (head.alpha)
        premultiply(image);
    return image;
}

juce::Image decode_png(const uint8_t *p, size_t n, const char *name)
{
    uint64_t w = 0, h = 0;
    if ((png_header_size(p, n, &w, &h) && !fits_or_say(w, h, name)) || !png_chunks_fit(p, n, name))
        return {};
    PngMemory mem;
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet, &mem,
                                               png_memory_take, png_memory_give);
    if (!png)
        return {};
    png_infop info = png_create_info_struct(png);
    juce::Image image;
    if (info) {
        PngSource src{p, n};
        image = png_into_image(png, info, &src);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (mem.over) {
        error("%s: PNG needs more than %d MB to decode", shown(name), int(k_png_memory >> 20));
        return {};
    }
    return image;
}

//==============================================================================
// JPEG.

struct JpegError {
    jpeg_error_mgr mgr;               // first: libjpeg sees only this
    std::jmp_buf jump;                // where error_exit goes
    char why[JMSG_LENGTH_MAX] = "";   // libjpeg's text of the error that stopped it
};

[[noreturn]] void jpeg_fail(j_common_ptr c)
{
    auto *err = reinterpret_cast<JpegError *>(c->err);
    (*c->err->format_message)(c, err->why);
    std::longjmp(err->jump, 1);
}
void jpeg_quiet(j_common_ptr, int) {}
void jpeg_quiet_output(j_common_ptr) {}

// Ends a progressive file that keeps adding scans (each pass over the whole
// image costs time without end).
void jpeg_progress(j_common_ptr c)
{
    auto *d = reinterpret_cast<j_decompress_ptr>(c);
    if (d->input_scan_number > k_jpeg_maxscans) {
        auto *err = reinterpret_cast<JpegError *>(c->err);
        std::snprintf(err->why, sizeof err->why, "more than %d scans", k_jpeg_maxscans);
        std::longjmp(err->jump, 1);
    }
}

// Ink files (CMYK, and YCCK, which libjpeg turns into CMYK) are decoded as
// CMYK and converted here: libjpeg makes no RGB of them.
bool jpeg_is_ink(const jpeg_decompress_struct *d)
{
    return d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK;
}

// One CMYK pixel as RGB without a colour profile, as other readers show it:
// each primary is the paper left by its ink and by black. JPEG files store
// every ink inverted (255 is no ink), as the common image tools write them;
// other readers take a file without the Adobe marker the same way.
void ink_to_rgb(const JSAMPLE *cmyk, uint8_t *rgb)
{
    const unsigned k = cmyk[3];
    for (int i = 0; i < 3; i++)
        rgb[i] = uint8_t((unsigned(cmyk[i]) * k + 127) / 255);
}

struct JpegInfo {
    JDIMENSION width = 0, height = 0;
    bool too_large = false;  // the declared size passes the limits
};

// Reads the header; false when the file is damaged or too large.
bool jpeg_start(jpeg_decompress_struct *d, JpegError *err, const uint8_t *p, size_t n, JpegInfo *out)
{
    if (setjmp(err->jump))
        return false;
    jpeg_mem_src(d, p, (unsigned long)n);
    jpeg_read_header(d, TRUE);
    d->out_color_space = jpeg_is_ink(d) ? JCS_CMYK : JCS_RGB;
    jpeg_calc_output_dimensions(d);
    out->width = d->output_width;
    out->height = d->output_height;
    if (!imagedecode_fits(out->width, out->height)) {
        out->too_large = true;
        return false;
    }
    return true;
}

// Decodes every row into the image. False when the file is damaged.
bool jpeg_rows(jpeg_decompress_struct *d, JpegError *err, const juce::Image::BitmapData *dest)
{
    if (setjmp(err->jump))
        return false;
    jpeg_start_decompress(d);
    const bool ink = d->out_color_space == JCS_CMYK;
    const int components = ink ? 4 : 3;
    if (d->output_components != components || d->output_width != JDIMENSION(dest->width) ||
        d->output_height != JDIMENSION(dest->height)) {
        std::snprintf(err->why, sizeof err->why, "%d colour components", d->output_components);
        return false;
    }
    JSAMPARRAY row =
        (*d->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE, d->output_width * components, 1);
    for (int y = 0; y < dest->height; y++) {
        if (jpeg_read_scanlines(d, row, 1) != 1)
            return false;
        const JSAMPLE *src = row[0];
        uint8_t *out = dest->getLinePointer(y);
        for (int x = 0; x < dest->width; x++, src += components, out += dest->pixelStride) {
            uint8_t rgb[3] = {src[0], src[1], src[2]};
            if (ink)
                ink_to_rgb(src, rgb);
            reinterpret_cast<juce::PixelRGB *>(out)->setARGB(0xff, rgb[0], rgb[1], rgb[2]);
        }
    }
    jpeg_finish_decompress(d);
    return true;
}

juce::Image decode_jpeg(const uint8_t *p, size_t n, const char *name)
{
    jpeg_decompress_struct d;
    JpegError err;
    jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_quiet;
    err.mgr.output_message = jpeg_quiet_output;
    d.err = &err.mgr;
    if (setjmp(err.jump)) {
        error("%s: can't read JPEG: %s", shown(name), err.why);
        return {};  // no memory for the decoder itself
    }
    jpeg_create_decompress(&d);
    d.mem->max_memory_to_use = k_jpeg_memory;
    jpeg_progress_mgr progress = {};
    progress.progress_monitor = jpeg_progress;
    d.progress = &progress;
    JpegInfo head;
    juce::Image image;
    if (jpeg_start(&d, &err, p, n, &head)) {
        image = make_image(false, int(head.width), int(head.height), false);
        if (image.isValid()) {
            juce::Image::BitmapData dest(image, juce::Image::BitmapData::writeOnly);
            if (!jpeg_rows(&d, &err, &dest))
                image = {};
        }
    } else if (head.too_large) {
        fits_or_say(head.width, head.height, name);
    }
    if (!image.isValid() && !head.too_large && err.why[0])
        error("%s: can't read JPEG: %s", shown(name), err.why);
    jpeg_destroy_decompress(&d);
    return image;
}

//==============================================================================
// GIF: decoded here, as the toolkit's own reader would make the image (that
// reader trusts the file's LZW codes and writes past its tables when they
// are damaged). The first image of the file is read: at the size of its own
// descriptor, with its own colour table or else the global one, and the
// transparent colour of a graphic control extension before it. Pixels the
// data does not reach stay transparent black (or black).

struct GifReader {
    const uint8_t *p, *end;  // the next byte and the end of the file; not owned

    bool take(size_t n, const uint8_t **at)
    {
        if (size_t(end - p) < n) {
            p = end;
            return false;
        }
        *at = p;
        p += n;
        return true;
    }
    // One data block: its length byte and bytes -> the length, or -1.
    int block(const uint8_t **bytes)
    {
        const uint8_t *n = nullptr;
        if (!take(1, &n))
            return -1;
        return *n == 0 || take(*n, bytes) ? *n : -1;
    }
    // count colours of three bytes into palette (a short file leaves the rest).
    void palette(juce::PixelARGB *out, int count)
    {
        const uint8_t *rgb = nullptr;
        for (int i = 0; i < count && take(3, &rgb); i++)
            out[i].setARGB(0xff, rgb[0], rgb[1], rgb[2]);
    }
};

struct GifImage {
    uint32_t width = 0, height = 0;
    bool interlaced = false;
    int transparent = -1;               // the transparent colour's index, or -1
    juce::PixelARGB palette[256] = {};  // colours; those the file gives none are transparent black
    int code_size = 0;                  // LZW minimum code size
};

// An extension after its '!': a graphic control extension may name the
// transparent colour. False when the file ends inside it.
bool gif_extension(GifReader &r, GifImage *img)
{
    const uint8_t *type = nullptr, *bytes = nullptr;
    if (!r.take(1, &type))
        return false;
    if (*type == 0xF9) {
        int n = r.block(&bytes);
        if (n < 0)
            return true;
        if (n >= 4 && (bytes[0] & 1))
            img->transparent = bytes[3];
    }
    int n = 0;
    do
        n = r.block(&bytes);
    while (n > 0);
    return n == 0;
}

// Finds the first image: its descriptor, colours and code size; r is left at
// its first data block. False when the file has none.
bool gif_find_image(GifReader &r, GifImage *img)
{
    const uint8_t *screen = nullptr, *desc = nullptr, *c = nullptr;
    if (!r.take(6, &screen) || !r.take(7, &screen))
        return false;
    if ((screen[0] == 0 && screen[1] == 0) || (screen[2] == 0 && screen[3] == 0))
        return false;  // the toolkit's reader takes a screen of no size for no image
    if (screen[4] & 0x80)
        r.palette(img->palette, 2 << (screen[4] & 7));
    for (;;) {
        if (!r.take(1, &c) || *c == ';')
            return false;
        if (*c == '!') {
            if (gif_extension(r, img))
                continue;
            return false;
        }
        if (*c != ',')
            continue;  // a stray byte between blocks
        if (!r.take(9, &desc))
            return false;
        img->width = uint32_t(desc[4]) | (uint32_t(desc[5]) << 8);
        img->height = uint32_t(desc[6]) | (uint32_t(desc[7]) << 8);
        img->interlaced = (desc[8] & 0x40) != 0;
        if (desc[8] & 0x80)
            r.palette(img->palette, 2 << (desc[8] & 7));
        const uint8_t *size = nullptr;
        if (!r.take(1, &size))
            return false;
        img->code_size = *size;
        return true;
    }
}

// The bits of the image's data blocks, least significant first.
struct GifCodes {
    GifReader &r;
    int left = 0;       // bytes left in the current data block
    uint32_t bits = 0;  // bits read and not yet taken
    int count = 0;      // how many

    // The next code of size bits, or -1 at the end of the data.
    int next(int size)
    {
        while (count < size) {
            const uint8_t *b = nullptr;
            if (left == 0) {
                if (!r.take(1, &b) || *b == 0)
                    return -1;
                left = *b;
            }
            if (!r.take(1, &b))
                return -1;
            bits |= uint32_t(*b) << count;
            count += 8;
            left--;
        }
        const int code = int(bits & ((1u << size) - 1));
        bits >>= size;
        count -= size;
        return code;
    }
};

// Where the next pixel goes, row by row or in the four passes of an
// interlaced image.
struct GifPlace {
    const GifImage &img;
    juce::Image::BitmapData &out;
    bool alpha;
    uint32_t x = 0, y = 0, step = 1;
    int pass = 0;

    // Writes one pixel: false once the image is full.
    bool put(uint8_t index)
    {
        uint8_t *p = out.getPixelPointer(int(x), int(y));
        if (alpha)
            reinterpret_cast<juce::PixelARGB *>(p)->set(img.palette[index]);
        else
            reinterpret_cast<juce::PixelRGB *>(p)->set(img.palette[index]);
        if (++x < img.width)
            return true;
        x = 0;
        y += step;
        while (y >= img.height) {
            if (!img.interlaced || ++pass > 3)
                return false;
            static const uint32_t first[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
            y = first[pass], step = steps[pass];
        }
        return true;
    }
};

// Decodes the LZW data into the image; stops at the end code, at the end of
// the data, at a code the table does not hold yet, or once the image is full.
void gif_lzw(GifReader &r, const GifImage &img, GifPlace &place)
{
    constexpr int k_codes = 4096;  // codes of at most 12 bits
    std::vector<uint16_t> prefix(k_codes);
    std::vector<uint8_t> suffix(k_codes), stack(k_codes + 1);
    const int clear = 1 << img.code_size, end = clear + 1;
    int size = img.code_size + 1, next = clear + 2, old = -1;
    uint8_t first = 0;
    GifCodes codes{r};
    for (;;) {
        const int code = codes.next(size);
        if (code < 0 || code == end)
            return;
        if (code == clear) {
            size = img.code_size + 1, next = clear + 2, old = -1;
            continue;
        }
        if (old < 0) {  // the first code after a clear is a colour
            if (code > clear)
                return;
            first = uint8_t(code);
            old = code;
            if (!place.put(first))
                return;
            continue;
        }
        if (code > next || (code == next && next >= k_codes))
            return;
        int sp = 0, c = code;
        if (code == next)
            stack[sp++] = first, c = old;
        while (c > end && sp < k_codes)
            stack[sp++] = suffix[size_t(c)], c = prefix[size_t(c)];
        if (c >= clear)
            return;
        first = uint8_t(c);
        stack[sp++] = first;
        if (next < k_codes) {
            prefix[size_t(next)] = uint16_t(old), suffix[size_t(next)] = first;
            if (++next == (1 << size) && size < 12)
                size++;
        }
        old = code;
        while (sp > 0)
            if (!place.put(stack[size_t(--sp)]))
                return;
    }
}

juce::Image decode_gif(const uint8_t *p, size_t n, const char *name)
{
    GifReader r{p, p + n};
    GifImage img;
    if (!gif_find_image(r, &img) || img.width == 0 || img.height == 0 || img.code_size < 1 ||
        img.code_size > k_gif_maxcodesize || !fits_or_say(img.width, img.height, name))
        return {};
    const bool alpha = img.transparent >= 0;
    if (alpha)
        img.palette[img.transparent].setARGB(0, 0, 0, 0);
    juce::Image image = make_image(alpha, int(img.width), int(img.height), true);
    if (!image.isValid())
        return {};
    try {
        juce::Image::BitmapData out(image, juce::Image::BitmapData::readWrite);
        GifPlace place{img, out, alpha, 0, 0, img.interlaced ? 8u : 1u};
        gif_lzw(r, img, place);
    } catch (const std::bad_alloc &) {
        return {};
    }
    return image;
}

}  // namespace

bool imagedecode_fits(uint64_t w, uint64_t h)
{
    return w <= k_imagedecode_maxside && h <= k_imagedecode_maxside && w * h * 4 <= k_imagedecode_maxbytes;
}

juce::Image imagedecode_bytes(const void *data, size_t size, const char *name)
{
    if (!data)
        return {};
    const auto *p = static_cast<const uint8_t *>(data);
    switch (kind_of(p, size)) {
    case Kind::png: return decode_png(p, size, name);
    case Kind::jpeg: return decode_jpeg(p, size, name);
    case Kind::gif: return decode_gif(p, size, name);
    default: return {};
    }
}

juce::Image imagedecode_file(const char *native, const char *name)
{
    if (!native)
        return {};
    try {
        std::vector<char> bytes;
        if (!imagedecode_readfile(native, name, bytes))
            return {};
        return imagedecode_bytes(bytes.data(), bytes.size(), name);
    } catch (const std::bad_alloc &) {
        return {};
    }
}

bool imagedecode_readfile(const char *native, const char *name, std::vector<char> &bytes)
{
    if (native && fsprim_readfile(native, size_t(k_imagedecode_maxfile), bytes) == 0)
        return true;
    if (errno == FSPRIM_ENOTREG)
        error("%s: not a regular file", shown(name));
    else if (errno == EFBIG)
        error("%s: image file too large", shown(name));
    return false;
}
