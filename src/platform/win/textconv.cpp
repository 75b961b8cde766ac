// textconv.cpp - text conversion on Windows: the source is decoded to UTF-16
// and encoded again, with the system's code pages for the byte encodings
// and our own byte order for the two UTF-16 forms (which the system's
// conversion calls do not take).
#include "platform/textconv.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

namespace {

// UTF-16 in big- and little-endian byte order: not code pages of the
// conversion calls, marked by these numbers (their code-page names).
constexpr UINT kUtf16le = 1200;
constexpr UINT kUtf16be = 1201;

struct CodePage {
    const char *name;
    UINT page;
};

const CodePage kCodePages[] = {
    {"UTF-8", CP_UTF8},         {"UTF-16BE", kUtf16be}, {"UTF-16LE", kUtf16le},
    {"ISO-8859-1", 28591},      {"US-ASCII", 20127},    {"MACINTOSH", 10000},
    {"MS-ANSI", 1252},          {"SHIFT_JIS", 932},
};

UINT page_of(const char *name)
{
    for (const CodePage &c : kCodePages)
        if (name && _stricmp(name, c.name) == 0)
            return c.page;
    return 0;
}

}  // namespace

struct textconv {
    UINT from;
    UINT to;
};

textconv *textconv_open(const char *to, const char *from)
{
    UINT f = page_of(from), t = page_of(to);
    if (!f || !t) {
        errno = EINVAL;
        return nullptr;
    }
    return new (std::nothrow) textconv{f, t};
}

void textconv_close(textconv *t) { delete t; }

// Decodes the input into UTF-16; false when it is not in the encoding.
static bool decode(UINT page, const char *in, size_t len, std::wstring &wide)
{
    if (page == kUtf16le || page == kUtf16be) {
        if (len % 2)
            return false;
        wide.resize(len / 2);
        for (size_t i = 0; i < wide.size(); ++i) {
            auto a = static_cast<unsigned char>(in[2 * i]), b = static_cast<unsigned char>(in[2 * i + 1]);
            wide[i] = wchar_t(page == kUtf16le ? a | (b << 8) : (a << 8) | b);
        }
        return true;
    }
    if (len == 0)
        return true;
    // Code pages that refuse the strict flag are read as they are.
    DWORD flags = (page == CP_UTF8 || page == 932) ? MB_ERR_INVALID_CHARS : 0;
    int n = MultiByteToWideChar(page, flags, in, int(len), nullptr, 0);
    if (n <= 0)
        return false;
    wide.resize(size_t(n));
    return MultiByteToWideChar(page, flags, in, int(len), wide.data(), n) == n;
}

// Encodes UTF-16 into out; 0, EILSEQ or E2BIG.
static long encode(UINT page, const std::wstring &wide, char *out, size_t room, size_t *produced)
{
    if (page == kUtf16le || page == kUtf16be) {
        if (wide.size() * 2 > room)
            return E2BIG;
        for (size_t i = 0; i < wide.size(); ++i) {
            auto u = static_cast<unsigned>(wide[i]);
            out[2 * i + (page == kUtf16le ? 0 : 1)] = char(u & 0xff);
            out[2 * i + (page == kUtf16le ? 1 : 0)] = char(u >> 8);
        }
        *produced = wide.size() * 2;
        return 0;
    }
    if (wide.empty()) {
        *produced = 0;
        return 0;
    }
    BOOL defaulted = FALSE;
    BOOL *ask = page == CP_UTF8 ? nullptr : &defaulted;  // UTF-8 takes no default character
    DWORD flags = page == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;  // no "e" for an e acute
    int n = WideCharToMultiByte(page, flags, wide.data(), int(wide.size()), nullptr, 0, nullptr, ask);
    if (n <= 0 || defaulted)
        return EILSEQ;
    if (size_t(n) > room)
        return E2BIG;
    WideCharToMultiByte(page, flags, wide.data(), int(wide.size()), out, n, nullptr, nullptr);
    *produced = size_t(n);
    return 0;
}

long textconv_run(textconv *t, const char *in, size_t len, char *out, size_t room, size_t *produced)
{
    if (!t)
        return EINVAL;
    std::wstring wide;
    if (!decode(t->from, in, len, wide))
        return EILSEQ;
    return encode(t->to, wide, out, room, produced);
}
