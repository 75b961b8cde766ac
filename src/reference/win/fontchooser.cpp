// fontchooser.cpp - the font panel's platform bodies on Windows (see
// fontchooser.h); they replace the "Fonts" window of reference/fontpanelwindow.cpp.
#include "reference/win/fontchooser.h"

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/commonsyms.h"
#include "kro/fontpanel.h"
#include "kro/jwind.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "platform/eventpump.h"

#include <windows.h>

#include "platform/win/fontdialog.h"
#include "shell/win/menutext.h"
#include "shell/jwind_internal.h"
#include "reference/fontpanel_internal.h"

namespace {

void *(*s_eventwindow)(void) = nullptr;  // installed by the application's event pump; main thread

t_symbol *sym(const char *s) { return gensym(s); }
t_object *kro() { return _common_symbols->s_kro->s_thing; }

t_fontdialog_font targetfont(void *)
{
    t_fontdialog_font font;
    t_symbol *name = nullptr;
    kro_int face = 0, differ = 0;
    double size = 0;
    if (fontpanel_gettargetfontinfo(fontpanel_getinstance(), &name, &face, &size, nullptr, &differ) != 0)
        return font;
    font.name = name ? name->s_name : "";
    font.face = long(face);
    font.size = size;
    font.differ = int(differ);
    return font;
}

std::string getname(void *)
{
    t_symbol *s = kro() ? object_attr_getsym(kro(), sym("fontpanelfontname")) : nullptr;
    return s ? s->s_name : "";
}

double getsize(void *) { return kro() ? object_attr_getfloat(kro(), sym("fontpanelfontsize")) : 0; }
long getface(void *) { return kro() ? long(object_attr_getchar(kro(), sym("fontpanelfontface"))) : 0; }

void setname(void *, const char *name)
{
    if (kro())
        object_attr_setsym(kro(), sym("fontpanelfontname"), sym(name));
}

void setsize(void *, double size)
{
    if (kro())
        object_attr_setfloat(kro(), sym("fontpanelfontsize"), size);
}

void setface(void *, long face)
{
    if (kro())
        object_attr_setchar(kro(), sym("fontpanelfontface"), char(face));
}

const t_fontdialog_panel s_panel = {nullptr, targetfont, getname, getsize, getface, setname, setsize, setface};

// The native window of the window that keyboard commands address: the "kro"
// object's "activewindow", else the front program window.
HWND keywindow()
{
    t_object *wind = kro() ? object_attr_getobj(kro(), _common_symbols->s_activewindow) : nullptr;
    if (!wind)
        wind = jwind_gettopwindow();
    return wind ? static_cast<HWND>(object_method(wind, _common_symbols->s_getsyswind)) : nullptr;
}

// Menu shortcuts typed while the dialog has the keyboard: offered to the
// program's accelerator table as if the key had gone to the key window; a
// translated key is consumed.
LRESULT CALLBACK fontpanel_keyhook(int code, WPARAM w, LPARAM l)
{
    kro_int count = 0;
    HACCEL table = code >= 0 ? jmenu_accelerators(&count) : nullptr;
    auto *msg = reinterpret_cast<MSG *>(l);
    if (table && msg) {
        HWND own = msg->hwnd;
        HWND target = keywindow();
        if (target) {
            msg->hwnd = target;
            if (TranslateAcceleratorA(target, table, msg))
                return 1;
            msg->hwnd = own;
        }
    }
    return CallNextHookEx(nullptr, code, w, l);
}

}  // namespace

void fontchooser_seteventwindow(void *(*eventwindow)(void)) { s_eventwindow = eventwindow; }

void fontchooser_run(void)
{
    if (fontdialog_window())
        return;
    HHOOK hook = SetWindowsHookExW(WH_MSGFILTER, fontpanel_keyhook, nullptr, GetCurrentThreadId());
    fontpanel_choosefont(&s_panel);
    if (hook)
        UnhookWindowsHookEx(hook);
}

// The platform bodies of the font panel (kro/fontpanel.h).

void fontpanelwindow_makevisible(t_fontpanel *, kro_int show)
{
    HWND dialog = fontdialog_window();
    if (!show) {
        if (dialog)
            PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    if (dialog)
        SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    else if (HWND events = s_eventwindow ? static_cast<HWND>(s_eventwindow()) : nullptr)
        PostMessageW(events, k_eventpump_choosefont, 0, 0);
}

void fontpanelwindow_update(t_fontpanel *) { fontpanel_platform_update(&s_panel); }

kro_int fontpanelwindow_isvisible(void) { return fontdialog_window() ? 1 : 0; }
