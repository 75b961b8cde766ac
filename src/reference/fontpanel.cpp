// fontpanel.cpp - the font panel object, its font lists and the font-client
// attributes of windows (kro/fontpanel.h).
//
// Invariants: the panel is attached to the "kro" object, to its view and to
// each target (once per object however many roles it has), so a freed view
// or target leaves it at once; targets are never null. Main thread only.
#include "kro/fontpanel.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/dictionary.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/textprefs.h"
#include "kernel/symname.h"
#include "patcher/jpatchercontroller_internal.h"
#include "reference/fontpanel_internal.h"

using kro_native::as_method;

namespace {

// Registered on the first call of fontpanel_getinstance and kept from then on. fontpanel_new
// allocates from it, so the class has to be registered before a panel is made.
t_class *s_fontpanel_class = nullptr;
// The one shared panel: set by fontpanel_getinstance and cleared by fontpanel_free, after which
// the next fontpanel_getinstance call makes a new one.
t_fontpanel *s_instance = nullptr;
fontpanel_platform s_platform = {};       // installed bodies (tests); null members: the window's
// A client window that is both the view and the sole target counts 2 here. Dropping one role
// leaves it attached; dropping the second detaches it and erases the entry.
std::map<t_object *, int> s_watched;      // attached objects and how many roles each has

t_object *panel_kro() { return sym("kro")->s_thing; }

// Whether o is a box: an object of a class of the "box" name space.
bool is_box(t_object *o)
{
    // Classes are registered by name space, so the class name is looked up in "box" and the result
    // compared with the object's own class; a class of the same name in another name space does
    // not pass. Null gives false.
    t_symbol *name = o ? object_classname(o) : nullptr;
    return name && class_findbyname(sym("box"), name) == object_class(o);
}

// Attaches only when the count goes from 0 to 1. Every call must be paired with one unwatch for
// the same object, or the object stays attached after its last role ends. Null is ignored.
void watch(t_fontpanel *x, t_object *o)
{
    if (o && s_watched[o]++ == 0)
        object_attach_byptr_register(x, o, is_box(o) ? sym("box") : sym("nobox"));
}

// Gives up one role and detaches with the last. Null and objects that were never watched are
// ignored, so callers need not check the view or the "kro" object first.
void unwatch(t_fontpanel *x, t_object *o)
{
    auto it = o ? s_watched.find(o) : s_watched.end();
    if (it == s_watched.end())
        return;
    if (--it->second == 0) {
        object_detach_byptr(x, o);
        s_watched.erase(it);
    }
}

// Gives up the target role of each entry before the array goes; an object that is also the view
// keeps its other count. Count and pointer are reset together, so the list can be cleared again or
// walked as empty.
void cleartargets(t_fontpanel *x)
{
    for (kro_int i = 0; i < x->count; i++)
        unwatch(x, x->targets[i]);
    sysmem_freeptr(x->targets);
    x->targets = nullptr;
    x->count = 0;
}

// Replaces the whole target list. The objects are copied out of the atoms first, so the caller
// keeps ownership of av and may free it afterwards. An object listed twice stays twice, with one
// count for each entry.
void settargets(t_fontpanel *x, kro_int ac, const t_atom *av)
{
    std::vector<t_object *> kept;
    // Atoms of other types and null objects are dropped here, which is what lets the rest of the
    // code use targets without null checks.
    for (kro_int i = 0; av && i < ac; i++)
        if (atom_gettype(av + i) == A_OBJ && atom_getobj(av + i))
            kept.push_back(static_cast<t_object *>(atom_getobj(av + i)));
    for (t_object *o : kept)
        watch(x, o);  // before the old ones go, so a kept target stays attached
    cleartargets(x);
    if (kept.empty())
        return;
    x->targets = reinterpret_cast<t_object **>(sysmem_newptr(kro_int(kept.size() * sizeof(t_object *))));
    // The old list is already gone at this point, so the new counts are given back and the panel
    // is left with no targets, not with watched objects that no list names.
    if (!x->targets) {
        for (t_object *o : kept)
            unwatch(x, o);
        return;
    }
    std::memcpy(x->targets, kept.data(), kept.size() * sizeof(t_object *));
    x->count = kro_int(kept.size());
}

std::vector<t_atom> target_atoms(t_fontpanel *x)
{
    std::vector<t_atom> atoms(size_t(x->count));
    for (kro_int i = 0; i < x->count; i++)
        atom_setobj(&atoms[size_t(i)], x->targets[i]);
    return atoms;
}

// Asks the view for its "fonttarget" and makes the answer the new targets. A failed read counts as
// an empty answer and so clears them. The atoms belong to this function and are freed once
// settargets has copied the objects. With no targets left, the panel is not refreshed.
void checkselection(t_fontpanel *x)
{
    if (!x->view)
        return;
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x->view, sym("fonttarget"), &ac, &av) != 0)
        ac = 0;
    settargets(x, ac, av);
    sysmem_freeptr(av);
    if (x->count > 0)
        fontpanel_platform_update(x);
}

