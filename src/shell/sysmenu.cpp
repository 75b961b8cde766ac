// sysmenu.cpp - the native menu layer's model (shell/sysmenu.h): menus as
// lists of items in memory, the menu bars, item references and the pop-up
// entry points.
//
// Every menu made here is in s_menus until it is disposed; handles are
// checked against it before use, so a stale handle does nothing. Bars are
// kept for the life of the process (a caller may hold one through
// sysmenu_getbar). Drawing lives in sysmenujuce.cpp.
// Main thread only.
#include "shell/sysmenu.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>

#include "kro/commonsyms.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "platform/utf8.h"

// Builds and queries menus as plain data for other code to draw or pop up. An item is found either
// by 1-based position through sysmenu_item_at or by command id through find_cmdid. Menus own their
// items, while bars and submenu links only point at menus, so sysmenu_dispose has to clear those
// links before it frees one. Items sit in a vector, so inserting or deleting shifts later
// positions and invalidates item pointers. The pop-up calls hand a menu to sysmenu_choose and turn
// its answer into a number.
struct _sysmenu {
    int16_t id = 0;                         // menu id
    std::string title;                      // UTF-8
    std::vector<t_sysmenuitem> items;       // in order; position = index + 1
    std::map<t_fourcc, kro_word> refs;      // item references by tag
    int16_t font = 0, size = 0;             // font id and size (kept, not drawn)
    bool submenu = false;                   // inserted into the menu list as a submenu
};

// The pointers are read without a live check, which holds because sysmenu_dispose takes a menu out
// of every bar, not just the current one.
struct _sysmenubar {
    std::vector<t_sysmenu *> menus;  // in order; not owned
};

namespace {
std::unordered_set<t_sysmenu *> s_menus;                 // live menus; owned
std::vector<std::unique_ptr<t_sysmenubar>> s_bars;       // every bar made; owned
// Compared with the bars in s_bars and not dereferenced itself, so a handle made elsewhere can be
// stored and given back unchanged.
void *s_bar = nullptr;                                   // the current bar handle (maybe foreign)
t_sysmenu *s_help = nullptr;                             // the Help menu, or null
t_sysmenu *s_tracked = nullptr;                          // the kept menu of sysmenu_track
const std::vector<t_sysmenuitem> s_noitems;

// Looks up the pointer value alone, so a handle to a freed menu can be tested without reading its
// memory.
bool live(t_sysmenu *m) { return m && s_menus.count(m); }

// The current bar when it is one of ours.
t_sysmenubar *current_bar()
{
    for (auto &b : s_bars)
        if (b.get() == s_bar)
            return b.get();
    return nullptr;
}

// Replaces a null or foreign current handle with a new empty bar, so the result is not null. Code
// that only reads uses current_bar and accepts null.
t_sysmenubar *current_bar_made()
{
    if (!current_bar()) {
        s_bars.push_back(std::make_unique<t_sysmenubar>());
        s_bar = s_bars.back().get();
    }
    return current_bar();
}

// Null for a dead menu or a position outside the list: with 3 items, 0 and 4 fail and 3 gives
// items[2]. The pointer lasts only until items are added or removed.
t_sysmenuitem *sysmenu_item_at(t_sysmenu *m, int16_t position)
{
    if (!live(m) || position < 1 || position > int(m->items.size()))
        return nullptr;
    return &m->items[size_t(position - 1)];
}

// The item text by the rules: "" -> " ", "-x..." -> " -x...".
std::string processed_text(const char *text)
{
    std::string t = text ? text : "";
    if (t.empty())
        return " ";
    // A lone "-" must pass unchanged, since it marks a separator.
    if (t[0] == '-' && t.size() > 1)
        return " " + t;
    return t;
}

// Copies text into buffer, bounded and terminated, whole characters only.
void copy_text(const std::string &text, char *buffer)
{
    if (buffer)
        copy_utf8_whole(text, buffer, SYSMENU_TEXTMAX);
}

struct found_item {
    t_sysmenu *menu = nullptr;
    int16_t position = 0;
    t_sysmenuitem *item = nullptr;
};

// The first item of any live menu that carries the command id.
found_item find_cmdid(uint32_t id)
{
    // Zero means no id, as in sysmenu_cmdid_get, and must match no item.
    if (id == 0)
        return {};
    // The set has no fixed order, so when two menus carry the same id, which one answers is
    // unspecified; within one menu the lowest position wins.
    for (t_sysmenu *m : s_menus)
        for (size_t i = 0; i < m->items.size(); i++)
            if (m->items[i].cmdid == id)
                return {m, int16_t(i + 1), &m->items[i]};
    return {};
}

// Covers the replaced bars too, since a caller may make one current again with sysmenu_setbar.
void drop_from_bars(t_sysmenu *m)
{
    for (auto &b : s_bars)
        std::erase(b->menus, m);
}
}  // namespace

