// jinspectoredit.cpp - editing in the inspector table: the kind of cell each
// attribute gets, a value change that reaches the objects directly or as one
// undoable transaction of their patcher, instance attributes that users add,
// rename and remove, and the tool column's button and menu (revert, default,
// frozen and named values, freeze and thaw).
//
// Invariant: the change flag is set exactly between a begin and its end; the
// active window stays locked while a value is set. Main thread only.
#include <cstring>
#include <string>

#include "inspector/inspectorwindow.h"
#include "inspector/jinspector_internal.h"
#include "kro/symbol.h"
#include "kro/attrargs.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/defaults.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/filekind.h"
#include "kro/jdraw.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/jpatchercontroller.h"
#include "kro/jwind.h"
#include "kro/obex.h"
#include "kro/objnew.h"
#include "kro/objmethod.h"
#include "kro/sysmem.h"
#include "obex/classtables.h"
#include "kernel/symname.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jbox_internal.h"
#include "shell/jwind_internal.h"
#include "settings/defaults_internal.h"
#include "obex/attrattr_internal.h"

using kro_native::as_method;

namespace {

// The position of each entry is the code that tool_enabled and tool_setvalue switch on, so the
// order here and the cases there must change together. For example "Freeze Attribute" sits at 5,
// and case 5 calls jinspector_tool_freeze with 1; position 4 is the separator, which stays
// disabled.
const char *const k_toolmenu[7] = {"Revert Value",          "Set to Default Value", "Set to Frozen Value",
                                   "Set to Named Default Value", "-",           "Freeze Attribute",
                                   "Unfreeze Attribute"};

t_jpatchercontroller *controller_of_patcher(t_object *patcher)
{
    return patcher ? reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(patcher)) : nullptr;
}

// The controller that edits go through: the first inspectee's patcher's with
// "boxtarget", else the first inspectee's own when it is a patcher.
t_jpatchercontroller *edit_controller(t_jinspector *x)
{
    // The first inspectee stands for the whole list. A null result means there is no patcher to
    // record the edit: with boxtarget set_value then sets nothing, without it the value still goes
    // straight to the objects.
    t_object *first = objectlist_getfirst(x->inspectees);
    if (!first)
        return nullptr;
    if (x->boxtarget)
        return jbox_isjbox(first) ? controller_of_patcher(jbox_get_patcher(first)) : nullptr;
    return object_classname(first) == sym("jpatcher") ? controller_of_patcher(first) : nullptr;
}

// Marks the inspectees themselves, not the row's list, so for a row over the objects inside boxes
// it is still the boxes that carry the flag.
void set_editactive(t_jinspector *x, kro_int on)
{
    for (kro_int i = 0; i < objectlist_count(x->inspectees); i++)
        object_attr_setchar(x->inspectees->objects[i], sym("editactive"), char(on));
}

// ==== Cells ==================================================================

