// prefsfolder.cpp - the Windows preferences folders (see prefsfolder.h): the
// roaming application-data folder, the maker's folder "Borvane", and a
// folder named after the preferences followed by " Files".
#include "platform/prefsfolder.h"

#include <windows.h>

#include <shlobj.h>

#include "platform/fsprims.h"
#include "platform/win/wide.h"

std::string prefsfolder_appdata()
{
    wchar_t folder[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK ||
        !folder[0])
        return {};
    return fsprim_plain(wide_to_utf8(folder));
}

const char *prefsfolder_maker() { return "Borvane"; }

std::string prefsfolder_name(const char *name)
{
    std::string folder = name ? name : "";
    if (folder.empty()) {
        wchar_t text[512];
        int n = LoadStringW(GetModuleHandleW(nullptr), 3001, text, 512);
        if (n > 0)
            folder = wide_to_utf8(std::wstring(text, n));
    }
    if (folder.empty())
        folder = "Kro 5 Preferences";
    return folder + " Files";
}
