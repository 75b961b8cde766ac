// objectpalette.cpp - the object palette: items (box dictionaries naming a
// class to create and its icon) kept in categories in palette order, the
// palette patcher that shows the icons of one category, and the action
// messages its holder window sends: clicks create, keys search captions and
// move the highlight, "Recent" collects the created classes newest first.
// One palette for the process, made on first use. Main thread only.
#include "editor/objectpalette.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jclue.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/systimer.h"
#include "graphics/jgraphics_internal.h"

using kro_native::as_method;

namespace {

// Keeps palette items in ordered categories, shows one category as a grid of icon boxes and
// answers the holder window's messages about them. Items enter through add_item, which files them
// under "All" and their named categories; show_category turns one list into icons with parallel
// lists of actions and captions, and the click, key and caption handlers look up a box's index in
// those. Creating an object also moves its item to the front of "Recent". "All" and "Recent" must
// be made first, in that order, because they are addressed by position. The state belongs to one
// static palette.
struct Category {
    t_symbol *name;                    // shown as a tab unless flags bit 0
    std::vector<t_dictionary *> items; // palette order; not owned
    int flags = 0;                     // bit 0: a class's prototypes
};

// The palette's state behind its object header.
struct PaletteState {
    int itemcount = 0;
    // Held by pointer so that a Category keeps its address when the vector grows; remembered
    // depends on that.
    std::vector<std::unique_ptr<Category>> categories;  // "All", "Recent", then the files'
    // The one list that frees items. Categories hold the same pointers, often several times over,
    // and must not free them.
    std::vector<t_dictionary *> owned;                  // every item read; owned
    // This list and the next two run in parallel: entry i describes the same item in each, and a
    // box that could not be made still takes a null place.
    std::vector<t_object *> icons;                      // icon boxes of the shown category
    std::vector<t_symbol *> iconActions;                // their actions
    std::vector<std::string> iconCaptions;              // their captions
    t_symbol *current = nullptr;                        // shown category
    t_object *patcher = nullptr;                        // the palette patcher
    t_rect rect{78, 289, 554, 256};
    t_rect iconSpacing{12, 40, 60, 80};
    t_jrgba colour{0, 0, 0, 0.6};
    t_object *tab = nullptr;                            // the "tab" box, or null
    objectpalette::Layout layout;
    bool searchReset = true;
    kro_int lastTyped = 0;                              // ms
    std::string search;                                 // at most 128 characters
    bool prototypeMode = false;
    // Set when Recent is opened and cleared when the palette is hidden; null means there is
    // nothing to go back to.
    Category *remembered = nullptr;                     // back from "Recent"
    objectpalette::Model model;                         // the layout read at start
};

struct t_objectpalette {
    t_object ob;
    PaletteState *state;  // owned
};

t_class *s_objectpalette_class = nullptr;  // made once
t_jrgba s_default_colour{0, 0, 0, 0.6};    // also the preference while no palette exists
t_objectpalette *s_palette = nullptr;      // the one instance

PaletteState &state_of(t_object *x) { return *reinterpret_cast<t_objectpalette *>(x)->state; }

// A null dictionary, a missing key and a failed read all give null, so callers need a single test.
t_symbol *get_sym(t_dictionary *d, const char *key)
{
    t_symbol *s = nullptr;
    return d && dictionary_getsym(d, gensym(key), &s) == 0 ? s : nullptr;
}

// A missing number reads as 0, which precedes takes to mean that the item has no number.
kro_int get_long(t_dictionary *d, const char *key)
{
    kro_int v = 0;
    return d && dictionary_getlong(d, gensym(key), &v) == 0 ? v : 0;
}

// Symbols are unique per name, so comparing pointers compares names.
Category *find_category(PaletteState &st, t_symbol *name)
{
    for (auto &c : st.categories)
        if (c->name == name)
            return c.get();
    return nullptr;
}

Category *make_category(PaletteState &st, t_symbol *name, int flags)
{
    st.categories.push_back(std::make_unique<Category>());
    Category *c = st.categories.back().get();
    c->name = name;
    c->flags = flags;
    return c;
}

// The item of "All" with this action, or null.
t_dictionary *all_item(PaletteState &st, t_symbol *action)
{
    // Searches "All" because add_item puts items there whatever their other categories. With
    // several items of one action, the first in palette order wins.
    for (t_dictionary *d : st.categories[0]->items)
        if (get_sym(d, "palette_action") == action)
            return d;
    return nullptr;
}

}  // namespace

