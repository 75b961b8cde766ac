// jinspector.cpp - the table box "inspector": a table view of which the box is
// the client, one row per attribute of the inspected objects (box-level rows
// over the inspectees, object-level rows over the objects inside them), rows
// by category, the category colours, the cell texts, colours and hints, and
// how rows follow changes of the inspected objects. Editing is in
// jinspectoredit.cpp.
//
// Invariant: each row is in exactly one row table for its whole life and in
// the table view only while it is visible for the chosen category. Main
// thread only.
#include <cstring>
#include <string>
#include <vector>

#include "inspector/jinspector_internal.h"
#include "inspector/inspectorwindow.h"
#include "kro/symbol.h"
#include "kro/attrargs.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/dictionary.h"
#include "kro/jclue.h"
#include "kro/jpatcher_accessors.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "obex/classtables.h"
#include "patcher/boxnew.h"
#include "kernel/symname.h"
#include "patcher/jbox_internal.h"
#include "obex/attr_internal.h"
#include "reference/fontpanel_internal.h"

using kro_native::as_method;

// Background of alternate rows when category colours are on but the row has no category; the
// ordinary rows in that case are white.
const double s_inspectorcontroller_stripe[4] = {.94, .94, .94, 1};

namespace {

t_class *s_jinspector_class = nullptr;

// Fixed places in the colour tables for these five names, so they keep their colour whatever other
// categories are present. jinspector_hashcatsyms numbers the remaining names from 6.
const struct {
    const char *name;
    kro_int index;
} k_standard_categories[] = {{"Appearance", 0}, {"Font", 1}, {"Behavior", 2}, {"Color", 3}, {"Hint", 4}};

// Light (ordinary rows) and dark (alternate rows, tabs) colours by index.
const double k_light[17][3] = {
    {226 / 255., 236 / 255., 252 / 255.}, {240 / 255., 250 / 255., 210 / 255.}, {239 / 255., 227 / 255., 241 / 255.},
    {219 / 255., 247 / 255., 188 / 255.}, {255 / 255., 240 / 255., 190 / 255.}, {212 / 255., 244 / 255., 245 / 255.},
    {253 / 255., 251 / 255., 198 / 255.}, {254 / 255., 217 / 255., 209 / 255.}, {238 / 255., 229 / 255., 227 / 255.},
    {231 / 255., 228 / 255., 253 / 255.}, {246 / 255., 233 / 255., 210 / 255.}, {.86, .98, .77},
    {.95, .86, .70},                      {.91, .93, .99},                      {1, .90, .87},
    {.70, .94, .86},                      {.84, .96, .84}};
// Must keep the same length and order as k_light, since one index selects the matching pair of
// colours.
const double k_dark[17][3] = {
    {217 / 255., 232 / 255., 247 / 255.}, {230 / 255., 240 / 255., 200 / 255.}, {239 / 255., 218 / 255., 240 / 255.},
    {205 / 255., 245 / 255., 170 / 255.}, {253 / 255., 230 / 255., 170 / 255.}, {199 / 255., 237 / 255., 238 / 255.},
    {246 / 255., 243 / 255., 165 / 255.}, {255 / 255., 202 / 255., 191 / 255.}, {224 / 255., 212 / 255., 209 / 255.},
    {226 / 255., 222 / 255., 254 / 255.}, {238 / 255., 220 / 255., 188 / 255.}, {.78, .91, .61},
    {.92, .80, .62},                      {.83, .88, .90},                      {.99, .85, .75},
    {.55, .95, .83},                      {.80, 1, .79}};

// Asks the first object of the row's list and lets it speak for the others. The result is null
// when the list is empty or the attribute has no category stored as a symbol.
t_symbol *jinspector_category_of(t_attreditor *row)
{
    kro_int ac = 0;
    t_atom *av = nullptr;
    t_symbol *c = nullptr;
    t_object *o = objectlist_getfirst(row->list);
    if (o && object_attr_attr_getvalueof(o, row->name, sym("category"), &ac, &av) == 0 && ac > 0 &&
        av[0].a_type == A_SYM)
        c = av[0].a_w.w_sym;
    // The value array was allocated by the query and belongs to this function; the symbol taken
    // from it is not part of that memory.
    sysmem_freeptr(av);
    return c;
}

// Every row of a table, in key order.
std::vector<t_attreditor *> rows_of(t_hashtab *table)
{
    std::vector<t_attreditor *> out;
    kro_int n = 0;
    // The key array is allocated by hashtab_getkeys and released below. The rows themselves stay
    // owned elsewhere; the vector holds borrowed pointers that go stale once a row is freed.
    t_symbol **keys = nullptr;
    if (!table || hashtab_getkeys(table, &n, &keys) != 0)
        return out;
    for (kro_int i = 0; i < n; i++) {
        t_object *v = nullptr;
        if (hashtab_lookup(table, keys[i], &v) == 0 && v)
            out.push_back(reinterpret_cast<t_attreditor *>(v));
    }
    sysmem_freeptr(keys);
    return out;
}

// Both tables merged in row order (insertion, as the row comparison asks).
std::vector<t_attreditor *> rows_sorted(t_jinspector *x)
{
    std::vector<t_attreditor *> all = rows_of(x->boxrows), objs = rows_of(x->objrows), placed;
    all.insert(all.end(), objs.begin(), objs.end());
    for (t_attreditor *r : all) {
        // The row goes before the first placed row that attreditor_sort doesn't put ahead of it,
        // and to the end when there is none. The number of comparisons grows with the square of
        // the row count in the worst case.
        size_t at = placed.size();
        for (size_t k = 0; k < placed.size(); k++)
            if (!attreditor_sort(placed[k], r)) {
                at = k;
                break;
            }
        placed.insert(placed.begin() + long(at), r);
    }
    return placed;
}

// len counts the terminating zero: with len 4, "value" becomes "val". The guard is needed because
// a len of 0 would wrap to a huge number in the subtraction below and defeat the limit.
void copy_cut(const std::string &s, char *buf, kro_int len)
{
    if (!buf || len <= 0)
        return;
    size_t n = std::min(s.size(), size_t(len) - 1);
    memcpy(buf, s.data(), n);
    buf[n] = 0;
}

std::string value_text(t_attreditor *row, bool frozen)
{
    kro_int len = 0;
    char *text = nullptr;
    if (frozen)
        objectlist_attr_gettext_frozen(row->list, row->name, &len, &text);
    else
        objectlist_attr_gettext(row->list, row->name, &len, &text);
    // Copied into a string before the buffer is released, so callers have no memory to free. A
    // positive length is the sign that a buffer was handed over.
    std::string s = text ? text : "";
    if (len > 0)
        sysmem_freeptr(text);
    return s;
}

// Adds the frozen value in braces when at least one object has the attribute frozen: a label
// "Size" with frozen text 12 reads "Size {12}".
std::string name_text(t_attreditor *row)
{
    std::string label = objectlist_attr_getlabel(row->list, row->name)->s_name;
    if (!objectlist_attr_anyfrozen(row->list, row->name))
        return label;
    t_object *first = objectlist_getfirst(row->list);
    // The text is fetched only when the first object is itself frozen. If just a later one is, the
    // braces stay empty, as in "Size {}", and still mark the row.
    std::string frozen = object_attr_frozen(first, row->name) ? value_text(row, true) : "";
    return label + " {" + frozen + "}";
}

// ==== Client messages ========================================================

kro_int m_getcelltextlength(t_jinspector *, t_symbol *col, t_attreditor *row, kro_int *length)
{
    if (!length || !row)
        return 0;
    // Lengths include the terminating zero, to match the len that copy_cut expects: a text of five
    // characters reports 6. For other columns the caller's length is left as it was.
    if (col == sym("name"))
        *length = kro_int(name_text(row).size()) + 1;
    else if (col == sym("value"))
        *length = kro_int(value_text(row, false).size()) + 1;
    else if (col == sym("attrname"))
        *length = kro_int(strlen(row->name->s_name)) + 1;
    return 0;
}

// Builds the text again in the same way as the length query, so both agree as long as the
// attribute doesn't change in between. Other columns get an empty string.
void m_getcelltext(t_jinspector *, t_symbol *col, t_attreditor *row, char *buf, kro_int len)
{
    if (!row || !buf || len <= 0)
        return;
    if (col == sym("name"))
        copy_cut(name_text(row), buf, len);
    else if (col == sym("value"))
        copy_cut(value_text(row, false), buf, len);
    else if (col == sym("attrname"))
        copy_cut(row->name->s_name, buf, len);
    else
        buf[0] = 0;
}

void m_getcellunits(t_jinspector *, t_symbol *col, t_attreditor *row, char *buf, kro_int len)
{
    // Emptied before the column test, so columns without units return an empty string and not old
    // buffer contents.
    if (buf && len > 0)
        buf[0] = 0;
    if (row && col == sym("value"))
        objectlist_attr_getunits(row->list, row->name, buf, len);
}

void m_getcellunitsyms(t_jinspector *, t_symbol *col, t_attreditor *row, kro_int *count, t_symbol ***units)
{
    // Zeroed first for the same reason: outside the "value" column the caller sees no units, and
    // the units pointer is not set.
    if (count)
        *count = 0;
    if (row && col == sym("value"))
        objectlist_attr_getunitsyms(row->list, row->name, count, units);
}

void m_getcellvalue(t_jinspector *, t_symbol *col, t_attreditor *row, kro_int *count, t_atom *out)
{
    if (!count)
        return;
    // count carries the room on the way in and the number of atoms on the way out, so the room has
    // to be saved before the zero is written. Early returns below then report no value.
    kro_int room = *count;
    *count = 0;
    if (!row || !out || room <= 0)
        return;
    if (col == sym("name")) {
        atom_setsym(out, objectlist_attr_getlabel(row->list, row->name));
        *count = 1;
    } else if (col == sym("attrname")) {
        atom_setsym(out, row->name);
        *count = 1;
    } else if (col == sym("value")) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        objectlist_attr_getvalueof(row->list, row->name, &ac, &av);
        // Copies as many atoms as fit: a colour of four atoms asked for with room for two returns
        // the first two. The atoms are copied, so the fetched array can be freed afterwards.
        for (kro_int i = 0; i < ac && i < room && av; i++)
            out[(*count)++] = av[i];
        sysmem_freeptr(av);
    }
}

