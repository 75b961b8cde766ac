// jdataview.cpp - the table view model: the classes "jdataview" and "jcolumn",
// rows, columns, selection through the first component, sorting, type-ahead,
// appearance settings and the notifications that carry every change to the
// model's table components.
//
// Invariant: the rows index map is the one display order that every component
// shows; a change of rows notifies "numrowschanged" exactly once per call;
// redraw requests coalesce into one "cellschanged" per run of the queue
// element. The client protocol (messages to the client) is jdataviewclient.cpp.
// Main thread only.
#include "shell/jdataview_internal.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_map>

#include "kro/atom.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/symname.h"
#include "obex/indexmap_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

namespace {

// Set last in jdataview_initclass, after both classes are registered, so a non-null value means
// neither needs registering again.
t_class *s_dataview_class = nullptr;     // "jdataview"
t_class *s_column_class = nullptr;       // "jcolumn"
// Counting starts at 1, which leaves 0 free for "no particular column" (jdataview_enablerow) and
// -1 for "not found" (jdataview_colname2id).
std::atomic<kro_int> s_next_column_id{1};  // process-wide, never reused
t_jdataview_factory s_factory = dataviewcomponent_new;  // the JUCE table; tests may replace it
// A comparison gets two row pointers and nothing else, so column, direction and client reach it
// through this record. jdataview_sort fills it before the index map is sorted, and hands it to the
// client with "sortdata".
t_sortinfo s_sortinfo{};                   // the one sort record

// Goes through jdataview_notifycomponents, so a hold on row notifications applies here too. What
// arg points to depends on the name: a column, a row, or a record on the caller's stack.
void notify(t_jdataview *dv, const char *name, void *arg = nullptr) { jdataview_notifycomponents(dv, sym(name), arg); }

// The component attached earliest that is still listed. Selection, header order and sort column
// are read from it alone, so with several views open the others do not affect those answers. Null
// when nothing is shown; callers must handle that.
JDataViewComponent *first_component(t_jdataview *dv)
{
    return dv && !dv->m->components.empty() ? dv->m->components.front() : nullptr;
}

void run_redraw(t_jdataview *dv) { notify(dv, "cellschanged"); }

// A new block holding the rows (null-terminated), or null for none.
void **row_block(const std::vector<void *> &rows)
{
    // One slot more than there are rows: the block comes cleared, so the last slot is the
    // terminating null. Three rows take four pointers. The receiver frees the block with
    // sysmem_freeptr.
    auto **block = static_cast<void **>(sysmem_newptrclear(kro_int((rows.size() + 1) * sizeof(void *))));
    if (block)
        std::copy(rows.begin(), rows.end(), block);
    return block;
}

}  // namespace

//==============================================================================
// Class and life cycle.

void jdataview_setcomponentfactory(t_jdataview_factory factory) { s_factory = factory; }

// Needs s_column_class, so jdataview_initclass must have run; add_column can rely on this because
// its view came from jdataview_new. The column belongs to no view until add_column sets its
// dataview, name and place.
static void *jcolumn_new(void)
{
    auto *c = static_cast<t_jcolumn *>(object_alloc(s_column_class));
    if (!c)
        return nullptr;
    c->name = sym("");
    c->id = s_next_column_id.fetch_add(1);
    c->width = 50;
    c->maxwidth = 100;
    c->minwidth = 50;
    c->label = sym("");
    c->sortable = 1;
    c->sortdirection = 1;
    c->draggable = 1;
    return c;
}

// Order matters: components hear "wantfree" while they are still listed, the list is emptied
// before the owned ones are deleted, and the model goes last because the steps before it read it.
// Components held by a patcher view are dropped from the list but not deleted.
static void jdataview_free(t_jdataview *dv)
{
    JDataViewModel *m = dv->m;
    if (!m)
        return;
    if (m->inchange)
        notify(dv, "wantfree");
    // Emptied first, so a notification sent while the owned components are being destroyed finds
    // no half-deleted one to call.
    m->components.clear();
    for (JDataViewComponent *c : m->owned)
        delete c;
    for (t_jcolumn *c : m->columns)
        object_free(c);
    if (m->rows)
        object_free(m->rows);
    // The queue element's function reads dv->m, so it has to go before the model does.
    if (m->redraw)
        qelem_free(m->redraw);
    delete m;
    // Lets a second free return at once and makes jdataview_notifycomponents ignore the view from
    // here on.
    dv->m = nullptr;
}

static void jdataview_showhidden(t_jdataview *dv) { notify(dv, "showallcolumns"); }

// May be called repeatedly; calls after the first return at once. jdataview_new calls it, so
// making a view is enough to have both classes.
void jdataview_initclass(void)
{
    if (s_dataview_class)
        return;
    t_class *col = class_new("jcolumn", as_method(jcolumn_new), nullptr, sizeof(t_jcolumn), nullptr, 0);
    class_register(sym("nobox"), col);
    s_column_class = col;
    t_class *c = class_new("jdataview", as_method(jdataview_new), as_method(jdataview_free), sizeof(t_jdataview),
                           nullptr, 0);
    class_addmethod(c, as_method(jdataview_showhidden), "showhidden", A_CANT, 0);
    class_addmethod(c, as_method(jdataview_notifycomponents), "notifycomponents", A_CANT, 0);
    class_register(sym("nobox"), c);
    s_dataview_class = c;
}

t_jdataview *jdataview_new(void)
{
    jdataview_initclass();
    auto *dv = static_cast<t_jdataview *>(object_alloc(s_dataview_class));
    if (!dv)
        return nullptr;
    // The model holds C++ containers, so it is built with new beside the kernel object and deleted
    // in jdataview_free.
    dv->m = new JDataViewModel;
    dv->m->rows = indexmap_new();
    // The view is passed as the element's argument, which is how run_redraw knows whose components
    // to tell.
    dv->m->redraw = qelem_new(dv, as_method(run_redraw));
    t_symbol *font = preferences_getsym(sym("system_fontname"));
    dv->m->fontname = font ? font : sym("Arial");
    return dv;
}

