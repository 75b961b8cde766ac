// pending_steps.cpp - empty bodies of the steps listed in pending_steps.h.
#include "app/pending_steps.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/jpatcher.h"
#include "kro/jwind.h"
#include "kro/path.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/objmethod.h"
#include "kernel/shellhooks.h"
#include "kernel/kroglobals.h"

kro_int g_clue_startupwind = 0; // show the clue window at start-up (clue window)

void boxcolor_init(void) {}
void key_initclass(void) {}
void keyup_initclass(void) {}
void sysmenu_init(void) {}
void interface_init(void) {}
void prototype_init5(void) {}
void EventStartHack(void) {}
void app_setup(void) {}
void swatches_shutdown(void) {}
void fontpanel_shutdown(void) {}
void jwind_close_temporaries(void) {}
void clipboard_unload(void) {}

// inspector: attribute defaults
kro_int object_attr_hasdefault(t_object *obj, t_symbol *attrname)
{
    if (!obj || !attrname || !object_attr_get(obj, attrname))
        return 0;
    return object_attr_attr_get(obj, attrname, gensym("default")) ||
           object_attr_attr_get(obj, attrname, gensym("defaultname"));
}
// inspector: parameters
void parameter_init(void) {}
void parameter_free(void) {}
// application shell
kro_int sysres_getstring(kro_int id, kro_int n, char *out)
{
    if (out)
        *out = 0;
    return -1;
}
kro_int kro_overdrive(t_object *x, kro_int flag) { return 0; }
kro_int jmenu_command_invert(t_symbol *command, kro_int on) { return 0; }
kro_int jmenu_command_enable(t_symbol *command, kro_int enable) { return 0; }
std::atomic<int8_t> g_kro_wantpreempt{0};
// application shell (windows): the quit sequence
static bool s_wind_quitting = false;  // wind_quit is running; main thread
static kro_int ask_windows_to_close()
{
    t_class *c = class_findbyname(_common_symbols->s_nobox, _common_symbols->s_jwind);
    method closeall = c ? class_method(c, gensym("closeall")) : nullptr;
    if (!closeall)
        return jwind_closeall();  // no window class yet: its least form
    return kro_int(kro_word(kro_native::fn_cast<void *(*)(kro_word)>(closeall)(0)));
}
void wind_quit(void)
{
    if (s_wind_quitting)
        return;
    if (g_msg_debug_intraceloop.load()) {
        kro_alert("Quitting is not possible now", "Before you can quit, you need to finish debugging", "OK");
        return;
    }
    s_wind_quitting = true;
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (kro)
        object_attr_setlong(kro, _common_symbols->s_quitting, 1);
    if (ask_windows_to_close()) {
        if (kro)
            object_attr_setlong(kro, _common_symbols->s_quitting, 0);
    } else {
        g_kro_quit = 1;
        if (t_object *app = _common_symbols->s_kroapplication->s_thing)
            object_method(app, _common_symbols->s_quit, kro_word(1));
    }
    s_wind_quitting = false;
}
// application shell: file kinds and menu enumerations
kro_int filekind_add(t_symbol *kind, t_symbol *suffix, t_symbol *type, t_symbol *description) { return 0; }
void jmenu_clearenums(t_object *menu, t_symbol *command) {}
kro_int jmenu_addenum(t_object *menu, t_symbol *command, const char *text) { return 0; }
// application shell
void filekind_getname(const char *name, int16_t path, t_symbol **kind)
{
    if (kind)
        *kind = gensym("file");
}
kro_int CmdKeyDown(void) { return 0; }
kro_int ShiftKeyDown(void) { return 0; }
// reference documents
void jed_binbuf(struct binbuf *b) {}
void jed_openfile(const char *name, int16_t path) {}
// application shell: console window and platform helpers
t_symbol *postrow_refname(t_object *x)
{
    if (!x)
        return ps_;
    t_symbol *name = nullptr;
    if (method fn = zgetfn(x, _common_symbols->s_postname))
        kro_native::fn_cast<void *(*)(t_object *, t_symbol **)>(fn)(x, &name);
    if (name && name != ps_)
        return name;
    t_symbol *cls = object_classname(x);
    return cls ? cls : ps_;
}
kro_int UniqueTickCount(void)
{
    static std::atomic<kro_int> s_last{0};  // the last count given; any thread
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    auto ticks = kro_int(std::chrono::duration_cast<std::chrono::milliseconds>(since).count() * 60 / 1000);
    kro_int last = s_last.load();
    kro_int next;
    do {
        next = ticks > last ? ticks : kro_int(uint32_t(last) + 1u);
    } while (!s_last.compare_exchange_weak(last, next));
    return next;
}