// Switches the object whose selection the panel follows. A null candidate drops both view and
// targets. With reread the new view supplies the targets at once; fontpanel_set passes false
// because it brings its own list.
void setview(t_fontpanel *x, t_object *candidate, bool reread)
{
    // Also true when both are null, so targets that were given without a view survive an active
    // window that has no associated object.
    if (candidate == x->view)
        return;
    if (x->view && candidate) {
        // An inspector of the current targets keeps them.
        t_object *owner = object_attr_getobj(candidate, sym("owner"));
        // The owner gets the current count and target array and answers whether it inspects
        // exactly these. If so, neither view nor targets change, and focusing the inspector does
        // not lose the selection being edited.
        if (owner && object_getmethod(owner, sym("matchinspectees")) &&
            object_method(owner, sym("matchinspectees"), reinterpret_cast<void *>(x->count), x->targets))
            return;
    }
    unwatch(x, x->view);
    x->view = nullptr;
    if (!candidate) {
        cleartargets(x);
        return;
    }
    if (object_classname(candidate) != sym("patcherview") &&
        !object_attr_getchar(candidate, sym("fontpanel_isclientwindow")))
        return;  // neither: no view, the targets stay
    x->view = candidate;
    watch(x, candidate);
    if (reread)
        checkselection(x);
}

// Sets a font attribute on the targets: boxes of a patcher with a
// controller in one undoable step, anything else directly. 1 when set.
bool setattr(t_fontpanel *x, t_symbol *attr, t_atom value)
{
    if (x->count == 0)
        return false;
    // The first target picks the route for the whole list, so the list is expected to hold either
    // boxes of one patcher or other objects, not a mixture.
    t_object *first = x->targets[0];
    t_object *patcher = is_box(first) ? jbox_get_patcher(first) : nullptr;
    auto *controller = patcher ? reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(patcher)) : nullptr;
    if (controller) {
        std::vector<t_atom> boxes = target_atoms(x);
        jpatchercontroller_begintransaction_localized(controller, sym("changefont"));
        jpatchercontroller_setattr(controller, x->count, boxes.data(), attr, 1, &value);
        jpatchercontroller_endtransaction(controller);
    } else {
        for (kro_int i = 0; i < x->count; i++)
            object_attr_setvalueof(x->targets[i], attr, 1, &value);
    }
    return true;
}

void fontinfochanged(t_fontpanel *x)
{
    // A target may go while it hears this: walk a copy.
    std::vector<t_object *> targets(x->targets, x->targets + x->count);
    for (t_object *t : targets)
        if (object_getmethod(t, sym("fontinfochanged")))
            object_method(t, sym("fontinfochanged"));
}

