// jmenurun.cpp - the run-time side of the interface records (shell/jmenu.h):
// a chosen item or button reaching its target, menus enabled and checked
// before they open, state changes by command, and enumerated and folder
// menus filled, emptied and refilled.
//
// Item lists may change while a target answers ("updatecommand" may refill
// other commands): loops walk by index and re-check the menu through the
// registry of live menus after each call. Main thread only.
#include "shell/jmenu_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kro/atom.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/fileformat.h"
#include "kro/filewatcher.h"
#include "kro/hashtab.h"
#include "kro/jclue.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kernel/workorigin.h"
#include "platform/utf8.h"
#include "shell/shellplatform.h"
#include "shell/windowlist.h"
#include "kro/dispatch.h"
#include "kro/jwind.h"
#include "shell/jwind_internal.h"

using kro_native::as_method;

namespace {

// While this is set, interface_setmenus_forwindow uses it in place of the window it is handed, so
// items are enabled for the window the choice concerns.
t_object *s_targetwind = nullptr;  // the window a command or pop-up is for; not owned
t_object *s_popuptarget = nullptr; // the owner of a pop-up's window while it is open; not owned

// Symbols cached so that targets and ids can be compared by pointer. A null s.window means the set
// is not filled yet; the entry points that need it test that field and call
// jmenu_interface_cachesymbols.
struct t_syms {
    t_symbol *window, *owner, *getassoc, *updatecommand, *optionsdirty, *close, *selectwindow, *windowmenu,
        *windowsubmenu, *standin;
};
t_syms s;

// Turns an outside pointer into a record after looking it up among the live menus, so a pointer
// kept past its menu's end gives null and is not read.
t_jmenu *as_menu(t_object *menu) { return jmenu_isvalid(menu) ? reinterpret_cast<t_jmenu *>(menu) : nullptr; }

t_object *owner_of(t_object *wind) { return wind ? static_cast<t_object *>(object_method(wind, s.getassoc)) : nullptr; }

// fn(item) for every command item of the command, in every menu that holds it.
template <class Fn>
void each_item(t_jcommand *c, Fn fn)
{
    if (!c)
        return;
    // The loop runs over a copy, because work done in fn may add to or erase from the command's
    // own list of menus.
    std::vector<t_jmenu *> menus = *c->refs;
    for (t_jmenu *m : menus) {
        if (!jmenu_isvalid(&m->ob))
            continue;
        for (size_t i = 0; i < m->items->size(); i++) {
            t_jmenuitem *item = (*m->items)[i];
            // An item that jmenu_enumerate hung a submenu from has kind JMENUITEM_COMMAND as well,
            // so enabling, checking and renaming reach it too.
            if (item->command == c && item->kind == JMENUITEM_COMMAND)
                fn(m, item);
        }
    }
}

// Renumbers the items' positions after a removal.
void renumber(t_jmenu *m)
{
    // A separator uses up a number but gets none written, since one shared record stands for each
    // separator in each menu. Command, separator, command gives positions 1 and 3, with 2 left to
    // the separator.
    int16_t n = 0;
    for (t_jmenuitem *item : *m->items)
        if (item->kind != JMENUITEM_SEPARATOR)
            item->position = ++n;
        else
            ++n;
}

// Takes an item out of the id tables, the platform menu and the list, then frees it. The item must
// not be the shared separator, which other menus still hold; jmenu_clearcommands skips separators
// before it calls this.
void remove_item(t_jmenu *m, t_jmenuitem *item)
{
    t_jmenustate &st = jmenu_state();
    if (item->id) {
        st.id_commands.erase(item->id);
        st.id_items.erase(item->id);
    }
    // The platform item is found by its position, so it has to go while the positions still match
    // the platform menu; renumber closes the gap afterwards.
    sysmenu_deleteitem(m->sysmenu, item->position);
    std::erase(*m->items, item);
    delete item;
    renumber(m);
}

// Copies text into a bounded item-text buffer.
void item_text(const char *text, char (&out)[SYSMENU_TEXTMAX])
{
    copy_utf8_whole(text ? text : "", out, sizeof out);  // a menu shows whole characters
}

// Asks obj whether the command applies now. The result -1 can mean that there is no object or no
// method, or be the method's own answer; found tells these cases apart.
kro_int call_updatecommand(t_object *obj, t_symbol *message, bool *found)
{
    method fn = obj ? zgetfn(obj, s.updatecommand) : nullptr;
    *found = fn != nullptr;
    if (!fn)
        return -1;
    kro_word unused = 0;
    return kro_int(kro_native::fn_cast<kro_word (*)(t_object *, t_symbol *, kro_word *)>(fn)(obj, message, &unused));
}

}  // namespace

void jmenu_interface_cachesymbols()
{
    s = {gensym("window"), gensym("owner"), gensym("getassoc"), gensym("updatecommand"), gensym("optionsdirty"),
         gensym("close"), gensym("selectwindow"), gensym("windowmenu"), gensym("windowsubmenu"), gensym("standin")};
}

