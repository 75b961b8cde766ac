// charset.cpp - text encodings: "charset_converter" objects over the
// platform's text conversion (platform/textconv.h),
// the encoding guess for text files, UTF-8 checks and stepping, Mac Roman
// text and symbols, and UTF-8 <-> UTF-16.
//
// Invariant: a converter either holds an open conversion or was never
// handed out (the constructor frees it and gives null). Every conversion
// starts from the descriptor's initial state, so converters may be reused;
// the two shared Mac Roman converters are used under one lock.
#include "kro/charset.h"

#include <errno.h>
#include <string.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "platform/utf8.h"
#include "platform/textconv.h"
#include "obex/charset_internal.h"

// The class, once charset_init ran (main thread, start-up); never freed.
static t_class *s_charset_converter_class = nullptr;

//==============================================================================
// Encoding names.

namespace {

struct Encoding {
    const char *name;   // the encoding symbol's text
    const char *iconv;  // the name the text conversion knows it by (iconv's)
};

const Encoding kEncodings[] = {
    {"utf-8", "UTF-8"},
    {"utf-16", "UTF-16BE"},  // big-endian, no byte-order mark
    {"utf-16be", "UTF-16BE"},
    {"utf-16le", "UTF-16LE"},
    {"iso-8859-1", "ISO-8859-1"},
    {"us-ascii", "US-ASCII"},
    {"macroman", "MACINTOSH"},
    {"ms-ansi", "MS-ANSI"},
    {"shift_jis", "SHIFT_JIS"},
};

}  // namespace

// The iconv name of an encoding symbol, or null.
static const char *iconv_name(t_symbol *encoding)
{
    if (!encoding)
        return nullptr;
    for (const Encoding &e : kEncodings)
        if (gensym(e.name) == encoding)
            return e.iconv;
    return nullptr;
}

t_symbol *charset_encoding_checkvalid(t_symbol *encoding) { return iconv_name(encoding) ? encoding : nullptr; }

//==============================================================================
// Converters.

static textconv *descriptor_of(t_charset_converter *x) { return static_cast<textconv *>(x->cc_descriptor); }

t_charset_converter *charset_converter_new(t_symbol *src, t_symbol *dst)
{
    const char *from = iconv_name(src);
    const char *to = iconv_name(dst);
    if (!s_charset_converter_class)
        return nullptr;
    if (!from || !to) {
        error("charset: could not create new converter (bad or no character set supplied)");
        return nullptr;
    }
    auto *x = static_cast<t_charset_converter *>(object_alloc(s_charset_converter_class));
    if (!x)
        return nullptr;
    x->cc_source = from;
    x->cc_dest = to;
    textconv *cd = textconv_open(to, from);
    if (!cd) {
        error("charset: could not create new converter (error initializing converter)");
        object_free(x);
        return nullptr;
    }
    x->cc_descriptor = cd;
    return x;
}

void charset_converter_free(t_charset_converter *x)
{
    if (x && x->cc_descriptor) {
        textconv_close(descriptor_of(x));
        x->cc_descriptor = nullptr;
    }
}

// Converts with a descriptor; the body of "convert" and of the shared
// converters.
static kro_int convert_with(textconv *cd, const char *in, kro_int len, char **out, kro_int *outlen)
{
    if (!in || !out || !outlen || len < 1)
        return -1;
    *out = nullptr;
    *outlen = 0;
    int64_t room = int64_t(len) * 4;
    char *work = room <= INT32_MAX ? static_cast<char *>(sysmem_newptr(static_cast<kro_int>(room))) : nullptr;
    if (!work) {
        error("charset: memory error allocating temporary character buffer");
        return KRO_ERR_OUT_OF_MEMORY;
    }
    size_t produced = 0;
    long answer = textconv_run(cd, in, static_cast<size_t>(len), work, static_cast<size_t>(room), &produced);
    kro_int result = 0;
    if (answer != 0) {
        error("charset: error %ld converting character encodings", answer);
        result = -1;
    } else if (!(*out = static_cast<char *>(sysmem_newptr(std::max<kro_int>(kro_int(produced), 1))))) {
        error("charset: memory error allocating output character buffer");
        result = KRO_ERR_OUT_OF_MEMORY;
    } else {
        memcpy(*out, work, produced);
        *outlen = static_cast<kro_int>(produced);
    }
    sysmem_freeptr(work);
    return result;
}

kro_int charset_converter_convert(t_charset_converter *x, const char *in, kro_int len, char **out,
                                  kro_int *outlen)
{
    if (!x || !x->cc_descriptor)
        return -1;
    return convert_with(descriptor_of(x), in, len, out, outlen);
}

