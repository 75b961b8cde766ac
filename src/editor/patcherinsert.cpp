// patcherinsert.cpp - new boxes at a view's insertion point: from a rect,
// box text, an empty text box, a box dictionary or a saved prototype, all
// made by the patcher's controller in one undoable step; and the object
// palette and the navigator, opened in holder windows next to the view.
// The palettes and their rectangle preference are shared by every view.
// Main thread only.
#include "editor/patcherinsert.h"

#include <cstring>
#include <vector>

#include "editor/navigatorpalette.h"
#include "editor/objectpalette.h"
#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/textfieldcomponent.h"
#include "kro/atom.h"
#include "kro/atomarray.h"
#include "kro/atomformat.h"
#include "kro/attrargs.h"
#include "kro/atomtext.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jgraphicsutils.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcherscript.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jpatcherscript_internal.h"
#include "obex/dictext_internal.h"
#include "graphics/jgraphicsutils_internal.h"

using kro_native::as_method;

// Makes the canvas when there is none yet. Code that must not create one as a side effect reads
// the view's patchercomponent field instead, as patcherview_inserttextobj does.
PatcherComponent *patcherview_canvas(t_patcherview *v);  // patcherview.cpp: made on first need

namespace {

t_patcherview *view_of(t_object *v) { return reinterpret_cast<t_patcherview *>(v); }

// Null for a null view and for a view without a patcher. A caller that gets a controller can
// therefore use the view and its patcher without testing them again.
t_jpatchercontroller *view_controller_of(t_object *view)
{
    t_patcherview *v = view_of(view);
    return v && v->patcher ? reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(&v->patcher->p_ob))
                           : nullptr;
}

// Passes a null view through as null, so callers test only the result.
PatcherComponent *canvas_of(t_object *view) { return view ? patcherview_canvas(view_of(view)) : nullptr; }

t_object *s_patcherview_objectpalette = nullptr;   // the palette object; made once
t_object *s_patcherview_palettepatcher = nullptr;  // the patcher it shows
t_object *s_patcherview_navigatepalette = nullptr; // the navigator object; made once
t_object *s_patcherview_navigatepatcher = nullptr; // the patcher it shows
// Shared by all views. The preference setter writes it, the getter refreshes it from the living
// palette, and patcherview_objectpalette takes a copy each time it opens the palette.
t_rect s_patcherview_oprect{0, 0, 0, 0};           // the object palette's rect

}  // namespace

// The common path for inserting one box description. The controller takes a dictionary with the
// box under the "box" key, so the box is wrapped for the call only. The caller keeps ownership of
// box and frees it afterwards, also when there is no controller and nothing is made.
void patcherview_doinsert(t_object *view, t_dictionary *box)
{
    t_jpatchercontroller *ctl = view_controller_of(view);
    if (!ctl || !box)
        return;
    t_dictionary *wrapper = dictionary_new();
    dictionary_appenddictionary(wrapper, _common_symbols->s_box, reinterpret_cast<t_object *>(box));
    t_atom a;
    atom_setobj(&a, wrapper);
    // Both settings have to be in place before newobjects runs, because they are state on the
    // controller and not arguments of the call.
    jpatchercontroller_setautoeditnextbox(ctl);
    jpatchercontroller_setpatcherview(ctl, view);
    jpatchercontroller_newobjects(ctl, 0x51, 1, &a);
    // The controller belongs to the patcher, not to this view, so the view is set for this one
    // call and cleared again.
    jpatchercontroller_setpatcherview(ctl, nullptr);
    // Freeing the wrapper with the entry still in it would free the box too, and the callers' own
    // object_free would then free it a second time.
    dictionary_chuckentry(wrapper, _common_symbols->s_box);  // the box dictionary stays the caller's
    object_free(wrapper);
}

// Describes the box as attribute text and lets dictionary_sprintf parse it. The rect is written
// with two decimals, so an x of 10.126 becomes 10.13. The text in extra comes last and has to be
// in the same "@name value" form; null adds nothing.
void patcherview_insertobjwithrect(t_object *view, t_symbol *classname, const t_rect *r, const char *extra)
{
    if (!view || !classname || !r)
        return;
    t_dictionary *d = dictionary_sprintf("@patching_rect %.2f %.2f %.2f %.2f @kroclass %s @orderfront 1 %s", r->x,
                                         r->y, r->width, r->height, classname->s_name, extra ? extra : "");
    patcherview_doinsert(view, d);
    if (d)
        object_free(d);
}

