// tapwindow.cpp - the Watchpoints window: the controller "tapcontroller" (one
// per process, made on first use), its table box "tapviewer" (a client of the
// table view) and one row "tapdisplay" per watchpoint, attached to it.
//
// Invariants: s_tap_viewer is the viewer made last and not yet freed, and every
// live watchpoint has exactly one row in it; a row lives no longer than its
// watchpoint (its "free" deletes the row) nor its viewer. The window's
// rectangle and the saved column widths outlive the window. Main thread only.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "inspector/toolwindow.h"
#include "inspector/wiretap_internal.h"
#include "kro/atom.h"
#include "kro/atomformat.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jdataview.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/jpatchline.h"
#include "kro/linklist.h"
#include "kro/msgdebug.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "reference/jed.h"
#include "shell/kroviewer.h"
#include "patcher/boxnew.h"
#include "patcher/windowpatcher.h"
#include "kernel/symname.h"

using kro_native::as_method;

namespace {

// Shows the list of watchpoints in a table and turns clicks in it into calls on them.
// tapcontroller_show makes the controller and its window; making the table box from text runs
// tapviewer_new, which adds a row for each existing watchpoint and sets s_tap_viewer, where the
// controller picks it up. Later watchpoints come in through tapviewer_addwiretap. The table view
// then asks the viewer by message name for cell text, menus and values, and passes choices back to
// the setvalue functions. Rows listen to their watchpoints and redraw or delete themselves.
// tapwindow_initclasses has to run first.
struct t_tapviewer {
    t_jbox j_box;        // box header
    double brgba[4];     // row colour 1
    double frgba[4];     // row colour 2
    double frgba2[4];    // selection colour
    double rowheight;    // "rowheight"
    t_jdataview *dv;     // the table; owned
    t_linklist *rows;    // the rows, t_tapdisplay; owned with them
};

// The address of this struct is the row handle the table view passes back as void *row. The title
// is a snapshot: a patcher renamed later keeps its old name in the row.
struct t_tapdisplay {
    t_object d_ob;          // header
    t_object *wiretap;      // its watchpoint; not owned
    t_tapviewer *viewer;    // the viewer that shows it; not owned
    t_symbol *title;        // the watchpoint's patcher title when the row was made
};

struct t_tapcontroller {
    t_object c_ob;          // header
    t_toolwindow window;    // the window's patcher and its table box (a t_tapviewer)
    t_dictionary *widths;   // saved column widths, or null; owned
};

// Null until the table box has been made, and also when making it failed, so callers test it.
t_tapviewer *viewer_of(t_tapcontroller *x) { return reinterpret_cast<t_tapviewer *>(x->window.viewer); }

t_class *s_tap_controller_class = nullptr;
t_class *s_tap_viewer_class = nullptr;
t_class *s_display_class = nullptr;
t_tapcontroller *s_controller = nullptr;  // the one controller, or null
t_tapviewer *s_tap_viewer = nullptr;          // the viewer made last, or null
double s_tap_rect[4] = {300, 100, 380, 400};  // the remembered window rectangle

const char *const k_prefsfile = "tapwindow.kropref";
// The position in this list is the flag value: 1 is watch, 2 is break, and 3 is both bits
// together. The action column passes menu index and flags across unchanged, so the order must not
// be altered.
const char *const k_actions[] = {"none", "watch", "break", "break/watch"};

// Null for a null row and for a row that has let go of its watchpoint; the cell functions stop on
// either.
t_object *row_tap(void *row) { return row ? static_cast<t_tapdisplay *>(row)->wiretap : nullptr; }

//==============================================================================
// Rows.

kro_int tapwindow_display_notify(t_tapdisplay *x, t_symbol *, t_symbol *msg, void *sender, void *data);

t_tapdisplay *display_new(t_object *w, t_tapviewer *viewer)
{
    auto *x = static_cast<t_tapdisplay *>(object_alloc(s_display_class));
    if (!x)
        return nullptr;
    x->wiretap = w;
    x->viewer = viewer;
    // A watchpoint may have no patcher. An untitled patcher named "main" gives "main"; no patcher
    // at all gives the empty symbol.
    t_object *p = wiretap_getpatcher(w);
    t_symbol *title = p ? jpatcher_get_title(p) : nullptr;
    if ((!title || !*title->s_name) && p)
        title = jpatcher_get_name(p);  // a document without its own title: its name
    // Kept non-null here, because tapviewer_getcelltext reads the title's text without a test.
    x->title = title ? title : _common_symbols->s_empty;
    // The row gets a unique registered name before it starts to listen to its watchpoint. Entering
    // it in the list and the table is left to the caller.
    object_register(_common_symbols->s_nobox, symbol_unique(), x);
    object_attach_byptr(x, w);
    return x;
}

void display_free(t_tapdisplay *x)
{
    // Ends only the link to the watchpoint. The list and the table are not touched, so a row that
    // goes while its viewer lives has to go through display_delete.
    if (x->wiretap)
        object_detach_byptr(x, x->wiretap);
    x->wiretap = nullptr;
}

// Takes the row out of its viewer's table and list and frees it.
void display_delete(t_tapdisplay *x)
{
    t_tapviewer *v = x->viewer;
    // The table and the list both hold this pointer, so the row leaves both before it is freed.
    // The list call only unlinks it; the memory goes with object_free below.
    if (v) {
        if (v->dv)
            jdataview_deleterow(v->dv, x);
        if (v->rows)
            linklist_chuckobject(v->rows, x);
    }
    object_free(x);
}

kro_int tapwindow_display_notify(t_tapdisplay *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (sender != x->wiretap)
        return 0;
    if (msg == _common_symbols->s_free) {
        // Frees x, so nothing after this may use it.
        display_delete(x);
    } else if (msg == _common_symbols->s_attr_modified && data && x->viewer && x->viewer->dv) {
        // Only these two attributes matter to the row, and one cell is redrawn rather than the
        // whole row.
        auto *name = static_cast<t_symbol *>(object_method(data, _common_symbols->s_getname));
        if (name == _common_symbols->s_lastmessage || name == sym("flags"))
            jdataview_redrawcell(x->viewer->dv, sym("value"), x);
    }
    return 0;
}

}  // namespace

