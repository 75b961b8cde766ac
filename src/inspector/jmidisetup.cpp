// jmidisetup.cpp - the MIDI setup window: the singleton "midisetup" (made by
// midisetup_show, freed when its patcher goes), its locked patcher "MIDI
// Setup", the table box "deviceviewer" (a client of the table view) and one
// row object "devdisplay" per MIDI port, inputs first.
//
// The table's "On", "Abbrev" and "Offset" cells write straight into the
// port's record of the MIDI system, as the user's changes, and the system
// keeps and stores its own settings; the window writes no file. Its
// rectangle is remembered while the program runs. The rows are made once per
// window; later changes of the ports' settings only redraw the table.
//
// Invariants: s_setup is the one "midisetup" while its patcher lives;
// s_midi_viewer is the box made last and not yet freed; a row lives no longer
// than its viewer. Main thread only; the port records are changed without
// locks.
#include "inspector/jmidisetup.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "kro/atom.h"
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
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/linklist.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "inspector/toolwindow.h"
#include "kernel/workorigin.h"
#include "midi/sysmidi.h"
#include "patcher/boxnew.h"
#include "patcher/windowpatcher.h"
#include "shell/kroviewer.h"
#include "kernel/symname.h"

using kro_native::as_method;

namespace {

struct t_deviceviewer {
    t_jbox j_box;              // box header
    double instripe1[4];       // input rows, alternate flag set ("instripe1")
    double instripe2[4];       // input rows, flag clear ("instripe2")
    double outstripe1[4];      // output rows, alternate flag set ("outstripe1")
    double outstripe2[4];      // output rows, flag clear ("outstripe2")
    double frgba2[4];          // selection colour ("frgba2")
    t_jdataview *dv;           // the table ("dv"); owned
    t_linklist *rows;          // t_devdisplay, inputs first; owned with them
    double rowheight;          // "rowheight"
    t_object *sysmidi;         // the MIDI system; not owned
    t_linklist *inports;       // the system's input-port list; not owned
    t_linklist *outports;      // the system's output-port list; not owned
};

struct t_devdisplay {
    t_object d_ob;             // header
    t_midiportinfo *port;      // the port; not owned (the MIDI system keeps it)
    t_deviceviewer *viewer;    // the viewer that shows it; not owned
    char input;                // 1 for an input port
    char italic;               // the port is stored in the settings file: shown in italics
};

struct t_midisetup {
    t_object m_ob;             // header
    t_toolwindow window;       // the window's patcher and its table box (a t_deviceviewer)
};

t_class *s_setup_class = nullptr;
t_class *s_midi_viewer_class = nullptr;
t_class *s_row_class = nullptr;
t_midisetup *s_setup = nullptr;           // the one window object, or null
t_deviceviewer *s_midi_viewer = nullptr;       // the viewer made last, or null
double s_midi_rect[4] = {300, 100, 400, 400};  // the remembered window rectangle

constexpr kro_int k_abbrev_entries = 27;  // "_" then "a" .. "z"
constexpr kro_int k_offset_entries = 20;  // 0, 16 .. 304

t_object *as_object(t_deviceviewer *x) { return reinterpret_cast<t_object *>(x); }

// The row's port while the MIDI system still lists it, else null: a port
// deleted while the window is open leaves its row empty, never read again.
t_midiportinfo *row_port(void *row)
{
    const auto *r = static_cast<t_devdisplay *>(row);
    if (!r || !r->viewer)
        return nullptr;
    t_linklist *ports = r->input ? r->viewer->inports : r->viewer->outports;
    return ports && linklist_objptr2index(ports, r->port) >= 0 ? r->port : nullptr;
}

kro_int clamp(kro_int v, kro_int lo, kro_int hi) { return v < lo ? lo : (v > hi ? hi : v); }

t_jrgba rgba(const double c[4]) { return t_jrgba{c[0], c[1], c[2], c[3]}; }

//==============================================================================
// Rows.

kro_int display_notify(t_devdisplay *, t_symbol *, t_symbol *, void *, void *) { return 0; }

void add_row(t_deviceviewer *v, t_midiportinfo *port, char input)
{
    if (!v || !port || !v->rows || !s_row_class)
        return;
    auto *row = static_cast<t_devdisplay *>(object_alloc(s_row_class));
    if (!row)
        return;
    row->port = port;
    row->viewer = v;
    row->input = input;
    row->italic = port->p_saved ? 1 : 0;
    object_register(_common_symbols->s_nobox, symbol_unique(), row);
    linklist_append(v->rows, row);
    if (v->dv)
        jdataview_addrow(v->dv, row);
}

void add_rows_of(t_deviceviewer *v, t_linklist *ports, char input)
{
    for (kro_int i = 0, n = ports ? linklist_getsize(ports) : 0; i < n; i++)
        add_row(v, static_cast<t_midiportinfo *>(linklist_getindex(ports, i)), input);
}

// One row per input port, then one per output port, as the MIDI system lists them.
void viewer_initialize(t_deviceviewer *v)
{
    v->inports = v->sysmidi ? static_cast<t_linklist *>(object_method(v->sysmidi, sym("getinports"))) : nullptr;
    v->outports = v->sysmidi ? static_cast<t_linklist *>(object_method(v->sysmidi, sym("getoutports"))) : nullptr;
    add_rows_of(v, v->inports, 1);
    add_rows_of(v, v->outports, 0);
}

//==============================================================================
// The table box's client answers.

void copy_midi_text(const char *s, char *text, kro_int size)
{
    if (text && size > 0)
        std::snprintf(text, size_t(size), "%s", s ? s : "");
}

void viewer_getcelltext(t_deviceviewer *, t_symbol *col, void *row, char *text, kro_int size)
{
    const t_midiportinfo *p = row_port(row);
    if (!text || size <= 0)
        return;
    *text = 0;
    if (!p)
        return;
    char buffer[32] = "";
    if (col == sym("kind")) {
        copy_midi_text(static_cast<t_devdisplay *>(row)->input ? "input" : "output", text, size);
    } else if (col == sym("name")) {
        copy_midi_text(p->p_name ? p->p_name->s_name : "", text, size);
    } else if (col == sym("abbrev")) {
        if (p->p_abbrev > 0 && p->p_abbrev <= 26)
            std::snprintf(buffer, sizeof buffer, "%c", char('a' + p->p_abbrev - 1));
        else
            std::snprintf(buffer, sizeof buffer, "-");
        copy_midi_text(buffer, text, size);
    } else if (col == sym("offset")) {
        std::snprintf(buffer, sizeof buffer, "%d", int(p->p_chanoffset));
        copy_midi_text(buffer, text, size);
    }
}

void viewer_getcellvalue(t_deviceviewer *, t_symbol *col, void *row, kro_int *count, t_atom *values)
{
    if (!count)
        return;
    const t_midiportinfo *p = row_port(row);
    kro_int value = 0;
    if (!p || !values || *count < 1)
        *count = 0;
    else if (col == sym("enable"))
        value = p->p_enabled;
    else if (col == sym("abbrev"))
        value = p->p_abbrev;
    else if (col == sym("offset"))
        value = p->p_chanoffset / 16;
    else
        *count = 0;
    if (*count) {
        atom_setlong(values, value);
        *count = 1;
    }
}

void viewer_getcellmenu(t_deviceviewer *, t_symbol *col, void *, kro_int *count, t_atom *items, char **enabled)
{
    if (!count)
        return;
    const kro_int room = *count;
    *count = 0;
    const bool abbrev = col == sym("abbrev");
    kro_int n = abbrev ? k_abbrev_entries : (col == sym("offset") ? k_offset_entries : 0);
    if (!items || n == 0)
        return;
    if (room > 0 && n > room)
        n = room;
    for (kro_int i = 0; i < n; i++) {
        if (abbrev) {
            const char letter[2] = {i == 0 ? '_' : char('a' + i - 1), 0};
            atom_setsym(&items[i], sym(letter));
        } else {
            atom_setlong(&items[i], 16 * i);
        }
    }
    *count = n;
    if (enabled) {
        *enabled = static_cast<char *>(sysmem_newptrclear(n));
        if (*enabled)
            std::memset(*enabled, 1, size_t(n));
    }
}

void viewer_getrowcolor(t_deviceviewer *x, void *row, kro_int alternate, t_jrgba *color)
{
    if (!row || !color)
        return;
    if (static_cast<t_devdisplay *>(row)->input)
        *color = rgba(alternate ? x->instripe1 : x->instripe2);
    else
        *color = rgba(alternate ? x->outstripe1 : x->outstripe2);
}

void viewer_textstyle(t_deviceviewer *, t_symbol *, void *row, kro_int *style, kro_int *)
{
    if (row && style && static_cast<t_devdisplay *>(row)->italic)
        *style = 2;  // italic
}

void set_component(kro_int *kind, kro_int *options, kro_int k, kro_int o)
{
    if (kind)
        *kind = k;
    if (options)
        *options = o;
}

void viewer_enable_rowcomponent(t_deviceviewer *, t_symbol *, void *, kro_int *kind, kro_int *options)
{
    set_component(kind, options, JCOLUMN_COMPONENT_CHECKBOX, 0);
}

void viewer_menu_rowcomponent(t_deviceviewer *, t_symbol *, void *, kro_int *kind, kro_int *options)
{
    set_component(kind, options, JCOLUMN_COMPONENT_MENU, 9);  // indexed, click first
}

// The value a setter got: one number, else nothing.
bool one_value(void *row, kro_int count, t_atom *values, kro_int *value)
{
    if (!row_port(row) || count < 1 || !values)
        return false;
    *value = atom_getlong(values);
    return true;
}

void redraw_row(t_deviceviewer *x, void *row)
{
    if (x->dv)
        jdataview_redrawrow(x->dv, row);
}

// Stores a choice of the table in the row's port as the user's change: the
// settings file keeps it even where it equals what a document's automatic
// work had set (PortChange); then redraws the row.
template <class Store>
void user_sets(t_deviceviewer *x, void *row, int fields, Store store)
{
    {
        workorigin_userevent user;  // the table is changed by the user alone
        PortChange change(row_port(row), fields);
        store(row_port(row));
    }
    redraw_row(x, row);
}

void viewer_enable_setvalue(t_deviceviewer *x, t_symbol *, void *row, kro_int count, t_atom *values)
{
    kro_int v = 0;
    if (one_value(row, count, values, &v))
        user_sets(x, row, PORT_ENABLED, [v](t_midiportinfo *p) { p->p_enabled = char(v ? 1 : 0); });
}

void viewer_abbrev_setvalue(t_deviceviewer *x, t_symbol *, void *row, kro_int count, t_atom *values)
{
    kro_int v = 0;
    if (one_value(row, count, values, &v))
        user_sets(x, row, PORT_ABBREV,
                  [v](t_midiportinfo *p) { p->p_abbrev = int16_t(clamp(v, 0, k_abbrev_entries - 1)); });
}

void viewer_offset_setvalue(t_deviceviewer *x, t_symbol *, void *row, kro_int count, t_atom *values)
{
    kro_int v = 0;
    if (one_value(row, count, values, &v))
        user_sets(x, row, PORT_CHANOFFSET,
                  [v](t_midiportinfo *p) { p->p_chanoffset = int16_t(16 * clamp(v, 0, k_offset_entries - 1)); });
}

t_object *viewer_getrowobject(t_deviceviewer *, void *row) { return static_cast<t_object *>(row); }

kro_int viewer_containersizechange(t_deviceviewer *x, double *w, double *h, double *nw, double *nh)
{
    return jdataview_containersizechange(as_object(x), w ? *w : 0, h ? *h : 0, nw, nh, 1, 1);
}

void viewer_newpatcherview(t_deviceviewer *x, t_object *view)
{
    if (x->dv)
        jdataview_patchervis(x->dv, view);
}

void viewer_freepatcherview(t_deviceviewer *x, t_object *view)
{
    if (x->dv)
        jdataview_patcherinvis(x->dv, view);
}

kro_int viewer_notify(t_deviceviewer *, t_symbol *, t_symbol *, void *, void *) { return 0; }

//==============================================================================
// The table box.

void jmidisetup_make_dataview(t_deviceviewer *x)
{
    t_jdataview *dv = kroviewer_newlisttable(as_object(x), x->rowheight, x->frgba2);
    x->dv = dv;
    if (!dv)
        return;
    jdataview_setcanselectmultiple(dv, 0);
    const t_jrgba c1 = rgba(x->instripe1), c2 = rgba(x->instripe2);
    jdataview_setrowcolor1(dv, &c1);
    jdataview_setrowcolor2(dv, &c2);
    const t_listcolumn columns[] = {
        {"kind", "Type", 50, 40, 80, false, false, false, nullptr, nullptr, nullptr, nullptr},
        {"enable", "On", 29, 21, 50, false, false, false, nullptr, "enable_rowcomponent", "enable_setvalue",
         nullptr},
        {"name", "Name", 180, 50, 280, false, true, false, nullptr, nullptr, nullptr, nullptr},
        {"abbrev", "Abbrev", 60, 30, 140, false, true, false, nullptr, "abbrev_rowcomponent", "abbrev_setvalue",
         nullptr},
        {"offset", "Offset", 60, 30, 100, false, false, false, nullptr, "offset_rowcomponent", "offset_setvalue",
         nullptr},
    };
    kroviewer_addcolumns(dv, columns, std::size(columns));
    for (const char *name : {"kind", "name", "abbrev", "offset"})
        if (t_jcolumn *col = jdataview_getnamedcolumn(dv, sym(name)))
            jcolumn_setcelltextstylemsg(col, sym("textstyle"));
}

void *viewer_new(t_symbol *, kro_int argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = static_cast<t_deviceviewer *>(box_newinstance(s_midi_viewer_class, 71, argc, argv, &d));
    if (!x)
        return nullptr;
    box_setrgba(x->instripe1, .96, .97, .835, 1.);
    box_setrgba(x->instripe2, 0.99, 0.99, 0.878, 1.);
    box_setrgba(x->outstripe1, .90, .95, .937, 1.);
    box_setrgba(x->outstripe2, .933, 1., 1., 1.);
    box_setrgba(x->frgba2, 0.65, 0.67, 0.75, 1.);
    x->rowheight = 18;
    attr_dictionary_process(x, d);
    x->sysmidi = sysmidi_getinstance();
    x->rows = linklist_new();
    jmidisetup_make_dataview(x);
    viewer_initialize(x);
    jbox_ready(&x->j_box);
    s_midi_viewer = x;
    return x;
}

void viewer_free(t_deviceviewer *x)
{
    if (s_midi_viewer == x)
        s_midi_viewer = nullptr;
    kroviewer_freelistbox(&x->rows, &x->dv);
    jbox_free(&x->j_box);
}

void make_midi_viewer_class()
{
    const t_listbox_colour colours[] = {
        {"instripe1", offsetof(t_deviceviewer, instripe1), ".96 .97 .835 1."},
        {"instripe2", offsetof(t_deviceviewer, instripe2), "0.99 0.99 0.878 1."},
        {"outstripe1", offsetof(t_deviceviewer, outstripe1), ".90 .95 .937 1."},
        {"outstripe2", offsetof(t_deviceviewer, outstripe2), ".933 1. 1. 1."},
        {"frgba2", offsetof(t_deviceviewer, frgba2), "0.65 0.67 0.75 1."},
    };
    const t_class_method_row methods[] = {
        {"notify", as_method(viewer_notify)},
        {"newpatcherview", as_method(viewer_newpatcherview)},
        {"freepatcherview", as_method(viewer_freepatcherview)},
        {"containersizechange", as_method(viewer_containersizechange)},
        {"getcelltext", as_method(viewer_getcelltext)},
        {"getcellvalue", as_method(viewer_getcellvalue)},
        {"getcellmenu", as_method(viewer_getcellmenu)},
        {"getrowcolor", as_method(viewer_getrowcolor)},
        {"getrowobject", as_method(viewer_getrowobject)},
        {"textstyle", as_method(viewer_textstyle)},
        {"enable_rowcomponent", as_method(viewer_enable_rowcomponent)},
        {"enable_setvalue", as_method(viewer_enable_setvalue)},
        {"abbrev_rowcomponent", as_method(viewer_menu_rowcomponent)},
        {"abbrev_setvalue", as_method(viewer_abbrev_setvalue)},
        {"offset_rowcomponent", as_method(viewer_menu_rowcomponent)},
        {"offset_setvalue", as_method(viewer_offset_setvalue)},
    };
    const t_listbox_class spec = {"deviceviewer",
                                  as_method(viewer_new),
                                  as_method(viewer_free),
                                  sizeof(t_deviceviewer),
                                  colours,
                                  std::size(colours),
                                  offsetof(t_deviceviewer, rowheight),
                                  offsetof(t_deviceviewer, dv),
                                  ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERGET | ATTR_FLAG_NOUSERSET,
                                  methods,
                                  std::size(methods)};
    t_class *c = kroviewer_makelistclass(spec);
    s_midi_viewer_class = c;
}

//==============================================================================
// The window object.

void remember_midi_rect(t_object *view)
{
    t_atom *rect = nullptr;
    kro_int count = 0;
    if (view && object_attr_getvalueof(view, sym("rect"), &count, &rect) == 0 && count >= 4 && rect)
        for (int i = 0; i < 4; i++)
            s_midi_rect[i] = atom_getfloat(rect + i);
    if (rect)
        sysmem_freeptr(rect);
}

void jmidisetup_make_window(t_midisetup *x)
{
    char text[512];
    std::snprintf(text, sizeof text,
                  "@defrect %.6f %.6f %.6f %.6f @title \"MIDI Setup\" @bgcolor 1. 1. 1. 1. @presentation 0 "
                  "@toolbarid \"\"",
                  s_midi_rect[0], s_midi_rect[1], s_midi_rect[2], s_midi_rect[3]);
    x->window.patcher = windowpatcher_newfromtext(text);
    if (!x->window.patcher)
        return;
    object_attach_byptr_register(x, x->window.patcher, _common_symbols->s_nobox);
    t_symbol *font = preferences_getsym(sym("system_fontname"));
    t_object *box = newobject_sprintf(x->window.patcher,
                                      "@kroclass deviceviewer @patching_rect 0. 0. %.6f %.6f @fontname \"%s\" "
                                      "@fontsize 14. @rowheight 21. @frgba .87 .97 .89 1.0 @brgba 1.0 1.0 1.0 1.0",
                                      s_midi_rect[2], s_midi_rect[3], font ? font->s_name : "");
    if (!box) {
        error("could not make deviceviewer");
        return;
    }
    x->window.viewer = as_object(s_midi_viewer);
    object_attach_byptr_register(x, box, _common_symbols->s_nobox);
}

void setup_free(t_midisetup *x)
{
    toolwindow_free(&x->m_ob, &x->window);
    if (s_setup == x)
        s_setup = nullptr;
}

kro_int setup_notify(t_midisetup *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    if (toolwindow_notify(&x->m_ob, &x->window, msg, sender, remember_midi_rect) && s_setup == x)
        s_setup = nullptr;
    return 0;
}

void make_midi_classes()
{
    if (s_setup_class)
        return;
    s_row_class = class_new("devdisplay", nullptr, nullptr, sizeof(t_devdisplay), nullptr, 0);
    class_addmethod(s_row_class, as_method(display_notify), "notify", A_CANT, 0);
    class_register(_common_symbols->s_nobox, s_row_class);
    make_midi_viewer_class();
    t_class *c = class_new("midisetup", nullptr, as_method(setup_free), sizeof(t_midisetup), nullptr, 0);
    class_addmethod(c, as_method(setup_notify), "notify", A_CANT, 0);
    class_register(_common_symbols->s_nobox, c);
    s_setup_class = c;
}

void add_device(t_midiportinfo *port, t_object *viewer, char input)
{
    add_row(viewer ? reinterpret_cast<t_deviceviewer *>(viewer) : s_midi_viewer, port, input);
}

}  // namespace

