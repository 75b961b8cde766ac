// prefsfolder.cpp - the Windows preferences folders (see prefsfolder.h): the
// roaming application-data folder, the maker's folder "Borvane", and a
// folder named after the preferences followed by " Files".
#include "platform/prefsfolder.h"

#include <windows.h>

#include <shlobj.h>

#include <mutex>

#include "platform/fsprims.h"
#include "platform/win/wide.h"

// The folder is asked of the system once: each question reads the user's
// shell folders from the registry, a dozen times in a start. A failed
// question is asked again next time.
std::string prefsfolder_appdata()
{
    static std::mutex s_lock;
    static std::string s_folder;
    std::lock_guard<std::mutex> hold(s_lock);
    if (s_folder.empty()) {
        wchar_t folder[MAX_PATH];
        if (SHGetFolderPathW(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder) ==
                S_OK &&
            folder[0])
            s_folder = fsprim_plain(wide_to_utf8(folder));
    }
    return s_folder;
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