// Drops the two borrowed pointers; the cached symbols stay filled.
void jmenu_runreset()
{
    s_targetwind = nullptr;
    s_popuptarget = nullptr;
}

//==============================================================================
// Dispatch.

kro_int jmenu_process(kro_int id, t_object *wind)
{
    if (!s.window)
        jmenu_interface_cachesymbols();
    t_jcommand *c = jcommand_fromid(id);
    if (!c)
        return -1;
    // A command may be reached by an id that has no item, for instance from a toolbar button. The
    // text then stays empty and m null.
    t_jmenuitem *item = jmenuitem_fromid(id);
    char text[SYSMENU_TEXTMAX] = "";
    t_jmenu *m = item ? as_menu(item->menu) : nullptr;
    if (m)
        shellplatform_itemtext(item, text);
    t_object *receiver = nullptr;
    // "window" means the window passed in and "owner" the object that window answers for getassoc.
    // Any other target is the object bound to the symbol, and "owner" without a window is looked
    // up that way too.
    if (c->target == s.window)
        receiver = wind;
    else if (c->target == s.owner && wind)
        receiver = owner_of(wind);
    else
        receiver = c->target->s_thing;
    if (!receiver)
        return -1;
    s_targetwind = wind;
    workorigin_userevent event;  // a menu choice is the user's
    t_atom av[2];
    t_atom rv;
    if (!(c->flags & JCOMMAND_TOGGLE)) {
        // The items of an enumerated command share one message, so the receiver gets the chosen
        // item's text, and its id to tell equal texts apart.
        if (*c->enummsg->s_name) {
            atom_setsym(av, gensym(text));
            atom_setlong(av + 1, id);
            object_method_typed(receiver, c->message, 2, av, &rv);
        } else {
            // The text the item shows now decides which message goes out: after
            // jmenu_command_invert has put the inverse label there, the choice sends invmsg. A
            // command with an empty invmsg sends its plain message whatever the text.
            bool inverse = *c->invmsg->s_name && !std::strcmp(text, c->invlabel->s_name);
            atom_setlong(av, id);
            object_method_typed(receiver, inverse ? c->invmsg : c->message, 1, av, &rv);
        }
    } else if (item && m) {
        // Sends the state wanted, not the present one: a checked item sends 0, an unchecked one 1.
        // The mark itself is not changed here; that is left to jmenu_command_setstate. The value
        // comes from the item's mark, so this branch needs a live item.
        atom_setlong(av, sysmenu_getcheck(m->sysmenu, item->position, nullptr) ? 0 : 1);
        object_method_typed(receiver, c->message, 1, av, &rv);
        if (!(c->flags & JCOMMAND_NODIRTY))
            if (t_object *kro = _common_symbols->s_kro->s_thing)
                object_method_typed(kro, s.optionsdirty, 0, nullptr, &rv);
    }
    s_targetwind = nullptr;
    return 0;
}

// jmenu_process answers 0 or -1, so the narrowing loses nothing.
int16_t interface_process(kro_int id, t_object *wind) { return int16_t(jmenu_process(id, wind)); }

kro_int jmenu_popup(t_object *menu, t_object *wind, kro_int x, kro_int y, t_symbol *selected)
{
    t_jmenu *m = as_menu(menu);
    if (!m)
        return 0;
    // Position 0 stands when no item's command has the selected message; otherwise the first such
    // item gives the position at which the pop-up opens.
    kro_int position = 0;
    for (t_jmenuitem *item : *m->items)
        if (selected && item->command && item->command->message == selected) {
            position = item->position;
            break;
        }
    // Both are set before the menu opens, so that an update running while it is up asks this
    // window's owner: jmenu_update puts s_popuptarget ahead of the owner it is given.
    if (wind) {
        s_targetwind = wind;
        s_popuptarget = owner_of(wind);
    }
    uint32_t cmd = sysmenu_cmdid_popup(m->sysmenu, y, x, position);
    // A command id of 0 means nothing was chosen, as real ids start at 1.
    kro_int result = cmd ? jmenu_process(kro_int(cmd), wind) : 0;
    s_popuptarget = nullptr;
    s_targetwind = nullptr;
    return result;
}

// A pop-up click on an item with a menu opens that menu at the command named like the item. Other
// clicks run the item's command under its current id, and an item with neither does nothing.
kro_int jtoolbaritem_processclick(t_jtoolbaritem *item, t_object *wind, kro_int popup, kro_int x, kro_int y)
{
    if (!item)
        return 0;
    if (popup && item->menu)
        return jmenu_popup(item->menu, wind, x, y, item->name);
    if (item->command)
        return jmenu_process(item->command->id, wind);
    return 0;
}