//==============================================================================
// Menus and the bar.

t_sysmenu *sysmenu_new(int16_t id, const char *title)
{
    auto *m = new t_sysmenu;
    m->id = id;
    m->title = title ? title : "";
    s_menus.insert(m);
    return m;
}

void sysmenu_dispose(t_sysmenu *menu)
{
    if (!live(menu))
        return;
    // Leaving the set comes first, so the loop below visits only the other menus; the memory goes
    // last, once nothing here points at it. Submenus of the disposed menu stay live.
    s_menus.erase(menu);
    drop_from_bars(menu);
    for (t_sysmenu *m : s_menus)
        for (t_sysmenuitem &it : m->items)
            if (it.submenu == menu)
                it.submenu = nullptr;
    if (s_help == menu)
        s_help = nullptr;
    if (s_tracked == menu)
        s_tracked = nullptr;
    delete menu;
}

kro_int sysmenu_isvalid(t_sysmenu *menu) { return live(menu) ? 1 : 0; }
t_sysmenu *sysmenu_getnew(int16_t) { return nullptr; }

void sysmenu_insert(t_sysmenu *menu, int16_t before)
{
    if (!live(menu))
        return;
    t_sysmenubar *bar = current_bar_made();
    // A menu already in the bar keeps its place, whatever before says.
    if (std::find(bar->menus.begin(), bar->menus.end(), menu) != bar->menus.end())
        return;
    auto at = bar->menus.end();
    // With ids 1, 2, 3 in the bar, before 2 puts the menu between 1 and 2. An id that is not there
    // leaves the search at the end, so the menu is appended, as with 0.
    if (before != 0)
        at = std::find_if(bar->menus.begin(), bar->menus.end(), [&](t_sysmenu *m) { return m->id == before; });
    bar->menus.insert(at, menu);
}

void sysmenu_insertsubmenu(t_sysmenu *menu)
{
    if (live(menu))
        menu->submenu = true;
}

void sysmenu_delete(int16_t id) { sysmenu_deletemh(sysmenu_menufromid(id)); }

// Takes the menu off the current bar only; it stays live, keeps its items and can be inserted
// again. The pointer is compared, not read, so a null or stale handle just matches nothing.
void sysmenu_deletemh(t_sysmenu *menu)
{
    if (t_sysmenubar *bar = current_bar())
        std::erase(bar->menus, menu);
}

int16_t sysmenu_getid(t_sysmenu *menu) { return live(menu) ? menu->id : 0; }

// Searches the live menus whether or not they are on a bar. Ids need not be unique; among menus
// that share one, the set's order decides.
t_sysmenu *sysmenu_menufromid(int16_t id)
{
    for (t_sysmenu *m : s_menus)
        if (m->id == id)
            return m;
    return nullptr;
}

// Starts a fresh bar instead of emptying the old one, so a handle taken earlier with
// sysmenu_getbar still has its menus and can be put back with sysmenu_setbar.
void sysmenu_clearbar(void)
{
    s_bars.push_back(std::make_unique<t_sysmenubar>());
    s_bar = s_bars.back().get();
}

void sysmenu_drawbar(void)
{
    sysmenubar_redrawall();
}

void *sysmenu_getbar(void) { return s_bar; }
void sysmenu_setbar(void *bar) { s_bar = bar; }
void *sysmenu_getnewbar(int16_t) { return nullptr; }
void sysmenu_destroybar(void *) {}
void sysmenu_hilite(int16_t) {}

