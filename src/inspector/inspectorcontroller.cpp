// inspectorcontroller.cpp - the floating inspector "inspectorcontroller": one
// window that follows the selected boxes of the active patcher view, its
// commands (instance attributes, revert, freeze, copy and paste of attribute
// values, undo passed on to the watched view) and the choice of the tab it
// opens on.
//
// Nothing in the program asks for the floating inspector yet; the one
// instance is made with the classes and waits. Its drag flag starts set, so a
// new controller ignores selection changes until the watched view's first
// "enddrag". Main thread only.
#include <cstdio>
#include <cstring>
#include <vector>

#include "inspector/inspectorwindow.h"
#include "inspector/jinspector_internal.h"
#include "kro/symbol.h"
#include "kro/attrargs.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/attrcalls.h"
#include "kro/class.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jpatcher_accessors.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/sysmem.h"
#include "obex/classtables.h"
#include "kernel/symname.h"

using kro_native::as_method;

namespace {

// Keeps one inspector window in step with the boxes selected in the patcher view it watches.
// Notices arrive in controller_notify; a new active window or selection leads through
// follow_window and check_selection to inspectorcontroller_setup, which drops the old table and
// tab and builds new ones unless the boxes are the same. The tab reports its choice back to
// controller_notify, which hands the category to the table. Commands act on the table's selected
// row or go on to the watched view. The state sits in the one instance made by
// inspectorcontroller_initclass, whose table, window and view pointers are nulled when those
// objects report "free".
struct t_inspectorcontroller {
    t_object ob;                 // object header
    t_objectlist *inspectees;    // the boxes shown; owned; null at first
    t_object *window;            // the window's patcher, null until first shown; owned
    t_object *table;             // the "inspector" box; owned by the window
    t_object *app;               // the object bound to "kro"; not owned
    t_object *view;              // the watched patcher view; not owned
    t_object *tab;               // the tab box; owned by the window
    char dragging;               // selection changes ignored while set; 1 at first
    t_symbol *category;          // the category shown
    double tabheight;            // 22
    t_dictionary *columnwidths;  // the table's column widths kept while hidden; owned
};

// Doubles as the "already set up" flag of inspectorcontroller_initclass.
t_class *s_controller_class = nullptr;
t_inspectorcontroller *s_inspectorcontroller_instance = nullptr;
// The window's last rect, taken when it is freed and used for the next one. A third value (the
// width) of 0 means nothing has been kept yet.
double s_inspectorcontroller_saverect[4] = {0, 0, 0, 0};

// Only a cast: a null table gives a null result, so callers must test x->table, or hold a row from
// selected_row, before they go through it.
t_jinspector *table_of(t_inspectorcontroller *x) { return reinterpret_cast<t_jinspector *>(x->table); }

// The row selected in the table, or null without a table or a successful "getselected". A non-null
// result therefore also proves that x->table is set, which the commands below rely on when they
// use table_of without a test of their own.
t_attreditor *selected_row(t_inspectorcontroller *x)
{
    t_attreditor *row = nullptr;
    if (x->table && kro_word(object_method(x->table, sym("getselected"), &row)) == 0)
        return row;
    return nullptr;
}

// Makes the window at 200, 200 with size 500 by 400, or at the kept rect. The window is attached
// to the controller inside inspector_makepatcher, so its "free" notice comes to controller_notify.
void controller_constructor(t_inspectorcontroller *x)
{
    double rect[4] = {200, 200, 500, 400};
    if (s_inspectorcontroller_saverect[2] != 0)
        memcpy(rect, s_inspectorcontroller_saverect, sizeof rect);
    x->window = inspector_makepatcher(&x->ob, rect, sym("inspectorwindow"));
}

// Makes the window on first use, then shows it or, with show 0, only names the controller as owner
// of the window's first view, if there is one. With editname set it also starts an edit of
// "varname" in the table that already exists.
void controller_vis(t_inspectorcontroller *x, kro_int show, kro_int editname)
{
    if (!x->window)
        controller_constructor(x);
    // Making the window can fail; x->window then stays null and callers have to test it again.
    if (!x->window)
        return;
    if (show)
        object_method(x->window, sym("ownervis"), x);
    else if (t_object *view = jpatcher_get_firstview(x->window))
        object_attr_setobj(view, sym("owner"), &x->ob);
    if (editname && x->tab) {
        // The tab is sent 0 first, the place of "All" in its list, so that the row for "varname"
        // is not hidden by a narrower category.
        object_method(x->tab, sym("int"), kro_int(0));
        if (x->table)
            jinspector_editattr(table_of(x), sym("varname"), 1);
    }
}

// Takes the table and the tab out of the window. Each is detached before "deleteobj", and its
// pointer is nulled afterwards, so the rest of the code sees at once that there is nothing to act
// on.
void free_table(t_inspectorcontroller *x)
{
    if (x->table) {
        object_detach_byptr(x, x->table);
        if (x->window)
            object_method(x->window, sym("deleteobj"), x->table);
        x->table = nullptr;
    }
    if (x->tab) {
        object_detach_byptr(x, x->tab);
        if (x->window)
            object_method(x->window, sym("deleteobj"), x->tab);
        x->tab = nullptr;
    }
}

// Moves the watch from one view to another, keeping at most one attachment. The same view again
// does nothing; null just ends the watch.
void set_view(t_inspectorcontroller *x, t_object *view)
{
    if (x->view == view)
        return;
    if (x->view)
        object_detach_byptr(x, x->view);
    x->view = view;
    if (view)
        object_attach_byptr_register(x, view, sym("nobox"));
}

// The tab the table opens on.
void choose_tab(t_inspectorcontroller *x, kro_int editname)
{
    t_jinspector *t = table_of(x);
    t_symbol *category = nullptr;
    // Remembered tabs count only when no name edit is wanted and the table has savelasttab on.
    // They are tried from narrow to wide: the tab kept on a single inspected object, then the one
    // kept for the class, then the last tab used anywhere.
    if (!editname && t && t->savelasttab) {
        t_symbol *cls = objectlist_classname(x->inspectees);
        if (objectlist_count(x->inspectees) == 1)
            category = object_obex_lookup_symbol(objectlist_getfirst(x->inspectees), sym("inspector_tab"));
        if (!category && cls)
            category = jinspector_classtab(cls);
        // The last tab may come from quite different objects, so it is taken only if the table has
        // no object rows and its category colour map knows the name.
        if (!category && s_jinspector_lasttab && !jinspector_hasobjectrows(t) && t->catcolormap &&
            t->catcolormap->count(s_jinspector_lasttab))
            category = s_jinspector_lasttab;
    }
    // With nothing remembered the tab gets a number: 1, the first name after "All", when the table
    // has object rows, otherwise 0. A name edit always gets 0.
    if (category)
        object_method(x->tab, sym("symbol"), category);
    else
        object_method(x->tab, sym("int"), kro_int(!editname && t && jinspector_hasobjectrows(t) ? 1 : 0));
}

}  // namespace