// Bytes of one code unit of an encoding: 2 for the UTF-16 forms, else 1.
static kro_int unit_size(t_symbol *encoding)
{
    const t_symbol *s = encoding;
    return s == _common_symbols->s_utf_16 || s == _common_symbols->s_utf_16be || s == _common_symbols->s_utf_16le ? 2
                                                                                                                : 1;
}

// Makes converted text end with a zero byte: unless its last code unit
// (unit bytes) is already zero, the block grows by one byte holding a zero.
static kro_int zero_terminate(char **out, kro_int *outlen, kro_int unit)
{
    bool ends_with_zero = *outlen >= unit;
    for (kro_int k = 1; ends_with_zero && k <= unit; k++)
        ends_with_zero = (*out)[*outlen - k] == 0;
    if (ends_with_zero)
        return 0;
    char *grown = static_cast<char *>(sysmem_resizeptr(*out, *outlen + 1));
    if (!grown) {
        sysmem_freeptr(*out);
        *out = nullptr;
        *outlen = 0;
        return KRO_ERR_OUT_OF_MEMORY;
    }
    grown[*outlen] = 0;
    *out = grown;
    *outlen += 1;
    return 0;
}

kro_int charset_convert(t_symbol *src, t_symbol *dst, const char *in, kro_int len, char **out,
                        kro_int *outlen)
{
    if (!src || !dst || !out || len < 1)
        return -1;
    *out = nullptr;
    if (outlen)
        *outlen = 0;
    void *converter = object_new(_common_symbols->s_nobox, _common_symbols->s_charset_converter, src, dst);
    if (!converter)
        return -1;
    kro_int produced = 0;
    auto status = static_cast<kro_int>(
        reinterpret_cast<intptr_t>(object_method(converter, _common_symbols->s_convert, in, len, out, &produced)));
    object_free(converter);
    if (status == 0 && *out)
        status = zero_terminate(out, &produced, unit_size(dst));
    if (outlen)
        *outlen = produced;
    return status;
}

//==============================================================================
// Checks and guesses.

// Continuation bytes that follow a lead byte: -1 for a byte that cannot lead.
static int continuation_count(uint8_t c)
{
    if (c < 0x80)
        return 0;
    if (c >= 0xC2 && c <= 0xDF)
        return 1;
    if (c >= 0xE0 && c <= 0xEF)
        return 2;
    if (c >= 0xF0 && c <= 0xF4)
        return 3;
    return -1;
}

kro_int charset_isvalidutf8(const char *text, kro_int len, kro_int *isascii)
{
    if (!text)
        return 0;
    const auto *s = reinterpret_cast<const uint8_t *>(text);
    bool counted = len > 0;
    bool ascii = true;
    kro_int valid = 1;
    for (kro_int i = 0; counted ? i < len : true; i++) {
        // Eight plain ASCII bytes (no zero, no high bit) at a time, as most of a document is.
        constexpr uint64_t k_high = 0x8080808080808080ull, k_ones = 0x0101010101010101ull;
        for (uint64_t w; counted && len - i >= 8; i += 8) {
            std::memcpy(&w, s + i, sizeof w);
            if ((w & k_high) || ((w - k_ones) & ~w & k_high))
                break;
        }
        if (counted && i >= len)
            break;
        if (s[i] == 0) {
            valid = !counted || i == len - 1;  // a zero ends the text; counted, only as the last byte
            break;
        }
        if (s[i] >= 0x80)
            ascii = false;
        int more = continuation_count(s[i]);
        bool fits = more >= 0;
        for (int k = 1; fits && k <= more; k++)
            fits = (!counted || i + k < len) && s[i + k] >= 0x80 && s[i + k] <= 0xBF;
        if (!fits) {
            valid = 0;
            break;
        }
        i += more;
    }
    if (isascii)
        *isascii = ascii ? 1 : 0;
    return valid;
}

// The first byte pair that shows UTF-16 (a zero beside a non-zero byte),
// walked from the start while more bytes than the tail remain.
static t_symbol *utf16_by_zero_bytes(const uint8_t *s, kro_int len)
{
    kro_int tail = len / 10;
    if (len > 40 && tail < 10)
        tail = 10;
    for (kro_int i = 0; i + 1 < len && len - i > tail; i += 2) {
        if (s[i] == 0 && s[i + 1] == 0)
            break;
        if (s[i] == 0)
            return _common_symbols->s_utf_16be;
        if (s[i + 1] == 0)
            return _common_symbols->s_utf_16le;
    }
    return nullptr;
}

