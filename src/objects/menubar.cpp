// menubar.cpp - the "menubar" object: a patcher's own menu bar, described by
// a script of messages stored with the box ("#X" lines after its creation
// line), installed in place of the application's bar while it runs. Items
// the patcher adds send their numbers from the outlet of their menu.
//
// Invariants: slots 0..3 are the Application, File, Edit and Window menus;
// slot i serves menu i + 1 and has an outlet when i < m_count. Items live in
// their slot's list (owned there); the table of chosen items only points at
// them. The bar that was current before the first installation is remembered
// once for all menubars and put back by the first restoration. Installed
// objects are attached to the receiver bound to "menubar".
//
// Threads: installing and restoring run on the main thread (deferred there);
// menu commands arrive on the main thread; the rest where messages arrive.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dispatch.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "objects/menubar.h"
#include "files/textwindowhooks.h"
#include "kernel/menuhooks.h"
#include "kernel/binbuf_internal.h"
#include "kernel/atomtext_internal.h"

using kro_native::as_method;

namespace {

constexpr kro_int k_min_menus = 4;
constexpr kro_int k_max_menus = 64;
constexpr kro_int k_first_custom = 4;  // slot of menu 5, the first of the patcher's own
constexpr kro_int k_flag_no_overdrive = 1;
constexpr kro_int k_flag_no_resume = 2;

struct t_mbitem {
    kro_int slot;     // the slot index
    kro_int item;     // the item number sent when chosen
    t_symbol *text;   // the text, without marks
    kro_int shortcut; // shortcut character, 0 for none
    char enabled;     // 0: shown disabled
    char appended;    // added by "append" to the live menu
};

struct t_mbslot {
    std::vector<t_mbitem *> *items;     // owned items; null where the slot has no list
    t_symbol *name;                     // "customfile", "customedit", or the title
    char initialized;                   // set up at reset, or by menutitle
    t_outlet *out;                      // integer outlet; null past the number of menus
    std::vector<t_symbol *> *commands;  // commands this object added to the menu; owned
    t_symbol *lookup;                   // the menu's lookup name
    t_symbol *title;                    // the title
};

struct t_menubar {
    t_object m_ob;                           // header
    t_symbol *m_about;                       // About text
    kro_int m_open, m_new, m_saveas;         // item numbers sent instead of acting; 0: act
    kro_int m_close;                         // 1: Close stays enabled while installed
    t_mbslot m_slot[k_max_menus];            // the menus
    kro_int m_count;                         // number of menus, 4..64
    std::unordered_map<kro_int, t_mbitem *> *m_chosen;  // menu item id -> item; not owning the items
    kro_int m_flags;                         // creation flags
    t_object *m_bar;                         // the bar built while installed, or null
    kro_int m_installed;                     // 1 while installed
    char m_complete, m_saving, m_reading;    // script read to "end"; saving for the editor; reading
};

t_class *s_menubar_class = nullptr;    // made once; never freed
std::once_flag s_menubar_once;
t_class *s_receiver_class = nullptr;
t_object *s_receiver = nullptr;        // bound to "menubar"; lives for the run
void *s_previous_bar = nullptr;        // the bar before the first installation; not owned
bool s_bar_remembered = false;
std::vector<t_menubar *> s_attached;   // installed menubars, in order of installation

t_symbol *sym_x() { return gensym("#X"); }

const char *const k_titles[k_first_custom] = {"Application", "File", "Edit", "Window"};

//==============================================================================
// Items.

// An item from its script text: a leading "(" disables it; "/" and a
// printable character at the end of a text of three or more give a shortcut.
t_mbitem *item_new(kro_int slot, kro_int number, const std::string &given)
{
    std::string text = given;
    auto *it = new t_mbitem{slot, number, nullptr, 0, 1, 0};
    if (!text.empty() && text[0] == '(') {
        it->enabled = 0;
        text.erase(0, 1);
    }
    size_t n = text.size();
    if (n >= 3 && text[n - 2] == '/' && text[n - 1] > ' ' && text[n - 1] < 127) {
        it->shortcut = text[n - 1];
        text.resize(n - 2);
    }
    it->text = gensym(text.c_str());
    return it;
}

// The item's text as written in a script.
std::string item_script_text(const t_mbitem *it)
{
    std::string text = it->enabled ? "" : "(";
    text += it->text->s_name;
    if (it->shortcut)
        text += std::string("/") + char(it->shortcut);
    return text;
}

// The atoms from the first joined as one text.
std::string joined(kro_int ac, const t_atom *av)
{
    std::string text;
    char piece[256];
    for (kro_int i = 0; i < ac; i++) {
        atomtext_totext(piece, sizeof piece, 1, av + i);
        text += (i ? " " : "") + std::string(piece);
    }
    return text;
}

//==============================================================================
// Reset and freeing.

void free_slot_lists(t_mbslot &s)
{
    if (s.items)
        for (t_mbitem *it : *s.items)
            delete it;
    delete s.items;
    delete s.commands;
    s.items = nullptr;
    s.commands = nullptr;
}

void reset(t_menubar *x)
{
    x->m_about = gensym("About Kro");
    x->m_open = x->m_new = x->m_saveas = 0;
    x->m_close = 1;
    x->m_complete = x->m_saving = x->m_reading = 0;
    for (kro_int i = 0; i < k_max_menus; i++) {
        t_mbslot &s = x->m_slot[i];
        free_slot_lists(s);
        s.initialized = i < k_first_custom;
        s.title = i < k_first_custom ? gensym(k_titles[i]) : nullptr;
        s.name = i == 1 ? gensym("customfile") : i == 2 ? gensym("customedit") : s.title;
        if (i == 1 || i == 2 || (i >= k_first_custom && i < x->m_count))
            s.items = new std::vector<t_mbitem *>;
        s.commands = new std::vector<t_symbol *>;
    }
    delete x->m_chosen;
    x->m_chosen = new std::unordered_map<kro_int, t_mbitem *>;
}

// Removes the commands this object added, frees the menus' items and makes
// every slot not initialized.
void free_menus(t_menubar *x)
{
    for (kro_int i = 0; i < k_max_menus; i++) {
        t_mbslot &s = x->m_slot[i];
        if (s.initialized && s.commands) {
            t_object *menu = kro_upcall(kro_menuhooks.jmenu_lookup, s.lookup);
            for (t_symbol *c : *s.commands) {
                kro_upcall(kro_menuhooks.jmenu_clearcommands, menu, c);
                kro_upcall(kro_menuhooks.jmenu_command_undefine, c);
            }
        }
        free_slot_lists(s);
        s.initialized = 0;
    }
    delete x->m_chosen;
    x->m_chosen = nullptr;
}

//==============================================================================
// Installing and restoring.

// Adds the slot's items to its live menu as new commands sent to "menubar".
void add_items(t_menubar *x, t_mbslot &s, t_object *menu)
{
    for (t_symbol *c : *s.commands) {
        kro_upcall(kro_menuhooks.jmenu_clearcommands, menu, c);
        kro_upcall(kro_menuhooks.jmenu_command_undefine, c);
    }
    s.commands->clear();
    if (!s.items)
        return;
    for (t_mbitem *it : *s.items) {
        if (it->appended)
            continue;
        t_symbol *command = symbol_unique();
        if (kro_upcall(kro_menuhooks.jmenu_command_define, command, it->text->s_name, gensym("menubar"),
                       it->shortcut) != 0)
            continue;
        _jmenuitem *mi = kro_upcall(kro_menuhooks.jmenu_add, menu, command);
        if (mi && !it->enabled)
            kro_upcall(kro_menuhooks.jmenuitem_enable, mi, 0);
        s.commands->push_back(command);
        if (mi)
            (*x->m_chosen)[kro_upcall(kro_menuhooks.jmenuitem_getid, mi)] = it;
    }
}

void set_about_label(t_menubar *x)
{
    t_symbol *custom = gensym("customabout");
    if (!kro_upcall(kro_menuhooks.jmenu_command_gettext, custom))
        return;
    if (x->m_about && x->m_about != ps_)
        kro_upcall(kro_menuhooks.jmenu_command_settext, custom, x->m_about->s_name);
    else if (t_symbol *about = kro_upcall(kro_menuhooks.jmenu_command_gettext, gensym("about")))
        kro_upcall(kro_menuhooks.jmenu_command_settext, custom, about->s_name);
}

void install(t_menubar *x)
{
    if (x->m_installed)
        return;
    if (!s_bar_remembered) {
        s_previous_bar = kro_upcall(kro_menuhooks.sysmenu_getbar);
        s_bar_remembered = true;
    }
    kro_upcall(kro_menuhooks.sysmenu_clearbar);
    set_about_label(x);
    t_object *dict = kro_upcall(kro_menuhooks.jmenu_interface_getdictionary);
    x->m_bar = dict ? kro_upcall(kro_menuhooks.jmenubar_fromdictionary, dict, symbol_unique(),
                                 gensym("menus_menubar"))
                    : nullptr;
    x->m_chosen->clear();
    if (t_object *file = kro_upcall(kro_menuhooks.jmenu_lookup, gensym("customfilemenu"))) {
        kro_upcall(kro_menuhooks.jmenu_command_enable, gensym("close"), x->m_close);
        add_items(x, x->m_slot[1], file);
    }
    if (t_object *edit = kro_upcall(kro_menuhooks.jmenu_lookup, gensym("customeditmenu"))) {
        add_items(x, x->m_slot[2], edit);
        kro_upcall(kro_menuhooks.jmenu_command_enable, gensym("overdrive"), !(x->m_flags & k_flag_no_overdrive));
        kro_upcall(kro_menuhooks.jmenu_command_enable, gensym("resume"), !(x->m_flags & k_flag_no_resume));
    }
    for (kro_int i = k_first_custom; i < k_max_menus; i++) {
        t_mbslot &s = x->m_slot[i];
        if (!s.initialized)
            continue;
        if (t_object *menu = kro_upcall(kro_menuhooks.jmenu_lookup, s.lookup)) {
            add_items(x, s, menu);
            kro_upcall(kro_menuhooks.jmenubar_addmenu, x->m_bar, menu);
        }
    }
    if (x->m_bar) {
        t_object *windows = kro_upcall(kro_menuhooks.jmenu_lookup, gensym("windowmenu"));
        kro_upcall(kro_menuhooks.jmenubar_addmenu, x->m_bar, windows);
    }
    kro_upcall(kro_menuhooks.sysmenu_drawbar);
    x->m_installed = 1;
    s_attached.push_back(x);
}

void menubar_restore(t_menubar *x)
{
    std::erase(s_attached, x);
    x->m_installed = 0;
    if (!s_bar_remembered)
        return;
    kro_upcall(kro_menuhooks.jmenu_command_enable, gensym("overdrive"), 1);
    kro_upcall(kro_menuhooks.jmenu_command_enable, gensym("resume"), 1);
    kro_upcall(kro_menuhooks.sysmenu_clearbar);
    kro_upcall(kro_menuhooks.sysmenu_setbar, s_previous_bar);
    kro_upcall(kro_menuhooks.sysmenu_drawbar);
    s_previous_bar = nullptr;
    s_bar_remembered = false;
}

void *deferred_install(t_menubar *x, t_symbol *, int16_t, t_atom *)
{
    install(x);
    return nullptr;
}

void *deferred_restore(t_menubar *x, t_symbol *, int16_t, t_atom *)
{
    if (x->m_installed)
        menubar_restore(x);
    return nullptr;
}

//==============================================================================
// Script messages.

bool reading(t_menubar *x, t_symbol *s)
{
    if (!x->m_reading)
        object_error(&x->m_ob, "%s: not reading a script", s->s_name);
    return x->m_reading;
}

void bad_arguments(t_menubar *x, t_symbol *s) { object_error(&x->m_ob, "%s: bad or missing arguments", s->s_name); }

// At least `atoms` atoms, the first `longs` of them longs; else the error.
bool arguments_ok(t_menubar *x, t_symbol *s, kro_int ac, const t_atom *av, kro_int atoms, kro_int longs)
{
    bool ok = ac >= atoms;
    for (kro_int i = 0; ok && i < longs; i++)
        ok = av[i].a_type == A_LONG;
    if (!ok)
        bad_arguments(x, s);
    return ok;
}

// A script message: only while reading, with its arguments.
bool script_ok(t_menubar *x, t_symbol *s, kro_int ac, const t_atom *av, kro_int atoms, kro_int longs)
{
    return reading(x, s) && arguments_ok(x, s, ac, av, atoms, longs);
}

void *menubar_about(t_menubar *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!arguments_ok(x, s, ac, av, 1, 0))
        return nullptr;
    x->m_reading = 1;
    x->m_about = gensym(joined(ac, av).c_str());
    return nullptr;
}

