// shellplatform.cpp - the shell's platform half on Windows: questions in the
// system's alert dialog, each program window with a Win32 menu bar copied
// from the application bar and the window procedure that brings its commands
// back to the shell, and the Windows forms of the menu layer's calls that
// the Win32 menu bodies (shell/win/sysmenu.cpp) leave to the shell.
//
// Main thread only.
#include "shell/shellplatform.h"

#include <cstring>
#include <string>
#include <vector>

#include "kro/attrargs.h"
#include "kro/jgraphics.h"
#include "kro/jwind.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "shell/jmenu.h"
#include "shell/jmenu_internal.h"
#include "shell/jwind_internal.h"
#include "shell/sysmenu.h"
#include "shell/toplevelwindow.h"
#include "shell/windowlist.h"

// Last: windows.h defines "interface", a field name of the menu layer.
#include <windows.h>

#include "platform/mainget.h"
#include "platform/win/alertdialog.h"
#include "platform/win/menubar.h"
#include "platform/win/windowproc.h"
#include "shell/win/menutext.h"
#include "shell/win/repaintpump.h"
#include "shell/win/sysmenu_win.h"

namespace {

HWND native_of(t_object *wind)
{
    return wind ? static_cast<HWND>(object_method(wind, gensym("getsyswind"))) : nullptr;
}

HWND native_of(KroTopLevelWindow &window)
{
    auto *peer = window.getPeer();
    return peer ? static_cast<HWND>(peer->getNativeHandle()) : nullptr;
}

// Questions are owned by the program window in front (null: none).
int ask(const shellhooks_alert *question)
{
    return question ? winalert_ask(question, static_cast<HWND>(main_get_frame())) : 0;
}

// Pop-ups are owned by the window they are for, else the window in front.
HWND popup_owner(void)
{
    HWND target = native_of(jmenu_gettargetwind());
    return target ? target : GetActiveWindow();
}

void process(kro_int id, void *wind) { interface_process(id, static_cast<t_object *>(wind)); }

// The update pass of the menu about to open in the window of wind; null (a
// command reaching a window without a bar): every menu. Each is updated for
// that window, as the Linux bar's menus are for the window in front before
// they open: its owner answers for the commands aimed at it, and the Window
// menu lists the open windows again.
void update_menu(HMENU menu, void *wind)
{
    t_object *front = wind ? static_cast<t_object *>(wind) : interface_gettopwindow();
    std::vector<t_sysmenu *> menus;
    for (auto &[id, m] : jmenu_state().menus)
        if (!menu || reinterpret_cast<HMENU>(m->sysmenu) == menu)
            menus.push_back(m->sysmenu);
    for (t_sysmenu *m : menus)
        interface_setmenus_forwindow(front, m);
}

kro_int has_close_button(void *wind)
{
    return object_attr_getlong(static_cast<t_object *>(wind), gensym("hasclose")) != 0;
}

kro_int item_enabled(kro_int id)
{
    t_jmenuitem *item = jmenuitem_fromid(id);
    return item ? (item->enabled ? 1 : 0) : -1;
}

// The colour menu's icons: 143 and 144 stand for the class's own colour (a
// frame only), 145 to 159 for the box colours 1 to 15. Each shows as a bar
// across the item, as on Linux: a row of 14 pixels with a bar of 8 in its
// middle. A menu gives a row of pictures a pixel above and below the
// picture, so the picture is 12 pixels high with the bar 2 pixels from its
// top and bottom.
constexpr kro_int k_first_swatch = 143, k_last_swatch = 159;
constexpr int k_swatch_width = 120, k_swatch_height = 12, k_swatch_margin = 2;

HBITMAP make_swatch(kro_int icon)
{
    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = k_swatch_width;
    bmi.bmiHeader.biHeight = -k_swatch_height;  // top-down rows
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
        return bitmap;
    const kro_int number = icon - (k_first_swatch + 1);
    t_jrgba c{0, 0, 0, 1};
    if (number > 0)
        set_jrgba_from_boxcolor_index(number, &c);
    auto bgra = [](double r, double g, double b) {
        auto byte = [](double v) { return uint32_t(v <= 0 ? 0 : v >= 1 ? 255 : v * 255 + 0.5); };
        return 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
    };
    const COLORREF menu = GetSysColor(COLOR_MENU);
    const uint32_t back = bgra(GetRValue(menu) / 255.0, GetGValue(menu) / 255.0, GetBValue(menu) / 255.0);
    const uint32_t fill = number > 0 ? bgra(c.red, c.green, c.blue) : back;
    const uint32_t frame = bgra(0.5, 0.5, 0.5);
    auto *pixel = static_cast<uint32_t *>(bits);
    for (int y = 0; y < k_swatch_height; y++)
        for (int x = 0; x < k_swatch_width; x++) {
            const bool inside = x >= 12 && x < k_swatch_width - 12 && y >= k_swatch_margin &&
                                y < k_swatch_height - k_swatch_margin;
            const bool edge = x == 12 || x == k_swatch_width - 13 || y == k_swatch_margin ||
                              y == k_swatch_height - k_swatch_margin - 1;
            pixel[y * k_swatch_width + x] = !inside ? back : edge ? frame : fill;
        }
    return bitmap;
}

// One bitmap per icon, made on first use and kept for the run.
HBITMAP swatch_bitmap(kro_int icon)
{
    static HBITMAP s_swatches[k_last_swatch - k_first_swatch + 1] = {};
    if (icon < k_first_swatch || icon > k_last_swatch)
        return nullptr;
    HBITMAP &b = s_swatches[icon - k_first_swatch];
    if (!b)
        b = make_swatch(icon);
    return b;
}

}  // namespace

