// jdataviewlook.cpp - the table view model's appearance and behaviour
// settings, its scroll bars, the editing of a cell's text and the sizing of a
// client's box to its window.
//
// Invariant: a setter stores its value (flags as 0 or 1 where they must) and
// notifies its one notification, or none; settings read when a component is
// made notify nothing. Main thread only.
#include <cstring>

#include "shell/jdataview_internal.h"
#include "kro/atom.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objmethod.h"
#include "kro/qelem.h"
#include "kro/symbol.h"

namespace {

// Holds the view model's look and behaviour settings and passes changes on to the components
// showing it. Setters write into dv->m first and notify afterwards, so a component that reads the
// model during the notification sees the new value. Scroll bars go another way: they are set on
// each component directly and read back from the front one. Text editing commands also go to the
// front component, while opening a cell is deferred and then announced to the components with a
// cell description. The last part works out a client's size from its container.
void jdataviewlook_notify(t_jdataview *dv, const char *name) { jdataview_notifycomponents(dv, gensym(name), nullptr); }

// Where one answer is needed from possibly several components, the first in the list gives it.
// Null means that the model has no component at present, and callers must check for it.
JDataViewComponent *front_component(t_jdataview *dv)
{
    return dv->m->components.empty() ? nullptr : dv->m->components.front();
}

}  // namespace

// A setter storing the value as given, then notifying (null: no notification).
#define JDV_SETTING(field, type, setter, getter, note) \
    void setter(t_jdataview *dv, type v)               \
    {                                                  \
        dv->m->field = v;                              \
        if (note)                                      \
            jdataviewlook_notify(dv, note);                          \
    }                                                  \
    type getter(t_jdataview *dv) { return dv->m->field; }

// Flags: any nonzero value is stored as 1.
#define JDV_FLAG(field, setter, getter, note) \
    void setter(t_jdataview *dv, kro_int v)   \
    {                                         \
        dv->m->field = v ? 1 : 0;             \
        if (note)                             \
            jdataviewlook_notify(dv, note);                 \
    }                                         \
    kro_int getter(t_jdataview *dv) { return dv->m->field; }

// Stands for "no notification" in the tables below. The macros test it before they call
// jdataviewlook_notify, so gensym never gets a null name from here.
static const char *const k_none = nullptr;

// Each line makes a setter and a getter. For example, jdataview_setautoheight(dv, 5) stores 1 and
// then sends "autoheightchanged", while jdataview_setborderthickness(dv, 5) stores 5 itself. The
// setters do not compare with the old value, so storing the same value again notifies again.
JDV_FLAG(autoheight, jdataview_setautoheight, jdataview_getautoheight, "autoheightchanged")
JDV_SETTING(headerheight, double, jdataview_setcolumnheaderheight, jdataview_getcolumnheaderheight, k_none)
JDV_SETTING(borderthickness, kro_int, jdataview_setborderthickness, jdataview_getborderthickness, "borderchanged")
JDV_FLAG(canselectmultiple, jdataview_setcanselectmultiple, jdataview_getcanselectmultiple, "canselectchanged")
JDV_FLAG(cancopy, jdataview_setcancopy, jdataview_getcancopy, "cancopychanged")
JDV_FLAG(canpaste, jdataview_setcanpaste, jdataview_getcanpaste, "canpastechanged")
JDV_FLAG(keyfocusable, jdataview_setkeyfocusable, jdataview_getkeyfocusable, "keyfocuschanged")
JDV_SETTING(fontname, t_symbol *, jdataview_setfontname, jdataview_getfontname, "fontnamechanged")
JDV_SETTING(fontsize, double, jdataview_setfontsize, jdataview_getfontsize, "fontsizechanged")
JDV_SETTING(inset, kro_int, jdataview_setinset, jdataview_getinset, k_none)
JDV_FLAG(usegradient, jdataview_setusegradient, jdataview_getusegradient, k_none)
JDV_FLAG(drawgrid, jdataview_setdrawgrid, jdataview_getdrawgrid, k_none)
JDV_FLAG(customselectcolor, jdataview_setcustomselectcolor, jdataview_getcustomselectcolor, k_none)
JDV_FLAG(dragenabled, jdataview_setdragenabled, jdataview_getdragenabled, k_none)
JDV_FLAG(overridefocus, jdataview_setoverridefocus, jdataview_getoverridefocus, k_none)
JDV_FLAG(usesystemfont, jdataview_setusesystemfont, jdataview_getusesystemfont, k_none)
JDV_FLAG(autosizeright, jdataview_setautosizeright, jdataview_getautosizeright, k_none)
JDV_FLAG(autosizebottom, jdataview_setautosizebottom, jdataview_getautosizebottom, k_none)
JDV_FLAG(autosizerightcolumn, jdataview_setautosizerightcolumn, jdataview_getautosizerightcolumn, k_none)
JDV_FLAG(deletekey, jdataview_setenabledeletekey, jdataview_getenabledeletekey, k_none)

