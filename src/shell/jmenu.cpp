// jmenu.cpp - the records of the interface definition (shell/jmenu.h):
// commands, menus and their items, menu bars, toolbars, their tables and ids,
// and reading "krointerface.json".
//
// Key variants: a single value is read from "<key>_linux", then "<key>"; a
// list from "<key>_runtime_linux", "<key>_runtime", "<key>_linux", "<key>".
// Records replaced by a later definition are kept (marked replaced): items
// and id tables may still reach them. The run-time side (dispatch, enabling,
// enumerations) is jmenurun.cpp.
// Main thread only.
#include "shell/jmenu_internal.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/jpatcher.h"
#include "kro/jpatchercontroller.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/attrcalls.h"
#include "kro/objmethod.h"
#include "kro/atom.h"
#include <algorithm>
#include "kro/dispatch.h"
#include "shell/shellplatform.h"
#include "patcher/jpatchercontroller_internal.h"

using kro_native::as_method;

// Turns interface dictionaries into linked command, menu, bar and toolbar records, reachable from
// the one state returned here. The dictionary readers pick out the values and hand them to the
// constructors, which register commands, menus and toolbars by name. A menu looks up its commands
// and submenus while it is filled, so commands must come first, then menus, then bars and
// toolbars. Command items get numbers of their own, and the id tables lead from a number back to
// item and command. jmenu_dropmenu undoes a menu's links; jmenu_reset frees the records and starts
// afresh.
t_jmenustate &jmenu_state()
{
    // Never destroyed: the tables live for the whole run, and code running
    // while the program ends (quit tasks, windows going) may still read them.
    static t_jmenustate &s = *new t_jmenustate;
    return s;
}

namespace {

// One static item serves as the separator of all menus. It belongs to no menu and must never be
// deleted, which is why jmenu_dropmenu compares against its address.
t_jmenuitem s_separator = {JMENUITEM_SEPARATOR, nullptr, nullptr, nullptr, 0, 0, {}, 0, 0, 0, 0};

// Fields filled through this are never null, so their s_name can be read without a check.
t_symbol *sym_or_empty(t_symbol *s) { return s ? s : gensym(""); }

// The first atom of key in d, or false.
bool first_atom(t_object *d, const char *key, t_atom *out)
{
    // Fails alike for a key that is absent, unreadable or empty. Just the first atom counts; the
    // rest of a longer value is ignored.
    kro_int ac = 0;
    t_atom *av = nullptr;
    auto *dict = reinterpret_cast<t_dictionary *>(d);
    if (!dictionary_hasentry(dict, gensym(key)) || dictionary_getatoms(dict, gensym(key), &ac, &av) != 0 || ac < 1)
        return false;
    *out = av[0];
    return true;
}

// A plain string value (no variants), or null.
t_symbol *plain_sym(t_object *d, const char *key)
{
    // A number under the key gives null too, as it is not turned into text.
    t_atom a;
    if (!first_atom(d, key, &a) || a.a_type != A_SYM)
        return nullptr;
    return a.a_w.w_sym;
}

// A single value: "<key>_linux", then "<key>".
bool variant_atom(t_object *d, const char *key, t_atom *out)
{
    // An empty "_linux" entry counts as absent, because first_atom fails on it and the plain key
    // is tried next.
    char name[512];
    std::snprintf(name, sizeof name, "%s_linux", key);
    return first_atom(d, name, out) || first_atom(d, key, out);
}

// Gives the empty symbol, never null, so jcommand_fromdictionary can read s_name at once. A
// "_linux" entry of the wrong type also gives the empty symbol: the plain key is not tried after
// it.
t_symbol *variant_sym(t_object *d, const char *key)
{
    t_atom a;
    if (!variant_atom(d, key, &a) || a.a_type != A_SYM)
        return gensym("");
    return a.a_w.w_sym;
}

kro_int variant_long(t_object *d, const char *key)
{
    t_atom a;
    if (!variant_atom(d, key, &a))
        return 0;
    // A float is cut towards zero, so 3.9 gives 3. Text gives 0, the same as an absent key.
    return a.a_type == A_LONG ? a.a_w.w_long : a.a_type == A_FLOAT ? kro_int(a.a_w.w_float) : 0;
}

// A list: the first present of the runtime/linux forms and the key (none:
// no atoms).
bool variant_list(t_object *d, const char *key, kro_int *ac, t_atom **av)
{
    *ac = 0;
    *av = nullptr;
    // Most specific form first; the order of this table is the order of preference.
    static const char *const forms[] = {"%s_runtime_linux", "%s_runtime", "%s_linux", "%s"};
    auto *dict = reinterpret_cast<t_dictionary *>(d);
    for (const char *form : forms) {
        char name[512];
        std::snprintf(name, sizeof name, form, key);
        if (!dictionary_hasentry(dict, gensym(name)))
            continue;
        // The first form that exists decides, even when its list is empty. If it cannot be read,
        // the search ends here and does not go on to a more general form.
        if (dictionary_getatoms(dict, gensym(name), ac, av) == 0)
            return true;
        *ac = 0;
        // The count is cleared because callers pass ac and av on without looking at the result.
        return false;
    }
    return false;
}

kro_int navkey_of(t_object *d)
{
    t_symbol *s = plain_sym(d, "navkey");
    // Takes the first byte of the string, so "File" gives 70. The unsigned cast keeps bytes above
    // 127 from turning negative. An absent or empty value gives 0.
    return s && s->s_name[0] ? kro_int(static_cast<unsigned char>(s->s_name[0])) : 0;
}

bool is_dictionary(const t_atom &a)
{
    // The null test has to come before object_classname, which is given the object itself.
    return a.a_type == A_OBJ && a.a_w.w_obj && object_classname(a.a_w.w_obj) == gensym("dictionary");
}

// The dictionaries among the atoms of key, each handed to fn.
template <class Fn>
void each_dictionary(t_object *d, const char *key, Fn fn)
{
    // Reads the key exactly as written, with no variants. Atoms that are not dictionaries are
    // passed over and the order of the others is kept, which matters because later definitions
    // look up earlier ones.
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (dictionary_getatoms(reinterpret_cast<t_dictionary *>(d), gensym(key), &ac, &av) != 0)
        return;
    for (kro_int i = 0; i < ac; i++)
        if (is_dictionary(av[i]))
            fn(static_cast<t_object *>(av[i].a_w.w_obj));
}

//==============================================================================
// Classes.

t_class *s_command_class = nullptr;
t_class *s_menu_class = nullptr;
t_class *s_bar_class = nullptr;

// The command owns its two vectors but not the menus listed in refs.
void command_free(t_jcommand *c)
{
    delete c->refs;
    delete c->attrmodes;
}

void menu_free(t_jmenu *m)
{
    // Must come before the vector is deleted, as it walks m->items to unlink and delete the items.
    jmenu_dropmenu(m);
    delete m->items;
}

// A bar owns its list and not the menus in it; those are freed on their own.
void bar_free(t_jmenubar *b) { delete b->menus; }

// Fits jmenu_update to the form of an object method, which hands back a value.
void *menu_update_method(t_jmenu *m, t_object *owner)
{
    jmenu_update(&m->ob, owner);
    return nullptr;
}

// The label of a defined command, for the names of the controller's undo steps.
const char *command_label(t_symbol *command)
{
    t_jcommand *c = jcommand_lookup(command);
    return c && c->label ? c->label->s_name : nullptr;
}

}  // namespace

