// jdatatest.cpp - two sample clients of the table view that a patcher can
// hold by class name: "jdatatest", a five-column table with every kind of
// cell (text, numeric, custom paint, check box, per-row components), and
// "fcb", a grid of numbers whose cells are selected one at a time and read
// and written through the box's inlet and outlet.
//
// Invariant: "fcb" reads and writes cells only inside its grid (rows x
// columns); growing the grid keeps every value and mark at its row and
// column. Row references are numbers (row r of "fcb" is grid row r-1).
// Main thread only.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "inspector/jdatatest.h"
#include "kro/atom.h"
#include "kro/attrargs.h"
#include "kro/objnew.h"
#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jdataview.h"
#include "kro/jdraw.h"
#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/boxnew.h"
#include "kernel/symname.h"
#include "patcher/jbox_internal.h"

using kro_native::as_method;

namespace {

// A row reference is the row number itself, cast to a pointer, so rows own no memory and need no
// lookup: row 3 travels through the table as the pointer value 3. Such a reference must not be
// dereferenced. Both clients number their rows from 1.
kro_int row_number(const void *row) { return kro_int(reinterpret_cast<intptr_t>(row)); }
void *number_row(kro_int n) { return reinterpret_cast<void *>(intptr_t(n)); }

// One line of a method table. The type goes out as the whole argument list of the message, so a
// message with typed arguments such as A_SYM, A_LONG doesn't fit here and is added by its own
// class_addmethod call.
struct Method {
    const char *name;
    method fn;
    int type;  // A_CANT or A_GIMME
};

// The closing 0 ends the argument type list. For an entry whose type is 0 the list is therefore
// empty and the message takes no arguments, as with "scrollstuff" and "addrow" of "fcb".
void add_methods(t_class *c, const Method *methods, size_t n)
{
    for (size_t i = 0; i < n; i++)
        class_addmethod(c, methods[i].fn, methods[i].name, methods[i].type, 0);
}

//==============================================================================
// "jdatatest".

struct t_jdatatest {
    // Has to stay the first field, because pointers to the struct are cast to t_object and handed
    // to the table, the patcher and the box functions.
    t_jbox j_box;        // box header
    void *outlet;        // the one outlet
    t_jdataview *dv;     // the table; owned
    // Counts up from the four rows made at the start. jdt_addrow raises it before use, so the
    // first added row is number 5.
    kro_int rows;        // the row counter; the last row added
    t_object *patcher;   // the patcher it listens to; not owned
};

// Set as the last step of making the class. It also serves as the "already made" test in
// jdatatest_initclass and as the type test in jdatatest_dataview.
t_class *s_jdatatest_class = nullptr;
// Test state shared by every "jdatatest": column four's marks, column five's
// values of rows 1 and 3, the editability switch of row 2, the sort record.
char s_checked[5] = {0, 1, 0, 1, 0};
// Slot 0 holds the value of row 1 and slot 1 that of row 3; jdt_value5 writes them and
// jdt_getcellvalue reads them with the same mapping.
double s_five[2] = {1, 0};
bool s_editable_flip = false;
// Borrowed from the table's "sortdata" message and kept as a pointer, not as a copy. It stays null
// until the first such message, and jdt_sort3 then takes the direction to be forwards.
t_sortinfo *s_sort = nullptr;

// Gives 1 to 3 for the first three columns and 0 for other names. Callers use the 0 as a fallback:
// it prints as column 0 in a cell text and selects the default colour.
kro_int column_number(t_symbol *col)
{
    const char *names[] = {"one", "two", "three"};
    for (int i = 0; i < 3; i++)
        if (col == sym(names[i]))
            return i + 1;
    return 0;
}

// Column "two" shows twice the row number, so row 3 reads "6". Other columns show "column--row":
// "three" in row 2 reads "3--2". Rows past 4 print as 0, so row 5 of "one" reads "1--0". snprintf
// cuts the text to size and terminates it.
void jdt_getcelltext(t_jdatatest *, t_symbol *col, void *row, char *text, kro_int size)
{
    if (!text || size <= 0)
        return;
    kro_int r = row_number(row);
    if (col == sym("two"))
        snprintf(text, size_t(size), "%d", int(2 * r));
    else
        snprintf(text, size_t(size), "%d--%d", int(column_number(col)), int(r >= 1 && r <= 4 ? r : 0));
}

// On entry count is the room in values, on return the number of atoms written. Cells without a
// value of their own, such as column "one" or row 2 of "five", return a count of 0. With no room
// for one atom, count is left as it came.
void jdt_getcellvalue(t_jdatatest *, t_symbol *col, void *row, kro_int *count, t_atom *values)
{
    if (!count || !values || *count < 1)
        return;
    kro_int r = row_number(row);
    if (col == sym("two")) {
        atom_setlong(values, 2 * r);
        *count = 1;
    } else if (col == sym("four")) {
        // Rows added later with "addrow" have no slot among the five marks, so row 5 and above
        // read as unchecked.
        atom_setlong(values, r >= 0 && r < 5 ? s_checked[r] : 0);
        *count = 1;
    } else if (col == sym("five") && (r == 1 || r == 3)) {
        atom_setfloat(values, s_five[r == 1 ? 0 : 1]);
        *count = 1;
    } else {
        *count = 0;
    }
}

// Columns "four", "five" and those added later share the default colour. A nonzero flag darkens
// the colour by a tenth: the red of column "two" goes from 0.843137 to about 0.7588. Alpha is left
// alone.
void jdt_getcellcolor(t_jdatatest *, t_symbol *col, void *, kro_int flag, t_jrgba *c)
{
    if (!c)
        return;
    switch (column_number(col)) {
    case 1: *c = {0.776471, 0.776471, 0.776471, 1}; break;
    case 2: *c = {0.843137, 0.909804, 0.537255, 1}; break;
    case 3: *c = {0.72549, 0.807843, 0.886275, 1}; break;
    default: *c = {0.937255, 0.827451, 0.882353, 1}; break;
    }
    if (flag) {
        c->red *= 0.9;
        c->green *= 0.9;
        c->blue *= 0.9;
    }
}

// Row 2 changes its answer at each query: 1 the first time, 0 the second, and so on. The switch is
// static, so queries from different boxes advance the same sequence. The other rows are editable.
kro_int jdt_getcelleditable(t_jdatatest *, t_symbol *, void *row)
{
    if (row_number(row) != 2)
        return 1;
    s_editable_flip = !s_editable_flip;
    return s_editable_flip ? 1 : 0;
}

// Named as the custom paint message of column "three". It draws a grey rectangle inset by 5 on
// each side, with a black cross from corner to corner: a cell of 100 by 20 gets a rectangle of 90
// by 10 at (5, 5).
void jdt_paint3(t_jdatatest *, t_object *view, t_symbol *, void *, double *width, double *height, kro_int)
{
    t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
    if (!g || !width || !height)
        return;
    jgraphics_set_source_rgba(g, 0.8, 0.8, 0.8, 1);
    jgraphics_rectangle(g, 5, 5, *width - 10, *height - 10);
    jgraphics_fill(g);
    jgraphics_set_source_rgba(g, 0, 0, 0, 1);
    jgraphics_set_line_width(g, 1);
    jgraphics_move_to(g, 5, 5);
    jgraphics_line_to(g, *width - 5, *height - 5);
    jgraphics_move_to(g, *width - 5, 5);
    jgraphics_line_to(g, 5, *height - 5);
    jgraphics_stroke(g);
}

void jdt_sortdata(t_jdatatest *, t_symbol *, t_sortinfo *info) { s_sort = info; }

// A strict "a goes before b" test on row numbers. For rows 2 and 3 it gives 1 forwards and 0
// backwards; equal rows give 0 in both directions, so neither is put before the other.
long jdt_sort3(void *a, void *b)
{
    bool forwards = !s_sort || s_sort->forwards;
    kro_int x = row_number(a), y = row_number(b);
    return forwards ? x < y : x > y;
}

// Stores the check box state that jdt_getcellvalue reports for column "four". The bounds test
// keeps added rows, numbered 5 and up, from writing past the five marks.
void jdt_check4(t_jdatatest *, t_symbol *, void *row, kro_int ac, t_atom *av)
{
    kro_int r = row_number(row);
    if (ac > 0 && av && r >= 0 && r < 5)
        s_checked[r] = atom_getlong(av) ? 1 : 0;
}

void jdt_rowcomp5(t_jdatatest *, t_symbol *, void *row, kro_int *kind, kro_int *options)
{
    kro_int r = row_number(row);
    // Indexed by row number, so entry 0 is a filler: row 1 gets a check box, row 2 a text editor,
    // row 3 a slider and row 4 a colour. Added rows get no component.
    const kro_int kinds[] = {JCOLUMN_COMPONENT_NONE, JCOLUMN_COMPONENT_CHECKBOX, JCOLUMN_COMPONENT_TEXTEDITOR,
                             JCOLUMN_COMPONENT_SLIDER, JCOLUMN_COMPONENT_COLOR};
    if (kind)
        *kind = r >= 1 && r <= 4 ? kinds[r] : JCOLUMN_COMPONENT_NONE;
    if (options)
        *options = 0;
}

// Rows 1 and 3 keep their new value in s_five, where jdt_getcellvalue finds it. Changes in other
// rows are posted to the console and not stored.
void jdt_value5(t_jdatatest *, t_symbol *, void *row, kro_int ac, t_atom *av)
{
    kro_int r = row_number(row);
    if (r == 1 || r == 3) {
        post(r == 1 ? "row one value5" : "row three value5");
        if (ac > 0 && av)
            s_five[r == 1 ? 0 : 1] = atom_getfloat(av);
    } else {
        post("some other value row %p", row);
    }
}

void jdt_getdrawparams(t_jdatatest *x, t_object *view, t_jboxdrawparams *p)
{
    if (!p)
        return;
    // The standard parameters have to be filled in first, since this call would otherwise
    // overwrite the two alphas set below. With both at 0 the box's own border and background are
    // transparent around the table.
    jbox_getdrawparams(&x->j_box, view, p);
    p->bordercolor.alpha = 0;
    p->fillcolor.alpha = 0;
}

// The index is compared with ac before the atom is read, so a short or empty argument list yields
// the fallback, as does an atom of another type. That is what makes the arguments of "addcolumn"
// optional.
t_symbol *arg_sym(kro_int ac, t_atom *av, kro_int i, t_symbol *otherwise)
{
    return i < ac && av[i].a_type == A_SYM ? av[i].a_w.w_sym : otherwise;
}

kro_int arg_long(kro_int ac, t_atom *av, kro_int i, kro_int otherwise)
{
    return i < ac && (av[i].a_type == A_LONG || av[i].a_type == A_FLOAT) ? atom_getlong(av + i) : otherwise;
}

// Arguments in order are name, label, width, minimum width, maximum width and one more symbol for
// the table call; missing ones fall back to the defaults. In a table of five columns the default
// name and label are "col 6".
void jdt_addcolumn(t_jdatatest *x, t_symbol *, kro_int ac, t_atom *av)
{
    char name[64];
    snprintf(name, sizeof name, "col %d", int(jdataview_getnumcolumns(x->dv) + 1));
    t_symbol *n = arg_sym(ac, av, 0, sym(name)), *label = arg_sym(ac, av, 1, sym(name));
    t_jcolumn *col = jdataview_addcolumn_hidden(x->dv, n, arg_sym(ac, av, 5, nullptr), 1);
    if (!col)
        return;
    jcolumn_setlabel(col, label);
    jcolumn_setwidth(col, arg_long(ac, av, 2, 100));
    jcolumn_setminwidth(col, arg_long(ac, av, 3, 50));
    jcolumn_setmaxwidth(col, arg_long(ac, av, 4, 200));
    // The column was added hidden and is shown once its label and widths are set, so it doesn't
    // appear half configured.
    jdataview_colname_setvisible(x->dv, n, 1);
}

void jdt_addrow(t_jdatatest *x) { jdataview_addrow(x->dv, number_row(++x->rows)); }

void jdt_colname(t_jdatatest *x)
{
    if (t_jcolumn *c = jdataview_getnamedcolumn(x->dv, sym("three")))
        jcolumn_setlabel(c, sym("oof!"));
}

void jdt_deletecolumn(t_jdatatest *x, t_symbol *name) { jdataview_colname_delete(x->dv, name); }

// One handler for five messages. The selector s tells which property to set, the first atom names
// the column and the second gives the value. Fewer than two atoms, or a name the table doesn't
// know, changes nothing.
void jdt_setcolumn(t_jdatatest *x, t_symbol *s, kro_int ac, t_atom *av)
{
    t_jcolumn *c = ac >= 2 ? jdataview_getnamedcolumn(x->dv, atom_getsym(av)) : nullptr;
    if (!c)
        return;
    kro_int v = atom_getlong(av + 1);
    if (s == sym("setcolumnvisible"))
        jcolumn_setvisible(c, v);
    else if (s == sym("setcolumndraggable"))
        jcolumn_setdraggable(c, v);
    else if (s == sym("setcolumnsortable"))
        jcolumn_setsortable(c, v);
    else if (s == sym("setcolumnhideable"))
        jcolumn_sethideable(c, v);
    else if (s == sym("setcolumnwidth"))
        jcolumn_setwidth(c, v);
}

// Registered for "setcolumnresizable", so that message is accepted and has no effect.
void jdt_nothing(t_jdatatest *) {}

void jdt_editcell(t_jdatatest *x, t_symbol *name, kro_int row) { jdataview_editcell(x->dv, name, number_row(row)); }

void jdt_scrollstuff(t_jdatatest *x)
{
    double mn, mx, start, size;
    // The four numbers start out uninitialised and are meaningful only when the call returns 0, so
    // a direction that can't be read posts nothing.
    if (jdataview_gethorizscrollvalues(x->dv, &mn, &mx, &start, &size) == 0)
        post("horiz %.2f %.2f %.2f %.2f", mn, mx, start, size);
    if (jdataview_getvertscrollvalues(x->dv, &mn, &mx, &start, &size) == 0)
        post("vert %.2f %.2f %.2f %.2f", mn, mx, start, size);
}

// Reads the current values first because the setter wants a size as well as a start. Passing the
// size back unchanged moves the position without altering the visible extent; a direction that
// can't be read is skipped.
void jdt_setscroll(t_jdatatest *x, double h, double v)
{
    double mn, mx, start, size;
    if (jdataview_gethorizscrollvalues(x->dv, &mn, &mx, &start, &size) == 0)
        jdataview_sethorizscrollvalues(x->dv, h, size);
    if (jdataview_getvertscrollvalues(x->dv, &mn, &mx, &start, &size) == 0)
        jdataview_setvertscrollvalues(x->dv, v, size);
}

void jdt_bang(t_jdatatest *) { post("test"); }
void jdt_key(t_jdatatest *) { post("key!"); }
void jdt_boxmouseenter(t_jdatatest *, t_object *box) { post("boxmouseenter %p", static_cast<void *>(box)); }
void jdt_boxmousemove(t_jdatatest *, t_object *box) { post("boxmousemove %p", static_cast<void *>(box)); }
void jdt_boxmouseleave(t_jdatatest *, t_object *box) { post("boxmouseleave %p", static_cast<void *>(box)); }

// Views of the patcher are passed to the table as they come, and jdt_freepatcherview reports the
// same view when it goes. The two calls belong together as a pair.
void jdt_newpatcherview(t_jdatatest *x, t_object *view) { jdataview_patchervis(x->dv, view); }
void jdt_freepatcherview(t_jdatatest *x, t_object *view) { jdataview_patcherinvis(x->dv, view); }

// Builds the five columns and four rows. The message names given to the columns, such as "paint3",
// "check4" and "rowcomp5", have to match names in the method table of make_jdatatest_class, or the
// table's calls find no method.
void make_jdatatest_table(t_jdatatest *x)
{
    t_jdataview *dv = x->dv = jdataview_new();
    if (!dv)
        return;
    jdataview_setclient(dv, reinterpret_cast<t_object *>(x));
    jdataview_setcolumnheaderheight(dv, 40);
    jdataview_setoverridefocus(dv, 1);
    t_jcolumn *c = jdataview_addcolumn(dv, sym("one"), nullptr, 1);
    jcolumn_setlabel(c, sym("one"));
    c = jdataview_addcolumn(dv, sym("two"), nullptr, 1);
    jcolumn_setlabel(c, sym("two"));
    jcolumn_setnumeric(c, 1);
    jcolumn_setinitiallysorted(c, 1);
    c = jdataview_addcolumn(dv, sym("three"), nullptr, 1);
    jcolumn_setlabel(c, sym("three"));
    jcolumn_setcustompaint(c, sym("paint3"));
    jcolumn_setsortable(c, 0);
    jcolumn_sethideable(c, 1);
    c = jdataview_addcolumn(dv, sym("four"), nullptr, 1);
    jcolumn_setlabel(c, sym("checked?"));
    jcolumn_setcheckbox(c, sym("check4"));
    c = jdataview_addcolumn(dv, sym("five"), nullptr, 1);
    jcolumn_setlabel(c, sym("five"));
    jcolumn_setrowcomponentmsg(c, sym("rowcomp5"));
    jcolumn_setvaluemsg(c, sym("value5"), nullptr, nullptr);
    jcolumn_setdraggable(c, 0);
    for (kro_int r = 1; r <= 4; r++)
        jdataview_addrow(dv, number_row(r));
    x->rows = 4;
}

void *jdatatest_new(t_symbol *, kro_int argc, t_atom *argv)
{
    auto *x = static_cast<t_jdatatest *>(object_alloc(s_jdatatest_class));
    if (!x)
        return nullptr;
    if (jbox_new(&x->j_box, 327, argc, argv) != 0) {
        object_free(x);
        return nullptr;
    }
    x->j_box.object = reinterpret_cast<t_object *>(x);
    x->outlet = outlet_new(x, nullptr);
    make_jdatatest_table(x);
    // Remembered in the object itself, so that jdatatest_free removes the listener from the same
    // patcher it was added to here.
    x->patcher = reinterpret_cast<t_object *>(x->j_box.patcher);
    if (x->patcher)
        jpatcher_addboxlistener(x->j_box.patcher, reinterpret_cast<t_object *>(x));
    // Comes after the table and the listener are in place, so the box is announced as ready in its
    // finished state.
    jbox_ready(&x->j_box);
    return x;
}

// Undoes the constructor: the listener goes first, so the patcher keeps no pointer to an object
// being taken apart, then the table, and the box header last.
void jdatatest_free(t_jdatatest *x)
{
    if (x->patcher)
        jpatcher_removeboxlistener(reinterpret_cast<struct _jpatcher *>(x->patcher), reinterpret_cast<t_object *>(x));
    if (x->dv)
        object_free(x->dv);
    jbox_free(&x->j_box);
}

void make_jdatatest_class()
{
    t_class *c = class_new("jdatatest", as_method(jdatatest_new), as_method(jdatatest_free), sizeof(t_jdatatest),
                           nullptr, A_GIMME, 0);
    jbox_initclass(c, JBOX_CLASS_COLOR);
    const Method methods[] = {
        {"newpatcherview", as_method(jdt_newpatcherview), A_CANT},
        {"freepatcherview", as_method(jdt_freepatcherview), A_CANT},
        {"getcelltext", as_method(jdt_getcelltext), A_CANT},
        {"getcellvalue", as_method(jdt_getcellvalue), A_CANT},
        {"getcellcolor", as_method(jdt_getcellcolor), A_CANT},
        {"getcelleditable", as_method(jdt_getcelleditable), A_CANT},
        {"paint3", as_method(jdt_paint3), A_CANT},
        {"sortdata", as_method(jdt_sortdata), A_CANT},
        {"sort3", as_method(jdt_sort3), A_CANT},
        {"check4", as_method(jdt_check4), A_CANT},
        {"rowcomp5", as_method(jdt_rowcomp5), A_CANT},
        {"value5", as_method(jdt_value5), A_CANT},
        {"getdrawparams", as_method(jdt_getdrawparams), A_CANT},
        {"addcolumn", as_method(jdt_addcolumn), A_GIMME},
        {"setcolumnvisible", as_method(jdt_setcolumn), A_GIMME},
        {"setcolumndraggable", as_method(jdt_setcolumn), A_GIMME},
        {"setcolumnsortable", as_method(jdt_setcolumn), A_GIMME},
        {"setcolumnhideable", as_method(jdt_setcolumn), A_GIMME},
        {"setcolumnwidth", as_method(jdt_setcolumn), A_GIMME},
        {"scrollstuff", as_method(jdt_scrollstuff), 0},
    };
    add_methods(c, methods, sizeof methods / sizeof methods[0]);
    // These are added one by one; several of them need an argument list that a Method entry can't
    // hold, for example a symbol and a number for "editcell".
    class_addmethod(c, as_method(jdt_addrow), "addrow", 0);
    class_addmethod(c, as_method(jdt_colname), "colname", 0);
    class_addmethod(c, as_method(jdt_deletecolumn), "deletecolumn", A_SYM, 0);
    class_addmethod(c, as_method(jdt_nothing), "setcolumnresizable", A_GIMME, 0);
    class_addmethod(c, as_method(jdt_editcell), "editcell", A_SYM, A_LONG, 0);
    class_addmethod(c, as_method(jdt_setscroll), "setscroll", A_FLOAT, A_FLOAT, 0);
    class_addmethod(c, as_method(jdt_bang), "bang", 0);
    class_addmethod(c, as_method(jdt_key), "key", A_GIMME, 0);
    class_addmethod(c, as_method(jdt_boxmouseenter), "boxmouseenter", A_CANT, 0);
    class_addmethod(c, as_method(jdt_boxmousemove), "boxmousemove", A_CANT, 0);
    class_addmethod(c, as_method(jdt_boxmouseleave), "boxmouseleave", A_CANT, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 320. 240.");
    class_register(sym("box"), c);
    s_jdatatest_class = c;
}

//==============================================================================
// "fcb".

struct t_fcb {
    t_jbox j_box;        // box header
    void *outlet;        // the one outlet
    t_jdataview *dv;     // the table; owned
    // These must agree with the sizes of both vectors and with the table's rows and columns;
    // regrid and its two callers change them together.
    kro_int rows, cols;  // the grid's size
    // Held by pointer because the object comes from the class allocator as raw memory, where no
    // C++ constructor runs. fcb_new creates the vectors and fcb_free deletes them.
    std::vector<double> *values;  // rows x cols, row by row; owned
    std::vector<char> *marks;     // one selection mark per cell; owned
};

t_class *s_fcb_class = nullptr;

// Takes grid positions counted from 0: in a 10 by 10 grid row 9 passes and row 10 fails. The
// negative tests matter, since cell converts to an unsigned index.
bool in_grid(t_fcb *x, kro_int r, kro_int c) { return r >= 0 && c >= 0 && r < x->rows && c < x->cols; }
// Row-major index: row 2, column 3 of a grid ten wide is 2 * 10 + 3 = 23. There is no check here,
// so the position must have passed in_grid or come from a loop over the grid.
size_t cell(t_fcb *x, kro_int r, kro_int c) { return size_t(r) * size_t(x->cols) + size_t(c); }

// The grid row and column of a cell reference (row r is grid row r-1,
// column "c j" is grid column j); false outside the grid.
bool locate(t_fcb *x, t_symbol *col, void *row, kro_int *r, kro_int *c)
{
    // The column index is read back out of the name that add_fcb_column gave. Row reference 1 and
    // column "c 3" give r = 0 and c = 3; a name of another form is refused before r and c are
    // written.
    long j = -1;
    if (!col || sscanf(col->s_name, "c %ld", &j) != 1)
        return false;
    *r = row_number(row) - 1;
    *c = kro_int(j);
    return in_grid(x, *r, *c);
}

// Outside the grid the buffer is left untouched. Otherwise the value is printed with two decimals,
// so 32 reads "32.00".
void fcb_getcelltext(t_fcb *x, t_symbol *col, void *row, char *text, kro_int size)
{
    kro_int r, c;
    if (text && size > 0 && locate(x, col, row, &r, &c))
        snprintf(text, size_t(size), "%.2f", (*x->values)[cell(x, r, c)]);
}

void fcb_getcellvalue(t_fcb *, t_symbol *, void *, kro_int *count, t_atom *values)
{
    if (!count || !values || *count < 1)
        return;
    atom_setlong(values, 0);
    *count = 1;
}

void fcb_setcellvalue(t_fcb *x, t_symbol *col, void *row, kro_int ac, t_atom *av)
{
    kro_int r, c;
    // Float atoms are the ones accepted, and the value is narrowed to single precision before it
    // goes into the vector of doubles, so 0.1 is stored as roughly 0.10000000149.
    if (ac > 0 && av && av->a_type == A_FLOAT && locate(x, col, row, &r, &c))
        (*x->values)[cell(x, r, c)] = float(atom_getfloat(av));
}

void fcb_getcellcolor(t_fcb *x, t_symbol *col, void *row, kro_int, t_jrgba *color)
{
    kro_int r, c;
    if (!color || !locate(x, col, row, &r, &c))
        return;
    // The selection mark is tested first, so a marked cell turns grey whatever its stripe.
    if ((*x->marks)[cell(x, r, c)]) {
        *color = {0.67, 0.67, 0.67, 1};
        return;
    }
    // Odd row references are white and even ones 0.8 grey; odd columns lose 0.1 of red. Row 2 in
    // column "c 3" thus gets red 0.7 with green and blue 0.8.
    double v = (row_number(row) & 1) ? 1.0 : 0.8;
    *color = {(c & 1) ? v - 0.1 : v, v, v, 1};
}

// Moves the single selection mark to this cell. A cell that is already marked returns at once,
// without clearing or redrawing anything.
void fcb_selected(t_fcb *x, t_symbol *col, void *row)
{
    kro_int r, c;
    if (!locate(x, col, row, &r, &c) || (*x->marks)[cell(x, r, c)])
        return;
    // Must be worked out before the marks are cleared below, since afterwards nothing tells
    // whether the old mark was in this row. If it was, the row is redrawn to drop the old grey
    // cell.
    bool same_row = false;
    for (kro_int j = 0; j < x->cols; j++)
        same_row = same_row || (*x->marks)[cell(x, r, j)];
    std::fill(x->marks->begin(), x->marks->end(), 0);
    (*x->marks)[cell(x, r, c)] = 1;
    if (same_row)
        jdataview_redrawrow(x->dv, row);
}

void add_fcb_column(t_fcb *x, kro_int j)
{
    char name[64];
    // The name format is shared with locate, which parses it back into an index. Changing one
    // without the other would make every cell count as outside the grid.
    snprintf(name, sizeof name, "c %ld", long(j));
    t_jcolumn *col = jdataview_addcolumn(x->dv, sym(name), nullptr, 1);
    if (!col)
        return;
    jcolumn_setlabel(col, sym(name));
    jcolumn_setsortable(col, 0);
    jcolumn_sethideable(col, 0);
    jcolumn_setdraggable(col, 0);
    jcolumn_setvaluemsg(col, sym("setcellvalue"), nullptr, nullptr);
}

// Grows the grid to rows x cols, keeping every value and mark in place.
void regrid(t_fcb *x, kro_int rows, kro_int cols)
{
    // Built aside because a new width moves the indices: going from 10 to 11 columns, row 1 column
    // 0 moves from index 10 to 11. The new sizes must not be smaller than the old ones, or the
    // copy would write past the end.
    std::vector<double> values(size_t(rows) * size_t(cols), 0);
    std::vector<char> marks(values.size(), 0);
    for (kro_int r = 0; r < x->rows; r++)
        for (kro_int c = 0; c < x->cols; c++) {
            // The target index uses the new width and cell() the old one still held in x->cols,
            // which is why the sizes are updated after the copy.
            values[size_t(r) * size_t(cols) + size_t(c)] = (*x->values)[cell(x, r, c)];
            marks[size_t(r) * size_t(cols) + size_t(c)] = (*x->marks)[cell(x, r, c)];
        }
    *x->values = std::move(values);
    *x->marks = std::move(marks);
    x->rows = rows;
    x->cols = cols;
}

// The grid grows first, so the cells exist before the table can ask about them. After regrid
// x->rows is the new count, which is also the reference of the new row: 11 for grid row 10.
void fcb_addrow(t_fcb *x)
{
    regrid(x, x->rows + 1, x->cols);
    jdataview_addrow(x->dv, number_row(x->rows));
}

// As with rows, storage comes before the table column. x->cols has already grown, so the new index
// is one less: the eleventh column is "c 10".
void fcb_addcolumn(t_fcb *x)
{
    regrid(x, x->rows, x->cols + 1);
    add_fcb_column(x, x->cols - 1);
}

// Stands in for "deleterow", "deletecolumn" and "bang". Since deleting has no effect the grid only
// grows, which regrid relies on.
void fcb_nothing(t_fcb *) {}

// Shared by "setcell" and three-item lists. Row and column must be integers counted from 0, the
// value an integer or a float; other shapes are ignored. "2 3 5.5" writes grid row 2, column 3.
void set_cell(t_fcb *x, kro_int ac, t_atom *av)
{
    if (ac != 3 || av[0].a_type != A_LONG || av[1].a_type != A_LONG ||
        (av[2].a_type != A_LONG && av[2].a_type != A_FLOAT))
        return;
    kro_int r = atom_getlong(av), c = atom_getlong(av + 1);
    if (!in_grid(x, r, c))
        return;  // outside the grid: nothing read or written
    (*x->values)[cell(x, r, c)] = atom_getfloat(av + 2);
    // Grid rows count from 0 and table references from 1, hence the added one.
    jdataview_redrawrow(x->dv, number_row(r + 1));
}

void fcb_setcell(t_fcb *x, t_symbol *, kro_int ac, t_atom *av) { set_cell(x, ac, av); }

// Three items write a cell, two items read one: "3 4" selects that cell and sends "3 4 32." out of
// the outlet while the starting value is still there. Other lengths are ignored.
void fcb_list(t_fcb *x, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac == 3) {
        set_cell(x, ac, av);
        return;
    }
    if (ac != 2 || av[0].a_type != A_LONG || av[1].a_type != A_LONG)
        return;
    kro_int r = atom_getlong(av), c = atom_getlong(av + 1);
    if (!in_grid(x, r, c))
        return;
    t_atom out[3];
    atom_setlong(out, r);
    atom_setlong(out + 1, c);
    atom_setfloat(out + 2, (*x->values)[cell(x, r, c)]);
    std::fill(x->marks->begin(), x->marks->end(), 0);
    (*x->marks)[cell(x, r, c)] = 1;
    jdataview_redrawrow(x->dv, nullptr);
    // Sent last, once the mark is moved. Whatever the outlet reaches may send a message back into
    // this box, and it then meets a consistent state.
    outlet_list(static_cast<t_outlet *>(x->outlet), nullptr, 3, out);
}

void fcb_setscroll(t_fcb *x, kro_int h, kro_int v)
{
    // The two arguments are handed on in reverse order, so the second argument of the message is
    // the first of this call.
    jdataview_setscrollvisible(x->dv, v, h);
    post(x->dv ? "scroller call succeeded" : "scroller call problematic");
}

void fcb_newpatcherview(t_fcb *x, t_object *view) { jdataview_patchervis(x->dv, view); }
void fcb_freepatcherview(t_fcb *x, t_object *view) { jdataview_patcherinvis(x->dv, view); }

void *fcb_new(t_symbol *, kro_int argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = static_cast<t_fcb *>(box_newinstance(s_fcb_class, 71, argc, argv, &d));
    if (!x)
        return nullptr;
    x->outlet = outlet_new(x, nullptr);
    x->rows = x->cols = 10;
    x->values = new std::vector<double>(100);
    x->marks = new std::vector<char>(100, 0);
    // Starting values are row times column plus 20, so row 3, column 4 holds 32, while the first
    // row and column hold 20 throughout.
    for (kro_int i = 0; i < 10; i++)
        for (kro_int j = 0; j < 10; j++)
            (*x->values)[cell(x, i, j)] = i * j + 20;
    attr_dictionary_process(x, d);
    // The grid is already filled here, so the table's questions about cells can be answered from
    // the moment it has rows. Without a table the box is still returned, with dv null.
    if ((x->dv = jdataview_new())) {
        jdataview_setclient(x->dv, reinterpret_cast<t_object *>(x));
        jdataview_setcustomselectcolor(x->dv, 1);
        jdataview_setborderthickness(x->dv, 1);
        for (kro_int j = 0; j < x->cols; j++)
            add_fcb_column(x, j);
        for (kro_int r = 1; r <= x->rows; r++)
            jdataview_addrow(x->dv, number_row(r));
    }
    jbox_ready(&x->j_box);
    return x;
}

// The table goes first, while the vectors that its client methods read still exist.
void fcb_free(t_fcb *x)
{
    if (x->dv)
        object_free(x->dv);
    delete x->values;
    delete x->marks;
    jbox_free(&x->j_box);
}

void make_fcb_class()
{
    t_class *c = class_new("fcb", as_method(fcb_new), as_method(fcb_free), sizeof(t_fcb), nullptr, A_GIMME, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_CLASS_COLOR);
    const Method methods[] = {
        {"newpatcherview", as_method(fcb_newpatcherview), A_CANT},
        {"freepatcherview", as_method(fcb_freepatcherview), A_CANT},
        {"getcelltext", as_method(fcb_getcelltext), A_CANT},
        {"getcellvalue", as_method(fcb_getcellvalue), A_CANT},
        {"setcellvalue", as_method(fcb_setcellvalue), A_CANT},
        {"getcellcolor", as_method(fcb_getcellcolor), A_CANT},
        {"selected", as_method(fcb_selected), A_CANT},
        {"setcell", as_method(fcb_setcell), A_GIMME},
        {"list", as_method(fcb_list), A_GIMME},
        {"addrow", as_method(fcb_addrow), 0},
        {"addcolumn", as_method(fcb_addcolumn), 0},
        {"deleterow", as_method(fcb_nothing), 0},
        {"deletecolumn", as_method(fcb_nothing), 0},
        {"bang", as_method(fcb_nothing), 0},
    };
    add_methods(c, methods, sizeof methods / sizeof methods[0]);
    class_addmethod(c, as_method(fcb_setscroll), "setscroll", A_LONG, A_LONG, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 200. 200.");
    class_register(sym("box"), c);
    s_fcb_class = c;
}

}  // namespace

void jdatatest_initclass(void)
{
    // Testing one class is enough, because both are made together below.
    if (s_jdatatest_class)
        return;
    make_jdatatest_class();
    make_fcb_class();
}

// The class is compared before the cast, as the two structs have different layouts. Before the
// classes are made both statics are null, and the test on c keeps that from matching.
t_jdataview *jdatatest_dataview(t_object *box)
{
    t_class *c = box ? object_class(box) : nullptr;
    if (c && c == s_jdatatest_class)
        return reinterpret_cast<t_jdatatest *>(box)->dv;
    if (c && c == s_fcb_class)
        return reinterpret_cast<t_fcb *>(box)->dv;
    return nullptr;
}
