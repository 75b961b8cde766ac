// boxquickref.cpp - the quick-reference and object-list menus of a box (see
// boxquickref.h).
//
// Invariant: the menu's line ids are the lines' positions counted from 1;
// the four action ids follow the last line.
#include "editor/boxquickref.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

#include "kro/atom.h"
#include "kro/atomformat.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/finder.h"
#include "kro/inlet.h"
#include "kro/jbox.h"
#include "kro/jclue.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcherdoc.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/quickref.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "platform/display.h"
#include "obex/class_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "kernel/inlet_internal.h"
#include "obex/quickref_internal.h"
#include "files/finder_internal.h"
#include "obex/attrattr_internal.h"

namespace {

// Stands for a heading that was not found. It is larger than a real line index, so a range that
// starts at it matches no line.
const kro_int k_none = 99999;

// Where the heading lines sit in the joined line list, box lines first and object lines after.
// These are indexes from 0, while the menu ids are the same positions plus 1.
struct Track {
    kro_int boxlines = 0;
    kro_int lines = 0;
    kro_int box_messages = k_none, object_messages = k_none;
    kro_int box_attributes = k_none, object_attributes = k_none;
};

// Headings go in as section headers without an id, because the toolkit keeps id 0 for a menu
// closed without a choice. That 0 comes back from show() and the callers read it as nothing
// chosen, as they do the 0 returned when there is no display.
kro_int popup_runner(const std::vector<QuickrefItem> &items)
{
    if (!display_available())
        return 0;
    juce::PopupMenu menu;
    for (const QuickrefItem &i : items) {
        if (i.heading)
            menu.addSectionHeader(i.text);
        else
            menu.addItem(int(i.id), i.text, i.enabled);
    }
    return menu.show();
}

// Null means popup_runner; run() looks at this on each call, so a replaced runner takes effect at
// the next menu.
QuickrefRunner s_runner = nullptr;

kro_int run(const std::vector<QuickrefItem> &items) { return (s_runner ? s_runner : popup_runner)(items); }

// Cuts out the selector: "  size 12" gives "size". A blank line gives an empty string, which
// callers must test before turning it into a symbol.
std::string first_word(t_symbol *line)
{
    const char *s = line->s_name;
    while (*s == ' ' || *s == '\t')
        s++;
    const char *e = s;
    while (*e && *e != ' ' && *e != '\t')
        e++;
    return std::string(s, size_t(e - s));
}

bool is_heading(t_symbol *line)
{
    // The length is tested first so that an empty line never indexes before the start of the
    // string.
    size_t n = std::strlen(line->s_name);
    return n && line->s_name[n - 1] == ':';
}

// The frozen text of an attribute line, or "".
std::string frozen_text(t_object *box, t_object *obj, kro_int index, t_symbol *line, const Track &t)
{
    // Attribute lines run from their heading up to the messages heading. The object's range is
    // tested the same way, and the caller has already taken the headings themselves out.
    bool boxpart = index >= t.box_attributes && index < t.box_messages;
    bool objpart = index >= t.object_attributes && index < t.object_messages;
    if (!boxpart && !objpart)
        return "";
    kro_int ac = 0;
    t_atom *av = nullptr;
    std::string word = first_word(line);
    if (word.empty() ||
        object_attr_getvalueof_frozen(boxpart ? box : obj, gensym(word.c_str()), 1, &ac, &av) != 0 || ac <= 0) {
        // av starts as null, so this exit never hands over an uninitialised pointer, even when the
        // word was empty and no value was asked for.
        sysmem_freeptr(av);
        return "";
    }
    char *text = nullptr;
    kro_int size = 0;
    // At most four values are shown, so a list of seven is cut to its first four to keep the menu
    // line short.
    atom_gettext(ac < 4 ? ac : 4, av, &size, &text, 0x41);
    std::string out = std::string(line->s_name) + " {" + (text ? text : "") + "}";
    sysmem_freeptr(text);
    sysmem_freeptr(av);
    return out;
}

// Two checks can grey a line out: the inlet's own answer first, then the "inlet" mask on the
// class's method. A line without a word stays enabled.
bool disabled(t_object *obj, t_symbol *line, kro_int inlet)
{
    std::string word = first_word(line);
    if (word.empty())
        return false;
    t_symbol *sel = gensym(word.c_str());
    if (inlet > 0) {
        // The leftmost inlet has no inlet object to ask, so only inlets above 0 are looked up. A
        // result that is the object itself is not an inlet and must not be passed to
        // inlet_checkin.
        auto *in = static_cast<t_inlet *>(inlet_nth(obj, inlet));
        if (in && in != reinterpret_cast<t_inlet *>(obj) && inlet_checkin(in, sel))
            return true;
    }
    return jbox_quickref_inletcheck(reinterpret_cast<t_object *>(object_class(obj)), sel, inlet) != 0;
}

// Appends rather than replaces, so that object lines follow box lines in one vector and a single
// index identifies a line in both parts.
void add_lines(void *x, kro_int options, std::vector<t_symbol *> &lines)
{
    t_symbol *buf[QUICKREF_MAXLINES];
    kro_int count = 0;
    object_obex_quickref_extended(x, options, &count, buf);
    lines.insert(lines.end(), buf, buf + count);
}

}  // namespace

