// kroviewer.cpp - the console's table of lines (the window is krowindow.cpp):
// the table box "kroviewer" and its rows "postrow": the cells, row colours
// by kind, clues and the batching of new rows.
//
// Invariant: every row of the box is in `rows` once, in posting order; a row
// watched through the console queue holds its object until that object is
// freed, and is unwatched when the row goes. Main thread only, except
// kroviewer_objectfreed.
#include "obex/classtables.h"
#include "shell/kroviewer.h"
#include "shell/krowindow.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jgraphics.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "patcher/boxnew.h"
#include "kernel/symname.h"

using kro_native::as_method;

// Keeps the console's lines as row objects and shows them through a table model. kroviewer_addrow
// makes a row, stores it in the box's rows and puts it in the batch, which kroviewer_flushrows
// hands to the model when it is full or when forced. The model then asks the box for text, values,
// colours and clues by message name. Rows are also listed by posting object under s_watch_lock, so
// that freeing the object can clear their pointers. The classes must be registered before a row is
// made, and some helpers here also build other list boxes.
struct _postrow {
    t_object r_ob;         // object header
    t_kroviewer *viewer;   // the table box it was made for, or null; not owned
    t_object *object;      // posting object; weak: null once freed
    t_symbol *name;        // shown name ("patcher" for "jpatcher")
    char *text;            // the text, ended by 0; a malloc block, owned (the flush has just
                           // freed the posted line's block, so this one is usually at hand)
    size_t length;         // bytes of text before the end byte
    kro_int kind;          // 0..3
    kro_int order;         // posting order, from s_postrow_count
};

// The box and its buffers. A row in the batch is also in rows, which is what frees it, so emptying
// the batch frees nothing. The colours, row height and model are reached by byte offset from the
// attribute and list box helpers, so their types must stay as those helpers expect.
struct _kroviewer {
    t_jbox j_box;                    // box header
    double brgba[4];                 // even post rows
    double frgba[4];                 // odd post rows
    double frgba3[4];                // error rows
    double frgba4[4];                // warning rows
    double frgba5[4];                // bug rows
    double frgba2[4];                // selection
    double darken;                   // odd rows of other kinds: rgb / (1 + darken)
    t_jdataview *dv;                 // the table model; owned
    std::vector<t_postrow *> *rows;  // every row, posting order; owned with the rows
    double rowheight;                // "rowheight"
    t_postrow *batch[KROVIEWER_BATCH];  // rows not yet handed to the model; not owned
    // Below KROVIEWER_BATCH between calls; kroviewer_addrow flushes as soon as it reaches that
    // number, so the next write stays inside the array.
    kro_int batchcount;
};

