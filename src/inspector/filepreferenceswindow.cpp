// filepreferenceswindow.cpp - the File Preferences window ("filepreferences")
// and its table box ("fpviewer"): one row per search-path slot with its
// number, label, folder and subfolder switch; commands add, remove and list
// slots.
//
// Invariant: row references are slot numbers (1, 2, ...), so the table's row
// count follows the slot count through filepreferences_updatepaths. The slots
// themselves live in the path list module and are read and stored through
// the slot accessors (settings/filepreferences.cpp). Main thread only.
#include "kro/filepreferences.h"

#include <algorithm>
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
#include "kro/jpatcher_accessors.h"
#include "kro/kutils.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/pathlist.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "obex/classtables.h"
#include "reference/jed.h"
#include "shell/kroviewer.h"
#include "patcher/windowpatcher.h"
#include "kernel/symname.h"
#include "files/pathlist_internal.h"
#include "settings/filepreferences_internal.h"

using kro_native::as_method;

namespace {

// Shows the search-path slots in a table and edits them through the slot accessors.
// filepreferences_show makes the classes, the single window object and its patcher as needed, then
// filepreferences_updatepaths matches the rows to the slots. The table calls the fpviewer methods
// by name for text, values, editors and edits, handing each a row reference that is the slot
// number itself. A closed window leaves its t_filepreferences alive, with patcher and table null,
// until it is shown again or shut down.
struct t_fpviewer {
    t_jbox j_box;       // box header
    t_jdataview *dv;    // the table; owned
    double brgba[4];    // background
    double frgba[4];    // alternate rows
    double frgba2[4];   // selection
    double rowheight;   // "rowheight"
};

// The object outlives its window. Both pointers are cleared by filepreferences_notify when the
// patcher is freed, and make_window fills them again at the next show.
struct t_filepreferences {
    t_object f_ob;      // header
    t_object *patcher;  // the window's patcher, or null once freed; owned
    t_fpviewer *table;  // the table box in it, or null; owned by the patcher
};

t_class *s_class = nullptr;
t_class *s_viewer_class = nullptr;
// The one window object; filepreferences_show makes it and filepreferences_free clears it.
t_filepreferences *s_instance = nullptr;
// How make_window gets at the struct of the box it has just asked for by class name; fpviewer_free
// clears it when that same box goes.
t_fpviewer *s_viewer = nullptr;  // the last "fpviewer" made
// The window's rectangle for the next make_window, replaced by filepreferences_patcherview_invis
// when a view goes away. The last two numbers also give the table box its width and height.
double s_saverect[4] = {200, 100, 585, 380};

// The path symbol of an empty slot; compare with it before treating a slot's path as a folder.
t_symbol *none() { return gensym("<none>"); }

// A row reference is a number dressed as a pointer, slot 3 being the pointer value 3, and must
// never be dereferenced. Slots start at 1, so null is free to mean "no row".
kro_int row_slot(const void *row) { return kro_int(reinterpret_cast<intptr_t>(row)); }
void *slot_row(kro_int slot) { return reinterpret_cast<void *>(intptr_t(slot)); }

// Null when there is no object, no window or no table, which lets the commands run while the
// window is closed.
t_jdataview *table_dv(t_filepreferences *x) { return x && x->table ? x->table->dv : nullptr; }

// The slot of the first selected row, or 0.
kro_int first_selected(t_jdataview *dv)
{
    void **rows = dv ? jdataview_getselectedrows(dv) : nullptr;
    if (!rows)
        return 0;
    // An empty selection may come back as no array or as an array whose first entry is null; both
    // give 0. The array is freed here, the rows in it being mere numbers.
    kro_int slot = rows[0] ? row_slot(rows[0]) : 0;
    sysmem_freeptr(rows);
    return slot;
}

}  // namespace

//==============================================================================
// The table box's client answers.