t_symbol *charset_whichencoding(const char *text, kro_int len, kro_int *isascii)
{
    if (charset_isvalidutf8(text, len, isascii))
        return _common_symbols->s_utf_8;
    if (!text || len <= 1)
        return _common_symbols->s_macroman;
    const auto *s = reinterpret_cast<const uint8_t *>(text);
    if (s[0] == 0xFF && s[1] == 0xFE)
        return _common_symbols->s_utf_16le;
    if (s[0] == 0xFE && s[1] == 0xFF)
        return _common_symbols->s_utf_16be;
    t_symbol *utf16 = utf16_by_zero_bytes(s, len);
    return utf16 ? utf16 : _common_symbols->s_macroman;
}

// Steps over one character forward, never past a zero byte.
static const char *utf8_next(const char *p)
{
    int more = continuation_count(static_cast<uint8_t>(*p));
    p++;
    for (int k = 0; k < more && *p; k++)
        p++;
    return p;
}

kro_int charset_utf8_count(const char *text, kro_int *bytecount)
{
    kro_int chars = 0;
    const char *p = text;
    if (p)
        for (; *p; chars++)
            p = utf8_next(p);
    if (bytecount)
        *bytecount = p ? static_cast<kro_int>(p - text) : 0;
    return chars;
}

const char *charset_utf8_offset(const char *text, kro_int n, kro_int *byteoffset)
{
    const char *p = text;
    if (p && n >= 0) {
        for (kro_int i = 0; i < n && *p; i++)
            p = utf8_next(p);
    } else if (p) {
        for (kro_int i = 0; i < -n; i++) {
            do
                p--;
            while (static_cast<uint8_t>(*p) >= 0x80 && static_cast<uint8_t>(*p) <= 0xBF);
        }
    }
    if (byteoffset)
        *byteoffset = static_cast<kro_int>(p - text);
    return p;
}

//==============================================================================
// Mac Roman: two shared converters, made on first use, used under one lock.

namespace {

struct SharedConverter {
    textconv *cd = nullptr;  // the open conversion, or null when it could not be opened
    bool tried = false;                          // opening was attempted
};

std::mutex s_macroman_lock;     // guards both shared converters
SharedConverter s_from_macroman; // Mac Roman -> UTF-8
SharedConverter s_to_macroman;   // UTF-8 -> Mac Roman

}  // namespace

static char *convert_shared(SharedConverter &shared, const char *to, const char *from, const char *text,
                            kro_int len, kro_int *outlen)
{
    if (outlen)
        *outlen = 0;
    if (!text)
        return nullptr;
    if (len < 1)
        len = static_cast<kro_int>(strlen(text)) + 1;  // the text with its zero byte
    std::lock_guard<std::mutex> hold(s_macroman_lock);
    if (!shared.tried) {
        shared.tried = true;
        shared.cd = textconv_open(to, from);
    }
    if (!shared.cd)
        return nullptr;
    char *out = nullptr;
    kro_int produced = 0;
    if (convert_with(shared.cd, text, len, &out, &produced) != 0)
        return nullptr;
    if (outlen)
        *outlen = produced;
    return out;
}

char *charset_macromantoutf8(const char *text, kro_int len, kro_int *outlen)
{
    return convert_shared(s_from_macroman, "UTF-8", "MACINTOSH", text, len, outlen);
}

char *charset_utf8tomacroman(const char *text, kro_int len, kro_int *outlen)
{
    return convert_shared(s_to_macroman, "MACINTOSH", "UTF-8", text, len, outlen);
}

// The symbol of a converted text that ends with its zero byte; s itself when
// there is none.
static t_symbol *symbol_of(char *converted, t_symbol *s)
{
    if (!converted)
        return s;
    t_symbol *result = gensym(converted);
    sysmem_freeptr(converted);
    return result;
}

t_symbol *charset_macromantoutf8_sym(t_symbol *s)
{
    kro_int ascii = 0;
    if (!s)
        return s;
    charset_isvalidutf8(s->s_name, 0, &ascii);
    if (ascii)
        return s;
    return symbol_of(charset_macromantoutf8(s->s_name, 0, nullptr), s);
}

t_symbol *charset_utf8tomacroman_sym(t_symbol *s)
{
    kro_int ascii = 0;
    if (!s || !charset_isvalidutf8(s->s_name, 0, &ascii) || ascii)
        return s;
    return symbol_of(charset_utf8tomacroman(s->s_name, 0, nullptr), s);
}

//==============================================================================
// UTF-16 in host order.