void jdataview_setclient(t_jdataview *dv, t_object *client) { dv->m->client = client; }
t_object *jdataview_getclient(t_jdataview *dv) { return dv ? dv->m->client : nullptr; }

// Appends without looking for a duplicate: a component attached twice hears each notification
// twice. It is not put in the owned list, so the model does not delete it. Detaching removes every
// entry of the component.
void jdataview_attachcomponent(t_jdataview *dv, JDataViewComponent *c) { dv->m->components.push_back(c); }

void jdataview_detachcomponent(t_jdataview *dv, JDataViewComponent *c) { std::erase(dv->m->components, c); }

// Returns a copy, so a caller may walk it while components attach or detach.
std::vector<JDataViewComponent *> jdataview_components(t_jdataview *dv) { return dv->m->components; }

void jdataview_runredraw(t_jdataview *dv)
{
    // The pending request is withdrawn before the redraw is sent, otherwise the queue would send a
    // second "cellschanged" for the same changes.
    qelem_unset(dv->m->redraw);
    run_redraw(dv);
}

double jdataview_getrowheight(t_jdataview *dv) { return dv->m->rowheight; }
kro_int jdataview_inchange(t_jdataview *dv) { return dv->m->inchange; }

// The deferred set-up of a component, unless it went with its view first
// (the call is aimed at the model, so a freed model calls nothing).
static void deferred_setup(t_jdataview *dv, t_symbol *, kro_int ac, t_atom *av)
{
    // The pointer may be stale by the time this runs, so it is compared with the listed components
    // and not followed until it is found there.
    auto *c = ac > 0 ? reinterpret_cast<JDataViewComponent *>(atom_getobj(av)) : nullptr;
    auto &list = dv->m->components;
    if (c && std::find(list.begin(), list.end(), c) != list.end())
        c->deferredSetup();
}

// Builds a component for one patcher view. It is set up by direct calls before it joins the list,
// so the other components hear nothing of it and it gets no broadcast half set up. The deferred
// part comes last, because deferred_setup accepts listed components only.
void jdataview_patchervis(t_jdataview *dv, t_object *pv)
{
    if (!dv || !pv || !s_factory)
        return;
    JDataViewComponent *c = s_factory(dv);
    if (!c)
        return;
    if (dv->m->usecharheight)
        c->handleNotification({dv, sym("usecharheight"), nullptr});
    c->patchervis(pv);
    // The view shows the component in place of the client's box and owns it;
    // one that did not take it (no such box or no such message) leaves it to
    // the model.
    void *shown = c->toolkitComponent();
    // A view without this message is skipped; isHeld below then tells who owns the component.
    if (shown && object_getmethod(pv, sym("setcontainedcomponent")))
        object_method(pv, sym("setcontainedcomponent"), dv->m->client, shown);
    // Asked after the view had its chance to take the component. Being in the owned list is what
    // makes jdataview_patcherinvis or jdataview_free delete it.
    if (!c->isHeld())
        dv->m->owned.push_back(c);
    // Replays the current settings to the new component, which was not there when they were
    // changed.
    for (const char *name : {"rowheightchanged", "fontnamechanged", "fontsizechanged", "canselectchanged", "update",
                             "keyfocuschanged", "borderchanged"})
        c->handleNotification({dv, sym(name), nullptr});
    // Added at the end, so an earlier component stays the one that the selection is read from.
    dv->m->components.push_back(c);
    // Scroll bars are set only if someone chose them; otherwise the component keeps its own
    // default.
    if (dv->m->scrollset)
        c->setScrollVisible(dv->m->vscroll, dv->m->hscroll);
    // The pointer travels in an atom as if it were an object. It is just an address for
    // deferred_setup to look up; no message is sent to it.
    t_atom a;
    atom_setobj(&a, reinterpret_cast<t_object *>(c));
    defer_low(dv, as_method(deferred_setup), nullptr, 1, &a);
}

// Undoes jdataview_patchervis for one view. The component is told first, then unlisted, and
// deleted only if the model owns it; one held by the patcher view is left to that view. A view
// with no component here is ignored.
void jdataview_patcherinvis(t_jdataview *dv, t_object *pv)
{
    if (!dv)
        return;
    auto &list = dv->m->components;
    auto it = std::find_if(list.begin(), list.end(), [pv](auto *c) { return c->patcherView() == pv; });
    if (it == list.end())
        return;
    JDataViewComponent *c = *it;
    c->patcherinvis();
    // Unlisted before a possible delete, so no later notification can reach freed memory.
    list.erase(it);
    auto owned = std::find(dv->m->owned.begin(), dv->m->owned.end(), c);
    if (owned != dv->m->owned.end()) {
        dv->m->owned.erase(owned);
        delete c;
    }
}

// Sends one notification to every listed component.
static void send_notification(t_jdataview *dv, t_symbol *name, void *arg)
{
    // The record lives on this stack frame, and arg may point to a caller's local as well (the
    // enable records, a cell description). A component must copy what it wants to keep.
    t_jdv_notifier n{dv, name, arg};
    // A component may go while it handles a notification: walk a copy and
    // skip the ones no longer listed.
    std::vector<JDataViewComponent *> list = dv->m->components;
    for (JDataViewComponent *c : list)
        if (std::find(dv->m->components.begin(), dv->m->components.end(), c) != dv->m->components.end())
            c->handleNotification(n);
}

// Sends the held row notifications: the row count, then the last row to show.
static void send_held(t_jdataview *dv)
{
    // Row count goes before the row to show, since that row may be one of those just added and a
    // component has to know the new count before it can scroll there.
    JDataViewModel *m = dv->m;
    static t_symbol *const numrowschanged = gensym("numrowschanged"), *const showrow = gensym("showrow");
    if (m->heldcount) {
        // Cleared before sending, so a handler that causes another notification does not make the
        // same one go out twice.
        m->heldcount = false;
        send_notification(dv, numrowschanged, nullptr);
    }
    if (m->heldshow) {
        m->heldshow = false;
        send_notification(dv, showrow, m->heldshowrow);
    }
}