namespace {

// Fills text for the name, path and number columns; others, such as "recursive", get an empty
// string. The result is terminated and cut to size: with a size of 4, "abcdef" becomes "abc".
void fpviewer_getcelltext(t_fpviewer *, t_symbol *col, void *row, char *text, kro_int size)
{
    if (!text || size <= 0)
        return;
    kro_int slot = row_slot(row);
    char number[32];
    const char *s = "";
    if (col == sym("name")) {
        s = pathslot_getname(slot)->s_name;
    } else if (col == sym("path")) {
        s = pathslot_getpath(slot)->s_name;
    } else if (col == sym("slot")) {
        snprintf(number, sizeof number, "%ld", long(slot));
        s = number;
    }
    // The text goes through "%s" since a label or folder name may itself hold percent signs.
    snprintf(text, size_t(size), "%s", s);
}

// count carries the room in values on entry and the number of atoms written on return. The text
// columns answer 0 here, as their content comes from fpviewer_getcelltext.
void fpviewer_getcellvalue(t_fpviewer *, t_symbol *col, void *row, kro_int *count, t_atom *values)
{
    if (!count)
        return;
    if (!values || *count < 1 || (col != sym("slot") && col != sym("recursive"))) {
        *count = 0;
        return;
    }
    kro_int slot = row_slot(row);
    // Bit 0 of the slot's flags is the subfolder switch; masking keeps other bits out of the
    // checkbox value.
    atom_setlong(values, col == sym("slot") ? slot : (pathslot_getflags(slot) & 1));
    *count = 1;
}

void fpviewer_getcellfiletypes(t_fpviewer *, t_symbol *col, void *, kro_int *count, kro_int **types, char *mustfree)
{
    // Static because the caller gets its address and reads it after the return; mustfree is set to
    // 0 so that the caller does not free it.
    static kro_int folder = 0x666f6c64;  // 'fold'
    if (col != sym("path") || !count || !types)
        return;
    *count = 1;
    *types = &folder;
    if (mustfree)
        *mustfree = 0;
}

// Shared by the name and path columns: a read-only slot gets no editor and no options, others a
// text editor with the options passed in.
void rowcomponent(void *row, kro_int *kind, kro_int *options, kro_int editable_options)
{
    bool ro = pathslot_isreadonly(row_slot(row));
    if (kind)
        *kind = ro ? JCOLUMN_COMPONENT_NONE : JCOLUMN_COMPONENT_TEXTEDITOR;
    if (options)
        *options = ro ? 0 : editable_options;
}

void fpviewer_name_rowcomponent(t_fpviewer *, t_symbol *, void *row, kro_int *kind, kro_int *options)
{
    rowcomponent(row, kind, options, 1);
}

void fpviewer_path_rowcomponent(t_fpviewer *, t_symbol *, void *row, kro_int *kind, kro_int *options)
{
    rowcomponent(row, kind, options, 25);  // editable, with a choose button
}

// The checkbox is offered whatever the slot; fpviewer_recursive_setvalue is where an edit to a
// read-only slot is dropped.
void fpviewer_recursive_rowcomponent(t_fpviewer *, t_symbol *, void *, kro_int *kind, kro_int *options)
{
    if (kind)
        *kind = JCOLUMN_COMPONENT_CHECKBOX;
    if (options)
        *options = 0;
}

// The value of an edited cell, or null for a read-only slot or no value.
const t_atom *edited_value(void *row, kro_int count, const t_atom *values)
{
    // The one gate for the three setters below. It tests the slot again at store time, so the
    // read-only rule does not hang on which editor the cell had.
    return pathslot_isreadonly(row_slot(row)) || count < 1 || !values ? nullptr : values;
}

void fpviewer_name_setvalue(t_fpviewer *, t_symbol *, void *row, kro_int count, t_atom *values)
{
    if (const t_atom *v = edited_value(row, count, values))
        pathslot_setname(row_slot(row), atom_getsym(v));
}

void fpviewer_path_setvalue(t_fpviewer *, t_symbol *, void *row, kro_int count, t_atom *values)
{
    if (const t_atom *v = edited_value(row, count, values))
        pathslot_setpath(row_slot(row), atom_getsym(v));
}

void fpviewer_recursive_setvalue(t_fpviewer *, t_symbol *, void *row, kro_int count, t_atom *values)
{
    // Stores exactly 1 or 0 as the slot's whole flags value, so an edit value of 5 is kept as 1.
    if (const t_atom *v = edited_value(row, count, values))
        pathslot_setflags(row_slot(row), atom_getlong(v) != 0 ? 1 : 0);
}

// Hands out lookup keys, the window's name and the column's name, and sets lookup to mark them as
// such.
void fpviewer_columnclue(t_fpviewer *, t_jcolumn *col, kro_int, const char **headline, const char **text,
                         char *lookup)
{
    if (!col || !headline || !text)
        return;
    *headline = "filepreferenceswindow";
    *text = jcolumn_getname(col)->s_name;
    if (lookup)
        *lookup = 1;
}

// In make_dataview only the "slot" column names this method. user is cleared before the argument
// check, so it is set even when no clue is given.
void fpviewer_cellclue(t_fpviewer *, t_symbol *col, void *, const char **headline, const char **text, char *lookup,
                       char *user)
{
    if (user)
        *user = 0;
    if (!col || !headline || !text)
        return;
    *headline = "filepreferenceswindow";
    *text = col->s_name;
    if (lookup)
        *lookup = 1;
}

// Missing sizes are passed on as 0.
kro_int fpviewer_containersizechange(t_fpviewer *x, double *w, double *h, double *nw, double *nh)
{
    return jdataview_containersizechange(reinterpret_cast<t_object *>(x), w ? *w : 0, h ? *h : 0, nw, nh, 1, 1);
}

// The table must hear of each view that comes and goes, since the patcher tells only the box.
void fpviewer_newpatcherview(t_fpviewer *x, t_object *view) { jdataview_patchervis(x->dv, view); }
void fpviewer_freepatcherview(t_fpviewer *x, t_object *view) { jdataview_patcherinvis(x->dv, view); }
kro_int fpviewer_notify(t_fpviewer *, t_symbol *, t_symbol *, void *, void *) { return 0; }
void fpviewer_doubleclick(t_fpviewer *, t_symbol *, void *) {}

// Reads rowheight and frgba2, so the box's attributes must be set before this runs.
void make_dataview(t_fpviewer *x)
{
    t_jdataview *dv = kroviewer_newlisttable(reinterpret_cast<t_object *>(x), x->rowheight, x->frgba2);
    x->dv = dv;
    if (!dv)
        return;
    // The first string of each column is the symbol the cell methods compare with, and the method
    // strings must match names registered in make_viewer_class. Renaming one side alone leaves the
    // column blank or its edits unheard.
    const t_listcolumn columns[] = {
        {"slot", "#", 35, 20, 100, true, false, false, nullptr, nullptr, nullptr, "cellclue"},
        {"name", "Name", 120, 35, 250, false, true, false, nullptr, "name_rowcomponent", "name_setvalue", nullptr},
        {"path", "Path", 350, 35, 1000, false, false, false, nullptr, "path_rowcomponent", "path_setvalue", nullptr},
        {"recursive", "Subfolders", 60, 20, 100, true, false, false, nullptr, "recursive_rowcomponent",
         "recursive_setvalue", nullptr},
    };
    kroviewer_addcolumns(dv, columns, std::size(columns));
    jdataview_setautosizerightcolumn(dv, 1);
}

// The order matters: the dictionary sets the attributes, the table is built from them, and only
// then is the box declared ready and published in s_viewer.
void *fpviewer_new(t_symbol *, kro_int argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = static_cast<t_fpviewer *>(kroviewer_newlistbox(
        s_viewer_class, argc, argv,
        {offsetof(t_fpviewer, brgba), offsetof(t_fpviewer, frgba), offsetof(t_fpviewer, frgba2),
         offsetof(t_fpviewer, rowheight)},
        &d));
    if (!x)
        return nullptr;
    attr_dictionary_process(x, d);
    make_dataview(x);
    jbox_ready(&x->j_box);
    s_viewer = x;
    return x;
}

void fpviewer_free(t_fpviewer *x)
{
    // A newer box may already have taken s_viewer, so it is cleared only if it still points here.
    if (s_viewer == x)
        s_viewer = nullptr;
    // The table goes first, while the box it was made for is still whole.
    if (x->dv)
        object_free(x->dv);
    jbox_free(&x->j_box);
}

void make_viewer_class()
{
    t_class *c = class_new("fpviewer", as_method(fpviewer_new), as_method(fpviewer_free), sizeof(t_fpviewer),
                           nullptr, A_GIMME, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_CLASS_FONTATTR);
    const t_listbox_colour colours[] = {{"brgba", offsetof(t_fpviewer, brgba), "1. 1. 1. 1."},
                                        {"frgba", offsetof(t_fpviewer, frgba), "0.96 0.96 0.96 1."},
                                        {"frgba2", offsetof(t_fpviewer, frgba2), "0.65 0.67 0.75 1."}};
    kroviewer_addcolours(c, colours, std::size(colours), nullptr, true);
    // The default row height is 14; the window's own box asks for 22 in make_window.
    kroviewer_addtableattrs(c, offsetof(t_fpviewer, rowheight), "14", offsetof(t_fpviewer, dv), ATTR_FLAG_NOSET);
    class_addmethods_cant(c, {
        {"getcelltext", as_method(fpviewer_getcelltext)},
        {"getcellvalue", as_method(fpviewer_getcellvalue)},
        {"getcellfiletypes", as_method(fpviewer_getcellfiletypes)},
        {"name_rowcomponent", as_method(fpviewer_name_rowcomponent)},
        {"path_rowcomponent", as_method(fpviewer_path_rowcomponent)},
        {"recursive_rowcomponent", as_method(fpviewer_recursive_rowcomponent)},
        {"name_setvalue", as_method(fpviewer_name_setvalue)},
        {"path_setvalue", as_method(fpviewer_path_setvalue)},
        {"recursive_setvalue", as_method(fpviewer_recursive_setvalue)},
        {"columnclue", as_method(fpviewer_columnclue)},
        {"cellclue", as_method(fpviewer_cellclue)},
        {"containersizechange", as_method(fpviewer_containersizechange)},
        {"newpatcherview", as_method(fpviewer_newpatcherview)},
        {"freepatcherview", as_method(fpviewer_freepatcherview)},
        {"notify", as_method(fpviewer_notify)},
        {"doubleclick", as_method(fpviewer_doubleclick)},
    });
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 200. 200.");
    class_register(sym("box"), c);
    s_viewer_class = c;
}

//==============================================================================
// The window.

void filepreferences_updatepaths(t_filepreferences *x)
{
    t_jdataview *dv = table_dv(x);
    if (!dv)
        return;
    kro_int slots = path_getprefsize(PATHLIST_SEARCH), rows = jdataview_getnumrows(dv);
    if (slots > rows) {
        for (kro_int s = rows + 1; s <= slots; s++) {
            jdataview_addrow(dv, slot_row(s));
            jdataview_showrow(dv, slot_row(s));
        }
    } else if (slots == rows) {
        jdataview_redrawrow(dv, nullptr);
    } else {
        for (kro_int s = rows; s > slots; s--)
            jdataview_deleterow(dv, slot_row(s));
    }
}

// Can fail at two points: without a patcher nothing is set, so filepreferences_show tries again;
// without the box the window stays, with table null. Rows are not added here but by the
// filepreferences_updatepaths that follows in filepreferences_show.
void make_window(t_filepreferences *x)
{
    char text[512];
    snprintf(text, sizeof text,
             "@defrect %.6f %.6f %.6f %.6f @title \"File Preferences\" @bgcolor %.6f %.6f %.6f %.6f @presentation 0 "
             "@toolbarid filepreferenceswindow",
             s_saverect[0], s_saverect[1], s_saverect[2], s_saverect[3], 1.0, 1.0, 1.0, 1.0);
    x->patcher = windowpatcher_newfromtext(text);
    if (!x->patcher)
        return;
    // Attaching makes the patcher's messages reach filepreferences_notify, which has to learn when
    // the window is freed.
    object_attach_byptr_register(x, x->patcher, sym("nobox"));
    t_symbol *font = preferences_getsym(sym("system_fontname"));
    t_object *box = newobject_sprintf(x->patcher,
                                      "@kroclass fpviewer @patching_rect %.6f %.6f %.6f %.6f @fontname \"%s\" "
                                      "\t\t@fontsize 14. @rowheight 22.",
                                      0.0, 0.0, s_saverect[2], s_saverect[3], font ? font->s_name : "");
    if (!box) {
        object_error(&x->f_ob, "could not make fpviewer");
        return;
    }
    // The box was made inside the call above, and fpviewer_new left it in s_viewer. The later
    // detaches use x->table, so it must be the same object as the box attached on the next line.
    x->table = s_viewer;
    object_attach_byptr_register(x, box, sym("nobox"));
}

// Returns the object even when its window could not be made, so callers must test patcher.
t_filepreferences *filepreferences_new()
{
    auto *x = static_cast<t_filepreferences *>(object_alloc(s_class));
    if (x)
        make_window(x);
    return x;
}

// Detaches before freeing the patcher; otherwise the free messages would come back to
// filepreferences_notify for an object that is itself going away.
void filepreferences_free(t_filepreferences *x)
{
    if (x->table)
        object_detach_byptr(x, x->table);
    if (x->patcher) {
        object_detach_byptr(x, x->patcher);
        object_free(x->patcher);
    }
    if (s_instance == x)
        s_instance = nullptr;
}

// Only "free" messages matter. When the patcher goes, table is cleared with it because the patcher
// owns the box; when the box alone goes, the window is kept and table_dv answers null.
kro_int filepreferences_notify(t_filepreferences *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    if (msg != _common_symbols->s_free)
        return 0;
    if (sender == x->patcher) {
        object_detach_byptr(x, x->patcher);
        x->patcher = nullptr;
        x->table = nullptr;
    } else if (sender == x->table) {
        object_detach_byptr(x, x->table);
        x->table = nullptr;
    }
    return 0;
}

// Appends an empty slot with its subfolder switch on. With 4 slots in use the new one is number 5,
// labelled "userpath_5"; the user then fills in the folder. filepreferences_updatepaths adds the
// row.
void filepreferences_addpath(t_filepreferences *x)
{
    kro_int slot = path_getprefsize(PATHLIST_SEARCH) + 1;
    char label[64];
    snprintf(label, sizeof label, "userpath_%ld", long(slot));
    path_setprefstring(PATHLIST_SEARCH, slot, none(), 1, gensym(label));
    filepreferences_updatepaths(x);
}

// Only the last slot goes together with its row. One in the middle is emptied but keeps its
// number, label and switch, so later slots are not renumbered: of 5, removing 3 leaves 4 and 5
// where they were.
void filepreferences_removepath(t_filepreferences *x)
{
    t_jdataview *dv = table_dv(x);
    kro_int slot = first_selected(dv);
    if (!slot || pathslot_isreadonly(slot))
        return;
    t_symbol *path = pathslot_getpath(slot);
    // An empty slot has no folder to take off the search path.
    if (path != none())
        path_removenamed(path->s_name);
    if (slot == path_getprefsize(PATHLIST_SEARCH)) {
        jdataview_deleterow(dv, slot_row(slot));
        path_setprefstring(PATHLIST_SEARCH, slot, none(), 0, none());
    } else {
        path_setprefstring(PATHLIST_SEARCH, slot, none(), pathslot_getflags(slot), pathslot_getname(slot));
        jdataview_redrawrow(dv, nullptr);
    }
}

// Opens the list as text in a new editor window. s may point into the handle, so the handle is
// freed only after "settext", and also when no editor could be made.
void filepreferences_listpaths(t_filepreferences *)
{
    char **text = path_tobuffer(g_path_pathlist_search);
    if (t_object *ed = jed_new(nullptr, 0)) {
        const char *s = text && *text ? *text : "";
        object_method(ed, sym("settext"), s, sym("utf-8"));
        object_attr_setsym(ed, sym("title"), sym("Path List"));
    }
    if (text)
        sysmem_freehandle(text);
}

// Returns -1 when no row is selected and 0 in the remaining cases, whether or not a folder was
// shown.
kro_int filepreferences_revealinfinder(t_filepreferences *x)
{
    kro_int slot = first_selected(table_dv(x));
    if (!slot)
        return -1;
    t_symbol *path = pathslot_getpath(slot);
    if (path == none() || !*path->s_name)
        return 0;
    // The folder is shown by the desktop's file browser, a class of its own;
    // without it nothing happens.
    t_object *ws = static_cast<t_object *>(object_new(sym("nobox"), sym("workspace")));
    if (!ws)
        return 0;
    int16_t id = 0;
    char name[KRO_FILENAME_MAX] = "";
    if (path_frompathname(path->s_name, &id, name) == 0)
        object_method(ws, sym("revealinfinder"), id, name);
    object_free(ws);
    return 0;
}

// Mirrors the tests the commands make themselves: adding and listing need no selection, removing
// needs a writable slot, revealing needs just a selected one. Change a command's test and this one
// together.
kro_int command_enabled(t_filepreferences *x, t_symbol *command)
{
    if (command == sym("addpath") || command == sym("listpaths"))
        return 1;
    kro_int slot = first_selected(table_dv(x));
    if (command == sym("removepath"))
        return slot && !pathslot_isreadonly(slot);
    if (command == sym("revealinfinder"))
        return slot != 0;
    return 0;
}

// Every command is reported as handled; the return value says whether it is enabled, which is 0
// for unknown names.
kro_int filepreferences_updatecommand(t_filepreferences *x, t_symbol *command, kro_int *handled)
{
    if (handled)
        *handled = 1;
    return command_enabled(x, command);
}

// Keeps the closing view's rectangle so that the next window opens there. Fewer than four atoms
// leave the old one in place.
void filepreferences_patcherview_invis(t_filepreferences *, t_object *view)
{
    t_atom *rect = nullptr;
    kro_int count = 0;
    if (view && object_attr_getvalueof(view, sym("rect"), &count, &rect) == 0 && count >= 4 && rect)
        for (int i = 0; i < 4; i++)
            s_saverect[i] = atom_getfloat(rect + i);
    if (rect)
        sysmem_freeptr(rect);
}

void shutdown_task(void *) { filepreferences_shutdown(); }

// The viewer class comes first because make_window asks for "fpviewer" by name. Setting s_class
// keeps filepreferences_show from running this twice, so the quit task is installed once.
void make_classes()
{
    make_viewer_class();
    t_class *c = class_new("filepreferences", nullptr, as_method(filepreferences_free), sizeof(t_filepreferences),
                           nullptr, 0);
    class_addmethods_cant(c, {
        {"addpath", as_method(filepreferences_addpath)},
        {"removepath", as_method(filepreferences_removepath)},
        {"listpaths", as_method(filepreferences_listpaths)},
        {"revealinfinder", as_method(filepreferences_revealinfinder)},
        {"updatecommand", as_method(filepreferences_updatecommand)},
        {"notify", as_method(filepreferences_notify)},
        {"patcherview_invis", as_method(filepreferences_patcherview_invis)},
    });
    class_register(sym("nobox"), c);
    s_class = c;
    quittask_install(as_method(shutdown_task), nullptr);
}

}  // namespace