t_object *m_getrowobject(t_jinspector *, t_attreditor *row) { return row ? &row->ob : nullptr; }
// Nothing has to be recorded on selection, since m_getselected asks the table when the answer is
// needed.
void m_selected(t_jinspector *, t_symbol *, t_attreditor *) {}

void m_getcelldescription(t_jinspector *, t_symbol *, t_attreditor *row, char *text)
{
    if (row && text)
        strcpy(text, objectlist_attr_getlabel(row->list, row->name)->s_name);
}

// With catcolors on, the colour follows the row's category, and a row without one gets white or
// the grey stripe. With catcolors off, ordinary rows use brgba and alternate rows frgba, including
// their alpha.
void m_getcellcolor(t_jinspector *x, t_symbol *, t_attreditor *row, kro_int alternate, t_jrgba *c)
{
    if (!c)
        return;
    if (x->catcolors) {
        t_symbol *cat = row ? jinspector_category_of(row) : nullptr;
        if (cat)
            jinspector_catcolor(jinspector_catcolorindex(x, cat), alternate, c);
        else if (alternate)
            *c = {s_inspectorcontroller_stripe[0], s_inspectorcontroller_stripe[1], s_inspectorcontroller_stripe[2], 1};
        else
            *c = {1, 1, 1, 1};
        return;
    }
    const double *rgba = alternate ? x->frgba : x->brgba;
    *c = {rgba[0], rgba[1], rgba[2], rgba[3]};
}

// Disabled is judged by the first object and comes before frozen, which is judged over the whole
// list; a row that is both shows grey. For other rows the colour is left as the caller set it.
void m_name_textcolor(t_jinspector *, t_symbol *, t_attreditor *row, t_jrgba *c)
{
    if (!row || !c)
        return;
    t_object *first = objectlist_getfirst(row->list);
    if (object_attr_disabled(first, row->name))
        *c = {.6, .6, .6, 1};
    else if (objectlist_attr_anyfrozen(row->list, row->name))
        *c = {57 / 255., 93 / 255., 157 / 255., 1};
}