// Sends at once, unless a hold is on and the name is one of the two row notifications. Those are
// reduced to one each: under a hold, three added rows and requests to show A and then B become one
// "numrowschanged" and one "showrow" for B. Any other name first flushes what is held, then goes
// out itself, and the hold stays on.
void jdataview_notifycomponents(t_jdataview *dv, t_symbol *name, void *arg)
{
    if (!dv || !dv->m)
        return;
    JDataViewModel *m = dv->m;
    if (m->holdrows > 0) {
        static t_symbol *const numrowschanged = gensym("numrowschanged"), *const showrow = gensym("showrow");
        // Symbols are unique per name, so comparing pointers compares names.
        if (name == numrowschanged) {
            m->heldcount = true;
            return;
        }
        if (name == showrow) {
            m->heldshow = true;
            // A later request replaces this one; the row pointer is kept as it is, without a look
            // at the row.
            m->heldshowrow = arg;
            return;
        }
        send_held(dv);  // anything else comes after the rows it may be about
    }
    send_notification(dv, name, arg);
}

// Holds nest. After two holds the first release brings the count from 2 to 1 and sends nothing;
// the second brings it to 0 and sends what was held. A release without a hold is ignored.
void jdataview_holdrownotifications(t_jdataview *dv, bool hold)
{
    if (!dv || !dv->m)
        return;
    if (hold)
        dv->m->holdrows++;
    else if (dv->m->holdrows > 0 && --dv->m->holdrows == 0)
        send_held(dv);
}

//==============================================================================
// Rows.

void jdataview_addrow(t_jdataview *dv, void *row)
{
    // A null row adds nothing, yet the notification still goes out. New rows go to the end; a
    // sorted view needs a resort to place them.
    if (row)
        indexmap_append(dv->m->rows, row);
    notify(dv, "numrowschanged");
}

void jdataview_addrows(t_jdataview *dv, kro_int count, void **rows)
{
    // Null entries are skipped, and the batch is announced once, after the last row is in.
    for (kro_int i = 0; rows && i < count; i++)
        if (rows[i])
            indexmap_append(dv->m->rows, rows[i]);
    notify(dv, "numrowschanged");
}

// Rows went: the type-ahead cache may hold them (their owner may free them).
static void forget_typeahead(t_jdataview *dv)
{
    // With the flag down, the next jdataview_keynavigate builds the table again from the rows then
    // present. Adding rows does not come through here.
    dv->m->typeahead.clear();
    dv->m->typeaheadbuilt = false;
}

void jdataview_deleterow(t_jdataview *dv, void *row)
{
    forget_typeahead(dv);
    indexmap_delete(dv->m->rows, row);
    notify(dv, "numrowschanged");
}

void jdataview_deleterows(t_jdataview *dv, kro_int count, void **rows)
{
    forget_typeahead(dv);
    if (rows && count > 0)
        indexmap_delete_multi(dv->m->rows, count, rows);
    notify(dv, "numrowschanged");
}

// For null-terminated lists such as those from jdataview_getselectedrows. A null list returns
// without a notification, whereas jdataview_deleterows with a null list still sends one.
void jdataview_deleteztrows(t_jdataview *dv, void **rows)
{
    if (!rows)
        return;
    kro_int count = 0;
    while (rows[count])
        count++;
    jdataview_deleterows(dv, count, rows);
}

void jdataview_clear(t_jdataview *dv)
{
    forget_typeahead(dv);
    indexmap_clear(dv->m->rows);
    notify(dv, "numrowschanged");
}

kro_int jdataview_getnumrows(t_jdataview *dv) { return indexmap_getsize(dv->m->rows); }

// The result is the row's present display position, not a lasting identity: sorting or deleting
// rows changes it. A null or unknown row gives -1.
kro_int jdataview_row2id(t_jdataview *dv, void *row)
{
    kro_int index = -1;
    if (!row || indexmap_indexfromdata(dv->m->rows, row, &index) != 0)
        return -1;
    return index;
}

void *jdataview_id2row(t_jdataview *dv, kro_int index)
{
    return index < 0 ? nullptr : indexmap_datafromindex(dv->m->rows, index);
}

void jdataview_showrow(t_jdataview *dv, void *row) { notify(dv, "showrow", row); }

// Row and column are not used: any request redraws the tables' cells in general, once the queue
// runs.
void jdataview_redrawrow(t_jdataview *dv, void *row) { qelem_set(dv->m->redraw); }

void jdataview_redrawcell(t_jdataview *dv, t_symbol *colname, void *row) { qelem_set(dv->m->redraw); }

void jdataview_enablerow(t_jdataview *dv, void *row, kro_int enabled)
{
    // Column 0 stands for the whole row, as real ids start at 1. A row not in the view is sent as
    // index -1.
    t_jdv_enable record{jdataview_row2id(dv, row), 0, enabled};
    notify(dv, "rowenabled", &record);
}

void jdataview_enablecell(t_jdataview *dv, t_symbol *colname, void *row, kro_int enabled)
{
    t_jdv_enable record{jdataview_row2id(dv, row), jdataview_colname2id(dv, colname), enabled};
    notify(dv, "cellenabled", &record);
}

//==============================================================================
// Selection.

kro_int jdataview_selectedrowcount(t_jdataview *dv)
{
    JDataViewComponent *c = first_component(dv);
    return c ? kro_int(c->selectedRows().size()) : 0;
}

