// strings.cpp - safe text functions, length-prefixed strings, note names, sorting.
//
// Invariant: every function that is given a size writes nothing at or past
// that size and always leaves a terminated text; functions on prefixed strings
// never produce a length above 255. Texts are plain bytes. The areas that hold
// results (quotestring, OSTypeString) and the state of the two string sorts
// are per thread, so any thread may call anything here.
#include "kro/strings.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "kernel/consolequeue.h"
#include "kro/sysmem.h"

// Most characters of a length-prefixed string.
static const size_t kPstrMax = 255;

// Bytes of quotestring's area.
static const size_t kQuoteArea = 2048;

//==============================================================================
// Safe text functions.

char *strncpy_zero(char *dst, const char *src, kro_int size)
{
    if (!dst || size <= 0)
        return nullptr;
    strncpy(dst, src ? src : "", size_t(size) - 1);
    dst[size - 1] = 0;
    return dst;
}

char *strncat_zero(char *dst, const char *src, kro_int size)
{
    if (!dst || size <= 0)
        return nullptr;
    size_t length = strnlen(dst, size_t(size));
    size_t room = length + 1 < size_t(size) ? size_t(size) - length - 1 : 0;
    if (src && room > 0)
        strncat(dst, src, room);
    dst[size - 1] = 0;
    return dst;
}

kro_int vsnprintf_zero(char *buf, size_t size, const char *fmt, va_list ap)
{
    if (!buf || size == 0)
        return 0;
    buf[0] = 0;
    int length = fmt ? vsnprintf(buf, size, fmt, ap) : 0;
    buf[size - 1] = 0;
    return kro_int(length);
}

kro_int snprintf_zero(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    kro_int length = vsnprintf_zero(buf, size, fmt, ap);
    va_end(ap);
    return length;
}

char *newstr(const char *text)
{
    if (!text)
        return nullptr;
    size_t length = strlen(text);
    if (length >= size_t(INT32_MAX))
        return nullptr;
    char *copy = static_cast<char *>(sysmem_newptr(kro_int(length + 1)));
    if (copy)
        memcpy(copy, text, length + 1);
    return copy;
}

void freestring(char *text)
{
    if (text)
        sysmem_freeptr(text);
}

void setmem(void *area, kro_int count, kro_int byte)
{
    if (area && count > 0)
        memset(area, byte & 0xFF, size_t(count));
}

void upper_string(char *text)
{
    for (; text && *text; text++)
        *text = char(toupper(static_cast<unsigned char>(*text)));
}

void lower_string(char *text)
{
    for (; text && *text; text++)
        *text = char(tolower(static_cast<unsigned char>(*text)));
}

kro_int stringcasecmp(const char *a, const char *b)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(a ? a : "");
    const unsigned char *q = reinterpret_cast<const unsigned char *>(b ? b : "");
    for (;; p++, q++) {
        int x = tolower(*p), y = tolower(*q);
        if (x != y)
            return x < y ? -1 : 1;
        if (x == 0)
            return 0;
    }
}

void debracket(char *text)
{
    if (!text)
        return;
    while (text[0] == '[') {
        size_t length = strlen(text);
        size_t kept = length >= 2 ? length - 2 : 0;  // "[" alone becomes empty
        memmove(text, text + 1, kept);
        text[kept] = 0;
    }
}

void truncate_zeros(char *text)
{
    if (!text || !*text)
        return;
    size_t length = strlen(text);
    while (length > 1 && text[length - 1] == '0')
        text[--length] = 0;
}

static bool has_white_space(const char *text)
{
    for (; *text; text++) {
        if (isspace(static_cast<unsigned char>(*text)))
            return true;
    }
    return false;
}

const char *quotestring(const char *text)
{
    thread_local char area[kQuoteArea];
    if (!text || !has_white_space(text))
        return text;
    size_t length = strnlen(text, kQuoteArea - 3);  // two quotes and the NUL
    area[0] = '"';
    memcpy(area + 1, text, length);
    area[length + 1] = '"';
    area[length + 2] = 0;
    return area;
}

// Writes prefix, text, suffix to dst and terminates.
static void wrap_text(char *dst, const char *prefix, const char *text, const char *suffix)
{
    size_t at = 0;
    for (const char *part : {prefix, text, suffix}) {
        size_t length = strlen(part);
        memcpy(dst + at, part, length);
        at += length;
    }
    dst[at] = 0;
}

void quotestring_copy(const char *src, char *dst, kro_int escape)
{
    if (!src || !dst)
        return;
    if (has_white_space(src))
        wrap_text(dst, escape ? "\"\\\"" : "\"", src, escape ? "\\\"\"" : "\"");
    else
        wrap_text(dst, escape ? "\"" : "", src, escape ? "\"" : "");
}