void m_name_textstyle(t_jinspector *x, t_symbol *, t_attreditor *row, kro_int *style, kro_int *)
{
    // Marks attributes that not all objects can save, when showsaveable is on. A frozen row is
    // exempt, and in the other cases the caller's style stays unchanged.
    if (row && style && x->showsaveable && !objectlist_attr_allsaveable(row->list, row->name) &&
        !objectlist_attr_anyfrozen(row->list, row->name))
        *style = 2;
}

void m_columnheaderclue(t_jinspector *, t_jcolumn *col, kro_int, const char **headline, const char **text,
                        char *lookup)
{
    if (!col || !headline || !text)
        return;
    *headline = "inspector";
    t_symbol *name = jcolumn_getname(col);
    // Static because the caller receives a pointer into it after this function returns. The next
    // call overwrites it, so the text has to be used or copied before then. For the column "value"
    // it reads "valueheader".
    static std::string s_id;
    s_id = std::string(name->s_name) + "header";
    *text = s_id.c_str();
    if (lookup)
        *lookup = 1;
}

// The tool column has a fixed clue, "toolcell". For the others attreditor_cluefromobjref is tried
// first and returns 0 on success; after that comes a lookup by attribute name, if cluelookupattr
// allows it.
void m_cell_clue(t_jinspector *x, t_symbol *col, t_attreditor *row, const char **headline, const char **text,
                 char *lookup, char *user)
{
    // Outlives the call because its address is returned through text; the next clue for a tool
    // cell reuses it.
    static char s_tooltext[256];
    // Both flags are cleared before the argument check, so a call without a row doesn't leave old
    // values in them.
    if (user)
        *user = 0;
    if (lookup)
        *lookup = 0;
    if (!row || !headline || !text)
        return;
    if (col == sym("tool")) {
        snprintf(s_tooltext, sizeof s_tooltext, "%scell", "tool");
        *headline = x->clueclass ? x->clueclass->s_name : "inspector";
        *text = s_tooltext;
        if (lookup)
            *lookup = 1;
        return;
    }
    // The headline falls back to "inspector" when no clue class is set. If the lookup is switched
    // off as well, this function supplies no headline or text of its own.
    if (attreditor_cluefromobjref(row, headline, text) != 0 && x->cluelookupattr) {
        *headline = x->clueclass ? x->clueclass->s_name : "inspector";
        *text = row->name->s_name;
        if (lookup)
            *lookup = 1;
    }
}

// Returns 0 with the first selected row, or -1 with a null row when nothing is selected. The row
// is borrowed; the array that lists the selection is freed here.
kro_int m_getselected(t_jinspector *x, t_attreditor **row)
{
    if (row)
        *row = nullptr;
    void **rows = jdataview_getselectedrows(x->dv);
    if (!rows)
        return -1;
    kro_int n = jdataview_selectedrowcount(x->dv);
    if (row && n > 0)
        *row = static_cast<t_attreditor *>(rows[0]);
    sysmem_freeptr(rows);
    return n > 0 ? 0 : -1;
}

void m_editattr(t_jinspector *x, t_symbol *name, kro_int boxlevel) { jinspector_editattr(x, name, boxlevel); }

// The atoms name the inspected boxes and are for the caller to free, as client_attr_modified does.
// The view comes from the controller, so a table without a controller reports none.
void m_getfonttarget(t_jinspector *x, kro_int *count, t_atom **atoms, t_object **view)
{
    if (!count || !atoms)
        return;
    objectlist_toatoms(x->inspectees, count, atoms);
    if (view)
        *view = x->controller ? static_cast<t_object *>(object_method(x->controller, sym("getfontview"), count, *atoms))
                              : nullptr;
}

void m_cut(t_jinspector *x) { jdataview_cellcut(x->dv); }
void m_copy(t_jinspector *x) { jdataview_cellcopy(x->dv); }
void m_paste(t_jinspector *x) { jdataview_cellpaste(x->dv); }
kro_int m_textselected(t_jinspector *x, kro_int paste) { return jdataview_iscelltextselected(x->dv, char(paste)); }

// Handles box-level attributes: the row is made over the inspectees. It has to be added to the
// table separately, because jinspector_addrow only creates it.
void m_attr_added(t_jinspector *x, t_symbol *name)
{
    if (t_attreditor *row = jinspector_addrow(x, x->inspectees, name, 0))
        jdataview_addrow(x->dv, row);
}

// The 1 selects the box-level table, matching the level that m_attr_added uses. A name without a
// row is ignored.
void m_attr_deleted(t_jinspector *x, t_symbol *name)
{
    if (t_attreditor *row = jinspector_row(x, name, 1))
        jinspector_removerow(x, row);
}

// This and the two methods after it report the font of the inspected objects, not the font in
// which the table itself is drawn.
void m_clientfontsize(t_jinspector *x, double *out)
{
    if (out)
        *out = objectlist_attr_getfloat(x->inspectees, sym("fontsize"));
}
void m_clientfontname(t_jinspector *x, t_symbol **out)
{
    if (out)
        *out = objectlist_attr_getsym(x->inspectees, sym("fontname"));
}
void m_clientfontface(t_jinspector *x, char *out)
{
    if (out)
        *out = objectlist_attr_getchar(x->inspectees, sym("fontface"));
}

void m_newpatcherview(t_jinspector *x, t_object *view) { jdataview_patchervis(x->dv, view); }
void m_freepatcherview(t_jinspector *x, t_object *view) { jdataview_patcherinvis(x->dv, view); }
kro_int m_containersizechange(t_jinspector *x, double *w, double *h, double *nw, double *nh)
{
    return jdataview_containersizechange(reinterpret_cast<t_object *>(x), w ? *w : 0, h ? *h : 0, nw, nh, 1, 1);
}
void m_selectcategory(t_jinspector *x, t_symbol *category) { jinspector_selectcategory(x, category); }

// Which level an object that spoke belongs to: 1 box level, 0 object level, -1 neither.
int client_level(t_jinspector *x, t_object *sender)
{
    // The box level is tested first, so an object found in both lists counts as box level. The
    // result then serves directly as the boxlevel argument of jinspector_row.
    if (objectlist_contains(x->inspectees, sender))
        return 1;
    if (objectlist_contains(x->objectlist, sender))
        return 0;
    return -1;
}