// Points the inspector at count boxes of view; count 0 empties it. The atoms are only read here
// and stay with the caller, as check_selection frees its own after the call.
void inspectorcontroller_setup(t_object *view, kro_int count, t_atom *boxes, kro_int show, kro_int editname)
{
    // Makes sure the classes, and with them the instance, exist; the controller's part returns at
    // once when it has run before.
    jinspector_initclass();
    t_inspectorcontroller *x = s_inspectorcontroller_instance;
    if (!x)
        return;
    // Catches up on the attachment when "kro" had no object bound to it while the instance was
    // being made. Without it no "activewindow" notice would arrive.
    if (!x->app && (x->app = sym("kro")->s_thing))
        object_attach_byptr_register(x, x->app, sym("nobox"));
    // The same boxes again keep the present table and tab, and with them the user's place; only
    // the window's visibility and a name edit are dealt with.
    if (x->inspectees && objectlist_atom_sameobjects(x->inspectees, count, boxes)) {
        if (count)
            controller_vis(x, show, editname);
        return;
    }
    // Done before either branch, since both an empty selection and a new one make the old rows out
    // of date.
    free_table(x);
    if (count == 0) {
        if (x->window)
            object_attr_setsym(x->window, sym("title"), sym("inspector"));
        if (x->inspectees)
            object_free(x->inspectees);
        // An empty list rather than null, so later comparisons have a list to work on.
        x->inspectees = objectlist_new(0, nullptr);
        set_view(x, view);
        return;
    }
    if (x->inspectees)
        object_free(x->inspectees);
    std::vector<t_object *> objects;  // boxes handed in by code
    for (kro_int i = 0; i < count; i++)
        objects.push_back(static_cast<t_object *>(atom_getobj(&boxes[i])));
    x->inspectees = objectlist_new(count, objects.data());
    // The name edit is held back with 0 because the table and tab do not exist yet; it is started
    // at the end of this function.
    controller_vis(x, show, 0);
    if (!x->window)
        return;
    x->table = inspector_makeinspector(&x->ob, x->window, count, boxes, s_inspectorcontroller_stripe, x->tabheight, 1, 1);
    if (x->table) {
        // Set before the tab is made, as inspector_maketab colours the tabs only when the table's
        // catcolors is on.
        object_attr_setchar(x->table, sym("catcolors"), 1);
        object_attr_setchar(x->table, sym("objtype"), 1);
        object_attr_setchar(x->table, sym("showsaveable"), 1);
        object_attr_setlong(x->table, sym("top_inset"), 1);
        object_attr_setlong(x->table, sym("bottom_inset"), 1);
        object_attr_setparse(x->table, sym("brgba"), "0.97 0.97 0.97 1.");
        // Lets choose_tab use remembered tabs and controller_notify record the last one.
        object_attr_setchar(x->table, sym("savelasttab"), 1);
        if (show)
            jbox_grabfocus(reinterpret_cast<t_jbox *>(x->table));
        // The tab comes after the table because its names are gathered from the table's rows.
        x->tab = inspector_maketab(&x->ob, x->window, x->table, x->tabheight);
    }
    if (x->tab) {
        // Attached before choose_tab, so that the "activetab" change made there can reach
        // controller_notify and set the table's category.
        object_attach_byptr_register(x, x->tab, sym("box"));
        choose_tab(x, editname);
    }
    char title[512];
    t_symbol *name = objectlist_objectname(x->inspectees);
    // Longer names are cut to fit the 512 bytes; without a name the title is " inspector".
    snprintf(title, sizeof title, "%s inspector", name ? name->s_name : "");
    object_attr_setsym(x->window, sym("title"), sym(title));
    set_view(x, view);
    // The widths stored when the window was last hidden are put on the new table. The dictionary
    // is kept for later tables until the next hide replaces it.
    if (x->columnwidths && x->table)
        jdataview_restorecolumnwidths(table_of(x)->dv, x->columnwidths);
    if (editname && x->table)
        jinspector_editattr(table_of(x), sym("varname"), 1);
}