#undef JDV_SETTING
#undef JDV_FLAG

void jdataview_setheight(t_jdataview *dv, kro_int height)
{
    // Stored before the notification, since a component may read the height while it handles the
    // message.
    dv->m->rowheight = height;
    jdataviewlook_notify(dv, "rowheightchanged");
}

kro_int jdataview_getheight(t_jdataview *dv) { return kro_int(dv->m->rowheight); }

// Sends no notification, so a component already showing is not told of the change from here.
void jdataview_setusecharheightfont(t_jdataview *dv, kro_int on) { dv->m->usecharheight = on ? 1 : 0; }

// Colours are copied in and out.
#define JDV_COLOR(field, setter, getter)                      \
    void setter(t_jdataview *dv, const t_jrgba *c)            \
    {                                                         \
        if (c)                                                \
            dv->m->field = *c;                                \
        jdataviewlook_notify(dv, "rowcolorchanged");                        \
    }                                                         \
    void getter(t_jdataview *dv, t_jrgba *c)                  \
    {                                                         \
        if (c)                                                \
            *c = dv->m->field;                                \
    }

// A null colour leaves the stored one alone, yet the setter still sends "rowcolorchanged". The
// selection colour shares that message with the two row colours. A getter given null does nothing.
JDV_COLOR(rowcolor1, jdataview_setrowcolor1, jdataview_getrowcolor1)
JDV_COLOR(rowcolor2, jdataview_setrowcolor2, jdataview_getrowcolor2)
JDV_COLOR(selectcolor, jdataview_setselectcolor, jdataview_getselectcolor)
#undef JDV_COLOR

void jdataview_setbordercolor(t_jdataview *dv, const t_jrgba *c)
{
    // Null keeps the colour already stored, but the border colour still counts as set from here
    // on.
    if (c)
        dv->m->bordercolor = *c;
    // This flag is what jdataview_getbordercolor reports, so it has to be raised together with the
    // colour.
    dv->m->bordercolorset = 1;
    jdataviewlook_notify(dv, "borderchanged");
}

// Returns 1 once a border colour has been set, else 0. On 0 the caller's colour is left untouched,
// so a default placed there beforehand survives. Passing null for c just asks whether a colour is
// set.
kro_int jdataview_getbordercolor(t_jdataview *dv, t_jrgba *c)
{
    if (!dv->m->bordercolorset)
        return 0;
    if (c)
        *c = dv->m->bordercolor;
    return 1;
}

// Both insets are stored as given, without a range check or a notification.
void jdataview_setrowinset(t_jdataview *dv, kro_int top, kro_int bottom)
{
    dv->m->rowinsettop = top;
    dv->m->rowinsetbottom = bottom;
}

// Either pointer may be null when only the other value is wanted.
void jdataview_getrowinset(t_jdataview *dv, kro_int *top, kro_int *bottom)
{
    if (top)
        *top = dv->m->rowinsettop;
    if (bottom)
        *bottom = dv->m->rowinsetbottom;
}

//==============================================================================
// Scroll bars.

void jdataview_setscrollvisible(t_jdataview *dv, kro_int vertical, kro_int horizontal)
{
    // The choice is kept in the model as 0 or 1, and scrollset records that a choice was made at
    // all.
    dv->m->vscroll = vertical ? 1 : 0;
    dv->m->hscroll = horizontal ? 1 : 0;
    dv->m->scrollset = 1;
    // Components that exist now are told directly, not through a notification.
    for (JDataViewComponent *c : dv->m->components)
        c->setScrollVisible(vertical != 0, horizontal != 0);
}

// The range goes straight to the components and is not kept in the model, so with no component the
// call has no effect. In setScrollRange, true selects the horizontal bar and false the vertical
// one.
void jdataview_sethorizscrollvalues(t_jdataview *dv, double start, double size)
{
    for (JDataViewComponent *c : dv->m->components)
        c->setScrollRange(true, start, size);
}

void jdataview_setvertscrollvalues(t_jdataview *dv, double start, double size)
{
    for (JDataViewComponent *c : dv->m->components)
        c->setScrollRange(false, start, size);
}

// Shared by the two getters below. Returns 0 on success, or -1 when there is no component or the
// component refuses.
static kro_int scroll_values(t_jdataview *dv, bool horizontal, double *min, double *max, double *start, double *size)
{
    JDataViewComponent *c = front_component(dv);
    double v[4] = {0, 0, 0, 0};
    // The values are collected in v first, so on failure the caller's variables keep what they
    // held.
    if (!c || !c->getScrollValues(horizontal, &v[0], &v[1], &v[2], &v[3]))
        return -1;
    // The order here must match the order of v above: min, max, start, size. Null pointers are
    // skipped, so a caller may ask for just some of them.
    double *out[4] = {min, max, start, size};
    for (int i = 0; i < 4; i++)
        if (out[i])
            *out[i] = v[i];
    return 0;
}