// "open", "newitem" and "saveas": one long.
void *menubar_number(t_menubar *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!script_ok(x, s, ac, av, 1, 1))
        return nullptr;
    kro_int n = av[0].a_w.w_long;
    if (s == gensym("open"))
        x->m_open = n;
    else if (s == gensym("newitem"))
        x->m_new = n;
    else
        x->m_saveas = n;
    return nullptr;
}

void *menubar_closeitem(t_menubar *x, t_symbol *s, kro_int, t_atom *)
{
    if (reading(x, s))
        x->m_close = 1;
    return nullptr;
}

void add_item(t_menubar *x, kro_int slot, kro_int number, kro_int ac, t_atom *av, bool appended)
{
    t_mbslot &s = x->m_slot[slot];
    if (!s.items)
        return;
    t_mbitem *it = item_new(slot, number, joined(ac, av));
    it->appended = appended;
    s.items->push_back(it);
}

// "file" and "edit": item number, text.
void *menubar_fileedit(t_menubar *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!script_ok(x, s, ac, av, 2, 1))
        return nullptr;
    add_item(x, s == gensym("file") ? 1 : 2, av[0].a_w.w_long, ac - 1, av + 1, false);
    return nullptr;
}

void *menubar_menutitle(t_menubar *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!script_ok(x, s, ac, av, 2, 1))
        return nullptr;
    kro_int n = av[0].a_w.w_long;
    if (n < k_first_custom + 1) {
        object_error(&x->m_ob, "menutitle: index must be >= 5 (was %ld)", long(n));
        return nullptr;
    }
    if (n > x->m_count) {
        object_error(&x->m_ob, "menutitle: index must be <= %ld (was %ld)", long(x->m_count), long(n));
        return nullptr;
    }
    t_mbslot &slot = x->m_slot[n - 1];
    slot.initialized = 1;
    slot.title = slot.name = gensym(joined(ac - 1, av + 1).c_str());
    return nullptr;
}