// A snapshot of the instance's fields, empty when there is no instance. The pointers are lent, not
// handed over, and go stale with the next setup. The values are given by position, so their order
// must match the members of the struct.
t_inspectorcontroller_parts inspectorcontroller_parts(void)
{
    t_inspectorcontroller *x = s_inspectorcontroller_instance;
    if (!x)
        return {};
    return {x->window, x->table, x->tab, x->view, x->inspectees, x->dragging, x->category};
}

t_object *inspectorcontroller_instance(void) { return s_inspectorcontroller_instance ? &s_inspectorcontroller_instance->ob : nullptr; }

namespace {

// Reads the watched view's selection and brings the inspector to it. No view, a failed read and an
// empty selection all end in an empty inspector.
void check_selection(t_inspectorcontroller *x)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (!x->view || object_attr_getvalueof(x->view, sym("selectedboxes"), &ac, &av) != 0 || ac == 0) {
        sysmem_freeptr(av);
        inspectorcontroller_setup(x->view, 0, nullptr, 0, 0);
        return;
    }
    if (!objectlist_atom_sameobjects(x->inspectees, ac, av)) {
        // A filled inspector is emptied first and then set up with the new boxes; both calls pass
        // show 0, so following a selection does not ask for the window to be shown.
        if (objectlist_count(x->inspectees) > 0)
            inspectorcontroller_setup(x->view, 0, nullptr, 0, 0);
        inspectorcontroller_setup(x->view, ac, av, 0, 0);
    }
    sysmem_freeptr(av);
}

// Reacts to a new active window. The inspector's own view, the view already watched and a window
// without an associated object change nothing; another patcher view is watched from now on, and an
// object of a different class empties the inspector.
void follow_window(t_inspectorcontroller *x, t_object *window)
{
    if (!window)
        return;
    // A value change still under way is closed first, and the watched view is left as it is for
    // this notice.
    if (x->table && table_of(x)->changing) {
        jinspector_value_endchange(table_of(x), sym("value"), nullptr);
        return;
    }
    t_object *assoc = nullptr;
    object_method(window, sym("getassoc"), &assoc);
    if (!x->window || !assoc || assoc == jpatcher_get_firstview(x->window) || assoc == x->view)
        return;
    if (object_classname(assoc) == sym("patcherview")) {
        set_view(x, assoc);
        check_selection(x);
    } else {
        set_view(x, nullptr);
        inspectorcontroller_setup(nullptr, 0, nullptr, 0, 0);
    }
}

