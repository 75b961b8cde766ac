// jdataviewclient.cpp - the table view client protocol: every request that the
// model and its components send to the client object, with the presets that
// stand when the client does not answer.
//
// Invariant: a request about a cell is sent only with a client, a non-null row
// and a non-null column name; out-arguments are preset before sending, so an
// unanswered request leaves the preset defaults (for text: the empty text).
// Main thread only.
#include <cstring>

#include "shell/jdataview_internal.h"
#include "kro/atom.h"
#include "kro/class.h"
#include "kro/jclue.h"
#include "kro/objmethod.h"
#include "kro/objutils.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kernel/symname.h"
#include "obex/objutils_internal.h"

using kro_native::fn_cast;

namespace {

// The client, when a request about this cell may be sent; else null.
t_object *cell_client(t_jdataview *dv, t_symbol *colname, const void *row)
{
    // Tests only the client, the column name and the row, not whether the client has a method for
    // the message. A null model is allowed and gives null; a non-null model must already have its
    // state record.
    t_object *client = dv ? dv->m->client : nullptr;
    return client && colname && row ? client : nullptr;
}

// The client, when it answers the message; else null.
t_object *answering(t_jdataview *dv, t_symbol *msg)
{
    // Adds what cell_client leaves out: the client must have a method for this message. A null
    // message name gives null, so an optional message of a column can be passed in without a test
    // first.
    t_object *client = dv ? dv->m->client : nullptr;
    return client && msg && my_object_getmethod(client, msg) ? client : nullptr;
}

// A null name gives null without a lookup. Callers test the result before they read a message name
// from the column.
t_jcolumn *column(t_jdataview *dv, t_symbol *colname) { return colname ? jdataview_getnamedcolumn(dv, colname) : nullptr; }

}  // namespace

//==============================================================================
// Cell content.

kro_int jdataview_getcelltext(t_jdataview *dv, t_symbol *colname, void *row, char *text, kro_int maxlen)
{
    // Emptied before any check, so the caller has a terminated string even when -1 comes back. A
    // buffer without room (maxlen 0 or less) is left untouched.
    if (text && maxlen > 0)
        text[0] = 0;
    t_object *client = cell_client(dv, colname, row);
    if (!client || !text || maxlen <= 0)
        return -1;
    object_method(client, sym("getcelltext"), colname, row, text, maxlen);
    text[maxlen - 1] = 0;  // a client that wrote too much still leaves a text
    return 0;
}

// A return of 0 means the client was asked; -1 means it could not be, or has no method for it. The
// length reads 0 in the second case, so only the return value tells an empty text from a client
// that does not report lengths.
kro_int jdataview_getcelltextlength(t_jdataview *dv, t_symbol *colname, void *row, kro_int *length)
{
    if (length)
        *length = 0;
    t_object *client = cell_client(dv, colname, row);
    if (!client || !length || !my_object_getmethod(client, sym("getcelltextlength")))
        return -1;
    object_method(client, sym("getcelltextlength"), colname, row, length);
    return 0;
}

// Works like jdataview_getcelltext with another message: the buffer is emptied first, the client
// fills it, and the last byte is forced to zero. With maxlen 64 that byte is text[63].
kro_int jdataview_getcellunits(t_jdataview *dv, t_symbol *colname, void *row, char *text, kro_int maxlen)
{
    if (text && maxlen > 0)
        text[0] = 0;
    t_object *client = cell_client(dv, colname, row);
    if (!client || !text || maxlen <= 0)
        return -1;
    object_method(client, sym("getcellunits"), colname, row, text, maxlen);
    text[maxlen - 1] = 0;
    return 0;
}

// The 0 returned says that the request was sent, not that the client accepted the unit, since the
// client's own result is dropped.
kro_int jdataview_setcellunits(t_jdataview *dv, t_symbol *colname, void *row, t_symbol *unit)
{
    t_object *client = cell_client(dv, colname, row);
    if (!client)
        return -1;
    object_method(client, sym("setcellunits"), colname, row, unit);
    return 0;
}

