// sysmenu.cpp - the native menu layer over Win32 menus. A t_sysmenu is an
// HMENU; items are addressed by 1-based index here and by 0-based position in
// every Win32 call. Menus made by sysmenu_new carry a record (id, title,
// reference) as their menu data; the application bar and the window bars have
// none. The application bar is the model every program window copies into its
// own bar (sysmenu_drawbar).
//
// Main thread only; no lock.
#include "shell/sysmenu.h"

#include <windows.h>

#include <cstring>
#include <set>
#include <string>

#include "kro/console.h"
#include "kro/sysmem.h"
#include "platform/win/menubar.h"
#include "platform/win/wide.h"
#include "shell/win/menutext.h"
#include "shell/win/sysmenu_win.h"

namespace {

// Zero-filled by sysmenu_new and freed by sysmenu_dispose, title before record. The title is null
// when its block could not be had, so readers test it apart from the record.
struct t_menurecord {
    int16_t id;
    char *title;  // a sysmem block
    kro_word reference;  // a pointer-sized value (the menu object of the shell)
};

// Null until sysmenu_appbar first runs, so code that uses the bar directly tests for null. Its
// pop-ups are only attached to it and are also attached to the window bars.
HMENU s_appbar = nullptr;
std::set<HMENU> s_menus;                       // made by sysmenu_new, not yet disposed
HBITMAP (*s_iconbitmap)(kro_int) = nullptr;    // the shell's icon pictures; null: none

HMENU hmenu(t_sysmenu *menu) { return reinterpret_cast<HMENU>(menu); }
// Index 1 gives position 0. Nothing is checked here: index 0 wraps round to 0xFFFFFFFF.
UINT position(int16_t index) { return UINT(index - 1); }

// Reads the whole text of an item by position ("" when it has none).
std::wstring item_text(HMENU menu, UINT pos)
{
    wchar_t text[JMENU_LABELMAX];
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    // On the way in cch is the room in characters, terminator included; on return it is the length
    // copied. At most 511 characters of a longer text come back.
    info.cch = JMENU_LABELMAX;
    if (!GetMenuItemInfoW(menu, pos, TRUE, &info))
        return std::wstring();
    return std::wstring(text, info.cch);
}

}  // namespace

KRO_EXTERN_C_BEGIN

kro_int sysmenu_getdata(t_sysmenu *menu, void **record)
{
    MENUINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = MIM_MENUDATA;
    *record = nullptr;
    if (!menu || !GetMenuInfo(hmenu(menu), &info))
        return -1;
    *record = reinterpret_cast<void *>(info.dwMenuData);
    // Success only means that the menu could be read: one without a record gives 0 with *record
    // null. Callers therefore test the pointer, which is also null after a failure.
    return 0;
}

// The copy is shallow: an item that opens a pop-up gets the same submenu handle in both menus.
// That is why bars are emptied with RemoveMenu, which detaches a pop-up, and not with DeleteMenu,
// which would destroy it for the others too. The destination is not emptied here; callers pass a
// new bar or clear it first.
void sysmenu_copymenu(t_sysmenu *source, t_sysmenu *destination)
{
    // An invalid source gives a count of -1, so nothing is copied.
    int count = GetMenuItemCount(hmenu(source));
    for (int i = 0; i < count; ++i) {
        wchar_t text[JMENU_LABELMAX];
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STRING | MIIM_DATA | MIIM_SUBMENU | MIIM_ID | MIIM_FTYPE | MIIM_STATE;
        info.dwTypeData = text;
        info.cch = JMENU_LABELMAX;
        if (!GetMenuItemInfoW(hmenu(source), UINT(i), TRUE, &info))
            continue;
        // A separator has no text, so the string is masked out and InsertMenuItemW does not read
        // the buffer.
        if (info.fType & MFT_SEPARATOR)
            info.fMask &= ~MIIM_STRING;
        InsertMenuItemW(hmenu(destination), UINT(i), TRUE, &info);
    }
}