void jmenu_init(void)
{
    // The constructors call this each time, so they work in whatever order they are used. The
    // command class serves as the sign that all three classes have been made.
    if (s_command_class)
        return;
    jpatchercontroller_setcommandlabelfn(command_label);
    s_command_class = class_new("command", nullptr, as_method(command_free), kro_int(sizeof(t_jcommand)), nullptr, 0);
    // Commands carry attributes of their own, added one by one in add_attributes, and the object
    // system finds their store through this offset. The other two classes have none.
    class_obexoffset_set(s_command_class, kro_int(offsetof(t_jcommand, obex)));
    class_register(_common_symbols->s_nobox, s_command_class);
    s_menu_class = class_new("menu", nullptr, as_method(menu_free), kro_int(sizeof(t_jmenu)), nullptr, 0);
    class_addmethod(s_menu_class, as_method(menu_update_method), "update", A_CANT, 0);
    class_register(_common_symbols->s_nobox, s_menu_class);
    s_bar_class = class_new("jmenubar", nullptr, as_method(bar_free), kro_int(sizeof(t_jmenubar)), nullptr, 0);
    class_register(_common_symbols->s_nobox, s_bar_class);
}

//==============================================================================
// Shortcuts.

// jmenu_parseshortcut reads shortcut texts in the platform's way (shellplatform.cpp).

void jcommand_setshortcut(t_jcommand *command, const char *text)
{
    if (command)
        jmenu_parseshortcut(text, &command->shortcut);
}

//==============================================================================
// Commands.

namespace {

// The filter of a check-mark attribute: moves the check from the item that
// matched the old value to the one that matches the new value.
kro_int checkmark_filter(t_object *owner, t_object *attr, kro_int ac, t_atom *av)
{
    // The attribute tells its name, and attrmodes tells how its value is matched to an item. An
    // attribute not listed there leaves mode at 0, and then no check mark is touched.
    auto *c = reinterpret_cast<t_jcommand *>(owner);
    auto *name = static_cast<t_symbol *>(object_method(attr, gensym("getname")));
    kro_int mode = 0;
    for (auto &m : *c->attrmodes)
        if (m.first == name)
            mode = m.second;
    kro_int oldc = 0;
    t_atom *oldv = nullptr;
    // The old value is read here, while the attribute still holds it; after the filter returns it
    // is too late. Unmarking comes before marking, so setting the same value again leaves its item
    // checked.
    if (mode && object_attr_getvalueof(owner, name, &oldc, &oldv) == 0 && oldc > 0)
        jmenu_command_markvalue(c, mode, oldv[0], 0);
    // The value was allocated by object_attr_getvalueof, since a null pointer was passed in, and
    // so it is freed here.
    if (oldv)
        sysmem_freeptr(oldv);
    if (mode && ac > 0)
        jmenu_command_markvalue(c, mode, av[0], 1);
    // Zero lets the attribute's new value be stored as usual.
    return 0;
}

void add_attributes(t_jcommand *c, kro_int count, t_object **attrs)
{
    for (kro_int i = 0; i < count; i++) {
        t_object *d = attrs[i];
        // An entry that is null or has no name is skipped without a message, and the others are
        // still added.
        t_symbol *name = d ? plain_sym(d, "name") : nullptr;
        if (!name || !*name->s_name)
            continue;
        t_atom zero;
        atom_setlong(&zero, 0);
        t_object *attr = attribute_new_atoms(name->s_name, gensym("atom"), 0x303, 1, &zero);
        if (!attr)
            continue;
        t_symbol *type = plain_sym(d, "type");
        // The mode is 1, 2 or 3 for the three types that drive check marks. Other types, or none,
        // give 0: a plain attribute with no filter.
        kro_int mode = type == gensym("name") ? 1 : type == gensym("number") ? 2 : type == gensym("index") ? 3 : 0;
        if (mode)
            attr_addfilterset_proc(attr, as_method(checkmark_filter));
        // Once attached, the attribute belongs to the command; if attaching fails it is still ours
        // and is freed. The mode is listed after success, so attrmodes names only attributes the
        // command really has.
        if (object_addattr(c, attr) != 0)
            object_free(attr);
        else if (mode)
            c->attrmodes->push_back({name, mode});
    }
}

}  // namespace