// Makes the Help menu on first request, and again after it was disposed. It is not put on a bar
// here: sysmenu_barmenus adds it.
kro_int sysmenu_gethelp(t_sysmenu **menu)
{
    if (!s_help)
        s_help = sysmenu_new(-1, "Help");
    if (menu)
        *menu = s_help;
    return 0;
}

void sysmenu_setfont(t_sysmenu *menu, int16_t *font, int16_t *size)
{
    if (!live(menu) || !font || !size)
        return;
    // Swapping hands the old values back to the caller, so a second call with the same variables
    // restores them.
    std::swap(menu->font, *font);
    std::swap(menu->size, *size);
}

void sysmenu_appendaccessories(t_sysmenu *) {}
void sysmenu_init(void) {}
void sysmenu_accessory(void) {}
kro_int sysmenu_systemedit(void) { return 0; }
kro_int sysmenu_sethook(void) { return 0; }
void sysmenu_restorehook(void) {}

std::vector<t_sysmenu *> sysmenu_barmenus()
{
    std::vector<t_sysmenu *> out;
    if (t_sysmenubar *bar = current_bar())
        out = bar->menus;
    // Help goes last, and only once it has an item, which sysmenu_sethelptext sees to.
    if (s_help && !s_help->items.empty())
        out.push_back(s_help);
    return out;
}

//==============================================================================
// Items by position.

void sysmenu_appenditem(t_sysmenu *menu, const char *text)
{
    if (!live(menu))
        return;
    size_t n = text ? std::strlen(text) : 0;
    // A slash before the last character, as in "Open/O", keeps the text exactly as given, slash
    // included. The unsigned char cast is needed because isdigit is undefined for negative values,
    // which UTF-8 bytes can give.
    if (n >= 2 && text[n - 2] == '/' && !std::isdigit(static_cast<unsigned char>(text[0]))) {
        sysmenu_appendrawitem(menu, text);
        return;
    }
    // The single space makes an enabled, ordinary item first; sysmenu_processitemtext then sets
    // the real text at the last position and makes it a separator if it is "-".
    sysmenu_appendrawitem(menu, " ");
    sysmenu_processitemtext(menu, int16_t(menu->items.size()), text);
}

void sysmenu_appendrawitem(t_sysmenu *menu, const char *text)
{
    if (!live(menu))
        return;
    t_sysmenuitem it;
    it.text = text ? text : "";
    it.separator = it.text == "-";
    it.enabled = !it.separator;
    menu->items.push_back(it);
}

void sysmenu_appendseparator(t_sysmenu *menu) { sysmenu_appendrawitem(menu, "-"); }

void sysmenu_insertitem(t_sysmenu *menu, int16_t position, const char *text)
{
    if (!live(menu))
        return;
    // The new item goes after position: with 3 items, 1 makes it item 2, 0 puts it first and 9
    // puts it last. Negative values are raised to 0 before the cast, which would otherwise make
    // them huge.
    size_t at = std::clamp<size_t>(size_t(std::max<int16_t>(position, 0)), 0, menu->items.size());
    t_sysmenuitem it;
    it.text = processed_text(text);
    menu->items.insert(menu->items.begin() + long(at), it);
}

// Changes the text alone: the dash and empty-text rules are not applied, and separator and enabled
// stay as they were. Null text changes nothing.
void sysmenu_settext(t_sysmenu *menu, int16_t position, const char *text)
{
    if (t_sysmenuitem *it = sysmenu_item_at(menu, position); it && text)
        it->text = text;
}

void sysmenu_setrawtext(t_sysmenu *menu, int16_t position, const char *text) { sysmenu_settext(menu, position, text); }

void sysmenu_processitemtext(t_sysmenu *menu, int16_t position, const char *text)
{
    if (t_sysmenuitem *it = sysmenu_item_at(menu, position)) {
        it->text = processed_text(text);
        it->separator = it->text == "-";
        // Enabled is only cleared here, so a separator given ordinary text stays disabled until
        // sysmenu_setitem or sysmenu_cmdid_enable turns it on.
        if (it->separator)
            it->enabled = false;
    }
}