void tapviewer_addwiretap(t_object *w, t_object *viewer)
{
    // A null viewer means the current one. tapviewer_new passes itself instead, because
    // s_tap_viewer is not set until it has finished.
    auto *v = viewer ? reinterpret_cast<t_tapviewer *>(viewer) : s_tap_viewer;
    // With no viewer there is nothing to add to. The watchpoint gets its row when the next viewer
    // is made and goes through the existing ones.
    if (!v || !w || !v->rows)
        return;
    t_tapdisplay *row = display_new(w, v);
    if (!row)
        return;
    // The list is what keeps the row, so it is filled even when there is no table to show it.
    linklist_append(v->rows, row);
    if (v->dv)
        jdataview_addrow(v->dv, row);
}

namespace {

//==============================================================================
// The table box's client answers.

// Copies s into the caller's buffer, cut to its size.
void copy_tap_text(const char *s, char *text, kro_int size)
{
    // snprintf cuts the text and still ends it with a null: "Watchpoints" in a buffer of 8 becomes
    // "Watchpo". The "%s" keeps percent signs in the text from being read as a format.
    if (text && size > 0)
        snprintf(text, size_t(size), "%s", s ? s : "");
}

void tapviewer_getcelltext(t_tapviewer *, t_symbol *col, void *row, char *text, kro_int size)
{
    t_object *w = row_tap(row);
    if (!w || !text || size <= 0)
        return;
    // The "number" and "action" columns match no branch and leave the buffer as it was: one is
    // painted, the other is a menu.
    if (col == sym("classname")) {
        copy_tap_text(wiretap_getsenderclass(w)->s_name, text, size);
    } else if (col == sym("patchername")) {
        copy_tap_text(static_cast<t_tapdisplay *>(row)->title->s_name, text, size);
    } else if (col == sym("value")) {
        // The text is emptied before the read, so a watchpoint that has caught no message shows a
        // blank cell.
        kro_int ac = 0;
        t_atom *av = nullptr;
        *text = 0;
        if (object_attr_getvalueof(w, _common_symbols->s_lastmessage, &ac, &av) == 0 && ac > 0 && av) {
            // A copy of the size, because atom_gettext takes it by address. The text goes straight
            // into the caller's buffer.
            kro_int room = size;
            atom_gettext(ac, av, &room, &text, 0);
        }
        if (av)
            sysmem_freeptr(av);
    } else if (col == sym("count")) {
        // Room enough for a 64-bit number, which needs at most 20 characters and the closing null.
        char n[32];
        snprintf(n, sizeof n, "%ld", long(wiretap_getcount(w)));
        copy_tap_text(n, text, size);
    } else if (col == sym("history")) {
        // At most 256 bytes are used, whatever the buffer holds: a size of 1000 is passed as 256,
        // a size of 100 as it is.
        wiretap_recenttext(w, 0, text, size < 256 ? size : 256);
    }
}

void tapviewer_getcellvalue(t_tapviewer *, t_symbol *col, void *row, kro_int *count, t_atom *values)
{
    if (!count)
        return;
    t_object *w = row_tap(row);
    // On entry *count is the room in values, on return the number filled in. Only the action
    // column has a value; other columns report 0.
    if (col != sym("action") || !w || !values || *count < 1) {
        *count = 0;
        return;
    }
    // The flags serve directly as the index of the chosen entry in k_actions.
    atom_setlong(values, wiretap_getflags(w));
    *count = 1;
}

void tapviewer_getcellmenu(t_tapviewer *, t_symbol *col, void *row, kro_int *count, t_atom *items, char **enabled)
{
    if (!count)
        return;
    // The room is saved before the count is set to 0, so each early return below reports an empty
    // menu.
    kro_int room = *count;
    *count = 0;
    t_object *w = row_tap(row);
    if (!w || !items)
        return;
    // Seven is the length of the longer menu. Entries start out enabled, and the number menu
    // switches some off.
    const char *texts[7];
    char on[7] = {1, 1, 1, 1, 1, 1, 1};
    kro_int n = 0;
    if (col == sym("number")) {
        const bool some = wiretap_historycount(w) > 0;
        // The positions here are the cases in tapviewer_number_setvalue. A new entry in the middle
        // would shift each one after it.
        const char *number[] = {"Remove Watchpoint", "Show in Patcher", "Reset Count", "-",
                                wiretap_gethistoryon(w) ? "Disable History" : "Enable History", "Clear History",
                                "Open History in Text Window"};
        for (const char *t : number)
            texts[n++] = t;
        // Entry 3 is the separator line. Clearing and opening the history need at least one
        // recorded message.
        on[3] = 0;
        on[5] = on[6] = some ? 1 : 0;
    } else if (col == sym("action")) {
        for (const char *t : k_actions)
            texts[n++] = t;
    } else {
        return;
    }
    if (room > 0 && n > room)
        n = room;
    for (kro_int i = 0; i < n; i++)
        atom_setsym(&items[i], sym(texts[i]));
    *count = n;
    // The array is allocated here and passes to the caller. It has seven bytes for either menu, so
    // its size does not depend on n.
    if (enabled) {
        *enabled = static_cast<char *>(sysmem_newptrclear(7));
        if (*enabled)
            std::memcpy(*enabled, on, 7);
    }
}

// The cast works because a row starts with its object header.
t_object *tapviewer_getrowobject(t_tapviewer *, void *row) { return static_cast<t_object *>(row); }
void tapviewer_selected(t_tapviewer *, t_symbol *, void *) {}

void menu_component(kro_int *kind, kro_int *options, kro_int value)
{
    // Either pointer may be null when the caller wants only the other answer.
    if (kind)
        *kind = JCOLUMN_COMPONENT_MENU;
    if (options)
        *options = value;
}

// The options are those of the action column plus 4, the part for painting as a plain cell,
// because number_paint draws the badge itself.
void tapviewer_number_rowcomponent(t_tapviewer *, t_symbol *, void *, kro_int *kind, kro_int *options)
{
    menu_component(kind, options, 13);  // indexed, painted as the plain cell, click first
}

void tapviewer_action_rowcomponent(t_tapviewer *, t_symbol *, void *, kro_int *kind, kro_int *options)
{
    menu_component(kind, options, 9);  // indexed, click first
}

// The deferred "Remove Watchpoint": the watchpoint is looked up by the name
// it was registered under, so one removed meanwhile is left alone.
void remove_deferred(void *, t_symbol *name, kro_int, t_atom *)
{
    t_object *w = name ? static_cast<t_object *>(object_findregistered(_common_symbols->s_nobox, name)) : nullptr;
    // The class is checked before the object goes to the wiretap functions, since the lookup by
    // name alone does not say what was found.
    if (!w || object_classname(w) != sym("wiretap"))
        return;
    // The patch cord is asked to remove its watchpoint. The row is not touched here: it goes when
    // the watchpoint's "free" reaches tapwindow_display_notify.
    if (t_jpatchline *cord = wiretap_getcord(w))
        object_method(cord, sym("removewiretap"));
}

void open_history(t_object *w)
{
    kro_int length = 0;
    char *text = wiretap_wholetext(w, &length);
    // No editor is opened for an empty history. The text belongs to this function and is released
    // at the end, even if no editor could be made.
    if (text && length > 0) {
        if (t_object *ed = jed_new(nullptr, 0)) {
            object_method(ed, sym("settext"), text, sym("utf-8"));
            char title[512];
            // A long class name is cut to fit the title buffer.
            snprintf(title, sizeof title, "Wiretap History (%s)", wiretap_getsenderclass(w)->s_name);
            object_attr_setsym(ed, _common_symbols->s_title, sym(title));
        }
    }
    if (text)
        sysmem_freeptr(text);
}

void tapviewer_number_setvalue(t_tapviewer *x, t_symbol *, void *row, kro_int count, t_atom *values)
{
    t_object *w = row_tap(row);
    if (!w || count < 1 || !values)
        return;
    // The value is the index in the menu built by tapviewer_getcellmenu. Index 3, the separator,
    // falls to the default and does nothing.
    switch (atom_getlong(values)) {
    case 0:
        // Removing the watchpoint deletes this row, which the table view is still working on, so
        // it is put off until the call is over. The name is passed rather than the pointer, which
        // may be stale by then.
        defer_sys_low(nullptr, as_method(remove_deferred), wiretap_getname(w), 0, nullptr);
        break;
    case 1:
        if (t_object *p = wiretap_getpatcher(w))
            object_method(p, _common_symbols->s_vis);
        break;
    case 2:
        wiretap_resetcount(w);
        if (x->dv)
            jdataview_redrawcell(x->dv, sym("count"), row);
        break;
    case 4:
        // Flips the setting, and with it the wording of this entry the next time the menu is
        // built.
        wiretap_sethistoryon(w, !wiretap_gethistoryon(w));
        break;
    case 5:
        wiretap_clearhistory(w);
        break;
    case 6:
        open_history(w);
        break;
    default:
        break;
    }
}

void tapviewer_action_setvalue(t_tapviewer *x, t_symbol *, void *row, kro_int count, t_atom *values)
{
    t_object *w = row_tap(row);
    if (!w || count < 1 || !values)
        return;
    kro_int index = atom_getlong(values);
    // The index is the new flag value, so 3 sets watch and break together. A number outside 0 to 3
    // changes nothing.
    if (index >= 0 && index <= 3)
        wiretap_changeflags(w, index);
    // The whole row is redrawn because the badge in the number column takes its colour from the
    // same flags.
    if (x->dv)
        jdataview_redrawrow(x->dv, row);
}

}  // namespace

