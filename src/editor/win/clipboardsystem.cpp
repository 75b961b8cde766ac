// clipboardsystem.cpp - the system clipboard on Windows: text as the
// clipboard's Unicode text and pictures from its 24-bit bitmaps, through the
// Win32 clipboard bodies (platform/win/clipboard.cpp).
#include "editor/clipboardsystem.h"

#include "kro/jgraphics.h"
#include "kro/sysmem.h"
#include "platform/win/clipboard.h"

namespace {

const kro_word kText = 1;     // any text
const kro_word kPicture = 8;  // a picture

}  // namespace

bool clipboardsystem_available(void) { return true; }

bool clipboardsystem_gettext(std::string &out)
{
    out.clear();
    t_handle h = sysmem_newhandle(0);
    if (!h)
        return false;
    if (sysclipboard_getdata(h, kText) == 0 && *h)
        out = *h;  // UTF-8 up to its terminating zero
    sysmem_freehandle(h);
    return !out.empty();
}

void clipboardsystem_settext(const std::string &text)
{
    sysclipboard_setdata(kro_int(text.size() + 1), kText, text.c_str());
}

void clipboardsystem_clear(void) { sysclipboard_clear(); }

kro_int clipboard_getimage(void *, void **surface)
{
    if (surface)
        *surface = nullptr;
    t_sysclipboard_picture picture = {};
    if (!surface || sysclipboard_getpicture(&picture) != 0)
        return -1;
    // The rows are copied into a surface of our own (top row first), and the
    // clipboard's block goes.
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, picture.width, picture.height);
    kro_int line = 0, pixel = 0;
    unsigned char *out =
        s ? jgraphics_image_surface_lockpixels(s, 0, 0, picture.width, picture.height, &line, &pixel) : nullptr;
    if (out) {
        for (kro_int y = 0; y < picture.height; y++) {
            const unsigned char *src = picture.data + y * picture.stride;
            unsigned char *dst = out + y * line;
            for (kro_int x = 0; x < picture.width; x++, src += 3, dst += pixel) {
                dst[0] = src[0];  // blue, green, red as stored
                dst[1] = src[1];
                dst[2] = src[2];
                dst[3] = 255;
            }
        }
        jgraphics_image_surface_unlockpixels(s, out);
    }
    sysmem_freehandle(picture.handle);
    if (!out) {
        if (s)
            jgraphics_surface_destroy(s);
        return -1;
    }
    *surface = s;
    return 0;
}