// The pause between typed keys is measured through this pointer, so pointing it at another
// function changes the time the key search sees.
kro_int (*objectpalette_clock)() = systime_ms;

//==============================================================================
// The rules.

namespace objectpalette {

// Decides in three stages: "first" and "last" marks, then numbers, then action names. Two items
// with the same mark fall through to the next stage.
bool precedes(t_dictionary *a, t_dictionary *b)
{
    t_symbol *first = gensym("first"), *last = gensym("last");
    t_symbol *oa = get_sym(a, "palette_order"), *ob = get_sym(b, "palette_order");
    if (oa == first && ob != first)
        return true;
    if (ob == first && oa != first)
        return false;
    if (ob == last && oa != last)
        return true;
    if (oa == last && ob != last)
        return false;
    const kro_int na = get_long(a, "palette_numerical_order"), nb = get_long(b, "palette_numerical_order");
    // Numbered items come before unnumbered ones, so 3 precedes 0 and 0 does not precede 3. Equal
    // numbers answer true both ways, which suits insert_ordered but breaks the strict ordering
    // that std::sort requires.
    if (na)
        return !nb || na <= nb;
    if (nb)
        return false;
    t_symbol *aa = get_sym(a, "palette_action"), *ab = get_sym(b, "palette_action");
    // The comparison is by byte, and a missing action sorts as an empty name, ahead of the others.
    return std::strcmp(aa ? aa->s_name : "", ab ? ab->s_name : "") < 0;
}

void insert_ordered(std::vector<t_dictionary *> &items, t_dictionary *item)
{
    // The item goes in front of the first entry it precedes. A newcomer with an equal number
    // therefore lands before the older one, while one with an equal action name and no number
    // lands after it.
    auto at = std::find_if(items.begin(), items.end(), [item](t_dictionary *b) { return precedes(item, b); });
    items.insert(at, item);
}

// Finds the largest square cell, at most 64, with which n icons fit. For 10 icons in 554 by 256
// with spacing 12 and 40, the space is 542 by 196; one row of 64 holds 8, so a second row is
// taken, the cell stays 64 and the icon size is 64 - 12 = 52.
Layout layout(int n, double width, double height, double sx, double sy)
{
    Layout l;
    // The lower bound of 10 keeps a tiny or negative window size from giving a zero or negative
    // cell.
    const double W = std::max(10.0, width - sx), H = std::max(10.0, height - sy - 20);
    int rows = 1;
    double cell = std::min(64.0, H / rows);
    for (int guard = 0; guard < 100000; guard++) {
        int columns = int(W / cell);
        if (rows * columns >= n) {
            l.columns = std::max(1, columns);
            l.cellWidth = l.cellHeight = cell;
            // The second row made the cell small enough for one row to hold everything. In a space
            // 2000 by 60, 65 icons reach a cell of 30 and 66 columns; they are spread over 65
            // columns about 30.8 wide instead.
            if (rows == 2 && n < columns) {
                l.columns = std::max(1, n);
                l.cellWidth = std::min(W / std::max(1, n), H);
            }
            break;
        }
        // Shrink the cell until the icons fit, taking another row when the
        // cell would fit it.
        do {
            // The cell loses one unit at a time. As soon as it would fit one more row, that row is
            // added and the cell grows back to the tallest size the rows allow, and the outer loop
            // tests the fit with whole columns.
            cell -= 1;
            if (cell <= H / (rows + 1)) {
                rows++;
                cell = std::min(64.0, H / rows);
                break;
            }
        } while ((W / cell) * rows < n);
        if (cell <= 1)
            break;
    }
    l.iconSize = l.cellWidth - sx;
    return l;
}

// Picks the caption that agrees with the typed text longest. With "bang", "button", "buddy" and
// the text "bu", "button" replaces "bang" at the second letter, and "buddy" does not replace it
// because both match fully; the earlier caption wins a tie.
int caption_search(const std::vector<std::string> &captions, const std::string &t)
{
    if (captions.empty() || t.empty())
        return -1;
    int best = 0;
    for (size_t k = 1; k < captions.size(); k++) {
        const std::string &B = captions[size_t(best)], &K = captions[k];
        bool replace = false;
        for (size_t i = 0; i < t.size(); i++) {
            // The best caption so far ended while the candidate still agreed, so the longer
            // candidate is taken. In the opposite case the shorter candidate is dropped.
            if (i >= B.size()) {
                replace = true;
                break;
            }
            if (i >= K.size())
                break;
            const int b = (unsigned char)B[i] - (unsigned char)t[i], kd = (unsigned char)K[i] - (unsigned char)t[i];
            // Both captions have the same character here, matching or not, so this position
            // decides nothing.
            if (b == kd)
                continue;
            if (b == 0)
                break;
            if (kd == 0) {
                replace = true;
                break;
            }
            if (kd > 0)
                replace = b > 0;
            else
                replace = (unsigned char)B[i] < (unsigned char)K[i];
            break;
        }
        if (replace)
            best = int(k);
    }
    const std::string &found = captions[size_t(best)];
    // There is a best caption even when nothing matches, so the result counts just when its first
    // character is the one typed.
    return !found.empty() && found[0] == t[0] ? best : -1;
}

int neighbour(int index, int n, int columns, int keycode)
{
    using K = juce::KeyPress;
    if (n <= 0)
        return -1;
    // With no highlight, right and down enter at the first icon and other keys at the last.
    if (index < 0)
        return keycode == K::rightKey || keycode == K::downKey ? 0 : n - 1;
    int next = index;
    if (keycode == K::upKey)
        next = index - columns;
    else if (keycode == K::downKey)
        next = index + columns;
    else if (keycode == K::rightKey)
        next = index + 1;
    else if (keycode == K::leftKey)
        next = index - 1;
    // A step outside the list leaves the index as it was. With 10 icons in 8 columns, down from 1
    // gives 9, but down from 2 would give 10 and stays at 2. Right at a row's end runs on to the
    // next row.
    return next < 0 || next >= n ? index : next;
}

}  // namespace objectpalette