// The number badge of a watchpoint with flags and id in a cell w wide.
void tapviewer_paintbadge(t_jgraphics *g, double width, kro_int flags, kro_int id)
{
    static const t_jrgba watch{0.921569, 0.631373, 0.345098, 1}, brk{0.866667, 0.274510, 0.321569, 1},
        none{0.8, 0.858824, 0.8, 1};
    // Watch is tested first, so flags of 3 give the watch colour here and the break colour in the
    // dot added below. Flags of 2 give the break colour, 0 the pale one.
    const t_jrgba &c = (flags & 1) ? watch : (flags & 2) ? brk : none;
    // The centre for both directions, so the vertical place also follows the width. A width of 22
    // gives 11, and the circle runs from 3 to 19 each way.
    const double m = width / 2;
    jgraphics_set_source_jrgba(g, &c);
    jgraphics_ellipse(g, m - 8, m - 8, 16, 16);
    jgraphics_fill(g);
    if (flags == 3) {
        t_jrgba dot = brk;
        // The dot is solid while g_kro_trace is set and partly transparent otherwise, so the same
        // watchpoint can look different without any change to its flags.
        dot.alpha = g_kro_trace.load() ? 1.0 : 0.68;
        jgraphics_set_source_jrgba(g, &dot);
        jgraphics_ellipse(g, m - 5, m - 5, 9, 9);
        jgraphics_fill(g);
    }
    char text[32];
    snprintf(text, sizeof text, "%ld", long(id));
    t_jfont *font = jfont_create("Arial", 0, 1, 11.5);
    t_jtextlayout *layout = jtextlayout_create();
    if (font && layout) {
        jtextlayout_set(layout, text, font, m - 4, m - 7, 20, 20, 9, 1);
        // White on the two strong colours, black on the pale one used for flags of 0.
        const t_jrgba ink = flags ? t_jrgba{1, 1, 1, 1} : t_jrgba{0, 0, 0, 1};
        jtextlayout_settextcolor(layout, &ink);
        jtextlayout_draw(layout, g);
    }
    // Each is tested alone, because one may have been made when the other was not.
    if (layout)
        jtextlayout_destroy(layout);
    if (font)
        jfont_destroy(font);
}