// The client hands over a pointer to an atom array instead of filling a buffer of the caller's.
// The array is neither copied nor freed here, so both stay a matter between the caller and the
// client.
kro_int jdataview_getcellunitsyms(t_jdataview *dv, t_symbol *colname, void *row, kro_int *count, t_atom **units)
{
    if (count)
        *count = 0;
    if (units)
        *units = nullptr;
    t_object *client = cell_client(dv, colname, row);
    if (!client || !count || !units)
        return -1;
    object_method(client, sym("getcellunitsyms"), colname, row, count, units);
    return 0;
}

// count works both ways: on entry it holds the number of atoms that values has room for, on return
// the number to read. Callers must set it before every call, since the last call has overwritten
// it. A client without the method still gives 0, with no values; -1 is for a missing client, row,
// name or argument.
kro_int jdataview_getcellvalue(t_jdataview *dv, t_symbol *colname, void *row, kro_int *count, t_atom *values)
{
    t_object *client = cell_client(dv, colname, row);
    if (!client || !count || !values) {
        if (count)
            *count = 0;
        return -1;
    }
    // Saved now because the client writes its answer over the same variable.
    kro_int capacity = *count;
    if (!my_object_getmethod(client, sym("getcellvalue"))) {
        *count = 0;  // unanswered: no values, never the unwritten buffer
        return 0;
    }
    object_method(client, sym("getcellvalue"), colname, row, count, values);
    // Keeps the caller from reading past its array: with room for 8 atoms and an answer of 12,
    // count becomes 8.
    if (*count > capacity || *count < 0)
        *count = capacity < 0 ? 0 : capacity;
    return 0;
}

// The message is the column's own valuemsg, so a column without one drops the value silently. The
// inchange flag is not touched here; jdataview_begincellchange and jdataview_endcellchange set and
// reset it around an edit.
void jdataview_setcellvalue(t_jdataview *dv, t_symbol *colname, void *row, kro_int count, t_atom *values)
{
    t_object *client = cell_client(dv, colname, row);
    t_jcolumn *col = column(dv, colname);
    if (client && col && col->valuemsg)
        object_method(client, col->valuemsg, colname, row, count, values);
}

// As in jdataview_getcellvalue, count brings the capacity in and takes the number of items out.
// The enabled array, when the client supplies one, is passed through and not freed here.
kro_int jdataview_getcellmenu(t_jdataview *dv, t_symbol *colname, void *row, kro_int *count, t_atom *items,
                              char **enabled)
{
    if (enabled)
        *enabled = nullptr;
    t_object *client = cell_client(dv, colname, row);
    if (!client || !count || !items) {
        if (count)
            *count = 0;
        return -1;
    }
    kro_int capacity = *count;
    if (!my_object_getmethod(client, sym("getcellmenu"))) {
        *count = 0;
        return 0;
    }
    object_method(client, sym("getcellmenu"), colname, row, count, items, enabled);
    // The upper limit holds only for a capacity above 0: with 32 and an answer of 40 count becomes
    // 32, while with 0 a positive answer is passed on as it is.
    if (*count < 0 || (capacity > 0 && *count > capacity))
        *count = capacity > 0 ? capacity : 0;
    return 0;
}

void jdataview_getcellicon(t_jdataview *dv, t_symbol *colname, void *row, t_jsurface **icon)
{
    if (!icon)
        return;
    *icon = nullptr;
    if (t_object *client = cell_client(dv, colname, row))
        object_method(client, sym("getcellicon"), colname, row, icon);
}

// mustfree starts at 0, so an unanswered request leaves the caller with no array and nothing to
// free. Nothing is freed here; the flag carries the client's answer to the caller.
void jdataview_getcellfiletypes(t_jdataview *dv, t_symbol *colname, void *row, kro_int *count, kro_int **types,
                                char *mustfree)
{
    if (count)
        *count = 0;
    if (types)
        *types = nullptr;
    if (mustfree)
        *mustfree = 0;
    if (t_object *client = cell_client(dv, colname, row))
        object_method(client, sym("getcellfiletypes"), colname, row, count, types, mustfree);
}

