// kroviewer.h - the console's table of lines (the window is krowindow.h): the
// box class "kroviewer" (the client of
// the console's table view model) and its rows, class "postrow".
//
// A row holds the posting object weakly: when that object is freed the row
// keeps its name and text and forgets the object. Main thread only, except
// kroviewer_objectfreed (the freeing thread).
#pragma once

#include "kro/dictionary.h"
#include "kro/jdataview.h"
#include "kro/kro_types.h"
#include "kro/linklist.h"
#include "obex/classtables.h"

#include <cstddef>

struct _kroviewer;
struct _postrow;
typedef struct _kroviewer t_kroviewer;
typedef struct _postrow t_postrow;

// Rows wait in a batch of this many before the table gets them.
constexpr kro_int KROVIEWER_BATCH = 128;

// A list box's table, client x, with the look the box's attributes give it:
// "fontname" and "fontsize" (when set), the row height, the selection colour
// (rgba), no dragging, several rows selectable, column clues by "columnclue".
t_jdataview *kroviewer_newlisttable(t_object *x, double rowheight, const double *selection);

// A column of a list box's table: its name, label and widths, whether it
// sorts as numbers, can be hidden by the user or starts hidden, and the
// messages (null: none) for its custom paint, row component, value and
// cell clue.
struct t_listcolumn {
    const char *name, *label;
    kro_int width, min, max;
    bool numeric, hideable, hidden;
    const char *paint, *component, *value, *cellclue;
};
// Adds the columns to dv in their order.
void kroviewer_addcolumns(t_jdataview *dv, const t_listcolumn *columns, size_t count);

// A list box class's colour attribute: four float64s at offset in its
// instances, with its default text (null: none).
struct t_listbox_colour {
    const char *name;
    size_t offset;
    const char *fallback;
};
// Adds the colour attributes to c in their order, set through setter (null:
// stored as given); with paint, each also gets "paint" 1.
void kroviewer_addcolours(t_class *c, const t_listbox_colour *colours, size_t count, method setter, bool paint);
// Adds "rowheight" (float64 at offset rowheight, default text fallback, null:
// none) and "dv" (the table, object at offset dv, with the flags dvflags).
void kroviewer_addtableattrs(t_class *c, size_t rowheight, const char *fallback, size_t dv, kro_int dvflags);

// A list box class of the inspector windows: a box class made from a
// dictionary with the font and colour attributes of a box, its own colours,
// "rowheight" (default "18") and "dv" (kroviewer_addtableattrs), its methods,
// and "patching_rect" by default "0. 0. 200. 200.".
struct t_listbox_class {
    const char *name;
    method mnew, mfree;
    size_t size;
    const t_listbox_colour *colours;
    size_t colourcount;
    size_t rowheight, dv;  // offsets in the instances
    kro_int dvflags;
    const t_class_method_row *methods;  // added with A_CANT
    size_t methodcount;
};
// Makes the class, its colours set through jgraphics_attr_setrgba (each also
// "paint" 1), and registers it in the "box" name space.
t_class *kroviewer_makelistclass(const t_listbox_class &spec);
// Frees a list box's rows (each an object, then the list) and its table, and
// sets both to null; either may be null already.
void kroviewer_freelistbox(t_linklist **rows, t_jdataview **dv);

// Where a list box class keeps its row colours and row height (offsets in
// its instances, which begin with the box header).
struct t_listbox_fields {
    size_t brgba, frgba, frgba2, rowheight;
};
// The start of a list box's constructor: with the box dictionary among argv
// (else null, nothing made), a new instance of c made a box (flags 0x142)
// whose even rows are white, odd rows 0.96 grey, selection (0.65, 0.67, 0.75)
// and row height 14; *dictionary is the dictionary, for the caller to apply
// once its other defaults are set.
void *kroviewer_newlistbox(t_class *c, kro_int argc, t_atom *argv, const t_listbox_fields &fields,
                           t_dictionary **dictionary);

// Makes and registers "postrow" ("nobox") and "kroviewer" ("box"); once.
void kroviewer_initclass(void);
// The one table box, or null.
t_kroviewer *kroviewer_instance(void);
t_jdataview *kroviewer_dataview(t_kroviewer *x);

// Makes a row (text copied; "jpatcher" shown as "patcher"; the next order).
// With a table box (null: the one instance) the row joins its rows and batch,
// and a full batch goes to the table; without one it is stored nowhere and the
// caller frees it with object_free.
t_postrow *kroviewer_addrow(t_kroviewer *x, t_object *object, t_symbol *name, const char *text, kro_int kind);
// Hands the batch over, then appends one space and the text to the row.
void kroviewer_appendtorow(t_kroviewer *x, t_postrow *row, const char *text);
// Hands waiting rows to the table when forced or when the batch is full, and
// scrolls to the last of them.
void kroviewer_flushrows(t_kroviewer *x, kro_int force);
// Frees the rows the table no longer lists (deleted from it), except those
// waiting in the batch and keep; returns how many went. The console calls it
// after its commands delete rows, so cleared rows do not pile up.
kro_int kroviewer_freedeletedrows(t_kroviewer *x, t_postrow *keep);
// Rows waiting in the batch.
kro_int kroviewer_batchcount(t_kroviewer *x);

// A row's fields.
const char *postrow_gettext(t_postrow *r);
t_symbol *postrow_getname(t_postrow *r);
t_object *postrow_getobject(t_postrow *r);  // null once the object was freed
kro_int postrow_getkind(t_postrow *r);
kro_int postrow_getorder(t_postrow *r);

// The console's hook: object x is being freed; rows forget it.
void kroviewer_objectfreed(t_object *x);