// Turns the selected display positions into row pointers, so the result still names the same rows
// after a sort or a deletion. Positions without a row are skipped. Null means nothing is selected
// or nothing is shown; otherwise the caller frees the block with sysmem_freeptr.
void **jdataview_getselectedrows(t_jdataview *dv)
{
    JDataViewComponent *c = first_component(dv);
    if (!c)
        return nullptr;
    std::vector<void *> rows;
    for (kro_int index : c->selectedRows())
        if (void *row = jdataview_id2row(dv, index))
            rows.push_back(row);
    return rows.empty() ? nullptr : row_block(rows);
}

// Although the rows come from the model, the answer is null when no component is shown. With a
// component and no rows it is a block holding just the terminating null, unlike
// jdataview_getselectedrows, which gives null for an empty result.
void **jdataview_getallrows(t_jdataview *dv)
{
    if (!first_component(dv))
        return nullptr;
    std::vector<void *> rows;
    for (kro_int i = 0, n = jdataview_getnumrows(dv); i < n; i++)
        rows.push_back(jdataview_id2row(dv, i));
    return row_block(rows);
}

void jdataview_selectall(t_jdataview *dv)
{
    // The range includes both ends: five rows select 0 to 4. With no rows it becomes 0 to -1, the
    // same empty range that jdataview_selectnone uses.
    if (JDataViewComponent *c = first_component(dv))
        c->selectRange(0, jdataview_getnumrows(dv) - 1);
}

void jdataview_selectnone(t_jdataview *dv)
{
    if (JDataViewComponent *c = first_component(dv))
        c->selectRange(0, -1);
}

// The row pointers are collected before anything is removed, because positions shift during
// deletion. The selection is cleared afterwards: it is kept by position, and a position left
// selected would now name a row that moved up.
void jdataview_deleteselectedrows(t_jdataview *dv)
{
    void **rows = jdataview_getselectedrows(dv);
    if (!rows)
        return;
    jdataview_deleteztrows(dv, rows);
    jdataview_selectnone(dv);
    // Frees the list of pointers, not the rows it named.
    sysmem_freeptr(rows);
}

// Works on a snapshot of the selection, so the client may change the selection while it handles
// the messages. Without bycell it gets one message per row; with it, one per row and column, with
// the column's name first. Without a client nothing is sent, but the list is still freed.
void jdataview_applytoselectedrows(t_jdataview *dv, t_symbol *msg, kro_int bycell)
{
    void **rows = jdataview_getselectedrows(dv);
    if (!rows)
        return;
    t_object *client = dv->m->client;
    for (void **r = rows; client && *r; r++) {
        if (!bycell) {
            object_method(client, msg, *r);
            continue;
        }
        // The count covers hidden columns too; jdataview_getnthcolumn gives them in header order
        // where a component is shown.
        for (kro_int i = 0, n = jdataview_getnumcolumns(dv); i < n; i++)
            if (t_jcolumn *col = jdataview_getnthcolumn(dv, i))
                object_method(client, msg, col->name, *r);
    }
    sysmem_freeptr(rows);
}

void jdataview_celldesc(t_jdataview *dv, t_symbol *colname, void *row, t_celldesc *desc)
{
    // Either field is -1 when the row or the column is not in this view.
    desc->row = jdataview_row2id(dv, row);
    desc->column = jdataview_colname2id(dv, colname);
}

void jdataview_selectcell(t_jdataview *dv, t_symbol *colname, void *row)
{
    t_celldesc desc;
    jdataview_celldesc(dv, colname, row, &desc);
    // The description is a local, good for the length of this call. The components are told before
    // jdataview_selected is called for the same cell.
    notify(dv, "selectcell", &desc);
    jdataview_selected(dv, colname, row);
}

// Selects the row in the component of one view first, then does the general cell selection, which
// reaches the other components as well. A view without a component here leaves just the general
// part.
void jdataview_selectcellinview(t_jdataview *dv, t_object *pv, t_symbol *colname, void *row)
{
    for (JDataViewComponent *c : dv->m->components) {
        if (c->patcherView() == pv) {
            kro_int index = jdataview_row2id(dv, row);
            c->selectRange(index, index);
            // Leaving at once also means the live list is not walked further after a call that
            // might have changed it.
            break;
        }
    }
    jdataview_selectcell(dv, colname, row);
}

void jdataview_forcecellvisible(t_jdataview *dv, t_symbol *colname, void *row)
{
    kro_int index = jdataview_row2id(dv, row);
    kro_int id = jdataview_colname2id(dv, colname);
    for (JDataViewComponent *c : jdataview_components(dv))
        c->forceCellVisible(index, id);
}

// Joins the visible, non-empty cells of each row with sep and ends the row with a carriage return.
// Cells "a", "" and "b" with a comma give "a,b" and the return: the empty cell leaves no
// separator, so fields cannot be matched to columns by counting. A row with no text gives no line.
// If nothing results or memory runs out, *text is left untouched, so the caller should set it to
// null beforehand. The caller frees the block.
void jdataview_gettextinrows(t_jdataview *dv, void **rows, const char *sep, char **text)
{
    if (!rows || !text)
        return;
    std::string all;
    for (void **r = rows; *r; r++) {
        std::string line;
        for (kro_int i = 0, n = jdataview_getnumcolumns(dv); i < n; i++) {
            t_jcolumn *col = jdataview_getnthcolumn(dv, i);
            if (!col || col->hidden)
                continue;
            char cell[512];
            jdataview_getcelltext(dv, col->name, *r, cell, sizeof cell);
            if (!cell[0])
                continue;
            if (!line.empty() && sep)
                line += sep;
            line += cell;
        }
        if (!line.empty())
            all += line + '\r';
    }
    if (all.empty())
        return;
    if (char *block = static_cast<char *>(sysmem_newptr(kro_int(all.size() + 1)))) {
        memcpy(block, all.c_str(), all.size() + 1);
        *text = block;
    }
}

//==============================================================================
// Columns.