// The slot of a custom menu number for "item" and "append", or -1 after the error.
kro_int custom_slot(t_menubar *x, const char *what, kro_int n, const char *uninitialized)
{
    if (n < k_first_custom + 1 || n > x->m_count) {
        object_error(&x->m_ob, "%s: %ld illegal as item number", what, long(n));
        return -1;
    }
    if (!x->m_slot[n - 1].initialized) {
        object_error(&x->m_ob, uninitialized, long(n));
        return -1;
    }
    return n - 1;
}

void *menubar_item(t_menubar *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!script_ok(x, s, ac, av, 3, 2))
        return nullptr;
    kro_int slot = custom_slot(x, "item", av[0].a_w.w_long, "item: menu %ld not initialized with menutitle message");
    if (slot >= 0)
        add_item(x, slot, av[1].a_w.w_long, ac - 2, av + 2, false);
    return nullptr;
}

void *menubar_end(t_menubar *x, t_symbol *, kro_int, t_atom *)
{
    if (x->m_reading)
        x->m_complete = 1;
    if (sym_x()->s_thing == &x->m_ob)
        sym_x()->s_thing = nullptr;
    x->m_reading = 0;
    return nullptr;
}

//==============================================================================
// Running.

void *menubar_int(t_menubar *x, kro_int n)
{
    if ((n != 0) == (x->m_installed != 0))
        return nullptr;
    method fn = n ? as_method(deferred_install) : as_method(deferred_restore);
    defer(x, fn, nullptr, 0, nullptr);
    return nullptr;
}