namespace {

t_class *s_row_class = nullptr;
t_class *s_viewer_class = nullptr;
// Stands in wherever a function is given a null box. Null before the first box is made and after
// the current one is freed.
t_kroviewer *s_instance = nullptr;  // the one table box
// Goes on counting when rows are freed, so deleting lines does not renumber those that remain.
kro_int s_postrow_count = 0;        // the next row's order

// Rows by their object, for the weak references; any thread frees objects.
std::mutex s_watch_lock;
// One object may have posted many rows, hence a multimap. Read and changed under s_watch_lock.
std::unordered_multimap<t_object *, t_postrow *> s_rows_by_object;

// The free method of the "postrow" class, run by object_free. It undoes what row_new set up: the
// map entry, the watch and the text.
void row_free(t_postrow *r)
{
    // A null object means the row had none, or that kroviewer_objectfreed has already dropped its
    // entry and its watch.
    if (r->object) {
        {
            std::lock_guard<std::mutex> hold(s_watch_lock);
            auto [first, last] = s_rows_by_object.equal_range(r->object);
            // Finds the entry of this very row; erasing by key would also drop the object's other
            // rows, which would then keep a stale pointer.
            for (auto it = first; it != last; ++it)
                if (it->second == r) {
                    s_rows_by_object.erase(it);
                    // The erased iterator can't be advanced, and a row has one entry, so the
                    // search ends here.
                    break;
                }
        }
        consolequeue_unwatch(r->object);
    }
    std::free(r->text);
}

// Sets the row's text to the first length bytes of text followed by more;
// false (text unchanged) when memory runs out.
bool row_settext(t_postrow *r, const char *text, size_t length, const char *more, size_t morelength)
{
    const size_t total = length + morelength;
    // Compared before realloc, which may move the block and leave the text argument pointing at
    // freed memory.
    const bool own = text == r->text;  // the row's own text: realloc keeps it
    // One byte over the total for the end byte: "abc" followed by " d" has length 5 and needs 6
    // bytes.
    char *dst = static_cast<char *>(std::realloc(r->text, total + 1));
    // A failed realloc leaves the old block as it was, so text and length still agree.
    if (!dst)
        return false;
    // Realloc has already carried the row's own bytes over. Text from elsewhere must be copied in.
    if (!own)
        std::memcpy(dst, text, length);
    if (morelength)
        std::memcpy(dst + length, more, morelength);
    dst[total] = 0;
    r->text = dst;
    r->length = total;
    return true;
}

// The row's text; the empty text when none could be stored.
const char *row_text(const t_postrow *r) { return r->text ? r->text : ""; }

t_postrow *row_new(t_kroviewer *x, t_object *object, t_symbol *name, const char *text, kro_int kind)
{
    auto *r = static_cast<t_postrow *>(object_alloc(s_row_class));
    if (!r)
        return nullptr;
    r->viewer = x;
    r->object = object;
    const t_common_symbols_table *cs = _common_symbols;
    // Compared as symbols; a null name becomes the empty symbol, so the name can be read without a
    // test.
    r->name = name == cs->s_jpatcher ? cs->s_patcher : (name ? name : cs->s_empty);
    r->text = nullptr;
    // If the full copy can't be had, one byte for an empty text is tried. If that fails too, text
    // stays null and row_text supplies "".
    if (!row_settext(r, text ? text : "", text ? std::strlen(text) : 0, nullptr, 0))
        row_settext(r, "", 0, nullptr, 0);
    r->kind = kind;
    r->order = s_postrow_count++;
    if (object) {
        // One watch for each row, not for each object: an object with three rows is watched three
        // times and must be unwatched three times.
        consolequeue_watch(object);
        std::lock_guard<std::mutex> hold(s_watch_lock);
        s_rows_by_object.emplace(object, r);
    }
    return r;
}

std::string cell_text(t_postrow *r, t_symbol *col)
{
    if (col == sym("object"))
        return r->name->s_name;
    // Built from the stored length, which spares a scan for the end; it is 0 when no text could be
    // stored.
    if (col == sym("message"))
        return std::string(row_text(r), r->text ? r->length : 0);
    return {};
}

}  // namespace

void kroviewer_objectfreed(t_object *x)
{
    // The rows are copied out and their entries erased under the lock, and the rest is done after
    // it is released, so consolequeue_unwatch is not called with the lock held.
    std::vector<t_postrow *> rows;
    {
        std::lock_guard<std::mutex> hold(s_watch_lock);
        auto [first, last] = s_rows_by_object.equal_range(x);
        for (auto it = first; it != last; ++it)
            rows.push_back(it->second);
        s_rows_by_object.erase(x);
    }
    for (t_postrow *r : rows) {
        // With the pointer null, row_free later skips the map and the unwatch, so each watch is
        // given back once.
        r->object = nullptr;
        consolequeue_unwatch(x);
    }
}

//==============================================================================
// Rows.

const char *postrow_gettext(t_postrow *r) { return row_text(r); }
t_symbol *postrow_getname(t_postrow *r) { return r->name; }
t_object *postrow_getobject(t_postrow *r) { return r->object; }
kro_int postrow_getkind(t_postrow *r) { return r->kind; }
kro_int postrow_getorder(t_postrow *r) { return r->order; }

t_kroviewer *kroviewer_instance(void) { return s_instance; }
t_jdataview *kroviewer_dataview(t_kroviewer *x) { return x ? x->dv : nullptr; }
kro_int kroviewer_batchcount(t_kroviewer *x) { return x ? x->batchcount : 0; }