//==============================================================================
// Showing a category.

static void show_category(t_object *x, t_symbol *name)
{
    PaletteState &st = state_of(x);
    // The old boxes go before the category is looked up, so an unknown name leaves the palette
    // empty while current still holds the former name.
    for (t_object *icon : st.icons)
        if (icon)
            object_free(icon);
    st.icons.clear();
    st.iconActions.clear();
    st.iconCaptions.clear();
    Category *c = name == gensym("All") ? st.categories[0].get() : find_category(st, name);
    if (!c)
        return;
    st.layout = objectpalette::layout(int(c->items.size()), st.rect.width, st.rect.height, st.iconSpacing.x,
                                      st.iconSpacing.y);
    // The column count is a divisor below, so it must be at least 1.
    const int columns = std::max(1, st.layout.columns);
    for (size_t i = 0; i < c->items.size(); i++) {
        t_dictionary *d = c->items[i];
        // Icons fill row by row. With 8 columns, cells of 64 and spacing 12 and 40, item 9 is in
        // column 1 of row 1 and lands at (76, 104).
        const double x = double(i % size_t(columns)) * st.layout.cellWidth + st.iconSpacing.x;
        const double y = double(i / size_t(columns)) * st.layout.cellHeight + st.iconSpacing.y;
        t_symbol *pic = get_sym(d, "pic");
        t_object *icon = nullptr;
        if (st.patcher)
            icon = pic ? newobject_sprintf(st.patcher, "@kroclass fpic @patching_rect %.6f %.6f %.6f %.6f @pic %s @autofit 1",
                                           x, y, st.layout.iconSize, st.layout.iconSize, pic->s_name)
                       : newobject_sprintf(st.patcher, "@kroclass fpic @patching_rect %.6f %.6f %.6f %.6f @autofit 1", x,
                                           y, st.layout.iconSize, st.layout.iconSize);
        t_symbol *action = get_sym(d, "palette_action");
        t_symbol *caption = get_sym(d, "palette_caption");
        st.icons.push_back(icon);
        st.iconActions.push_back(action);
        // The action's name stands in for a missing caption, which keeps the item reachable by
        // typing.
        st.iconCaptions.push_back(caption ? caption->s_name : action ? action->s_name : "");
    }
    st.current = c->name;
}