void *menubar_stop(t_menubar *x)
{
    if (x->m_installed)
        menubar_restore(x);
    return nullptr;
}

void *menubar_append(t_menubar *x, t_symbol *s, kro_int ac, t_atom *av)
{
    if (!arguments_ok(x, s, ac, av, 3, 2))
        return nullptr;
    kro_int n = av[0].a_w.w_long;
    if (n < k_first_custom + 1 || n > x->m_count) {
        object_error(&x->m_ob, "append: %d illegal as item number", int(n));
        return nullptr;
    }
    t_mbslot &slot = x->m_slot[n - 1];
    if (!slot.initialized) {
        object_error(&x->m_ob, "append: menu %d not initialized", int(n));
        return nullptr;
    }
    add_item(x, n - 1, av[1].a_w.w_long, ac - 2, av + 2, true);
    t_mbitem *it = slot.items->back();
    t_object *menu = kro_upcall(kro_menuhooks.jmenu_lookup, slot.lookup);
    t_symbol *command = symbol_unique();
    if (menu && kro_upcall(kro_menuhooks.jmenu_command_define, command, it->text->s_name, gensym("menubar"),
                           it->shortcut) == 0) {
        slot.commands->push_back(command);
        if (_jmenuitem *mi = kro_upcall(kro_menuhooks.jmenu_add, menu, command))
            (*x->m_chosen)[kro_upcall(kro_menuhooks.jmenuitem_getid, mi)] = it;
    }
    return nullptr;
}