// Turns the atoms into text and the text into a box dictionary, then inserts that. Without atoms,
// or when the text gives no dictionary, nothing happens.
void patcherview_insertobj(t_object *view, kro_int ac, t_atom *av, double x, double y)
{
    if (ac <= 0 || !av)
        return;
    kro_int size = 0;
    char *text = nullptr;
    // Size 0 and a null pointer make atom_gettext allocate the text itself, which is why it is
    // freed here once the dictionary has been built.
    atom_gettext(ac, av, &size, &text, 0);
    t_dictionary *d = text ? dictionary_fromboxtext(text) : nullptr;
    sysmem_freeptr(text);
    if (!d)
        return;
    static t_symbol *const s_position = gensym("patching_position");
    // A position that came with the box text wins; (x, y) only fills in a missing one.
    if (!dictionary_hasentry(d, s_position)) {
        t_atom pos[2];
        atom_setfloat(&pos[0], x);
        atom_setfloat(&pos[1], y);
        dictionary_appendatoms(d, s_position, 2, pos);
    }
    patcherview_doinsert(view, d);
    object_free(d);
}

// Makes an empty "newobj" box first and then types the text into it through the view, so the user
// ends up in an open text field and not with a finished box. Without atoms the text is empty.
void patcherview_inserttextobj(t_object *view, kro_int ac, t_atom *av, double x, double y)
{
    t_jpatchercontroller *ctl = view_controller_of(view);
    if (!ctl)
        return;
    t_symbol *text = ac > 0 && av ? atom_getsym(av) : gensym("");
    t_dictionary *d = dictionary_sprintf("@patching_position %.2f %.2f @kroclass newobj @orderfront 1", x, y);
    // Has to be on before the insertion: the new box is found afterwards through the patcher's
    // list of new objects, as patcherview_doinsert returns nothing.
    jpatchercontroller_setkeepnewobjects(ctl, 1);
    patcherview_doinsert(view, d);
    if (d)
        object_free(d);
    auto *p = view_of(view)->patcher;
    kro_int n = 0;
    t_atom *made = nullptr;
    jpatcher_getnewobjects(p, &n, &made);
    if (n > 0 && made[0].a_type == A_OBJ && made[0].a_w.w_obj) {
        // The new box is edited with the text, and completion offers class names for it.
        object_method(view, gensym("insertboxtext"), made[0].a_w.w_obj, text->s_name);
        // Read directly and not through canvas_of, so a view without a canvas does not get one
        // just to offer completion.
        auto *canvas = static_cast<PatcherComponent *>(view_of(view)->patchercomponent);
        BoxComponent *b = canvas ? canvas->boxComponentFromBox(made[0].a_w.w_obj) : nullptr;
        if (TextfieldComponent *field = b ? b->getTextfieldComponent() : nullptr)
            field->showAutocompletion();
    }
    // The list of new boxes is ours to free. Keeping and logging new objects are then switched off
    // again, so that later insertions do not add to the list.
    sysmem_freeptr(made);
    jpatchercontroller_setkeepnewobjects(ctl, 0);
    jpatcher_endlognewobjects(p);
}

// Opens the palette at (x, y) with the recent flag.
static void open_palette_at(t_object *view, double x, double y, kro_int recent)
{
    t_atom a[3];
    atom_setfloat(&a[0], x);
    atom_setfloat(&a[1], y);
    atom_setlong(&a[2], recent);
    patcherview_objectpalette(view, gensym("objectpalette"), 3, a);
}

void patcherview_insertobjectpalette(t_object *view, kro_int, t_atom *, double x, double y)
{
    open_palette_at(view, x, y, 0);
}

// The point is first brought into the visible part of the canvas. With a visible x of 100 and a
// width of 600, an x of 40 becomes 100, an x of 720 becomes 650, and an x of 690 stays as it is.
void patcherview_insertrecent(t_object *view, kro_int, t_atom *, double x, double y)
{
    t_rect r{0, 0, 0, 0};
    object_method(view, gensym("getvisiblecanvasrect"), &r);
    // Kept inside the visible canvas.
    if (x < r.x)
        x = r.x;
    else if (x > r.x + r.width)
        x = r.x + r.width - 50;
    if (y < r.y)
        y = r.y;
    else if (y > r.y + r.height)
        y = r.y + r.height - 50;
    open_palette_at(view, x, y, 1);
}

