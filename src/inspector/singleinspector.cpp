// singleinspector.cpp - the single-object inspector "singleinspector": an
// inspector window bound to one object (the Preferences window is the one on
// "kro"), shaped by the object through the inspectee protocol, with the
// rectangle, column widths and tab it had remembered per object or class
// until quit.
//
// Invariant: an object has at most one inspector (s_clients); the inspector
// lives until its window or its object is freed. Main thread only.
#include <cstring>
#include <unordered_map>

#include "inspector/inspectorwindow.h"
#include "inspector/jinspector_internal.h"
#include "kro/symbol.h"
#include "kro/attrargs.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/dictionary.h"
#include "kro/jpatcher_accessors.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "obex/classtables.h"
#include "kro/preferences.h"
#include "kernel/symname.h"
#include "patcher/jbox_internal.h"
#include "reference/fontpanel_internal.h"

using kro_native::as_method;

namespace {

// Builds one window per inspected object and keeps window, table, tab and object in step by
// notifications. singleinspector_new looks the object up in s_clients and either shows the
// inspector it finds or allocates one, attaches it both ways, builds the window and enters it in
// the map. From then on singleinspector_notify drives it: a tab change selects a category in the
// table, an attribute change refreshes the font panel, and the end of the window or the object
// frees the inspector. Commands go on to the inspectee, and some then add or remove a table row.
// singleinspector_initclass must have run before the first inspector is made.
struct t_singleinspector {
    t_object ob;             // object header
    t_object *inspectee;     // the inspected object; not owned
    t_object *window;        // the window's patcher; owned
    t_object *table;         // the "inspector" box; owned by the window
    t_object *tab;           // the tab box; owned by the window
    t_symbol *category;      // the category shown
    t_objectlist *ownlist;   // the inspectee alone; owned
    double tabheight;        // 22 unless the inspectee says otherwise
};

// Four doubles in the order of the window's "rect" attribute. The struct is there because a bare
// array cannot be assigned as a map value.
struct Rect {
    double r[4];
};

t_class *s_singleinspector_class = nullptr;
// Keyed by the inspected object. Neither the object nor the inspector is owned here; forget takes
// the entry out.
std::unordered_map<t_object *, t_singleinspector *> *s_clients = nullptr;
// Keyed by the object itself, while the two maps below are keyed by class name and so carry over
// from one object of a class to the next.
std::unordered_map<t_object *, Rect> *s_rectsave = nullptr;
// Owns its dictionaries: the old one is freed when a class gets new widths.
std::unordered_map<t_symbol *, t_dictionary *> *s_colwidthsave = nullptr;
std::unordered_map<t_symbol *, t_symbol *> *s_tabsave = nullptr;

void make_tables()
{
    // s_clients stands for all four maps, which are made together. Code that runs on a live
    // inspector uses the other three without a test, because singleinspector_new calls this before
    // it allocates anything.
    if (s_clients)
        return;
    s_clients = new std::unordered_map<t_object *, t_singleinspector *>;
    s_rectsave = new std::unordered_map<t_object *, Rect>;
    s_colwidthsave = new std::unordered_map<t_symbol *, t_dictionary *>;
    s_tabsave = new std::unordered_map<t_symbol *, t_symbol *>;
}

t_jdataview *dataview_of(t_singleinspector *x)
{
    // Null once the table box has gone. The table's own dv is handed on untested, so callers check
    // the result.
    return x->table ? reinterpret_cast<t_jinspector *>(x->table)->dv : nullptr;
}

void save_rect(t_singleinspector *x)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    // Needs both the window and the inspectee, so singleinspector_notify calls this before it
    // clears either pointer. A failed or short read leaves the earlier rectangle in place.
    if (x->window && x->inspectee && object_attr_getvalueof(x->window, sym("rect"), &ac, &av) == 0 && ac >= 4) {
        Rect r{{atom_getfloat(&av[0]), atom_getfloat(&av[1]), atom_getfloat(&av[2]), atom_getfloat(&av[3])}};
        (*s_rectsave)[x->inspectee] = r;
    }
    sysmem_freeptr(av);
}