void sysmenu_gettext(t_sysmenu *menu, int16_t position, char *buffer)
{
    // A missing item gives an empty string, so the caller's buffer does not keep its old text.
    t_sysmenuitem *it = sysmenu_item_at(menu, position);
    copy_text(it ? it->text : std::string(), buffer);
}

void sysmenu_gettitle(t_sysmenu *menu, char *buffer) { copy_text(live(menu) ? menu->title : std::string(), buffer); }
std::string sysmenu_title(t_sysmenu *menu) { return live(menu) ? menu->title : std::string(); }
uint16_t sysmenu_itemcount(t_sysmenu *menu) { return live(menu) ? uint16_t(menu->items.size()) : 0; }

kro_int sysmenu_itemsubcount(t_sysmenu *menu)
{
    if (!live(menu))
        return 0;
    kro_int n = 0;
    // A submenu counts as its own items in place of the one that opens it: 3 items, one of them
    // opening a menu of 4, give 1 + 4 + 1 = 6. An item that opens its own menu counts as 1.
    for (const t_sysmenuitem &it : menu->items)
        n += (it.submenu && it.submenu != menu) ? sysmenu_itemsubcount(it.submenu) : 1;
    return n;
}

const std::vector<t_sysmenuitem> &sysmenu_items(t_sysmenu *menu) { return live(menu) ? menu->items : s_noitems; }

void sysmenu_setitem(t_sysmenu *menu, int16_t position, kro_int state)
{
    if (t_sysmenuitem *it = sysmenu_item_at(menu, position))
        it->enabled = state != 0;
}

kro_int sysmenu_getitem(t_sysmenu *menu, int16_t position)
{
    t_sysmenuitem *it = sysmenu_item_at(menu, position);
    return it && it->enabled ? 1 : 0;
}

void sysmenu_checkitem(t_sysmenu *menu, int16_t position, kro_int state)
{
    if (t_sysmenuitem *it = sysmenu_item_at(menu, position))
        it->mark = state ? 0x12 : 0;  // the check mark character
}

void sysmenu_setmark(t_sysmenu *menu, int16_t position, kro_int mark)
{
    if (t_sysmenuitem *it = sysmenu_item_at(menu, position))
        it->mark = mark;
}

void sysmenu_getmark(t_sysmenu *menu, int16_t position, kro_int *mark)
{
    t_sysmenuitem *it = sysmenu_item_at(menu, position);
    if (mark)
        *mark = it ? it->mark : 0;
}

kro_int sysmenu_getcheck(t_sysmenu *menu, int16_t position, kro_int *state)
{
    t_sysmenuitem *it = sysmenu_item_at(menu, position);
    // Any non-zero mark counts as checked, including one set by sysmenu_setmark.
    const kro_int checked = it && it->mark ? 1 : 0;
    if (state)
        *state = checked;
    return checked;
}

void sysmenu_setcmd(t_sysmenu *menu, int16_t position, kro_int key)
{
    if (t_sysmenuitem *it = sysmenu_item_at(menu, position))
        it->key = key;
}

kro_int sysmenu_getcmd(t_sysmenu *menu, int16_t position, kro_int *key)
{
    t_sysmenuitem *it = sysmenu_item_at(menu, position);
    const kro_int found = it ? it->key : 0;
    if (key)
        *key = found;
    return found;
}

// Keeps the low three bits, the ones jmenu_parseshortcut sets: 13 (8 + 4 + 1) becomes 5.
void sysmenu_setcmdmod(t_sysmenu *menu, int16_t position, kro_int modifiers)
{
    if (t_sysmenuitem *it = sysmenu_item_at(menu, position))
        it->modifiers = modifiers & 7;
}