void shellplatform_install(shellhooks_table *table)
{
    table->ask = ask;
    static const t_jwind_procs procs = {process, update_menu, jmenu_showcmdclue, has_close_button, item_enabled};
    jwind_setprocs(&procs);
    sysmenu_setpopupowner(popup_owner);
    sysmenu_seticonbitmaps(swatch_bitmap);
    repaintpump_start();
}

bool shellplatform_attachmenubar(KroTopLevelWindow &window, t_object *wind)
{
    HWND native = native_of(window);
    HMENU bar = native ? CreateMenu() : nullptr;
    if (!bar)
        return false;
    sysmenu_copymenu(sysmenu_appbar(), reinterpret_cast<t_sysmenu *>(bar));
    if (!SetMenu(native, bar)) {
        sysmenu_destroybar(bar);
        return false;
    }
    jwind_subclass(native, wind);
    jwind_fitnewmenubar(native);
    window.nativeMenuBar = true;
    return true;
}

void shellplatform_detachmenubar(KroTopLevelWindow &window)
{
    if (!window.nativeMenuBar)
        return;
    window.nativeMenuBar = false;
    HWND native = native_of(window);
    if (!native)
        return;
    HMENU bar = GetMenu(native);
    SetMenu(native, nullptr);
    // The bar's pop-ups belong to the menus of the application bar: detached, kept.
    sysmenu_destroybar(bar);
    jwind_unsubclass(native);
}

// The stacking order of the native windows: the nearest one that belongs to
// a window object.
bool shellplatform_zneighbour(t_object *wind, int step, t_object **found)
{
    *found = nullptr;
    HWND native = native_of(wind);
    while (native && !*found) {
        native = GetWindow(native, step < 0 ? GW_HWNDNEXT : GW_HWNDPREV);
        *found = native ? jwind_fromsyswind(native) : nullptr;
    }
    return true;
}

// The platform menu of the menu bound to "helpmenu".
kro_int sysmenu_gethelp(t_sysmenu **menu)
{
    t_object *help = jmenu_lookup(gensym("helpmenu"));
    if (!help || !jmenu_isvalid(help)) {
        if (menu)
            *menu = nullptr;
        return -1;
    }
    if (menu)
        *menu = reinterpret_cast<t_jmenu *>(help)->sysmenu;
    return 0;
}

