// kroshell.cpp - the "kro" object's messages that the application's shell
// carries out: box colours, the menu bar, the mouse cursor, the modifier
// keys, window refresh, file kinds, font maps and favourite fonts, options
// and shortcuts. One family of the class, added at start-up
// (kro_install_uphooks). Main thread, except "refresh", which defers to it.
#include "app/kroshell.h"

#include <atomic>
#include <cstdint>

#include "files/loader.h"
#include "files/workgate.h"
#include "kernel/krocontrol_internal.h"
#include "kro/atom.h"
#include "kro/console.h"
#include "kro/filekind.h"
#include "kro/fontmap.h"
#include "kro/fontpanel.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jwind.h"
#include "kro/preferences.h"
#include "kro/qelem.h"
#include "kro/uishims.h"
#include "patcher/prototype.h"
#include "shell/uishims_internal.h"
#include "shell/jwind_internal.h"
#include "settings/preferences_internal.h"
#include "reference/fontpanel_internal.h"
#include "settings/filekind_internal.h"
#include "settings/fontmap_internal.h"

using kro_native::as_method;

static std::atomic<int8_t> s_kro_cursor{1};  // 1 while the mouse cursor is shown

//==============================================================================
// Screen, cursor and box colours.

static uint16_t component16(kro_int v) { return uint16_t((uint32_t(v) & 0xFFu) * 256u); }

static kro_int kro_boxcolor(t_object *, kro_int index, kro_int red, kro_int green, kro_int blue, kro_int save)
{
    if (index < 1 || index > 15)
        return 0;
    t_rgbcolor color = {component16(red), component16(green), component16(blue)};
    // A colour a document's automatic work sets holds for the session only:
    // the box colours file keeps the user's.
    if (save && loader_automatic_work())
        save = 0;
    boxcolor_setcolor(index, &color, save);
    return 0;
}

static kro_int kro_getboxcolor(t_object *, kro_int index, t_symbol *s)
{
    if (index < 0 || index > 15)
        return 0;
    t_rgbcolor color = {0, 0, 0};
    box_getcolor(nullptr, index, &color);
    t_atom av[3];
    atom_setlong(av, color.red >> 8);
    atom_setlong(av + 1, color.green >> 8);
    atom_setlong(av + 2, color.blue >> 8);
    kro_reply_list(s, 3, av);
    return 0;
}

static kro_int kro_hidemenubar(t_object *)
{
    ToggleMenuBar(0);
    return 0;
}

static kro_int kro_showmenubar(t_object *)
{
    ToggleMenuBar(1);
    return 0;
}

static kro_int kro_hidecursor(t_object *)
{
    int8_t shown = 1;
    if (s_kro_cursor.compare_exchange_strong(shown, 0))
        cursor_hide();
    return 0;
}

static kro_int kro_showcursor(t_object *)
{
    int8_t hidden = 0;
    if (s_kro_cursor.compare_exchange_strong(hidden, 1))
        cursor_show();
    return 0;
}

// x in the high and y in the low 16 bits, as the platform call takes them.
static void move_to(kro_int x, kro_int y)
{
    movecursor(kro_int((uint32_t(x) << 16) | (uint32_t(y) & 0xFFFFu)));
}

static kro_int kro_movecursor(t_object *, kro_int x, kro_int y)
{
    move_to(x, y);
    return 0;
}

#ifdef _WIN32
// Posts the state of Ctrl (cmd), Shift, Alt (option) and the right mouse
// button (ctrl) as the system's asynchronous key state gives it: -32768 held,
// 0 not.
static kro_int kro_portenforce(t_object *, kro_int)
{
    auto state = [](kro_int down) { return int(int16_t(down & 0x8000)); };
    post("cmd %d shift %d option %d ctrl %d", state(CmdKeyDown()), state(ShiftKeyDown()), state(OptionKeyDown()),
         state(CtrlKeyDown()));
    return 0;
}
#endif

static void *refresh_deferred(t_object *, t_symbol *, kro_int, t_atom *)
{
    kro_refreshall();
    return nullptr;
}

static kro_int kro_refresh(t_object *x)
{
    defer(x, as_method(refresh_deferred), nullptr, 0, nullptr);
    return 0;
}

//==============================================================================
// Definitions handed to the module that owns them.

static kro_int kro_dumpkinds(t_object *)
{
    filekind_dump();
    return 0;
}

static kro_int kro_definekind(t_object *x, t_symbol *s, kro_int ac, t_atom *av)
{
    filekind_define(x, s, ac, av);
    return 0;
}

// Font maps: the replacement of a font name (generic or not), for display or
// for saving.
static kro_int kro_fontmap(t_object *x, t_symbol *name, t_symbol *replacement)
{
    fontmap_add(x, name, replacement);
    return 0;
}

static kro_int kro_genericfontmap(t_object *x, t_symbol *name, t_symbol *replacement)
{
    fontmap_addgeneric(x, name, replacement);
    return 0;
}

static kro_int kro_savefontmap(t_object *x, t_symbol *name, t_symbol *replacement)
{
    fontmap_addsave(x, name, replacement);
    return 0;
}

static kro_int kro_genericsavefontmap(t_object *x, t_symbol *name, t_symbol *replacement)
{
    fontmap_addsavegeneric(x, name, replacement);
    return 0;
}

// The favourite fonts are the user's, saved at quit: a document's automatic
// work may not add one.
static kro_int kro_favoritefont(t_object *, t_symbol *name)
{
    if (!workgate_refuses("favoritefont", name ? name->s_name : "", "saved"))
        fontpanel_addfavorite(name);
    return 0;
}

static kro_int kro_setoption(t_object *x, t_symbol *s, kro_int ac, t_atom *av)
{
    menu_setoption(x, s, ac, av);
    return 0;
}

static kro_int kro_shortcut(t_object *, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac >= 2)
        shortcut_addentry(av, ac - 1, av + 1);
    return 0;
}

//==============================================================================
// The table.

const KroMethod kroshell_methods[] = {
    {"boxcolor", as_method(kro_boxcolor), {A_LONG, A_LONG, A_LONG, A_LONG, A_LONG}},
    {"getboxcolor", as_method(kro_getboxcolor), {A_LONG, A_SYM}},
    {"hidemenubar", as_method(kro_hidemenubar), {}},
    {"showmenubar", as_method(kro_showmenubar), {}},
    {"hidecursor", as_method(kro_hidecursor), {}},
    {"showcursor", as_method(kro_showcursor), {}},
    {"movecursor", as_method(kro_movecursor), {A_DEFLONG, A_DEFLONG}},
    {"pupdate", as_method(kro_movecursor), {A_LONG, A_LONG}},
#ifdef _WIN32
    {"portenforce", as_method(kro_portenforce), {A_LONG}},
#endif
    {"refresh", as_method(kro_refresh), {}},
    {"dumpkinds", as_method(kro_dumpkinds), {}},
    {"definekind", as_method(kro_definekind), {A_GIMME}},
    {"fontmap", as_method(kro_fontmap), {A_SYM, A_SYM}},
    {"genericfontmap", as_method(kro_genericfontmap), {A_SYM, A_SYM}},
    {"savefontmap", as_method(kro_savefontmap), {A_SYM, A_SYM}},
    {"genericsavefontmap", as_method(kro_genericsavefontmap), {A_SYM, A_SYM}},
    {"favoritefont", as_method(kro_favoritefont), {A_SYM}},
    {"setoption", as_method(kro_setoption), {A_GIMME}},
    {"shortcut", as_method(kro_shortcut), {A_GIMME}},
    {nullptr, nullptr, {}},
};