void value_rowcomponent(t_jinspector *, t_symbol *, t_attreditor *row, kro_int *kind, kro_int *options)
{
    if (!row || !kind || !options)
        return;
    t_objectlist *l = row->list;
    t_object *first = objectlist_getfirst(l);
    *options = 0;
    // An attribute the user can't set gets kind 0, except an instance attribute, which keeps kind
    // 2 with no options. The editor style is not consulted here.
    if (!objectlist_attr_usercanset(l, row->name)) {
        *kind = objectlist_attr_instanceattr(l, row->name) ? 2 : 0;
    } else {
        t_symbol *style = objectlist_attr_geteditortype(l, row->name);
        const char *st = style ? style->s_name : "";
        *kind = 2;
        if (!strcmp(st, "rgba")) {
            *kind = 4;
        } else if (!strcmp(st, "onoff")) {
            *kind = 1;
        } else if (!strcmp(st, "enum")) {
            *kind = 5;
        } else if (!strcmp(st, "enumindex")) {
            *kind = 5, *options = 1;
        } else if (!strcmp(st, "font")) {
            *kind = 5, *options = 2;
            // These bits are added to the 2 set above, so a font attribute with both nofontpanel
            // and clearitem ends with options 0x32.
            if (object_attr_attr_getlong(first, row->name, sym("nofontpanel")))
                *options |= 0x10;
            if (object_attr_attr_getlong(first, row->name, sym("clearitem")))
                *options |= 0x20;
        } else if (!strcmp(st, "fontsize")) {
            *options = 0x800;
        } else if (!strcmp(st, "text_onesymbol")) {
            *options = 1;
        } else if (strstr(st, "file") || strstr(st, "patcher")) {
            *options = 0x19;
            // getcellfiletypes works from this style, so it has no types to offer until the cell
            // kind has been asked for once. The match is by substring, which is how "filefolder"
            // gets here as well as "file".
            row->rememberedstyle = style;
        } else if (!strcmp(st, "text_large")) {
            *options = 0x48;
        } else if (!strcmp(st, "time")) {
            *options = 0x80;
        } else {
            // Styles not named above fall back to a text cell whose options depend on the
            // attribute's number type: 2 gives 0x100, 1 gives 0x200, anything else 0.
            kro_int numeric = objectlist_attr_numeric(l, row->name);
            *options = numeric == 2 ? 0x100 : numeric == 1 ? 0x200 : 0;
        }
    }
    // Added last and with OR, so a disabled attribute keeps the options its style chose.
    if (objectlist_attr_disabled(l, row->name))
        *options |= 0x1000;
}

void name_rowcomponent(t_jinspector *x, t_symbol *, t_attreditor *row, kro_int *kind, kro_int *options)
{
    if (!row || !kind || !options)
        return;
    // Instance attributes can be renamed, so their name cell gets the same kind 2 as an editable
    // text value; other names get kind 0. name_setvalue checks again before it renames.
    bool inst = object_attr_instanceattr(objectlist_getfirst(x->inspectees), row->name) != 0;
    *kind = inst ? 2 : 0;
    *options = inst ? 1 : 0;
}

void tool_rowcomponent(t_jinspector *, t_symbol *, t_attreditor *, kro_int *kind, kro_int *options)
{
    if (kind)
        *kind = 5;
    if (options)
        *options = 13;
}

// Sets the value of the row's objects, as the value cell and the tools do.
void set_value(t_jinspector *x, t_attreditor *row, kro_int ac, t_atom *av)
{
    // The lock spans both branches, and neither returns early. A return added before the unlock at
    // the end would leave the active window locked.
    jwind_setlockactivewindow(1);
    if (x->boxtarget) {
        if (t_jpatchercontroller *c = edit_controller(x))
            objectlist_setattr(row->list, row->name, reinterpret_cast<t_object *>(c), ac, av);
    } else {
        objectlist_attr_setvalueof(row->list, row->name, ac, av);
        // The owner hears of a change on the direct path only, and after the objects hold the new
        // value, so it can read the result when notified.
        if (x->owner) {
            t_symbol *name = row->name;
            object_notify(x->owner, sym("inspectorchange"), name);
        }
    }
    jwind_setlockactivewindow(0);
}