t_postrow *kroviewer_addrow(t_kroviewer *x, t_object *object, t_symbol *name, const char *text, kro_int kind)
{
    // row_new allocates from s_row_class, which is null until this has run.
    kroviewer_initclass();
    if (!x)
        x = s_instance;
    t_postrow *r = row_new(x, object, name, text, kind);
    // With no box at all the row is still returned, but no list holds it, so nothing here will
    // free it.
    if (!r || !x)
        return r;
    // Stored for ownership before it is batched; the model sees the row at the next flush.
    x->rows->push_back(r);
    x->batch[x->batchcount++] = r;
    if (x->batchcount >= KROVIEWER_BATCH)
        kroviewer_flushrows(x, 0);
    return r;
}

void kroviewer_appendtorow(t_kroviewer *x, t_postrow *row, const char *text)
{
    if (!x)
        x = s_instance;
    // Forced, so that a row still waiting in the batch is in the model before it is redrawn below.
    // This happens even when row is null.
    kroviewer_flushrows(x, 1);
    if (!row)
        return;
    // A space joins the pieces: "a" and then "b" reads "a b". A null text adds just the space.
    std::string more = " ";
    more += text ? text : "";
    // Passing the row's own text makes row_settext extend the block in place of copying it. If
    // memory runs out the old text stays.
    row_settext(row, row->text, row->length, more.data(), more.size());
    if (x)
        jdataview_redrawrow(x->dv, row);
}

void kroviewer_flushrows(t_kroviewer *x, kro_int force)
{
    if (!x)
        x = s_instance;
    // Without force a part-filled batch is left waiting. An empty batch must stop here, as the
    // last row is read below at batchcount - 1.
    if (!x || x->batchcount == 0 || (!force && x->batchcount < KROVIEWER_BATCH))
        return;
    jdataview_addrows(x->dv, x->batchcount, reinterpret_cast<void **>(x->batch));
    // The newest row is brought into view once for the batch, not once for each line.
    jdataview_showrow(x->dv, x->batch[x->batchcount - 1]);
    x->batchcount = 0;
}

kro_int kroviewer_freedeletedrows(t_kroviewer *x, t_postrow *keep)
{
    if (!x)
        x = s_instance;
    if (!x || !x->rows)
        return 0;
    // Waiting rows are not in the model yet, so the model would report them as missing. Without
    // this range they would be freed while the batch still points at them.
    const t_postrow *const *waiting = x->batch, *const *waiting_end = x->batch + x->batchcount;
    kro_int freed = 0;
    size_t kept = 0;
    std::vector<t_postrow *> &rows = *x->rows;
    for (t_postrow *r : rows) {
        // A negative id means the model no longer has the row, for example after the delete key.
        const bool stays = r == keep || jdataview_row2id(x->dv, r) >= 0 ||
                           std::find(waiting, waiting_end, r) != waiting_end;
        if (stays) {
            // Packs the vector in place; kept can't pass the row being read, so posting order
            // holds. With A B C D and B deleted, it ends as A C D and 1 is returned.
            rows[kept++] = r;
        } else {
            // Runs row_free, which also ends the watch on the posting object.
            object_free(r);
            freed++;
        }
    }
    // Cuts off the leftover tail, which still holds old pointers, some of them to freed rows.
    rows.resize(kept);
    return freed;
}

//==============================================================================
// The client messages.

static void kroviewer_getcelltext(t_kroviewer *, t_symbol *col, t_postrow *r, char *text, kro_int size)
{
    if (!r || !text || size <= 0)
        return;
    std::string s = cell_text(r, col);
    // For a column without text the buffer is left untouched; an empty name or message still
    // writes an end byte.
    if (s.empty() && col != sym("object") && col != sym("message"))
        return;
    // One byte is kept for the end: "hello" into a size of 5 gives "hell".
    size_t n = std::min(s.size(), size_t(size) - 1);  // cut; the row keeps its whole text
    memcpy(text, s.data(), n);
    text[n] = 0;
}