// Sorts the notices of the objects the controller is attached to. The sender is compared each
// time, because the same message means different things from the table, the window and the view.
kro_int controller_notify(t_inspectorcontroller *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // Stays null for other messages, so the attribute branches below can test name alone.
    t_symbol *name = msg == sym("attr_modified") && data ? static_cast<t_symbol *>(object_method(data, sym("getname")))
                                                         : nullptr;
    if (msg == sym("free")) {
        if (sender == x->table) {
            x->table = nullptr;
        } else if (sender == x->window) {
            kro_int ac = 0;
            t_atom *av = nullptr;
            // The rect has to be read now, while the window can still answer; fewer than four
            // values leave the kept rect alone.
            if (object_attr_getvalueof(x->window, sym("rect"), &ac, &av) == 0 && ac >= 4)
                for (int i = 0; i < 4; i++)
                    s_inspectorcontroller_saverect[i] = atom_getfloat(&av[i]);
            sysmem_freeptr(av);
            object_detach_byptr(x, x->window);
            x->window = x->tab = x->table = nullptr;
            if (x->view) {
                object_detach_byptr(x, x->view);
                x->view = nullptr;
                if (x->inspectees)
                    object_free(x->inspectees);
                x->inspectees = nullptr;
            }
        } else if (sender == x->view) {
            // Nulled before setup runs, so set_view finds null equal to null and does not try to
            // detach from the view that is going away.
            x->view = nullptr;
            inspectorcontroller_setup(nullptr, 0, nullptr, 0, 0);
        }
    } else if (name && sender == x->app && name == sym("activewindow")) {
        follow_window(x, object_attr_getobj(x->app, sym("activewindow")));
    } else if (name && sender == x->view && name == sym("selectedboxes")) {
        if (!x->dragging)
            check_selection(x);
    } else if (name && sender == x->tab && name == sym("activetab")) {
        // Stored even when there is no table, since a later "redraw" sends this category again.
        x->category = object_attr_getsym(x->tab, sym("activetabname"));
        if (x->table && x->category) {
            object_method(x->table, sym("selectcategory"), x->category);
            if (table_of(x)->savelasttab)
                s_jinspector_lasttab = x->category;
        }
    } else if (msg == sym("startdrag") && sender == x->view) {
        x->dragging = 1;
    } else if (msg == sym("enddrag") && sender == x->view) {
        // The flag is cleared first and the selection then read once, which picks up what changed
        // while notices were ignored.
        x->dragging = 0;
        check_selection(x);
    } else if (msg == sym("redraw") && sender == x->table) {
        // A redraw of the table is answered by choosing the current category again.
        object_method(x->table, sym("selectcategory"), x->category);
    }
    return 0;
}

// Marks the command as handled and answers with the controller's own enable function for it, found
// by object_commandenabled.
kro_int m_updatecommand(t_inspectorcontroller *x, t_symbol *command, kro_int *handled)
{
    if (handled)
        *handled = 1;
    return object_commandenabled(x, command);
}

void m_patcherview_invis(t_inspectorcontroller *x)
{
    if (!x->table)
        return;
    if (x->columnwidths)
        object_free(x->columnwidths);
    // Nulled after the free, so no pointer to the old dictionary remains when the save is handed
    // the field's address.
    x->columnwidths = nullptr;
    jdataview_savecolumnwidths(table_of(x)->dv, &x->columnwidths);
}

kro_int m_matchinspectees(t_inspectorcontroller *x, kro_int count, t_object **objects)
{
    return objectlist_matchlist(x->inspectees, count, objects);
}

t_object *m_getfontview(t_inspectorcontroller *x) { return x->view; }

void m_updatelookandfeel(t_inspectorcontroller *x)
{
    if (x->tab)
        object_attr_setsym(x->tab, sym("fontname"), preferences_getsym(sym("system_fontname")));
}

// ==== Commands ===============================================================

kro_int has_table(t_inspectorcontroller *x, t_symbol *) { return x->table ? 1 : 0; }

kro_int cmd_addattr(t_inspectorcontroller *x, t_symbol *, kro_int, t_atom *, t_atom *rv)
{
    if (x->table)
        jinspector_tool_addinstance(table_of(x));
    if (rv)
        atom_setlong(rv, 1);
    return 0;
}

kro_int cmd_removeattr(t_inspectorcontroller *x, t_symbol *, kro_int, t_atom *, t_atom *)
{
    if (t_attreditor *row = selected_row(x))
        jinspector_tool_removeinstance(table_of(x), sym("value"), row);
    return 0;
}