// Answers through the two out parameters, either of which may be null; the return value is 0 on
// each path. The check state is the one kept in the command, not read from a menu.
kro_int jtoolbaritem_getstatus(t_jtoolbaritem *item, t_object *owner, kro_int *checked, kro_int *enabled)
{
    if (!item || !item->command)
        return 0;
    if (checked)
        *checked = item->command->checked;
    kro_int e = jcommand_getenable(item->command, owner);
    // With an answer of -1 *enabled is left as it was, so the caller should set it to a default
    // before the call.
    if (enabled && e != -1)
        *enabled = e ? 1 : 0;
    return 0;
}

t_object *jmenu_gettargetwind(void) { return s_targetwind; }

// Clears the target if it is this very window, so a call for another window does not disturb a
// command in progress.
void jmenu_cleartargetwind(t_object *wind)
{
    if (wind && s_targetwind == wind)
        s_targetwind = nullptr;
}

void jcommand_showclue(t_jcommand *command, const char *title)
{
    const char *text = nullptr;
    if (command) {
        // A command without a clue name of its own is looked up under its message.
        t_symbol *key = *command->cluename->s_name ? command->cluename : command->message;
        const char *headline = nullptr;
        jclue_getmessage(gensym("commands"), key, &headline, &text);
    }
    // With nothing to show the clue is emptied, so the text of the item pointed at before does not
    // linger.
    if (!command || !text || !*text) {
        jclue_writetext(0, "", "");
        return;
    }
    const char *heading = title && *title ? title : command->label->s_name;
    jclue_writetext(0, heading, text);
}

void jmenu_showcmdclue(kro_int id) { jcommand_showclue(jcommand_fromid(id), nullptr); }

// Letters match in either case, as both sides are raised to capitals: 'a' (97) becomes 65. Bits 0
// and 1 of the modifiers must agree and higher bits are ignored, so 5 (shift and control) matches
// a shortcut with 1 (shift). Disabled items are passed over. The table has no order, so two
// enabled items should not share a shortcut.
kro_int jmenu_shortcut_find(kro_int key, kro_int modifiers)
{
    auto upper = [](kro_int k) { return k >= 'a' && k <= 'z' ? k - 32 : k; };
    for (auto &entry : jmenu_state().id_items) {
        t_jmenuitem *item = entry.second;
        const t_jshortcut &k = item->shortcut;
        if (item->kind == JMENUITEM_COMMAND && k.kind == 1 && upper(k.key) == upper(key) &&
            (k.modifiers & 3) == (modifiers & 3) && item->enabled)
            return item->id;
    }
    return 0;
}

//==============================================================================
// State changes.

kro_int jmenu_command_enable(t_symbol *command, kro_int state)
{
    t_jcommand *c = jcommand_lookup(command);
    if (!c)
        return -1;
    jcommand_enable(c, state);
    return 0;
}

// Touches the items that exist now. The state is not kept in the command, so items added later
// start enabled.
void jcommand_enable(t_jcommand *command, kro_int state)
{
    each_item(command, [&](t_jmenu *, t_jmenuitem *item) { jmenuitem_enable(item, state); });
}

void jmenuitem_enable(t_jmenuitem *item, kro_int state)
{
    if (!item)
        return;
    // The flag is kept in the record as well as in the platform menu because jmenu_shortcut_find
    // reads it to refuse the keys of disabled items.
    item->enabled = state ? 1 : 0;
    if (t_jmenu *m = as_menu(item->menu))
        sysmenu_setitem(m->sysmenu, item->position, item->enabled);
}

kro_int jmenuitem_getid(t_jmenuitem *item) { return item ? item->id : 0; }

kro_int jmenu_command_setstate(t_symbol *command, kro_int state)
{
    t_jcommand *c = jcommand_lookup(command);
    if (!c)
        return -1;
    // The state is stored in the command before its items are marked, so getstate and toolbar
    // buttons agree with the menus even when no item exists.
    c->checked = state ? 1 : 0;
    each_item(c, [&](t_jmenu *m, t_jmenuitem *item) { sysmenu_checkitem(m->sysmenu, item->position, c->checked); });
    return 0;
}

kro_int jmenu_command_getstate(t_symbol *command, kro_int *state)
{
    t_jcommand *c = jcommand_lookup(command);
    if (!c)
        return -1;
    if (state)
        *state = c->checked;
    return 0;
}

kro_int jmenu_command_settext(t_symbol *command, const char *text)
{
    t_jcommand *c = jcommand_lookup(command);
    if (!c)
        return -1;
    char buf[SYSMENU_TEXTMAX];
    item_text(text, buf);
    each_item(c, [&](t_jmenu *m, t_jmenuitem *item) {
        shellplatform_setitemtext(item, buf);
        // The new text is temporary: jmenu_updatecommand sees this flag and puts the command's
        // label back. The label itself is not changed, so jmenu_command_gettext still gives the
        // old text.
        item->textchanged = 1;
    });
    return 0;
}

t_symbol *jmenu_command_gettext(t_symbol *command)
{
    t_jcommand *c = jcommand_lookup(command);
    return c ? c->label : nullptr;
}