void client_rect(t_singleinspector *x, double *rect)
{
    // A remembered rectangle wins outright: the inspectee is not asked and no defaults are mixed
    // in.
    auto it = s_rectsave->find(x->inspectee);
    if (it != s_rectsave->end()) {
        // The size is taken from the stored array, since rect is a plain pointer here and its
        // sizeof would be that of a pointer.
        memcpy(rect, it->second.r, sizeof it->second.r);
        return;
    }
    rect[0] = rect[1] = rect[2] = rect[3] = 0;
    // One pointer to four doubles, or four pointers: both forms of the answer fill rect.
    object_method(x->inspectee, sym("inspector_rect"), &rect[0], &rect[1], &rect[2], &rect[3]);
    // Zero counts as no answer, and each number is replaced on its own: 50, 0, 0, 600 becomes 50,
    // 100, 300, 600.
    const double defaults[4] = {100, 100, 300, 400};
    for (int i = 0; i < 4; i++)
        if (rect[i] == 0)
            rect[i] = defaults[i];
}

// Answers 1 when name is a plain font attribute name the object does not name itself.
kro_int fontupdate(t_singleinspector *x, t_symbol *name)
{
    // These stay null for an inspectee that gives no font attribute names, and the tests below
    // rely on that.
    t_symbol *fname = nullptr, *fsize = nullptr, *fface = nullptr;
    object_method(x->inspectee, sym("inspector_fontattr"), &fname, &fsize, &fface);
    kro_int answer = 0;
    // A null name skips this filter; singleinspector_new uses that to fill the font panel for the
    // first time.
    if (name && name != fname && name != fsize && name != fface) {
        // If the object names "textfont" as its font attribute, a change of "textfont" refreshes
        // the panel and answers 0, a change of "fontname" refreshes it and answers 1, and a change
        // of "color" leaves here at once.
        if (name != sym("fontname") && name != sym("fontsize") && name != sym("fontface"))
            return 0;
        answer = 1;
    }
    // An attribute the object does not name is passed on as null or 0. When it names none of the
    // three, the font panel is not touched.
    t_symbol *n = fname ? object_attr_getsym(x->inspectee, fname) : nullptr;
    double size = fsize ? object_attr_getfloat(x->inspectee, fsize) : 0;
    kro_int face = fface ? object_attr_getlong(x->inspectee, fface) : 0;
    if (fname || fsize || fface)
        fontpanel_clientwindow_setfontinfo(&x->ob, n, size, face);
    return answer;
}

void fontinfochanged(t_singleinspector *x)
{
    // The way back from fontupdate: the panel's values are written into whichever attributes the
    // inspectee names as its font attributes.
    t_symbol *fname = nullptr, *fsize = nullptr, *fface = nullptr;
    object_method(x->inspectee, sym("inspector_fontattr"), &fname, &fsize, &fface);
    if (!fname && !fsize && !fface)
        return;
    t_symbol *name = nullptr;
    double size = 0;
    char face = 0;
    fontpanel_clientwindow_getfontinfo(&x->ob, &name, &size, &face);
    // A null name or a size of 0 means the panel has nothing to give, and the attribute keeps its
    // value. The face has no such test below, so a face of 0 is written like any other.
    if (fname && name)
        object_attr_setsym(x->inspectee, fname, name);
    if (fsize && size != 0)
        object_attr_setfloat(x->inspectee, fsize, size);
    if (fface)
        object_attr_setlong(x->inspectee, fface, face);
}

// The window's view stops asking the inspector, which is going.
void release_view(t_singleinspector *x)
{
    // The owner is cleared only if it is this inspector, so an owner set by someone else stays.
    // The view is found through x->window, so this has to run before that pointer is cleared.
    if (t_object *view = x->window ? jpatcher_get_firstview(x->window) : nullptr)
        if (object_attr_getobj(view, sym("owner")) == &x->ob)
            object_attr_setobj(view, sym("owner"), nullptr);
}

void forget(t_singleinspector *x)
{
    // The entry goes only if it still points to x. When the inspectee is dying this runs twice:
    // first with the real key, then from singleinspector_free with a null one, which matches
    // nothing because singleinspector_new refuses a null object.
    if (s_clients) {
        auto it = s_clients->find(x->inspectee);
        if (it != s_clients->end() && it->second == x)
            s_clients->erase(it);
    }
}