t_sysmenu *sysmenu_new(int16_t id, const char *title)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    auto *record = static_cast<t_menurecord *>(sysmem_newptrclear(sizeof(t_menurecord)));
    // Without a record the menu is still returned: its id and reference then read as 0, and
    // sysmenu_gettitle finds no title.
    if (record) {
        const char *t = title ? title : "";
        record->id = id;
        record->title = static_cast<char *>(sysmem_newptr(kro_int(std::strlen(t) + 1)));
        if (record->title)
            std::strcpy(record->title, t);
        MENUINFO info = {};
        info.cbSize = sizeof info;
        info.fMask = MIM_MENUDATA;
        info.dwMenuData = reinterpret_cast<ULONG_PTR>(record);
        SetMenuInfo(menu, &info);
    }
    // Lets sysmenu_cmdid_seticonindex find items of this menu even when it hangs in no bar.
    s_menus.insert(menu);
    return reinterpret_cast<t_sysmenu *>(menu);
}

void sysmenu_dispose(t_sysmenu *menu)
{
    if (!menu)
        return;
    void *data = nullptr;
    // The record is reachable only through the menu's data, so it has to be fetched and freed
    // before DestroyMenu.
    if (sysmenu_getdata(menu, &data) == 0 && data) {
        auto *record = static_cast<t_menurecord *>(data);
        sysmem_freeptr(record->title);
        sysmem_freeptr(record);
    }
    s_menus.erase(hmenu(menu));
    DestroyMenu(hmenu(menu));
}

kro_int sysmenu_isvalid(t_sysmenu *menu) { return menu && IsMenu(hmenu(menu)) ? 1 : 0; }

int16_t sysmenu_getid(t_sysmenu *menu)
{
    void *data = nullptr;
    sysmenu_getdata(menu, &data);
    // 0 also stands for a menu without a record, such as the application bar.
    return data ? static_cast<t_menurecord *>(data)->id : 0;
}

// Leaves the buffer untouched when there is no title, so a caller sets it to an empty string
// first, as sysmenu_insert does.
void sysmenu_gettitle(t_sysmenu *menu, char *buffer)
{
    void *data = nullptr;
    sysmenu_getdata(menu, &data);
    if (data && static_cast<t_menurecord *>(data)->title)
        std::strcpy(buffer, static_cast<t_menurecord *>(data)->title);
}

// A menu holds a single reference: the tag is not consulted, so a call with another tag replaces
// the earlier value. On a menu without a record the call does nothing.
void sysmenu_setreference(t_sysmenu *menu, t_fourcc tag, kro_word value)
{
    void *data = nullptr;
    sysmenu_getdata(menu, &data);
    if (data)
        static_cast<t_menurecord *>(data)->reference = value;
}

kro_word sysmenu_getreference(t_sysmenu *menu, t_fourcc tag)
{
    void *data = nullptr;
    sysmenu_getdata(menu, &data);
    return data ? static_cast<t_menurecord *>(data)->reference : 0;
}

void sysmenu_appendseparator(t_sysmenu *menu) { AppendMenuW(hmenu(menu), MF_SEPARATOR, 0, nullptr); }

// The text goes to Windows as it is: "&" marks a mnemonic and a tab starts the accelerator column.
// The item gets command id 0 until sysmenu_cmdid_set gives it another.
void sysmenu_appendrawitem(t_sysmenu *menu, const char *text)
{
    std::wstring wide = utf8_to_wide(text);
    // Nothing out of a non-empty text counts as a failed conversion and adds no item; an empty
    // text still adds one.
    if (text && *text && wide.empty())
        return;
    AppendMenuW(hmenu(menu), MF_STRING, 0, wide.c_str());
}