kro_int jdataview_getcelldescription(t_jdataview *dv, t_symbol *colname, void *row, char *text)
{
    // The description has no length argument: the buffer must hold at least 2048 bytes, because
    // byte 2047 is written below whenever there is a client.
    if (!text)
        return 0;
    text[0] = 0;
    if (t_object *client = cell_client(dv, colname, row)) {
        object_method(client, sym("getcelldescription"), colname, row, text);
        text[2047] = 0;
    }
    return 0;
}

// A cell counts as editable unless the client says otherwise: with no client, row, name or method
// the answer is 1. The method is called through its exact type, so its integer result comes back
// without passing through object_method.
kro_int jdataview_getcelleditable(t_jdataview *dv, t_symbol *colname, void *row)
{
    t_object *client = cell_client(dv, colname, row);
    method fn = client ? my_object_getmethod(client, sym("getcelleditable")) : nullptr;
    if (!fn)
        return 1;
    return fn_cast<kro_int (*)(t_object *, t_symbol *, void *)>(fn)(client, colname, row);
}

//==============================================================================
// Colours and text style.

void jdataview_getcelltextcolor(t_jdataview *dv, t_symbol *colname, void *row, t_jrgba *color)
{
    if (!color)
        return;
    *color = {0, 0, 0, 1};
    // The colour message belongs to the column, so the column must be found before the client can
    // be asked. An unknown column, a null row or a client without the method all leave opaque
    // black.
    t_jcolumn *col = column(dv, colname);
    t_object *client = col && row ? answering(dv, col->celltextcolormsg) : nullptr;
    if (client)
        object_method(client, col->celltextcolormsg, colname, row, color);
}

void jdataview_getcelltextstyle(t_jdataview *dv, t_symbol *colname, void *row, kro_int *style, kro_int *align)
{
    kro_int second = 0;
    if (style)
        *style = 0;
    if (align)
        *align = 0;
    // Without a style pointer the client is not asked at all. A missing align pointer is fine: the
    // client then writes to a local that is thrown away, so its method can write both results
    // without a test.
    t_jcolumn *col = column(dv, colname);
    t_object *client = col && row && style ? answering(dv, col->celltextstylemsg) : nullptr;
    if (client)
        object_method(client, col->celltextstylemsg, colname, row, style, align ? align : &second);
}

// The model must not be null here, because the preset is read from it. The colour is the model's
// alternating row colour, which the client may then overwrite; a null row keeps the preset.
void jdataview_getrowcolor(t_jdataview *dv, void *row, kro_int isodd, t_jrgba *color)
{
    if (!color)
        return;
    *color = isodd ? dv->m->rowcolor2 : dv->m->rowcolor1;
    if (t_object *client = row ? answering(dv, sym("getrowcolor")) : nullptr)
        object_method(client, sym("getrowcolor"), row, isodd, color);
}

// Looks only at whether the client has the method, so callers can learn that cells have their own
// colours without sending a request for one.
kro_int jdataview_colorbycell(t_jdataview *dv) { return answering(dv, sym("getcellcolor")) ? 1 : 0; }

void jdataview_getcellcolor(t_jdataview *dv, t_symbol *colname, void *row, kro_int isodd, t_jrgba *color)
{
    if (!color)
        return;
    // The client may leave the colour unwritten: it starts as the row's.
    *color = isodd ? dv->m->rowcolor2 : dv->m->rowcolor1;
    if (t_object *client = cell_client(dv, colname, row))
        object_method(client, sym("getcellcolor"), colname, row, isodd, color);
}

double jdataview_getcellindent(t_jdataview *dv, t_symbol *colname, void *row)
{
    t_jcolumn *col = column(dv, colname);
    t_object *client = cell_client(dv, colname, row);
    // With a spacing of 0 the product would be 0 whatever the level, so the client is not asked.
    if (!col || !client || col->indentspacing == 0)
        return 0;
    // The level comes back as the method's return value and is read as a signed integer. Level 3
    // with a spacing of 12 gives an indent of 36 pixels.
    kro_word level = kro_word(object_method(client, sym("getcellindentlevel"), colname, row));
    return double(kro_int(level)) * col->indentspacing;
}

