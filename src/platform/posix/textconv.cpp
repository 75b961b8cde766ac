// textconv.cpp - text conversion on Linux: glibc iconv.
#include "platform/textconv.h"

#include <iconv.h>

#include <cerrno>

// Converts text between two encodings with an iconv descriptor, handed to the caller as an opaque
// pointer and reusable for many runs until closed.
textconv *textconv_open(const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    // iconv_open signals failure with -1, not null; mapping it to nullptr lets textconv_close skip
    // it.
    return cd == reinterpret_cast<iconv_t>(-1) ? nullptr : reinterpret_cast<textconv *>(cd);
}

void textconv_close(textconv *t)
{
    if (t)
        iconv_close(reinterpret_cast<iconv_t>(t));
}

long textconv_run(textconv *t, const char *in, size_t len, char *out, size_t room, size_t *produced)
{
    auto cd = reinterpret_cast<iconv_t>(t);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    char *inp = const_cast<char *>(in);
    char *outp = out;
    size_t inleft = len, outleft = room;
    size_t answer = iconv(cd, &inp, &inleft, &outp, &outleft);
    if (answer == static_cast<size_t>(-1))
        return errno ? errno : -1;
    // For stateful encodings such as ISO-2022-JP this may write closing bytes, which also need
    // room and count in *produced.
    if (iconv(cd, nullptr, nullptr, &outp, &outleft) == static_cast<size_t>(-1))  // end any shift state
        return errno ? errno : -1;
    *produced = static_cast<size_t>(outp - out);
    return static_cast<long>(answer);
}