static t_jcolumn *add_column(t_jdataview *dv, t_symbol *name, t_symbol *before, bool hidden)
{
    // The fields are written directly, not through the setters, so components first hear of the
    // column when it is complete and in the tables.
    auto *c = static_cast<t_jcolumn *>(jcolumn_new());
    if (!c)
        return nullptr;
    c->name = name ? name : sym("");
    c->dataview = dv;
    c->insertbefore = before;
    c->hidden = hidden;
    auto &cols = dv->m->columns;
    // With columns a, b, c and before = b, the order becomes a, new, b, c. A null or unknown name
    // finds the end, so the column is appended.
    auto at = std::find_if(cols.begin(), cols.end(), [before](t_jcolumn *o) { return before && o->name == before; });
    cols.insert(at, c);
    // A second column of the same name takes over the entry; the earlier one is then reached by id
    // or position.
    dv->m->byname[c->name] = c;
    dv->m->byid[c->id] = c;
    // Sent after both tables are filled, so a component can look the column up while handling it.
    notify(dv, hidden ? "columnadded_hidden" : "columnadded", c);
    return c;
}

t_jcolumn *jdataview_addcolumn(t_jdataview *dv, t_symbol *name, t_symbol *before, kro_int)
{
    return add_column(dv, name, before, false);
}

t_jcolumn *jdataview_addcolumn_hidden(t_jdataview *dv, t_symbol *name, t_symbol *before, kro_int)
{
    return add_column(dv, name, before, true);
}

void jdataview_deletecolumn(t_jdataview *dv, t_jcolumn *col)
{
    auto &cols = dv->m->columns;
    // The pointer is compared and not followed until it is found, so null or a column of another
    // view does nothing.
    if (!col || std::find(cols.begin(), cols.end(), col) == cols.end())
        return;
    // Sent while the column is still listed, so components can still resolve its id and name.
    notify(dv, "columndeleted", col);
    std::erase(cols, col);
    // The entry may belong to a later column of the same name, which must stay findable.
    if (dv->m->byname[col->name] == col)
        dv->m->byname.erase(col->name);
    dv->m->byid.erase(col->id);
    // Clearing these two keeps type-ahead and the return key from using a column that has left the
    // view.
    if (dv->m->searchcolumn == col)
        dv->m->searchcolumn = nullptr;
    if (dv->m->returnkeycolumn == col)
        dv->m->returnkeycolumn = nullptr;
    // The column object stays the caller's (it may still be named by a
    // component's notification in flight): it is left to the process.
}

// Unlike jdataview_deletecolumn, which ignores an unknown column silently, this posts an error to
// the console.
void jdataview_colname_delete(t_jdataview *dv, t_symbol *name)
{
    t_jcolumn *col = jdataview_getnamedcolumn(dv, name);
    if (!col) {
        object_error(&dv->d_ob, "jdataview: no column %s to delete", name ? name->s_name : "");
        return;
    }
    jdataview_deletecolumn(dv, col);
}

t_jcolumn *jdataview_getnamedcolumn(t_jdataview *dv, t_symbol *name)
{
    auto it = dv->m->byname.find(name);
    return it == dv->m->byname.end() ? nullptr : it->second;
}

t_jcolumn *jdataview_id2column(t_jdataview *dv, kro_int id)
{
    auto it = dv->m->byid.find(id);
    return it == dv->m->byid.end() ? nullptr : it->second;
}

t_symbol *jdataview_id2colname(t_jdataview *dv, kro_int id)
{
    t_jcolumn *c = jdataview_id2column(dv, id);
    return c ? c->name : nullptr;
}

// Gives -1 for a null or unknown name; real ids start at 1.
kro_int jdataview_colname2id(t_jdataview *dv, t_symbol *name)
{
    t_jcolumn *c = name ? jdataview_getnamedcolumn(dv, name) : nullptr;
    return c ? c->id : -1;
}

kro_int jdataview_column2id(t_jdataview *dv, t_jcolumn *col) { return col ? col->id : -1; }

// Follows the header of the first component, so n counts in the order the user sees after moving
// columns. Without a component, or where the header has no usable entry, it falls back to the
// model's own order. A negative or too large n gives null.
t_jcolumn *jdataview_getnthcolumn(t_jdataview *dv, kro_int n)
{
    if (JDataViewComponent *c = first_component(dv)) {
        std::vector<kro_int> header = c->headerColumns();
        if (n >= 0 && size_t(n) < header.size())
            if (t_jcolumn *col = jdataview_id2column(dv, header[size_t(n)]))
                return col;
    }
    const auto &cols = dv->m->columns;
    return n >= 0 && size_t(n) < cols.size() ? cols[size_t(n)] : nullptr;
}

kro_int jdataview_getnumcolumns(t_jdataview *dv) { return kro_int(dv->m->columns.size()); }

kro_int jdataview_addcolumnfromdictionary(t_jdataview *, struct _dictionary *) { return 0; }
void jdataview_colname_setvisible(t_jdataview *, t_symbol *, kro_int) {}
kro_int jdataview_colname_getvisible(t_jdataview *, t_symbol *) { return 1; }

// Gives the caller a new dictionary of column name to width, empty when no component is shown. A
// hidden column is stored as 0, which jdataview_restorecolumnwidths reads as "hide". The widths
// are those of the header, not the column's width field.
void jdataview_savecolumnwidths(t_jdataview *dv, struct _dictionary **d)
{
    if (!d)
        return;
    *d = dictionary_new();
    JDataViewComponent *c = first_component(dv);
    if (!c || !*d)
        return;
    for (kro_int id : c->headerColumns())
        if (t_jcolumn *col = jdataview_id2column(dv, id))
            dictionary_appendlong(*d, col->name, col->hidden ? 0 : c->headerWidth(id));
}