namespace {

void tapviewer_number_paint(t_tapviewer *, t_object *view, t_symbol *, void *row, double *width, double *, kro_int)
{
    t_object *w = row_tap(row);
    // The drawing context is asked for only when there is a view. The badge is drawn only if row,
    // context and width are all there.
    t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
    if (w && g && width)
        tapviewer_paintbadge(g, *width, wiretap_getflags(w), wiretap_getid(w));
}

void tapviewer_columnclue(t_tapviewer *, t_jcolumn *col, kro_int, const char **headline, const char **text,
                          char *lookup)
{
    // The strings handed out are a literal and a column symbol's text, so the caller has nothing
    // to free.
    if (!col || !headline || !text)
        return;
    *headline = "tapwindow";
    *text = jcolumn_getname(col)->s_name;
    if (lookup)
        *lookup = 1;
}

kro_int tapviewer_containersizechange(t_tapviewer *x, double *w, double *h, double *nw, double *nh)
{
    // A missing width or height is passed as 0. The results go straight into the caller's nw and
    // nh.
    return jdataview_containersizechange(reinterpret_cast<t_object *>(x), w ? *w : 0, h ? *h : 0, nw, nh, 1, 1);
}

void tapviewer_newpatcherview(t_tapviewer *x, t_object *view) { jdataview_patchervis(x->dv, view); }
void tapviewer_freepatcherview(t_tapviewer *x, t_object *view) { jdataview_patcherinvis(x->dv, view); }
kro_int tapviewer_notify(t_tapviewer *, t_symbol *, t_symbol *, void *, void *) { return 0; }

void tapwindow_make_dataview(t_tapviewer *x)
{
    // Row height and selection colour are read here once, so the box's attributes must have been
    // applied before this runs.
    t_jdataview *dv = kroviewer_newlisttable(reinterpret_cast<t_object *>(x), x->rowheight, x->frgba2);
    x->dv = dv;
    // The pointer is stored even when null, and the code that adds or redraws rows tests it.
    if (!dv)
        return;
    jdataview_setcanselectmultiple(dv, 0);
    const t_jrgba c1{x->brgba[0], x->brgba[1], x->brgba[2], x->brgba[3]};
    const t_jrgba c2{x->frgba[0], x->frgba[1], x->frgba[2], x->frgba[3]};
    jdataview_setrowcolor1(dv, &c1);
    jdataview_setrowcolor2(dv, &c2);
    // The first string of each column is the name the cell functions compare with. The strings
    // such as "number_paint" must match method names in make_tap_viewer_class, because they are
    // looked up by name.
    const t_listcolumn columns[] = {
        {"number", "", 22, 22, 22, false, false, false, "number_paint", "number_rowcomponent", "number_setvalue",
         nullptr},
        {"action", "Action", 50, 40, 80, false, true, false, nullptr, "action_rowcomponent", "action_setvalue", nullptr},
        {"classname", "Sender", 75, 50, 150, false, true, false, nullptr, nullptr, nullptr, nullptr},
        {"patchername", "Patcher", 75, 50, 150, false, true, false, nullptr, nullptr, nullptr, nullptr},
        {"value", "Value", 75, 50, 250, false, false, false, nullptr, nullptr, nullptr, nullptr},
        {"count", "Count", 60, 30, 100, false, true, false, nullptr, nullptr, nullptr, nullptr},
        {"history", "History", 100, 30, 350, false, true, false, nullptr, nullptr, nullptr, nullptr},
    };
    kroviewer_addcolumns(dv, columns, std::size(columns));
}

void *tapviewer_new(t_symbol *, kro_int argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = static_cast<t_tapviewer *>(box_newinstance(s_tap_viewer_class, 71, argc, argv, &d));
    if (!x)
        return nullptr;
    // Defaults come first and the box's own attributes are laid over them: the row height of 18
    // becomes 21 when the box is made by tapwindow_make_window.
    box_setrgba(x->brgba, 1, 1, 1, 1);
    box_setrgba(x->frgba, 0.95, 0.95, 0.95, 1);
    box_setrgba(x->frgba2, 0.65, 0.67, 0.75, 1);
    x->rowheight = 18;
    attr_dictionary_process(x, d);
    tapwindow_make_dataview(x);
    // The list must exist before the loop, because tapviewer_addwiretap turns back when there is
    // none. The table exists by now too, so each row goes into both.
    x->rows = linklist_new();
    for (kro_int i = 0; i < wiretap_count(); i++)
        tapviewer_addwiretap(wiretap_getindex(i), reinterpret_cast<t_object *>(x));
    jbox_ready(&x->j_box);
    // Published last, when the viewer is complete. tapwindow_make_window reads it right after the
    // box is made.
    s_tap_viewer = x;
    return x;
}

void tapviewer_free(t_tapviewer *x)
{
    // Cleared only if it is this viewer, so a newer one stays current. It comes before the rows
    // are freed, so a new watchpoint is not added to a viewer that is going.
    if (s_tap_viewer == x)
        s_tap_viewer = nullptr;
    kroviewer_freelistbox(&x->rows, &x->dv);
    jbox_free(&x->j_box);
}

//==============================================================================
// The controller and its window.

void remember_tap_rect(t_object *view)
{
    t_atom *rect = nullptr;
    kro_int count = 0;
    // Without a view, or with fewer than four values, the remembered rectangle stays. Values go
    // through float, as they do in pref_setrect, so 100.1 is kept as about 100.0999985.
    if (view && object_attr_getvalueof(view, sym("rect"), &count, &rect) == 0 && count >= 4 && rect)
        for (int i = 0; i < 4; i++)
            s_tap_rect[i] = double(float(atom_getfloat(rect + i)));
    if (rect)
        sysmem_freeptr(rect);
}

void tapwindow_make_window(t_tapcontroller *x)
{
    char text[512];
    // The window opens at the remembered rectangle; later changes to s_tap_rect do not move it
    // through this text.
    snprintf(text, sizeof text,
             "@defrect %.6f %.6f %.6f %.6f @title Watchpoints @bgcolor %.6f %.6f %.6f %.6f @presentation 0 "
             "@toolbarid \"\"",
             s_tap_rect[0], s_tap_rect[1], s_tap_rect[2], s_tap_rect[3], 1.0, 1.0, 1.0, 1.0);
    x->window.patcher = windowpatcher_newfromtext(text);
    if (!x->window.patcher)
        return;
    object_attach_byptr_register(x, x->window.patcher, _common_symbols->s_nobox);
    // Widths left from an earlier window give way to those in the preference file. If the file
    // cannot be read, widths stays null and the columns keep their built-in widths.
    if (x->widths)
        object_free(x->widths);
    x->widths = nullptr;
    t_dictionary *widths = nullptr;
    if (preferences_readdictionary(k_prefsfile, &widths) == 0)
        x->widths = widths;
    else if (widths)
        object_free(widths);
    t_symbol *font = preferences_getsym(sym("system_fontname"));
    // The table starts at 0, 0 with the width and height of the window rectangle, so it fills the
    // window. The attributes in the text reach tapviewer_new and replace its defaults.
    t_object *box = newobject_sprintf(
        x->window.patcher,
        "@kroclass tapviewer @patching_rect %.6f %.6f %.6f %.6f @fontname \"%s\" \t\t@fontsize 14. @rowheight 21. "
        "@frgba .97 .97 .89 1.0 @brgba 1.0 1.0 1.0 1.0",
        0.0, 0.0, s_tap_rect[2], s_tap_rect[3], font ? font->s_name : "");
    // The window is kept without a table. Its viewer stays unset, which viewer_of passes on as
    // null.
    if (!box) {
        object_error(&x->c_ob, "could not make tapviewer");
        return;
    }
    // tapviewer_new has just run inside the call above and set s_tap_viewer, so this is the viewer
    // of the new box.
    x->window.viewer = reinterpret_cast<t_object *>(s_tap_viewer);
    object_attach_byptr_register(x, box, _common_symbols->s_nobox);
}

void tapwindow_controller_free(t_tapcontroller *x)
{
    // The window goes first, while the controller's other fields are still valid.
    toolwindow_free(&x->c_ob, &x->window);
    if (x->widths)
        object_free(x->widths);
    x->widths = nullptr;
    if (s_controller == x)
        s_controller = nullptr;
}

kro_int tapwindow_controller_notify(t_tapcontroller *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    // A nonzero answer means the controller is finished. From there on x is only compared, not
    // read, and the next tapcontroller_show makes a new one.
    if (toolwindow_notify(&x->c_ob, &x->window, msg, sender, remember_tap_rect) && s_controller == x)
        s_controller = nullptr;
    return 0;
}

void controller_patcherview_invis(t_tapcontroller *x, t_object *view)
{
    // Rectangle and widths are taken while the view and the table are still there. The widths go
    // to the file for later windows and stay in x->widths for showing this one again.
    remember_tap_rect(view);
    if (x->widths)
        object_free(x->widths);
    x->widths = nullptr;
    if (viewer_of(x) && viewer_of(x)->dv) {
        jdataview_savecolumnwidths(viewer_of(x)->dv, &x->widths);
        if (x->widths)
            preferences_writedictionary(x->widths, k_prefsfile);
    }
}

kro_int controller_updatecommand(t_tapcontroller *x, t_symbol *command, kro_int *handled)
{
    // Each command that arrives is claimed, and whether it is enabled is answered below.
    if (handled)
        *handled = 1;
    return object_commandenabled(x, command);
}

//==============================================================================
// The preference "tapwindow_rect".

kro_int pref_getrect(void *, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc_array(4, ac, av, &alloc))
        return err;
    // The remembered rectangle is the fallback. While the window has a view, its present rectangle
    // is reported instead, without being stored in s_tap_rect.
    double rect[4] = {s_tap_rect[0], s_tap_rect[1], s_tap_rect[2], s_tap_rect[3]};
    t_object *view = s_controller && s_controller->window.patcher ? jpatcher_get_firstview(s_controller->window.patcher) : nullptr;
    t_atom *vr = nullptr;
    kro_int vc = 0;
    if (view && object_attr_getvalueof(view, sym("rect"), &vc, &vr) == 0 && vc >= 4 && vr)
        for (int i = 0; i < 4; i++)
            rect[i] = atom_getfloat(vr + i);
    if (vr)
        sysmem_freeptr(vr);
    for (int i = 0; i < 4; i++)
        atom_setfloat(*av + i, rect[i]);
    *ac = 4;
    return 0;
}