// Sends a key message on to the object bound to the "kro" symbol, with the patcher and the
// insertion point added. For two atoms the list has seven: 0, the patcher, 0, the two atoms, x and
// y.
void patcherview_delegate(t_object *view, kro_int ac, t_atom *av, double x, double y)
{
    if (ac <= 0 || !av) {
        error("badly defined delegate key message -- must have a message name");
        return;
    }
    // Three atoms before the key message and two after it, in a list of our own.
    std::vector<t_atom> list(static_cast<size_t>(ac) + 5);
    atom_setlong(&list[0], 0);
    atom_setobj(&list[1], view_of(view)->patcher);
    atom_setlong(&list[2], 0);
    for (kro_int i = 0; i < ac; i++)
        list[static_cast<size_t>(i) + 3] = av[i];
    atom_setfloat(&list[static_cast<size_t>(ac) + 3], x);
    atom_setfloat(&list[static_cast<size_t>(ac) + 4], y);
    // With no object bound to the symbol the message is dropped. The array is released as soon as
    // the notification returns, so a receiver cannot count on it later.
    if (t_object *kro = _common_symbols->s_kro->s_thing) {
        t_atomarray *msg = atomarray_new(kro_int(list.size()), list.data());
        object_notify(kro, gensym("keymessage"), msg);
        object_free(msg);
    }
}

// Opens the palette and remembers where the chosen box is to go. The point is kept in the view
// because the choice comes back later, as a separate call to patcherview_newobjects or
// patcherview_prototype_binbuf. The optional atoms are x, y and the recent flag; without a point
// the centre of the visible canvas is used.
void patcherview_objectpalette(t_object *view, t_symbol *, kro_int ac, t_atom *av)
{
    t_patcherview *v = view_of(view);
    if (!v)
        return;
    // A palette already showing for this view keeps its place and its insertion point.
    if (v->paletteholder && object_attr_getlong(v->paletteholder, gensym("visible")))
        return;
    v->insertvalid = 1;
    double x, y;
    if (ac >= 2 && av) {
        x = float(atom_getfloat(&av[0]));
        y = float(atom_getfloat(&av[1]));
    } else {
        const juce::Point<double> c = canvas_of(view) ? canvas_of(view)->getVisibleCenterPoint() : juce::Point<double>{};
        x = c.x;
        y = c.y;
    }
    const kro_int recent = ac >= 3 && av ? atom_getlong(&av[2]) : 0;
    v->insertx = x;
    v->inserty = y;
    // Each view has its own holder window, made on first use and hidden and shown after that,
    // while the palette object and its patcher are made once and shared by the holders of all
    // views.
    if (!v->paletteholder) {
        if (!s_patcherview_palettepatcher)
            s_patcherview_palettepatcher = objectpalette_startup(&s_patcherview_objectpalette, &s_patcherview_oprect);
        if (!s_patcherview_palettepatcher || !s_patcherview_objectpalette)
            return;
        // The atoms are the patcher to show, the class name of the holder, the view the palette
        // acts on, and the palette object that answers the holder's questions.
        t_atom a[4];
        atom_setobj(&a[0], s_patcherview_palettepatcher);
        atom_setsym(&a[1], _common_symbols->s_jpatcherholder);
        atom_setobj(&a[2], view);
        atom_setobj(&a[3], s_patcherview_objectpalette);
        v->paletteholder = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("patcherview"), 4, a));
        if (!v->paletteholder)
            return;
    }
    PatcherComponent *canvas = canvas_of(view);
    const juce::Point<int> screen = canvas ? canvas->canvasToScreen(x, y) : juce::Point<int>{};
    // A copy, so placing the window next to the insertion point does not alter the rectangle held
    // for the preference. The reference rect has no size because the palette is placed beside a
    // point.
    t_rect r = s_patcherview_oprect;
    const t_rect ref{double(screen.x), double(screen.y), 0, 0};
    rect_positionrect(&ref, screen.x, screen.y, &r, 5, 30);
    patcherview_setrect(view_of(v->paletteholder), &r);
    object_method(v->paletteholder, gensym("vis"));
    if (recent)
        object_method(s_patcherview_objectpalette, gensym("showrecent"));
}