// Applies what jdataview_savecolumnwidths stored: with a = 80 and b = 0, column a is shown at 80
// and b is hidden. Names without a column and entries that are not readable as integers are
// skipped; columns not mentioned stay as they are.
void jdataview_restorecolumnwidths(t_jdataview *dv, struct _dictionary *d)
{
    if (!d)
        return;
    kro_int count = 0;
    t_symbol **keys = nullptr;
    dictionary_getkeys(d, &count, &keys);
    for (kro_int i = 0; i < count; i++) {
        t_jcolumn *col = jdataview_getnamedcolumn(dv, keys[i]);
        kro_int width = 0;
        if (!col || dictionary_getlong(d, keys[i], &width) != 0)
            continue;
        jcolumn_setvisible(col, width != 0);
        // Not done for 0, so a hidden column keeps its former width for when it is shown again.
        if (width != 0)
            jcolumn_setwidth(col, width);
    }
    if (keys)
        dictionary_freekeys(d, count, keys);
}

void jdataview_setsearchcolumn(t_jdataview *dv, t_jcolumn *col) { dv->m->searchcolumn = col; }
t_jcolumn *jdataview_getsearchcolumn(t_jdataview *dv) { return dv->m->searchcolumn; }
void jdataview_setreturnkeycolumn(t_jdataview *dv, t_jcolumn *col) { dv->m->returnkeycolumn = col; }
t_jcolumn *jdataview_getreturnkeycolumn(t_jdataview *dv) { return dv->m->returnkeycolumn; }
void jdataview_setcolumnheadercluemsg(t_jdataview *dv, t_symbol *msg) { dv->m->headercluemsg = msg; }
t_symbol *jdataview_getcolumnheadercluemsg(t_jdataview *dv) { return dv->m->headercluemsg; }

//==============================================================================
// Sorting.

namespace {

// The comparisons of the one running sort read the sort record.
kro_int compare_numeric(void *a, void *b)
{
    t_sortinfo &s = s_sortinfo;
    t_atom va, vb;
    // Preset to 0 with a count of 1, so a cell the client does not fill in sorts as 0.
    atom_setfloat(&va, 0);
    atom_setfloat(&vb, 0);
    kro_int ca = 1, cb = 1;
    t_symbol *name = s.column->name;
    object_method(s.client, sym("getcellvalue"), name, a, &ca, &va);
    object_method(s.client, sym("getcellvalue"), name, b, &cb, &vb);
    // Values are compared in single precision: 16777216 and 16777217 count as equal here.
    float fa = ca > 0 ? float(atom_getfloat(&va)) : 0.f;
    float fb = cb > 0 ? float(atom_getfloat(&vb)) : 0.f;
    bool greater = fb > fa;
    // Nonzero means a goes before b. With a = 2 and b = 5 the result is 1 forwards and 0
    // backwards.
    return s.forwards ? greater : !greater;
}

kro_int compare_text(void *a, void *b)
{
    t_sortinfo &s = s_sortinfo;
    char ta[512] = "", tb[512] = "";
    t_symbol *name = s.column->name;
    object_method(s.client, sym("getcelltext"), name, a, ta, kro_word(sizeof ta));
    object_method(s.client, sym("getcelltext"), name, b, tb, kro_word(sizeof tb));
    // The client writes into these buffers; the last byte is forced to 0 so that the comparison
    // stops inside them whatever was written.
    ta[sizeof ta - 1] = tb[sizeof tb - 1] = 0;
    int cmp = s.column->casesensitive ? strcmp(ta, tb) : strcasecmp(ta, tb);
    // Equal texts give nonzero in both directions, which leaves a before b.
    return s.forwards ? cmp <= 0 : cmp >= 0;
}

}  // namespace

// Reorders the index map and sends no notification, so the caller has to see to the redraw.
// Unknown and unsortable columns do nothing.
void jdataview_sort(t_jdataview *dv, t_symbol *colname, kro_int forwards)
{
    t_jcolumn *col = jdataview_getnamedcolumn(dv, colname);
    if (!col || !col->sortable)
        return;
    // Must be filled before the client gets "sortdata" and before a comparison runs, as both read
    // it.
    s_sortinfo = {col, char(forwards ? 1 : 0), dv->m->client, dv};
    t_object *client = dv->m->client;
    if (col->customsort) {
        // The symbol names a client method that is itself used as the comparison function. If the
        // client has none, the order and the recorded direction both stay as they were.
        method fn = client ? object_getmethod(client, col->customsort) : nullptr;
        if (!fn)
            return;
        object_method(client, sym("sortdata"), col->name, &s_sortinfo);
        // With overridesort the client has had "sortdata" and the index map is not sorted here.
        if (!col->overridesort)
            indexmap_sort(dv->m->rows, fn_cast<t_linklist_cmpfn>(fn));
    } else if (client) {
        indexmap_sort(dv->m->rows, col->numeric ? compare_numeric : compare_text);
    }
    col->sortdirection = forwards ? 1 : 0;
}

// Does not sort: it records the direction and leaves the rest to the components, which get the
// column with the notification. The direction is stored first so that they read the new one.
void jdataview_sortcolumn(t_jdataview *dv, t_symbol *colname, kro_int forwards)
{
    t_jcolumn *col = jdataview_getnamedcolumn(dv, colname);
    if (!col)
        return;
    col->sortdirection = forwards ? 1 : 0;
    notify(dv, "sortcolumn", col);
}

void jdataview_resort(t_jdataview *dv) { notify(dv, "resort"); }

// Returns a column id; 0, which no column has, when nothing is shown.
kro_int jdataview_getsortcolumn(t_jdataview *dv)
{
    JDataViewComponent *c = first_component(dv);
    return c ? c->sortColumn() : 0;
}

//==============================================================================
// Type-ahead.

// Longest typed text the search keeps; longer texts search by their start.
static constexpr size_t k_typeahead_max = 255;

static std::string upper(const char *text, size_t limit)
{
    std::string s(text, strnlen(text, limit));
    for (char &ch : s)
        ch = char(toupper(static_cast<unsigned char>(ch)));
    return s;
}