//==============================================================================
// Creating.

static void palette_add_recent(PaletteState &st, t_symbol *action)
{
    Category *recent = st.categories[1].get();
    // The class created last is already in front, so repeated clicks change nothing.
    if (!recent->items.empty() && get_sym(recent->items.front(), "palette_action") == action)
        return;
    t_dictionary *item = all_item(st, action);
    if (!item)
        return;
    // Removing the item before inserting it keeps Recent free of duplicates: creating c with a, b,
    // c in the list gives c, a, b. The icons on show are not rebuilt here, so their indices stay
    // valid for the caller.
    std::erase(recent->items, item);
    recent->items.insert(recent->items.begin(), item);
}

static void create_from(t_object *target, t_symbol *action)
{
    if (!target || !action)
        return;
    t_dictionary *box = dictionary_sprintf("@kroclass %s @patching_position 0. 0. @orderfront 1", action->s_name);
    if (!box)
        return;
    // The target receives the box inside a wrapper dictionary under the box key, as a single
    // object argument. After the call just the wrapper is freed, with no separate free for the
    // box.
    t_dictionary *wrapper = dictionary_new();
    dictionary_appenddictionary(wrapper, _common_symbols->s_box, reinterpret_cast<t_object *>(box));
    t_atom a;
    atom_setobj(&a, wrapper);
    object_method_typed(target, gensym("newobjects"), 1, &a, nullptr);
    object_free(wrapper);
}

// Adds the icon's class to Recent and creates it in the target.
static void create_icon(t_object *x, t_object *target, int index)
{
    PaletteState &st = state_of(x);
    // Rejects an index outside the shown icons and an item with no action, since neither names a
    // class to create.
    if (index < 0 || size_t(index) >= st.iconActions.size() || !st.iconActions[size_t(index)])
        return;
    t_symbol *action = st.iconActions[size_t(index)];
    palette_add_recent(st, action);
    create_from(target, action);
    jclue_writetext(0, "", "");
}

static int icon_index(PaletteState &st, t_object *box)
{
    // Null entries stand for icons that could not be made, so a null box is refused even when the
    // search finds one.
    auto it = std::find(st.icons.begin(), st.icons.end(), box);
    return it == st.icons.end() || !box ? -1 : int(it - st.icons.begin());
}

//==============================================================================
// Action messages: (target view, palette view, box, key code) -> answer.

static t_object *arg_obj(kro_int ac, t_atom *av, int i)
{
    // An argument that is absent or not an object gives null, and the callers treat that as no
    // target or no box.
    return ac > i && av[i].a_type == A_OBJ ? av[i].a_w.w_obj : nullptr;
}