// Also reached from singleinspector_notify with some pointers already cleared, so each step tests
// its own. Detaching from the tab and the table comes before the window is freed, because the
// window owns both boxes and their "free" would otherwise come back to an inspector that is half
// gone.
void singleinspector_free(t_singleinspector *x)
{
    forget(x);
    if (x->tab)
        object_detach_byptr(x, x->tab);
    if (x->inspectee) {
        // singleinspector_new attached the two objects in both directions, so both attachments are
        // undone.
        object_detach_byptr(x, x->inspectee);
        object_detach_byptr(x->inspectee, x);
    }
    if (x->table)
        object_detach_byptr(x, x->table);
    release_view(x);
    if (t_object *w = x->window) {
        // The pointer is cleared and the attachment undone before the window is freed. Otherwise
        // the window's "free" would match x->window in singleinspector_notify and free x a second
        // time.
        x->window = nullptr;
        object_detach_byptr(x, w);
        object_free(w);
    }
    if (x->ownlist)
        object_free(x->ownlist);
}

void select_category(t_singleinspector *x, t_symbol *category)
{
    if (!category)
        return;
    // A null category has been turned away above, so this field and the remembered tab keep their
    // last real value. The choice is saved under the inspectee's class name even when there is no
    // table, and the next inspector for that class opens on it.
    x->category = category;
    if (x->table)
        object_method(x->table, sym("selectcategory"), category);
    (*s_tabsave)[object_classname(x->inspectee)] = category;
}

kro_int singleinspector_notify(t_singleinspector *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // Set only for "attr_modified" that carries data. For other messages it stays null, which
    // closes the attribute branches below.
    t_symbol *name = msg == sym("attr_modified") && data ? static_cast<t_symbol *>(object_method(data, sym("getname")))
                                                         : nullptr;
    if (msg == sym("free")) {
        if (sender == x->table) {
            // A box that is going is only forgotten here; its pointer must not be used again.
            x->table = nullptr;
        } else if (sender == x->tab) {
            x->tab = nullptr;
        } else if (sender == x->window) {
            // The boxes go with their window, so the inspector lets go of them first and hears no
            // more from them once it is freed.
            if (x->tab)
                object_detach_byptr(x, x->tab);
            if (x->table)
                object_detach_byptr(x, x->table);
            object_detach_byptr(x, x->window);
            // Both calls read x->window, so they come before the pointers are cleared.
            save_rect(x);
            release_view(x);
            // With the window pointer null, singleinspector_free does not free the window that is
            // already being freed. After object_free x must not be touched.
            x->window = x->tab = x->table = nullptr;
            object_free(x);
        } else if (sender == x->inspectee) {
            object_detach_byptr(x, x->inspectee);
            object_detach_byptr(x->inspectee, x);
            // The rectangle and the map entry are found by the inspectee's address, so both steps
            // run before it is cleared. x->window stays set, and object_free therefore closes the
            // window as well.
            save_rect(x);
            forget(x);
            x->inspectee = nullptr;
            object_free(x);
        }
    } else if (name && sender == x->tab && name == sym("activetab")) {
        select_category(x, object_attr_getsym(x->tab, sym("activetabname")));
    } else if (name && sender == x->table && name == sym("patching_size")) {
        t_object *view = x->window ? jpatcher_get_firstview(x->window) : nullptr;
        // Starts at zero, so a view that gives no rectangle leaves a tab of width 0. With a view
        // rectangle of 100, 100, 300, 400 and the usual tab height, the tab is placed at 0, 0 and
        // made 300 by 22.
        t_rect r{};
        if (view && x->tab) {
            kro_int ac = 0;
            t_atom *av = nullptr;
            if (object_attr_getvalueof(view, sym("rect"), &ac, &av) == 0 && ac >= 4)
                r.width = atom_getfloat(&av[2]);
            sysmem_freeptr(av);
            jbox_setrect(reinterpret_cast<t_jbox *>(x->tab), sym("patching_rect"), 0, 0, r.width, x->tabheight);
        }
    } else if (name && sender == x->inspectee) {
        // fontupdate runs for each named change of the inspectee, even without a table. The row is
        // redrawn only when it answers 1.
        if (fontupdate(x, name) && x->table)
            jinspector_redrawattribute(reinterpret_cast<t_jinspector *>(x->table), name, 1);
    }
    return 0;
}

void show(t_singleinspector *x)
{
    if (!x->window)
        return;
    // The view is looked up after "vis", so that one made by showing the window is found too. Its
    // owner link is undone by release_view.
    object_method(x->window, sym("vis"));
    if (t_object *view = jpatcher_get_firstview(x->window))
        object_attr_setobj(view, sym("owner"), &x->ob);
}