// Width and height go by address, so the client's paint method must take two pointers to double.
// They point at this call's own copies: they must not be kept, and changes to them do not reach
// the caller.
void jdataview_clientpaintcell(t_jdataview *dv, t_symbol *msg, t_object *pv, t_symbol *colname, void *row,
                               double width, double height, kro_int selected)
{
    t_object *client = cell_client(dv, colname, row);
    if (client && msg)
        object_method(client, msg, pv, colname, row, &width, &height, selected);
}

//==============================================================================
// Editing a cell.

void jdataview_begincellchange(t_jdataview *dv, t_symbol *colname, void *row)
{
    // The column must exist, or the flag stays as it was. Once it does, the flag is set before the
    // client hears of the edit, so a client that asks the model meanwhile sees the change as open.
    // It is set even when there is no client or no begin message.
    t_jcolumn *col = column(dv, colname);
    if (!col)
        return;
    dv->m->inchange = 1;
    if (t_object *client = cell_client(dv, colname, row); client && col->beginchangemsg)
        object_method(client, col->beginchangemsg, colname, row);
}

void jdataview_endcellchange(t_jdataview *dv, t_symbol *colname, void *row)
{
    t_jcolumn *col = column(dv, colname);
    if (!col)
        return;
    // The flag is reset before the end message goes out, so the client's handler already sees the
    // edit as closed. It is a flag and not a count: one end closes however many begins came
    // before.
    dv->m->inchange = 0;
    if (t_object *client = cell_client(dv, colname, row); client && col->endchangemsg)
        object_method(client, col->endchangemsg, colname, row);
}

kro_int jdataview_getcellcomponent(t_jdataview *dv, t_symbol *colname, void *row, kro_int *options)
{
    kro_int type = 0, opts = 0;
    t_jcolumn *col = column(dv, colname);
    t_object *client = cell_client(dv, colname, row);
    // A row component message takes the place of the column's fixed type, even when it cannot be
    // sent: without a client the type is then 0, not col->component.
    if (col && col->rowcomponentmsg) {
        if (client)
            object_method(client, col->rowcomponentmsg, colname, row, &type, &opts);
    } else if (col) {
        type = col->component;
    }
    if (options)
        *options = opts;
    // A type outside 0 to JCOLUMN_COMPONENT_MENU becomes 0, whether it came from the client or the
    // column. The options are passed on unchanged even then.
    return type >= 0 && type <= JCOLUMN_COMPONENT_MENU ? type : 0;
}

void jdataview_getcolumnmenuforcell(t_jdataview *dv, t_symbol *colname, void *row, kro_int *count, t_atom **items,
                                    char **enabled)
{
    if (count)
        *count = 0;
    if (items)
        *items = nullptr;
    if (enabled)
        *enabled = nullptr;
    t_jcolumn *col = column(dv, colname);
    t_object *client = cell_client(dv, colname, row);
    if (col && client && col->menumsg)
        object_method(client, col->menumsg, colname, row, count, items, enabled);
}

// Carries the chosen result back for the menu that jdataview_getcolumnmenuforcell asked for. The
// two messages are separate fields, so a column may offer a menu and still have no result message.
void jdataview_cellcolumnmenuresult(t_jdataview *dv, t_symbol *colname, void *row, kro_int result)
{
    t_jcolumn *col = column(dv, colname);
    t_object *client = cell_client(dv, colname, row);
    if (col && client && col->menuresultmsg)
        object_method(client, col->menuresultmsg, colname, row, result);
}

//==============================================================================
// Clues.

// Shows a clue as a client gave it (see the cell clue message).
static void show_clue(const char *headline, const char *text, char lookup, char user)
{
    // With lookup set, the two strings are names that go to the clue system as symbols; otherwise
    // they are the words to show.
    if (lookup)
        jclue_writemessage(gensym(headline), gensym(text));
    else
        jclue_writetext(user, headline, text);
}

void jdataview_cellenter(t_jdataview *dv, t_symbol *colname, void *row)
{
    t_jcolumn *col = column(dv, colname);
    t_object *client = cell_client(dv, colname, row);
    if (!col || !client || !col->cellcluemsg)
        return;
    char *headline = nullptr, *text = nullptr;
    char lookup = 0, user = 0;
    object_method(client, col->cellcluemsg, colname, row, &headline, &text, &lookup, &user);
    // Both strings are needed. If the client leaves either one null, nothing is written and the
    // clue shown before stays.
    if (headline && text)
        show_clue(headline, text, lookup, user);
}