void sysmenu_setshortcut(t_sysmenu *menu, int16_t position, kro_int kind, kro_int key, kro_int modifiers, kro_int,
                         kro_int glyph)
{
    t_sysmenuitem *it = sysmenu_item_at(menu, position);
    if (!it || kind != 1)
        return;
    // A glyph takes the place of the key: with key 9 and glyph 23, jmenu_parseshortcut's values
    // for "del", only the glyph is stored.
    if (glyph)
        it->glyph = glyph;
    else
        it->key = key;
    // Zero leaves earlier modifiers in place; sysmenu_setcmdmod can clear them.
    if (modifiers)
        it->modifiers = modifiers & 7;
}

void sysmenu_seticon(t_sysmenu *menu, int16_t position, kro_int icon)
{
    if (t_sysmenuitem *it = sysmenu_item_at(menu, position))
        it->icon = icon;
}

void sysmenu_deleteitem(t_sysmenu *menu, int16_t position)
{
    if (sysmenu_item_at(menu, position))
        menu->items.erase(menu->items.begin() + (position - 1));
}

// With 5 items, position 3 leaves items 1 and 2; a position past the end deletes nothing.
void sysmenu_deleteitemsfrom(t_sysmenu *menu, int16_t position)
{
    if (sysmenu_item_at(menu, position))
        menu->items.erase(menu->items.begin() + (position - 1), menu->items.end());
}

void sysmenu_deleteallitems(t_sysmenu *menu)
{
    if (live(menu))
        menu->items.clear();
}

kro_int sysmenu_getsubmenu(t_sysmenu *menu, int16_t position, t_sysmenu **submenu)
{
    t_sysmenuitem *it = sysmenu_item_at(menu, position);
    bool ok = it && live(it->submenu);
    if (submenu)
        *submenu = ok ? it->submenu : nullptr;
    return ok ? 1 : 0;
}

void sysmenu_assignsubmenu(t_sysmenu *menu, int16_t position, t_sysmenu *submenu)
{
    t_sysmenuitem *it = sysmenu_item_at(menu, position);
    if (!it)
        return;
    // A null or stale submenu clears the link. The item does not own the submenu, so several items
    // may open the same one.
    it->submenu = live(submenu) ? submenu : nullptr;
    sysmenu_insertsubmenu(submenu);
}

void sysmenu_copyitems(t_sysmenu *source, int16_t first, int16_t count, t_sysmenu *dest, int16_t after)
{
    if (!live(source) || !live(dest) || first < 1 || count < 1)
        return;
    size_t begin = size_t(first - 1);
    if (begin >= source->items.size())
        return;
    // The range is cut at the end of the source: first 2 and count 5 on 4 items copies items 2 to
    // 4.
    size_t end = std::min(source->items.size(), begin + size_t(count));
    // The temporary copy lets source and dest be the same menu, where inserting a vector's own
    // range into itself would be undefined. Copies keep their command ids and submenu links.
    std::vector<t_sysmenuitem> copy(source->items.begin() + long(begin), source->items.begin() + long(end));
    size_t at = std::clamp<size_t>(size_t(std::max<int16_t>(after, 0)), 0, dest->items.size());
    dest->items.insert(dest->items.begin() + long(at), copy.begin(), copy.end());
}

//==============================================================================
// Items by command id.

void sysmenu_cmdid_set(t_sysmenu *menu, int16_t position, uint32_t id)
{
    if (t_sysmenuitem *it = sysmenu_item_at(menu, position))
        it->cmdid = id;
}

uint32_t sysmenu_cmdid_get(t_sysmenu *menu, int16_t position)
{
    t_sysmenuitem *it = sysmenu_item_at(menu, position);
    return it ? it->cmdid : 0;
}

// Acts on one item: if the id was copied to others, they keep their state. The calls below that
// take an id work the same way.
void sysmenu_cmdid_enable(uint32_t id, kro_int state)
{
    if (t_sysmenuitem *it = find_cmdid(id).item)
        it->enabled = state != 0;
}

void sysmenu_cmdid_settext(uint32_t id, const char *text)
{
    if (t_sysmenuitem *it = find_cmdid(id).item; it && text)
        it->text = text;
}

void sysmenu_cmdid_gettext(uint32_t id, char *buffer)
{
    t_sysmenuitem *it = find_cmdid(id).item;
    copy_text(it ? it->text : std::string(), buffer);
}