// Turns a changed attribute of the "kro" object into work on the panel. The font attributes are
// read back from that object and written to the targets under their own names, "fontpanelfontsize"
// as "fontsize" for instance; targets hear "fontinfochanged" only if something was set.
void kro_changed(t_fontpanel *x, t_symbol *attr)
{
    t_object *k = panel_kro();
    t_atom value;
    bool set = false;
    if (attr == sym("fontpanelfontname")) {
        t_symbol *name = object_attr_getsym(k, attr);
        if (!name)
            return;
        fontpanel_addrecent(name);
        atom_setsym(&value, name);
        set = setattr(x, sym("fontname"), value);
    } else if (attr == sym("fontpanelfontsize")) {
        atom_setfloat(&value, object_attr_getfloat(k, attr));
        set = setattr(x, sym("fontsize"), value);
    } else if (attr == sym("fontpanelfontface")) {
        atom_setlong(&value, object_attr_getlong(k, attr));
        set = setattr(x, sym("fontface"), value);
    } else if (attr == sym("fontpanelfontcolor")) {
        // Alpha is preset to 1 for colours that come with three components; fewer than three are
        // ignored. The four atoms go straight to the targets because setattr carries a single
        // value.
        double c[4] = {0, 0, 0, 1};
        if (object_attr_getdouble_array(k, attr, 4, c) < 3)
            return;
        t_atom atoms[4];
        for (int i = 0; i < 4; i++)
            atom_setfloat(atoms + i, c[i]);
        for (kro_int i = 0; i < x->count; i++)
            object_attr_setvalueof(x->targets[i], sym("textcolor"), 4, atoms);
        set = x->count > 0;
    } else if (attr == sym("quitting")) {
        if (object_attr_getlong(k, attr))
            fontpanel_platform_makevisible(x, 0);
    } else if (attr == sym("activewindow")) {
        t_object *wind = object_attr_getobj(k, attr);
        auto *assoc = wind && object_getmethod(wind, sym("getassoc"))
                          ? static_cast<t_object *>(object_method(wind, sym("getassoc")))
                          : nullptr;
        // A window without "getassoc", or no window at all, gives null here, which makes setview
        // let go of the current view and its targets.
        setview(x, assoc, true);
    }
    if (set)
        fontinfochanged(x);
}

// Receives messages from everything watch attached, so the sender's role decides what happens:
// "kro" brings attribute changes, the view brings selection changes and drags, and any of them may
// report "free".
void fontpanel_notify(t_fontpanel *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    auto *from = static_cast<t_object *>(sender);
    if (msg == sym("free")) {
        // The targets came with the view, so they go too. If the view was also a target, this
        // unwatch removes one count and cleartargets the other, and nothing keeps pointing at the
        // freed object.
        if (from && from == x->view) {
            unwatch(x, x->view);
            x->view = nullptr;
            cleartargets(x);
            return;
        }
        std::vector<t_atom> rest;
        bool found = false;
        for (kro_int i = 0; i < x->count; i++) {
            // Every entry of the freed object is left out, not just the first: targets A, B, A
            // become B when A goes. Rebuilding through settargets also gives back both of A's
            // counts.
            if (x->targets[i] == from) {
                found = true;
                continue;
            }
            t_atom a;
            atom_setobj(&a, x->targets[i]);
            rest.push_back(a);
        }
        if (found)
            settargets(x, kro_int(rest.size()), rest.data());
        return;
    }
    t_symbol *attr = msg == sym("attr_modified") && data
                         ? static_cast<t_symbol *>(object_method(data, sym("getname")))
                         : nullptr;
    if (from && from == panel_kro() && attr) {
        kro_changed(x, attr);
    } else if (from && from == x->view) {
        if (attr == sym("fonttarget") || attr == sym("selectedboxes") || attr == sym("editbox")) {
            // Selection changes during a drag are skipped; "enddrag" then reads the selection
            // once, in its final state.
            if (!x->dragging)
                checkselection(x);
        } else if (msg == sym("startdrag")) {
            x->dragging = 1;
        } else if (msg == sym("enddrag")) {
            x->dragging = 0;
            checkselection(x);
        }
    }
}