void sysmenu_appenditem(t_sysmenu *menu, const char *text)
{
    size_t n = text ? std::strlen(text) : 0;
    // A slash just before the last character sends the text through raw, with "&" left as a
    // mnemonic, unless it starts with a digit. "Save/S" is raw (length 6, slash at 4), while "1/2"
    // is taken as plain text.
    if (n >= 2 && text[n - 2] == '/' && !(text[0] >= '0' && text[0] <= '9')) {
        sysmenu_appendrawitem(menu, text);
        return;
    }
    // The item has to exist before its text can be set by index, so it is appended with a
    // placeholder. Being last, its index equals the item count.
    if (!AppendMenuW(hmenu(menu), MF_STRING, 0, L"C"))
        return;
    sysmenu_settext(menu, int16_t(sysmenu_itemcount(menu)), text);
}

// For text to be shown literally: "Fish & Chips" becomes "Fish && Chips", which Windows draws with
// one "&". Finished labels go to sysmenu_processitemtext instead.
void sysmenu_settext(t_sysmenu *menu, int16_t index, const char *text)
{
    char doubled[JMENU_LABELMAX];
    sysmenu_doubleamps(text, doubled);
    sysmenu_processitemtext(menu, index, doubled);
}

void sysmenu_processitemtext(t_sysmenu *menu, int16_t index, const char *text)
{
    std::wstring wide = utf8_to_wide(text);
    if (text && *text && wide.empty())
        return;
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    // Only the string is replaced; the item's id, state and submenu stay.
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t *>(wide.c_str());
    if (!SetMenuItemInfoW(hmenu(menu), position(index), TRUE, &info))
        kro_error("sysmenu_processitemtext: error %d from SetMenuItemInfo", int(GetLastError()));
}

void sysmenu_setrawtext(t_sysmenu *menu, int16_t index, const char *text) { sysmenu_processitemtext(menu, index, text); }

// The buffer's size is not passed in, and an item without text leaves the buffer untouched. At
// most 511 UTF-16 units are read, each giving at most 3 bytes of UTF-8, so 1533 bytes and a
// terminator are enough; shellplatform_itemtext provides 1536.
void sysmenu_gettext(t_sysmenu *menu, int16_t index, char *buffer)
{
    std::wstring text = item_text(hmenu(menu), position(index));
    if (text.empty())
        return;
    std::string utf8 = wide_to_utf8(text);
    std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
}

uint16_t sysmenu_itemcount(t_sysmenu *menu)
{
    int count = menu ? GetMenuItemCount(hmenu(menu)) : 0;
    // GetMenuItemCount gives -1 for an invalid menu, which counts as empty here.
    return count > 0 ? uint16_t(count) : 0;
}

void sysmenu_setitem(t_sysmenu *menu, int16_t index, kro_int enable)
{
    EnableMenuItem(hmenu(menu), position(index), MF_BYPOSITION | (enable ? MF_ENABLED : MF_GRAYED));
}

kro_int sysmenu_getitem(t_sysmenu *menu, int16_t index)
{
    UINT state = GetMenuState(hmenu(menu), position(index), MF_BYPOSITION);
    return state != UINT(-1) && !(state & (MF_GRAYED | MF_DISABLED)) ? 1 : 0;
}

