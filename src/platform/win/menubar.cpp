// menubar.cpp - program windows' Win32 menu bars kept on one line.
#include "platform/win/menubar.h"

#include <cwchar>

namespace {

// Keeps a window's menu bar on one row by moving items between the bar and an overflow submenu at
// its end. jwind_fitnewmenubar first asks jwind_menubaronerow about the present layout and only
// then calls jwind_fitmenubar, which measures, pushes or pops one item and measures again. The
// state lives in the menus themselves: the overflow is recognised by its title and place, so it
// must stay the last item.
BOOL CALLBACK collect(HWND window, LPARAM list)
{
    if (GetPropW(window, JWIND_PROPERTY))
        reinterpret_cast<std::vector<HWND> *>(list)->push_back(window);
    return TRUE;
}

// Text (up to 512 units) and submenu of a menu's item by position.
bool read_item(HMENU menu, UINT pos, wchar_t *text, HMENU *submenu)
{
    // text must have room for 512 units. It is emptied first, so an item without a string reads as
    // an empty text.
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = 512;
    text[0] = 0;
    if (!GetMenuItemInfoW(menu, pos, TRUE, &info))
        return false;
    *submenu = info.hSubMenu;
    return true;
}

bool insert_item(HMENU menu, UINT pos, wchar_t *text, HMENU submenu)
{
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.hSubMenu = submenu;
    return InsertMenuItemW(menu, pos, TRUE, &info) != 0;
}

}  // namespace

std::vector<HWND> jwind_menubarwindows()
{
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), collect, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

HMENU jwind_getoverflowmenu(HMENU bar)
{
    int count = bar ? GetMenuItemCount(bar) : 0;
    if (count <= 0)
        return nullptr;
    wchar_t text[512];
    HMENU submenu = nullptr;
    if (!read_item(bar, UINT(count - 1), text, &submenu) || !submenu)
        return nullptr;
    return std::wcscmp(text, L">>") == 0 ? submenu : nullptr;
}

kro_int jwind_menuoverflow_push(HWND window)
{
    HMENU bar = GetMenu(window);
    if (!bar)
        return 0;
    HMENU overflow = jwind_getoverflowmenu(bar);
    if (!overflow) {
        overflow = CreatePopupMenu();
        wchar_t title[] = L">>";
        // Once inserted, the popup belongs to the bar and goes with it; only when the insertion
        // fails must it be destroyed here.
        if (!overflow || !insert_item(bar, UINT(GetMenuItemCount(bar)), title, overflow)) {
            if (overflow)
                DestroyMenu(overflow);
            return 0;
        }
    }
    int count = GetMenuItemCount(bar);
    if (count < 2)
        return 0;
    wchar_t text[512];
    HMENU submenu = nullptr;
    if (!read_item(bar, UINT(count - 2), text, &submenu))
        return 0;
    // Goes in at the top to keep the order: from File, Edit, View, >> the item at 4 - 2 = 2, View,
    // moves above those pushed earlier.
    insert_item(overflow, 0, text, submenu);
    // RemoveMenu, unlike DeleteMenu, leaves the submenu alive, which the overflow now holds.
    RemoveMenu(bar, UINT(count - 2), MF_BYPOSITION);
    return 1;
}

kro_int jwind_menuoverflow_pop(HWND window)
{
    HMENU bar = GetMenu(window);
    HMENU overflow = bar ? jwind_getoverflowmenu(bar) : nullptr;
    if (!overflow || GetMenuItemCount(overflow) <= 0)
        return 0;
    wchar_t text[512];
    HMENU submenu = nullptr;
    if (!read_item(overflow, 0, text, &submenu))
        return 0;
    BOOL removed = RemoveMenu(overflow, 0, MF_BYPOSITION);
    // Position count - 1 is that of ">>", so the item lands just before it: with File, Edit, >> it
    // goes in at 2.
    insert_item(bar, UINT(GetMenuItemCount(bar) - 1), text, submenu);
    if (GetMenuItemCount(overflow) == 0) {
        RemoveMenu(bar, UINT(GetMenuItemCount(bar) - 1), MF_BYPOSITION);
        // RemoveMenu only detaches the empty popup, so it has to be destroyed separately.
        DestroyMenu(overflow);
    }
    return removed;
}

kro_int jwind_fitmenubar(HWND window, kro_int width, kro_int height)
{
    if (!GetMenu(window))
        return 0;
    kro_int moved = 0;
    // Each round moves at most one item; the bound ends the loop even if the measurements never
    // settle.
    for (int guard = 0; guard < 256; ++guard) {
        RECT client = {0, 0, LONG(width), LONG(height)};
        SendMessageW(window, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&client));
        DWORD style = DWORD(GetWindowLongW(window, GWL_STYLE));
        DWORD exstyle = DWORD(GetWindowLongW(window, GWL_EXSTYLE));
        // WM_NCCALCSIZE takes off the bar as it really wraps, while AdjustWindowRectEx adds back
        // just one row. One row leaves top at 0; a second row of 20 pixels leaves 20, which means
        // the bar wraps.
        AdjustWindowRectEx(&client, style, TRUE, exstyle);
        if (client.top > 0) {
            if (!jwind_menuoverflow_push(window))
                return moved;
            moved = 1;
        } else {
            // After a push a bar that fits is finished; popping again would move the same item
            // back and forth. When pops go one item too far, the next round pushes it back and the
            // answer is 1.
            if (moved == 1 || !jwind_menuoverflow_pop(window))
                return moved;
            moved = -1;
        }
    }
    return moved;
}

kro_int jwind_menubaronerow(HWND window)
{
    HMENU bar = GetMenu(window);
    int count = bar ? GetMenuItemCount(bar) : 0;
    RECT first;
    if (count <= 0 || !GetMenuItemRect(window, bar, 0, &first) || IsRectEmpty(&first))
        return 0;
    for (int i = 1; i < count; ++i) {
        RECT item;
        // Items on one row share the same top edge, so a single different top means that the bar
        // wraps.
        if (!GetMenuItemRect(window, bar, UINT(i), &item) || IsRectEmpty(&item) || item.top != first.top)
            return 0;
    }
    return 1;
}

void jwind_fitnewmenubar(HWND window)
{
    // Measuring lays the bar out once more (under wine each layout makes the
    // menu fonts again): the layout SetMenu made answers first.
    if (jwind_menubaronerow(window))
        return;
    RECT r;
    // Moving items does not repaint the bar, so it is drawn again, but only when something moved.
    if (GetWindowRect(window, &r) && jwind_fitmenubar(window, r.right - r.left, r.bottom - r.top))
        DrawMenuBar(window);
}