// The view must be set first: a null view makes setview clear the targets, which would wipe a list
// stored before it.
void fontpanel_set(t_fontpanel *x, kro_int count, t_atom *targets, t_object *view)
{
    setview(x, view, false);
    settargets(x, count, targets);
}

void fontpanel_show(t_fontpanel *x)
{
    fontpanel_platform_makevisible(x, 1);
    // settargets frees the array it replaces, so the current targets are passed to it as a
    // separate copy.
    std::vector<t_atom> again = target_atoms(x);
    settargets(x, kro_int(again.size()), again.data());
    if (x->count > 0)
        fontpanel_platform_update(x);
}

void fontpanel_hide(t_fontpanel *x) { fontpanel_platform_makevisible(x, 0); }

// Falls back to an empty dictionary when there is no preferences folder or the file cannot be
// read, as when nothing was saved yet. A dictionary returned along with an error is freed first.
// The caller owns the result.
t_dictionary *read_list(int16_t path, bool have_path, const char *name)
{
    t_dictionary *d = nullptr;
    if (have_path && (dictionary_read(name, path, &d) != 0 || !d)) {
        if (d)
            object_free(d);
        d = nullptr;
    }
    return d ? d : dictionary_new();
}

void *fontpanel_new(kro_int count, t_atom *targets, t_object *view)
{
    auto *x = static_cast<t_fontpanel *>(object_alloc(s_fontpanel_class));
    if (!x)
        return nullptr;
    // These must be set before settargets, which walks and frees the old list through
    // cleartargets.
    x->targets = nullptr;
    x->count = 0;
    x->view = nullptr;
    x->dragging = 0;
    settargets(x, count, targets);
    watch(x, panel_kro());
    if (view) {
        x->view = view;
        watch(x, view);
    }
    int16_t path = 0;
    const bool have_path = preferences_path(nullptr, 1, &path) == 0;
    x->recent = read_list(path, have_path, "recentfonts.krofonts");
    x->favorites = read_list(path, have_path, "favoritefonts.krofonts");
    return x;
}

// Gives back every role taken in fontpanel_new and later, then frees the lists. It does not write
// them; fontpanel_shutdown has to run before this for changes to be kept.
void fontpanel_free(t_fontpanel *x)
{
    cleartargets(x);
    unwatch(x, x->view);
    unwatch(x, panel_kro());
    if (x->recent)
        object_free(x->recent);
    if (x->favorites)
        object_free(x->favorites);
    if (s_instance == x)
        s_instance = nullptr;
}

// The font name is the key, which keeps each name in the list once. Choosing a listed font again
// changes nothing, not even its position. Null and empty names are ignored.
void add_to(t_dictionary *d, t_symbol *name)
{
    if (d && name && name->s_name[0] && !dictionary_hasentry(d, name))
        dictionary_appendsym(d, name, sym(""));
}

//==============================================================================
// Font-client attributes.

kro_int client_getfonttarget(t_object *x, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    atom_setobj(*av, x);
    *ac = 1;
    return 0;
}

kro_int client_getisclient(t_object *, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    atom_setlong(*av, 1);
    *ac = 1;
    return 0;
}

// Makes the window the panel's view and its "fonttarget" the targets, then shows the panel. The
// atoms can be freed afterwards because fontpanel_set keeps only the objects in them.
kro_int client_show(t_object *x, t_symbol *, kro_int, t_atom *, t_atom *rv)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x, sym("fonttarget"), &ac, &av) != 0)
        ac = 0;
    t_fontpanel *panel = fontpanel_getinstance();
    if (panel) {
        fontpanel_set(panel, ac, av, x);
        fontpanel_show(panel);
    }
    sysmem_freeptr(av);
    if (rv)
        atom_setlong(rv, 1);
    return 0;
}