static void kroviewer_getcellvalue(t_kroviewer *, t_symbol *col, t_postrow *r, kro_int *count, t_atom *values)
{
    if (!count)
        return;
    // On entry count is the room in values, on return the number written. Columns other than
    // "order" report 0.
    if (col == sym("order") && r && values && *count > 0) {
        atom_setlong(values, r->order);
        *count = 1;
        return;
    }
    *count = 0;
}

static void kroviewer_getcellmenu(t_kroviewer *, t_symbol *, t_postrow *, kro_int *, t_atom *, char **) {}

static t_object *kroviewer_getrowobject(t_kroviewer *, t_postrow *r) { return &r->r_ob; }

// Posts alternate between two colours of their own. The other kinds have one colour each, and
// their odd rows are a darkened copy of it.
static void kroviewer_getrowcolor(t_kroviewer *x, t_postrow *r, kro_int odd, t_jrgba *c)
{
    const double *rgba = odd ? x->frgba : x->brgba;
    bool darken = false;
    // A null row is coloured as a post.
    switch (r ? r->kind : 0) {
    case 1:  // error
        rgba = x->frgba3, darken = odd != 0;
        break;
    case 2:  // warning
        rgba = x->frgba4, darken = odd != 0;
        break;
    case 3:  // bug
        rgba = x->frgba5, darken = odd != 0;
        break;
    default:  // post, and anything else
        break;
    }
    // With darken at 0.07 the factor is 1 / 1.07, about 0.935, so a green of 0.75 becomes about
    // 0.70. Alpha is left alone.
    double f = darken ? 1.0 / (1.0 + x->darken) : 1.0;
    *c = {rgba[0] * f, rgba[1] * f, rgba[2] * f, rgba[3]};
}

static void kroviewer_selected(t_kroviewer *, t_symbol *, t_postrow *) {}

static void kroviewer_doubleclick(t_kroviewer *, t_symbol *, t_postrow *r)
{
    // Revealing an object needs its patcher's window; nothing here shows one.
    (void)r;
}

static void kroviewer_columnclue(t_kroviewer *, t_jcolumn *col, kro_int, const char **headline, const char **text,
                                 char *lookup)
{
    if (!col || !headline || !text)
        return;
    *headline = "krowindow";
    *text = jcolumn_getname(col)->s_name;
    if (lookup)
        *lookup = 1;
}

static void kroviewer_cellclue(t_kroviewer *, t_symbol *col, t_postrow *r, const char **headline, const char **text,
                               char *lookup, char *user)
{
    // Cleared before the early return, so the caller gets set values even when there is no row.
    if (lookup)
        *lookup = 0;
    if (user)
        *user = 0;
    if (!r || !headline || !text)
        return;
    // The clue is empty for a row without a live object, though the cell goes on showing the name.
    // The strings handed out belong to the row or its symbols and are not copies, so a message
    // clue lasts only until the row's text changes or the row is freed.
    if (col == sym("object")) {
        *headline = "Name of Object Posting Message";
        *text = r->object ? r->name->s_name : "";
    } else if (col == sym("message")) {
        *headline = "Message";
        *text = row_text(r);
    } else if (col == sym("order")) {
        *headline = "krowindow";
        *text = "ordercell";
        if (lookup)
            *lookup = 1;
    }
}

static kro_int kroviewer_containersizechange(t_kroviewer *x, double *w, double *h, double *nw, double *nh)
{
    return jdataview_containersizechange(reinterpret_cast<t_object *>(x), w ? *w : 0, h ? *h : 0, nw, nh, 1, 1);
}

static void kroviewer_newpatcherview(t_kroviewer *x, t_object *view) { jdataview_patchervis(x->dv, view); }
static void kroviewer_freepatcherview(t_kroviewer *x, t_object *view)
{
    jkrowindow_tableviewgoing(x);
    jdataview_patcherinvis(x->dv, view);
}
static kro_int kroviewer_notify(t_kroviewer *, t_symbol *, t_symbol *, void *, void *) { return 0; }

//==============================================================================
// The box.