// Redraws the value cell of the changed attribute; a change of font name or size is passed on to
// the font panel too, so that the panel follows edits made elsewhere.
void client_attr_modified(t_jinspector *x, int boxlevel, void *data)
{
    // data is the attribute object, which is asked for its name. Without a name there is no row to
    // find.
    t_symbol *name = data ? static_cast<t_symbol *>(object_method(data, sym("getname"))) : nullptr;
    if (!name || name == sym(""))
        return;
    jinspector_redrawattribute(x, name, boxlevel);
    if (name == sym("fontsize") || name == sym("fontname")) {
        kro_int ac = 0;
        t_atom *av = nullptr;
        t_object *view = nullptr;
        m_getfonttarget(x, &ac, &av, &view);
        // The panel is fetched only when there is at least one target, so an inspector that has
        // lost its objects doesn't reset it.
        if (t_fontpanel *panel = ac > 0 ? fontpanel_getinstance() : nullptr)
            object_method(&panel->ob, sym("set"), ac, av, view);
        sysmem_freeptr(av);
    }
}

// Compares the attribute's present state with the rows instead of trusting the message: a missing
// row is added if the attribute is now inspectable, an existing one removed if it isn't. In the
// two remaining cases nothing changes, so repeated messages do no harm.
void client_setinvisible(t_jinspector *x, int boxlevel, t_object *sender, void *data)
{
    t_symbol *name = data ? static_cast<t_symbol *>(object_method(data, sym("getname"))) : nullptr;
    if (!name)
        return;
    t_attreditor *row = jinspector_row(x, name, boxlevel);
    bool inspectable = object_attr_inspectable(sender, name);
    if (!row && inspectable) {
        // jinspector_addrow takes an object-level flag, the opposite of boxlevel, hence the
        // negation. The list has to be chosen to match.
        if ((row = jinspector_addrow(x, boxlevel ? x->inspectees : x->objectlist, name, !boxlevel)))
            jdataview_addrow(x->dv, row);
    } else if (row && !inspectable) {
        jinspector_removerow(x, row);
    }
}

// Receives two kinds of news: changes of the box itself, which it hears because it is attached to
// itself, and changes of the inspected objects. Senders in neither list are ignored.
kro_int m_notify(t_jinspector *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    if (sender == x) {
        // The box header handles the message first; after that the table's font is brought in line
        // with the box's fontname or fontsize.
        kro_int r = jbox_notify(&x->j_box, s, msg, sender, data);
        if (msg == sym("attr_modified") && data) {
            t_symbol *name = static_cast<t_symbol *>(object_method(data, sym("getname")));
            if (name == sym("fontname"))
                jdataview_setfontname(x->dv, x->j_box.fontname);
            else if (name == sym("fontsize"))
                jdataview_setfontsize(x->dv, double(float(x->j_box.fontsize)));
        }
        return r;
    }
    int level = client_level(x, static_cast<t_object *>(sender));
    if (level < 0)
        return 0;
    auto *obj = static_cast<t_object *>(sender);
    if (msg == sym("attr_modified") && data) {
        client_attr_modified(x, level, data);
    } else if (msg == sym("free")) {
        // The view is emptied before the object leaves its list, so no row is drawn for an object
        // that is going away. Then the attachment and the list entry are dropped, from whichever
        // list the level points to.
        jdataview_clear(x->dv);
        object_detach_byptr(x, obj);
        objectlist_remove(level ? x->inspectees : x->objectlist, obj);
    } else if (msg == sym("attr_setdisabled") && data) {
        t_symbol *name = static_cast<t_symbol *>(object_method(data, sym("getname")));
        if (t_attreditor *row = name ? jinspector_row(x, name, level) : nullptr) {
            // The table wants "enabled" where the attribute reports "disabled", hence the
            // negation. The redraw makes the value cell show the new state at once.
            jdataview_enablerow(x->dv, row, !object_attr_disabled(obj, name));
            jdataview_redrawcell(x->dv, sym("value"), row);
        }
    } else if (msg == sym("attr_setinvisible") && data) {
        client_setinvisible(x, level, obj, data);
    }
    return 0;
}

// ==== Building ===============================================================

kro_int set_inspectees(t_jinspector *x, t_object *, kro_int ac, t_atom *av)
{
    // Only object atoms of live registered objects: addresses written as
    // numbers (all that a file can give) make no list.
    t_objectlist *list = objectlist_new_fromatoms(ac, av, 0);
    // The new list is built before the old one is freed, so a setting that yields no list returns
    // an error and leaves the current inspectees in place.
    if (!list)
        return KRO_ERR_GENERIC;
    if (x->inspectees)
        object_free(x->inspectees);
    x->inspectees = list;
    return KRO_ERR_NONE;
}

// Setter for both insets. While the box is being built there is no table yet, so the value is just
// stored and jinspector_make_dataview picks it up; later changes go straight to the table.
kro_int set_insets(t_jinspector *x, t_object *attr, kro_int ac, t_atom *av)
{
    attr_offset_set(x, attr, ac, av);
    if (x->dv)
        jdataview_setrowinset(x->dv, x->top_inset, x->bottom_inset);
    return KRO_ERR_NONE;
}