void name_setvalue(t_jinspector *x, t_symbol *, t_attreditor *row, kro_int ac, t_atom *av)
{
    // An unchanged name must stop here: the steps below add the new name and then delete the old
    // one, which would remove the attribute if both were the same.
    if (!row || ac <= 0 || !av || av[0].a_type != A_SYM || av[0].a_w.w_sym == row->name)
        return;
    if (!objectlist_attr_instanceattr(row->list, row->name))
        return;
    t_symbol *oldname = row->name, *newname = av[0].a_w.w_sym;
    t_atom names[2];
    atom_setsym(&names[0], oldname);
    atom_setsym(&names[1], newname);
    // Sent while the attribute still exists under its old name, with the old name first and the
    // new one second.
    objectlist_notify(row->list, sym("attr_renamed"), names);
    kro_int vc = 0;
    t_atom *vv = nullptr;
    // There is no rename in place: the value is read out, given to a new attribute and freed, and
    // only then is the old attribute deleted. Deleting first would lose the value.
    objectlist_attr_getvalueof(row->list, oldname, &vc, &vv);
    objectlist_addattr(x->inspectees, newname, sym("atom"), 0, vc, vv);
    sysmem_freeptr(vv);
    objectlist_deleteattr(row->list, oldname);
    // The row tables are keyed by name, so the row is taken out while row->name is still the old
    // name, then updated and stored under the new one. The row object itself is kept, so the table
    // view's row remains valid.
    attreditor_chuck(row);
    row->name = newname;
    row->attr = objectlist_attr_get(row->list, newname);
    // The row goes back into the table of its own level, since jinspector keeps the rows for boxes
    // and those for the objects inside them apart.
    hashtab_store(row->objectlevel ? x->objrows : x->boxrows, newname, &row->ob);
    jdataview_redrawrow(x->dv, row);
}

kro_int tool_enabled(t_jinspector *x, t_attreditor *row, int code)
{
    // This test comes before the codes, so a read-only attribute has its whole tool menu disabled,
    // "Revert Value" included.
    t_objectlist *l = row->list;
    if (!objectlist_attr_usercanset(l, row->name))
        return 0;
    switch (code) {
    case 0:
        return attreditor_changed(row);
    case 1:
        return row->hasclassdefault;
    case 2:
        return objectlist_attr_anyfrozen_deviating(l, row->name);
    case 3:
        return objectlist_attr_hasdefault_deviating(l, row->name);
    case 5:
        return x->objtype;
    case 6:
        return objectlist_attr_anyfrozen(l, row->name);
    default:  // the separator
        return 0;
    }
}

void getcellmenu(t_jinspector *x, t_symbol *col, t_attreditor *row, kro_int *count, t_atom *items, char **enabled)
{
    if (!count)
        return;
    // On entry count holds the room in items, on return the number filled in. It is read before
    // being zeroed, so that an early return reports an empty menu.
    kro_int room = *count;
    *count = 0;
    if (!row || !items)
        return;
    if (col == sym("value")) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        objectlist_attr_getenumvals(row->list, row->name, &ac, &av);
        // Never more than the caller's room.
        for (kro_int i = 0; i < ac && i < room && av; i++)
            items[(*count)++] = av[i];
        sysmem_freeptr(av);
    } else if (col == sym("tool")) {
        // One flag per menu entry, cleared, and handed over through enabled rather than freed
        // here. If the allocation fails the items are still filled and enabled gets null. The
        // value column leaves enabled untouched.
        char *en = enabled ? static_cast<char *>(sysmem_newptrclear(7)) : nullptr;
        for (int i = 0; i < 7 && i < room; i++) {
            atom_setsym(&items[(*count)++], sym(k_toolmenu[i]));
            if (en)
                en[i] = char(tool_enabled(x, row, i));
        }
        if (enabled)
            *enabled = en;
    }
}

void getcellfiletypes(t_jinspector *, t_symbol *, t_attreditor *row, kro_int *count, t_fourcc **types, char *alloc)
{
    // The outputs are cleared before the tests, so a row without a file style yields no types and
    // nothing to free.
    if (alloc)
        *alloc = 0;
    if (count)
        *count = 0;
    if (!row || !count || !types || !row->rememberedstyle || row->rememberedstyle == sym(""))
        return;
    t_symbol *style = row->rememberedstyle;
    t_object *first = objectlist_getfirst(row->list);
    if (style == sym("file")) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        // The attribute's own filetypemessage names a method of the object. That method is called
        // to fill count, types and alloc, so each object can decide which files its attribute
        // accepts.
        if (object_attr_attr_getvalueof(first, row->name, sym("filetypemessage"), &ac, &av) == 0 && ac > 0 &&
            av[0].a_type == A_SYM)
            object_method(first, av[0].a_w.w_sym, count, types, alloc);
        sysmem_freeptr(av);
    } else if (style == sym("filefolder")) {
        *types = static_cast<t_fourcc *>(sysmem_newptr(sizeof(t_fourcc)));
        if (*types) {
            (*types)[0] = KRO_FOURCC('f', 'o', 'l', 'd');
            *count = 1;
            // Tells the caller that the list was allocated for it and is its to free.
            if (alloc)
                *alloc = 1;
        }
    } else if (filekind_getfiletypes(style, count, types, alloc) != 0) {
        *count = 0;
    }
}