void quickref_set_runner(QuickrefRunner runner) { s_runner = runner; }

kro_int jbox_quickref_inletcheck(t_object *cls, t_symbol *selector, kro_int inlet)
{
    t_object *mo = cls ? class_getmethod_object(reinterpret_cast<t_class *>(cls), selector) : nullptr;
    // A method without the "inlet" attribute is not tied to particular inlets, so it counts as
    // taken everywhere. An unknown selector gets the same answer.
    if (!mo || !object_attr_get(mo, gensym("inlet")))
        return 0;
    kro_int mask = object_attr_getlong(mo, gensym("inlet"));
    // Bit n of the mask says that inlet n takes the message, and a mask of 0 sets no limit. With
    // mask 5 (bits 0 and 2), inlet 1 tests 5 & 2, which is 0, so the answer is 1, not taken; inlet
    // 2 tests 5 & 4 and the answer is 0.
    return mask != 0 && !(mask & (kro_int(1) << (inlet % 32)));
}

// Collects the lines, turns them into menu items, runs the menu, then maps the chosen id back to a
// line or an action. The id arithmetic at the end must match the ids given out when the items are
// built.
void jbox_quickref_show(t_object *box, t_object *view, kro_int flags, kro_int inlet)
{
    t_object *obj = jbox_get_object(box);
    if (!box || !obj)
        return;
    // A box that is its own object has one set of lines, so it is listed once, as the box part,
    // whatever the flags say.
    bool own = obj == box;
    Track t;
    std::vector<t_symbol *> lines;
    if (own || (flags & 1)) {
        add_lines(box, QUICKREF_GETTEXT | ((flags & 2) ? QUICKREF_UNSETTABLE : 0) | ((flags & 1) ? QUICKREF_BOXATTRS : 0),
                  lines);
        for (kro_int i = 0; i < kro_int(lines.size()); i++) {
            // Symbols are unique per text, so comparing pointers compares the words. The renamed
            // headings still end in a colon, which is_heading relies on later.
            if (lines[size_t(i)] == gensym("Attributes:")) {
                t.box_attributes = i;
                if (!own)
                    lines[size_t(i)] = gensym("Box Attributes:");
            } else if (lines[size_t(i)] == gensym("Messages:")) {
                t.box_messages = i;
                if (!own)
                    lines[size_t(i)] = gensym("Box Messages:");
            }
        }
    }
    t.boxlines = kro_int(lines.size());
    if (!own) {
        add_lines(obj, QUICKREF_GETTEXT | ((flags & 2) ? QUICKREF_UNSETTABLE : 0), lines);
        // Starts after the box's lines so that a heading of the box is not recorded as one of the
        // object's.
        for (kro_int i = t.boxlines; i < kro_int(lines.size()); i++) {
            if (lines[size_t(i)] == gensym("Attributes:"))
                t.object_attributes = i;
            else if (lines[size_t(i)] == gensym("Messages:"))
                t.object_messages = i;
        }
    }
    t.lines = kro_int(lines.size());
    std::vector<QuickrefItem> items;
    for (kro_int i = 0; i < t.lines; i++) {
        t_symbol *line = lines[size_t(i)];
        if (is_heading(line)) {
            // Headings get id 0 but still use up a position: with a heading at index 0, the first
            // choosable line has id 2.
            items.push_back({line->s_name, 0, true, false, false, -1});
            continue;
        }
        std::string frozen = frozen_text(box, obj, i, line, t);
        // The id is the index plus 1, so chosen - 1 finds the line again. The shown text may carry
        // the frozen value, but the choice is read from the untouched line.
        items.push_back({frozen.empty() ? line->s_name : frozen, i + 1, false, !disabled(obj, line, inlet),
                         !frozen.empty(), -1});
    }
    items.push_back({"Actions:", 0, true, false, false, -1});
    t_symbol *desc = object_attr_getsym(box, gensym("description"));
    // The actions are named after the description, so without one only their heading appears and
    // no id above t.lines is given out.
    if (desc && desc->s_name[0]) {
        std::string d = desc->s_name;
        const std::string actions[] = {"Open \"" + d + "\" Help File", "Open \"" + d + "\" Reference",
                                       "Search for \"" + d + "\" in FileBrowser", "Send Message..."};
        // With 12 lines the actions get ids 13 to 16. Their order here must stay the same as the
        // order of the branches below.
        for (kro_int k = 0; k < 4; k++)
            items.push_back({actions[k], t.lines + 1 + k, false, true, false, -1});
    }
    kro_int chosen = run(items);
    jclue_writetext(-1, "", "");
    if (chosen <= 0)
        return;
    if (chosen <= t.lines) {
        std::string word = first_word(lines[size_t(chosen - 1)]);
        if (!word.empty())
            jbox_quickref_makeobject(box, view, inlet, gensym(word.c_str()));
    } else if (chosen == t.lines + 1) {
        object_method(box, gensym("help"));
    } else if (chosen == t.lines + 2) {
        object_method(box, gensym("reference"));
    } else if (chosen == t.lines + 3) {
        // Searches by the class name of the object, not by the description shown in the menu line.
        t_atom a[2];
        atom_setsym(&a[0], gensym("@default_query"));
        atom_setsym(&a[1], gensym((std::string("ezquery name contains ") + object_classname(obj)->s_name).c_str()));
        if (t_object *kro = _common_symbols->s_kro->s_thing)
            object_method_typed(kro, gensym("newfilebrowser"), 2, a, nullptr);
    } else if (chosen == t.lines + 4 && view) {
        t_atom a;
        atom_setobj(&a, box);
        object_method_typed(view, gensym("sendboxmsg"), 1, &a, nullptr);
    }
}