// Runs after the attributes are read, because it takes over sizes, fonts, colours and insets from
// the fields. A change of most of these fields later doesn't reach the table by itself.
void jinspector_make_dataview(t_jinspector *x)
{
    t_jdataview *dv = jdataview_new();
    x->dv = dv;
    jdataview_setclient(dv, reinterpret_cast<t_object *>(x));
    jdataview_setautosizeright(dv, x->autosize);
    jdataview_setautosizebottom(dv, x->autosize);
    jdataview_setheight(dv, kro_int(x->rowheight));
    // An empty font name or a size of 0 or less is not passed on, so the table keeps its own font
    // setting.
    if (x->j_box.fontname && *x->j_box.fontname->s_name)
        jdataview_setfontname(dv, x->j_box.fontname);
    if (x->j_box.fontsize > 0)
        jdataview_setfontsize(dv, x->j_box.fontsize);
    // brgba colours the ordinary rows, frgba the alternate ones and frgba2 the selection. The
    // first two also serve m_getcellcolor, so both paths agree.
    t_jrgba c1{x->brgba[0], x->brgba[1], x->brgba[2], x->brgba[3]}, c2{x->frgba[0], x->frgba[1], x->frgba[2], x->frgba[3]},
        sel{x->frgba2[0], x->frgba2[1], x->frgba2[2], x->frgba2[3]};
    jdataview_setrowcolor1(dv, &c1);
    jdataview_setrowcolor2(dv, &c2);
    jdataview_setselectcolor(dv, &sel);
    jdataview_setdragenabled(dv, 1);
    jdataview_setcolumnheadercluemsg(dv, sym("columnheaderclue"));
    jdataview_setrowinset(dv, x->top_inset, x->bottom_inset);
    struct Col {
        const char *name, *label;
        double w, mn, mx;
    } cols[] = {{"tool", "", 21, 21, 21},
                {"attrname", "Attribute", x->attrname_width, x->attrname_minwidth, x->attrname_maxwidth},
                {"name", "Setting", x->name_width, x->name_minwidth, x->name_maxwidth},
                {"value", "Value", x->value_width, x->value_minwidth, x->value_maxwidth}};
    // The order of the entries is the order in which the columns are added. They start hidden and
    // show_columns makes them visible after the rows are in. The message names must match methods
    // registered for the class.
    for (const Col &c : cols) {
        t_jcolumn *col = jdataview_addcolumn_hidden(dv, sym(c.name), nullptr, 1);
        jcolumn_setlabel(col, sym(c.label));
        jcolumn_setwidth(col, kro_int(c.w));
        jcolumn_setminwidth(col, kro_int(c.mn));
        jcolumn_setmaxwidth(col, kro_int(c.mx));
        jcolumn_setcellcluemsg(col, sym("cell_clue"));
        // The tool column is fixed at a width of 21. It has its own sort message, which gives the
        // default row order through tool_sort.
        if (!strcmp(c.name, "tool")) {
            jcolumn_setcustompaint(col, sym("tool_paint"));
            jcolumn_setrowcomponentmsg(col, sym("tool_rowcomponent"));
            jcolumn_setvaluemsg(col, sym("tool_setvalue"), nullptr, nullptr);
            jcolumn_setcustomsort(col, sym("tool_sort"));
        } else if (!strcmp(c.name, "value")) {
            jcolumn_setrowcomponentmsg(col, sym("value_rowcomponent"));
            // Begin and end messages accompany the value message, so a continuous change can be
            // told apart from a single one.
            jcolumn_setvaluemsg(col, sym("value_setvalue"), sym("value_beginchange"), sym("value_endchange"));
            jdataview_setreturnkeycolumn(dv, col);
        } else {
            // Shared by "attrname" and "name". The comparison yields 1 for "attrname", so of these
            // two that is the one that can be hidden, while searching goes through "name".
            jcolumn_sethideable(col, !strcmp(c.name, "attrname"));
            jcolumn_setrowcomponentmsg(col, sym("name_rowcomponent"));
            jcolumn_setvaluemsg(col, sym("name_setvalue"), nullptr, nullptr);
            jcolumn_setcelltextcolormsg(col, sym("name_textcolor"));
            jcolumn_setcelltextstylemsg(col, sym("name_textstyle"));
            if (!strcmp(c.name, "name"))
                jdataview_setsearchcolumn(dv, col);
        }
    }
    jdataview_setautosizerightcolumn(dv, 1);
}

// The width is applied just when the column is shown, so hiding a column leaves its width as it
// was. An unknown column name is ignored.
void show_column(t_jinspector *x, const char *name, kro_int visible, double width)
{
    if (t_jcolumn *col = jdataview_getnamedcolumn(x->dv, sym(name))) {
        jcolumn_setvisible(col, visible);
        if (visible)
            jcolumn_setwidth(col, kro_int(width));
    }
}

void show_columns(t_jinspector *x)
{
    show_column(x, "tool", 1, 21);
    show_column(x, "attrname", x->attrvisible, x->attrname_width);
    show_column(x, "name", 1, x->name_width);
    show_column(x, "value", 1, x->value_width);
}

// Sorts the names in place, in the caller's array, before making rows, so the rows enter the table
// in that order. The caller still frees the array. A name for which no row can be made is skipped.
void add_rows(t_jinspector *x, t_objectlist *list, kro_int count, t_symbol **names, kro_int objectlevel)
{
    jinspector_sortattributes(list, count, names);
    for (kro_int i = 0; i < count; i++)
        if (t_attreditor *row = attreditor_new(x, list, names[i], 1, objectlevel))
            jdataview_addrow(x->dv, row);
}

// Makes the object-level rows first and the box-level rows second, then attaches to the lists so
// that m_notify hears of later changes. With no inspectees left the table stays empty.
void initialize_rows(t_jinspector *x)
{
    if (objectlist_count(x->inspectees) == 0)
        return;
    if (x->objectlist) {
        object_free(x->objectlist);
        x->objectlist = nullptr;
    }
    t_object *first = objectlist_getfirst(x->inspectees);
    kro_int objcount = 0;
    t_objectlist *objects = nullptr;
    // Object-level rows are wanted when the first inspectee is a box whose inspectbox flag is off.
    // Otherwise the box-level rows over the inspectees stand alone.
    if (jbox_isjbox(first) && !reinterpret_cast<t_jbox *>(first)->inspectbox) {
        objects = objectlist_fromboxobjectlist(x->inspectees);
        // If the contained objects are the inspectees themselves, a second level would show the
        // same objects twice, so it is left out.
        if (objects && !objectlist_same(objects, x->inspectees)) {
            t_symbol **names = nullptr;
            objectlist_getcommonobjattributes(objects, &objcount, &names);
            add_rows(x, objects, objcount, names, 1);
            sysmem_freeptr(names);
        }
    }
    kro_int boxcount = 0;
    t_symbol **names = nullptr;
    objectlist_getcommonboxattributes(x->inspectees, &boxcount, &names);
    add_rows(x, x->inspectees, boxcount, names, 0);
    sysmem_freeptr(names);
    if (boxcount > 0) {
        objectlist_attach(x->inspectees, &x->j_box.b_ob);
        if (objcount > 0) {
            x->objectlist = objects;
            // x now owns the list. Clearing the local pointer keeps the final test from freeing a
            // list that the rows and the attachment still use.
            objects = nullptr;
            objectlist_attach(x->objectlist, &x->j_box.b_ob);
        }
    }
    if (objects)
        object_free(objects);
}