t_jcommand *jcommand_new(t_symbol *message, t_symbol *label, t_symbol *target, t_symbol *enumtarget,
                         t_symbol *enummsg, t_symbol *invmsg, t_symbol *invlabel, const char *shortcut,
                         kro_int flags, kro_int navkey, t_symbol *icon, t_symbol *downicon, t_symbol *caption,
                         t_symbol *downcaption, t_symbol *cluename, kro_int attrcount, t_object **attrs)
{
    // Makes a command and registers it under its message. Returns null for a missing or empty
    // message, or when allocation fails. A second definition takes over the name, but menu items
    // made earlier keep pointing to the first record.
    jmenu_init();
    if (!message || !*message->s_name)
        return nullptr;  // a command needs its message
    auto *c = static_cast<t_jcommand *>(object_alloc(s_command_class));
    if (!c)
        return nullptr;
    c->message = message;
    c->label = sym_or_empty(label);
    // A command without a target goes to the object bound to s_kro.
    c->target = target && *target->s_name ? target : _common_symbols->s_kro;
    c->invmsg = sym_or_empty(invmsg);
    c->invlabel = sym_or_empty(invlabel);
    c->enummsg = sym_or_empty(enummsg);
    // Unlike the texts around them, this field, the icons and the captions may stay null, so
    // readers must check them.
    c->enumtarget = enumtarget;
    c->icon = icon;
    c->downicon = downicon;
    c->downcaption = downcaption;
    c->caption = caption;
    c->cluename = sym_or_empty(cluename);
    c->flags = flags;
    jmenu_parseshortcut(shortcut, &c->shortcut);
    // The initial state alone; jmenu_appenditem reads it when it puts the check mark on a new
    // item.
    c->checked = (flags & JCOMMAND_CHECKED) ? 1 : 0;
    c->navkey = navkey;
    // Both vectors must exist before add_attributes runs and before the command can be found,
    // because other code uses them without a null check.
    c->refs = new std::vector<t_jmenu *>;
    c->attrmodes = new std::vector<std::pair<t_symbol *, kro_int>>;
    add_attributes(c, attrcount, attrs);
    t_jmenustate &st = jmenu_state();
    auto old = st.commands.find(message);
    if (old != st.commands.end()) {
        cpost("jcommand_new: duplicate command for %s\n", message->s_name);
        old->second->replaced = 1;  // items and ids still reach it: kept
        // This list keeps the old record reachable, for jmenu_dropmenu to clear its refs and for
        // jmenu_reset to free it.
        st.replaced_commands.push_back(old->second);
    }
    st.commands[message] = c;
    return c;
}

t_jcommand *jcommand_fromdictionary(t_object *d)
{
    if (!d)
        return nullptr;
    // Label, shortcut, inverse label and flags may differ by platform, and so they go through the
    // variant readers. The names that tie records together are read plain.
    t_symbol *shortcut = variant_sym(d, "shortcut");
    std::vector<t_object *> attrs;
    each_dictionary(d, "attributes", [&](t_object *a) { attrs.push_back(a); });
    return jcommand_new(plain_sym(d, "message"), variant_sym(d, "label"), plain_sym(d, "target"),
                        plain_sym(d, "enumtarget"), plain_sym(d, "enummsg"), plain_sym(d, "invmsg"),
                        variant_sym(d, "invlabel"), shortcut->s_name, variant_long(d, "flags"), navkey_of(d),
                        plain_sym(d, "icon"), plain_sym(d, "downicon"), plain_sym(d, "caption"),
                        plain_sym(d, "downcaption"), plain_sym(d, "cluename"), kro_int(attrs.size()),
                        attrs.data());
}

t_jcommand *jcommand_lookup(t_symbol *message)
{
    t_jmenustate &st = jmenu_state();
    // A null message takes the same path as an unknown one and gives null.
    auto it = message ? st.commands.find(message) : st.commands.end();
    return it == st.commands.end() ? nullptr : it->second;
}

t_jcommand *jcommand_fromid(kro_int id)
{
    // Several ids may lead to one command: one for each item that shows it, and a fixed one such
    // as interface_init gives.
    t_jmenustate &st = jmenu_state();
    auto it = st.id_commands.find(id);
    return it == st.id_commands.end() ? nullptr : it->second;
}

t_jmenuitem *jmenuitem_fromid(kro_int id)
{
    // Finds items made for commands. An id given through jmenu_command_setid alone has no item
    // here, though jcommand_fromid knows it.
    t_jmenustate &st = jmenu_state();
    auto it = st.id_items.find(id);
    return it == st.id_items.end() ? nullptr : it->second;
}

