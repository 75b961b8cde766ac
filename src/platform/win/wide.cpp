// wide.cpp - UTF-8 and UTF-16 text at the Win32 boundary.
#include "platform/win/wide.h"

#include <windows.h>

std::wstring utf8_to_wide(const char *text)
{
    if (!text || !*text)
        return std::wstring();
    // A length of -1 makes the count include the terminator: "ab" gives 3, cut to 2 below.
    // Malformed UTF-8 gives 0 because of MB_ERR_INVALID_CHARS.
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, wide.data(), n);
    wide.resize(size_t(n - 1));
    return wide;
}

std::string wide_to_utf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    // The explicit length means no terminator is counted or written, so nothing is trimmed
    // afterwards and embedded zeros survive.
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}