// patcher library set-up: classes and services not built yet
void jpatcher_api_initkeycodes(void) {}
void mgraphics_initclass(void) {}
void jwind_initclass(void) {}
void hostwind_initclass(void) {}
void jkrowindow_initclass(void) {}
void jweb_initclass(void) {}
void qd_initclass(void) {}
void jbpatcher_initclass(void) {}
void jpatcherholder_initclass(void) {}
void jgraphics_tester_initclass(void) {}
void jdatatest_initclass(void) {}
void jdataview_initclass(void) {}
void jinspector_initclass(void) {}
void jdrag_initclass(void) {}
void jclue_initclass(void) {}
void docwindow_initclass(void) {}
void jed_initclass(void) {}
void jpreset_initclass(void) {}
void objectpalette_definepreferences(void) {}
// application shell: debug values, colours
void krodebug_setformat(t_symbol *, const char *, ...) {}
kro_int krodebug_isenabled(void) { return 0; }
void palette_getcolor(t_object *, kro_int, struct _rgbcolor *out)
{
    if (out)
        *out = {0, 0, 0};
}
kro_int boxcolor_rgb2index(const struct _rgbcolor *) { return -1; }
// application-control object "kro": calls into rooms not built yet
void wind_allclean(void) {}
void kro_refreshall(void) {}
static t_rgbcolor s_boxcolors[16] = {};  // the box colour table, black at start (main thread)
void boxcolor_setcolor(kro_int index, const struct _rgbcolor *color, kro_int save)
{
    if (color && index >= 1 && index <= 15)
        s_boxcolors[index] = *color;
}
void box_getcolor(void *unused, kro_int index, struct _rgbcolor *out)
{
    if (out && index >= 0 && index <= 15)
        *out = s_boxcolors[index];
}
void ToggleMenuBar(kro_int show) {}
void cursor_hide(void) {}
void cursor_show(void) {}
void movecursor(kro_int packed) {}
kro_int jkeyboard_getcurrentmodifiers_realtime(void) { return 0; }
void filekind_define(void *x, t_symbol *s, kro_int ac, t_atom *av) {}
void filekind_dump(void) {}
void fontpanel_addfavorite(t_symbol *name) {}
void shortcut_addentry(t_atom *first, kro_int ac, t_atom *av) {}
kro_int kro_definecommand(void *x, t_symbol *s, kro_int ac, t_atom *av) { return 0; }
kro_int kro_lookupcommand(void *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    if (rv)
        atom_setsym(rv, gensym(""));
    return 0;
}
void object_show(kro_int count, t_object **boxes) {}
void object_show_ifvisible(kro_int count, t_object **boxes) {}
void jclue_writetext(kro_int id, const char *title, const char *text) {}
kro_int jdialog_showtext(const char *message, const char *initial, void *unused, const char **out)
{
    if (out)
        *out = nullptr;
    return 0;
}
void sysabout_show(void) {}
void jed_open(void) {}
t_symbol *jwind_nextuntitled(void) { return gensym("Untitled"); }
void interface_selectwindow_fromcmd(kro_int n) {}
void windowlist_hidesubwindows(void) {}

// object prototypes (none read yet)
kro_int prototype_getdictionary(t_symbol *, t_symbol *, struct _dictionary **d)
{
    if (d)
        *d = nullptr;
    return -1;
}
kro_int prototype_getbinbuf(t_symbol *, t_symbol *, struct binbuf **b)
{
    if (b)
        *b = nullptr;
    return -1;
}
// reference documents: clue texts (none read yet)
kro_int jclue_getmessage(t_symbol *, t_symbol *, const char **text)
{
    if (text)
        *text = "";
    return -1;
}

//==============================================================================
// Keyboard and mouse: the system's modifier bits and key characters.

kro_int kro_modifiers_from_juce_modifier_keys(const juce::ModifierKeys &m)
{
    return (m.isCommandDown() ? 1 : 0) | (m.isShiftDown() ? 2 : 0) | (m.isCtrlDown() && !m.isCommandDown() ? 4 : 0) |
           (m.isAltDown() ? 8 : 0) | (m.isLeftButtonDown() ? 16 : 0) | (m.isRightButtonDown() ? 32 : 0);
}

kro_int kro_character_from_juce_keypress(const juce::KeyPress &key)
{
    const juce::juce_wchar c = key.getTextCharacter();
    return c ? static_cast<kro_int>(c) : static_cast<kro_int>(key.getKeyCode());
}