const char *OSTypeString(uint32_t code)
{
    thread_local char area[5];
    for (int i = 0; i < 4; i++)
        area[i] = char((code >> (24 - 8 * i)) & 0xFF);
    area[4] = 0;
    return area;
}

void debug_printf(const char *fmt, ...)
{
    char text[256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf_zero(text, sizeof(text), fmt, ap);
    va_end(ap);
    consolequeue_write(STDERR_FILENO, text, strlen(text));
}

//==============================================================================
// Length-prefixed strings.

// Sets p to the bytes, cut at 255 characters.
static void pstr_set(unsigned char *p, const unsigned char *bytes, size_t length)
{
    if (length > kPstrMax)
        length = kPstrMax;
    memmove(p + 1, bytes, length);
    p[0] = static_cast<unsigned char>(length);
}

// Appends the bytes to p, cut at 255 characters in all.
static void pstr_append(unsigned char *p, const unsigned char *bytes, size_t length)
{
    size_t room = kPstrMax - p[0];
    if (length > room)
        length = room;
    memmove(p + 1 + p[0], bytes, length);
    p[0] = static_cast<unsigned char>(p[0] + length);
}

void ptoccpy(char *dst, const unsigned char *src)
{
    if (!dst || !src)
        return;
    memmove(dst, src + 1, src[0]);
    dst[src[0]] = 0;
}

void ctopcpy(unsigned char *dst, const char *src)
{
    if (!dst || !src)
        return;
    pstr_set(dst, reinterpret_cast<const unsigned char *>(src), strnlen(src, kPstrMax));
}

void pstrcpy(const unsigned char *src, unsigned char *dst)
{
    if (src && dst)
        pstr_set(dst, src + 1, src[0]);
}

void pstrapp(const unsigned char *src, unsigned char *dst)
{
    if (src && dst)
        pstr_append(dst, src + 1, src[0]);
}

void pstrcat(unsigned char *p, const unsigned char *q)
{
    if (p && q)
        pstr_append(p, q + 1, q[0]);
}

void pstrinsert(unsigned char *p, const unsigned char *q)
{
    if (!p || !q)
        return;
    unsigned char joined[1 + 2 * kPstrMax];
    memcpy(joined, q + 1, q[0]);
    memcpy(joined + q[0], p + 1, p[0]);
    pstr_set(p, joined, size_t(q[0]) + p[0]);
}

kro_int pstrcmp(const unsigned char *a, const unsigned char *b)
{
    if (!a || !b)
        return 0;
    size_t common = a[0] < b[0] ? a[0] : b[0];
    int order = memcmp(a + 1, b + 1, common);
    if (order == 0)
        order = int(a[0]) - int(b[0]);
    return order < 0 ? 1 : order > 0 ? -1 : 0;
}

// Index of the first ":" among the characters of p (1-based), or 0.
static size_t pstr_firstcolon(const unsigned char *p)
{
    const void *colon = memchr(p + 1, ':', p[0]);
    return colon ? size_t(static_cast<const unsigned char *>(colon) - p) : 0;
}

void pstrvolcpy(const unsigned char *path, unsigned char *dst)
{
    if (!path || !dst)
        return;
    size_t colon = pstr_firstcolon(path);
    if (colon) {
        pstr_set(dst, path + 1, colon);
        return;
    }
    unsigned char name[1 + kPstrMax];
    pstr_set(name, path + 1, path[0] < kPstrMax ? path[0] : kPstrMax - 1);  // room for ":"
    pstr_append(name, reinterpret_cast<const unsigned char *>(":"), 1);
    pstr_set(dst, name + 1, name[0]);
}

void pstrnovolcpy(const unsigned char *path, unsigned char *dst)
{
    if (!path || !dst)
        return;
    size_t colon = pstr_firstcolon(path);
    if (colon)
        pstr_set(dst, path + colon, size_t(path[0]) - colon + 1);
    else
        pstr_set(dst, reinterpret_cast<const unsigned char *>(":"), 1);
}

void DePath(unsigned char *path)
{
    if (!path)
        return;
    size_t start = 0;  // characters to remove
    for (size_t i = path[0]; i >= 1; i--) {
        if (path[i] == ':') {
            start = i;
            break;
        }
    }
    while (start < path[0] && path[start + 1] == ' ')
        start++;
    pstr_set(path, path + 1 + start, path[0] - start);
}

void IndStringCopy(char **list, kro_int index, char *dst)
{
    if (!dst)
        return;
    dst[0] = 0;
    if (!list || !*list)
        return;
    size_t size = size_t(sysmem_handlesize(list));
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(*list);
    if (size < 2 || index < 1 || index > ((bytes[0] << 8) | bytes[1]))
        return;
    size_t at = 2;
    for (kro_int i = 1; i < index && at < size; i++)
        at += 1 + bytes[at];
    if (at >= size || at + 1 + bytes[at] > size)
        return;  // the list is shorter than its count says
    ptoccpy(dst, bytes + at);
}

//==============================================================================
// Note names and number texts.

static const char *const s_note_names[12] = {"C", "C#", "D", "D#", "E", "F",
                                             "F#", "G", "G#", "A", "A#", "B"};

void NumToNote(kro_int note, unsigned char *dst)
{
    if (!dst)
        return;
    kro_int step = note % 12;
    char text[16];
    int length = snprintf(text, sizeof(text), "%s%d", s_note_names[step < 0 ? -step : step],
                          note / 12 - 2);
    pstr_set(dst, reinterpret_cast<const unsigned char *>(text), size_t(length));
}

void cnote2str(kro_int note, char *dst, kro_int octave)
{
    if (!dst)
        return;
    if (note < 0 || note > 127) {
        strcpy(dst, note < 0 ? "-" : "+");
        return;
    }
    unsigned char name[16];
    NumToNote(octave ? note + 12 : note, name);
    ptoccpy(dst, name);
}

void NumToCOctal(kro_int number, char *dst)
{
    if (dst)
        snprintf(dst, 32, "%d%d", number / 8 + 1, number % 8 + 1);
}

void NumToCBinary(kro_int number, char *dst)
{
    if (!dst)
        return;
    uint32_t bits = uint32_t(number);
    int top = 31;
    while (top > 0 && !(bits >> top))
        top--;
    char *at = dst;
    for (int i = top; i >= 0; i--)
        *at++ = (bits >> i) & 1 ? '1' : '0';
    *at = 0;
}

kro_int firstNChars(char *dst, kro_int count, const char *src)
{
    if (!src)
        return 0;
    size_t length = strlen(src);
    if (!dst)
        return kro_int(length);
    size_t kept = count > 0 ? size_t(count) : 0;
    if (length <= kept) {
        memcpy(dst, src, length + 1);
        return kro_int(length);
    }
    memcpy(dst, src, kept);
    memcpy(dst + kept, "\xE2\x80\xA6", 4);  // the ellipsis in UTF-8, and the NUL
    return kro_int(length);
}

kro_int LineCount(void *ignored, kro_int count) { return count < 0 ? 0 : count; }

void eattrailingspaces(char *text)
{
    if (!text)
        return;
    size_t length = strlen(text);
    while (length > 1 && text[length - 1] == ' ')
        text[--length] = 0;
}

void despace(char *text)
{
    if (!text)
        return;
    char *out = text;
    for (const char *in = text; *in; in++) {
        if (*in != ' ')
            *out++ = *in;
    }
    *out = 0;
}

void lowstrcpy(char *dst, const char *src)
{
    if (!dst || !src)
        return;
    for (; *src; src++, dst++)
        *dst = *src >= 'A' && *src <= 'Z' ? char(*src - 'A' + 'a') : *src;
    *dst = 0;
}

kro_int lowstrcmp(const char *a, const char *b)
{
    char x[2048], y[2048];
    strncpy_zero(x, a, sizeof(x));
    strncpy_zero(y, b, sizeof(y));
    lowstrcpy(x, x);
    lowstrcpy(y, y);
    int order = strcmp(x, y);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// Copies [from, to) to dst and terminates.
static void copy_span(char *dst, const char *from, const char *to)
{
    memcpy(dst, from, size_t(to - from));
    dst[to - from] = 0;
}

kro_int gettextline(const char *text, const char *end, kro_int *position, char *key, char *value)
{
    if (!text || !end || !position || !key || !value || *position < 0 || text + *position >= end)
        return 0;
    const char *line = text + *position;
    const char *stop = line;
    while (stop < end && *stop != '\r' && *stop != '\n')
        stop++;
    if (stop == end)
        return 0;  // no line end: the line is not complete
    const char *tab = static_cast<const char *>(memchr(line, '\t', size_t(stop - line)));
    const char *key_end = tab ? tab : stop;
    const char *rest = key_end;
    while (rest < stop && (*rest == '\t' || *rest == ' '))
        rest++;
    copy_span(key, line, key_end);
    copy_span(value, rest, stop);
    const char *next = stop + 1;
    if (*stop == '\r' && next < end && *next == '\n')
        next++;
    *position = kro_int(next - text);
    return 1;
}

uint32_t atoul(const char *text)
{
    uint32_t value = 0;
    for (; text && *text >= '0' && *text <= '9'; text++)
        value = value * 10u + uint32_t(*text - '0');
    return value;
}

kro_int atosl(const char *text)
{
    if (text && *text == '-')
        return kro_int(0u - atoul(text + 1));
    return kro_int(atoul(text));
}

kro_int enquote_text(const char *text, char **out, kro_int *outsize)
{
    if (!text || !out || !outsize)
        return -1;
    size_t length = strlen(text), quotes = 0;
    for (const char *at = text; *at; at++)
        quotes += *at == '"';
    size_t size = length + quotes + 1;
    if (size > size_t(INT32_MAX))
        return -4;
    char *block = static_cast<char *>(sysmem_newptr(kro_int(size)));
    if (!block)
        return -4;
    char *to = block;
    for (const char *at = text; *at; at++) {
        if (*at == '"')
            *to++ = '\\';
        *to++ = *at;
    }
    *to = 0;
    *out = block;
    *outsize = kro_int(size);
    return 0;
}

//==============================================================================
// Sorting.

// Sorts the index range [a, b): quicksort with element a as the pivot,
// recursing into the smaller part only so the depth stays logarithmic.
static void qsort1(kro_int a, kro_int b, t_usort_compare compare, t_usort_swap swap)
{
    while (b - a >= 2) {
        kro_int i = a, d = b;
        for (;;) {
            do
                i++;
            while (i < b && compare(i, a) < 0);
            do
                d--;
            while (a < d && compare(d, a) > 0);
            if (i >= d)
                break;
            swap(i, d);
        }
        if (d == a) {  // every other element sorts after the pivot
            a++;
            continue;
        }
        swap(a, d);
        if (d - a < b - d - 1) {
            qsort1(a, d, compare, swap);
            a = d + 1;
        } else {
            qsort1(d + 1, b, compare, swap);
            b = d;
        }
    }
}

void _usort(kro_int count, t_usort_compare compare, t_usort_swap swap)
{
    if (count >= 2 && compare && swap)
        qsort1(0, count, compare, swap);
}

// State of the string sort under way on this thread (the callbacks take
// indices only). Saved and restored around each sort, so a sort started from
// inside a callback is safe.
struct StringSort {
    char ***handles;            // SortStringHandles' array, or null; not owned
    unsigned char **pointers;   // SortStringPointers' array, or null; not owned
    kro_int *companions;        // parallel array swapped along, or null; not owned
};
static thread_local StringSort s_sort = {nullptr, nullptr, nullptr};

static void swap_companions(kro_int i, kro_int j)
{
    if (!s_sort.companions)
        return;
    kro_int t = s_sort.companions[i];
    s_sort.companions[i] = s_sort.companions[j];
    s_sort.companions[j] = t;
}

static kro_int SHCompare(kro_int i, kro_int j)
{
    char **a = s_sort.handles[i], **b = s_sort.handles[j];
    if (!a || !b || !*a || !*b)
        return 0;  // a missing string compares equal
    return pstrcmp(reinterpret_cast<unsigned char *>(*a), reinterpret_cast<unsigned char *>(*b));
}

static void SHSwap(kro_int i, kro_int j)
{
    char **t = s_sort.handles[i];
    s_sort.handles[i] = s_sort.handles[j];
    s_sort.handles[j] = t;
    swap_companions(i, j);
}

static kro_int SPCompare(kro_int i, kro_int j)
{
    return pstrcmp(s_sort.pointers[i], s_sort.pointers[j]);
}

static void SPSwap(kro_int i, kro_int j)
{
    unsigned char *t = s_sort.pointers[i];
    s_sort.pointers[i] = s_sort.pointers[j];
    s_sort.pointers[j] = t;
    swap_companions(i, j);
}

// Runs one string sort with the thread's sort state set to state.
static void sort_with(const StringSort &state, kro_int count, t_usort_compare compare,
                      t_usort_swap swap)
{
    StringSort saved = s_sort;
    s_sort = state;
    _usort(count, compare, swap);
    s_sort = saved;
}

void SortStringHandles(char ***strings, kro_int *companions, kro_int count)
{
    if (strings)
        sort_with({strings, nullptr, companions}, count, SHCompare, SHSwap);
}

void SortStringPointers(unsigned char **strings, kro_int *companions, kro_int count)
{
    if (strings)
        sort_with({nullptr, strings, companions}, count, SPCompare, SPSwap);
}