// Inserts what the palette chose, at the point stored when it was opened, or at the centre of the
// visible canvas when none is stored. Only a first atom holding a dictionary with a "box" entry is
// moved there; other arguments go to the controller unchanged.
void patcherview_newobjects(t_object *view, t_symbol *, kro_int ac, t_atom *av)
{
    t_patcherview *v = view_of(view);
    t_jpatchercontroller *ctl = view_controller_of(view);
    if (!ctl)
        return;
    double x = v->insertx, y = v->inserty;
    if (!v->insertvalid) {
        const juce::Point<double> c = canvas_of(view) ? canvas_of(view)->getVisibleCenterPoint() : juce::Point<double>{};
        x = c.x;
        y = c.y;
    }
    t_object *box = nullptr;
    if (ac > 0 && av && av[0].a_type == A_OBJ && av[0].a_w.w_obj &&
        dictionary_getdictionary(reinterpret_cast<t_dictionary *>(av[0].a_w.w_obj), _common_symbols->s_box, &box) ==
            0 &&
        box) {
        auto *d = reinterpret_cast<t_dictionary *>(box);
        // The box keeps its size and moves to the insertion point: its
        // "patching_rect" (else its "rect") and its "patching_position".
        auto place = [&](const char *key) {
            // The atoms are changed in place inside the caller's dictionary, so nothing is
            // appended. For a rect only the first two are written: 10 20 60 22 placed at (300,
            // 150) becomes 300 150 60 22. False means the key is missing or too short.
            kro_int n = 0;
            t_atom *vals = nullptr;
            if (dictionary_getatoms(d, gensym(key), &n, &vals) != 0 || n < 2 || !vals)
                return false;
            atom_setfloat(&vals[0], x);
            atom_setfloat(&vals[1], y);
            return true;
        };
        if (!place("patching_rect"))
            place("rect");
        place("patching_position");
        dictionary_appendlong(d, gensym("orderfront"), 1);
    }
    jpatchercontroller_setpatcherview(ctl, view);
    jpatchercontroller_setautoeditnextbox(ctl);
    jpatchercontroller_newobjects(ctl, 17, ac, av);
    jpatchercontroller_setpatcherview(ctl, nullptr);
    // The stored point serves one insertion. The next one falls back to the visible centre unless
    // the palette has been opened again.
    v->insertx = v->inserty = 0;
    v->insertvalid = 0;
}

// Pastes a saved prototype at the stored insertion point. It reads the point directly, without the
// fallback to the centre, so a point should have been stored by opening the palette first.
void patcherview_prototype_binbuf(t_object *view, struct binbuf *b, t_symbol *name)
{
    t_patcherview *v = view_of(view);
    t_jpatchercontroller *ctl = view_controller_of(view);
    if (!ctl || !b)
        return;
    jpatchercontroller_setpatcherview(ctl, view);
    jpatchercontroller_setprotoname(ctl, name);
    // The transaction encloses the paste, so whatever boxes it makes are undone together. The
    // position is set on the controller because the paste call takes none.
    jpatchercontroller_begintransaction_localized(ctl, gensym("insertobject"));
    jpatchercontroller_setposition(ctl, v->insertx, v->inserty);
    jpatchercontroller_pastefrombinbuf(ctl, b, 0, 401);
    jpatchercontroller_setpatcherview(ctl, nullptr);
    jpatchercontroller_setprotoname(ctl, nullptr);
    jpatchercontroller_endtransaction(ctl);
    v->insertx = v->inserty = 0;
    // View, prototype name and position are all state of the controller and are cleared, or they
    // would carry over into the next paste.
    jpatchercontroller_setposition(ctl, 0, 0);
    v->insertvalid = 0;
}

// Works like the object palette: one navigator shared by all views, and a holder window for each
// view. No insertion point is involved, and the window is placed relative to the view's own
// rectangle.
void patcherview_navigate(t_object *view)
{
    t_patcherview *v = view_of(view);
    if (!v)
        return;
    if (!v->navigatorholder) {
        if (!s_patcherview_navigatepatcher)
            s_patcherview_navigatepatcher = navigatepalette_startup(&s_patcherview_navigatepalette, view);
        if (!s_patcherview_navigatepatcher || !s_patcherview_navigatepalette)
            return;
        t_atom a[4];
        atom_setobj(&a[0], s_patcherview_navigatepatcher);
        atom_setsym(&a[1], _common_symbols->s_jpatcherholder);
        atom_setobj(&a[2], view);
        atom_setobj(&a[3], s_patcherview_navigatepalette);
        v->navigatorholder = static_cast<t_object *>(object_new_typed(_common_symbols->s_nobox, gensym("patcherview"), 4, a));
        if (!v->navigatorholder)
            return;
    }
    // Needed on every call, not only the first: the shared navigator may last have served another
    // view, and has to be pointed at this view and its holder before it is shown.
    navigatepalette_update(s_patcherview_navigatepalette, v->navigatorholder, view);
    t_rect mine{0, 0, 0, 0}, r{0, 0, 0, 0};
    patcherview_getrect(v, &mine);
    patcherview_getrect(view_of(v->navigatorholder), &r);
    rect_positionrect(&mine, -1, -1, &r, 192, 0);
    patcherview_setrect(view_of(v->navigatorholder), &r);
    object_method(v->navigatorholder, gensym("vis"));
}