t_jdataview *kroviewer_newlisttable(t_object *x, double rowheight, const double *selection)
{
    t_jdataview *dv = jdataview_new();
    if (!dv)
        return nullptr;
    // The model sends its questions to x by message name, so x's class must have the methods that
    // the columns and settings refer to.
    jdataview_setclient(dv, x);
    jdataview_setautosizeright(dv, 1);
    jdataview_setautosizebottom(dv, 1);
    // Read from the box's attributes, so these must be filled in before the table is made. An
    // empty font name or a size of 0 leaves the model's own setting.
    t_symbol *font = object_attr_getsym(x, sym("fontname"));
    if (font && *font->s_name)
        jdataview_setfontname(dv, font);
    double size = object_attr_getfloat(x, sym("fontsize"));
    if (size > 0)
        jdataview_setfontsize(dv, size);
    // The fraction is cut: a row height of 14.9 becomes 14.
    jdataview_setheight(dv, kro_int(rowheight));
    t_jrgba sel{selection[0], selection[1], selection[2], selection[3]};
    jdataview_setselectcolor(dv, &sel);
    jdataview_setdragenabled(dv, 0);
    jdataview_setcanselectmultiple(dv, 1);
    jdataview_setcolumnheadercluemsg(dv, sym("columnclue"));
    return dv;
}

static void make_dataview(t_kroviewer *x)
{
    t_jdataview *dv = kroviewer_newlisttable(reinterpret_cast<t_object *>(x), x->rowheight, x->frgba2);
    x->dv = dv;
    jdataview_setusecharheightfont(dv, 1);
    jdataview_setenabledeletekey(dv, 1);
    jdataview_setusesystemfont(dv, 0);
    // The order column is hidden, numeric and hideable. Message comes last because the rightmost
    // column takes up the spare width.
    const t_listcolumn columns[] = {
        {"order", "#", 35, 20, 100, true, true, true, nullptr, nullptr, nullptr, "cellclue"},
        {"object", "Object", 50, 35, 500, false, true, false, nullptr, nullptr, nullptr, "cellclue"},
        {"message", "Message", 250, 35, 2000, false, false, false, nullptr, nullptr, nullptr, "cellclue"},
    };
    kroviewer_addcolumns(dv, columns, std::size(columns));
    jdataview_setautosizerightcolumn(dv, 1);
}

void kroviewer_addcolumns(t_jdataview *dv, const t_listcolumn *columns, size_t count)
{
    // A null model adds nothing, and a column the model refuses is passed over while the rest are
    // still added.
    for (size_t i = 0; dv && i < count; i++) {
        const t_listcolumn &c = columns[i];
        t_jcolumn *col = c.hidden ? jdataview_addcolumn_hidden(dv, sym(c.name), nullptr, 1)
                                  : jdataview_addcolumn(dv, sym(c.name), nullptr, 1);
        if (!col)
            continue;
        jcolumn_setlabel(col, sym(c.label));
        jcolumn_setwidth(col, c.width);
        jcolumn_setminwidth(col, c.min);
        jcolumn_setmaxwidth(col, c.max);
        jcolumn_setnumeric(col, c.numeric);
        jcolumn_sethideable(col, c.hideable);
        // These message names are optional; a null one leaves that part to the model.
        if (c.paint)
            jcolumn_setcustompaint(col, sym(c.paint));
        if (c.component)
            jcolumn_setrowcomponentmsg(col, sym(c.component));
        if (c.value)
            jcolumn_setvaluemsg(col, sym(c.value), nullptr, nullptr);
        if (c.cellclue)
            jcolumn_setcellcluemsg(col, sym(c.cellclue));
    }
}