void midisetup_show(void)
{
    make_midi_classes();
    if (!s_setup) {
        s_setup = static_cast<t_midisetup *>(object_alloc(s_setup_class));
        if (!s_setup)
            return;
        jmidisetup_make_window(s_setup);
    }
    if (s_setup->window.patcher)
        object_method(s_setup->window.patcher, sym("front"));
}

void midisetup_invalidate(void)
{
    auto *viewer = s_setup ? reinterpret_cast<t_deviceviewer *>(s_setup->window.viewer) : nullptr;
    if (!viewer)
        return;
    jbox_redraw(&viewer->j_box);
    redraw_row(viewer, nullptr);
}

void deviceviewer_addinputdevice(t_midiportinfo *port, t_object *viewer) { add_device(port, viewer, 1); }

void deviceviewer_addoutputdevice(t_midiportinfo *port, t_object *viewer) { add_device(port, viewer, 0); }

void deviceviewer_notify_freed(t_object *viewer, t_object *row)
{
    auto *v = reinterpret_cast<t_deviceviewer *>(viewer);
    if (!v || !row || !v->rows || linklist_objptr2index(v->rows, row) < 0)
        return;
    if (v->dv)
        jdataview_deleterow(v->dv, row);
    linklist_chuckobject(v->rows, row);
    object_free(row);
}

t_object *midisetup_patcher(void) { return s_setup ? s_setup->window.patcher : nullptr; }

t_jdataview *midisetup_dataview(void) { return s_midi_viewer ? s_midi_viewer->dv : nullptr; }

void midisetup_getrect(double rect[4])
{
    for (int i = 0; i < 4; i++)
        rect[i] = s_midi_rect[i];
}