// The live menu of a menu number: 1 File, 2 Edit, 5.. the custom menus.
t_object *menu_of(t_menubar *x, kro_int n)
{
    if (n == 1)
        return kro_upcall(kro_menuhooks.jmenu_lookup, gensym("customfilemenu"));
    if (n == 2)
        return kro_upcall(kro_menuhooks.jmenu_lookup, gensym("customeditmenu"));
    if (n > k_first_custom && n <= x->m_count && x->m_slot[n - 1].initialized)
        return kro_upcall(kro_menuhooks.jmenu_lookup, x->m_slot[n - 1].lookup);
    return nullptr;
}

// checkitem, markitem and enableitem: the menu's operation of that name.
template <decltype(t_menuhooks::jmenu_checkitem) t_menuhooks::*Operation>
void *menubar_itemop(t_menubar *x, kro_int menu, kro_int item, kro_int value)
{
    if (t_object *m = menu_of(x, menu))
        kro_upcall(kro_menuhooks.*Operation, m, item, value);
    return nullptr;
}

void send_out(t_menubar *x, kro_int slot, kro_int n)
{
    if (x->m_slot[slot].out)
        outlet_int(x->m_slot[slot].out, n);
}

// Save and Save As send their numbers, or go to the window's own object.
void save_command(t_menubar *x, bool as)
{
    if (x->m_saveas) {
        send_out(x, 1, as ? x->m_saveas : x->m_saveas - 1);
        return;
    }
    t_object *wind = kro_upcall(kro_menuhooks.jmenu_gettargetwind);
    auto *assoc = wind ? static_cast<t_object *>(object_method(wind, gensym("getassoc"))) : nullptr;
    if (assoc)
        object_method(assoc, gensym(as ? "windsaveas" : "windsave"));
}