void sysmenu_cmdid_setcmd(uint32_t id, kro_int key)
{
    if (t_sysmenuitem *it = find_cmdid(id).item)
        it->key = key;
}

void sysmenu_cmdid_check(uint32_t id, kro_int state)
{
    if (t_sysmenuitem *it = find_cmdid(id).item)
        it->mark = state ? 0x12 : 0;
}

kro_int sysmenu_cmdid_getcheck(uint32_t id)
{
    t_sysmenuitem *it = find_cmdid(id).item;
    return it && it->mark ? 1 : 0;
}

void sysmenu_cmdid_delete(uint32_t id)
{
    found_item f = find_cmdid(id);
    if (f.item)
        sysmenu_deleteitem(f.menu, f.position);
}

void sysmenu_cmdid_seticonindex(uint32_t id, kro_int icon)
{
    if (t_sysmenuitem *it = find_cmdid(id).item)
        it->icon = icon;
}

//==============================================================================
// Pop-ups, references, tracking.

t_sysmenuchoice sysmenu_choose(t_sysmenu *menu, kro_int x, kro_int y, kro_int selected);  // sysmenujuce.cpp

kro_int sysmenu_popup(t_sysmenu *menu, kro_int top, kro_int left, kro_int position)
{
    if (!live(menu))
        return 0;
    sysmenu_insertsubmenu(menu);
    // sysmenu_choose takes x before y while this call receives top first, hence the swapped order.
    t_sysmenuchoice c = sysmenu_choose(menu, left, top, position);
    if (!live(c.menu) || c.position < 1)
        return 0;
    // Menu id in the upper 16 bits, position in the lower: id 3 and item 2 give 0x00030002, or
    // 196610. Positions start at 1, so 0 is free to mean nothing chosen.
    return kro_int((uint32_t(uint16_t(c.menu->id)) << 16) | uint32_t(c.position & 0xFFFF));
}

uint32_t sysmenu_cmdid_popup(t_sysmenu *menu, kro_int top, kro_int left, kro_int position)
{
    if (!live(menu))
        return 0;
    t_sysmenuchoice c = sysmenu_choose(menu, left, top, position);
    // Checks the chosen menu and position together. No choice and an item without a command id
    // both come back as 0.
    t_sysmenuitem *it = sysmenu_item_at(c.menu, int16_t(c.position));
    return it ? it->cmdid : 0;
}

void sysmenu_setreference(t_sysmenu *menu, t_fourcc tag, kro_word value)
{
    if (live(menu))
        menu->refs[tag] = value;
}

kro_word sysmenu_getreference(t_sysmenu *menu, t_fourcc tag)
{
    if (!live(menu))
        return 0;
    // Using find keeps a read from adding an entry. A missing tag and a stored 0 look the same to
    // the caller.
    auto it = menu->refs.find(tag);
    return it == menu->refs.end() ? 0 : it->second;
}

void sysmenu_installupdatehandler(t_sysmenu *) {}

void sysmenu_update(t_sysmenu *menu)
{
    if (!live(menu))
        return;
    // With no object bound to the symbol the message is not sent. The common symbols must be set
    // up by then.
    if (t_object *kro = _common_symbols->s_kro->s_thing)
        object_method(kro, gensym("updatemenu"), menu);
}

kro_int sysmenu_trackeditem(t_sysmenu *) { return 0; }
void sysmenu_track(t_sysmenu *menu, method) { s_tracked = live(menu) ? menu : nullptr; }
void sysmenu_keeptracking(void) {}
kro_int sysmenu_gettrackitem(void) { return 0; }
kro_int sysmenu_popupitem(void) { return 0; }

void sysmenu_sethelptext(const char *text)
{
    t_sysmenu *help = nullptr;
    sysmenu_gethelp(&help);
    // Makes sure item 1 exists, because the lines below write to it directly.
    if (help->items.empty())
        sysmenu_appendrawitem(help, " ");
    // Null text falls back to "Kro Help", shown as a disabled item.
    help->items[0].text = text ? text : "Kro Help";
    help->items[0].enabled = text != nullptr;
}