// Returns null without making anything when the dictionary has no "inspectees" entry. Otherwise it
// sets defaults, reads the attributes, and builds the table, rows and columns in that order.
void *jinspector_new(t_symbol *, kro_int argc, t_atom *argv)
{
    t_dictionary *d = box_dictionaryarg(argc, argv);
    if (!d || !dictionary_hasentry(d, sym("inspectees")))
        return nullptr;
    auto *x = static_cast<t_jinspector *>(box_newinstance(s_jinspector_class, 327, argc, argv, &d));
    if (!x)
        return nullptr;
    // Defaults are written before attr_dictionary_process, so values in the dictionary replace
    // them. Moved below that call, they would wipe out the saved settings.
    box_setrgba(x->brgba, 1, 1, 1, 1);
    box_setrgba(x->frgba, .95, .95, .95, 1);
    box_setrgba(x->frgba2, .65, .67, .75, 1);
    x->name_minwidth = 100, x->name_maxwidth = 550, x->name_width = 160;
    x->attrname_minwidth = 60, x->attrname_maxwidth = 450, x->attrname_width = 120;
    x->value_minwidth = 100, x->value_maxwidth = 450, x->value_width = 180;
    x->rowheight = 18;
    x->untitled = 1;
    x->clueclass = sym("inspector");
    // Both tables have to exist before initialize_rows, since rows are looked up there by
    // attribute name. Two tables let a box and its object have an attribute of the same name.
    x->boxrows = hashtab_new(0);
    x->objrows = hashtab_new(0);
    attr_dictionary_process(x, d);
    if (!x->inspectees) {
        object_free(x);  // no live inspectee: no box
        return nullptr;
    }
    // The first inspectee may adjust this box. The call sits before the table is built, so changes
    // to widths, colours or fonts take effect without extra work.
    if (t_object *first = objectlist_getfirst(x->inspectees); first && object_getmethod(first, sym("inspector_customize")))
        object_method(first, sym("inspector_customize"), x);
    jinspector_make_dataview(x);
    initialize_rows(x);
    show_columns(x);
    jbox_ready(&x->j_box);
    // The box attaches to itself so that m_notify receives its own attribute changes and can pass
    // font settings to the table. jinspector_free takes this back first.
    object_attach_byptr_register(x, x, sym("box"));
    return x;
}

// The table goes before the rows and lists, because it holds row pointers and asks this box for
// cell contents.
void jinspector_free(t_jinspector *x)
{
    object_detach_byptr(x, x);
    if (x->dv)
        object_free(x->dv);
    x->dv = nullptr;
    jbox_free(&x->j_box);
    delete x->catcolormap;
    x->catcolormap = nullptr;
    if (x->inspectees) {
        // Detached while the list still exists, since the list is what knows the objects this box
        // is attached to. The object-level list is treated the same way below.
        objectlist_detach(x->inspectees, &x->j_box.b_ob);
        object_free(x->inspectees);
    }
    if (x->objectlist) {
        objectlist_detach(x->objectlist, &x->j_box.b_ob);
        object_free(x->objectlist);
    }
    if (x->toollayout)
        jtextlayout_destroy(x->toollayout);
    if (x->boxrows)
        object_free(x->boxrows);
    if (x->objrows)
        object_free(x->objrows);
}

void add_attributes(t_class *c)
{
    const struct {
        const char *name;
        size_t offset;
        const char *def;
    } colors[] = {{"brgba", offsetof(t_jinspector, brgba), "1. 1. 1. 1."},
                  {"frgba", offsetof(t_jinspector, frgba), "0.95 0.95 0.95 1."},
                  {"frgba2", offsetof(t_jinspector, frgba2), "0.65 0.67 0.75 1."}};
    // The three colours share one setter and differ in name and offset. Each one also gets a
    // "paint" attribute of 1.
    for (const auto &k : colors) {
        if (t_object *a = attr_offset_array_new(k.name, sym("float64"), 4, 0, nullptr,
                                                as_method(jgraphics_attr_setrgba), 0, kro_int(k.offset))) {
            class_addattr(c, a);
            class_attr_addattr_parse(c, k.name, "paint", sym("long"), 0, "1");
        }
    }
    const struct {
        const char *name;
        size_t offset;
    } doubles[] = {{"name_minwidth", offsetof(t_jinspector, name_minwidth)},
                   {"name_maxwidth", offsetof(t_jinspector, name_maxwidth)},
                   {"name_width", offsetof(t_jinspector, name_width)},
                   {"attrname_minwidth", offsetof(t_jinspector, attrname_minwidth)},
                   {"attrname_maxwidth", offsetof(t_jinspector, attrname_maxwidth)},
                   {"attrname_width", offsetof(t_jinspector, attrname_width)},
                   {"value_minwidth", offsetof(t_jinspector, value_minwidth)},
                   {"value_maxwidth", offsetof(t_jinspector, value_maxwidth)},
                   {"value_width", offsetof(t_jinspector, value_width)},
                   {"rowheight", offsetof(t_jinspector, rowheight)}},
      chars[] = {{"autosize", offsetof(t_jinspector, autosize)},
                 {"boxtarget", offsetof(t_jinspector, boxtarget)},
                 {"attrvisible", offsetof(t_jinspector, attrvisible)},
                 {"catcolors", offsetof(t_jinspector, catcolors)},
                 {"cluelookupattr", offsetof(t_jinspector, cluelookupattr)},
                 {"showsaveable", offsetof(t_jinspector, showsaveable)},
                 {"objtype", offsetof(t_jinspector, objtype)},
                 {"savelasttab", offsetof(t_jinspector, savelasttab)}};
    for (const auto &k : doubles)
        class_addattr(c, attr_offset_new(k.name, sym("float64"), 0, nullptr, nullptr, kro_int(k.offset)));
    for (const auto &k : chars)
        class_addattr(c, attr_offset_new(k.name, sym("char"), 0, nullptr, nullptr, kro_int(k.offset)));
    class_addattr(c, attr_offset_new("dv", sym("object"), 0x202, nullptr, nullptr, kro_int(offsetof(t_jinspector, dv))));
    class_addattr(c, attr_offset_new("clueclass", sym("symbol"), 0, nullptr, nullptr,
                                     kro_int(offsetof(t_jinspector, clueclass))));
    class_addattr(c, attr_offset_new("controller", sym("object"), 0, nullptr, nullptr,
                                     kro_int(offsetof(t_jinspector, controller))));
    // One setter serves both names, because the table takes the two insets in a single call; only
    // the offset differs.
    for (const char *n : {"top_inset", "bottom_inset"})
        class_addattr(c, attr_offset_new(n, sym("long"), 0, nullptr, as_method(set_insets),
                                         kro_int(!strcmp(n, "top_inset") ? offsetof(t_jinspector, top_inset)
                                                                         : offsetof(t_jinspector, bottom_inset))));
    // Has its own setter instead of an offset, since the incoming atoms must be turned into an
    // object list and can't be stored as they are.
    class_addattr(c, attribute_new("inspectees", sym("atom"), 0x200, nullptr, as_method(set_inspectees)));
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 200. 200.");
    class_attr_addattr_parse(c, "fontname", "default", sym("atom"), 0, "Arial");
    class_attr_addattr_parse(c, "fontsize", "default", sym("atom"), 0, "10.");
}

}  // namespace