kro_int jmenu_command_invert(t_symbol *command, kro_int inverted)
{
    t_jcommand *c = jcommand_lookup(command);
    if (!c)
        return -1;
    const char *text = inverted ? c->invlabel->s_name : c->label->s_name;
    // Unlike jmenu_command_settext this does not set textchanged, so the inverse label stays
    // through menu updates, and jmenu_process can recognise it when the item is chosen.
    each_item(c, [&](t_jmenu *, t_jmenuitem *item) { shellplatform_setitemtext(item, text); });
    return 0;
}

void jmenu_command_enableall_fortarget(t_symbol *target, kro_int state)
{
    // Commands are gathered first and enabled afterwards, so the walk over the table is finished
    // before items change. Records replaced by a later definition are no longer in the table and
    // are not reached.
    std::vector<t_jcommand *> commands;
    for (auto &entry : jmenu_state().commands)
        if (entry.second->target == target)
            commands.push_back(entry.second);
    for (t_jcommand *c : commands)
        jcommand_enable(c, state);
}

namespace {
t_jmenuitem *item_at(t_object *menu, kro_int position)
{
    t_jmenu *m = as_menu(menu);
    if (!m)
        return nullptr;
    // Separators are skipped because the shared record has no position that belongs to this menu.
    for (t_jmenuitem *item : *m->items)
        if (item->kind != JMENUITEM_SEPARATOR && item->position == position)
            return item;
    return nullptr;
}
}  // namespace

// Sets the mark on this one item; the command's own checked state stays as it is, so
// jmenu_command_getstate does not report the change.
void jmenu_checkitem(t_object *menu, kro_int position, kro_int value)
{
    if (item_at(menu, position))
        sysmenu_checkitem(as_menu(menu)->sysmenu, int16_t(position), value);
}

void jmenu_enableitem(t_object *menu, kro_int position, kro_int value) { jmenuitem_enable(item_at(menu, position), value); }

void jmenu_markitem(t_object *menu, kro_int position, kro_int value)
{
    if (item_at(menu, position))
        sysmenu_setmark(as_menu(menu)->sysmenu, int16_t(position), value);
}

kro_int jmenu_getitemformenuindex(kro_int packed, t_jmenuitem **item)
{
    // The upper 16 bits hold the platform menu id and the low 15 the item's position: 0x01000003
    // is menu 256, item 3.
    int16_t id = int16_t(uint32_t(packed) >> 16);
    for (t_jmenu *m : jmenu_state().live_menus)
        if (m->menuid == id) {
            t_jmenuitem *found = item_at(&m->ob, packed & 0x7FFF);
            if (item)
                *item = found;
            return found ? 0 : -1;
        }
    if (item)
        *item = nullptr;
    return -1;
}

// Check marks from attributes: mode 1 name, 2 number, 3 index.
void jmenu_command_markvalue(t_jcommand *c, kro_int mode, const t_atom &value, kro_int on)
{
    for (t_jmenu *m : std::vector<t_jmenu *>(*c->refs)) {
        if (!jmenu_isvalid(&m->ob))
            continue;
        for (size_t i = 0; i < m->items->size(); i++) {
            t_jmenuitem *item = (*m->items)[i];
            // The kind is not tested, so a submenu item that carries this command can be marked as
            // well.
            if (item->command != c)
                continue;
            char text[SYSMENU_TEXTMAX] = "";
            shellplatform_itemtext(item, text);
            bool match = false;
            if (mode == 1)
                match = value.a_type == A_SYM && *value.a_w.w_sym->s_name && !std::strcmp(text, value.a_w.w_sym->s_name);
            else if (mode == 2) {
                // Mode 2 reads the number at the start of the text, so "64 samples" matches 64.
                // The test on end keeps a text without a leading number from counting as 0.
                char *end = nullptr;
                long n = std::strtol(text, &end, 10);
                match = end != text && value.a_type == A_LONG && n == value.a_w.w_long;
            } else if (mode == 3)
                match = value.a_type == A_LONG && kro_int(i) == value.a_w.w_long;
            // Items that do not match keep their marks, so moving a mark takes one call with the
            // old value and on 0, and one with the new value and on 1.
            if (match)
                sysmenu_checkitem(m->sysmenu, item->position, on);
        }
    }
}

//==============================================================================
// Menu update.

kro_int jcommand_getenable(t_jcommand *command, t_object *owner)
{
    if (!command)
        return -1;
    if (!s.window)
        jmenu_interface_cachesymbols();
    // An "owner" target is the object passed in, not whatever is bound to the symbol; other
    // targets, "window" among them, are asked through their binding.
    t_object *obj = command->target == s.owner ? owner : command->target->s_thing;
    bool found = false;
    return call_updatecommand(obj, command->message, &found);
}