void jmenu_command_setid(t_symbol *message, kro_int id)
{
    t_jcommand *c = jcommand_lookup(message);
    t_jmenustate &st = jmenu_state();
    // An id already in use stays with its first command, so a repeated call changes nothing. An
    // undefined command is passed over.
    if (!c || st.id_commands.count(id))
        return;
    // The command now reports this id, while ids entered before it stay in the table and still
    // lead here.
    c->id = id;
    st.id_commands[id] = c;
}

kro_int jmenu_command_define(t_symbol *command, const char *label, t_symbol *target, kro_int shortcut)
{
    // The shortcut is a character code made into a text of one character: 78 becomes "N". Zero
    // gives an empty text instead.
    char text[2] = {char(shortcut), 0};
    t_jcommand *c = jcommand_new(command, gensym(label ? label : ""), target, nullptr, nullptr, nullptr, nullptr,
                                 shortcut ? text : "", 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                                 nullptr);
    return c ? 0 : -1;
}

void jmenu_command_undefine(t_symbol *command)
{
    t_jmenustate &st = jmenu_state();
    auto it = command ? st.commands.find(command) : st.commands.end();
    if (it == st.commands.end())
        return;
    // From now on the name is not found, but the ids still are, so menu items already showing the
    // command go on reaching this record.
    it->second->replaced = 1;
    st.replaced_commands.push_back(it->second);
    st.commands.erase(it);
}

//==============================================================================
// Menus.

int16_t jmenu_newmenuid()
{
    t_jmenustate &st = jmenu_state();
    // Ids given back by dropped menus are used up before new ones are taken, which keeps the
    // numbers within 16 bits.
    if (!st.free_menuids.empty()) {
        int16_t id = *st.free_menuids.begin();
        st.free_menuids.erase(st.free_menuids.begin());
        return id;
    }
    // The last id handed out is 0x7FFE. Zero therefore never names a menu: it means that none was
    // left.
    if (st.next_menuid >= 0x7FFF)
        return 0;  // every id in use
    return st.next_menuid++;
}

// Makes an empty menu with its system menu and registers it. Returns null if allocation fails. A
// null id becomes the empty one, so menus made without an id replace each other under that name.
t_jmenu *jmenu_make(t_symbol *id, t_symbol *label, kro_int navkey)
{
    jmenu_init();
    auto *m = static_cast<t_jmenu *>(object_alloc(s_menu_class));
    if (!m)
        return nullptr;
    m->id = sym_or_empty(id);
    m->label = sym_or_empty(label);
    m->enabler = gensym("");
    m->navkey = navkey;
    m->items = new std::vector<t_jmenuitem *>;
    m->menuid = jmenu_newmenuid();
    const char *title = std::strcmp(m->label->s_name, "<apple>") == 0 ? "\x14" : m->label->s_name;
    m->sysmenu = sysmenu_new(m->menuid, title);
    // The system menu carries a pointer back to its record, so a menu picked on screen can be
    // traced to m.
    sysmenu_setreference(m->sysmenu, KRO_FOURCC('j', 'm', 'e', 'n'), kro_word(m));
    t_jmenustate &st = jmenu_state();
    // Replaced menus stay in live_menus, where jmenu_isvalid still accepts them; the name table
    // holds just the newest menu of each id.
    st.live_menus.insert(m);
    auto old = st.menus.find(m->id);
    if (old != st.menus.end()) {
        old->second->replaced = 1;  // kept: items of other menus may open it
    }
    st.menus[m->id] = m;
    return m;
}

// Takes a menu out of each table that can lead to it, then deletes its items and system menu. The
// record itself is left to the caller, which here is menu_free.
void jmenu_dropmenu(t_jmenu *m)
{
    t_jmenustate &st = jmenu_state();
    st.live_menus.erase(m);
    auto it = st.menus.find(m->id);
    // If a later menu has taken over the id, the entry belongs to that one and must stay.
    if (it != st.menus.end() && it->second == m)
        st.menus.erase(it);
    // Replaced commands are cleaned as well as current ones, since both may list this menu; a
    // pointer left behind would lead to freed memory.
    for (auto &entry : st.commands)
        std::erase(*entry.second->refs, m);
    for (t_jcommand *c : st.replaced_commands)
        std::erase(*c->refs, m);
    for (t_jmenuitem *item : *m->items)
        if (item != &s_separator) {
            // The ids leave the tables before the item is deleted, so jmenuitem_fromid cannot
            // return a dead item.
            st.id_commands.erase(item->id);
            st.id_items.erase(item->id);
            delete item;
        }
    m->items->clear();
    sysmenu_dispose(m->sysmenu);
    m->sysmenu = nullptr;
    // A menu that got no id has 0 here, which must not enter the pool as if it were free.
    if (m->menuid)
        st.free_menuids.insert(m->menuid);
    m->menuid = 0;
}

t_object *jmenu_new(t_symbol *id, t_symbol *label, t_symbol *enabler, t_symbol *icon, t_symbol *downicon,
                    t_symbol *caption, t_symbol *downcaption, t_symbol *defaultcommand, kro_int navkey,
                    kro_int count, t_atom *entries)
{
    t_jmenu *m = jmenu_make(id, label, navkey);
    if (!m)
        return nullptr;
    // The fields are set before the entries are added: jmenu_add fills in an empty defaultcommand
    // with the first command it adds, and one given here must win.
    m->enabler = sym_or_empty(enabler);
    m->icon = icon;
    m->downicon = downicon;
    m->caption = caption;
    m->downcaption = downcaption;
    m->defaultcommand = defaultcommand;
    jmenu_addsymarray(&m->ob, count, entries);
    return &m->ob;
}