namespace {
// Direction of the sort in progress: written by sortdata and read by tool_sort, which gets two
// rows and no inspector. It is shared by all inspector boxes, so a sort has to send "sortdata"
// first.
t_sortinfo *s_jinspector_psr = nullptr;
}

// Returns nonzero when a belongs before b in the table. Without a recorded sort the direction is
// forwards. Backwards simply negates the answer of attreditor_sort.
static kro_int tool_sort(void *a, void *b)
{
    kro_int ab = attreditor_sort(static_cast<t_attreditor *>(a), static_cast<t_attreditor *>(b));
    if (!s_jinspector_psr || s_jinspector_psr->forwards)
        return ab;
    return ab ? 0 : 1;  // backwards: strictly after
}

// Keeps the table's pointer, not a copy, so tool_sort sees the direction as it stands in that
// record.
static void sortdata(t_jinspector *, t_symbol *, t_sortinfo *info) { s_jinspector_psr = info; }

t_class *jinspector_class(void) { return s_jinspector_class; }

void jinspector_box_initclass(void)
{
    // A second call returns here, so the class is registered once. The static is set at the very
    // end, when all methods and attributes are in place.
    if (s_jinspector_class)
        return;
    t_class *c = class_new("inspector", as_method(jinspector_new), as_method(jinspector_free), sizeof(t_jinspector),
                           nullptr, A_GIMME, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_CLASS_FONTATTR | JBOX_CLASS_COLOR);
    add_attributes(c);
    // The names are the contract with the table: some are messages it sends to its client, others,
    // such as "cell_clue" or "name_textcolor", are those that jinspector_make_dataview assigned to
    // columns. Renaming one here means renaming it there.
    class_addmethods_cant(c, {
        {"notify", as_method(m_notify)},
        {"newpatcherview", as_method(m_newpatcherview)},
        {"freepatcherview", as_method(m_freepatcherview)},
        {"containersizechange", as_method(m_containersizechange)},
        {"selectcategory", as_method(m_selectcategory)},
        {"getselected", as_method(m_getselected)},
        {"getfonttarget", as_method(m_getfonttarget)},
        {"cut", as_method(m_cut)},
        {"copy", as_method(m_copy)},
        {"paste", as_method(m_paste)},
        {"textselected", as_method(m_textselected)},
        {"attr_added", as_method(m_attr_added)},
        {"attr_deleted", as_method(m_attr_deleted)},
        {"clientfontsize", as_method(m_clientfontsize)},
        {"clientfontname", as_method(m_clientfontname)},
        {"clientfontface", as_method(m_clientfontface)},
        {"sortdata", as_method(sortdata)},
        {"getcelltextlength", as_method(m_getcelltextlength)},
        {"getcelltext", as_method(m_getcelltext)},
        {"getcellunits", as_method(m_getcellunits)},
        {"getcellunitsyms", as_method(m_getcellunitsyms)},
        {"getcellvalue", as_method(m_getcellvalue)},
        {"getrowobject", as_method(m_getrowobject)},
        {"selected", as_method(m_selected)},
        {"getcelldescription", as_method(m_getcelldescription)},
        {"getcellcolor", as_method(m_getcellcolor)},
        {"columnheaderclue", as_method(m_columnheaderclue)},
        {"cell_clue", as_method(m_cell_clue)},
        {"name_textcolor", as_method(m_name_textcolor)},
        {"name_textstyle", as_method(m_name_textstyle)},
        {"tool_sort", as_method(tool_sort)},
    });
    class_addmethod(c, as_method(m_editattr), "editattr", A_SYM, A_LONG, 0);
    jinspector_editing_initclass(c);
    class_register(sym("box"), c);
    s_jinspector_class = c;
}

// ==== Rows ===================================================================

t_attreditor *jinspector_row(t_jinspector *x, t_symbol *name, kro_int boxlevel)
{
    // A nonzero boxlevel searches the rows over the inspectees, zero those over the objects inside
    // them. The same name can be present in both, so the wrong level finds a different row or
    // none.
    t_object *v = nullptr;
    if (!x || hashtab_lookup(boxlevel ? x->boxrows : x->objrows, name, &v) != 0)
        return nullptr;
    return reinterpret_cast<t_attreditor *>(v);
}

// Same search as jinspector_row with a status as result: 0 when found, -1 otherwise. The row
// pointer, if asked for, is set in both cases, to null on failure.
kro_int jinspector_lookupattr(t_jinspector *x, t_symbol *name, kro_int boxlevel, t_attreditor **row)
{
    t_attreditor *r = jinspector_row(x, name, boxlevel);
    if (row)
        *row = r;
    return r ? 0 : -1;
}

// Redraws the value cell alone, as the other columns don't show the current value. An attribute
// without a row is ignored.
void jinspector_redrawattribute(t_jinspector *x, t_symbol *name, kro_int boxlevel)
{
    if (t_attreditor *row = jinspector_row(x, name, boxlevel))
        jdataview_redrawcell(x->dv, sym("value"), row);
}

// Creates the row but leaves showing it to the caller, which has to call jdataview_addrow itself.
// The result can be null, and both callers in this file test for it.
t_attreditor *jinspector_addrow(t_jinspector *x, t_objectlist *list, t_symbol *name, kro_int objectlevel)
{
    return attreditor_new(x, list, name, 1, objectlevel);
}

