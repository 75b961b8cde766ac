// midisetup.cpp - the model of the MIDI setup window: the device viewer
// (class "deviceviewer") with one row object (class "devdisplay") per MIDI
// port, inputs first, and the cell protocol a table view asks it: texts,
// values, menus, row colours, text styles and the setters of the "On",
// "Abbrev" and "Offset" columns, which write straight into the port record.
//
// The window itself (a locked patcher titled "MIDI Setup" holding the viewer
// as a box, at the remembered rectangle) waits for the window and table-view
// modules; until then midisetup_show makes the viewer alone.
//
// Main thread only; the port records are changed here without locks.
#include "midi/midisetup.h"

#include <cstdio>
#include <cstring>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "midi/sysmidi.h"

using kro_native::as_method;

namespace {

t_class *s_viewer_class = nullptr;   // made on first use
t_class *s_row_class = nullptr;      // made on first use
t_deviceviewer *s_viewer = nullptr;  // the viewer made last, or null
double s_rect[4] = {300, 100, 400, 400};  // remembered window rectangle

constexpr kro_int k_abbrev_entries = 27;  // "_" then "a" .. "z"
constexpr kro_int k_offset_entries = 20;  // 0, 16 .. 304

bool column(t_symbol *col, const char *name) { return col && std::strcmp(col->s_name, name) == 0; }

kro_int clamp(kro_int v, kro_int lo, kro_int hi) { return v < lo ? lo : (v > hi ? hi : v); }

void add_row(t_deviceviewer *v, t_midiportinfo *port, char input)
{
    auto *row = static_cast<t_devdisplay *>(object_alloc(s_row_class));
    if (!row)
        return;
    row->d_port = port;
    row->d_viewer = v;
    row->d_input = input;
    row->d_italic = port->p_saved ? 1 : 0;
    linklist_append(v->v_rows, row);
}

void add_rows_of(t_deviceviewer *v, t_linklist *ports, char input)
{
    for (kro_int i = 0, n = ports ? linklist_getsize(ports) : 0; i < n; i++)
        add_row(v, static_cast<t_midiportinfo *>(linklist_getindex(ports, i)), input);
}

void viewer_free(t_deviceviewer *v)
{
    if (v->v_rows)
        object_free(v->v_rows);
    if (s_viewer == v)
        s_viewer = nullptr;
}

void make_classes()
{
    if (s_viewer_class)
        return;
    s_row_class = class_new("devdisplay", nullptr, nullptr, sizeof(t_devdisplay), nullptr, 0);
    class_register(_common_symbols->s_nobox, s_row_class);
    s_viewer_class = class_new("deviceviewer", nullptr, as_method(viewer_free), sizeof(t_deviceviewer), nullptr, 0);
    class_register(_common_symbols->s_nobox, s_viewer_class);
}

const t_jrgba k_stripes[4] = {{.96, .97, .835, 1.}, {0.99, 0.99, 0.878, 1.}, {.90, .95, .937, 1.}, {.933, 1., 1., 1.}};

}  // namespace

t_deviceviewer *deviceviewer_new(void)
{
    make_classes();
    auto *v = static_cast<t_deviceviewer *>(object_alloc(s_viewer_class));
    if (!v)
        return nullptr;
    v->v_instripe1 = k_stripes[0];
    v->v_instripe2 = k_stripes[1];
    v->v_outstripe1 = k_stripes[2];
    v->v_outstripe2 = k_stripes[3];
    v->v_selection = t_jrgba{0.65, 0.67, 0.75, 1.};
    v->v_rowheight = 18;
    v->v_rows = linklist_new();
    t_object *sm = sysmidi_getinstance();
    v->v_sysmidi = sm;
    v->v_inports = sm ? static_cast<t_linklist *>(object_method(sm, gensym("getinports"))) : nullptr;
    v->v_outports = sm ? static_cast<t_linklist *>(object_method(sm, gensym("getoutports"))) : nullptr;
    add_rows_of(v, v->v_inports, 1);
    add_rows_of(v, v->v_outports, 0);
    s_viewer = v;
    return v;
}