// Makes a box of any list class. The fields are byte offsets into the caller's struct, since its
// type is not known here: the colours must be four doubles each and the row height one double. The
// caller must process the returned dictionary afterwards, so that saved values replace the
// defaults set here.
void *kroviewer_newlistbox(t_class *c, kro_int argc, t_atom *argv, const t_listbox_fields &fields,
                           t_dictionary **dictionary)
{
    auto *x = static_cast<char *>(box_newinstance(c, 0x142, argc, argv, dictionary));
    if (!x)
        return nullptr;
    box_setrgba(reinterpret_cast<double *>(x + fields.brgba), 1, 1, 1, 1);
    box_setrgba(reinterpret_cast<double *>(x + fields.frgba), 0.96, 0.96, 0.96, 1);
    box_setrgba(reinterpret_cast<double *>(x + fields.frgba2), 0.65, 0.67, 0.75, 1);
    *reinterpret_cast<double *>(x + fields.rowheight) = 14;
    return x;
}

static void *kroviewer_new(t_symbol *, kro_int argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = static_cast<t_kroviewer *>(kroviewer_newlistbox(
        s_viewer_class, argc, argv,
        {offsetof(t_kroviewer, brgba), offsetof(t_kroviewer, frgba), offsetof(t_kroviewer, frgba2),
         offsetof(t_kroviewer, rowheight)},
        &d));
    if (!x)
        return nullptr;
    // Set before the dictionary is read; later they would overwrite saved colours.
    box_setrgba(x->frgba3, 1, 0.75, 0.74, 1);
    box_setrgba(x->frgba4, 1, 0.87, 0.70, 1);
    box_setrgba(x->frgba5, 0.76, 0.87, 1, 1);
    x->darken = 0.07;
    // Must come before make_dataview, which copies the row height, selection colour and font into
    // the model.
    attr_dictionary_process(x, d);
    x->batchcount = 0;
    x->rows = new std::vector<t_postrow *>;
    make_dataview(x);
    jbox_ready(&x->j_box);
    // Set once the rows and the model exist, since kroviewer_addrow uses both on whatever box it
    // finds here.
    s_instance = x;
    return x;
}

static void kroviewer_free(t_kroviewer *x)
{
    // Tested first, so that freeing an older box does not clear a newer one.
    if (s_instance == x)
        s_instance = nullptr;
    // The model goes before the rows it refers to.
    if (x->dv)
        object_free(x->dv);
    if (x->rows) {
        // Rows still in the batch are in this list as well, so each is freed once and the batch
        // needs no pass of its own.
        for (t_postrow *r : *x->rows)
            object_free(r);
        delete x->rows;
    }
    jbox_free(&x->j_box);
}

void kroviewer_addcolours(t_class *c, const t_listbox_colour *colours, size_t count, method setter, bool paint)
{
    for (size_t i = 0; i < count; i++) {
        const t_listbox_colour &k = colours[i];
        // Describes four doubles at the given offset in the box struct.
        t_object *a = attr_offset_array_new(k.name, sym("float64"), 4, 0, nullptr, setter, 0, kro_int(k.offset));
        if (!a)
            continue;
        class_addattr(c, a);
        // The default is attached by attribute name, so the attribute must already be in the
        // class. A null fallback attaches none.
        if (k.fallback)
            class_attr_addattr_parse(c, k.name, "default", sym("atom"), 0, k.fallback);
        if (paint)
            class_attr_addattr_parse(c, k.name, "paint", sym("long"), 0, "1");
    }
}

// The offsets must be those of a double for rowheight and an object pointer for dv, in the struct
// the class was made with.
void kroviewer_addtableattrs(t_class *c, size_t rowheight, const char *fallback, size_t dv, kro_int dvflags)
{
    if (t_object *a = attr_offset_new("rowheight", sym("float64"), 0, nullptr, nullptr, kro_int(rowheight)))
        class_addattr(c, a);
    if (fallback)
        class_attr_addattr_parse(c, "rowheight", "default", sym("atom"), 0, fallback);
    if (t_object *a = attr_offset_new("dv", sym("object"), dvflags, nullptr, nullptr, kro_int(dv)))
        class_addattr(c, a);
}