// Four numbers or nothing: a shorter value leaves the rectangle as it was.
kro_int pref_setrect(void *, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 4 || !av)
        return -1;
    // The types are checked in a pass of their own before anything is written, so 10, 20, a symbol
    // and 40 change none of the four numbers.
    for (int i = 0; i < 4; i++)
        if (av[i].a_type != A_LONG && av[i].a_type != A_FLOAT)
            return -1;
    for (int i = 0; i < 4; i++)
        s_tap_rect[i] = double(float(atom_getfloat(av + i)));
    return 0;
}

void make_tap_viewer_class()
{
    // The colour texts repeat the numbers set in tapviewer_new, so a changed default has to be
    // changed in both places.
    const t_listbox_colour colours[] = {{"brgba", offsetof(t_tapviewer, brgba), "1. 1. 1. 1."},
                                        {"frgba", offsetof(t_tapviewer, frgba), "0.95 0.95 0.95 1."},
                                        {"frgba2", offsetof(t_tapviewer, frgba2), "0.65 0.67 0.75 1."}};
    // The table view finds these by name. Those that begin with "number_" or "action_" are named
    // in the column list in tapwindow_make_dataview and must be renamed together with it.
    const t_class_method_row methods[] = {
        {"getcelltext", as_method(tapviewer_getcelltext)},
        {"getcellvalue", as_method(tapviewer_getcellvalue)},
        {"getcellmenu", as_method(tapviewer_getcellmenu)},
        {"getrowobject", as_method(tapviewer_getrowobject)},
        {"selected", as_method(tapviewer_selected)},
        {"number_rowcomponent", as_method(tapviewer_number_rowcomponent)},
        {"action_rowcomponent", as_method(tapviewer_action_rowcomponent)},
        {"number_setvalue", as_method(tapviewer_number_setvalue)},
        {"action_setvalue", as_method(tapviewer_action_setvalue)},
        {"number_paint", as_method(tapviewer_number_paint)},
        {"columnclue", as_method(tapviewer_columnclue)},
        {"containersizechange", as_method(tapviewer_containersizechange)},
        {"newpatcherview", as_method(tapviewer_newpatcherview)},
        {"freepatcherview", as_method(tapviewer_freepatcherview)},
        {"notify", as_method(tapviewer_notify)},
    };
    const t_listbox_class spec = {"tapviewer",
                                  as_method(tapviewer_new),
                                  as_method(tapviewer_free),
                                  sizeof(t_tapviewer),
                                  colours,
                                  std::size(colours),
                                  offsetof(t_tapviewer, rowheight),
                                  offsetof(t_tapviewer, dv),
                                  ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERSET,
                                  methods,
                                  std::size(methods)};
    t_class *c = kroviewer_makelistclass(spec);
    s_tap_viewer_class = c;
}

}  // namespace