void setcellunits(t_jinspector *, t_symbol *col, t_attreditor *row, t_symbol *units)
{
    if (row && col == sym("value"))
        objectlist_attr_setunits(row->list, row->name, units);
}

void tool_setvalue(t_jinspector *x, t_symbol *col, t_attreditor *row, kro_int ac, t_atom *av)
{
    if (!row || ac <= 0 || !av)
        return;
    // The atom carries a position in k_toolmenu. The separator and unknown codes return from the
    // switch, so the redraw below is reached only after a tool has been called.
    switch (atom_getlong(av)) {
    case 0:
        jinspector_tool_revert(x, col, row);
        break;
    case 1:
        jinspector_tool_default(x, col, row);
        break;
    case 2:
        jinspector_tool_settofrozenvalue(x, col, row);
        break;
    case 3:
        jinspector_tool_settonamedvalue(x, col, row);
        break;
    case 5:
        jinspector_tool_freeze(x, col, row, 1);
        break;
    case 6:
        jinspector_tool_freeze(x, col, row, 0);
        break;
    default:  // the separator and anything else
        return;
    }
    // The tool was chosen in the tool cell, but what it changes shows in the value cell, so that
    // is the one redrawn.
    jdataview_redrawcell(x->dv, sym("value"), row);
}

void tool_paint(t_jinspector *x, t_object *view, t_symbol *, t_attreditor *row, double *width, double *, kro_int)
{
    t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
    if (!g || !row || !width)
        return;
    double w = *width;
    t_jrgba fill;
    jinspector_tool_fillcolor(x, row, &fill);
    jgraphics_set_source_jrgba(g, &fill);
    jgraphics_set_line_width(g, 3);
    // Both coordinates come from the width; the height is not used. With a width of 20 the circle
    // starts at (4, 4) and is 13 across, and the "@" is placed from (5, 5).
    jgraphics_ellipse(g, w / 2 - 6, w / 2 - 6, 13, 13);
    jgraphics_fill(g);
    // The layout keeps the background it was made with: remade when the fill changes.
    if (x->toollayout && memcmp(&x->toollayoutcolor, &fill, sizeof fill) != 0) {
        jtextlayout_destroy(x->toollayout);
        x->toollayout = nullptr;
    }
    if (!x->toollayout) {
        // One layout serves the buttons of all rows, so it is rebuilt whenever a painted row's
        // fill differs from that of the row painted before it, and reused along a run of equal
        // colours.
        x->toollayout = jtextlayout_withbgcolor(g, &fill);
        x->toollayoutcolor = fill;
        if (t_jfont *font = jfont_create("Arial", 0, 0, 8.5)) {
            jtextlayout_set(x->toollayout, "@", font, w / 2 - 5, w / 2 - 5, 20, 20, 9, 1);
            jfont_destroy(font);
        }
        t_jrgba white{1, 1, 1, 1};
        jtextlayout_settextcolor(x->toollayout, &white);
    }
    if (x->toollayout)
        jtextlayout_draw(x->toollayout, g);
}

// Sets atoms on the row between a begin and an end.
void set_bracketed(t_jinspector *x, t_attreditor *row, kro_int ac, t_atom *av)
{
    // Used by the tools that set a value, so that each choice from the menu is a complete change
    // of its own, with its begin and end.
    jinspector_value_beginchange(x, sym("value"), row);
    set_value(x, row, ac, av);
    jinspector_value_endchange(x, sym("value"), row);
}

}  // namespace