t_object *jmenu_fromdictionary(t_object *d)
{
    if (!d)
        return nullptr;
    kro_int ac = 0;
    t_atom *av = nullptr;
    // The result is not needed: without a list the count is 0 and the menu is made empty.
    variant_list(d, "commands", &ac, &av);
    t_symbol *defcmd = plain_sym(d, "defaultcommand");
    return jmenu_new(plain_sym(d, "id"), variant_sym(d, "label"), plain_sym(d, "enabler"), plain_sym(d, "icon"),
                     plain_sym(d, "downicon"), plain_sym(d, "caption"), plain_sym(d, "downcaption"), defcmd,
                     navkey_of(d), ac, av);
}

t_object *jmenu_lookup(t_symbol *id)
{
    t_jmenustate &st = jmenu_state();
    auto it = id ? st.menus.find(id) : st.menus.end();
    // Gives the newest menu of that id. A replaced one can be reached only by those who already
    // hold it.
    return it == st.menus.end() ? nullptr : &it->second->ob;
}

kro_int jmenu_isvalid(t_object *menu)
{
    // Compares the address and never reads through it, so it may be asked about a menu that has
    // since been freed. The other functions rely on this before they use a handle.
    return menu && jmenu_state().live_menus.count(reinterpret_cast<t_jmenu *>(menu)) ? 1 : 0;
}

void jmenu_delete(t_object *menu)
{
    // An unknown or dropped menu is ignored.
    if (jmenu_isvalid(menu))
        sysmenu_deletemh(reinterpret_cast<t_jmenu *>(menu)->sysmenu);
}

//==============================================================================
// Items.

namespace {

void bind_item(t_jmenuitem *item)
{
    t_jmenustate &st = jmenu_state();
    // With a command in two menus, its items might have ids 5 and 6. Both ids lead to the command,
    // while command->id holds the one bound last, 6.
    st.id_commands[item->id] = item->command;
    st.id_items[item->id] = item;
    item->command->id = item->id;
}

}  // namespace

// The one place where an item joins both the record's list and the system menu, so the two stay in
// step. Passing items in by any other way would leave position and the id tables unset.
void jmenu_appenditem(t_jmenu *m, t_jmenuitem *item, const char *text)
{
    // The separator is shared by all menus, so it must not be tied to this one.
    if (item->kind != JMENUITEM_SEPARATOR)
        item->menu = &m->ob;
    m->items->push_back(item);
    if (item->kind == JMENUITEM_SEPARATOR) {
        sysmenu_appendseparator(m->sysmenu);
        return;
    }
    shellplatform_appenditem(m->sysmenu, item, text);
    // Positions count from 1: the item just appended is the last, so its position equals the
    // count. Separators take a place too, so a command after one item and a separator gets 3.
    item->position = int16_t(sysmenu_itemcount(m->sysmenu));
    if (item->kind == JMENUITEM_COMMAND && item->command) {
        sysmenu_cmdid_set(m->sysmenu, item->position, uint32_t(item->id));
        const t_jshortcut &k = item->shortcut;
        // Kind 0 means that the command has no shortcut.
        if (k.kind != 0)
            sysmenu_setshortcut(m->sysmenu, item->position, k.kind, k.key, k.modifiers, k.reserved, k.glyph);
        if (item->command->checked)
            sysmenu_checkitem(m->sysmenu, item->position, 1);
        bind_item(item);
    }
    // The submenu's system menu is read through its record, so the record must be live. A dropped
    // one leaves the item without a submenu.
    if (item->kind == JMENUITEM_SUBMENU && item->submenu && jmenu_isvalid(item->submenu))
        sysmenu_assignsubmenu(m->sysmenu, item->position, reinterpret_cast<t_jmenu *>(item->submenu)->sysmenu);
    if (!item->enabled)
        sysmenu_setitem(m->sysmenu, item->position, 0);
}

t_jmenuitem *jmenu_newitem(kro_int kind, t_jcommand *c)
{
    auto *item = new t_jmenuitem{};
    item->kind = kind;
    item->command = c;
    item->enabled = 1;
    // Only command items are numbered; other kinds keep 0. The counter goes up before use and is
    // never turned back here, so ids of deleted items do not come round again.
    if (kind == JMENUITEM_COMMAND)
        item->id = ++jmenu_state().next_cmdid;
    return item;
}

void jmenu_addref(t_jcommand *c, t_jmenu *m)
{
    // A menu is listed once per command, however many of its items show the command.
    if (c && std::find(c->refs->begin(), c->refs->end(), m) == c->refs->end())
        c->refs->push_back(m);
}

// Returns the new item, or null for an invalid menu, an undefined command, or a command whose
// items are enumerated. In the last case null is no failure, as jmenu_enumerate has been handed
// the work.
t_jmenuitem *jmenu_add(t_object *menu, t_symbol *command)
{
    t_jcommand *c = jcommand_lookup(command);
    if (!jmenu_isvalid(menu) || !c)
        return nullptr;
    auto *m = reinterpret_cast<t_jmenu *>(menu);
    // Done before the enumeration branch, so enumerated commands know their menus as well.
    jmenu_addref(c, m);
    if (*c->enummsg->s_name) {
        jmenu_enumerate(menu, command);
        return nullptr;
    }
    t_jmenuitem *item = jmenu_newitem(JMENUITEM_COMMAND, c);
    // The item keeps a copy, so a later jcommand_setshortcut does not change items already made.
    item->shortcut = c->shortcut;
    if (!m->defaultcommand)
        m->defaultcommand = c->message;
    jmenu_appenditem(m, item, c->label->s_name);
    return item;
}