// Builds and registers a list box class from a description. Its size, offsets and new and free
// methods must all belong to the same struct, as nothing here checks them against each other.
t_class *kroviewer_makelistclass(const t_listbox_class &spec)
{
    t_class *c = class_new(spec.name, spec.mnew, spec.mfree, kro_int(spec.size), nullptr, A_GIMME, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_CLASS_FONTATTR | JBOX_CLASS_COLOR);
    kroviewer_addcolours(c, spec.colours, spec.colourcount, as_method(jgraphics_attr_setrgba), true);
    kroviewer_addtableattrs(c, spec.rowheight, "18", spec.dv, spec.dvflags);
    for (size_t i = 0; i < spec.methodcount; i++)
        class_addmethod(c, spec.methods[i].fn, spec.methods[i].name, A_CANT, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 200. 200.");
    // Registered last, when the attributes and methods are all in place.
    class_register(sym("box"), c);
    return c;
}

// For list boxes that keep their rows in a linklist. Both pointers are set to null, so a second
// call does nothing.
void kroviewer_freelistbox(t_linklist **rows, t_jdataview **dv)
{
    if (rows && *rows) {
        while (linklist_getsize(*rows) > 0) {
            void *row = linklist_getindex(*rows, 0);
            // Unlinked before it is freed, so the list doesn't hold a dead row and can't free it a
            // second time. Taking index 0 each time empties the list from the front.
            linklist_chuckindex(*rows, 0);
            object_free(row);
        }
        object_free(*rows);
        *rows = nullptr;
    }
    if (dv && *dv)
        object_free(*dv);
    if (dv)
        *dv = nullptr;
}

static void kroviewer_add_attributes(t_class *c)
{
    // No fallbacks here: the starting colours are written by kroviewer_new.
    const t_listbox_colour colours[] = {
        {"brgba", offsetof(t_kroviewer, brgba), nullptr},   {"frgba", offsetof(t_kroviewer, frgba), nullptr},
        {"frgba2", offsetof(t_kroviewer, frgba2), nullptr}, {"frgba3", offsetof(t_kroviewer, frgba3), nullptr},
        {"frgba4", offsetof(t_kroviewer, frgba4), nullptr}, {"frgba5", offsetof(t_kroviewer, frgba5), nullptr}};
    kroviewer_addcolours(c, colours, std::size(colours), nullptr, false);
    kroviewer_addtableattrs(c, offsetof(t_kroviewer, rowheight), nullptr, offsetof(t_kroviewer, dv), ATTR_FLAG_NOSET);
}

void kroviewer_initclass(void)
{
    // s_viewer_class is set at the very end, so it stands for both classes and later calls return
    // here.
    if (s_viewer_class)
        return;
    // There is no new method: rows come from object_alloc in row_new. Naming row_free here is what
    // makes object_free release a row's text and watch.
    t_class *rc = class_new("postrow", nullptr, as_method(row_free), sizeof(t_postrow), nullptr, 0);
    class_register(sym("nobox"), rc);
    s_row_class = rc;

    t_class *c = class_new("kroviewer", as_method(kroviewer_new), as_method(kroviewer_free), sizeof(t_kroviewer),
                           nullptr, A_GIMME, 0);
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_CLASS_FONTATTR);
    kroviewer_add_attributes(c);
    // The names must match what the model sends, including "cellclue" from the column table and
    // "columnclue" from kroviewer_newlisttable.
    class_addmethods_cant(c, {
        {"notify", as_method(kroviewer_notify)},
        {"newpatcherview", as_method(kroviewer_newpatcherview)},
        {"freepatcherview", as_method(kroviewer_freepatcherview)},
        {"containersizechange", as_method(kroviewer_containersizechange)},
        {"getcelltext", as_method(kroviewer_getcelltext)},
        {"getcellvalue", as_method(kroviewer_getcellvalue)},
        {"getcellmenu", as_method(kroviewer_getcellmenu)},
        {"getrowobject", as_method(kroviewer_getrowobject)},
        {"getrowcolor", as_method(kroviewer_getrowcolor)},
        {"selected", as_method(kroviewer_selected)},
        {"doubleclick", as_method(kroviewer_doubleclick)},
        {"columnclue", as_method(kroviewer_columnclue)},
        {"cellclue", as_method(kroviewer_cellclue)},
    });
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 200. 200.");
    class_register(sym("box"), c);
    s_viewer_class = c;
}