static kro_int palette_clickaction(t_object *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    PaletteState &st = state_of(x);
    t_object *box = arg_obj(ac, av, 2);
    atom_setlong(rv, 0);
    // The tab box is not an icon and gets its own answer of -1. An icon with an action answers 1,
    // and anything else leaves the 0 set above. Double clicks are registered to this handler too.
    if (box && box == st.tab) {
        atom_setlong(rv, -1);
        return 0;
    }
    const int i = icon_index(st, box);
    if (i >= 0 && st.iconActions[size_t(i)]) {
        create_icon(x, arg_obj(ac, av, 0), i);
        atom_setlong(rv, 1);
    }
    return 0;
}

static kro_int palette_keyaction(t_object *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    using K = juce::KeyPress;
    PaletteState &st = state_of(x);
    const kro_int key = ac > 3 ? atom_getlong(&av[3]) : 0;
    t_object *highlighted = arg_obj(ac, av, 2);
    atom_setlong(rv, 0);
    // Printable keys go to the caption search and return early; the rest drop the search text, so
    // typing after an arrow key starts a new word.
    const bool printable = key >= 32 && key < 256 && key != 127;
    if (!printable) {
        st.searchReset = true;
        st.search.clear();
    }
    if (printable) {
        const kro_int now = objectpalette_clock();
        // A pause of 1001 ms or more begins a new word, while 1000 ms still continues the old one.
        // Text that has reached 128 characters is also cleared before the next is added.
        if (st.searchReset || now - st.lastTyped >= 1001 || st.search.size() > 127)
            st.search.clear();
        st.searchReset = false;
        st.lastTyped = now;
        st.search += char(juce::CharacterFunctions::toLowerCase(juce::juce_wchar(key)));
        const int found = objectpalette::caption_search(st.iconCaptions, st.search);
        // A match is answered with the icon box itself, for the holder to highlight; without a
        // match the answer is a symbol, and the typed text is kept for the next key.
        if (found >= 0)
            atom_setobj(rv, st.icons[size_t(found)]);
        else
            atom_setsym(rv, gensym(""));
        return 0;
    }
    const int index = icon_index(st, highlighted);
    if (key == K::returnKey) {
        // Return does what a click on the highlighted icon does, including the move to the front
        // of Recent.
        if (index >= 0 && st.iconActions[size_t(index)]) {
            create_icon(x, arg_obj(ac, av, 0), index);
            atom_setlong(rv, 1);
        }
    } else if (key == K::upKey || key == K::downKey || key == K::leftKey || key == K::rightKey) {
        const int n = objectpalette::neighbour(index, int(st.icons.size()), st.layout.columns, int(key));
        // A box is returned even when the highlight cannot move, in which case it is the box
        // already highlighted.
        if (n >= 0)
            atom_setobj(rv, st.icons[size_t(n)]);
    } else if (key == K::tabKey) {
        if (st.tab)
            object_method(st.tab, gensym("next"));
    } else if (key == K::escapeKey) {
        atom_setlong(rv, 1);
    }
    return 0;
}

static kro_int palette_caption(t_object *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    PaletteState &st = state_of(x);
    const int i = icon_index(st, arg_obj(ac, av, 2));
    // Without an icon or a caption the answer atom is left untouched. Tracking uses this method as
    // well.
    if (i >= 0 && !st.iconCaptions[size_t(i)].empty())
        atom_setsym(rv, gensym(st.iconCaptions[size_t(i)].c_str()));
    return 0;
}

static kro_int palette_resizeaction(t_object *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    PaletteState &st = state_of(x);
    if (ac >= 2) {
        // The last two arguments are the new width and height. The grid depends on them, so the
        // shown category is laid out again.
        st.rect.width = atom_getfloat(&av[ac - 2]);
        st.rect.height = atom_getfloat(&av[ac - 1]);
        if (st.current)
            show_category(x, st.current);
    }
    if (rv)
        atom_setlong(rv, 0);
    return 0;
}

static kro_int palette_holderoptions(t_object *, t_symbol *, kro_int, t_atom *, t_atom *rv)
{
    atom_setlong(rv, 3);
    return 0;
}