void plain_command(t_menubar *x, kro_int number, const char *fallback)
{
    if (number)
        send_out(x, 1, number);
    else if (t_object *kro = _common_symbols->s_kro->s_thing)
        typedmess(kro, gensym(fallback), 0, nullptr);
}

void *deferred_backtokro(t_menubar *x, t_symbol *, int16_t, t_atom *)
{
    if (x->m_installed)
        menubar_restore(x);
    return nullptr;
}

void *menubar_notify(t_menubar *x, t_symbol *msg, void *data)
{
    if (msg == gensym("itemchosen")) {
        if (!x->m_chosen)
            return nullptr;
        auto found = x->m_chosen->find(kro_int(kro_word(data)));
        if (found != x->m_chosen->end()) {
            t_mbitem *it = found->second;
            if (x->m_slot[it->slot].initialized)
                send_out(x, it->slot, it->item);
        }
    } else if (msg == gensym("customabout")) {
        send_out(x, 0, 1);
    } else if (msg == gensym("customnew")) {
        plain_command(x, x->m_new, "newjpatcher");
    } else if (msg == gensym("customopen")) {
        plain_command(x, x->m_open, "jopen");
    } else if (msg == gensym("customsaveas") || msg == gensym("customsave")) {
        save_command(x, msg == gensym("customsaveas"));
    } else if (msg == gensym("backtokro")) {
        defer_low(x, as_method(deferred_backtokro), nullptr, 0, nullptr);
    }
    return nullptr;
}

//==============================================================================
// Saving and editing the script.

void insert_line(t_binbuf *b, std::vector<t_atom> atoms) { binbuf_insert(b, nullptr, kro_int(atoms.size()), atoms.data()); }

t_atom sym_atom(const char *s)
{
    t_atom a;
    atom_setsym(&a, gensym(s));
    return a;
}

t_atom long_atom(kro_int n)
{
    t_atom a;
    atom_setlong(&a, n);
    return a;
}

// The words of a text as symbol atoms after the head.
std::vector<t_atom> with_words(std::vector<t_atom> head, const std::string &text)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        if (end > at)
            head.push_back(sym_atom(text.substr(at, end - at).c_str()));
        at = end + 1;
    }
    return head;
}

void save_items(t_binbuf *b, const t_mbslot &s, std::vector<t_atom> head)
{
    if (!s.items)
        return;
    for (const t_mbitem *it : *s.items) {
        std::vector<t_atom> line = head;
        line.push_back(long_atom(it->item));
        insert_line(b, with_words(line, item_script_text(it)));
    }
}

void *menubar_save(t_menubar *x, t_binbuf *b)
{
    if (!x->m_saving)
        insert_line(b, {sym_atom("#N"), sym_atom("menubar"), long_atom(x->m_count), long_atom(x->m_flags)});
    insert_line(b, with_words({sym_atom("#X"), sym_atom("about")}, x->m_about->s_name));
    const std::pair<const char *, kro_int> numbers[] = {{"open", x->m_open}, {"newitem", x->m_new}, {"saveas", x->m_saveas}};
    for (const auto &[name, n] : numbers)
        if (n)
            insert_line(b, {sym_atom("#X"), sym_atom(name), long_atom(n)});
    if (x->m_close)
        insert_line(b, {sym_atom("#X"), sym_atom("closeitem")});
    save_items(b, x->m_slot[1], {sym_atom("#X"), sym_atom("file")});
    save_items(b, x->m_slot[2], {sym_atom("#X"), sym_atom("edit")});
    for (kro_int i = k_first_custom; i < x->m_count; i++) {
        const t_mbslot &s = x->m_slot[i];
        if (!s.initialized)
            continue;
        insert_line(b, with_words({sym_atom("#X"), sym_atom("menutitle"), long_atom(i + 1)}, s.title->s_name));
        save_items(b, s, {sym_atom("#X"), sym_atom("item"), long_atom(i + 1)});
    }
    insert_line(b, {sym_atom("#X"), sym_atom("end")});
    return nullptr;
}