// The item shows the submenu's label. The command may be null or undefined, and the item then
// simply has none.
t_jmenuitem *jmenu_addsubmenu(t_object *menu, t_object *submenu, t_symbol *command)
{
    if (!jmenu_isvalid(menu) || !jmenu_isvalid(submenu))
        return nullptr;
    auto *m = reinterpret_cast<t_jmenu *>(menu);
    t_jcommand *c = jcommand_lookup(command);
    t_jmenuitem *item = jmenu_newitem(JMENUITEM_SUBMENU, c);
    item->submenu = submenu;
    jmenu_addref(c, m);
    jmenu_appenditem(m, item, reinterpret_cast<t_jmenu *>(submenu)->label->s_name);
    return item;
}

void jmenu_addseparator(t_object *menu)
{
    if (jmenu_isvalid(menu))
        jmenu_appenditem(reinterpret_cast<t_jmenu *>(menu), &s_separator, nullptr);
}

// Fills a menu from names. "-" adds a separator, then commands are tried before menus, so a name
// that is both adds the command. Entries that are not symbols are skipped.
void jmenu_addsymarray(t_object *menu, kro_int count, t_atom *entries)
{
    for (kro_int i = 0; i < count && entries; i++) {
        if (entries[i].a_type != A_SYM)
            continue;
        t_symbol *s = entries[i].a_w.w_sym;
        if (std::strcmp(s->s_name, "-") == 0) {
            jmenu_addseparator(menu);
        } else if (jcommand_lookup(s)) {
            // A menu being built is already registered under its own id, so its own name in the
            // list would find itself. The test against menu stops it from becoming its own
            // submenu, and the name is reported as undefined.
            jmenu_add(menu, s);
        } else if (t_object *sub = jmenu_lookup(s); sub && sub != menu) {
            t_symbol *enabler = reinterpret_cast<t_jmenu *>(sub)->enabler;
            // The enabler is passed on only when it names a defined command, which then becomes
            // the command of the submenu's item.
            jmenu_addsubmenu(menu, sub, jcommand_lookup(enabler) ? enabler : nullptr);
        } else {
            kro_error("jmenu: %s: reference to undefined command or submenu", s->s_name);
        }
    }
}

//==============================================================================
// Menu bars.

t_object *jmenubar_new(t_symbol *id, kro_int count, t_atom *menuids)
{
    jmenu_init();
    auto *b = static_cast<t_jmenubar *>(object_alloc(s_bar_class));
    if (!b)
        return nullptr;
    b->id = sym_or_empty(id);
    b->menus = new std::vector<t_jmenu *>;
    // The list of bars exists so that jmenu_reset can free them.
    jmenu_state().bars.push_back(b);
    // Names that match no menu are left out without a message, so the menus have to be defined
    // before the bar.
    for (kro_int i = 0; i < count && menuids; i++)
        if (menuids[i].a_type == A_SYM)
            if (t_object *m = jmenu_lookup(menuids[i].a_w.w_sym))
                jmenubar_addmenu(&b->ob, m);
    return &b->ob;
}

void jmenubar_addmenu(t_object *bar, t_object *menu)
{
    if (!bar || !jmenu_isvalid(menu))
        return;
    auto *b = reinterpret_cast<t_jmenubar *>(bar);
    auto *m = reinterpret_cast<t_jmenu *>(menu);
    b->menus->push_back(m);
    // The menu is recognised by its id, not by its label, which may be translated or absent.
    if (m->id == gensym("helpmenu")) {
        t_sysmenu *help = nullptr;
        sysmenu_gethelp(&help);
        // The platform's own Help menu takes the items; where it is this very
        // menu (Windows), the menu goes in the bar as the others do.
        if (help != m->sysmenu) {
            sysmenu_deleteallitems(help);
            // The items are copied as they are at this moment, from position 1 to the last, so the
            // menu must be filled before it is added to a bar.
            sysmenu_copyitems(m->sysmenu, 1, int16_t(sysmenu_itemcount(m->sysmenu)), help, 0);
            // Points the Help menu back to the record, as jmenu_make did for the menu's own system
            // menu.
            sysmenu_setreference(help, KRO_FOURCC('j', 'm', 'e', 'n'), kro_word(m));
            return;
        }
    }
    sysmenu_insert(m->sysmenu, 0);
}

t_object *jmenubar_fromdictionary(t_object *d, t_symbol *id, t_symbol *key)
{
    if (!d)
        return nullptr;
    t_object *inner = nullptr;
    // Accepts either the "menubar" dictionary itself or one that contains it.
    if (dictionary_getdictionary(reinterpret_cast<t_dictionary *>(d), gensym("menubar"), &inner) == 0 && inner)
        d = inner;
    kro_int ac = 0;
    t_atom *av = nullptr;
    // The key goes through the variants like others: with "menus_runtime",
    // "menus_runtime_runtime_linux" is tried first and "menus_runtime" last.
    variant_list(d, key ? key->s_name : "menus_runtime", &ac, &av);
    return jmenubar_new(id ? id : plain_sym(d, "id"), ac, av);
}

std::vector<t_object *> jmenubar_menus(t_object *bar)
{
    std::vector<t_object *> out;
    if (bar)
        for (t_jmenu *m : *reinterpret_cast<t_jmenubar *>(bar)->menus)
            if (jmenu_isvalid(&m->ob))
                out.push_back(&m->ob);
    return out;
}

//==============================================================================
// Toolbars.

