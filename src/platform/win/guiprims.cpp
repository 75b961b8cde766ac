// guiprims.cpp - the Windows bodies of the window rooms' system services:
// files through the C run-time over UTF-16 names, the release and the
// executable from Win32, fonts through GDI's font mapper, RCDATA resources
// and the screen read through the desktop's device context.
#include "platform/guiprims.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "platform/win/rcdata.h"
#include "platform/win/wide.h"

// Gives the window code single-call services that keep no state between calls: making files,
// reading the system release and program path, matching fonts, loading resources, and reading
// screen pixels and keys. Names and texts are converted between UTF-8 and UTF-16 on the way.
// Failures come back as false, -1 or an empty text, and device contexts and fonts taken from GDI
// are released before the answer goes out.
int guiprim_createfile(const char *native, bool exclusive)
{
    std::wstring wide = utf8_to_wide(native);
    if (wide.empty()) {
        errno = ENOENT;
        return -1;
    }
    // An existing file makes the exclusive form fail and is emptied by the other. _O_NOINHERIT
    // keeps the descriptor from child processes.
    return _wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (exclusive ? _O_EXCL : _O_TRUNC),
                  _S_IREAD | _S_IWRITE);
}

bool guiprim_systemrelease(unsigned parts[3])
{
    // GetVersionEx answers the version the program is made for; the system's
    // own record answers the real one.
    using t_getversion = LONG(WINAPI *)(OSVERSIONINFOW *);
    // ntdll.dll is loaded in every Windows process, so its handle is only looked up; it adds no
    // reference and needs no FreeLibrary.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto getversion = ntdll ? reinterpret_cast<t_getversion>(
                                  reinterpret_cast<void *>(GetProcAddress(ntdll, "RtlGetVersion")))
                            : nullptr;
    OSVERSIONINFOW info = {};
    // The size must be set before the call, as it tells the system which form of the record it is
    // filling.
    info.dwOSVersionInfoSize = sizeof info;
    if (!getversion || getversion(&info) != 0)
        return false;
    parts[0] = unsigned(info.dwMajorVersion);
    parts[1] = unsigned(info.dwMinorVersion);
    parts[2] = unsigned(info.dwBuildNumber);
    return true;
}

std::string guiprim_executablepath(void)
{
    std::wstring name(2048, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
    // A path too long is cut to fit and the buffer's size returned, so n equal to the size counts
    // as failure, not as a path.
    if (n == 0 || n >= name.size())
        return {};
    name.resize(n);
    return wide_to_utf8(name);
}

std::string guiprim_fontmatch(const std::string &family, const std::function<bool(const std::string &)> &listed)
{
    // The face GDI's mapper picks for the name (its substitutes, then the
    // closest installed face).
    std::wstring wide = utf8_to_wide(family.c_str());
    // lfFaceName holds 32 units with the closing zero, so 31 is the longest name. copy writes no
    // zero; the cleared structure supplies it.
    if (wide.empty() || wide.size() >= LF_FACESIZE)
        return {};
    LOGFONTW lf = {};
    lf.lfHeight = -12;
    lf.lfCharSet = DEFAULT_CHARSET;
    wide.copy(lf.lfFaceName, wide.size());
    HFONT font = CreateFontIndirectW(&lf);
    HDC dc = font ? CreateCompatibleDC(nullptr) : nullptr;
    std::string found;
    if (dc) {
        HGDIOBJ old = SelectObject(dc, font);
        wchar_t face[LF_FACESIZE] = {};
        if (GetTextFaceW(dc, LF_FACESIZE, face) > 0) {
            std::string name = wide_to_utf8(face);
            // The mapper comes up with some face even for an unknown name, so listed decides
            // whether its choice counts as a match.
            if (listed(name))
                found = name;
        }
        // A font must not be deleted while selected into a device context, so the old one goes
        // back in first.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    if (font)
        DeleteObject(font);
    return found;
}

kro_int sysres_rcdata(const void *module, const char *name, const void **bytes, kro_int *size)
{
    *bytes = nullptr;
    *size = 0;
    if (!module || !name)
        return -1;
    HMODULE m = static_cast<HMODULE>(const_cast<void *>(module));
    HRSRC found = FindResourceA(m, name, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    HGLOBAL loaded = found ? LoadResource(m, found) : nullptr;
    const void *p = loaded ? LockResource(loaded) : nullptr;
    DWORD n = found ? SizeofResource(m, found) : 0;
    // An empty resource counts as missing. On success the bytes lie in the module's own image:
    // they are not to be freed and last while the module stays loaded.
    if (!p || n == 0)
        return -1;
    *bytes = p;
    *size = kro_int(n);
    return 0;
}

bool guiprim_moduleresource(const void *module, const std::string &name, std::vector<char> &out)
{
    const void *bytes = nullptr;
    kro_int size = 0;
    if (sysres_rcdata(module, name.c_str(), &bytes, &size) != 0)
        return false;
    const char *p = static_cast<const char *>(bytes);
    // The bytes are copied, so out does not depend on the module staying loaded. On failure out is
    // left as it was.
    out.assign(p, p + size);
    return true;
}

bool guiprim_screenpixel(int h, int v, int rgb[3])
{
    HDC screen = GetDC(nullptr);
    if (!screen)
        return false;
    COLORREF c = GetPixel(screen, h, v);
    ReleaseDC(nullptr, screen);
    // GetPixel answers CLR_INVALID for a point outside the screen's clipping area; rgb is then
    // left unwritten.
    if (c == CLR_INVALID)
        return false;
    rgb[0] = GetRValue(c);
    rgb[1] = GetGValue(c);
    rgb[2] = GetBValue(c);
    return true;
}

bool guiprim_refocus(void *) { return false; }

// Bit 0x8000 of a key state means held down. GetKeyState follows the messages this thread has
// taken from its queue, so the answer fits the event being handled.
bool guiprim_modifierkeys(bool *shift, bool *ctrl, bool *alt)
{
    *shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    *ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    *alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
    return true;
}

// The low bit is the toggle state, so this tells whether caps lock is on, not whether its key is
// held.
bool guiprim_capslock(void) { return (GetKeyState(VK_CAPITAL) & 1) != 0; }

std::string guiprim_displayunusable(void) { return {}; }
