// filterstrings.h - the filter list of a Windows file dialog as the dialog
// takes it: wide strings each ended by a null, the whole ended by one more.
#pragma once

#include <initializer_list>
#include <string>

inline std::wstring list_of(std::initializer_list<const wchar_t *> strings)
{
    std::wstring out;
    for (const wchar_t *s : strings) {
        out += s;
        out += L'\0';
    }
    return out + L'\0';
}