// Safe to repeat: it reuses the object, makes a new window if the last one was closed, and gives
// up quietly if none can be made.
void filepreferences_show(void)
{
    if (!s_class)
        make_classes();
    if (!s_instance)
        s_instance = filepreferences_new();
    t_filepreferences *x = s_instance;
    if (!x)
        return;
    if (!x->patcher)
        make_window(x);
    if (!x->patcher)
        return;
    object_method(x->patcher, sym("vis"));
    if (t_object *view = jpatcher_get_firstview(x->patcher))
        object_attr_setobj(view, sym("owner"), &x->f_ob);
    // A fresh table has no rows, so this call adds one per slot; on an open window it picks up
    // what has changed.
    filepreferences_updatepaths(x);
}

// Does nothing while the window is closed; the next filepreferences_show catches up.
void filepreferences_update(void)
{
    if (s_instance && s_instance->patcher)
        filepreferences_updatepaths(s_instance);
}

// filepreferences_free clears s_instance as well, so a second call finds nothing to free.
void filepreferences_shutdown(void)
{
    if (s_instance)
        object_free(s_instance);
    s_instance = nullptr;
}

t_object *filepreferences_instance(void) { return s_instance ? &s_instance->f_ob : nullptr; }

// Comes from the last viewer box made, not from the window object, and is null once that box is
// freed. The box keeps ownership.
t_jdataview *filepreferences_dataview(void) { return s_viewer ? s_viewer->dv : nullptr; }
