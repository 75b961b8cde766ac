// paramwindow.cpp - the Parameter Objects window: a window object
// ("param_hub_window") that owns a locked patcher holding one table box
// ("param_hub_windata"), a client of the table view with one row per
// parameter record, whose cells show and edit the record.
//
// Invariant: rows are the records themselves; the viewer hears the hub and
// deletes a record's row when the record is freed, so no row outlives its
// record. The viewer detaches from the hub when it is freed. Main thread only.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "inspector/parameter_internal.h"
#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/objnew.h"
#include "kro/atomformat.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jdataview.h"
#include "kro/jpatcher_accessors.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/boxnew.h"
#include "shell/kroviewer.h"
#include "patcher/windowpatcher.h"
#include "kernel/symname.h"

using kro_native::as_method;

namespace {

// Ownership runs downward: this object owns the patcher, and the patcher owns its boxes, the table
// among them. The window attaches to both patcher and table, so window_notify can drop a pointer
// as soon as its target is freed.
struct t_param_hub_window {
    t_object ob;         // object header
    t_object *patcher;   // the window's patcher; owned; null once it is freed
    t_object *view;      // the patcher's first view; not owned
    t_object *viewer;    // the table box; owned by the patcher
};

// Acts as both the box in the patcher and the table's client: the table view sends it the messages
// registered in make_param_viewer_class to fill, describe and edit cells. The hub field is filled
// in by paramwindow_make_window, not by the constructor, since the box is created from text.
struct t_param_hub_windata {
    t_jbox j_box;        // box header
    t_jdataview *dv;     // the table; owned
    double brgba[4];     // row colour 1
    double frgba[4];     // row colour 2
    double rowheight;    // "rowheight"
    t_object *hub;       // the hub it hears; not owned; null once detached
};

t_class *s_window_class = nullptr;
t_class *s_param_viewer_class = nullptr;
// Read as x, y, width, height: the last two also size the table box. remember_rect overwrites it
// when a window's patcher is freed, so it lasts for the process only.
double s_param_rect[4] = {100, 100, 700, 300};  // remembered for the next window

// A row handle is the record pointer itself, so this is a plain cast and a null row gives a null
// record.
t_param_object *rec(void *row) { return static_cast<t_param_object *>(row); }

// Writes atoms as text into the caller's text, never past the smaller of
// its size and 256 bytes.
void write_atoms(char *text, kro_int size, kro_int ac, const t_atom *av)
{
    // A size of 1000 is cut to 256, a size of 40 stays 40, and zero or less writes nothing at all.
    kro_int room = size < 256 ? size : 256;
    if (!text || room <= 0)
        return;
    // Terminates the text first, so that a cell without a value shows as empty instead of keeping
    // old bytes.
    text[0] = 0;
    if (ac <= 0 || !av)
        return;
    // The address of the caller's buffer and its length go in together, so the text lands in that
    // buffer.
    char *out = text;
    atom_gettext(ac, av, &room, &out, 0);
}

void write_text(char *text, kro_int size, const char *s)
{
    kro_int room = size < 256 ? size : 256;
    if (text && room > 0)
        snprintf(text, size_t(room), "%s", s);
}

// The range as atoms (two floats, two integers, the enum items); the count.
kro_int range_atoms(t_param_object *p, t_atom *out, kro_int room)
{
    // The two numeric types need space for both ends. An enum is exempt because its list can be
    // cut to any length.
    if (room < 2 && p->type != PARAM_TYPE_ENUM)
        return 0;
    switch (p->type) {
    case PARAM_TYPE_FLOAT:
        atom_setfloat(out, p->mmin);
        atom_setfloat(out + 1, p->mmax);
        return 2;
    case PARAM_TYPE_INT:
        // The ends are kept as floating-point fields, and the cast drops any fraction: 7.9 is
        // shown as 7.
        atom_setlong(out, kro_int(p->mmin));
        atom_setlong(out + 1, kro_int(p->mmax));
        return 2;
    case PARAM_TYPE_ENUM: {
        // Never writes more than the caller's array holds: 10 items with room for 4 give the first
        // 4 and a count of 4.
        kro_int n = p->enumcount < room ? p->enumcount : room;
        for (kro_int i = 0; i < n; i++)
            out[i] = p->enumitems[i];
        return n;
    }
    default:
        return 0;
    }
}

//==============================================================================
// The viewer's client answers.

void windata_getcelltext(t_param_hub_windata *, t_symbol *col, void *row, char *text, kro_int size)
{
    // Three columns are worked out here, because the stored scale mode and type are numbers to be
    // shown as names, and the range is put together from several fields. The other columns use the
    // column name directly as the record's attribute name.
    t_param_object *p = rec(row);
    if (!p || !text || size <= 0)
        return;
    // Symbols are unique per spelling, so comparing pointers is enough to compare names.
    if (col == sym("parameter_scalemode")) {
        write_text(text, size, param_scalemode_name(p->scalemode)->s_name);
    } else if (col == sym("parameter_type")) {
        write_text(text, size, param_type_name(p->type)->s_name);
    } else if (col == sym("parameter_range")) {
        // Sized for the longest enum, so range_atoms never has to shorten the list here;
        // write_atoms may still shorten the text.
        t_atom atoms[PARAM_MAXENUM];
        write_atoms(text, size, range_atoms(p, atoms, PARAM_MAXENUM), atoms);
    } else {
        kro_int ac = 0;
        t_atom *av = nullptr;
        // With a zero count and null pointer passed in, the getter allocates the atoms, and this
        // function has to release them.
        object_attr_getvalueof(p, col, &ac, &av);
        write_atoms(text, size, ac, av);
        if (av)
            sysmem_freeptr(av);
    }
}

// Gives the same content as windata_getcelltext, but as atoms, so numbers stay numbers.
void windata_getcellvalue(t_param_hub_windata *, t_symbol *col, void *row, kro_int *count, t_atom *values)
{
    t_param_object *p = rec(row);
    if (!p || !count || !values)
        return;
    // On entry count is the capacity of values; where a value is written it becomes the number of
    // atoms written. The capacity has to be saved before it is overwritten.
    kro_int room = *count;
    if (col == sym("parameter_scalemode") || col == sym("parameter_type")) {
        if (room < 1)
            return;
        atom_setsym(values, col == sym("parameter_type") ? param_type_name(p->type) : param_scalemode_name(p->scalemode));
        *count = 1;
    } else if (col == sym("parameter_range")) {
        *count = range_atoms(p, values, room);
    } else {
        kro_int ac = 0;
        t_atom *av = nullptr;
        object_attr_getvalueof(p, col, &ac, &av);
        if (ac > 0 && av) {
            *count = ac < room ? ac : room;
            // Copies only what fits: a value of 12 atoms with room for 8 gives the first 8.
            memcpy(values, av, size_t(*count) * sizeof(t_atom));
        }
        if (av)
            sysmem_freeptr(av);
    }
}

void windata_getcellmenu(t_param_hub_windata *, t_symbol *col, void *, kro_int *count, t_atom *items, char **)
{
    if (!count || !items)
        return;
    // As in windata_getcellvalue, count brings the capacity in and takes the number of items out.
    // Zeroing it first means that columns without a menu answer with no items.
    kro_int room = *count;
    *count = 0;
    bool type = col == sym("parameter_type");
    if (!type && col != sym("parameter_scalemode"))
        return;
    // Items are listed in the order of their stored numbers, 0 to 2, the same numbers that
    // index_of_name finds again when a choice comes back as a name.
    for (kro_int i = 0; i < 3 && (room <= 0 || i < room); i++)
        atom_setsym(&items[(*count)++], type ? param_type_name(i) : param_scalemode_name(i));
}

t_object *windata_getrowobject(t_param_hub_windata *, void *row) { return static_cast<t_object *>(row); }

// Row components: the kind for each column's short name.
void component(kro_int kind, kro_int *type, kro_int *options)
{
    // Either output may be null; the one that is present is still filled.
    if (type)
        *type = kind;
    if (options)
        *options = 0;
}
// Stamps out one small method per column, because each column asks for its component through a
// message of its own, built from the short name in paramwindow_make_dataview.
#define ROWCOMP(name, kind)                                                                                  \
    void windata_##name##_rowcomponent(t_param_hub_windata *, t_symbol *, void *, kro_int *t, kro_int *o)     \
    {                                                                                                        \
        component(kind, t, o);                                                                               \
    }
// The kind has to suit the column's setvalue method: a menu sends back a name that is turned into
// an index, a checkbox a number, and a text editor whatever was typed.
ROWCOMP(order, JCOLUMN_COMPONENT_TEXTEDITOR)
ROWCOMP(longname, JCOLUMN_COMPONENT_TEXTEDITOR)
ROWCOMP(shortname, JCOLUMN_COMPONENT_TEXTEDITOR)
ROWCOMP(type, JCOLUMN_COMPONENT_MENU)
ROWCOMP(range, JCOLUMN_COMPONENT_TEXTEDITOR)
ROWCOMP(mval, JCOLUMN_COMPONENT_TEXTEDITOR)
ROWCOMP(lval, JCOLUMN_COMPONENT_TEXTEDITOR)
ROWCOMP(initial_enable, JCOLUMN_COMPONENT_CHECKBOX)
ROWCOMP(initial, JCOLUMN_COMPONENT_TEXTEDITOR)
ROWCOMP(scalemode, JCOLUMN_COMPONENT_MENU)
ROWCOMP(scaleval, JCOLUMN_COMPONENT_TEXTEDITOR)
ROWCOMP(steps, JCOLUMN_COMPONENT_TEXTEDITOR)
ROWCOMP(speedlim, JCOLUMN_COMPONENT_TEXTEDITOR)
ROWCOMP(units, JCOLUMN_COMPONENT_TEXTEDITOR)
ROWCOMP(info, JCOLUMN_COMPONENT_TEXTEDITOR)
#undef ROWCOMP

// The first atom of an edit as a number or symbol; a missing atom is 0 or empty.
kro_int edit_long(kro_int ac, t_atom *av) { return ac > 0 && av ? atom_getlong(av) : 0; }
double edit_float(kro_int ac, t_atom *av) { return ac > 0 && av ? atom_getfloat(av) : 0; }
t_symbol *edit_sym(kro_int ac, t_atom *av) { return ac > 0 && av ? atom_getsym(av) : sym(""); }

// These three write through the record's named attributes and not its fields, so whatever setter
// an attribute has also runs for an edit made in the table.
void set_long(t_param_object *p, const char *name, kro_int v) { object_attr_setlong(p, sym(name), v); }
void set_float(t_param_object *p, const char *name, double v)
{
    t_atom a;
    atom_setfloat(&a, v);
    object_attr_setvalueof(p, sym(name), 1, &a);
}
void set_symbol(t_param_object *p, const char *name, t_symbol *s) { object_attr_setsym(p, sym(name), s); }

// Turns a menu name back into its stored number. Index 0 is not tested, since it is also the
// answer for an unknown or empty name: the name at index 2 gives 2, a misspelt one gives 0.
kro_int index_of_name(t_symbol *s, t_symbol *(*name)(kro_int))
{
    for (kro_int i = 1; i < 3; i++)
        if (s == name(i))
            return i;
    return 0;
}

// Each line below defines one column's edit handler; row is the record, and ac and av hold the new
// cell content.
#define SETVALUE(name) void windata_##name##_setvalue(t_param_hub_windata *, t_symbol *, void *row, kro_int ac, t_atom *av)
SETVALUE(order) { set_long(rec(row), "parameter_order", edit_long(ac, av)); }
SETVALUE(longname) { set_symbol(rec(row), "parameter_longname", edit_sym(ac, av)); }
SETVALUE(shortname) { set_symbol(rec(row), "parameter_shortname", edit_sym(ac, av)); }
SETVALUE(type) { set_long(rec(row), "parameter_type", index_of_name(edit_sym(ac, av), param_type_name)); }
// Passes the atoms on whole, without reducing them to the first one as most of the other handlers
// do.
SETVALUE(mval) { object_attr_setvalueof(rec(row), sym("parameter_mval"), ac, av); }
SETVALUE(lval) { set_float(rec(row), "parameter_lval", edit_float(ac, av)); }
SETVALUE(initial_enable) { set_long(rec(row), "parameter_initial_enable", edit_long(ac, av)); }
SETVALUE(initial) { set_float(rec(row), "parameter_initial", edit_float(ac, av)); }
SETVALUE(scalemode)
{
    set_long(rec(row), "parameter_scalemode", index_of_name(edit_sym(ac, av), param_scalemode_name));
}
SETVALUE(scaleval) { set_float(rec(row), "parameter_scaleval", edit_float(ac, av)); }
SETVALUE(steps) { set_long(rec(row), "parameter_steps", edit_long(ac, av)); }
SETVALUE(speedlim) { set_long(rec(row), "parameter_speedlim", edit_long(ac, av)); }
SETVALUE(units) { set_symbol(rec(row), "parameter_units", edit_sym(ac, av)); }
SETVALUE(info) { set_symbol(rec(row), "parameter_info", edit_sym(ac, av)); }
SETVALUE(range)
{
    t_param_object *p = rec(row);
    // A range needs at least two atoms, for an enum as well; a shorter edit leaves the record as
    // it was.
    if (!p || ac < 2 || !av)
        return;
    // For an enum the typed atoms are the new item list, so they replace the items and no minimum
    // or maximum is set.
    if (p->type == PARAM_TYPE_ENUM) {
        object_attr_setvalueof(p, sym("parameter_enum"), ac, av);
        return;
    }
    // Integers are read as integers, while the other types are rounded to single precision before
    // being compared and stored.
    double a = p->type == PARAM_TYPE_INT ? atom_getlong(av) : float(atom_getfloat(av));
    double b = p->type == PARAM_TYPE_INT ? atom_getlong(av + 1) : float(atom_getfloat(av + 1));
    if (p->type != PARAM_TYPE_FLOAT && p->type != PARAM_TYPE_INT)
        return;
    // The ends may be typed in either order: "10 2" on an integer parameter gives a minimum of 2
    // and a maximum of 10.
    set_float(p, "parameter_mmin", a < b ? a : b);
    set_float(p, "parameter_mmax", a < b ? b : a);
}
#undef SETVALUE

// Keeps the rows in step with the hub. For "param_add" and "param_remove" data is the record
// itself, and so the row handle; for "param_modify" it is a description of the change.
kro_int windata_notify(t_param_hub_windata *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (msg == sym("param_modify") && data) {
        auto *m = static_cast<t_param_modify *>(data);
        // This name has no column of its own. It switches the whole row instead: a record marked
        // bogus is disabled, and enabled again once the mark is cleared. Other names redraw a
        // single cell, which works because columns are named after attributes.
        if (m->name == sym("parameter_bogus"))
            jdataview_enablerow(x->dv, m->record, m->record->bogus ? 0 : 1);
        else if (m->name)
            jdataview_redrawcell(x->dv, m->name, m->record);
    } else if (msg == sym("param_remove") && data) {
        // The record pointer serves only as the key of the row to delete, so the row must go while
        // that pointer still identifies it.
        jdataview_deleterow(x->dv, data);
    } else if (msg == sym("param_add") && data) {
        jdataview_addrow(x->dv, data);
    } else if (msg == sym("free") && sender) {
        // Detaches from whatever is being freed. If that is the hub, the pointer is cleared too,
        // so windata_free will not detach from a dead object later.
        object_detach_byptr(x, sender);
        if (sender == x->hub)
            x->hub = nullptr;
    }
    return 0;
}

kro_int windata_containersizechange(t_param_hub_windata *x, double *w, double *h, double *nw, double *nh)
{
    // Null width or height pointers are read as 0, and the table view works out the new size.
    return jdataview_containersizechange(reinterpret_cast<t_object *>(x), w ? *w : 0, h ? *h : 0, nw, nh, 1, 1);
}

// The table keeps its own state for each patcher view, so it has to be told when a view appears
// and when it goes.
void windata_newpatcherview(t_param_hub_windata *x, t_object *view) { jdataview_patchervis(x->dv, view); }
void windata_freepatcherview(t_param_hub_windata *x, t_object *view) { jdataview_patcherinvis(x->dv, view); }

// name is both the column's key in the table and the record attribute behind it, except for
// "parameter_range", which is composed. shortname is the prefix of the column's message names.
struct Column {
    const char *name, *label;
    kro_int width;  // 0: the table view's default
    bool sortable;
    const char *shortname;
};
// Columns are added in this order. A short name here must match one in the M list of
// make_param_viewer_class for the column's messages to reach a method.
const Column k_columns[] = {
    {"parameter_order", "Order", 0, true, "order"},
    {"parameter_longname", "Name", 120, true, "longname"},
    {"parameter_shortname", "Short Name", 50, true, "shortname"},
    {"parameter_type", "Type", 50, true, "type"},
    {"parameter_range", "Range", 60, true, "range"},
    {"parameter_mval", "Value", 0, true, "mval"},
    {"parameter_lmin", "LiMin.", 40, false, "lmin"},
    {"parameter_lmax", "LiMax.", 40, false, "lmax"},
    {"parameter_lval", "LiValue", 0, true, "lval"},
    {"parameter_initial_enable", "", 20, true, "initial_enable"},
    {"parameter_initial", "Initial Val.", 0, true, "initial"},
    {"parameter_scalemode", "Scaling", 0, true, "scalemode"},
    {"parameter_scaleval", "Exponent", 0, true, "scaleval"},
    {"parameter_steps", "Steps", 0, true, "steps"},
    {"parameter_speedlim", "Speedlim", 0, true, "speedlim"},
    {"parameter_units", "Units", 0, true, "units"},
    {"parameter_info", "Info", 0, true, "info"},
};

// Runs once, from windata_new, after the attributes have been read, because colours and row height
// are copied into the table here.
void paramwindow_make_dataview(t_param_hub_windata *x)
{
    t_jdataview *dv = jdataview_new();
    x->dv = dv;
    if (!dv)
        return;
    // From here on the table view sends its cell messages to this box.
    jdataview_setclient(dv, reinterpret_cast<t_object *>(x));
    jdataview_setautosizeright(dv, 1);
    jdataview_setautosizebottom(dv, 1);
    t_jrgba c1{x->brgba[0], x->brgba[1], x->brgba[2], x->brgba[3]}, c2{x->frgba[0], x->frgba[1], x->frgba[2], x->frgba[3]};
    jdataview_setrowcolor1(dv, &c1);
    jdataview_setrowcolor2(dv, &c2);
    // Alpha 0 makes the selection colour fully transparent, so a selected row keeps its normal
    // colours.
    t_jrgba none{0, 0, 0, 0};
    jdataview_setselectcolor(dv, &none);
    jdataview_setheight(dv, kro_int(x->rowheight));
    jdataview_setcolumnheadercluemsg(dv, sym("columnclue"));
    char msg[64];
    for (const Column &c : k_columns) {
        t_jcolumn *col = jdataview_addcolumn(dv, sym(c.name), nullptr, 1);
        if (!col)
            continue;
        jcolumn_setlabel(col, sym(c.label));
        if (c.width)
            jcolumn_setwidth(col, c.width);
        // Equal minimum and maximum pin the checkbox column to 20, so it cannot be resized.
        if (!strcmp(c.shortname, "initial_enable")) {
            jcolumn_setminwidth(col, 20);
            jcolumn_setmaxwidth(col, 20);
        }
        if (!strcmp(c.shortname, "info"))
            jcolumn_setmaxwidth(col, -1);
        jcolumn_setsortable(col, c.sortable);
        // For the short name "order" this makes "order_rowcomponent", and below "order_setvalue".
        // The buffer can be reused because sym turns the text into a symbol before the next write.
        snprintf(msg, sizeof msg, "%s_rowcomponent", c.shortname);
        jcolumn_setrowcomponentmsg(col, sym(msg));
        snprintf(msg, sizeof msg, "%s_setvalue", c.shortname);
        jcolumn_setvaluemsg(col, sym(msg), nullptr, nullptr);
    }
    jdataview_setautosizerightcolumn(dv, 1);
}

void *windata_new(t_symbol *, kro_int argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = static_cast<t_param_hub_windata *>(box_newinstance(s_param_viewer_class, 71, argc, argv, &d));
    if (!x)
        return nullptr;
    // The defaults come before attr_dictionary_process, so that values saved or typed for the box
    // win over them. Moved after it, they would wipe those values out.
    box_setrgba(x->brgba, 1, 1, 1, 1);
    box_setrgba(x->frgba, 0.95, 0.95, 0.95, 1);
    x->rowheight = 18;
    attr_dictionary_process(x, d);
    paramwindow_make_dataview(x);
    // Comes last, once the table exists and the box can answer messages about it.
    jbox_ready(&x->j_box);
    return x;
}

// Leaves the hub first so that no more row messages arrive, then frees the table while its client
// is still whole, and the box part last.
void windata_free(t_param_hub_windata *x)
{
    if (x->hub)
        object_detach_byptr(x, x->hub);
    x->hub = nullptr;
    if (x->dv)
        object_free(x->dv);
    x->dv = nullptr;
    jbox_free(&x->j_box);
}

void make_param_viewer_class()
{
    t_class *c = class_new("param_hub_windata", as_method(windata_new), as_method(windata_free),
                           sizeof(t_param_hub_windata), nullptr, A_GIMME, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_CLASS_COLOR);
    const t_listbox_colour colours[] = {{"brgba", offsetof(t_param_hub_windata, brgba), "1. 1. 1. 1."},
                                        {"frgba", offsetof(t_param_hub_windata, frgba), "0.95 0.95 0.95 1."}};
    kroviewer_addcolours(c, colours, std::size(colours), nullptr, true);
    kroviewer_addtableattrs(c, offsetof(t_param_hub_windata, rowheight), "18", offsetof(t_param_hub_windata, dv),
                            ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERSET);
    // Each M entry yields two methods, for example "order_rowcomponent" and "order_setvalue";
    // these spellings must equal the ones built in paramwindow_make_dataview.
    const struct {
        const char *name;
        method fn;
    } methods[] = {
        {"getcelltext", as_method(windata_getcelltext)},
        {"getcellvalue", as_method(windata_getcellvalue)},
        {"getcellmenu", as_method(windata_getcellmenu)},
        {"getrowobject", as_method(windata_getrowobject)},
#define M(n) {#n "_rowcomponent", as_method(windata_##n##_rowcomponent)}, {#n "_setvalue", as_method(windata_##n##_setvalue)}
        M(order), M(longname), M(shortname), M(type), M(range), M(mval), M(lval), M(initial_enable),
        M(initial), M(scalemode), M(scaleval), M(steps), M(speedlim), M(units), M(info),
#undef M
        {"newpatcherview", as_method(windata_newpatcherview)},
        {"freepatcherview", as_method(windata_freepatcherview)},
        {"containersizechange", as_method(windata_containersizechange)},
        {"notify", as_method(windata_notify)},
    };
    // A_CANT marks them as called from code with their own C signatures, so they cannot be sent as
    // patcher messages.
    for (const auto &m : methods)
        class_addmethod(c, m.fn, m.name, A_CANT, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 200. 200.");
    class_register(sym("box"), c);
    s_param_viewer_class = c;
}

//==============================================================================
// The window object.

void remember_rect(t_param_hub_window *x)
{
    // The place is read from the live view, so this has to run before the patcher pointer is
    // cleared.
    t_object *view = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr;
    kro_int count = 0;
    t_atom *rect = nullptr;
    // The remembered rectangle changes only if four values came back; otherwise the previous one
    // stays in use.
    if (view && object_attr_getvalueof(view, sym("rect"), &count, &rect) == 0 && count >= 4 && rect)
        for (int i = 0; i < 4; i++)
            s_param_rect[i] = atom_getfloat(rect + i);
    if (rect)
        sysmem_freeptr(rect);
}

void paramwindow_make_window(t_param_hub_window *x, t_param_hub *hub)
{
    char text[512];
    // With the initial rectangle the text begins "@defrect 100.000000 100.000000 700.000000
    // 300.000000". The title carries its own quotes so that its two words stay one value.
    snprintf(text, sizeof text,
             "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarid \"\"",
             s_param_rect[0], s_param_rect[1], s_param_rect[2], s_param_rect[3], "\"Parameter Objects\"", 1.0, 1.0, 1.0, 1.0);
    x->patcher = windowpatcher_newfromtext(text);
    if (!x->patcher)
        return;
    object_attach_byptr_register(x, x->patcher, sym("nobox"));
    // The box starts at 0, 0 with the window's width and height, 700 by 300 at first, so that the
    // table fills the window.
    x->viewer = newobject_sprintf(x->patcher,
                                  "@kroclass param_hub_windata @patching_rect %.6f %.6f %.6f %.6f @fontname Arial "
                                  "\t\t\t\t\t\t\t\t\t  @fontsize 12. @rowheight 18.",
                                  0.0, 0.0, s_param_rect[2], s_param_rect[3]);
    if (x->viewer)
        object_attach_byptr_register(x, x->viewer, sym("nobox"));
    // Showing the patcher is what gives it a view, so the view is fetched only afterwards.
    object_method(x->patcher, sym("vis"));
    if ((x->view = jpatcher_get_firstview(x->patcher)))
        object_attr_setobj(x->view, sym("owner"), &x->ob);
    if (x->viewer && hub) {
        // It is the table box, not the window, that listens to the hub. The pointer is kept so
        // windata_free can detach again.
        object_attach_byptr_register(x->viewer, hub, sym("nobox"));
        reinterpret_cast<t_param_hub_windata *>(x->viewer)->hub = &hub->ob;
    }
}

void *window_new(t_param_hub *hub)
{
    // If the patcher cannot be made, the window object is still returned, with a null patcher that
    // the other methods test for.
    auto *x = static_cast<t_param_hub_window *>(object_alloc(s_window_class));
    if (x)
        paramwindow_make_window(x, hub);
    return x;
}

void window_free(t_param_hub_window *x)
{
    if (x->viewer)
        object_detach_byptr(x, x->viewer);
    x->viewer = nullptr;
    if (t_object *p = x->patcher) {
        // Detaching before the free keeps the patcher's "free" message from coming back to
        // window_notify, which would free this window a second time. Freeing the patcher also
        // frees the table box it owns.
        object_detach_byptr(x, p);
        x->patcher = nullptr;
        object_free(p);
    }
}

// Covers the case where the patcher goes first, for example when the user closes the window: the
// window object then frees itself.
kro_int window_notify(t_param_hub_window *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    if (msg != _common_symbols->s_free)
        return 0;
    if (sender && sender == x->patcher) {
        remember_rect(x);
        object_detach_byptr(x, x->patcher);
        // Cleared before object_free, so that window_free finds nothing left to detach or free.
        // After that call x is gone and must not be touched.
        x->patcher = nullptr;
        x->viewer = nullptr;
        object_free(x);
    } else if (sender && sender == x->viewer) {
        object_detach_byptr(x, x->viewer);
        x->viewer = nullptr;
    }
    return 0;
}

t_object *window_getviewer(t_param_hub_window *x) { return x->viewer; }

// Reports each command as handled and lets object_commandenabled decide whether it is enabled.
kro_int window_updatecommand(t_param_hub_window *x, t_symbol *command, kro_int *handled)
{
    if (handled)
        *handled = 1;
    return object_commandenabled(x, command);
}

}  // namespace

void param_hub_window_initclass(void)
{
    // Makes repeated calls harmless; the class pointer is set only at the end, once registration
    // is done.
    if (s_window_class)
        return;
    // The table class must exist before a window is made, because paramwindow_make_window creates
    // its box by class name.
    make_param_viewer_class();
    t_class *c = class_new("param_hub_window", as_method(window_new), as_method(window_free),
                           sizeof(t_param_hub_window), nullptr, A_CANT, 0);
    class_addmethod(c, as_method(window_notify), "notify", A_CANT, 0);
    class_addmethod(c, as_method(window_getviewer), "getviewer", A_CANT, 0);
    class_addmethod(c, as_method(window_updatecommand), "updatecommand", A_CANT, 0);
    class_register(sym("nobox"), c);
    s_window_class = c;
}

t_object *param_hub_window_new(t_param_hub *hub)
{
    return static_cast<t_object *>(object_new(sym("nobox"), sym("param_hub_window"), hub));
}

// Fills a window with records that already exist; later ones arrive through "param_add". The array
// is only a list of row handles, and the records stay owned elsewhere.
void param_hub_window_addsomerows(t_object *window, kro_int count, t_param_object **records)
{
    if (!window || count == 0 || !records)
        return;
    // The table is reached by message, since callers hold the window as a plain object. The answer
    // is null once the table box has been freed, and then nothing is added.
    auto *viewer = reinterpret_cast<t_param_hub_windata *>(object_method(window, sym("getviewer")));
    if (viewer && viewer->dv)
        jdataview_addrows(viewer->dv, count, reinterpret_cast<void **>(records));
}