void *menubar_dblclick(t_menubar *x)
{
    t_binbuf *b = binbuf_new();
    if (!b)
        return nullptr;
    x->m_saving = 1;
    menubar_save(x, b);
    x->m_saving = 0;
    t_handle h = sysmem_newhandle(0);
    kro_int length = 0;
    binbuf_totext(b, h, &length);
    std::string text(h && *h ? *h : "", size_t(length));
    sysmem_freehandle(h);
    binbuf_free(b);
    char *edited = nullptr;
    if (kro_upcall(kro_textwindowhooks.jdialog_boxeditorwindow, &x->m_ob, nullptr, "menubar script", text.c_str(), 0,
                   &edited) != 0 ||
        !edited)
        return nullptr;
    menubar_evaluate(&x->m_ob, edited);
    sysmem_freeptr(edited);
    return nullptr;
}

void *menubar_assist(t_menubar *x, void *, kro_int kind, kro_int index, char *text)
{
    if (kind == 1)
        std::snprintf(text, 256, "1 Enables Menus, 0 Disables Menus");
    else if (index >= 0 && index < k_max_menus && x->m_slot[index].title)
        std::snprintf(text, 256, "%s Menu Item Index Chosen", x->m_slot[index].title->s_name);
    else
        std::snprintf(text, 256, "Menu %ld Item Index Chosen", long(index) + 1);
    return nullptr;
}

void menubar_free(t_menubar *x)
{
    if (x->m_installed)
        menubar_restore(x);
    free_menus(x);
    if (sym_x()->s_thing == &x->m_ob)
        sym_x()->s_thing = nullptr;
}

//==============================================================================
// The receiver bound to "menubar".

void *receiver_anything(t_object *, t_symbol *s, kro_int ac, t_atom *av)
{
    static const char *const named[] = {"customabout", "customnew", "customopen", "customclose",
                                        "customsaveas", "customsave", "backtokro"};
    if (ac < 1)
        return nullptr;
    t_symbol *msg = gensym("itemchosen");
    void *data = reinterpret_cast<void *>(kro_word(atom_getlong(av)));
    for (const char *n : named)
        if (s == gensym(n))
            msg = s, data = nullptr;
    std::vector<t_menubar *> attached = s_attached;  // a notice may restore (detach) one
    for (t_menubar *x : attached)
        if (std::find(s_attached.begin(), s_attached.end(), x) != s_attached.end())
            menubar_notify(x, msg, data);
    return nullptr;
}

struct MenubarMessage {
    const char *name;  // selector
    method fn;         // the method
    char args[4];      // argument codes
};

const MenubarMessage s_menubar_messages[] = {
    {"about", as_method(menubar_about), {A_GIMME}},
    {"apple", as_method(menubar_about), {A_GIMME}},
    {"open", as_method(menubar_number), {A_GIMME}},
    {"newitem", as_method(menubar_number), {A_GIMME}},
    {"saveas", as_method(menubar_number), {A_GIMME}},
    {"closeitem", as_method(menubar_closeitem), {A_GIMME}},
    {"file", as_method(menubar_fileedit), {A_GIMME}},
    {"edit", as_method(menubar_fileedit), {A_GIMME}},
    {"menutitle", as_method(menubar_menutitle), {A_GIMME}},
    {"item", as_method(menubar_item), {A_GIMME}},
    {"end", as_method(menubar_end), {A_GIMME}},
    {"int", as_method(menubar_int), {A_LONG}},
    {"append", as_method(menubar_append), {A_GIMME}},
    {"checkitem", as_method(menubar_itemop<&t_menuhooks::jmenu_checkitem>), {A_LONG, A_LONG, A_LONG}},
    {"markitem", as_method(menubar_itemop<&t_menuhooks::jmenu_markitem>), {A_LONG, A_LONG, A_LONG}},
    {"enableitem", as_method(menubar_itemop<&t_menuhooks::jmenu_enableitem>), {A_LONG, A_LONG, A_LONG}},
    {"dblclick", as_method(menubar_dblclick), {0}},   // a message too: no arguments
    {"save", as_method(menubar_save), {A_CANT}},      // code only: fills the caller's message buffer
    {"stop", as_method(menubar_stop), {0}},
    {"assist", as_method(menubar_assist), {A_CANT}},  // code only: fills the caller's text
    {nullptr, nullptr, {0}},
};