void singleinspector_choose_tab(t_singleinspector *x)
{
    // The category remembered for this class is sent to the tab by name; a class without one gets
    // its tab by index.
    auto it = s_tabsave->find(object_classname(x->inspectee));
    if (it != s_tabsave->end())
        object_method(x->tab, sym("symbol"), it->second);
    else
        object_method(x->tab, sym("int"), kro_int(s_inspector_objcat ? 1 : 0));
}

void singleinspector_make_window(t_singleinspector *x)
{
    double rect[4];
    client_rect(x, rect);
    // The default is a symbol spelled with two quote characters. It stays in use when the
    // inspectee names no toolbar.
    t_symbol *toolbar = sym("\"\"");
    object_method(x->inspectee, sym("inspector_toolbarid"), &toolbar);
    x->window = inspector_makepatcher(&x->ob, rect, toolbar);
    // Without a window the inspector still lives, with table and tab null; show and the handlers
    // test for that.
    if (!x->window)
        return;
    // Asked before the table and the tab are made, because both take the height. An inspectee that
    // does not answer leaves the 22 set in singleinspector_new.
    object_method(x->inspectee, sym("inspector_tabheight"), &x->tabheight);
    // The alternate rows of an object that names no colour: the table's own default.
    double rgba[4] = {.95, .95, .95, 1};
    object_method(x->inspectee, sym("inspector_color"), &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    t_atom a;
    atom_setobj(&a, x->inspectee);
    x->table = inspector_makeinspector(&x->ob, x->window, 1, &a, rgba, x->tabheight, 0, 1);
    s_inspector_objcat = 0;
    if (x->table) {
        // The inspectee is handed the finished table here, so it can adjust it before the tab is
        // built.
        object_method(x->inspectee, sym("inspector_editor"), x->table);
        object_attr_setchar(x->table, sym("objtype"), 0);
        reinterpret_cast<t_jinspector *>(x->table)->owner = &x->ob;
        t_symbol *clue = nullptr;
        if (object_getmethod(x->inspectee, sym("inspector_clueclass"))) {
            object_method(x->inspectee, sym("inspector_clueclass"), &clue);
            // Lookup by attribute is switched on only together with a clue class. An inspectee
            // that answers with null leaves both attributes as they were.
            if (clue) {
                object_attr_setsym(x->table, sym("clueclass"), clue);
                object_attr_setchar(x->table, sym("cluelookupattr"), 1);
            }
        }
        x->tab = inspector_maketab(&x->ob, x->window, x->table, x->tabheight);
    }
    if (x->tab) {
        // The inspector listens to the tab before a tab is chosen, so a notice of the new
        // "activetab" can already reach singleinspector_notify.
        object_attach_byptr_register(x, x->tab, sym("box"));
        singleinspector_choose_tab(x);
    }
    t_symbol *title = nullptr;
    object_method(x->inspectee, sym("inspector_title"), &title);
    if (title)
        object_attr_setsym(x->window, sym("title"), title);
}

// object_new(nobox, "singleinspector", o): the existing inspector of o or a new one.
void *singleinspector_create(t_object *o) { return o ? singleinspector_new(o) : nullptr; }

kro_int singleinspector_cmd_undo(t_singleinspector *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    // Undo and redo share this function, and s tells the view which one is meant. They apply only
    // when the inspectee is itself a "jpatcher" with a view; otherwise the answer is -1. The
    // enabler below makes the same test and answers 0.
    t_object *view = x->inspectee && object_classname(x->inspectee) == sym("jpatcher")
                         ? jpatcher_get_firstview(x->inspectee)
                         : nullptr;
    return view ? object_method_typed(view, s, ac, av, rv) : -1;
}

kro_int singleinspector_enable_undo(t_singleinspector *x, t_symbol *s)
{
    t_object *view = x->inspectee && object_classname(x->inspectee) == sym("jpatcher")
                         ? jpatcher_get_firstview(x->inspectee)
                         : nullptr;
    return view ? object_commandenabled(view, s) : 0;
}

t_symbol *selected_name(t_singleinspector *x)
{
    t_attreditor *row = nullptr;
    // An answer of 0 means the query worked. The row may still be null when nothing is selected,
    // so both are tested.
    if (x->table && kro_word(object_method(x->table, sym("getselected"), &row)) == 0 && row)
        return row->name;
    return nullptr;
}

kro_int cmd_passon(t_singleinspector *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    t_symbol *name = selected_name(x);
    t_atom result;
    // The result atom works in both directions: the inspectee finds the selected attribute's name
    // in it, or an empty symbol, and may overwrite it with its answer. It is a local because rv
    // can be null.
    atom_setsym(&result, name ? name : sym(""));
    kro_int r = object_method_typed(x->inspectee, s, ac, av, &result);
    if (rv)
        *rv = result;
    return r;
}

kro_int enable_passon(t_singleinspector *x, t_symbol *s)
{
    // Here the selection travels as an argument, and is null when no row is selected.
    return kro_int(kro_word(object_method(x->inspectee, sym("command_enable"), s, selected_name(x))));
}

kro_int singleinspector_cmd_addattr(t_singleinspector *x, t_symbol *, kro_int ac, t_atom *av, t_atom *rv)
{
    t_atom result;
    // Preset to a number, so that only an inspectee that answers with a symbol, the new
    // attribute's name, gets a row. The row is made in the inspector first and then shown in its
    // table. The return value is 0 either way; the outcome is in rv.
    atom_setlong(&result, 0);
    object_method_typed(x->inspectee, sym("addattr"), ac, av, &result);
    if (result.a_type == A_SYM && x->table) {
        auto *t = reinterpret_cast<t_jinspector *>(x->table);
        if (t_attreditor *row = jinspector_addrow(t, t->inspectees, result.a_w.w_sym, 0))
            jdataview_addrow(t->dv, row);
    }
    if (rv)
        *rv = result;
    return 0;
}

kro_int enable_addattr(t_singleinspector *x, t_symbol *)
{
    return kro_int(kro_word(object_method(x->inspectee, sym("addattr_enable"))));
}

kro_int singleinspector_cmd_removeattr(t_singleinspector *x, t_symbol *, kro_int, t_atom *, t_atom *rv)
{
    // The name is taken before the attribute is removed, since it is needed afterwards to find the
    // row. With nothing selected, rv is left untouched.
    t_symbol *name = selected_name(x);
    if (!name)
        return 0;
    t_atom arg, result;
    atom_setsym(&arg, name);
    atom_setlong(&result, 0);
    object_method_typed(x->inspectee, sym("removeattr"), 1, &arg, &result);
    // Only a nonzero number counts as removed; any other answer leaves the row in the table.
    if (result.a_type == A_LONG && result.a_w.w_long && x->table) {
        auto *t = reinterpret_cast<t_jinspector *>(x->table);
        if (t_attreditor *row = jinspector_row(t, name, 1))
            jinspector_removerow(t, row);
    }
    if (rv)
        *rv = result;
    return 0;
}

kro_int singleinspector_enable_removeattr(t_singleinspector *x, t_symbol *)
{
    t_symbol *name = selected_name(x);
    return name ? kro_int(kro_word(object_method(x->inspectee, sym("removeattr_enable"), name))) : 0;
}

kro_int singleinspector_m_updatecommand(t_singleinspector *x, t_symbol *command, kro_int *handled)
{
    method fn = nullptr;
    // A command without an enabler in this class leaves handled alone, so the caller can tell it
    // was not taken here.
    if (object_getenabler(x, command, &fn) != 0 || !fn)
        return 0;
    if (handled)
        *handled = 1;
    return object_commandenabled(x, command);
}

void singleinspector_m_patcherview_invis(t_singleinspector *x)
{
    t_jdataview *dv = dataview_of(x);
    if (!dv || !x->inspectee)
        return;
    t_symbol *cls = object_classname(x->inspectee);
    t_dictionary *d = nullptr;
    jdataview_savecolumnwidths(dv, &d);
    // No new widths: the ones already saved for the class stay.
    if (!d)
        return;
    auto it = s_colwidthsave->find(cls);
    // The map owns one dictionary per class, so the old one is freed before d takes its place.
    if (it != s_colwidthsave->end() && it->second)
        object_free(it->second);
    (*s_colwidthsave)[cls] = d;
}

t_object *singleinspector_m_getfontview(t_singleinspector *x, kro_int *, t_atom *atoms)
{
    // The inspector gives itself as the font client, in the atom when there is one and as the
    // return value in any case.
    if (atoms)
        atom_setobj(atoms, x);
    return &x->ob;
}

void m_fontinfochanged(t_singleinspector *x) { fontinfochanged(x); }

void singleinspector_m_updatelookandfeel(t_singleinspector *x)
{
    if (x->tab)
        object_attr_setsym(x->tab, sym("fontname"), preferences_getsym(sym("system_fontname")));
}

}  // namespace