void jmenu_updatecommand(t_jmenuitem *item, t_object *owner)
{
    t_jmenu *m = item ? as_menu(item->menu) : nullptr;
    if (!m)
        return;
    if (item->kind == JMENUITEM_COMMAND && item->command) {
        // Enumerated items keep the state their enumerator gave them and are not asked about one
        // by one.
        if (m->flags & 1)
            return;
        if (item->textchanged) {
            shellplatform_setitemtext(item, item->command->label->s_name);
            item->textchanged = 0;
        }
        kro_int e = jcommand_getenable(item->command, owner);
        // With -1 the item keeps its present state, so a target that does not answer does not grey
        // it out.
        if (e != -1)
            jmenuitem_enable(item, e != 0);
        return;
    }
    if (item->kind != JMENUITEM_SUBMENU)
        return;
    // A submenu item is judged by its own command if that is aimed at the owner, otherwise by the
    // command named as the submenu's enabler. If neither serves, or there is no owner, its state
    // is left alone.
    t_jcommand *c = item->command;
    if (!(c && c->target == s.owner && owner)) {
        t_jmenu *sub = as_menu(item->submenu);
        c = sub ? jcommand_lookup(sub->enabler) : nullptr;
        if (!(c && c->target == s.owner && owner))
            return;
    }
    bool found = false;
    kro_int e = call_updatecommand(owner, c->message, &found);
    // Here a missing updatecommand method disables the item, while for a command item it changes
    // nothing. An answer of -1 from a real method counts as yes.
    jmenuitem_enable(item, found ? e != 0 : 0);
}

void jmenu_update(t_object *menu, t_object *owner)
{
    if (!s.window)
        jmenu_interface_cachesymbols();
    if (s_popuptarget)
        owner = s_popuptarget;
    for (size_t i = 0; jmenu_isvalid(menu) && i < as_menu(menu)->items->size(); i++)
        jmenu_updatecommand((*as_menu(menu)->items)[i], owner);
}

void interface_setmenus_default(void)
{
    if (!s.window)
        jmenu_interface_cachesymbols();
    // Without a window nothing can receive these commands, so they are switched off together;
    // commands aimed at bound names keep their state.
    jmenu_command_enableall_fortarget(s.owner, 0);
    jmenu_command_enableall_fortarget(s.window, 0);
}

void interface_setmenus_forwindow(t_object *wind, t_sysmenu *menu)
{
    if (!s.window)
        jmenu_interface_cachesymbols();
    t_object *w = s_targetwind ? s_targetwind : wind;
    // The platform menu carries its record as a reference. The pointer is checked against the live
    // menus before any field of it is used.
    auto *m = reinterpret_cast<t_jmenu *>(sysmenu_getreference(menu, KRO_FOURCC('j', 'm', 'e', 'n')));
    if (!m || !jmenu_isvalid(&m->ob))
        return;
    t_object *owner = nullptr;
    if (w) {
        // Enables the window commands as a group first; the calls for close and selectwindow below
        // must come after it, as they correct that for two of them.
        jmenu_command_enableall_fortarget(s.window, 1);
        owner = owner_of(w);
        // Only a window object can say whether it closes now; other targets can.
        const bool wind = object_classname(w) == gensym("jwind");
        jmenu_command_enable(s.close, wind ? jwind_canclose(reinterpret_cast<t_jwind *>(w)) : 1);
        // The window already on top cannot be brought forward, so the command is off for it.
        jmenu_command_enable(s.selectwindow, w == interface_gettopwindow() ? 0 : 1);
    } else {
        interface_setmenus_default();
    }
    jmenu_update(&m->ob, owner);
    // The update may have freed the menu, hence the second check. s.window serves here as a
    // command message, the one whose items list the windows; they are rebuilt each time the menu
    // is prepared.
    if (jmenu_isvalid(&m->ob) && (m->id == s.windowmenu || m->id == s.windowsubmenu))
        jmenu_command_invalidate(s.window, nullptr, nullptr);
}

//==============================================================================
// Enumeration.

kro_int jmenu_addenum2(t_object *menu, t_symbol *command, const char *text, t_jmenuitem **out)
{
    t_jmenu *m = as_menu(menu);
    t_jcommand *c = jcommand_lookup(command);
    if (out)
        *out = nullptr;
    if (!m || !c)
        return 0;
    // The menu is added to the command's list so that later calls by command, such as enabling or
    // clearing, find the new item.
    jmenu_addref(c, m);
    t_jmenuitem *item = jmenu_newitem(JMENUITEM_COMMAND, c);
    char buf[SYSMENU_TEXTMAX];
    item_text(text, buf);
    jmenu_appenditem(m, item, buf);
    if (out)
        *out = item;
    return item->id;
}

kro_int jmenu_addenum(t_object *menu, t_symbol *command, const char *text)
{
    return jmenu_addenum2(menu, command, text, nullptr);
}

