// dragdrop.cpp - the drag object "jdrag": its items and drop actions, the
// description text that the toolkit carries for it, the drop (choosing an
// action, Option choosing another or a menu), and the boxes a drop makes.
//
// Invariant: s_live holds every drag that exists, under its serial number;
// a description names a serial, so a text that names no live drag (or any
// address at all) finds nothing. Main thread only.
#include "kro/jdrag.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "kro/atom.h"
#include "kro/atomformat.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "patcher/jbox_internal.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "platform/display.h"
#include "patcher/jpatcher_internal.h"
#include "files/path_internal.h"
#include "kernel/binbuf_internal.h"
#include "patcher/jdrag_internal.h"

using kro_native::as_method;

namespace {

// Items keep the order in which jdrag_addsource received them. Item 0 matters most: the offer
// texts are built from its name, and it alone is asked about "selectdropped" during a drop.
struct DragItem {
    t_object *object;        // the thing dragged; not owned
    t_jdrag_componentfn fn;  // the component showing it, or null
};

// The position in the list carries meaning: entry 0 is what a plain drop runs, entry 1 is what
// Option picks when exactly two were offered, and with three or more Option opens the chooser.
struct DropAction {
    t_object *receiver;       // the receiver that offered it; not owned
    t_symbol *method;         // called on the drop's receiver
    std::string description;  // shown while hovering and in the menu
    void *data;               // passed to the method
};

}  // namespace

// The record comes from object_alloc, which runs no C++ constructors, so the two vectors are held
// by pointer, made in jdrag_objnew and deleted in jdrag_objfree. A new C++ member with a
// constructor would need the same treatment.
struct _jdrag {
    t_object ob;  // object header
    void *obex;   // extension table
    std::vector<DragItem> *items;      // owned
    std::vector<DropAction> *actions;  // owned; cleared before each "acceptsdrag"
    void *source;                      // component the drag starts from; not owned
    kro_int globalx, globaly;          // screen point of the drop
    kro_int locationx, locationy;      // drop point in the canvas
    kro_int selectdropped;             // created boxes are selected
    t_object *boxlocation;             // the next box goes 40 above it; not owned
    uint32_t serial;                   // key in s_live
};

