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
#include "kro/jwind.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "shell/jmenu.h"
#include "shell/jmenu_internal.h"
#include "shell/jwind_internal.h"
#include "shell/sysmenu.h"
#include "shell/toplevelwindow.h"

// Last: windows.h defines "interface", a field name of the menu layer.
#include <windows.h>

#include "platform/mainget.h"
#include "platform/win/alertdialog.h"
#include "platform/win/menubar.h"
#include "platform/win/windowproc.h"
#include "shell/win/menutext.h"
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

// The update pass of the menu about to open; null (a command reaching a
// window without a bar): every menu.
void update_menu(HMENU menu)
{
    for (auto &[id, m] : jmenu_state().menus)
        if (!menu || reinterpret_cast<HMENU>(m->sysmenu) == menu)
            jmenu_update(reinterpret_cast<t_object *>(m), nullptr);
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

}  // namespace

void shellplatform_install(shellhooks_table *table)
{
    table->ask = ask;
    static const t_jwind_procs procs = {process, update_menu, jmenu_showcmdclue, has_close_button, item_enabled};
    jwind_setprocs(&procs);
    sysmenu_setpopupowner(popup_owner);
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
    RECT r;
    if (GetWindowRect(native, &r))
        jwind_fitmenubar(native, r.right - r.left, r.bottom - r.top);
    DrawMenuBar(native);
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