void tapcontroller_redraw(void)
{
    // Does nothing while the window has no view. A change of g_kro_trace alters the badges without
    // any notice from the watchpoints, so such a change needs a call to this.
    if (s_controller && s_controller->window.patcher && jpatcher_get_firstview(s_controller->window.patcher) && s_tap_viewer &&
        s_tap_viewer->dv)
        jdataview_redrawrow(s_tap_viewer->dv, nullptr);
}

void tapcontroller_show(void)
{
    // Before tapwindow_initclasses has run there is no class to make a controller from, and the
    // call does nothing.
    if (!s_tap_controller_class)
        return;
    if (!s_controller) {
        s_controller = static_cast<t_tapcontroller *>(object_alloc(s_tap_controller_class));
        if (!s_controller)
            return;
    }
    t_tapcontroller *x = s_controller;
    // The window is built once and then shown again. If it could not be built, the controller
    // stays and the next call tries again.
    if (!x->window.patcher)
        tapwindow_make_window(x);
    if (!x->window.patcher)
        return;
    t_object *view = jpatcher_get_firstview(x->window.patcher);
    // Saved widths are applied only while there is no view yet, so a window that is already open
    // keeps the widths the user has just set.
    if (!view && x->widths && viewer_of(x) && viewer_of(x)->dv)
        jdataview_restorecolumnwidths(viewer_of(x)->dv, x->widths);
    object_method(x->window.patcher, _common_symbols->s_vis);
    // Looked up again, because the view may have been made by "vis" just above.
    if ((view = jpatcher_get_firstview(x->window.patcher)))
        object_attr_setobj(view, sym("owner"), &x->c_ob);
}

