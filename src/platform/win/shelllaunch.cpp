// shelllaunch.cpp - the shell's "open" verb on the target, in UTF-16
// (ShellExecuteExW), with no dialog of its own on failure: the caller posts
// the error number. Any window the shell shows for it is owned by the window
// in front.
#include "platform/shelllaunch.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/mainget.h"
#include "platform/win/wide.h"

int sysprim_launch(const char *const *argv)
{
    if (!argv || !argv[0] || !argv[1])
        return ERROR_INVALID_PARAMETER;
    std::wstring target = utf8_to_wide(argv[1]);
    if (target.empty())
        return ERROR_NO_UNICODE_TRANSLATION;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = static_cast<HWND>(main_get_frame());
    info.lpVerb = L"open";
    info.lpFile = target.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&info))
        return 0;
    DWORD err = GetLastError();
    return err ? int(err) : ERROR_NO_ASSOCIATION;
}
