// midisetup.h - the model of the MIDI setup window: the device viewer and
// its rows, and the cell protocol a table view asks it (column names
// "kind", "enable", "name", "abbrev", "offset"). Main thread only.
#pragma once

#include "kro/jgraphics.h"
#include "kro/linklist.h"
#include "kro/sysmidi.h"

struct t_deviceviewer;

// One row: one port.
struct t_devdisplay {
    t_object d_ob;               // header
    t_midiportinfo *d_port;      // the port; not owned
    t_deviceviewer *d_viewer;    // the viewer; not owned
    char d_input;                // 1 for an input port
    char d_italic;               // the port is saved: shown in italics
};

// The viewer.
struct t_deviceviewer {
    t_object v_ob;            // header
    t_jrgba v_instripe1;      // input rows, alternate flag set
    t_jrgba v_instripe2;      // input rows, flag clear
    t_jrgba v_outstripe1;     // output rows, alternate flag set
    t_jrgba v_outstripe2;     // output rows, flag clear
    t_jrgba v_selection;      // selection colour
    t_object *v_dv;           // the table view (none until the table-view module exists)
    t_linklist *v_rows;       // t_devdisplay, inputs first; owned
    double v_rowheight;       // pixels
    t_object *v_sysmidi;      // the MIDI system; not owned
    t_linklist *v_inports;    // the system's input list; not owned
    t_linklist *v_outports;   // the system's output list; not owned
};

// A new viewer with one row per port (it becomes the one midisetup_show
// keeps). Null when memory runs out.
t_deviceviewer *deviceviewer_new(void);
// The viewer made last, or null.
t_deviceviewer *deviceviewer_get(void);
kro_int deviceviewer_rowcount(t_deviceviewer *v);
t_devdisplay *deviceviewer_row(t_deviceviewer *v, kro_int i);

// Cells: the text of a column ("" for none); the value (false for none);
// the menu entries of "abbrev" or "offset" (their count; texts filled up to
// room); a value chosen (a menu's position, clamped to the menu).
void deviceviewer_getcelltext(t_deviceviewer *v, t_symbol *col, t_devdisplay *row, char *text, kro_int size);
bool deviceviewer_getcellvalue(t_deviceviewer *v, t_symbol *col, t_devdisplay *row, kro_int *value);
kro_int deviceviewer_getcellmenu(t_deviceviewer *v, t_symbol *col, char texts[][12], kro_int room);
void deviceviewer_setvalue(t_deviceviewer *v, t_symbol *col, t_devdisplay *row, kro_int value);
// Text style: 2 (italic) for saved ports, else the proposed one.
kro_int deviceviewer_textstyle(t_deviceviewer *v, t_devdisplay *row, kro_int proposed);
// Row colour from the stripes of its direction.
t_jrgba deviceviewer_getrowcolor(t_deviceviewer *v, t_devdisplay *row, kro_int alternate);
// Row component of a column: check box (1, options 0) or menu (5, options 9).
void deviceviewer_rowcomponent(t_symbol *col, kro_int *kind, kro_int *options);

// The remembered window rectangle (x, y, width, height), and the window's
// closing, which remembers where it was and frees the viewer.
void midisetup_getrect(double rect[4]);
void midisetup_closed(const double rect[4]);