// The row is freed last, because the two calls before it are still given its pointer. Callers must
// not use the row afterwards.
void jinspector_removerow(t_jinspector *x, t_attreditor *row)
{
    attreditor_chuck(row);
    jdataview_deleterow(x->dv, row);
    object_free(row);
}

kro_int jinspector_hasobjectrows(t_jinspector *x) { return x && hashtab_getsize(x->objrows) > 0; }

// Shows the rows of one category by adding and deleting rows in the view. The row objects survive,
// so switching back needs no rebuilding.
void jinspector_selectcategory(t_jinspector *x, t_symbol *category)
{
    if (!x || !category)
        return;
    bool all = category == sym("All");
    std::vector<t_attreditor *> rows;
    // With a sort column in force the table orders the rows itself, so any order will do. Without
    // one the rows are merged first, because the order of adding is then what the user sees.
    if (jdataview_getsortcolumn(x->dv) > 0) {
        rows = rows_of(x->boxrows);
        std::vector<t_attreditor *> objs = rows_of(x->objrows);
        rows.insert(rows.end(), objs.begin(), objs.end());
    } else {
        rows = rows_sorted(x);
    }
    for (t_attreditor *row : rows) {
        t_symbol *cls = objectlist_classname(row->list);
        // A row is shown for "All", for its own category, or when the chosen name is the class
        // name of its objects. Purgeable parameters stay hidden in each of these cases.
        bool show = !objectlist_params_purgeable(row->list, row->name) &&
                    (all || jinspector_category_of(row) == category || (cls && cls == category));
        // Acts just on rows whose state changes. The visible flag has to mirror the view exactly:
        // a row added twice or deleted while absent would break that match.
        if (show && !row->visible) {
            jdataview_addrow(x->dv, row);
            row->visible = 1;
        } else if (!show && row->visible) {
            jdataview_deleterow(x->dv, row);
            row->visible = 0;
        }
    }
    // "All" goes back to the default order through the tool column; other categories keep the sort
    // the user has chosen.
    if (all)
        jdataview_sortcolumn(x->dv, sym("tool"), 1);
    else
        jdataview_resort(x->dv);
    // Saves the choice with the inspectees, so the tab can be restored later.
    objectlist_savetabpreference(x->inspectees, category);
}

void jinspector_editattr(t_jinspector *x, t_symbol *name, kro_int boxlevel)
{
    if (t_attreditor *row = jinspector_row(x, name, boxlevel))
        jdataview_editcell(x->dv, sym("value"), row);
}

// The flag is reduced to 0 or 1 and stored in the field behind the "attrvisible" attribute, then
// applied to the column together with its saved width.
void jinspector_showattrnames(t_jinspector *x, kro_int visible)
{
    x->attrvisible = char(visible ? 1 : 0);
    show_column(x, "attrname", x->attrvisible, x->attrname_width);
}

// Asks the column rather than x->attrvisible, because the column is hideable and the table can
// change it without touching the field.
kro_int jinspector_attrnamesvisible(t_jinspector *x)
{
    t_jcolumn *col = jdataview_getnamedcolumn(x->dv, sym("attrname"));
    return col ? jcolumn_getvisible(col) : 0;
}

// ==== Category colours =======================================================

void jinspector_catcolor(kro_int index, kro_int dark, t_jrgba *c)
{
    // Indices past the tables read the last plain entry (31).
    if (index < 0 || index > 31)
        index = 31;
    // Indices 0 to 16 read the tables, 17 to 31 share one plain colour: white for light, a pale
    // grey for dark. Index 40 has become 31 above and so is plain as well.
    if (index <= 16) {
        const double *rgb = dark ? k_dark[index] : k_light[index];
        *c = {rgb[0], rgb[1], rgb[2], 1};
    } else {
        *c = dark ? t_jrgba{.92, .92, .95, 1} : t_jrgba{1, 1, 1, 1};
    }
}

// Rebuilds the map from category to colour index. The first name is skipped and gets no entry.
// After it, the names "Color", "Foo", "Bar" give 3, 6 and 7: the standard name keeps its fixed
// place and the others are numbered in order.
void jinspector_hashcatsyms(t_jinspector *x, t_symbol **names, kro_int count)
{
    delete x->catcolormap;
    x->catcolormap = new std::unordered_map<t_symbol *, kro_int>;
    // Starting at 6 leaves the fixed places 0 to 4 untouched. Eleven further categories fill
    // indices 6 to 16; from the twelfth on, jinspector_catcolor returns the plain colour.
    kro_int next = 6;
    for (kro_int i = 1; i < count; i++) {
        kro_int index = -1;
        for (const auto &k : k_standard_categories)
            if (names[i] == sym(k.name))
                index = k.index;
        (*x->catcolormap)[names[i]] = index >= 0 ? index : next++;
    }
}

// Unknown names, and calls made before jinspector_hashcatsyms, give 31, the plain colour. That way
// m_getcellcolor needs no separate case for a category without an entry.
kro_int jinspector_catcolorindex(t_jinspector *x, t_symbol *category)
{
    if (!x->catcolormap)
        return 31;
    auto it = x->catcolormap->find(category);
    return it == x->catcolormap->end() ? 31 : it->second;
}

// Needs the map from jinspector_hashcatsyms for the same names, or the tabs come out plain. Tab i
// has to stand for names[i]; tab 0 keeps its own colour.
void jinspector_settabcolors(t_jinspector *x, t_symbol **names, kro_int count, t_object *tab)
{
    kro_int numtabs = object_attr_getlong(tab, sym("numtabs"));
    // Bounded by the tabs that exist and by the names given, so a tab box with fewer tabs than
    // names gets no index it doesn't have.
    for (kro_int i = 1; i < numtabs && i < count; i++) {
        t_jrgba c;
        jinspector_catcolor(jinspector_catcolorindex(x, names[i]), 1, &c);
        t_atom av[5];
        // The message takes the tab's index followed by red, green, blue and alpha. The dark
        // colours are used, the same ones that alternate rows of the category have.
        atom_setlong(&av[0], i);
        atom_setfloat(&av[1], c.red), atom_setfloat(&av[2], c.green), atom_setfloat(&av[3], c.blue);
        atom_setfloat(&av[4], c.alpha);
        object_method_typed(tab, sym("tab_bgcolor"), 5, av, nullptr);
    }
}
