// filedialog.cpp - GetOpenFileNameW, GetSaveFileNameW with the extension
// hook, and SHBrowseForFolderW.
#include "platform/win/filedialog.h"

#include <commdlg.h>
#include <shlobj.h>

#include <vector>

#include "kro/console.h"
#include "platform/win/filterlist.h"

namespace {

// What the save dialog's hook needs while the dialog runs.
struct SaveHook {
    // Both pointers borrow the arguments of filedialog_save_run, so they are valid only until that
    // call returns.
    const std::wstring *filters;
    const std::wstring *defext;
};

// Non-null only while GetSaveFileNameW runs. The hook has no user data of its own here, so it
// finds the lists through this pointer and ignores messages while it is null.
const SaveHook *s_save = nullptr;

// Asks the dialog for its full current path, lets filterlist_typechanged work out the new name for
// the 1-based filter index, and writes that name back into the dialog.
void saveasdialog_typechanged(HWND dialog, int index)
{
    wchar_t path[1024] = L"";
    SendMessageW(dialog, CDM_GETFILEPATH, 1024, reinterpret_cast<LPARAM>(path));
    std::wstring name = filterlist_typechanged(path, *s_save->filters, index, *s_save->defext);
    // An empty result means the name already suits the picked type or no extension can be derived,
    // so the field is left as the user typed it.
    if (name.empty())
        return;
    // The name field is edt1; dialogs that show it as the combo box cmb13
    // take the text there.
    const int field = GetDlgItem(dialog, 1152 /* edt1 */) ? 1152 : 1148 /* cmb13 */;
    SendMessageW(dialog, CDM_SETCONTROLTEXT, WPARAM(field), reinterpret_cast<LPARAM>(name.c_str()));
}

UINT_PTR CALLBACK saveasdialog_hookproc(HWND hook, UINT message, WPARAM, LPARAM lparam)
{
    // Returning 0 passes the message on to the dialog's default handling.
    if (message != WM_NOTIFY || !s_save)
        return 0;
    const auto *notify = reinterpret_cast<const OFNOTIFYW *>(lparam);
    if (notify->hdr.code != CDN_TYPECHANGE)
        return 0;
    // For an Explorer-style dialog the hook gets a child window. The name field and the CDM_
    // messages belong to its parent.
    saveasdialog_typechanged(GetParent(hook), int(notify->lpOFN->nFilterIndex));
    return 1;
}

}  // namespace

kro_int filedialog_open_run(HWND owner, const std::wstring &filters, int index, const std::wstring &folder,
                            const std::wstring &title, std::wstring *path)
{
    // The sizes count the terminating zero. An all-zero file buffer also means that the dialog
    // starts without a suggested name.
    std::vector<wchar_t> file(512, L'\0'), filetitle(512, L'\0');
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filters.c_str();
    ofn.nFilterIndex = DWORD(index);
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = 512;
    ofn.lpstrFileTitle = filetitle.data();
    ofn.nMaxFileTitle = 512;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (GetOpenFileNameW(&ofn)) {
        *path = file.data();
        return 0;
    }
    // Zero here means that the user cancelled, so only a real failure is posted. Both cases return
    // 1 and leave the path untouched.
    if (CommDlgExtendedError())
        post("Error in file open dialog!\n");
    return 1;
}

kro_int filedialog_save_run(HWND owner, const std::wstring &filters, int index, const std::wstring &name,
                            const std::wstring &folder, const std::wstring &title, const std::wstring &defext,
                            std::wstring *path, int *chosenindex)
{
    std::vector<wchar_t> file(512, L'\0'), filetitle(512, L'\0');
    // wstring::copy writes no terminator. Stopping at 511 characters leaves the last of the 512
    // zeros in place to end the name.
    name.copy(file.data(), 511);
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filters.c_str();
    ofn.nFilterIndex = DWORD(index);
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = 512;
    ofn.lpstrFileTitle = filetitle.data();
    ofn.nMaxFileTitle = 512;
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = defext.empty() ? nullptr : defext.c_str();
    // OFN_EXPLORER must accompany the hook: without it a hooked dialog takes the old style, which
    // does not send the CDN_TYPECHANGE notification that the hook waits for.
    ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_OVERWRITEPROMPT;
    ofn.lpfnHook = saveasdialog_hookproc;
    // The record lives on the stack. That is enough because the dialog is modal, and s_save is
    // cleared before the record goes out of scope.
    SaveHook hook = {&filters, &defext};
    s_save = &hook;
    BOOL chosen = GetSaveFileNameW(&ofn);
    s_save = nullptr;
    if (chosen) {
        *path = file.data();
        if (chosenindex)
            *chosenindex = int(ofn.nFilterIndex);
        return 0;
    }
    if (CommDlgExtendedError())
        post("Error in save dialog!\n");
    return 1;
}

kro_int filedialog_folder_run(HWND owner, std::wstring *path)
{
    BROWSEINFOW info = {};
    info.hwndOwner = owner;
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (!chosen)
        return -1;
    wchar_t folder[MAX_PATH] = L"";
    BOOL ok = SHGetPathFromIDListW(chosen, folder);
    // The browser allocates the item list and the caller must free it. The path has been copied
    // out by now, so it is freed before the result is checked, on success and failure alike.
    CoTaskMemFree(chosen);
    if (!ok)
        return -1;
    *path = folder;
    return 0;
}
