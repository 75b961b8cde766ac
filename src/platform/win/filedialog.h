// filedialog.h - the common file dialogs and the folder browser on Windows,
// run over UTF-16 paths: the path layer turns them into path ids around
// these calls. Owned by the main frame window; modal; main thread only.
#pragma once

#include <windows.h>

#include <string>

#include "kro/kro_types.h"

// The open dialog with a filter list (filterlist.h) and 1-based index, a
// first folder and a title (either may be empty). 0 and the chosen path, or
// 1 when cancelled ("Error in file open dialog!" posted when it failed).
kro_int filedialog_open_run(HWND owner, const std::wstring &filters, int index, const std::wstring &folder,
                            const std::wstring &title, std::wstring *path);
// The save dialog: the name (cut to 511 characters), the default extension
// (no dot; may be empty); picking another type swaps the name's extension.
// 0 with the chosen path and filter index, or 1 when cancelled ("Error in save
// dialog!" posted when it failed).
kro_int filedialog_save_run(HWND owner, const std::wstring &filters, int index, const std::wstring &name,
                            const std::wstring &folder, const std::wstring &title, const std::wstring &defext,
                            std::wstring *path, int *chosenindex);
// The folder browser (file-system folders only): 0 and the folder, -1 when
// cancelled.
kro_int filedialog_folder_run(HWND owner, std::wstring *path);