// ==== A value change =========================================================

void jinspector_value_beginchange(t_jinspector *x, t_symbol *, t_attreditor *row)
{
    x->changing = 1;
    // The value is stored at the first change only, so "Revert Value" goes back to the state
    // before all edits of this row, not to the previous one. With several objects there is no
    // single value to return to, and nothing is stored.
    if (row && row->rememberedcount == 0 && objectlist_count(row->list) == 1) {
        objectlist_attr_getvalueof(row->list, row->name, &row->rememberedcount, &row->remembered);
        if (!row->remembered)
            row->rememberedcount = 0;
    }
    t_jpatchercontroller *c = edit_controller(x);
    // With boxtarget the boxes are marked before the transaction opens. Otherwise a transaction is
    // opened only when the first inspectee is a patcher; other objects are changed without one.
    if (x->boxtarget) {
        if (!c)
            return;
        set_editactive(x, 1);
        jpatchercontroller_begintransaction_localized(c, sym("attrchange"));
    } else if (c) {
        jpatchercontroller_begintransaction_localized(c, sym("patcherattrchange"));
    }
}

void jinspector_value_setvalue(t_jinspector *x, t_symbol *, t_attreditor *row, kro_int ac, t_atom *av)
{
    if (row)
        set_value(x, row, ac, av);
}

void jinspector_value_endchange(t_jinspector *x, t_symbol *, t_attreditor *)
{
    // An end without a begin must not close a transaction it never opened. The flag is not a
    // counter, so changes must not be nested.
    if (!x->changing)
        return;
    // The controller is looked up afresh rather than kept from the begin, so the first inspectee
    // and its patcher must stay the same in between for the two calls to match.
    t_jpatchercontroller *c = edit_controller(x);
    if (c)
        jpatchercontroller_endtransaction(c);
    // Undoes the steps of the begin in reverse order: the transaction is closed first, then the
    // marks are cleared.
    if (x->boxtarget && c)
        set_editactive(x, 0);
    x->changing = 0;
}

// ==== Tools ==================================================================

void jinspector_tool_revert(t_jinspector *x, t_symbol *, t_attreditor *row)
{
    // The row's own buffer is passed on. The begin inside set_bracketed leaves it alone because
    // rememberedcount is already above 0, so reverting can be repeated.
    if (row && row->rememberedcount > 0)
        set_bracketed(x, row, row->rememberedcount, row->remembered);
}

void jinspector_tool_default(t_jinspector *x, t_symbol *, t_attreditor *row)
{
    if (!row || !row->hasclassdefault)
        return;
    // The prototype is the class's; its atoms are not copied.
    t_dictionary *proto = dictionary_prototypefromclass(object_class(objectlist_getfirst(row->list)));
    // These atoms stay with the prototype, so unlike the frozen value below they are not freed
    // here.
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (proto && dictionary_getatoms(proto, row->name, &ac, &av) == 0 && ac > 0)
        set_bracketed(x, row, ac, av);
}

void jinspector_tool_settofrozenvalue(t_jinspector *x, t_symbol *, t_attreditor *row)
{
    if (!row)
        return;
    for (kro_int i = 0; i < objectlist_count(row->list); i++) {
        t_object *o = row->list->objects[i];
        // The first frozen object decides for the whole row: if the second of three is frozen at
        // 12 and the third at 14, all three are set to 12. The loop ends there even if that frozen
        // value is empty.
        if (!object_attr_frozen(o, row->name))
            continue;
        kro_int ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof_frozen(o, row->name, 1, &ac, &av);
        if (ac > 0 && av)
            set_bracketed(x, row, ac, av);
        sysmem_freeptr(av);
        return;
    }
}

