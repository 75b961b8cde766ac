// wide.h - UTF-8 and UTF-16 text at the Win32 boundary.
#pragma once

#include <string>

// The UTF-16 form of 0-terminated UTF-8 text; empty for null, empty text or
// text that is not UTF-8.
std::wstring utf8_to_wide(const char *text);
// The UTF-8 form of UTF-16 text; empty when it cannot be converted.
std::string wide_to_utf8(const std::wstring &text);