void jmenu_enumerate(t_object *menu, t_symbol *command)
{
    t_jmenu *m = as_menu(menu);
    t_jcommand *c = jcommand_lookup(command);
    // A menu with flag 1 is itself the result of an enumeration and is filled through the menu it
    // hangs from, not directly.
    if (!m || !c || (m->flags & 1))
        return;
    if (!s.window)
        jmenu_interface_cachesymbols();
    t_jmenu *into = m;
    // The items go into a submenu with an id made from the message: "recent" gives
    // "recent_submenu". An existing menu of that id is emptied and used again; otherwise one is
    // made.
    if (c->flags & JCOMMAND_SUBMENU) {
        char id[512];
        std::snprintf(id, sizeof id, "%s_submenu", c->message->s_name);
        into = as_menu(jmenu_lookup(gensym(id)));
        if (into) {
            // The flag is lowered for this call because jmenu_clearcommands keeps anchored items
            // while it is set, and here old ones would pile up.
            c->flags &= ~JCOMMAND_SUBMENU;  // empties the anchors too
            jmenu_clearcommands(&into->ob, command);
            c->flags |= JCOMMAND_SUBMENU;
        } else
            into = jmenu_make(gensym(id), c->label, c->navkey);
        if (!into)
            return;
        into->flags |= 1;
    }
    t_object *bound = c->enumtarget ? c->enumtarget->s_thing : nullptr;
    // With nobody bound to answer, one item keeps the command's place in the menu until a later
    // refill finds its target.
    if (!bound) {
        t_jmenuitem *item = nullptr;
        jmenu_addenum2(&into->ob, command, s.standin->s_name, &item);
        if (item)
            item->anchor = 1;
    } else {
        // The receiver is expected to add its items with jmenu_addenum or a related call. It may
        // also free menus, so both are checked again before the submenu is attached.
        object_method(bound, c->enummsg, &into->ob, command);
    }
    if (!(c->flags & JCOMMAND_SUBMENU) || !jmenu_isvalid(&m->ob) || !jmenu_isvalid(&into->ob))
        return;
    // An item the command already has here takes the submenu, so the entry keeps its place in the
    // menu across refills.
    for (t_jmenuitem *item : *m->items)
        if (item->command == c && item->kind != JMENUITEM_SEPARATOR) {
            item->submenu = &into->ob;
            sysmenu_assignsubmenu(m->sysmenu, item->position, into->sysmenu);
            return;
        }
    if (t_jmenuitem *anchor = jmenu_addsubmenu(&m->ob, &into->ob, command)) {
        // Changed from a submenu item to a command item so that jmenu_clearcommands empties it but
        // leaves it in the menu, ready for the next refill.
        anchor->kind = JMENUITEM_COMMAND;
        anchor->anchor = 1;
    }
}

void jmenu_clearcommands(t_object *menu, t_symbol *command)
{
    t_jmenu *m = as_menu(menu);
    t_jcommand *c = jcommand_lookup(command);
    if (!m || !c)
        return;
    // The index moves on when an item stays. After a removal the next item slides into the same
    // slot, so stepping then would miss it.
    for (size_t i = 0; jmenu_isvalid(menu) && i < m->items->size();) {
        t_jmenuitem *item = (*m->items)[i];
        if (item->command != c || item->kind == JMENUITEM_SEPARATOR) {
            i++;
            continue;
        }
        if (item->kind == JMENUITEM_COMMAND && item->submenu) {
            t_object *sub = item->submenu;
            item->submenu = nullptr;
            // The platform menu lets go of the submenu before object_free destroys it, so the item
            // does not point at a menu that is gone.
            sysmenu_assignsubmenu(m->sysmenu, item->position, nullptr);
            if (jmenu_isvalid(sub)) {
                kro_int saved = c->flags;
                // With the flag lowered the nested call removes every item of the command in the
                // submenu, anchored ones included; the saved flags are put back after it.
                c->flags &= ~JCOMMAND_SUBMENU;
                jmenu_clearcommands(sub, command);
                c->flags = saved;
                object_free(sub);  // out of the menu table; its id is free again
            } else {
                cpost("bad submenu\n");
            }
            i++;
        } else if (item->kind == JMENUITEM_COMMAND) {
            // The item that a submenu hung from stays, even when it is empty now; jmenu_enumerate
            // hangs the new submenu from it.
            if ((c->flags & JCOMMAND_SUBMENU) && item->anchor) {
                i++;
                continue;
            }
            remove_item(m, item);
        } else {
            // A folder's submenu is emptied but not freed. fill_folder finds it again by its id at
            // the next refill.
            if (jmenu_isvalid(item->submenu))
                jmenu_clearcommands(item->submenu, command);
            remove_item(m, item);
        }
    }
}

void jmenu_clearenums(t_object *menu, t_symbol *command)
{
    t_jcommand *c = jcommand_lookup(command);
    if (!c)
        return;
    if (menu) {
        jmenu_clearcommands(menu, command);
        return;
    }
    // Without a menu each menu holding the command is cleared. The copy is needed because the loop
    // erases folder submenus from the original list; jmenu_addref enters them again when they are
    // refilled.
    std::vector<t_jmenu *> menus = *c->refs;
    for (t_jmenu *m : menus) {
        if (!jmenu_isvalid(&m->ob))
            continue;
        jmenu_clearcommands(&m->ob, command);
        if (jmenu_isvalid(&m->ob) && (m->flags & 2))
            std::erase(*c->refs, m);
    }
}