// The text of a message box sending selector: "" when none fits.
static std::string message_text(t_object *box, t_object *obj, t_symbol *sel, bool *edit)
{
    *edit = true;
    // The object's attribute wins when box and object both have one of that name. Only a box
    // attribute gets the "sendbox" prefix, which directs the message to the box instead of its
    // object.
    bool objattr = object_attr_get(obj, sel) != nullptr, boxattr = !objattr && object_attr_get(box, sel);
    if (objattr || boxattr) {
        t_object *attr = object_attr_get(objattr ? obj : box, sel);
        // An attribute can name a different message that sets it; otherwise its own name is used.
        t_symbol *msgname = object_attr_getsym(attr, gensym("msgattrname"));
        std::string text = boxattr ? "sendbox " : "";
        text += (msgname && msgname->s_name[0]) ? msgname->s_name : sel->s_name;
        kro_int ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(obj == box || boxattr ? box : obj, sel, &ac, &av);
        sysmem_freeptr(av);
        // Only the number of values matters, so the values are already freed. There is one
        // placeholder per value, from 1 to 9: an object attribute "color" with four values gives
        // "color $1 $2 $3 $4".
        kro_int n = ac < 1 ? 1 : ac > 9 ? 9 : ac;
        for (kro_int i = 1; i <= n; i++)
            text += " $" + std::to_string(i);
        return text;
    }
    t_messlist *entry = class_fastmess(object_class(obj), sel);
    bool anything = sel == gensym("anything");
    // An empty type list means the message takes no arguments, so its bare name is complete and
    // needs no editing. Other selectors, known or not, fall through to a "$1" placeholder.
    if (entry && !entry->m_type[0]) {
        *edit = false;
        return anything ? "" : sel->s_name;
    }
    return (anything ? std::string() : std::string(sel->s_name) + " ") + "$1";
}

// The box of a record (takes ownership) made by the patcher's controller in
// the view with the finishing flags given, as one step of undo; null when it
// cannot be made.
static t_object *make_in_view(t_object *patcher, t_object *view, t_dictionary *record, kro_int flags)
{
    auto *c = reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(patcher));
    if (!record || !c) {
        // The record belongs to this function from the call on, so it is freed here too when there
        // is no controller to take it.
        if (record)
            object_free(record);
        return nullptr;
    }
    // The controller holds the view just for this one creation; it is reset afterwards so that
    // later work does not use this view.
    jpatchercontroller_setpatcherview(c, view);
    t_jbox *made = jpatchercontroller_createobject(c, record, flags);
    jpatchercontroller_setpatcherview(c, nullptr);
    return reinterpret_cast<t_object *>(made);
}