void jinspector_tool_settonamedvalue(t_jinspector *x, t_symbol *, t_attreditor *row)
{
    if (!row)
        return;
    for (kro_int i = 0; i < objectlist_count(row->list); i++) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        char alloc = 0;
        // Unlike the frozen tool, an object without a usable default is passed over and the next
        // one tried. A buffer the call allocated is freed on both paths, after its last use.
        if (defaults_attr_getvalueof(row->list->objects[i], row->name, &ac, &av, &alloc) != 0 || ac <= 0) {
            if (alloc)
                sysmem_freeptr(av);
            continue;
        }
        set_bracketed(x, row, ac, av);
        if (alloc)
            sysmem_freeptr(av);
        return;
    }
}

void jinspector_tool_freeze(t_jinspector *, t_symbol *, t_attreditor *row, kro_int freeze)
{
    // Freezing is applied to the row's objects directly, without the begin and end that the value
    // tools use.
    if (row)
        objectlist_freeze(row->list, row->name, freeze);
}

void jinspector_tool_fillcolor(t_jinspector *, t_attreditor *row, t_jrgba *c)
{
    t_objectlist *l = row->list;
    // The order matters: a row that has a named default and does not deviate from it is olive even
    // when the user can't set it. After that, settable rows are blue and the rest grey.
    if (objectlist_count(l) > 0 && objectlist_attr_hasdefault(l, row->name) &&
        !objectlist_attr_hasdefault_deviating(l, row->name))
        *c = {147 / 255., 151 / 255., 64 / 255., 1};
    else if (objectlist_attr_usercanset(l, row->name))
        *c = {100 / 255., 150 / 255., 1, 1};
    else
        *c = {150 / 255., 150 / 255., 150 / 255., 1};
}

// ==== Instance attributes ====================================================

t_object *jinspector_newattribute(t_jinspector *x, t_symbol *name, t_symbol *type, kro_int flags, kro_int ac,
                                  t_atom *av)
{
    // The attribute goes to the inspectees, and its row is made visible at level 0, never among
    // the objects inside boxes. The attribute is returned even if no row could be made.
    t_object *attr = objectlist_addattr(x->inspectees, name, type, flags, ac, av);
    if (t_attreditor *row = attreditor_new(x, x->inspectees, name, 1, 0))
        jdataview_addrow(x->dv, row);
    return attr;
}

void jinspector_tool_addinstance(t_jinspector *x)
{
    char name[64];
    // The counter advances with each use: at 3 this gives "untitled_attr_3" and leaves 4. The
    // prefix and the longest 64-bit number take 34 characters, well within the buffer.
    snprintf(name, sizeof name, "untitled_attr_%ld", long(x->untitled++));
    jinspector_newattribute(x, sym(name), sym("atom"), 0, 0, nullptr);
}

void jinspector_tool_removeinstance(t_jinspector *x, t_symbol *, t_attreditor *row)
{
    if (!row || !object_attr_instanceattr(objectlist_getfirst(row->list), row->name))
        return;
    // The deletion needs the row's list and name, so it comes before the row is removed; the row
    // is not used afterwards.
    objectlist_deleteattr(row->list, row->name);
    jinspector_removerow(x, row);
}

void jinspector_editing_initclass(t_class *c)
{
    // The prefixes value, name and tool are the column names. value_setvalue opens no change
    // itself and relies on value_beginchange and value_endchange around it, while the tools that
    // set values bracket themselves.
    class_addmethods_cant(c, {
        {"value_rowcomponent", as_method(value_rowcomponent)},
        {"name_rowcomponent", as_method(name_rowcomponent)},
        {"tool_rowcomponent", as_method(tool_rowcomponent)},
        {"value_beginchange", as_method(jinspector_value_beginchange)},
        {"value_setvalue", as_method(jinspector_value_setvalue)},
        {"value_endchange", as_method(jinspector_value_endchange)},
        {"name_setvalue", as_method(name_setvalue)},
        {"tool_setvalue", as_method(tool_setvalue)},
        {"tool_paint", as_method(tool_paint)},
        {"getcellmenu", as_method(getcellmenu)},
        {"getcellfiletypes", as_method(getcellfiletypes)},
        {"setcellunits", as_method(setcellunits)},
    });
}