// Needs a search column, which jdataview_keynavigate checks. Keys are the first 31 bytes of the
// cell's text in upper case, so typed text beyond 31 characters cannot improve a match.
static void build_typeahead(t_jdataview *dv)
{
    JDataViewModel *m = dv->m;
    m->typeahead.clear();
    m->typeaheadbuilt = true;
    for (kro_int i = 0, n = jdataview_getnumrows(dv); i < n; i++) {
        void *row = jdataview_id2row(dv, i);
        char text[512];
        jdataview_getcelltext(dv, m->searchcolumn->name, row, text, sizeof text);
        m->typeahead.emplace_back(upper(text, 31), row);
    }
    // A stable sort keeps rows of equal text in display order, so the one shown first is found
    // first.
    std::stable_sort(m->typeahead.begin(), m->typeahead.end(),
                     [](const auto &a, const auto &b) { return strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
}

// The row the typed text (upper-cased) leads to, or null.
static void *typeahead_search(const std::vector<std::pair<std::string, void *>> &entries, const std::string &t)
{
    // best is the entry leading so far and bestlen how many leading characters it shares with the
    // text. For "BL" in APPLE, BANANA, BLUE, CHERRY: BANANA leads with 1, BLUE takes over with 2,
    // CHERRY shares none and ends the search, and BLUE is the result. A tie keeps the earlier
    // entry.
    long best = -1, bestlen = 0;
    signed char prev = 0;
    for (size_t k = 0; k < entries.size(); k++) {
        const std::string &e = entries[k].first;
        bool stop = false;
        for (size_t i = 0; i < t.size(); i++) {
            if (i < e.size() && t[i] == e[i]) {
                if (long(i) + 1 > bestlen) {
                    best = long(k);
                    bestlen = long(i) + 1;
                }
                continue;
            }
            // The entries are sorted, so once one shares less than the leader does, those after it
            // will not share more.
            if (long(i) < bestlen && best >= 0 && size_t(best) < k)
                stop = true;
            break;
        }
        if (stop)
            break;
        signed char first = e.empty() ? 0 : static_cast<signed char>(e[0]);
        signed char t0 = static_cast<signed char>(t[0]);
        // Nothing matches yet, but the text's first character falls between the previous entry and
        // this one: "B" in APPLE, CHERRY leads to CHERRY. The length stays 0, so a real match
        // further on still replaces it.
        if (k > 0 && best < 0 && prev <= t0 && t0 <= first) {
            best = long(k);
            bestlen = 0;
        }
        prev = first;
    }
    if (best >= 0)
        return entries[size_t(best)].second;
    if (entries.empty())
        return nullptr;
    // Reached when no entry matched and no gap was found: text before the first entry leads to the
    // first, text after the last entry to the last, so "Z" in APPLE, CHERRY gives CHERRY.
    signed char t0 = static_cast<signed char>(t[0]);
    auto first_of = [](const std::string &e) { return e.empty() ? static_cast<signed char>(0) : static_cast<signed char>(e[0]); };
    if (t0 <= first_of(entries.front().first))
        return entries.front().second;
    if (t0 >= first_of(entries.back().first))
        return entries.back().second;
    return nullptr;
}

// Called with the whole text typed so far. The first call builds the table and later ones reuse
// it; empty text ends the run and drops the table, so the next run reads the cells afresh. Without
// a search column nothing happens.
void jdataview_keynavigate(t_jdataview *dv, const char *text)
{
    JDataViewModel *m = dv->m;
    if (!m->searchcolumn)
        return;
    if (!text || !*text) {
        m->typeahead.clear();
        m->typeaheadbuilt = false;
        return;
    }
    if (!m->typeaheadbuilt)
        build_typeahead(dv);
    void *row = typeahead_search(m->typeahead, upper(text, k_typeahead_max));
    if (!row)
        return;
    // Scrolls to the row in each component, then selects it there.
    jdataview_forcecellvisible(dv, m->searchcolumn->name, row);
    jdataview_selectcell(dv, m->searchcolumn->name, row);
}

//==============================================================================
// Column fields.

// Setters that notify only on a change.
#define JCOLUMN_NOTIFYING(field, type, setter, getter, note)  \
    void setter(t_jcolumn *c, type v)                         \
    {                                                         \
        if (c->field == v)                                    \
            return;                                           \
        c->field = v;                                         \
        jcolumn_update(c, sym(note));                         \
    }                                                         \
    type getter(t_jcolumn *c) { return c->field; }

// The new value is stored before the notification, so components read it from the column. Widths
// are not held to the minimum and maximum here, and both limits send the same notification.
JCOLUMN_NOTIFYING(width, kro_int, jcolumn_setwidth, jcolumn_getwidth, "columnwidthchanged")
JCOLUMN_NOTIFYING(maxwidth, kro_int, jcolumn_setmaxwidth, jcolumn_getmaxwidth, "columnminmaxchanged")
JCOLUMN_NOTIFYING(minwidth, kro_int, jcolumn_setminwidth, jcolumn_getminwidth, "columnminmaxchanged")
JCOLUMN_NOTIFYING(label, t_symbol *, jcolumn_setlabel, jcolumn_getlabel, "columnnamechanged")
#undef JCOLUMN_NOTIFYING

// Flag setters that notify only on a change; any nonzero value is 1.
#define JCOLUMN_FLAG(field, setter, getter, note)  \
    void setter(t_jcolumn *c, kro_int v)           \
    {                                              \
        char on = v ? 1 : 0;                       \
        if (c->field == on)                        \
            return;                                \
        c->field = on;                             \
        jcolumn_update(c, sym(note));              \
    }                                              \
    kro_int getter(t_jcolumn *c) { return c->field; }

JCOLUMN_FLAG(sortable, jcolumn_setsortable, jcolumn_getsortable, "sortablechanged")
JCOLUMN_FLAG(draggable, jcolumn_setdraggable, jcolumn_getdraggable, "draggablechanged")
JCOLUMN_FLAG(hideable, jcolumn_sethideable, jcolumn_gethideable, "hideablechanged")
#undef JCOLUMN_FLAG

void jcolumn_setvisible(t_jcolumn *c, kro_int on)
{
    // The field holds the opposite of the argument, reduced to 0 or 1 so that the comparison
    // works: showing a visible column with 5 changes nothing and notifies no one.
    char hidden = on ? 0 : 1;
    if (c->hidden == hidden)
        return;
    c->hidden = hidden;
    jcolumn_update(c, sym("visibilitychanged"));
}

kro_int jcolumn_getvisible(t_jcolumn *c) { return c->hidden ? 0 : 1; }
kro_int jcolumn_gethidden(t_jcolumn *c) { return c->hidden; }

void jcolumn_update(t_jcolumn *c, t_symbol *msg)
{
    // A column not yet in a view has no one to tell, so its setters just store the value.
    if (c->dataview)
        jdataview_notifycomponents(c->dataview, msg, c);
}

// Plain fields: no notification.
#define JCOLUMN_PLAIN(field, type, setter, getter) \
    void setter(t_jcolumn *c, type v) { c->field = v; } \
    type getter(t_jcolumn *c) { return c->field; }

// Components are not told of these changes; they take effect when the field is next read.
JCOLUMN_PLAIN(customsort, t_symbol *, jcolumn_setcustomsort, jcolumn_getcustomsort)
JCOLUMN_PLAIN(custompaint, t_symbol *, jcolumn_setcustompaint, jcolumn_getcustompaint)
JCOLUMN_PLAIN(rowcomponentmsg, t_symbol *, jcolumn_setrowcomponentmsg, jcolumn_getrowcomponentmsg)
JCOLUMN_PLAIN(initiallysorted, kro_int, jcolumn_setinitiallysorted, jcolumn_getinitiallysorted)
JCOLUMN_PLAIN(reference, void *, jcolumn_setreference, jcolumn_getreference)
JCOLUMN_PLAIN(indentspacing, double, jcolumn_setindentspacing, jcolumn_getindentspacing)
JCOLUMN_PLAIN(cellcluemsg, t_symbol *, jcolumn_setcellcluemsg, jcolumn_getcellcluemsg)
JCOLUMN_PLAIN(celltextcolormsg, t_symbol *, jcolumn_setcelltextcolormsg, jcolumn_getcelltextcolormsg)
JCOLUMN_PLAIN(celltextstylemsg, t_symbol *, jcolumn_setcelltextstylemsg, jcolumn_getcelltextstylemsg)
JCOLUMN_PLAIN(name, t_symbol *, jcolumn_setname, jcolumn_getname)
JCOLUMN_PLAIN(dataview, t_jdataview *, jcolumn_setdataview, jcolumn_getdataview)
JCOLUMN_PLAIN(insertbefore, t_symbol *, jcolumn_setinsertbefore, jcolumn_getinsertbefore)
#undef JCOLUMN_PLAIN

void jcolumn_setnumeric(t_jcolumn *c, kro_int on) { c->numeric = on ? 1 : 0; }
kro_int jcolumn_getnumeric(t_jcolumn *c) { return c->numeric; }
// Read by compare_text, so it matters for columns that sort as text, and a change shows at the
// next sort.
void jcolumn_setcasesensitive(t_jcolumn *c, kro_int on) { c->casesensitive = on ? 1 : 0; }
kro_int jcolumn_getcasesensitive(t_jcolumn *c) { return c->casesensitive; }
// Has an effect only together with a customsort message; jdataview_sort does not look at it
// otherwise.
void jcolumn_setoverridesort(t_jcolumn *c, kro_int on) { c->overridesort = on ? 1 : 0; }
kro_int jcolumn_getoverridesort(t_jcolumn *c) { return c->overridesort; }

void jcolumn_setcustommenu(t_jcolumn *c, t_symbol *setmsg, t_symbol *resultmsg)
{
    c->menumsg = setmsg;
    c->menuresultmsg = resultmsg;
}
t_symbol *jcolumn_getcustommenu_setmsg(t_jcolumn *c) { return c->menumsg; }
t_symbol *jcolumn_getcustommenu_resultmsg(t_jcolumn *c) { return c->menuresultmsg; }

void jcolumn_setvaluemsg(t_jcolumn *c, t_symbol *msg, t_symbol *beginmsg, t_symbol *endmsg)
{
    c->valuemsg = msg;
    c->beginchangemsg = beginmsg;
    c->endchangemsg = endmsg;
}
t_symbol *jcolumn_getvaluemsg(t_jcolumn *c) { return c->valuemsg; }
t_symbol *jcolumn_getbeginchangemsg(t_jcolumn *c) { return c->beginchangemsg; }
t_symbol *jcolumn_getendchangemsg(t_jcolumn *c) { return c->endchangemsg; }

void jcolumn_setcheckbox(t_jcolumn *c, t_symbol *msg)
{
    // A message turns the checkbox on and null turns it off. Either way the value message and the
    // numeric flag are overwritten, so a numeric setting made earlier is lost with null. The begin
    // and end messages from jcolumn_setvaluemsg stay. Being numeric makes checkbox columns sort
    // through compare_numeric.
    c->component = msg ? JCOLUMN_COMPONENT_CHECKBOX : JCOLUMN_COMPONENT_NONE;
    c->valuemsg = msg;
    c->numeric = msg ? 1 : 0;
}

kro_int jcolumn_getcomponent(t_jcolumn *c) { return c->component; }
kro_int jcolumn_getid(t_jcolumn *c) { return c->id; }
kro_int jcolumn_getautosize(t_jcolumn *c) { return c->autosize; }
// 1 is forwards, the value a new column starts with, and 0 backwards; written by jdataview_sort
// and jdataview_sortcolumn.
kro_int jcolumn_getsortdirection(t_jcolumn *c) { return c->sortdirection; }