static void palette_showrecent(t_object *x)
{
    PaletteState &st = state_of(x);
    // Leaving early matters here: a second call would otherwise remember Recent itself as the
    // category to go back to.
    if (st.current == gensym("Recent"))
        return;
    st.remembered = st.current == gensym("All") ? st.categories[0].get() : find_category(st, st.current);
    show_category(x, gensym("Recent"));
    if (st.tab)
        object_method(st.tab, gensym("set"), 1);
}

static void palette_invisaction(t_object *x)
{
    PaletteState &st = state_of(x);
    // Goes back just when Recent is still on show; if another category was chosen meanwhile, that
    // choice stands.
    if (st.remembered && st.current == gensym("Recent"))
        show_category(x, st.remembered->name);
    st.remembered = nullptr;
}

static void palette_getrect(t_object *x, t_rect *r)
{
    if (r)
        *r = state_of(x).rect;
}

static void palette_free(t_objectpalette *x)
{
    if (!x->state)
        return;
    // Every item was stored here once by add_item, so going through this list frees each a single
    // time. Clearing state afterwards makes a repeated call harmless.
    for (t_dictionary *d : x->state->owned)
        object_free(d);
    delete x->state;
    x->state = nullptr;
}

//==============================================================================
// Start-up.

static t_object *palette_new()
{
    if (!s_objectpalette_class) {
        t_class *c = class_new("objectpalette", nullptr, as_method(palette_free), sizeof(t_objectpalette), nullptr, 0);
        class_addmethod(c, as_method(palette_clickaction), "clickaction", A_GIMMEBACK, 0);
        class_addmethod(c, as_method(palette_clickaction), "doubleclickaction", A_GIMMEBACK, 0);
        class_addmethod(c, as_method(palette_keyaction), "keyaction", A_GIMMEBACK, 0);
        class_addmethod(c, as_method(palette_caption), "caption", A_GIMMEBACK, 0);
        class_addmethod(c, as_method(palette_caption), "trackaction", A_GIMMEBACK, 0);
        class_addmethod(c, as_method(palette_resizeaction), "resizeaction", A_GIMMEBACK, 0);
        class_addmethod(c, as_method(palette_holderoptions), "holderoptions", A_GIMMEBACK, 0);
        class_addmethod(c, as_method(palette_showrecent), "showrecent", 0);
        class_addmethod(c, as_method(palette_invisaction), "invisaction", 0);
        class_addmethod(c, as_method(palette_getrect), "getrect", A_CANT, 0);
        s_objectpalette_class = c;
    }
    auto *x = static_cast<t_objectpalette *>(object_alloc(s_objectpalette_class));
    if (!x)
        return nullptr;
    x->state = new PaletteState;
    // These two take places 0 and 1 before any item is read, because add_item and the Recent code
    // index them directly.
    make_category(*x->state, gensym("All"), 0);
    make_category(*x->state, gensym("Recent"), 0);
    x->state->colour = s_default_colour;
    objectpalette::read_palette_files(&x->ob);
    objectpalette::Model defaults;
    // The colour preference set before the palette existed is passed in as the starting value for
    // the model.
    defaults.paletteColour = s_default_colour;
    x->state->model = objectpalette::read_model(defaults);
    x->state->rect = x->state->model.rect;
    x->state->iconSpacing = x->state->model.iconSpacing;
    x->state->colour = x->state->model.paletteColour;
    return &x->ob;
}

