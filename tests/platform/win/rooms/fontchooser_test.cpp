// fontchooser_test.cpp - the font panel on Windows as the program runs it:
// showing the panel posts to the application's event window, whose message
// runs the system's font dialog for the panel's targets; what is chosen in
// the dialog reaches the "kro" object's font attributes and the targets, and
// hiding the panel closes the dialog.
#include <gtest/gtest.h>

#include <windows.h>

#include <commdlg.h>

#include <cstddef>
#include <string>

#include "app/application.h"
#include "app/win/eventwindow.h"
#include "dialog_helper.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/fontpanel.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/textprefs.h"
#include "kro/tick.h"
#include "platform/win/fontdialog.h"
#include "shell/win/menutext.h"
#include "reference/fontpanel_internal.h"
#include "kernel/textprefs_internal.h"
#include "kernel/tick_internal.h"

namespace {

// A target of the panel: its own "fontname", "fontsize" and "fontface".
struct Target {
    t_object ob;
    t_symbol *name;
    double size;
    char face;
};

t_object *target_new(double size)
{
    static t_class *c = [] {
        t_class *k = class_new("fcwtest_target", nullptr, nullptr, sizeof(Target), nullptr, 0);
        class_addattr(k, attr_offset_new("fontname", gensym("symbol"), 0, nullptr, nullptr, offsetof(Target, name)));
        class_addattr(k, attr_offset_new("fontsize", gensym("float64"), 0, nullptr, nullptr, offsetof(Target, size)));
        class_addattr(k, attr_offset_new("fontface", gensym("char"), 0, nullptr, nullptr, offsetof(Target, face)));
        class_register(gensym("nobox"), k);
        return k;
    }();
    auto *x = static_cast<Target *>(object_alloc(c));
    x->name = gensym("Liberation Sans");
    x->size = size;
    x->face = 0;
    return &x->ob;
}

t_object *kro() { return gensym("kro")->s_thing; }
double kro_size() { return object_attr_getfloat(kro(), gensym("fontpanelfontsize")); }
double size_of(t_object *x) { return object_attr_getfloat(x, gensym("fontsize")); }

// The window keyboard commands address: a window object whose native window
// records the commands it is sent.
struct KeyWind {
    t_object ob;
    HWND native;
};

int s_command = 0;  // the last command the key window was sent

LRESULT CALLBACK keywindow_proc(HWND w, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_COMMAND)
        s_command = LOWORD(wparam);
    return DefWindowProcW(w, message, wparam, lparam);
}

void *keywind_getsyswind(KeyWind *x) { return x->native; }

KeyWind *keywind_new()
{
    static t_class *c = [] {
        t_class *k = class_new("fcwtest_keywind", nullptr, nullptr, sizeof(KeyWind), nullptr, 0);
        class_addmethod(k, reinterpret_cast<method>(keywind_getsyswind), "getsyswind", A_CANT, 0);
        class_register(gensym("nobox"), k);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = keywindow_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"fcwtest_keywindow";
        RegisterClassW(&wc);
        return k;
    }();
    auto *x = static_cast<KeyWind *>(object_alloc(c));
    x->native = CreateWindowExW(0, L"fcwtest_keywindow", L"keys", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    return x;
}

void type_size(HWND dialog, const wchar_t *text)
{
    HWND combo = GetDlgItem(dialog, FONTDIALOG_SIZE);
    SetWindowTextW(combo, text);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(FONTDIALOG_SIZE, CBN_KILLFOCUS), reinterpret_cast<LPARAM>(combo));
}