void jmenu_command_invalidate(t_symbol *command, t_object *menu, t_object *owner)
{
    t_jcommand *c = jcommand_lookup(command);
    if (!c || !*c->enummsg->s_name)
        return;
    if (!s.window)
        jmenu_interface_cachesymbols();
    // jmenu_enumerate finds its enumerator through the symbol's binding, so "owner" is bound to
    // the given object for the length of the refill. The former binding must be restored on the
    // way out, so do not return between the two.
    bool bind = owner && c->enumtarget == s.owner;
    t_object *saved = s.owner->s_thing;
    if (bind)
        s.owner->s_thing = owner;
    jmenu_clearenums(menu, command);
    if (menu) {
        jmenu_enumerate(menu, command);
    } else {
        // Copied after the clearing, which may have shortened the list. Menus with flag 1 are left
        // out, since they are refilled from the menus they hang from.
        std::vector<t_jmenu *> menus = *c->refs;
        for (t_jmenu *m : menus)
            if (jmenu_isvalid(&m->ob) && !(m->flags & 1))
                jmenu_enumerate(&m->ob, command);
    }
    if (bind)
        s.owner->s_thing = saved;
}

//==============================================================================
// Folder menus.

namespace {

// What is remembered of a file behind a menu item, stored in the result table under the item's id
// so that jmenu_enumerate_getfile can find the file after a choice.
struct t_jenum {
    t_object ob;
    t_symbol *name;   // the file name as found
    int16_t path;     // its folder
    t_fourcc type;
    kro_word extra;
};

t_class *jenum_class()
{
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("jenum", nullptr, nullptr, kro_int(sizeof(t_jenum)), nullptr, 0);
        class_register(_common_symbols->s_nobox, c);
    }
    return c;
}

// The table is keyed by symbols, so the id is written out in decimal: 257 becomes "257". Storing
// and looking up must both go through here.
t_symbol *id_key(kro_int id)
{
    char key[32];
    std::snprintf(key, sizeof key, "%d", int(id));
    return gensym(key);
}

bool type_listed(t_fourcc type, kro_int count, const t_fourcc *types)
{
    if (count <= 0 || !types)
        return true;
    return std::find(types, types + count, type) != types + count;
}

// The settings that stay the same through the recursion of fill_folder. The pointers are borrowed
// and need to last as long as the fill.
struct t_pathfill {
    t_symbol *command;
    kro_int flags;
    method filter;
    kro_int typecount;
    const t_fourcc *types;
    t_object *result;
};

void fill_folder(t_jmenu *m, int16_t path, const t_pathfill &f, int depth)
{
    t_folderstate *folder = path_openfolder(path);
    if (!folder)
        return;
    char name[KRO_PATH_MAX];
    t_fourcc type = 0;
    while (path_foldernextfile(folder, &type, name, 0)) {
        if (name[0] == '.')
            continue;
        // Without flag 1 a folder is treated like a file and has to pass the type list and the
        // filter.
        if (type == KRO_FOURCC('f', 'o', 'l', 'd') && (f.flags & 1)) {
            int16_t sub = 0;
            // Bounds the recursion, for instance when a link leads back to a parent. The first
            // folder has depth 0 and the last one opened depth 33.
            if (depth > 32 || path_getpath(path, name, &sub) != 0)
                continue;
            char id[512];
            // The prefix takes 14 bytes and the name at most 480, so with the closing zero the id
            // fits in 512.
            std::snprintf(id, sizeof id, "enumeratepath_%.480s", name);
            t_jmenu *submenu = as_menu(jmenu_lookup(gensym(id)));
            // A submenu left from an earlier fill still holds its items and must be emptied, or
            // they would show twice.
            if (submenu)
                jmenu_clearcommands(&submenu->ob, f.command);
            else
                submenu = jmenu_make(gensym(id), gensym(name), 0);
            if (!submenu)
                continue;
            // 3 joins the flags 1, enumerated items, and 2, a folder submenu; jmenu_clearenums
            // looks at the second.
            submenu->flags |= 3;
            jmenu_addsubmenu(&m->ob, &submenu->ob, f.command);
            fill_folder(submenu, sub, f, depth + 1);
            continue;
        }
        if (!type_listed(type, f.typecount, f.types))
            continue;
        if (f.filter && kro_native::fn_cast<kro_word (*)(t_fourcc, const char *, int16_t)>(f.filter)(type, name, path))
            continue;
        char text[SYSMENU_TEXTMAX];
        std::snprintf(text, sizeof text, "%.255s", name);
        // Without a type list the file's own type is passed as a list of one.
        if (f.flags & 2)
            fileformat_stripsuffix(text, f.typecount > 0 ? f.types : &type, int16_t(f.typecount > 0 ? f.typecount : 1));
        if (f.flags & 4)
            std::strncat(text, "...", sizeof text - std::strlen(text) - 1);
        kro_int id = jmenu_addenum(&m->ob, f.command, text);
        if (f.result && id) {
            auto *e = static_cast<t_jenum *>(object_alloc(jenum_class()));
            if (e) {
                // The name is kept in full, as the item text may be cut at 255 bytes, lose its
                // suffix or gain dots and would no longer lead to the file.
                e->name = gensym(name);
                e->path = path;
                e->type = type;
                e->extra = 0;
                hashtab_store(reinterpret_cast<t_hashtab *>(f.result), id_key(id), &e->ob);
            }
        }
    }
    path_closefolder(folder);
}

}  // namespace

