// crtexports.cpp - the C library's sprintf and sscanf as the program exports
// them to externals (under those names; see cmake/windows_exports.cmake), so
// that every external formats and reads numbers with the program's run-time.
#include <cstdarg>
#include <cstdio>

extern "C" int kro_export_sprintf(char *out, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vsprintf(out, format, args);
    va_end(args);
    return n;
}

extern "C" int kro_export_sscanf(const char *text, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = std::vsscanf(text, format, args);
    va_end(args);
    return n;
}
