// clipboard.cpp - the Windows clipboard: text as UTF-16, pictures as packed
// device-independent bitmaps.
#include "platform/win/clipboard.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "kro/console.h"
#include "kro/sysmem.h"
#include "platform/win/wide.h"

namespace {

// Opens the clipboard for the life of the object.
struct Open {
    bool ok;
    // Opening fails while another program holds the clipboard open, so callers test ok before they
    // go on; the destructor closes only what was really opened.
    Open() : ok(OpenClipboard(nullptr) != 0) {}
    ~Open()
    {
        if (ok)
            CloseClipboard();
    }
};

// Puts a movable block holding size bytes of data under format; the
// clipboard owns it once it is taken.
kro_int put(UINT format, const void *data, size_t size)
{
    // SetClipboardData requires a movable block, which has to be locked to get an address for the
    // copy.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return -1;
    void *p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return -1;
    }
    std::memcpy(p, data, size);
    GlobalUnlock(block);
    // On success the system owns the block and it must not be freed here; on failure it is still
    // ours.
    if (!SetClipboardData(format, block)) {
        GlobalFree(block);
        return -1;
    }
    return 0;
}

}  // namespace

kro_int sysclipboard_format(kro_word type)
{
    switch (type) {
    case 1:
    case 2:
    case 4:
    case 16:
        return CF_UNICODETEXT;
    case 8:
        return CF_DIB;
    default:
        return -1;
    }
}

kro_int sysclipboard_clear(void)
{
    Open open;
    return open.ok && EmptyClipboard() ? 0 : -1;
}

kro_int sysclipboard_available(kro_word type)
{
    kro_int format = sysclipboard_format(type);
    return format >= 0 && IsClipboardFormatAvailable(UINT(format)) ? 1 : 0;
}

kro_int sysclipboard_getdatasize(kro_word type)
{
    kro_int format = sysclipboard_format(type);
    Open open;
    if (!open.ok)
        return -1;
    // The handle remains the clipboard's property and is not freed. For text this is the size of
    // the UTF-16 block, not of the UTF-8 that sysclipboard_getdata delivers: "abc" with its zero
    // takes 8 bytes here and 4 there.
    HANDLE block = format >= 0 ? GetClipboardData(UINT(format)) : nullptr;
    return block ? kro_int(GlobalSize(block)) : 0;
}

kro_int sysclipboard_getdata(t_handle h, kro_word type)
{
    kro_int format = sysclipboard_format(type);
    Open open;
    if (!open.ok || format < 0 || !h)
        return -1;
    HANDLE block = GetClipboardData(UINT(format));
    if (!block)
        return -1;
    size_t size = GlobalSize(block);
    const void *p = GlobalLock(block);
    if (!p)
        return -1;
    // Stays -1 until the bytes are in h, so every path after the lock leaves through the one
    // GlobalUnlock below, before the clipboard closes.
    kro_int result = -1;
    if (format == CF_UNICODETEXT) {
        // Only up to the first zero character, and never past the block.
        const wchar_t *text = static_cast<const wchar_t *>(p);
        size_t units = 0;
        while (units < size / sizeof(wchar_t) && text[units])
            ++units;
        std::string utf8 = wide_to_utf8(std::wstring(text, units));
        // An empty result from non-empty text means the conversion failed; text that was empty to
        // begin with is valid and yields just the zero byte.
        if (units == 0 || !utf8.empty()) {
            if (sysmem_resizehandle(h, kro_int(utf8.size() + 1)) == 0) {
                std::memcpy(*h, utf8.c_str(), utf8.size() + 1);
                result = 0;
            }
        }
    } else if (sysmem_resizehandle(h, kro_int(size)) == 0) {
        std::memcpy(*h, p, size);
        result = 0;
    }
    GlobalUnlock(block);
    return result;
}

kro_int sysclipboard_setdata(kro_int size, kro_word type, const char *data)
{
    kro_int format = sysclipboard_format(type);
    if (format < 0)
        return 0;
    Open open;
    if (!open.ok)
        return -1;
    EmptyClipboard();
    if (format == CF_UNICODETEXT) {
        std::wstring text = utf8_to_wide(data);
        if (data && *data && text.empty())
            return -1;
        // The size counts the terminating zero: "abc" makes (3 + 1) * 2 = 8 bytes.
        return put(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    }
    if (!data || size <= 0)
        return -1;
    return put(UINT(format), data, size_t(size));
}

kro_int sysclipboard_getpicture(t_sysclipboard_picture *out)
{
    *out = {};
    // Starts empty and is resized by sysclipboard_getdata. Each failure below frees it; on success
    // it passes to the caller in out->handle.
    t_handle h = sysmem_newhandle(0);
    if (!h)
        return -1;
    kro_int err = sysclipboard_getdata(h, 8);
    if (err != 0) {
        sysmem_freehandle(h);
        return err;
    }
    size_t size = size_t(sysmem_handlesize(h));
    BITMAPINFOHEADER header = {};
    if (size >= sizeof header)
        std::memcpy(&header, *h, sizeof header);
    if (size < sizeof header || header.biBitCount != 24) {
        error("clipboard_getimage: clipboard image is not 24 bits");
        sysmem_freehandle(h);
        return -1;
    }
    long width = header.biWidth, height = header.biHeight;
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15 + 3)
    // & ~3 = 16.
    size_t row = (size_t(width) * 3 + 3) & ~size_t(3);
    // A negative height would mean rows stored top first, which the pointer arithmetic below does
    // not handle, so it is refused. A 5 by 3 picture with a 40-byte header needs at least 40 + 16
    // * 3 = 88 bytes.
    if (width <= 0 || height <= 0 || header.biSize < sizeof header ||
        size < header.biSize + row * size_t(height)) {
        sysmem_freehandle(h);
        return -1;
    }
    unsigned char *pixels = reinterpret_cast<unsigned char *>(*h) + header.biSize;
    out->handle = h;
    // With 3 rows of 16 bytes, data starts at offset 32 and the stride is -16, so row y lies at
    // data + y * stride and row 2 is the first one stored. The pointer leads into the handle's
    // block and is valid only as long as that block.
    out->data = pixels + size_t(height - 1) * row;
    out->width = width;
    out->height = height;
    out->stride = -kro_int(row);
    return 0;
}