void jmenu_enumerate_path(t_object *menu, t_symbol *command, int16_t path, kro_int flags, method filter,
                          kro_int typecount, const t_fourcc *types, t_object *result)
{
    t_jmenu *m = as_menu(menu);
    if (!m || !jcommand_lookup(command))
        return;
    // Emptied first, so a repeated call refills the menu and does not append to it.
    jmenu_clearcommands(menu, command);
    fill_folder(m, path, {command, flags, filter, typecount, types, result}, 0);
}

kro_int jmenu_enumerate_getfile(t_object *result, kro_int id, t_fourcc *type, char *name, int16_t *path,
                                kro_word *extra)
{
    t_object *found = nullptr;
    if (!result)
        return -1;
    if (kro_int err = hashtab_lookup(reinterpret_cast<t_hashtab *>(result), id_key(id), &found); err || !found)
        return err ? err : -1;
    // The entry is taken to be a t_jenum, so the table must come from jmenu_enumerate_path;
    // jmenu_enumerate_data stores the producer's own objects.
    auto *e = reinterpret_cast<t_jenum *>(found);
    if (type)
        *type = e->type;
    // The caller's buffer must hold KRO_PATH_MAX bytes.
    if (name)
        std::snprintf(name, KRO_PATH_MAX, "%s", e->name->s_name);
    if (path)
        *path = e->path;
    if (extra)
        *extra = e->extra;
    return 0;
}

void jmenu_enumerate_symbolarray(t_object *menu, t_symbol *command, kro_int count, t_symbol **symbols, kro_int *ids)
{
    jmenu_clearcommands(menu, command);
    for (kro_int i = 0; i < count && symbols; i++) {
        kro_int id = jmenu_addenum(menu, command, symbols[i] ? symbols[i]->s_name : "");
        // ids runs parallel to symbols and needs room for count entries. A "-" entry is reported
        // as 0, which is no real id, so a search for a chosen item cannot land on it.
        if (ids)
            ids[i] = symbols[i] && !std::strcmp(symbols[i]->s_name, "-") ? 0 : id;
    }
}

namespace {
struct t_pathwatcher {
    t_object ob;
    t_symbol *command;
    int16_t path;
    kro_word extra;
    t_object *watcher;  // owned (never stopped)
};

void *pathwatcher_filechanged(t_pathwatcher *x)
{
    // Null for the menu refills the command wherever it is enumerated; null for the owner leaves
    // the binding of "owner" alone.
    jmenu_command_invalidate(x->command, nullptr, nullptr);
    return nullptr;
}
}  // namespace

void jcommand_watchpath(t_symbol *command, int16_t path, kro_word extra)
{
    static t_class *c = nullptr;
    if (!c) {
        c = class_new("jmenu_pathwatcher", nullptr, nullptr, kro_int(sizeof(t_pathwatcher)), nullptr, 0);
        class_addmethod(c, as_method(pathwatcher_filechanged), "filechanged", A_CANT, 0);
        class_register(_common_symbols->s_nobox, c);
    }
    auto *x = static_cast<t_pathwatcher *>(object_alloc(c));
    if (!x)
        return;
    x->command = command;
    x->path = path;
    x->extra = extra;
    // The new object is handed over as the one to tell of changes, which reach it through the
    // "filechanged" method registered above.
    x->watcher = filewatcher_new(&x->ob, path, "");
    if (x->watcher)
        filewatcher_start(x->watcher);
}

void jmenu_enumerate_data(t_object *menu, t_symbol *command, kro_word, method producer, void *arg, t_object *result)
{
    // Comes before the test of the producer, so a call with a null producer just empties the menu.
    jmenu_clearcommands(menu, command);
    if (!producer)
        return;
    using Producer = kro_int (*)(kro_int index, void *arg, char *text, void **value);
    auto produce = reinterpret_cast<Producer>(reinterpret_cast<void (*)()>(producer));
    for (kro_int i = 0;; i++) {
        // Text and value are fresh for each index, so a producer that leaves them alone gives an
        // empty text and stores nothing.
        char text[512] = "";
        void *value = nullptr;
        if (!produce(i, arg, text, &value))
            break;
        const kro_int id = jmenu_addenum(menu, command, text);
        if (result && value && id)
            hashtab_store(reinterpret_cast<t_hashtab *>(result), id_key(id), static_cast<t_object *>(value));
    }
}