t_object *singleinspector_find(t_object *o)
{
    // May be called before the first inspector is made, when the maps do not exist yet.
    if (!s_clients)
        return nullptr;
    auto it = s_clients->find(o);
    return it == s_clients->end() ? nullptr : &it->second->ob;
}

t_object *singleinspector_new(t_object *o)
{
    jinspector_initclass();
    make_tables();
    if (!o)
        return nullptr;
    auto it = s_clients->find(o);
    if (it != s_clients->end()) {
        show(it->second);
        return &it->second->ob;
    }
    auto *x = static_cast<t_singleinspector *>(object_alloc(s_singleinspector_class));
    if (!x)
        return nullptr;
    // Set before the window is built, because singleinspector_make_window asks the inspectee about
    // its shape and falls back on this tab height.
    x->inspectee = o;
    x->tabheight = 22.0;
    x->category = sym("All");
    object_attach_byptr_register(x, o, sym("nobox"));
    // x gets a unique registered name before the inspectee attaches to it on the next line.
    object_register(sym("nobox"), symbol_unique(), x);
    object_attach_byptr(o, x);
    singleinspector_make_window(x);
    show(x);
    // Widths saved from any earlier inspector on the same class are put back once the window is
    // shown. The dictionary stays with the map.
    auto colw = s_colwidthsave->find(object_classname(o));
    if (colw != s_colwidthsave->end() && dataview_of(x))
        jdataview_restorecolumnwidths(dataview_of(x), colw->second);
    fontupdate(x, nullptr);
    (*s_clients)[o] = x;
    x->ownlist = objectlist_new(1, &o);
    return &x->ob;
}