kro_int client_hide(t_object *, t_symbol *, kro_int, t_atom *, t_atom *rv)
{
    if (t_fontpanel *panel = fontpanel_getinstance())
        fontpanel_hide(panel);
    if (rv)
        atom_setlong(rv, 1);
    return 0;
}

kro_int client_enabled(t_object *, t_symbol *) { return 1; }

}  // namespace

//==============================================================================

t_fontpanel *fontpanel_getinstance(void)
{
    if (!s_fontpanel_class) {
        t_class *c = class_new("fontpanel", as_method(fontpanel_new), as_method(fontpanel_free),
                               kro_int(sizeof(t_fontpanel)), nullptr, A_CANT, 0);
        class_addmethod(c, as_method(fontpanel_set), "set", A_CANT, 0);
        class_addmethod(c, as_method(fontpanel_show), "show", A_CANT, 0);
        class_addmethod(c, as_method(fontpanel_hide), "hide", A_CANT, 0);
        class_addmethod(c, as_method(fontpanel_notify), "notify", A_CANT, 0);
        class_register(sym("nobox"), c);
        s_fontpanel_class = c;
    }
    if (!s_instance)
        s_instance = static_cast<t_fontpanel *>(fontpanel_new(0, nullptr, nullptr));
    return s_instance;
}

// Going through fontpanel_getinstance means that a panel is made here if none exists; its lists
// are then read and written back.
void fontpanel_shutdown(void)
{
    t_fontpanel *x = fontpanel_getinstance();
    int16_t path = 0;
    if (!x || preferences_path(nullptr, 1, &path) != 0)
        return;
    dictionary_write(x->recent, "recentfonts.krofonts", path);
    dictionary_write(x->favorites, "favoritefonts.krofonts", path);
}

t_dictionary *fontpanel_getrecent(void)
{
    t_fontpanel *x = fontpanel_getinstance();
    return x ? x->recent : nullptr;
}

t_dictionary *fontpanel_getfavorites(void)
{
    t_fontpanel *x = fontpanel_getinstance();
    return x ? x->favorites : nullptr;
}

void fontpanel_addrecent(t_symbol *name) { add_to(fontpanel_getrecent(), name); }
void fontpanel_addfavorite(t_symbol *name) { add_to(fontpanel_getfavorites(), name); }

// Reports the first target's font and, in differ, where later targets disagree: 1 for the name, 2
// for the face, 4 for the size. Sizes 12, 12, 14 with equal names and faces give 4. Colour is not
// compared. Without targets it returns -1 and leaves all outputs but differ untouched. Any output
// pointer may be null.
kro_int fontpanel_gettargetfontinfo(t_fontpanel *x, t_symbol **name, kro_int *face, double *size, double *colour,
                                    kro_int *differ)
{
    if (differ)
        *differ = 0;
    if (!x || x->count == 0)
        return -1;
    t_object *first = x->targets[0];
    t_symbol *n = object_attr_getsym(first, sym("fontname"));
    kro_int f = object_attr_getlong(first, sym("fontface"));
    // Both sides of the comparison are rounded to float, so 12.1 held as a double in one target
    // and as a float in another counts as the same size.
    double s = float(object_attr_getfloat(first, sym("fontsize")));
    if (colour) {
        double c[4] = {0, 0, 0, 1};
        // A partial read may have changed some components, so all four are reset to opaque black.
        if (object_attr_getdouble_array(first, sym("textcolor"), 4, c) < 3) {
            c[0] = c[1] = c[2] = 0;
            c[3] = 1;
        }
        std::memcpy(colour, c, sizeof c);
    }
    kro_int mask = 0;
    // Stops early at 7, when all three bits are set and further targets cannot add anything.
    for (kro_int i = 1; i < x->count && mask != 7; i++) {
        t_object *t = x->targets[i];
        if (object_attr_getsym(t, sym("fontname")) != n)
            mask |= 1;
        if (object_attr_getlong(t, sym("fontface")) != f)
            mask |= 2;
        if (double(float(object_attr_getfloat(t, sym("fontsize")))) != s)
            mask |= 4;
    }
    if (name)
        *name = n;
    if (face)
        *face = f;
    if (size)
        *size = s;
    if (differ)
        *differ = mask;
    return 0;
}