// Dispatches this thread's messages until done() or about 20 s.
template <class Done>
void pump_until(Done done)
{
    for (int i = 0; i < 2000 && !done(); i++) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

TEST(WinFontChooser, TwoSizesOpenWithoutASizeAndChoicesReachTheTargets)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::string prefs;
    for (const wchar_t *c = temp; *c; c++)
        prefs += char(*c);
    textpreferences_setfolder(prefs.c_str());  // the panel reads its font lists once

    t_object *app = kroapplication_startup();
    ASSERT_NE(app, nullptr);
    kroapplication_setupeventtimer(app);
    ASSERT_NE(kroapplication_eventwindow(), nullptr);

    t_object *small = target_new(12), *large = target_new(18);
    object_attr_setfloat(kro(), gensym("fontpanelfontsize"), 12);  // the panel's size
    t_atom targets[2];
    atom_setobj(&targets[0], small);
    atom_setobj(&targets[1], large);
    t_fontpanel *panel = fontpanel_getinstance();
    ASSERT_NE(panel, nullptr);
    object_method(panel, gensym("set"), kro_int(2), targets, nullptr);

    LRESULT selected = 0;
    std::wstring sizetext = L"?";
    double kro_after_1202 = 0, small_after_1202 = 0, large_after_14 = 0, small_after_14 = 0;
    long face = -1;
    kro_int visible = 0;
    bool ran = false;
    KeyWind *keys = keywind_new();
    kro_wintest::answer_next_dialog([&](HWND d) {
        selected = SendDlgItemMessageW(d, FONTDIALOG_SIZE, CB_GETCURSEL, 0, 0);
        wchar_t text[64] = L"";
        GetDlgItemTextW(d, FONTDIALOG_SIZE, text, 64);
        sizetext = text;
        type_size(d, L"12.02");  // within 0.05 of the panel's 12: nothing
        kro_after_1202 = kro_size();
        small_after_1202 = size_of(small);
        type_size(d, L"14");
        small_after_14 = size_of(small);
        large_after_14 = size_of(large);
        HWND style = GetDlgItem(d, FONTDIALOG_STYLE);
        LRESULT bolditalic = SendMessageW(style, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(L"Bold Italic"));
        SendMessageW(style, CB_SETCURSEL, WPARAM(bolditalic), 0);
        SendMessageW(d, WM_COMMAND, MAKEWPARAM(FONTDIALOG_STYLE, CBN_SELCHANGE), reinterpret_cast<LPARAM>(style));
        // The dialog reads the style back from a message it posts itself.
        pump_until([] { return object_attr_getchar(kro(), gensym("fontpanelfontface")) == 3; });
        face = object_attr_getchar(kro(), gensym("fontpanelfontface"));
        visible = fontpanel_isvisible();
        // Shift+F5, a menu shortcut, typed into the dialog: the command goes
        // to the key window, not to the dialog.
        object_attr_setobj(kro(), gensym("activewindow"), &keys->ob);
        t_jshortcut shortcut;
        jmenu_parseshortcut_win("shift F5", &shortcut);
        kro_int id = 4242;
        jmenu_buildaccelerators(&id, &shortcut, 1);
        BYTE state[256] = {};
        GetKeyboardState(state);
        state[VK_SHIFT] = 0x80;
        SetKeyboardState(state);
        PostMessageW(GetDlgItem(d, FONTDIALOG_FACE), WM_KEYDOWN, VK_F5, 0);
        // The dialog's own loop takes the key; then the panel hides.
        kro_wintest::answer_next_dialog([&](HWND) {
            BYTE now[256] = {};
            GetKeyboardState(now);
            now[VK_SHIFT] = 0;
            SetKeyboardState(now);
            object_method(panel, gensym("hide"));
            ran = true;
        });
    });
    object_method(panel, gensym("show"));
    EXPECT_EQ(fontdialog_window(), nullptr);  // the dialog comes from the main loop, not from here
    // The dialog runs inside the event window's message until the panel hides.
    pump_until([&] { return ran && fontdialog_window() == nullptr; });

    EXPECT_TRUE(ran);
    EXPECT_EQ(selected, CB_ERR);
    EXPECT_EQ(sizetext, L"");
    EXPECT_DOUBLE_EQ(kro_after_1202, 12);
    EXPECT_DOUBLE_EQ(small_after_1202, 12);
    EXPECT_DOUBLE_EQ(small_after_14, 14);
    EXPECT_DOUBLE_EQ(large_after_14, 14);
    EXPECT_EQ(face, 3);
    EXPECT_EQ(visible, 1);
    EXPECT_EQ(s_command, 4242);
    EXPECT_EQ(fontdialog_window(), nullptr);
    EXPECT_EQ(fontpanel_isvisible(), 0);

    object_method(panel, gensym("set"), kro_int(0), nullptr, nullptr);
    object_attr_setobj(kro(), gensym("activewindow"), nullptr);
    DestroyWindow(keys->native);
    object_free(&keys->ob);
    object_free(small);
    object_free(large);
    kroapplication_destroyeventtimer(app);
    EXPECT_EQ(kroapplication_eventwindow(), nullptr);
}

}  // namespace
