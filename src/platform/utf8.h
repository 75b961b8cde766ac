// utf8.h - appending one Unicode code point to a UTF-8 text, and cutting a
// text on a whole character.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

// Appends cp (at most U+10FFFF) as one to four UTF-8 bytes.
inline void append_utf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Copies text into buffer (size bytes, at least 1), terminated; a text too
// long is cut before a whole character, never inside one.
inline void copy_utf8_whole(const std::string &text, char *buffer, size_t size)
{
    size_t n = text.size() < size ? text.size() : size - 1;
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        n--;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}