void sysmenu_checkitem(t_sysmenu *menu, int16_t index, kro_int check)
{
    CheckMenuItem(hmenu(menu), position(index), MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
}

kro_int sysmenu_getcheck(t_sysmenu *menu, int16_t index, kro_int *out)
{
    UINT state = GetMenuState(hmenu(menu), position(index), MF_BYPOSITION);
    // A missing item reads as -1, which has the MF_CHECKED bit set too, so it must be ruled out
    // before the flag is tested.
    const kro_int checked = state != UINT(-1) && (state & MF_CHECKED) ? 1 : 0;
    if (out)
        *out = checked;
    return checked;
}

// RemoveMenu leaves the item's submenu alive, as that is a t_sysmenu with its own sysmenu_dispose.
// Later items move up by one index.
void sysmenu_deleteitem(t_sysmenu *menu, int16_t index) { RemoveMenu(hmenu(menu), position(index), MF_BYPOSITION); }

void sysmenu_deleteallitems(t_sysmenu *menu)
{
    // Position 0 is removed each time because the rest move up; the break keeps a failing removal
    // from looping for ever.
    while (GetMenuItemCount(hmenu(menu)) > 0)
        if (!RemoveMenu(hmenu(menu), 0, MF_BYPOSITION))
            break;
}

void sysmenu_assignsubmenu(t_sysmenu *menu, int16_t index, t_sysmenu *submenu)
{
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_SUBMENU;
    info.hSubMenu = hmenu(submenu);
    SetMenuItemInfoW(hmenu(menu), position(index), TRUE, &info);
}

void sysmenu_cmdid_set(t_sysmenu *menu, int16_t index, uint32_t id)
{
    // Windows passes a menu command's id in the low 16 bits of WM_COMMAND's wParam, so 0xFFFF is
    // the largest that survives the trip.
    if (id > 0xFFFF) {
        kro_error("sysmenu_cmdid_set: id out of range");
        return;
    }
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID;
    info.wID = id;
    SetMenuItemInfoW(hmenu(menu), position(index), TRUE, &info);
}

uint32_t sysmenu_cmdid_get(t_sysmenu *menu, int16_t index)
{
    UINT id = GetMenuItemID(hmenu(menu), int(position(index)));
    // GetMenuItemID gives -1 for a missing item and for one that opens a submenu; both come back
    // as 0, the same as an item whose id was never set.
    return id == UINT(-1) ? 0 : id;
}

void sysmenu_copyitems(t_sysmenu *source, int16_t first, int16_t count, t_sysmenu *dest, int16_t after)
{
    int last = sysmenu_itemcount(source);
    if (first < 1 || first > last)
        return;
    // Cuts the run at the end of the source: with 5 items, first 4 and count 10, 13 is past 5 and
    // count becomes 2.
    if (first + count - 1 > last)
        count = int16_t(last - first + 1);
    for (int16_t i = 0; i < count; ++i) {
        std::string text = wide_to_utf8(item_text(hmenu(source), position(int16_t(first + i))));
        // The 1-based index of the item to insert after is also the 0-based position just behind
        // it: after 2 puts the first copy at position 2, index 3. An after of 0 inserts at the
        // front.
        UINT at = UINT(after + i);
        if (!InsertMenuW(hmenu(dest), at, MF_BYPOSITION | MF_STRING, 0, L"C"))
            continue;
        sysmenu_settext(dest, int16_t(at + 1), text.c_str());
    }
}

t_sysmenu *sysmenu_appbar(void)
{
    // Made on first use; if CreateMenu fails, the next call tries again.
    if (!s_appbar)
        s_appbar = CreateMenu();
    return reinterpret_cast<t_sysmenu *>(s_appbar);
}

void sysmenu_insert(t_sysmenu *menu, int16_t before)
{
    if (before < 0 || !s_appbar)
        return;
    char title[JMENU_LABELMAX] = "";
    sysmenu_gettitle(menu, title);
    std::wstring wide = utf8_to_wide(title);
    // 0 appends at the right end. A positive value is no position but a command id (MF_BYCOMMAND):
    // the menu goes in front of the item that has it.
    if (before == 0)
        InsertMenuW(s_appbar, UINT(GetMenuItemCount(s_appbar)), MF_BYPOSITION | MF_POPUP,
                    reinterpret_cast<UINT_PTR>(menu), wide.c_str());
    else
        InsertMenuW(s_appbar, UINT(before), MF_BYCOMMAND | MF_POPUP, reinterpret_cast<UINT_PTR>(menu), wide.c_str());
    // Window bars are copies, so a change to the application bar shows only once they are filled
    // again.
    sysmenu_drawbar();
}

void sysmenu_deletemh(t_sysmenu *menu)
{
    void *data = nullptr;
    sysmenu_getdata(menu, &data);
}

void sysmenu_clearbar(void)
{
    if (s_appbar)
        for (int i = GetMenuItemCount(s_appbar) - 1; i >= 0; --i)
            RemoveMenu(s_appbar, UINT(i), MF_BYPOSITION);
    sysmenu_drawbar();
}

void *sysmenu_getbar(void) { return s_appbar; }

// Takes over the items of bar, not the handle, so bar stays the caller's. It must be a different
// menu from the application bar, which is emptied before the copy.
void sysmenu_setbar(void *bar)
{
    if (!s_appbar || !bar)
        return;
    for (int i = GetMenuItemCount(s_appbar) - 1; i >= 0; --i)
        RemoveMenu(s_appbar, UINT(i), MF_BYPOSITION);
    sysmenu_copymenu(static_cast<t_sysmenu *>(bar), reinterpret_cast<t_sysmenu *>(s_appbar));
    sysmenu_drawbar();
}

void sysmenu_destroybar(void *bar)
{
    if (!bar)
        return;
    HMENU menu = static_cast<HMENU>(bar);
    // DestroyMenu also destroys the pop-ups still attached, so they are detached first.
    for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i)
        RemoveMenu(menu, UINT(i), MF_BYPOSITION);
    DestroyMenu(menu);
}