void singleinspector_initclass(void)
{
    // A second call does nothing. The pointer is set last, after the class is complete and
    // registered.
    if (s_singleinspector_class)
        return;
    t_class *c = class_new("singleinspector", as_method(singleinspector_create), as_method(singleinspector_free),
                           sizeof(t_singleinspector), nullptr, A_CANT, 0);
    // The attribute reads the struct field through its offset, so the field can be moved within
    // the struct without a change here.
    class_addattr(c, attr_offset_new("inspectee", sym("object"), 0x200, nullptr, nullptr,
                                     kro_int(offsetof(t_singleinspector, inspectee))));
    class_addattr(c, attr_offset_new("inspector_patcher", sym("object"), 0x202, nullptr, nullptr,
                                     kro_int(offsetof(t_singleinspector, window))));
    fontpanel_clientwindow_initclass(c);
    class_addmethods_cant(c, {
        {"notify", as_method(singleinspector_notify)},
        {"updatecommand", as_method(singleinspector_m_updatecommand)},
        {"patcherview_invis", as_method(singleinspector_m_patcherview_invis)},
        {"fontinfochanged", as_method(m_fontinfochanged)},
        {"getfontview", as_method(singleinspector_m_getfontview)},
        {"updatelookandfeel", as_method(singleinspector_m_updatelookandfeel)},
    });
    // Each row pairs a command with its enabler, which singleinspector_m_updatecommand needs to
    // find. Four commands share cmd_passon because the inspectee receives the command's own name.
    class_addcommands(c, {
        {"addattr_single", as_method(singleinspector_cmd_addattr), as_method(enable_addattr)},
        {"removeattr_single", as_method(singleinspector_cmd_removeattr), as_method(singleinspector_enable_removeattr)},
        {"loadskin", as_method(cmd_passon), as_method(enable_passon)},
        {"saveskin", as_method(cmd_passon), as_method(enable_passon)},
        {"listpaths", as_method(cmd_passon), as_method(enable_passon)},
        {"defaultdefaults", as_method(cmd_passon), as_method(enable_passon)},
        {"undo", as_method(singleinspector_cmd_undo), as_method(singleinspector_enable_undo)},
        {"redo", as_method(singleinspector_cmd_undo), as_method(singleinspector_enable_undo)},
    });
    class_register(sym("nobox"), c);
    s_singleinspector_class = c;
}