// Copies the struct, so the caller's need not outlive the call. Null brings back the window's
// functions; a null member does so for that one function.
void fontpanel_setplatform(const fontpanel_platform *platform)
{
    s_platform = platform ? *platform : fontpanel_platform{};
}

// The "Fonts" window's bodies (reference/fontpanelwindow.cpp).
void fontpanelwindow_makevisible(t_fontpanel *x, kro_int show);
void fontpanelwindow_update(t_fontpanel *x);
kro_int fontpanelwindow_isvisible(void);

void fontpanel_platform_makevisible(t_fontpanel *x, kro_int show)
{
    (s_platform.makevisible ? s_platform.makevisible : fontpanelwindow_makevisible)(x, show);
}

void fontpanel_platform_update(t_fontpanel *x)
{
    (s_platform.update ? s_platform.update : fontpanelwindow_update)(x);
}

kro_int fontpanel_isvisible(void)
{
    return (s_platform.isvisible ? s_platform.isvisible : fontpanelwindow_isvisible)();
}

// Prints six decimals, then strips trailing zeros and a bare point: 12.5 goes from "12.500000" to
// "12.5", and 10 from "10.000000" to "10". Zeros are stripped only if there is a point, so a whole
// number's own zeros are kept.
std::string fontpanel_sizetext(double size)
{
    char text[64];
    std::snprintf(text, sizeof text, "%f", size);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}

//==============================================================================

void fontpanel_clientwindow_initclass(t_class *c)
{
    if (!c)
        return;
    class_addattr(c, attr_offset_new("fonttarget", sym("object"), ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERSET,
                                     as_method(client_getfonttarget), nullptr, 0));
    class_addattr(c, attribute_new_parse("fontname", sym("symbol"), 0, ""));
    class_addattr(c, attribute_new_parse("fontface", sym("char"), 0, "0"));
    class_addattr(c, attribute_new_parse("fontsize", sym("float64"), 0, "12"));
    class_addattr(c, attribute_new_parse("fontcolor", sym("float64"), 0, "0"));
    class_addattr(c, attr_offset_new("fontpanel_isclientwindow", sym("char"), ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERSET,
                                     as_method(client_getisclient), nullptr, 0));
    class_addcommand(c, as_method(client_show), as_method(client_enabled), nullptr, "showfontpanel");
    class_addcommand(c, as_method(client_hide), as_method(client_enabled), nullptr, "hidefontpanel");
}

void fontpanel_clientwindow_setfontinfo(t_object *client, t_symbol *name, double size, kro_int face)
{
    if (!client)
        return;
    object_attr_setsym(client, sym("fontname"), name ? name : sym(""));
    object_attr_setfloat(client, sym("fontsize"), size);
    object_attr_setchar(client, sym("fontface"), char(face));
    // Reads s_instance directly so that storing a font never creates the panel. The refresh comes
    // after the attributes are set, and only when this client is the sole target.
    t_fontpanel *x = s_instance;
    if (x && x->count == 1 && x->targets[0] == client)
        fontpanel_platform_update(x);
}

// Null outputs are skipped, and with a null client nothing is written, so callers should preset
// their variables.
void fontpanel_clientwindow_getfontinfo(t_object *client, t_symbol **name, double *size, char *face)
{
    if (!client)
        return;
    if (name)
        *name = object_attr_getsym(client, sym("fontname"));
    if (size)
        *size = object_attr_getfloat(client, sym("fontsize"));
    if (face)
        *face = char(object_attr_getchar(client, sym("fontface")));
}