// Works in three steps: make the sending box, connect its first outlet to the inlet, then open it
// for editing if its text has arguments to fill in. It returns null only before the connection
// step.
t_object *jbox_quickref_makeobject(t_object *box, t_object *view, kro_int inlet, t_symbol *sel)
{
    t_object *patcher = jbox_get_patcher(box);
    t_object *obj = jbox_get_object(box);
    if (!patcher || !obj || !sel)
        return nullptr;
    t_rect r = {0, 0, 0, 0};
    if (!view || jbox_get_rect_for_view(box, view, &r) != 0)
        jbox_get_patching_rect(box, &r);
    // The new box goes 30 units above the clicked one: a box at (100, 200) gets its sender at
    // (100, 170).
    double x = r.x, y = r.y - 30;
    bool edit = false;
    t_dictionary *record = nullptr;
    // These three have a control that sends them directly, so no message text is needed and edit
    // stays false.
    if (sel == gensym("bang") || sel == gensym("int") || sel == gensym("float")) {
        const char *cls = sel == gensym("bang") ? "button" : sel == gensym("int") ? "number" : "flonum";
        record = dictionary_sprintf("@kroclass %s @patching_position %.6f %.6f", cls, x, y);
    } else {
        std::string text = message_text(box, obj, sel, &edit);
        record = dictionary_sprintf("@kroclass message @patching_position %.6f %.6f @text \"%s\"", x, y, text.c_str());
    }
    // A box about to be edited is not selected; one that is complete already is.
    t_object *made = make_in_view(patcher, view, record, JPC_NEW_AVOID | (edit ? 0 : JPC_NEW_SELECT));
    if (!made)
        return nullptr;
    // The connection is described as a dictionary inside another under "patchline", with each end
    // given as a box id and an outlet or inlet index. Only the outer one is freed, since the inner
    // one was handed to it.
    t_dictionary *line = dictionary_new();
    t_dictionary *outer = dictionary_new();
    t_atom src[2], dst[2];
    atom_setsym(&src[0], reinterpret_cast<t_jbox *>(made)->id);
    atom_setlong(&src[1], 0);
    atom_setsym(&dst[0], reinterpret_cast<t_jbox *>(box)->id);
    atom_setlong(&dst[1], inlet);
    dictionary_appendatoms(line, gensym("source"), 2, src);
    dictionary_appendatoms(line, gensym("destination"), 2, dst);
    dictionary_appenddictionary(outer, gensym("patchline"), reinterpret_cast<t_object *>(line));
    t_atom a;
    atom_setobj(&a, outer);
    jpatcher_newpatchline(reinterpret_cast<t_jpatcher *>(patcher), gensym("newpatchline"), 1, &a, nullptr);
    object_free(outer);
    if (view && edit) {
        t_symbol *boxtext = object_attr_getsym(made, gensym("text"));
        std::string text = boxtext ? boxtext->s_name : "";
        size_t dollar = text.find(" $");
        // Selects from the first placeholder to the end so that typing replaces it: for "set $1"
        // the space is at 3, so the region starts at 4 and is 2 characters long.
        long from = dollar == std::string::npos ? long(text.size()) : long(dollar + 1);
        // The editing messages are sent only to a view that answers "begineditbox".
        if (zgetfn(view, gensym("begineditbox"))) {
            object_method(view, gensym("begineditbox"), made);
            object_method(view, gensym("seteditboxcaretposition"), kro_word(text.size()));
            object_method(view, gensym("seteditboxhighlightedregion"), kro_word(from), kro_word(long(text.size()) - from));
        }
    }
    return made;
}

void jbox_objectlist_show(t_object *box, t_object *view)
{
    kro_int ncat = 0;
    t_symbol **cats = nullptr;
    finder_getcategories(&ncat, &cats);
    if (ncat <= 0) {
        sysmem_freeptr(cats);
        return;
    }
    std::vector<QuickrefItem> items;
    std::vector<std::vector<t_symbol *>> classes;
    for (kro_int k = 0; k < ncat; k++) {
        kro_int n = 0;
        t_symbol **names = nullptr;
        finder_getclasses(cats[k], &n, &names);
        // At most 199 names per category, so that i + 1 stays between 1 and 199 and the ids of one
        // category never run into the next. The names are copied because the array is freed below.
        classes.emplace_back(names, names + (n > 199 ? 199 : n));
        items.push_back({cats[k]->s_name, 0, true, false, false, int(k)});
        for (kro_int i = 0; i < kro_int(classes.back().size()); i++)
            items.push_back({classes.back()[size_t(i)]->s_name, 200 * k + i + 1, false, true, false, int(k)});
        sysmem_freeptr(names);
    }
    sysmem_freeptr(cats);
    kro_int chosen = run(items);
    jclue_writetext(-1, "", "");
    // Undoes 200 * k + i + 1: the fifth name of the third category has id 405, which gives k = 2
    // and i = 5, and so classes[2][4].
    kro_int k = chosen / 200, i = chosen % 200;
    // "insertboxtext" is a code-only message of the view: (box, text).
    if (chosen > 0 && k < kro_int(classes.size()) && i >= 1 && i <= kro_int(classes[size_t(k)].size()) && view)
        object_method(view, gensym("insertboxtext"), box, classes[size_t(k)][size_t(i - 1)]->s_name);
}