void jdataview_cellexit(t_jdataview *, t_symbol *, void *) { jclue_clear(); }

void jdataview_columnheadermouse(t_jdataview *dv, t_jcolumn *col, kro_int kind)
{
    // A kind of 2 takes the clue away, as does a null column, and the client is not asked in
    // either case.
    if (!col || kind == 2) {
        jclue_clear();
        return;
    }
    char *headline = nullptr, *text = nullptr;
    char lookup = 0;
    if (t_object *client = answering(dv, dv->m->headercluemsg))
        object_method(client, dv->m->headercluemsg, col, kind, &headline, &text, &lookup);
    // A missing headline brings up the standard header clue, which also covers a client that does
    // not answer. A headline without a text shows nothing new.
    if (!headline) {
        jclue_writemessage(sym("jdataview"), sym("columnheader"));
        return;
    }
    if (text)
        show_clue(headline, text, lookup, 0);
}

namespace {
t_dataview_fontpanel s_fontpanel = {};  // installed by the application; main thread
}  // namespace

void jdataview_setfontpanel(const t_dataview_fontpanel *hooks)
{
    s_fontpanel = hooks ? *hooks : t_dataview_fontpanel{};
}
// Returns the one shared table, not a copy, so a reference that is kept sees whatever is installed
// later. Members may be null and must be tested before each call.
const t_dataview_fontpanel &jdataview_fontpanel(void) { return s_fontpanel; }

void jdataview_updatefontpanelforclient(t_jdataview *dv, kro_int show)
{
    t_object *client = answering(dv, sym("getfonttarget"));
    if (!client)
        return;
    kro_int count = 0;
    t_atom *targets = nullptr;
    t_object *view = nullptr;
    object_method(client, sym("getfonttarget"), &count, &targets, &view);
    // The panel is made on first use, so it is asked for only when there is at least one target to
    // give it.
    t_object *panel = count > 0 && targets && s_fontpanel.getinstance ? s_fontpanel.getinstance() : nullptr;
    if (panel) {
        object_method(panel, sym("set"), kro_word(count), targets, view);
        if (show)
            object_method(panel, sym("show"));
    }
    // The client gives the array away: it must come from the sysmem allocator, and it is freed
    // here even when there is no panel or the count is 0. The panel must therefore not keep the
    // pointer after "set" returns.
    if (targets)
        sysmem_freeptr(targets);
}

//==============================================================================
// Selection and clicks.

void jdataview_selected(t_jdataview *dv, t_symbol *colname, void *row)
{
    // A notification, not a question: it is sent only to a client that has the method, and a null
    // name or row drops it. The double click and the contextual click below follow the same rule.
    if (t_object *client = colname && row ? answering(dv, sym("selected")) : nullptr)
        object_method(client, sym("selected"), colname, row);
}

void jdataview_selectedrow(t_jdataview *dv, void *row)
{
    if (t_object *client = row ? answering(dv, sym("selectedrow")) : nullptr)
        object_method(client, sym("selectedrow"), row);
}

void jdataview_doubleclick(t_jdataview *dv, t_symbol *colname, void *row)
{
    if (t_object *client = colname && row ? answering(dv, sym("doubleclick")) : nullptr)
        object_method(client, sym("doubleclick"), colname, row);
}

void jdataview_contextualclick(t_jdataview *dv, t_symbol *colname, void *row)
{
    if (t_object *client = colname && row ? answering(dv, sym("contextualclick")) : nullptr)
        object_method(client, sym("contextualclick"), colname, row);
}

t_object *jdataview_getrowobject(t_jdataview *dv, void *row)
{
    t_object *client = dv->m->client;
    // The client's return value is taken as an object pointer without a check of its type, so its
    // method must return an object or null.
    return client ? static_cast<t_object *>(object_method(client, sym("getrowobject"), row)) : nullptr;
}