kro_int jtoolbar_appendcommand(t_jtoolbar *toolbar, t_symbol *name)
{
    if (!toolbar)
        return -1;
    // A name that is no command may be a menu, and the button then also gets that menu's default
    // command. A name that is neither still makes an item, with both pointers null, so each name
    // keeps its place in the toolbar.
    auto *item = new t_jtoolbaritem{sym_or_empty(name), jcommand_lookup(name), nullptr};
    if (!item->command) {
        item->menu = jmenu_lookup(name);
        if (item->menu)
            item->command = jcommand_lookup(reinterpret_cast<t_jmenu *>(item->menu)->defaultcommand);
    }
    // A command that no menu holds has no item to number it: it gets a
    // numeric id of its own, by which a click on the button processes it.
    if (item->command && !item->command->id)
        jmenu_command_setid(item->command->message, ++jmenu_state().next_cmdid);
    toolbar->items->push_back(item);
    return 0;
}

t_jtoolbar *jtoolbar_new(t_symbol *id, kro_int count, t_atom *names)
{
    auto *t = new t_jtoolbar{sym_or_empty(id), new std::vector<t_jtoolbaritem *>, 0};
    t_jmenustate &st = jmenu_state();
    auto old = st.toolbars.find(t->id);
    if (old != st.toolbars.end())
        old->second->replaced = 1;  // kept: a toolbar component may still show it
    st.toolbars[t->id] = t;
    // Replaced toolbars stay in this list too, so jmenu_reset can free each one exactly once.
    st.all_toolbars.push_back(t);
    // An entry that is not a symbol is added under the empty name and so keeps its place.
    for (kro_int i = 0; i < count && names; i++)
        jtoolbar_appendcommand(t, names[i].a_type == A_SYM ? names[i].a_w.w_sym : gensym(""));
    return t;
}

t_jtoolbar *jtoolbar_fromdictionary(t_object *d)
{
    if (!d)
        return nullptr;
    kro_int ac = 0;
    t_atom *av = nullptr;
    variant_list(d, "commands", &ac, &av);
    return jtoolbar_new(plain_sym(d, "id"), ac, av);
}

t_jtoolbar *jtoolbar_lookup(t_symbol *id)
{
    t_jmenustate &st = jmenu_state();
    auto it = id ? st.toolbars.find(id) : st.toolbars.end();
    return it == st.toolbars.end() ? nullptr : it->second;
}

// Calls fn once for each item in order, with the item and arg, and ignores what it returns. The
// function must not append to the toolbar, as that could move the vector being walked.
void jtoolbar_funall(t_jtoolbar *toolbar, method fn, void *arg)
{
    if (!toolbar || !fn)
        return;
    for (t_jtoolbaritem *item : *toolbar->items)
        kro_native::fn_cast<void *(*)(t_jtoolbaritem *, void *)>(fn)(item, arg);
}

//==============================================================================
// The file.

kro_int jmenu_interface_fromdictionary(t_object *d)
{
    // Returns -1 when d has no "interface" dictionary, and then nothing has been defined.
    t_object *iface = nullptr;
    if (!d || dictionary_getdictionary(reinterpret_cast<t_dictionary *>(d), gensym("interface"), &iface) != 0 ||
        !iface)
        return -1;
    jmenu_init();
    // The order is needed: menus resolve command names as they are read, and the bar and toolbars
    // resolve menu names. A submenu has to stand before the menu that opens it for the same
    // reason.
    each_dictionary(iface, "commands", [](t_object *c) { jcommand_fromdictionary(c); });
    each_dictionary(iface, "menus", [](t_object *m) { jmenu_fromdictionary(m); });
    t_object *bar = nullptr;
    if (dictionary_getdictionary(reinterpret_cast<t_dictionary *>(iface), gensym("menubar"), &bar) == 0 && bar)
        jmenubar_fromdictionary(bar, nullptr, gensym("menus_runtime"));
    each_dictionary(iface, "toolbars", [](t_object *t) { jtoolbar_fromdictionary(t); });
    // Takes the entry out of d without freeing it, so the caller can free d while the interface
    // lives on in the state.
    dictionary_chuckentry(reinterpret_cast<t_dictionary *>(d), gensym("interface"));
    t_jmenustate &st = jmenu_state();
    // An interface read earlier is kept until jmenu_reset, not freed here.
    if (st.interface)
        st.old_interfaces.push_back(st.interface);
    st.interface = iface;
    shellplatform_menusread();
    return 0;
}

kro_int jmenu_interface_fromjsonfile(const char *name, int16_t path)
{
    t_dictionary *d = nullptr;
    if (dictionary_read(name, path, &d) != 0 || !d) {
        if (d)
            object_free(d);
        return 0;
    }
    jmenu_interface_fromdictionary(reinterpret_cast<t_object *>(d));
    // By now the interface part has been taken out, so this frees only what was around it.
    object_free(d);
    return 0;
}

kro_int jmenu_interface_fromfile(const char *name, int16_t path)
{
    if (!name)
        return -1;
    char copy[512];
    std::snprintf(copy, sizeof copy, "%s", name);
    t_fileinfo info;
    // Fails with -1 for a file that is not there, before any reading is tried.
    if (path_fileinfo(copy, path, &info) != 0)
        return -1;
    size_t n = std::strlen(copy);
    // The file type or the ending is enough. Demanding more than 5 characters means that a bare
    // ".json" does not count as an ending.
    bool json = info.fi_type == KRO_FOURCC('J', 'S', 'O', 'N') || info.fi_type == KRO_FOURCC('T', 'E', 'X', 'T') || (n > 5 && !std::strcmp(copy + n - 5, ".json"));
    if (!json)
        return 0;
    return jmenu_interface_fromjsonfile(copy, path);
}