void sysmenu_drawbar(void)
{
    if (!s_appbar)
        return;
    for (HWND window : jwind_menubarwindows()) {
        HMENU bar = GetMenu(window);
        if (!bar)
            continue;
        // The window keeps its own bar handle; only the items are replaced, and the shared pop-ups
        // survive the removal.
        for (int i = GetMenuItemCount(bar) - 1; i >= 0; --i)
            RemoveMenu(bar, UINT(i), MF_BYPOSITION);
        sysmenu_copymenu(reinterpret_cast<t_sysmenu *>(s_appbar), reinterpret_cast<t_sysmenu *>(bar));
        RECT r;
        GetWindowRect(window, &r);
        jwind_fitmenubar(window, r.right - r.left, r.bottom - r.top);
        // Windows does not redraw a bar by itself when its items change.
        DrawMenuBar(window);
    }
}

t_sysmenu *sysmenu_menufromid(int16_t id)
{
    kro_error("sysmenu_menufromid: not implemented on windows yet");
    return nullptr;
}

kro_int sysmenu_popup(t_sysmenu *menu, kro_int top, kro_int left, kro_int index)
{
    kro_error("sysmenu_popup: not supported on windows");
    return 0;
}

void sysmenu_delete(int16_t id) {}
void sysmenu_insertsubmenu(t_sysmenu *menu) {}
void sysmenu_setfont(t_sysmenu *menu, int16_t *font, int16_t *size) {}
void sysmenu_setshortcut(t_sysmenu *menu, int16_t index, kro_int kind, kro_int key, kro_int modifiers,
                         kro_int reserved, kro_int glyph)
{
}
// Shortcuts show in the item's label and act through the accelerator table.
void sysmenu_setcmd(t_sysmenu *menu, int16_t index, kro_int key) {}
// An item with an icon shows the shell's picture of it in place of its text
// (the colour list's items have none): looked for by command id in every menu
// made here and its pop-ups. Without a picture the item stays as it is.
void sysmenu_cmdid_seticonindex(uint32_t id, kro_int icon)
{
    HBITMAP bitmap = s_iconbitmap && id <= 0xFFFF ? s_iconbitmap(icon) : nullptr;
    if (!bitmap)
        return;
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    // Setting the string to null along with the bitmap clears the text, leaving just the picture.
    info.fMask = MIIM_BITMAP | MIIM_STRING;
    info.hbmpItem = bitmap;
    info.dwTypeData = nullptr;
    // With FALSE the item is looked up by command id. The search ends at the first menu that has
    // it, so the same id in a second menu keeps its look.
    for (HMENU menu : s_menus)
        if (SetMenuItemInfoW(menu, UINT(id), FALSE, &info))
            return;
}

void sysmenu_seticonbitmaps(HBITMAP (*bitmap)(kro_int icon)) { s_iconbitmap = bitmap; }

