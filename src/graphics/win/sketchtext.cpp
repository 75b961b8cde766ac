// sketchtext.cpp - the sketch engine's text on Windows: GDI draws straight
// into the native image (a DIB section), y growing downwards, the text's
// bottom at y unless the place says otherwise.
#include "graphics/sketchtext.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/win/wide.h"

namespace {

// A font of the name (at most 31 characters) size pixels high, regular.
HFONT make_font(const char *name, int size)
{
    LOGFONTW lf = {};
    lf.lfHeight = -size;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    std::wstring face = utf8_to_wide(name);
    face.resize(std::min<size_t>(face.size(), 31));
    std::memcpy(lf.lfFaceName, face.c_str(), (face.size() + 1) * sizeof(wchar_t));
    return CreateFontIndirectW(&lf);
}

// The extent of text in the font, with a memory device context to draw on.
struct TextDC {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font;
    HGDIOBJ oldfont = nullptr, oldbitmap = nullptr;
    TextDC(const char *name, int size, HBITMAP bitmap) : font(make_font(name, size))
    {
        oldfont = SelectObject(dc, font);
        if (bitmap)
            oldbitmap = SelectObject(dc, bitmap);
    }
    ~TextDC()
    {
        SelectObject(dc, oldfont);
        if (oldbitmap)
            SelectObject(dc, oldbitmap);
        DeleteObject(font);
        DeleteDC(dc);
    }
    SIZE extent(const std::wstring &text) const
    {
        SIZE s = {0, 0};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &s);
        return s;
    }
};

}  // namespace

float sketch_text_inkwidth(const char *font, int size, const char *text)
{
    if (!font || !*font || !text || !*text)
        return 0;
    std::string cut(text, std::min<size_t>(std::strlen(text), 1023));
    TextDC t(font, size, nullptr);
    return float(t.extent(utf8_to_wide(cut.c_str())).cx);
}

int sketch_text_draw(t_sketch_native_image *image, const char *font, int size, const char *text,
                     const float *rgba, const t_sketch_text_place &place, float *x, float y)
{
    if (!image || !font || !*font || !text || !*text)
        return 0;
    std::wstring wide = utf8_to_wide(text);
    TextDC t(font, size, reinterpret_cast<HBITMAP>(image));
    SIZE extent = t.extent(wide);
    int px = int(*x), py = int(y);
    UINT align = TA_BOTTOM | TA_NOUPDATECP;
    if (std::strcmp(place.halign, "right") == 0)
        px -= extent.cx;
    else if (std::strcmp(place.halign, "center") == 0)
        align |= TA_CENTER;
    else
        *x += float(extent.cx);
    if (std::strcmp(place.valign, "top") == 0)
        py += extent.cy;
    else if (std::strcmp(place.valign, "center") == 0)
        py += int(0.5 * (extent.cy + 0.5));
    SetTextAlign(t.dc, align);
    SetTextColor(t.dc, RGB(int(rgba[0] * 255), int(rgba[1] * 255), int(rgba[2] * 255)));
    SetBkMode(t.dc, TRANSPARENT);
    TextOutW(t.dc, px, py, wide.c_str(), int(wide.size()));
    GdiFlush();
    return int(extent.cx);
}