// The state keeps ownership, so the caller must not free the dictionary.
t_object *jmenu_interface_getdictionary(void) { return jmenu_state().interface; }

void interface_init(void)
{
    // Done first, before a command or menu is read. Without the folder no definitions are loaded,
    // but menus can still be made in code, since the constructors set up the classes themselves.
    jmenu_interface_cachesymbols();
    int16_t path = 0;
    if (path_sysnameinpath("interfaces", &path) != 0) {
        cpost("no interfaces folder, you are in serious trouble!\n");
        return;
    }
    jmenu_init();
    jmenu_interface_fromfile("krointerface.json", path);
    // These come after the file is read, as jmenu_command_setid ignores commands that are not yet
    // defined. The fixed ids come on top of the numbers the menu items already have.
    jmenu_command_setid(gensym("quit"), kro_int(KRO_FOURCC('q', 'u', 'i', 't')));
    jmenu_command_setid(gensym("about"), kro_int(KRO_FOURCC('a', 'b', 'o', 'u')));
    jmenu_command_setid(gensym("preferences"), kro_int(KRO_FOURCC('p', 'r', 'e', 'f')));
}

//==============================================================================
// Read-outs.

t_symbol *jcommand_message(t_jcommand *c) { return c ? c->message : nullptr; }

// Null can mean an unknown name or a field that is simply not set, such as an icon. The message is
// not in the list; jcommand_message gives it.
t_symbol *jcommand_field(t_jcommand *c, const char *name)
{
    if (!c || !name)
        return nullptr;
    const std::pair<const char *, t_symbol *> fields[] = {
        {"label", c->label},       {"target", c->target},     {"invmsg", c->invmsg},     {"invlabel", c->invlabel},
        {"enummsg", c->enummsg},   {"enumtarget", c->enumtarget}, {"icon", c->icon}, {"downicon", c->downicon},
        {"caption", c->caption},   {"downcaption", c->downcaption}, {"cluename", c->cluename},
    };
    for (auto &f : fields)
        if (!std::strcmp(f.first, name))
            return f.second;
    return nullptr;
}

kro_int jcommand_flags(t_jcommand *c) { return c ? c->flags : 0; }
t_jshortcut jcommand_shortcut(t_jcommand *c) { return c ? c->shortcut : t_jshortcut{}; }
kro_int jcommand_checked(t_jcommand *c) { return c ? c->checked : 0; }
kro_int jcommand_replaced(t_jcommand *c) { return c ? c->replaced : 0; }

// Checks that the menu is live before it reads from it, so a dropped menu gives null like an
// unknown name does.
t_symbol *jmenu_field(t_object *menu, const char *name)
{
    if (!jmenu_isvalid(menu) || !name)
        return nullptr;
    auto *m = reinterpret_cast<t_jmenu *>(menu);
    const std::pair<const char *, t_symbol *> fields[] = {
        {"id", m->id},           {"label", m->label},       {"enabler", m->enabler},
        {"defaultcommand", m->defaultcommand}, {"icon", m->icon}, {"downicon", m->downicon},
        {"caption", m->caption}, {"downcaption", m->downcaption},
    };
    for (auto &f : fields)
        if (!std::strcmp(f.first, name))
            return f.second;
    return nullptr;
}

t_sysmenu *jmenu_sysmenu(t_object *menu) { return jmenu_isvalid(menu) ? reinterpret_cast<t_jmenu *>(menu)->sysmenu : nullptr; }

const std::vector<t_jmenuitem *> &jmenu_items(t_object *menu)
{
    // The function returns a reference, so an invalid menu needs a lasting empty list to refer to.
    static const std::vector<t_jmenuitem *> none;
    return jmenu_isvalid(menu) ? *reinterpret_cast<t_jmenu *>(menu)->items : none;
}

kro_int jmenu_flags(t_object *menu) { return jmenu_isvalid(menu) ? reinterpret_cast<t_jmenu *>(menu)->flags : 0; }

void jmenu_reset()
{
    t_jmenustate &st = jmenu_state();
    // Works on a copy, because freeing a menu runs jmenu_dropmenu, which takes it out of
    // live_menus.
    std::vector<t_jmenu *> menus(st.live_menus.begin(), st.live_menus.end());
    // Menus go before commands: dropping one still searches the refs of the commands, which are
    // deleted with them.
    for (t_jmenu *m : menus)
        object_free(m);
    for (auto &c : st.commands)
        object_free(c.second);
    for (t_jcommand *c : st.replaced_commands)
        object_free(c);
    for (t_jmenubar *b : st.bars)
        object_free(b);
    for (t_jtoolbar *t : st.all_toolbars) {
        for (t_jtoolbaritem *i : *t->items)
            delete i;
        delete t->items;
        delete t;
    }
    if (st.interface)
        object_free(st.interface);
    for (t_object *d : st.old_interfaces)
        object_free(d);
    jmenu_runreset();
    t_sysmenu *help = nullptr;
    sysmenu_gethelp(&help);
    // The Help menu may hold items copied in by jmenubar_addmenu. They belong to no record freed
    // above, so they are cleared here.
    sysmenu_deleteallitems(help);
    // The tables now hold only pointers to freed records, so the whole state is replaced, counters
    // included.
    st = t_jmenustate{};
}