// Decodes one character of well-formed UTF-8 (as charset_isvalidutf8 accepts
// it) at s[i]; i moves past it.
static uint32_t decode_utf8(const uint8_t *s, size_t &i)
{
    uint8_t c = s[i++];
    int more = continuation_count(c);
    if (more <= 0)
        return c;
    uint32_t cp = c & (0x3F >> more);
    for (int k = 0; k < more; k++)
        cp = (cp << 6) | (s[i++] & 0x3F);
    return cp;
}

static void append_utf16(std::vector<uint16_t> &units, uint32_t cp)
{
    if (cp < 0x10000) {
        units.push_back(static_cast<uint16_t>(cp));
        return;
    }
    cp -= 0x10000;
    units.push_back(static_cast<uint16_t>(0xD800 | (cp >> 10)));
    units.push_back(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
}

static uint16_t *utf8_to_utf16(const char *text, kro_int *outlen)
{
    std::string source = text ? text : "";
    if (!text || !charset_isvalidutf8(text, 0, nullptr)) {
        error("Attempting to convert non UTF-8 characters");
        for (char &c : source)
            if (static_cast<uint8_t>(c) >= 0x80)
                c = '*';
    }
    std::vector<uint16_t> units;
    const auto *s = reinterpret_cast<const uint8_t *>(source.c_str());
    for (size_t i = 0; i < source.size();)
        append_utf16(units, decode_utf8(s, i));
    auto *out = static_cast<uint16_t *>(sysmem_newptr(static_cast<kro_int>((units.size() + 1) * sizeof(uint16_t))));
    if (!out)
        return nullptr;
    if (!units.empty())
        memcpy(out, units.data(), units.size() * sizeof(uint16_t));
    out[units.size()] = 0;
    if (outlen)
        *outlen = static_cast<kro_int>(units.size());
    return out;
}

uint16_t *charset_utf8tounicode(const char *text, kro_int *outlen)
{
    if (outlen)
        *outlen = 0;
    try {
        return utf8_to_utf16(text, outlen);
    } catch (...) {  // no memory
        return nullptr;
    }
}

uint16_t *UTF8ToUnicode(const char *text, kro_int *outlen) { return charset_utf8tounicode(text, outlen); }

// The code point of units[i] (a surrogate pair, or U+FFFD for an unpaired
// surrogate); i moves past it.
static uint32_t decode_utf16(const uint16_t *units, kro_int count, kro_int &i)
{
    uint32_t u = units[i++];
    if (u < 0xD800 || u > 0xDFFF)
        return u;
    if (u <= 0xDBFF && i < count && units[i] >= 0xDC00 && units[i] <= 0xDFFF)
        return 0x10000 + ((u - 0xD800) << 10) + (units[i++] - 0xDC00);
    return 0xFFFD;
}

static char *utf16_to_utf8(const uint16_t *units, kro_int count, kro_int *outcount)
{
    if (count <= 0)
        for (count = 0; units[count]; count++) {
        }
    std::string text;
    for (kro_int i = 0; i < count;)
        append_utf8(text, decode_utf16(units, count, i));
    char *out = static_cast<char *>(sysmem_newptr(static_cast<kro_int>(text.size() + 1)));
    if (!out)
        return nullptr;
    memcpy(out, text.c_str(), text.size() + 1);
    if (outcount)
        *outcount = count;
    return out;
}

char *charset_unicodetoutf8(const uint16_t *units, kro_int count, kro_int *outcount)
{
    if (outcount)
        *outcount = 0;
    if (!units)
        return nullptr;
    try {
        return utf16_to_utf8(units, count, outcount);
    } catch (...) {  // no memory
        return nullptr;
    }
}

char *UnicodeToUTF8(const uint16_t *units, kro_int count, kro_int *outcount)
{
    return charset_unicodetoutf8(units, count, outcount);
}

//==============================================================================
// The class.

namespace {

struct ConverterMethodRow {
    const char *name;  // selector
    method fn;         // called with native arguments (A_CANT)
};

const ConverterMethodRow kConverterMethods[] = {
    {"convert", kro_native::as_method(&charset_converter_convert)},
};

}  // namespace

void charset_init(void)
{
    if (s_charset_converter_class)
        return;
    t_class *c = class_new("charset_converter", kro_native::as_method(&charset_converter_new),
                           kro_native::as_method(&charset_converter_free), sizeof(t_charset_converter), nullptr,
                           A_CANT, 0);
    if (!c)
        return;
    for (const ConverterMethodRow &row : kConverterMethods)
        class_addmethod(c, row.fn, row.name, A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_charset_converter_class = c;
}
