// console_double.cpp - the console functions that the platform bodies and
// the memory blocks post through, for the Windows platform tests.
#include "console_double.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "kro/console.h"
#include "kernel/console_internal.h"

// Collects what is posted through post, kro_error and cpost in one list, in order of arrival,
// until console_lines takes it. The list does not record which function posted a line.
static std::mutex s_lock;
static std::vector<std::string> s_lines;

static void keep(const char *fmt, va_list args)
{
    // Longer text is cut to 2047 characters and the ending zero.
    char text[2048];
    std::vsnprintf(text, sizeof text, fmt, args);
    std::lock_guard<std::mutex> hold(s_lock);
    s_lines.push_back(text);
}

void post(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    keep(fmt, args);
    va_end(args);
}

void kro_error(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    keep(fmt, args);
    va_end(args);
}

void cpost(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    keep(fmt, args);
    va_end(args);
}

// The "%s" keeps percent signs in the text from being read as conversions.
void hate(const char *text) { kro_error("%s", text); }

namespace kro_wintest {

std::vector<std::string> console_lines()
{
    std::lock_guard<std::mutex> hold(s_lock);
    std::vector<std::string> lines;
    // Swapping under the lock hands each line out once.
    lines.swap(s_lines);
    return lines;
}

}  // namespace kro_wintest