// Only an instance attribute can be removed; with no row selected the command is off.
kro_int enable_removeattr(t_inspectorcontroller *x, t_symbol *)
{
    t_attreditor *row = selected_row(x);
    return row && objectlist_attr_instanceattr(row->list, row->name);
}

kro_int cmd_reveal(t_inspectorcontroller *x, t_symbol *, kro_int, t_atom *, t_atom *rv)
{
    objectlist_show(x->inspectees);
    if (rv)
        atom_setlong(rv, 1);
    return 0;
}

// Serves "revert", "freeze" and "unfreeze", told apart by the command's name. For the last two the
// final argument is the wanted state: 1 for "freeze", 0 for "unfreeze". The value cell is redrawn
// afterwards to show the result.
kro_int cmd_tool(t_inspectorcontroller *x, t_symbol *s, kro_int, t_atom *, t_atom *)
{
    t_attreditor *row = selected_row(x);
    if (!row)
        return 0;
    if (s == sym("revert"))
        jinspector_tool_revert(table_of(x), sym("tool"), row);
    else
        jinspector_tool_freeze(table_of(x), sym("tool"), row, s == sym("freeze"));
    jdataview_redrawcell(table_of(x)->dv, sym("value"), row);
    return 0;
}

// "unfreeze" asks only whether something is frozen. The other two need an attribute the user can
// set, and "revert" also a remembered value: with rememberedcount 0 a settable row offers "freeze"
// but not "revert".
kro_int enable_tool(t_inspectorcontroller *x, t_symbol *s)
{
    t_attreditor *row = selected_row(x);
    if (!row)
        return 0;
    if (s == sym("unfreeze"))
        return objectlist_attr_anyfrozen(row->list, row->name);
    bool canset = objectlist_attr_usercanset(row->list, row->name) != 0;
    return s == sym("revert") ? canset && row->rememberedcount > 0 : canset;
}

kro_int cmd_showattrs(t_inspectorcontroller *x, t_symbol *, kro_int, t_atom *, t_atom *)
{
    if (x->table)
        jinspector_showattrnames(table_of(x), !jinspector_attrnamesvisible(table_of(x)));
    return 0;
}

// Passes "undo" or "redo" on under its own name s; without a view the result is -1.
kro_int cmd_undo(t_inspectorcontroller *x, t_symbol *s, kro_int ac, t_atom *av, t_atom *rv)
{
    return x->view ? object_method_typed(x->view, s, ac, av, rv) : -1;
}

kro_int enable_undo(t_inspectorcontroller *x, t_symbol *s) { return x->view ? object_commandenabled(x->view, s) : 0; }

// Cuts text inside a cell only; the value of a row as a whole is never cut.
kro_int cmd_cut(t_inspectorcontroller *x, t_symbol *, kro_int, t_atom *, t_atom *)
{
    if (x->table && jdataview_iscelltextselected(table_of(x)->dv, 0))
        object_method(x->table, sym("cut"));
    return 0;
}

kro_int enable_cut(t_inspectorcontroller *x, t_symbol *)
{
    return selected_row(x) && jdataview_iscelltextselected(table_of(x)->dv, 0);
}

// Selected cell text is copied by the table itself. Otherwise the row's whole value goes to the
// clipboard as a dictionary: a row "fontsize" holding 14 becomes "attributes" containing
// "fontsize" 14. That is the layout cmd_paste looks for.
kro_int cmd_copy(t_inspectorcontroller *x, t_symbol *, kro_int, t_atom *, t_atom *)
{
    t_attreditor *row = selected_row(x);
    if (!row)
        return 0;
    if (jdataview_iscelltextselected(table_of(x)->dv, 0)) {
        object_method(x->table, sym("copy"));
        return 0;
    }
    kro_int ac = 0;
    t_atom *av = nullptr;
    objectlist_attr_getvalueof(row->list, row->name, &ac, &av);
    if (ac > 0 && av) {
        t_dictionary *attrs = dictionary_new();
        dictionary_appendatoms(attrs, row->name, ac, av);
        t_dictionary *d = dictionary_new();
        dictionary_appenddictionary(d, sym("attributes"), &attrs->d_obj);
        if (t_object *clip = static_cast<t_object *>(object_new(sym("nobox"), sym("clipboard")))) {
            object_method(clip, sym("fromdictionary"), d);
            object_free(clip);
        }
        // Frees attrs as well, which belongs to d since it was put in; a separate free would be
        // one too many.
        object_free(d);
    }
    sysmem_freeptr(av);
    return 0;
}