// Items by command id are looked for in the application bar and its menus
// (Win32 searches the pop-ups too); an id not there changes nothing.
void sysmenu_cmdid_check(uint32_t id, kro_int state)
{
    // The window bars share these pop-ups, so a change to an item inside one shows in every window
    // without sysmenu_drawbar.
    if (s_appbar && id <= 0xFFFF)
        CheckMenuItem(s_appbar, UINT(id), MF_BYCOMMAND | (state ? MF_CHECKED : MF_UNCHECKED));
}

kro_int sysmenu_cmdid_getcheck(uint32_t id)
{
    if (!s_appbar || id > 0xFFFF)
        return 0;
    UINT state = GetMenuState(s_appbar, UINT(id), MF_BYCOMMAND);
    return state != UINT(-1) && (state & MF_CHECKED) ? 1 : 0;
}

void sysmenu_cmdid_settext(uint32_t id, const char *text)
{
    if (!s_appbar || id > 0xFFFF || !text)
        return;
    char doubled[JMENU_LABELMAX];
    sysmenu_doubleamps(text, doubled);
    std::wstring wide = utf8_to_wide(doubled);
    if (*doubled && wide.empty())
        return;
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t *>(wide.c_str());
    SetMenuItemInfoW(s_appbar, UINT(id), FALSE, &info);
}

KRO_EXTERN_C_END

//==============================================================================
// The modal pop-up

namespace {

HWND (*s_popupowner)(void) = nullptr;  // the shell's owner of pop-ups
bool s_altreleased = false;            // Alt came up since the pop-up opened
// Set only while a pop-up opened with Alt down is running; null otherwise.
HHOOK s_popuphook = nullptr;

// While the menu runs, swallows the Alt key-downs that come before the first
// key-up, so that Alt held from the click does not close the menu.
LRESULT CALLBACK sysmenu_popuphook(int code, WPARAM wparam, LPARAM lparam)
{
    if (code == MSGF_MENU) {
        const MSG *m = reinterpret_cast<const MSG *>(lparam);
        // The release of any key that arrives as WM_SYSKEYUP ends the swallowing, not just Alt's.
        // Until then the repeated key-downs of a held Alt are dropped; afterwards a fresh press of
        // Alt reaches the menu as usual.
        if (m->message == WM_SYSKEYUP)
            s_altreleased = true;
        else if (m->message == WM_SYSKEYDOWN && m->wParam == VK_MENU && !s_altreleased)
            return 1;
    }
    return CallNextHookEx(s_popuphook, code, wparam, lparam);
}

}  // namespace

KRO_EXTERN_C_BEGIN

void sysmenu_setpopupowner(HWND (*owner)(void)) { s_popupowner = owner; }

uint32_t sysmenu_cmdid_popup(t_sysmenu *menu, kro_int top, kro_int left, kro_int index)
{
    // The high bit tells whether Alt is down at this moment.
    const bool alt = (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
    HWND owner = s_popupowner ? s_popupowner() : nullptr;
    if (!owner)
        owner = GetForegroundWindow();
    if (alt) {
        // The flag still holds what the previous pop-up left in it, so it is cleared before the
        // hook can run.
        s_altreleased = false;
        s_popuphook = SetWindowsHookExW(WH_MSGFILTER, sysmenu_popuphook, nullptr, GetCurrentThreadId());
    }
    // Blocks in the menu's own message loop until it closes. TPM_RETURNCMD hands back the chosen
    // id instead of sending WM_COMMAND; 0 means nothing was chosen or the call failed. Windows
    // takes x before y, hence left before top.
    BOOL chosen = TrackPopupMenu(hmenu(menu), TPM_RETURNCMD, int(left), int(top), 0, owner, nullptr);
    // Tests the hook and not alt, since installing it may have failed.
    if (s_popuphook) {
        UnhookWindowsHookEx(s_popuphook);
        s_popuphook = nullptr;
    }
    return chosen > 0 ? uint32_t(chosen) : 0;
}

KRO_EXTERN_C_END