t_deviceviewer *deviceviewer_get(void) { return s_viewer; }

kro_int deviceviewer_rowcount(t_deviceviewer *v) { return linklist_getsize(v->v_rows); }

t_devdisplay *deviceviewer_row(t_deviceviewer *v, kro_int i)
{
    return static_cast<t_devdisplay *>(linklist_getindex(v->v_rows, i));
}

void deviceviewer_getcelltext(t_deviceviewer *v, t_symbol *col, t_devdisplay *row, char *text, kro_int size)
{
    const t_midiportinfo *p = row->d_port;
    text[0] = 0;
    if (column(col, "kind"))
        std::snprintf(text, size_t(size), "%s", row->d_input ? "input" : "output");
    else if (column(col, "name"))
        std::snprintf(text, size_t(size), "%s", p->p_name->s_name);
    else if (column(col, "abbrev") && p->p_abbrev > 0 && p->p_abbrev <= 26)
        std::snprintf(text, size_t(size), "%c", char(96 + p->p_abbrev));
    else if (column(col, "abbrev"))
        std::snprintf(text, size_t(size), "-");
    else if (column(col, "offset"))
        std::snprintf(text, size_t(size), "%d", int(p->p_chanoffset));
}

bool deviceviewer_getcellvalue(t_deviceviewer *v, t_symbol *col, t_devdisplay *row, kro_int *value)
{
    const t_midiportinfo *p = row->d_port;
    if (column(col, "enable"))
        *value = p->p_enabled;
    else if (column(col, "abbrev"))
        *value = p->p_abbrev;
    else if (column(col, "offset"))
        *value = p->p_chanoffset / 16;
    else
        return false;
    return true;
}

kro_int deviceviewer_getcellmenu(t_deviceviewer *v, t_symbol *col, char texts[][12], kro_int room)
{
    kro_int n = column(col, "abbrev") ? k_abbrev_entries : (column(col, "offset") ? k_offset_entries : 0);
    for (kro_int i = 0; i < n && i < room; i++) {
        if (column(col, "abbrev"))
            std::snprintf(texts[i], 12, "%c", i == 0 ? '_' : char(96 + i));
        else
            std::snprintf(texts[i], 12, "%ld", long(16 * i));
    }
    return n;
}

void deviceviewer_setvalue(t_deviceviewer *v, t_symbol *col, t_devdisplay *row, kro_int value)
{
    t_midiportinfo *p = row->d_port;
    if (column(col, "enable"))
        p->p_enabled = char(value);
    else if (column(col, "abbrev"))
        p->p_abbrev = int16_t(clamp(value, 0, k_abbrev_entries - 1));
    else if (column(col, "offset"))
        p->p_chanoffset = int16_t(16 * clamp(value, 0, k_offset_entries - 1));
}

kro_int deviceviewer_textstyle(t_deviceviewer *v, t_devdisplay *row, kro_int proposed)
{
    return row->d_italic ? 2 : proposed;
}

t_jrgba deviceviewer_getrowcolor(t_deviceviewer *v, t_devdisplay *row, kro_int alternate)
{
    if (row->d_input)
        return alternate ? v->v_instripe1 : v->v_instripe2;
    return alternate ? v->v_outstripe1 : v->v_outstripe2;
}

void deviceviewer_rowcomponent(t_symbol *col, kro_int *kind, kro_int *options)
{
    *kind = column(col, "enable") ? 1 : 5;
    *options = column(col, "enable") ? 0 : 9;
}

void midisetup_getrect(double rect[4])
{
    for (int i = 0; i < 4; i++)
        rect[i] = s_rect[i];
}

void midisetup_closed(const double rect[4])
{
    for (int i = 0; i < 4; i++)
        s_rect[i] = rect[i];
    if (s_viewer)
        object_free(s_viewer);
}

void midisetup_show(void)
{
    if (s_viewer)
        return;
    if (!deviceviewer_new())
        error("could not make deviceviewer");
}

void midisetup_invalidate(void) {}