// A mark shows as the item's check mark.
void sysmenu_setmark(t_sysmenu *menu, int16_t position, kro_int mark)
{
    if (menu && position >= 1)
        CheckMenuItem(reinterpret_cast<HMENU>(menu), UINT(position - 1),
                      MF_BYPOSITION | (mark ? MF_CHECKED : MF_UNCHECKED));
}

// The application bar exists from the menus step of start-up on.
void sysmenu_init(void) { sysmenu_appbar(); }

void jmenu_parseshortcut(const char *text, t_jshortcut *out) { jmenu_parseshortcut_win(text, out); }

namespace {

// The label of item for text: the mnemonic of its submenu's or command's
// navigation key, the accelerator text of its command's shortcut.
void item_label(const t_jmenuitem *item, const char *text, char *label)
{
    kro_int navkey = 0;
    if (item->kind == JMENUITEM_SUBMENU && item->submenu && jmenu_isvalid(item->submenu))
        navkey = reinterpret_cast<t_jmenu *>(item->submenu)->navkey;
    else if (item->command)
        navkey = item->command->navkey;
    jmenu_getlabelstring(label, navkey, text ? text : "", item->command ? &item->command->shortcut : nullptr);
}

t_sysmenu *menu_of(const t_jmenuitem *item) { return reinterpret_cast<t_jmenu *>(item->menu)->sysmenu; }

}  // namespace

void shellplatform_appenditem(t_sysmenu *menu, const t_jmenuitem *item, const char *text)
{
    char label[JMENU_LABELMAX];
    item_label(item, text, label);
    if (std::strcmp(label, "-") == 0)
        sysmenu_appendseparator(menu);
    else
        sysmenu_appendrawitem(menu, label);
}

void shellplatform_itemtext(const t_jmenuitem *item, char *text)
{
    // The native text may be longer than the caller's buffer: read whole,
    // then cut by whole characters.
    char label[JMENU_LABELMAX * 3] = "";
    sysmenu_gettext(menu_of(item), item->position, label);
    if (!*label)
        return;
    char plain[JMENU_LABELMAX];
    jmenu_label_plaintext(label, plain);
    size_t n = std::strlen(plain);
    if (n >= SYSMENU_TEXTMAX) {
        n = SYSMENU_TEXTMAX - 1;
        while (n > 0 && (static_cast<unsigned char>(plain[n]) & 0xC0) == 0x80)
            n--;
    }
    std::memcpy(text, plain, n);
    text[n] = 0;
}

void shellplatform_setitemtext(const t_jmenuitem *item, const char *text)
{
    char label[JMENU_LABELMAX];
    item_label(item, text, label);
    sysmenu_processitemtext(menu_of(item), item->position, label);
}

namespace {

// Keyboard messages meet the accelerator table before the toolkit sees them:
// one that matches a shortcut becomes the menu command of the program window
// it was typed in (whose window procedure hands it to the shell) and no key.
LRESULT CALLBACK accelerator_hook(int code, WPARAM remove, LPARAM message)
{
    auto *msg = reinterpret_cast<MSG *>(message);
    if (code == HC_ACTION && remove == PM_REMOVE && msg->message >= WM_KEYFIRST && msg->message <= WM_KEYLAST) {
        kro_int count = 0;
        HACCEL table = jmenu_accelerators(&count);
        HWND window = msg->hwnd ? GetAncestor(msg->hwnd, GA_ROOT) : nullptr;
        if (table && window && GetPropW(window, JWIND_PROPERTY) && TranslateAcceleratorW(window, table, msg))
            msg->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, remove, message);
}

}  // namespace

// The accelerator table of every item with a shortcut, and the hook that
// offers keys to it (installed once, for the main thread).
void shellplatform_menusread(void)
{
    static HHOOK s_hook = SetWindowsHookExW(WH_GETMESSAGE, accelerator_hook, nullptr, GetCurrentThreadId());
    (void)s_hook;
    std::vector<kro_int> ids;
    std::vector<t_jshortcut> shortcuts;
    for (auto &[id, item] : jmenu_state().id_items) {
        ids.push_back(id);
        shortcuts.push_back(item->shortcut);
    }
    jmenu_buildaccelerators(ids.data(), shortcuts.data(), kro_int(ids.size()));
}