// Frees the view's two holder windows only. The palette objects and their patchers stay, since
// other views use them. A second call finds null fields and does nothing.
void patcherview_freeholders(t_object *view)
{
    t_patcherview *v = view_of(view);
    if (!v)
        return;
    for (t_object **holder : {&v->paletteholder, &v->navigatorholder})
        if (t_object *h = *holder) {
            *holder = nullptr;
            object_free(h);
        }
}

// Before the palette has been made there is no list to bring up to date, so the message is
// ignored.
void patcherview_updateprototypelist(t_object *, t_symbol *name)
{
    if (!s_patcherview_objectpalette)
        return;
    t_atom a;
    atom_setsym(&a, name);
    object_method_typed(s_patcherview_objectpalette, gensym("updateprototypes"), 1, &a, nullptr);
}

//==============================================================================
// The preference "objectpalette_rect".

extern "C" {
// Asks the palette for its present rectangle first, so a size the user has changed is what gets
// reported. Returns -1 when the palette was never made in this session or the atoms cannot be
// allocated.
static kro_int objectpalette_rect_get(void *, t_object *, kro_int *ac, t_atom **av)
{
    if (!s_patcherview_objectpalette)
        return -1;
    object_method(s_patcherview_objectpalette, gensym("getrect"), &s_patcherview_oprect);
    char alloc = 0;
    if (atom_alloc_array(4, ac, av, &alloc))
        return -1;
    atom_setfloat(&(*av)[0], s_patcherview_oprect.x);
    atom_setfloat(&(*av)[1], s_patcherview_oprect.y);
    atom_setfloat(&(*av)[2], s_patcherview_oprect.width);
    atom_setfloat(&(*av)[3], s_patcherview_oprect.height);
    return 0;
}

// Fewer than four values change nothing.
static kro_int objectpalette_rect_set(void *, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 4 || !av)
        return -1;
    // Only the stored rectangle changes; a palette on screen is not moved. The new value is used
    // the next time patcherview_objectpalette opens one.
    s_patcherview_oprect = {float(atom_getfloat(&av[0])), float(atom_getfloat(&av[1])), float(atom_getfloat(&av[2])),
                            float(atom_getfloat(&av[3]))};
    return 0;
}
}

// Key-command entries take the point as two doubles, so they are A_CANT.
void patcherview_addinsertion(t_class *c)
{
    class_addmethod(c, as_method(patcherview_insertobj), "insertobj", A_CANT, 0);
    class_addmethod(c, as_method(patcherview_inserttextobj), "inserttextobj", A_CANT, 0);
    class_addmethod(c, as_method(patcherview_insertobjectpalette), "insertobjectpalette", A_CANT, 0);
    class_addmethod(c, as_method(patcherview_insertrecent), "insertrecent", A_CANT, 0);
    class_addmethod(c, as_method(patcherview_delegate), "delegate", A_CANT, 0);
    // These two take ordinary message arguments, so they can be sent with a plain list of atoms.
    class_addmethod(c, as_method(patcherview_objectpalette), "objectpalette", A_GIMME, 0);
    class_addmethod(c, as_method(patcherview_newobjects), "newobjects", A_GIMME, 0);
    class_addmethod(c, as_method(patcherview_prototype_binbuf), "prototype_binbuf", A_CANT, 0);
    class_addmethod(c, as_method(patcherview_navigate), "navigate", 0);
    class_addmethod(c, as_method(patcherview_updateprototypelist), "updateprototypelist", A_SYM, 0);
    preferences_define("objectpalette_rect", "atom", "Object Palette Size", "rect", "Clue", 0,
                       as_method(objectpalette_rect_get), as_method(objectpalette_rect_set), 1);
}

// The palette's rect as the preference holds it (tests read it).
const t_rect &patcherview_objectpaletterect() { return s_patcherview_oprect; }