kro_int jdataview_gethorizscrollvalues(t_jdataview *dv, double *min, double *max, double *start, double *size)
{
    return scroll_values(dv, true, min, max, start, size);
}

kro_int jdataview_getvertscrollvalues(t_jdataview *dv, double *min, double *max, double *start, double *size)
{
    return scroll_values(dv, false, min, max, start, size);
}

//==============================================================================
// Editing a cell's text.

static void editcell_now(t_jdataview *dv, t_symbol *, short argc, t_atom *argv)
{
    // Both the column name and the row are needed, in the order in which jdataview_editcell packs
    // them.
    if (argc < 2)
        return;
    t_celldesc desc;
    // The description lives on this function's stack, so a component must not hold on to its
    // address after the notification.
    jdataview_celldesc(dv, atom_getsym(&argv[0]), atom_getobj(&argv[1]), &desc);
    jdataview_notifycomponents(dv, gensym("editcell"), &desc);
}

// Asks for a cell to be opened for editing. The work is deferred to editcell_now, so the editor is
// not yet open when this returns.
void jdataview_editcell(t_jdataview *dv, t_symbol *colname, void *row)
{
    t_atom args[2];
    // A null column becomes the empty symbol, so the atom holds a real symbol when it is read
    // back.
    atom_setsym(&args[0], colname ? colname : gensym(""));
    atom_setobj(&args[1], row);
    schedule_defer(dv, kro_native::as_method(editcell_now), 300, nullptr, 2, args);
}

// Cell editor commands go to the front component alone, and are dropped when there is none.
static void editor_command(t_jdataview *dv, int command)
{
    if (JDataViewComponent *c = front_component(dv))
        c->cellEditorCommand(command);
}

// The numbers 0 to 3 are an agreement with cellEditorCommand, so they can only be changed on both
// sides together.
void jdataview_cellcut(t_jdataview *dv) { editor_command(dv, 0); }
void jdataview_cellcopy(t_jdataview *dv) { editor_command(dv, 1); }
void jdataview_cellpaste(t_jdataview *dv) { editor_command(dv, 2); }
void jdataview_cellclear(t_jdataview *dv) { editor_command(dv, 3); }

kro_int jdataview_iscelltextselected(t_jdataview *dv, char pasteflag)
{
    JDataViewComponent *c = front_component(dv);
    // The && binds tighter than the ?:, so a missing component gives 0 just as a missing selection
    // does.
    return c && c->cellEditorHasSelection(pasteflag != 0) ? 1 : 0;
}

//==============================================================================
// Following the window.

kro_int jdataview_containersizechange(t_object *box, double cw, double ch, double *width, double *height,
                                      kro_int followright, kro_int followbottom)
{
    // The rectangle is read first because the box keeps its position, and its size on a side that
    // does not follow.
    t_rect r{};
    jbox_get_patching_rect(box, &r);
    // The box reaches from its own left edge to the container's right one: with r.x at 20 and cw
    // at 500 the width becomes 480.
    if (followright) {
        r.width = cw - r.x;
        if (width)
            *width = r.width;
    }
    // The same downwards: with r.y at 30 and ch at 400 the height becomes 370. If this side does
    // not follow, *height is not written.
    if (followbottom) {
        r.height = ch - r.y;
        if (height)
            *height = r.height;
    }
    jbox_set_patching_rect(box, &r);
    return 1;
}

// Returns 0 when neither side follows the window. Otherwise the client's own method decides the
// size and the result, and a client without one gets the container's full size.
kro_int jdataview_containersize(t_jdataview *dv, double cw, double ch, double *width, double *height)
{
    JDataViewModel *m = dv->m;
    if (!m->autosizeright && !m->autosizebottom)
        return 0;
    t_object *client = m->client;
    t_symbol *s = gensym("containersizechange");
    // The method is looked up before the call, so a client that lacks it falls through to the
    // plain answer below.
    if (client && object_getmethod(client, s)) {
        double args[2] = {cw, ch};
        // Doubles travel to code-only methods through their addresses.
        return kro_int(kro_word(object_method(client, s, &args[0], &args[1], width, height,
                                              kro_word(m->autosizeright), kro_word(m->autosizebottom))));
    }
    // No box position is known here, so nothing is subtracted: a container 500 wide gives a width
    // of 500.
    if (m->autosizeright && width)
        *width = cw;
    if (m->autosizebottom && height)
        *height = ch;
    return 1;
}