t_object *tapcontroller_patcher(void) { return s_controller ? s_controller->window.patcher : nullptr; }

t_jdataview *tapviewer_dataview(void) { return s_tap_viewer ? s_tap_viewer->dv : nullptr; }

void tapwindow_initclasses(void)
{
    // The controller class is the guard for all three classes, as it is set after the other two
    // are registered.
    if (s_tap_controller_class)
        return;
    s_display_class = class_new("tapdisplay", nullptr, as_method(display_free), sizeof(t_tapdisplay), nullptr, 0);
    class_addmethod(s_display_class, as_method(tapwindow_display_notify), "notify", A_CANT, 0);
    class_register(_common_symbols->s_nobox, s_display_class);
    make_tap_viewer_class();
    t_class *c = class_new("tapcontroller", nullptr, as_method(tapwindow_controller_free), sizeof(t_tapcontroller), nullptr, 0);
    class_addmethod(c, as_method(tapwindow_controller_notify), "notify", A_CANT, 0);
    class_addmethod(c, as_method(controller_patcherview_invis), "patcherview_invis", A_CANT, 0);
    class_addmethod(c, as_method(controller_updatecommand), "updatecommand", A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    // tapcontroller_show tests this pointer, so it is set before the function is made reachable
    // through the symbol.
    s_tap_controller_class = c;
    // Code that knows only the name opens the window through the symbol.
    sym("tapcontroller_show")->s_thing = reinterpret_cast<t_object *>(reinterpret_cast<kro_word>(&tapcontroller_show));
    // The getter and setter work on the same rectangle the window uses, so a stored preference
    // decides where the next window opens.
    preferences_define("tapwindow_rect", "atom", "Wiretap Window Location", "rect", "Windows", 0,
                       as_method(pref_getrect), as_method(pref_setrect), PREFERENCES_FLAGS_INVISIBLE);
}