t_object *objectpalette_startup(t_object **palette, t_rect *rect)
{
    // The palette is made on the first successful call and kept; a failed attempt leaves the
    // pointer null, so the next call tries again.
    if (!s_palette)
        s_palette = reinterpret_cast<t_objectpalette *>(palette_new());
    if (!s_palette)
        return nullptr;
    PaletteState &st = *s_palette->state;
    // A rect of zero width and height means that the caller has no saved one, and the model's rect
    // stays. The rect in use is written back to the caller below.
    if (rect && (rect->width != 0 || rect->height != 0))
        st.rect = *rect;
    if (!st.patcher) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "@defrect %.6f %.6f %.6f %.6f @title object-palette @enablehscroll 0 @enablevscroll 0 @bgcolor "
                      "%.6f %.6f %.6f %.6f @presentation 0 @boxfadetime 0 @toolbarid \"\"",
                      st.rect.x, st.rect.y, st.rect.width, st.rect.height, st.colour.red, st.colour.green,
                      st.colour.blue, st.colour.alpha);
        st.patcher = static_cast<t_object *>(object_new_parse(_common_symbols->s_nobox, _common_symbols->s_jpatcher, text));
        // The icons are boxes in the palette patcher, so "All" is shown after the patcher has been
        // made.
        show_category(&s_palette->ob, gensym("All"));
    }
    if (rect)
        *rect = st.rect;
    if (palette)
        *palette = &s_palette->ob;
    return st.patcher;
}

namespace objectpalette {

void add_recent(t_object *palette, t_symbol *action) { palette_add_recent(state_of(palette), action); }

std::vector<std::string> category_actions(t_object *palette, const char *category)
{
    PaletteState &st = state_of(palette);
    std::vector<std::string> out;
    Category *c = !std::strcmp(category, "All") ? st.categories[0].get() : find_category(st, gensym(category));
    if (c)
        for (t_dictionary *d : c->items) {
            t_symbol *a = get_sym(d, "palette_action");
            // An item without an action still gives an entry, so the result has one string per
            // item in palette order.
            out.push_back(a ? a->s_name : "");
        }
    return out;
}

void add_item(t_object *palette, t_dictionary *item)
{
    PaletteState &st = state_of(palette);
    st.owned.push_back(item);
    st.itemcount++;
    kro_int n = 0;
    t_atom *cats = nullptr;
    if (dictionary_getatoms(item, gensym("palette_category"), &n, &cats) == 0)
        for (kro_int i = 0; i < n; i++) {
            t_symbol *name = atom_getsym(&cats[i]);
            // "All" is skipped here because the item is added to it once after the loop, whether
            // or not it names a category.
            if (!name || name == gensym("All") || !*name->s_name)
                continue;
            Category *c = find_category(st, name);
            // A category comes into being with the first item that names it, so categories follow
            // the order of reading.
            if (!c)
                c = make_category(st, name, 0);
            insert_ordered(c->items, item);
        }
    insert_ordered(st.categories[0]->items, item);
}

}  // namespace objectpalette

//==============================================================================
// The preference "objectpalette_bgcolor".

extern "C" {
static kro_int objectpalette_bgcolor_get(void *, t_object *, kro_int *ac, t_atom **av)
{
    t_jrgba c = s_default_colour;
    // A palette on hand reports its patcher's own colour; before that the stored default is the
    // preference.
    if (s_palette && s_palette->state->patcher)
        object_attr_getjrgba(s_palette->state->patcher, gensym("bgcolor"), &c);
    char alloc = 0;
    if (atom_alloc_array(4, ac, av, &alloc))
        return -1;
    jrgba_to_atoms(&c, *av);
    return 0;
}

static kro_int objectpalette_bgcolor_set(void *, t_object *, kro_int ac, t_atom *av)
{
    t_jrgba c{};
    // The atoms are converted into a local first, so input that cannot be read as a colour changes
    // nothing.
    if (atoms_to_jrgba(ac, av, &c))
        return -1;
    // An existing palette patcher is recoloured at once and the default is left alone; without one
    // the value waits for palette_new to pick it up.
    if (s_palette && s_palette->state->patcher)
        object_attr_setjrgba(s_palette->state->patcher, gensym("bgcolor"), &c);
    else
        s_default_colour = c;
    return 0;
}
}

void objectpalette_definepreferences(void)
{
    preferences_define("objectpalette_bgcolor", "atom", "Object Palette Background Color", "rgba", "Patching", 0,
                       as_method(objectpalette_bgcolor_get), as_method(objectpalette_bgcolor_set), 0);
}