void *menubar_new(t_symbol *, kro_int ac, t_atom *av);

void make_classes()
{
    t_class *c = class_new("menubar", as_method(menubar_new), as_method(menubar_free), kro_int(sizeof(t_menubar)),
                           nullptr, A_GIMME, 0);
    if (!c)
        return;
    for (const MenubarMessage *m = s_menubar_messages; m->name; m++)
        class_addmethod(c, m->fn, m->name, m->args[0], m->args[1], m->args[2], 0);
    if (class_register(_common_symbols->s_box, c) == 0)
        s_menubar_class = c;
    t_class *r = class_new("mbreceiver", nullptr, nullptr, kro_int(sizeof(t_object)), nullptr, 0);
    if (!r)
        return;
    class_addmethod(r, as_method(receiver_anything), "anything", A_GIMME, 0);
    if (class_register(_common_symbols->s_nobox, r) == 0)
        s_receiver_class = r;
    s_receiver = static_cast<t_object *>(object_alloc(r));
    if (s_receiver) {
        object_register(_common_symbols->s_nobox, symbol_unique(), s_receiver);
        gensym("menubar")->s_thing = s_receiver;
    }
}

void *menubar_new(t_symbol *, kro_int ac, t_atom *av)
{
    menubar_initclass();
    auto *x = s_menubar_class ? static_cast<t_menubar *>(object_alloc(s_menubar_class)) : nullptr;
    if (!x)
        return nullptr;
    kro_int count = ac > 0 ? atom_getlong(av) : 0;
    x->m_count = count < k_min_menus ? k_min_menus : (count > k_max_menus ? k_max_menus : count);
    x->m_flags = ac > 1 ? atom_getlong(av + 1) : 0;
    for (kro_int i = x->m_count - 1; i >= 0; i--) {
        x->m_slot[i].out = intout(x);
        x->m_slot[i].lookup = i == 1 ? gensym("customfilemenu") : i == 2 ? gensym("customeditmenu") : symbol_unique();
    }
    reset(x);
    sym_x()->s_thing = &x->m_ob;
    return x;
}

}  // namespace

void menubar_initclass(void) { std::call_once(s_menubar_once, make_classes); }

void menubar_evaluate(t_object *ob, const char *script)
{
    auto *x = reinterpret_cast<t_menubar *>(ob);
    t_binbuf *b = binbuf_new();
    if (!b || !script)
        return;
    t_handle h = sysmem_newhandle(kro_int(std::strlen(script)));
    if (h) {
        std::memcpy(*h, script, std::strlen(script));
        binbuf_text(b, h, kro_int(std::strlen(script)));
        sysmem_freehandle(h);
    }
    bool was = x->m_installed;
    if (was)
        menubar_restore(x);
    t_object *previous = sym_x()->s_thing;
    sym_x()->s_thing = &x->m_ob;
    free_menus(x);
    reset(x);
    binbuf_eval(b, 0, nullptr, nullptr);
    sym_x()->s_thing = previous == &x->m_ob ? nullptr : previous;
    binbuf_free(b);
    if (was)
        install(x);
}

kro_int menubar_installed(t_object *x) { return reinterpret_cast<t_menubar *>(x)->m_installed; }