namespace {

t_class *s_jdrag_class = nullptr;
std::map<uint32_t, t_jdrag *> s_live;  // every drag alive
// Starts at 1 because 0 stands for "no drag": jdrag_tostring writes it for a bad drag and
// jdrag_fromstring refuses it.
uint32_t s_next_serial = 1;
// Shared by all drags and overwritten by the next jdrag_getitemstring call, so a caller that needs
// the text longer must copy it, as jdrag_box_add does.
char s_itembuffer[2048];               // jdrag_getitemstring's answer
char s_description[32];                // jdrag_tostring's answer

// Gate for the public functions: null or an object of another class gives null, which callers turn
// into a zero, null or no-op answer. The check reads the object's class, so o must still exist; a
// drag known only by its description goes through jdrag_fromstring instead.
t_jdrag *drag_of(t_object *o)
{
    if (!o || object_classname(o) != _common_symbols->s_jdrag)
        return nullptr;
    return reinterpret_cast<t_jdrag *>(o);
}

// Reads the keyboard at the moment of the call, so what counts is whether Option is down at the
// drop, not when the drag began.
kro_int default_alt(void) { return juce::ModifierKeys::getCurrentModifiers().isAltDown() ? 1 : 0; }

// Shows the descriptions as a popup menu at screen point (x, y) and blocks until it closes.
// Answers the 0-based index of the choice, or -1 when nothing was chosen or no menu can be shown,
// which makes jdrag_process_drop do nothing.
kro_int default_chooser(kro_int count, const char *const *items, kro_int x, kro_int y)
{
#if JUCE_MODAL_LOOPS_PERMITTED
    // getInstanceWithoutCreating only asks whether a message manager exists, so running without a
    // user interface does not bring one into being here.
    if (!juce::MessageManager::getInstanceWithoutCreating() || !display_available())
        return -1;
    juce::PopupMenu menu;
    menu.setLookAndFeel(&juce::LookAndFeel::getDefaultLookAndFeel());
    // Menu ids start at 1 because showMenu answers 0 for a dismissed menu; the return below shifts
    // back, so choosing the third entry gives id 3 and index 2.
    for (kro_int i = 0; i < count; i++)
        menu.addItem(int(i + 1), juce::String::fromUTF8(items[i]));
    juce::LookAndFeel &laf = juce::LookAndFeel::getDefaultLookAndFeel();
    // The default look-and-feel is shared by the whole application, so its menu background is
    // changed only while this menu is up. showMenu returns after the menu has closed, so the old
    // colour is put back once it is no longer needed.
    const juce::Colour old = laf.findColour(juce::PopupMenu::backgroundColourId);
    laf.setColour(juce::PopupMenu::backgroundColourId, juce::Colours::lightyellow);
    const int chosen = menu.showMenu(juce::PopupMenu::Options().withTargetScreenArea({int(x), int(y), 1, 1}));
    laf.setColour(juce::PopupMenu::backgroundColourId, old);
    return chosen > 0 ? chosen - 1 : -1;
#else
    (void)count, (void)items, (void)x, (void)y;
    return -1;
#endif
}

// Both are replaceable through jdrag_setchooser and jdrag_setaltfn, which lets a drop be decided
// without a real menu or keyboard. They are never null, so jdrag_process_drop calls them
// unchecked.
t_jdrag_chooser s_chooser = default_chooser;
t_jdrag_altfn s_alt = default_alt;

void *jdrag_objnew(void)
{
    auto *d = static_cast<t_jdrag *>(object_alloc(s_jdrag_class));
    if (!d)
        return nullptr;
    d->items = new std::vector<DragItem>;
    d->actions = new std::vector<DropAction>;
    d->serial = s_next_serial++;
    // From here on the description text of this drag resolves through jdrag_fromstring, until
    // jdrag_objfree takes the entry out.
    s_live[d->serial] = d;
    return d;
}

// Frees only the lists. The dragged objects, receivers and source component belong to others and
// are left alone.
void jdrag_objfree(t_jdrag *d)
{
    s_live.erase(d->serial);
    delete d->items;
    delete d->actions;
    d->items = nullptr;
    d->actions = nullptr;
}

// Screen coordinates, used only to place the chooser menu; the canvas point where boxes are made
// arrives separately in jdrag_process_drop. Send this before the drop is processed.
void jdrag_setglobalcoords(t_jdrag *d, kro_int x, kro_int y)
{
    d->globalx = x;
    d->globaly = y;
}

kro_int jdrag_m_matchdragrole(t_jdrag *d, t_symbol *role, kro_int flags)
{
    return jdrag_matchdragrole(&d->ob, role, flags);
}

t_object *jdrag_m_getobject(t_jdrag *d, kro_int n) { return jdrag_getobject(&d->ob, n); }

// Asks the dragged object itself for its name. Null when d is null, n is out of range, the object
// is null, or it has no "getname" method.
t_symbol *item_name(t_jdrag *d, kro_int n)
{
    if (!d || n < 0 || size_t(n) >= d->items->size())
        return nullptr;
    t_object *o = (*d->items)[size_t(n)].object;
    if (!o || !jbox_findmethod(o, _common_symbols->s_getname))
        return nullptr;
    return static_cast<t_symbol *>(object_method(o, _common_symbols->s_getname));
}

// n must be below the item count: unlike item_name this does not check it. An item without a
// "dragrole" attribute answers null.
t_symbol *item_role(t_jdrag *d, size_t n)
{
    t_object *o = (*d->items)[n].object;
    static t_symbol *const s_dragrole = gensym("dragrole");
    if (!o || !object_attr_get(o, s_dragrole))
        return nullptr;
    return object_attr_getsym(o, s_dragrole);
}

}  // namespace