// Puts a copied attribute value on the selected row's objects or, failing the dictionary form,
// pastes into the text being edited.
kro_int cmd_paste(t_inspectorcontroller *x, t_symbol *, kro_int, t_atom *, t_atom *)
{
    t_attreditor *row = selected_row(x);
    if (!row)
        return 0;
    t_jinspector *t = table_of(x);
    // Held at 1 while values are applied; follow_window tests this flag. It has to go back to 0 on
    // the way out, or a later window change would be taken for the end of an edit.
    t->changing = 1;
    if (t_object *clip = static_cast<t_object *>(object_new(sym("nobox"), sym("clipboard")))) {
        if (object_method(clip, sym("hasdatatype"), kro_int(16))) {
            t_dictionary *d = nullptr;
            object_method(clip, sym("todictionary"), &d);
            t_dictionary *attrs = nullptr;
            // attrs points into d, so it is used before d is freed and not freed itself.
            if (d && dictionary_getdictionary(d, sym("attributes"), reinterpret_cast<t_object **>(&attrs)) == 0)
                objectlist_apply(row->list, row->name, attrs);
            if (d)
                object_free(d);
        } else if (object_method(clip, sym("hasdatatype"), kro_int(1)) &&
                   object_method(x->table, sym("textselected"), kro_int(1))) {
            object_method(x->table, sym("paste"));
        }
        object_free(clip);
    }
    t->changing = 0;
    return 0;
}

kro_int enable_row(t_inspectorcontroller *x, t_symbol *) { return selected_row(x) ? 1 : 0; }

void controller_free(t_inspectorcontroller *x)
{
    // Cleared so that inspectorcontroller_setup, inspectorcontroller_parts and
    // inspectorcontroller_instance find no controller instead of a freed one.
    if (s_inspectorcontroller_instance == x)
        s_inspectorcontroller_instance = nullptr;
    if (x->columnwidths)
        object_free(x->columnwidths);
    if (x->inspectees)
        object_free(x->inspectees);
}

}  // namespace

void inspectorcontroller_initclass(void)
{
    if (s_controller_class)
        return;
    t_class *c = class_new("inspectorcontroller", nullptr, as_method(controller_free), sizeof(t_inspectorcontroller),
                           nullptr, 0);
    class_addmethods_cant(c, {
        {"notify", as_method(controller_notify)},
        {"updatecommand", as_method(m_updatecommand)},
        {"patcherview_invis", as_method(m_patcherview_invis)},
        {"matchinspectees", as_method(m_matchinspectees)},
        {"getfontview", as_method(m_getfontview)},
        {"updatelookandfeel", as_method(m_updatelookandfeel)},
    });
    // Each entry gives a command's name, its action and the test that says whether it is enabled.
    // Shared functions get the name as their argument and choose by it, so a renamed entry must be
    // renamed there too.
    class_addcommands(c, {
        {"addattr", as_method(cmd_addattr), as_method(has_table)},
        {"removeattr", as_method(cmd_removeattr), as_method(enable_removeattr)},
        {"attr_reveal", as_method(cmd_reveal), as_method(has_table)},
        {"revert", as_method(cmd_tool), as_method(enable_tool)},
        {"freeze", as_method(cmd_tool), as_method(enable_tool)},
        {"unfreeze", as_method(cmd_tool), as_method(enable_tool)},
        {"showattrs", as_method(cmd_showattrs), as_method(has_table)},
        {"undo", as_method(cmd_undo), as_method(enable_undo)},
        {"redo", as_method(cmd_undo), as_method(enable_undo)},
        {"cut", as_method(cmd_cut), as_method(enable_cut)},
        {"copy", as_method(cmd_copy), as_method(enable_row)},
        {"paste", as_method(cmd_paste), as_method(enable_row)},
    });
    class_register(sym("nobox"), c);
    s_controller_class = c;
    auto *x = static_cast<t_inspectorcontroller *>(object_alloc(c));
    if (!x)
        return;
    x->dragging = 1;
    x->category = sym("All");
    x->tabheight = 22.0;
    s_inspectorcontroller_instance = x;
    // When nothing is bound to "kro" yet, the attachment is left to the first
    // inspectorcontroller_setup.
    if (t_object *app = sym("kro")->s_thing) {
        x->app = app;
        object_attach_byptr_register(x, app, sym("nobox"));
    }
}