//==============================================================================

void jdrag_initclass(void)
{
    // jdrag_new calls this every time, so repeated calls must cost nothing. The class pointer is
    // set last, after registration; if class_new fails it stays null and the next call tries
    // again.
    if (s_jdrag_class)
        return;
    t_class *c = class_new("jdrag", as_method(jdrag_objnew), as_method(jdrag_objfree), sizeof(t_jdrag), nullptr, 0);
    if (!c)
        return;
    class_obexoffset_set(c, kro_int(offsetof(t_jdrag, obex)));
    class_addmethod(c, as_method(jdrag_setglobalcoords), "setglobalcoords", A_CANT, 0);
    class_addmethod(c, as_method(jdrag_m_matchdragrole), "matchdragrole", A_CANT, 0);
    class_addmethod(c, as_method(jdrag_m_getobject), "getobject", A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_jdrag_class = c;
}

t_object *jdrag_new(void)
{
    jdrag_initclass();
    return static_cast<t_object *>(object_new(_common_symbols->s_nobox, _common_symbols->s_jdrag));
}

void jdrag_addsource(t_object *drag, t_object *object, t_jdrag_componentfn fn)
{
    if (t_jdrag *d = drag_of(drag))
        d->items->push_back({object, fn});
}

// The order of calls decides which action a plain drop takes, so offer the preferred one first. A
// null description is stored as empty text, since a std::string cannot be made from null.
void jdrag_add(t_object *drag, t_object *receiver, t_symbol *method, const char *description, void *data)
{
    if (t_jdrag *d = drag_of(drag))
        d->actions->push_back({receiver, method, description ? description : "", data});
}

kro_int jdrag_itemcount(t_object *drag)
{
    t_jdrag *d = drag_of(drag);
    return d ? kro_int(d->items->size()) : 0;
}

t_object *jdrag_getobject(t_object *drag, kro_int n)
{
    t_jdrag *d = drag_of(drag);
    if (!d || n < 0 || size_t(n) >= d->items->size())
        return nullptr;
    return (*d->items)[size_t(n)].object;
}

// Never answers null: a missing item or name gives empty text. With quote set, a name holding a
// space, tab, quote or backslash is wrapped in quotes and its inner quotes and backslashes are
// escaped, so my file becomes "my file".
const char *jdrag_getitemstring(t_object *drag, kro_int n, kro_int quote, kro_int limit)
{
    s_itembuffer[0] = 0;
    t_symbol *name = item_name(drag_of(drag), n);
    if (!name)
        return s_itembuffer;
    std::string text = name->s_name;
    if (quote && text.find_first_of(" \t\"\\") != std::string::npos) {
        std::string q = "\"";
        for (char ch : text) {
            if (ch == '"' || ch == '\\')
                q += '\\';
            q += ch;
        }
        text = q + "\"";
    }
    size_t most = sizeof s_itembuffer - 1;
    // limit counts the terminating zero, like a buffer size: limit 10 leaves at most 9 bytes of
    // text. Zero or a negative limit means only the static buffer's own size applies.
    if (limit > 0 && size_t(limit) - 1 < most)
        most = size_t(limit) - 1;
    const size_t length = std::min(text.size(), most);
    std::memcpy(s_itembuffer, text.data(), length);
    s_itembuffer[length] = 0;
    return s_itembuffer;
}

// The item's name without folders and without an extension that getfiletype recognises:
// "/a/b/kick.wav" first becomes "kick.wav", then "kick" if the lookup answers 0.
t_symbol *jdrag_getitemsymbol(t_object *drag, kro_int n)
{
    t_symbol *name = item_name(drag_of(drag), n);
    if (!name)
        return nullptr;
    std::string text = name->s_name;
    if (size_t slash = text.find_last_of('/'); slash != std::string::npos)
        text = text.substr(slash + 1);
    t_fourcc type = 0;
    // An unrecognised ending stays, since it may be part of the name. dot > 0 keeps a name such as
    // ".wav" from shrinking to nothing.
    if (size_t dot = text.find_last_of('.'); dot != std::string::npos && dot > 0 &&
                                             getfiletype(text.c_str(), 0, &type) == 0)
        text.resize(dot);
    return gensym(text.c_str());
}

// Answers 0 with a new sysmem array of one symbol per item, which the caller must free, or -1 on
// bad arguments or failed allocation. An empty drag is a success with count 0 and a null array.
// Unnamed items get the empty symbol, so indexes still match jdrag_getobject.
kro_int jdrag_attribute_getnames(t_object *drag, kro_int *count, t_atom **atoms)
{
    t_jdrag *d = drag_of(drag);
    if (!d || !count || !atoms)
        return -1;
    *count = 0;
    *atoms = nullptr;
    if (d->items->empty())
        return 0;
    *atoms = static_cast<t_atom *>(sysmem_newptr(kro_int(d->items->size() * sizeof(t_atom))));
    if (!*atoms)
        return -1;
    for (size_t i = 0; i < d->items->size(); i++) {
        t_symbol *name = item_name(d, kro_int(i));
        atom_setsym(&(*atoms)[i], name ? name : _common_symbols->s_empty);
    }
    *count = kro_int(d->items->size());
    return 0;
}

void jdrag_getlocation(t_object *drag, double *x, double *y)
{
    t_jdrag *d = drag_of(drag);
    if (x)
        *x = d ? d->locationx : 0;
    if (y)
        *y = d ? d->locationy : 0;
}

// Holds for one box only: jdrag_createobject clears it after use, and the next box goes to the
// drop point again.
void jdrag_setboxlocation(t_object *drag, t_object *box)
{
    if (t_jdrag *d = drag_of(drag))
        d->boxlocation = box;
}

// Bit 0 of flags chooses between "any item has the role" (set) and "every item has it" (clear).
// For items with roles A and B and role A, flags 1 answers 1 and flags 0 answers 0. A drag without
// items matches nothing in either mode.
kro_int jdrag_matchdragrole(t_object *drag, t_symbol *role, kro_int flags)
{
    t_jdrag *d = drag_of(drag);
    if (!d || d->items->empty())
        return 0;
    for (size_t i = 0; i < d->items->size(); i++) {
        const bool match = item_role(d, i) == role;
        if ((flags & 1) && match)
            return 1;
        if (!(flags & 1) && !match)
            return 0;
    }
    return (flags & 1) ? 0 : 1;
}

// Takes over box in every case: it is freed here when the drag, view or controller is missing, and
// otherwise handed to the controller. Callers such as jdrag_createnewobj therefore never free it
// themselves.
t_object *jdrag_createobject(t_object *drag, t_object *view, t_dictionary *box)
{
    t_jdrag *d = drag_of(drag);
    t_object *patcher = view ? patcherview_get_patcher(view) : nullptr;
    auto *c = reinterpret_cast<t_jpatchercontroller *>(patcher ? jpatcher_get_controller(patcher) : nullptr);
    if (!d || !c || !box) {
        if (box)
            object_free(box);
        return nullptr;
    }
    double x = d->locationx, y = d->locationy;
    kro_int flags = JPC_NEW_FRONT;
    // With a reference box at (100, 200) the new one is asked for at (100, 160), and JPC_NEW_AVOID
    // is added to the flags; a plain drop uses the exact drop point without it.
    if (d->boxlocation) {
        t_rect r{0, 0, 0, 0};
        jbox_get_rect_for_view(d->boxlocation, view, &r);
        x = r.x;
        y = r.y - 40;
        d->boxlocation = nullptr;
        flags = JPC_NEW_FRONT | JPC_NEW_AVOID;
    }
    t_atom pos[2];
    atom_setfloat(&pos[0], x);
    atom_setfloat(&pos[1], y);
    dictionary_appendatoms(box, gensym("patching_position"), 2, pos);
    if (d->selectdropped)
        flags |= JPC_NEW_SELECT;
    // The controller works in this view only for the one creation; it is reset to null straight
    // after, so no pointer to the view is left behind.
    jpatchercontroller_setpatcherview(c, view);
    t_jbox *made = jpatchercontroller_createobject(c, box, flags);
    jpatchercontroller_setpatcherview(c, nullptr);
    return reinterpret_cast<t_object *>(made);
}

t_object *jdrag_createnewobj(t_object *drag, t_object *view, const char *classname, const char *args)
{
    t_dictionary *box = dictionary_new();
    if (!box)
        return nullptr;
    const std::string text = std::string(classname ? classname : "") + " " + (args ? args : "");
    dictionary_appendsym(box, _common_symbols->s_kroclass, _common_symbols->s_newobj);
    dictionary_appendstring(box, _common_symbols->s_text, text.c_str());
    return jdrag_createobject(drag, view, box);
}

t_object *jdrag_createmessage(t_object *drag, t_object *view, t_symbol *msg, kro_int argc, t_atom *argv)
{
    t_dictionary *box = dictionary_new();
    if (!box)
        return nullptr;
    std::string text = msg ? msg->s_name : "";
    if (argc > 0 && argv) {
        char *atoms = nullptr;
        kro_int size = 0;
        if (atom_gettext(argc, argv, &size, &atoms, 0) == 0 && atoms) {
            text += std::string(" ") + atoms;
            sysmem_freeptr(atoms);
        }
    }
    dictionary_appendsym(box, _common_symbols->s_kroclass, _common_symbols->s_message);
    dictionary_appendstring(box, _common_symbols->s_text, text.c_str());
    return jdrag_createobject(drag, view, box);
}

// Offers reading first, so that is the plain drop, and connecting a message box second, so Option
// picks it when these are the only two. The message symbol travels as each action's data.
void jdrag_box_add(t_object *drag, t_object *box, t_symbol *msg)
{
    if (!drag_of(drag) || !box || !msg)
        return;
    const std::string name = jdrag_getitemstring(drag, 0, 0, 0);
    const std::string read = "Read " + name + " into this object (using message " + msg->s_name + ")";
    jdrag_add(drag, box, gensym("drag_jbox_message"), read.c_str(), msg);
    t_object *patcher = jbox_get_patcher(box);
    // Connecting would add a box to the patcher, so it is offered only when that patcher is
    // unlocked.
    if (patcher && !jpatcher_get_locked(patcher)) {
        const std::string connect =
            std::string("Connect a message box containing '") + msg->s_name + " " + name + "' to this object";
        jdrag_add(drag, box, gensym("drag_jbox_connect"), connect.c_str(), msg);
    }
}

// Like jdrag_box_add, but for an object inside a box: reading is offered for the object,
// connecting for the box that holds it, found through "#B". An object without a box gets only the
// read action.
void jdrag_object_add(t_object *drag, t_object *object, t_symbol *msg)
{
    if (!drag_of(drag) || !object || !msg)
        return;
    const std::string read = std::string("Read ") + jdrag_getitemstring(drag, 0, 0, 0) + " into this object";
    jdrag_add(drag, object, gensym("drag_newobj_message"), read.c_str(), msg);
    t_object *box = nullptr;
    object_obex_lookup(object, gensym("#B"), &box);
    t_object *patcher = box ? jbox_get_patcher(box) : nullptr;
    if (patcher && !jpatcher_get_locked(patcher)) {
        const std::string connect = std::string("Connect a message box containing '") + msg->s_name + " " +
                                    jdrag_getitemstring(drag, 0, 0, 0) + "' to this object";
        jdrag_add(drag, box, gensym("drag_jbox_connect"), connect.c_str(), msg);
    }
}

void jdrag_process_drop(t_object *drag, t_object *receiver, t_object *view, t_symbol *, double x, double y)
{
    t_jdrag *d = drag_of(drag);
    if (!d || !receiver)
        return;
    // Stored before any action runs, because jdrag_createobject and jdrag_getlocation read the
    // point from the drag. The conversion drops the fraction: 10.7 becomes 10.
    d->locationx = kro_int(x);
    d->locationy = kro_int(y);
    const size_t count = d->actions->size();
    kro_int index = 0;
    // With fewer than two actions there is nothing to choose, so the modifier is not even asked
    // for.
    if (count >= 2 && s_alt()) {
        if (count == 2) {
            index = 1;
        } else {
            // Descriptions are shown as they are: they were formatted when offered.
            std::vector<const char *> items;
            for (const DropAction &a : *d->actions)
                items.push_back(a.description.c_str());
            index = s_chooser(kro_int(count), items.data(), d->globalx, d->globaly);
        }
    }
    // Covers both a dismissed menu (-1) and a drop for which no action was offered (index 0, count
    // 0).
    if (index < 0 || size_t(index) >= count)
        return;
    // The actions may replace the list (a receiver answering again): keep a copy.
    const DropAction action = (*d->actions)[size_t(index)];
    for (size_t i = 0; i < d->items->size(); i++) {
        // Set to 1 again for each item, so created boxes are selected unless the first item's
        // "selectdropped" method writes another value through the pointer.
        d->selectdropped = 1;
        if (t_object *first = (*d->items)[0].object; first && jbox_findmethod(first, gensym("selectdropped")))
            object_method(first, gensym("selectdropped"), &d->selectdropped);
        object_method(receiver, action.method, drag, reinterpret_cast<void *>(intptr_t(0)), view, action.data);
    }
}

// The serial is written in hexadecimal, so drag 26 gives "jdrag 1a". The static buffer is reused
// by the next call.
const char *jdrag_tostring(t_object *drag)
{
    t_jdrag *d = drag_of(drag);
    std::snprintf(s_description, sizeof s_description, "jdrag %x", d ? d->serial : 0u);
    return s_description;
}

// Turns the carried text back into a drag by looking its serial up in s_live, never by using the
// text as an address. A drag freed in the meantime gives null.
t_object *jdrag_fromstring(const char *text)
{
    unsigned serial = 0;
    if (!text || std::sscanf(text, "jdrag %x", &serial) != 1 || serial == 0)
        return nullptr;
    auto it = s_live.find(serial);
    return it == s_live.end() ? nullptr : &it->second->ob;
}

kro_int jdrag_actioncount(t_object *drag)
{
    t_jdrag *d = drag_of(drag);
    return d ? kro_int(d->actions->size()) : 0;
}

// The text belongs to the action list: it must not be kept past the next jdrag_add or
// jdrag_clearactions on this drag.
const char *jdrag_actiondescription(t_object *drag, kro_int n)
{
    t_jdrag *d = drag_of(drag);
    if (!d || n < 0 || size_t(n) >= d->actions->size())
        return nullptr;
    return (*d->actions)[size_t(n)].description.c_str();
}

void jdrag_clearactions(t_object *drag)
{
    if (t_jdrag *d = drag_of(drag))
        d->actions->clear();
}

void jdrag_setsourcecomponent(t_object *drag, void *component)
{
    if (t_jdrag *d = drag_of(drag))
        d->source = component;
}

// Null puts the built-in function back, which keeps the pointer callable at all times.
void jdrag_setchooser(t_jdrag_chooser fn) { s_chooser = fn ? fn : default_chooser; }
void jdrag_setaltfn(t_jdrag_altfn fn) { s_alt = fn ? fn : default_alt; }

void *jdrag_getsourcecomponent(t_object *drag)
{
    t_jdrag *d = drag_of(drag);
    return d ? d->source : nullptr;
}

// Null has two meanings here: no such item, or an item added without a component function.
t_jdrag_componentfn jdrag_getitemcomponentfn(t_object *drag, kro_int n)
{
    t_jdrag *d = drag_of(drag);
    if (!d || n < 0 || size_t(n) >= d->items->size())
        return nullptr;
    return (*d->items)[size_t(n)].fn;
}
