// krowindow.cpp - the console window, its object "jkrowindow" (the table of
// lines is kroviewer.cpp): the flush that turns the console ring's entries
// into table rows, the pacing clock, showing the console patcher "Kro",
// saving rows as text, the console commands and the saved column widths.
//
// Invariant: the line being assembled (text, object, kind, name) belongs to
// the flush on the main thread; its object is watched, so it is null once
// freed. Entries reach rows in posting order. The ring and its pacing live in
// kernel/consolequeue.cpp.
#include "obex/classtables.h"
#include "shell/krowindow.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/jmonitor.h"
#include "kernel/consolequeue.h"
#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/clock.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jdataview.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/kutils.h"
#include "kro/msgdebug.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/path.h"
#include "kro/preferences.h"
#include "kro/qelem.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/sysqelem.h"
#include "patcher/windowpatcher.h"
#include "platform/display.h"
#include "platform/guiprims.h"
#include "shell/jdataview_internal.h"
#include "shell/kroviewer.h"
#include "kernel/symname.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "files/path_internal.h"
#include "files/workgate.h"
#include "kernel/clock_internal.h"
#include "obex/sysqelem_internal.h"

using kro_native::as_method;

// Longest assembled line, terminator included.
static constexpr size_t k_line_bytes = 2050;
// Most entries one flush takes before giving the main thread back.
static constexpr size_t k_flush_limit = 10000;

struct _jkrowindow {
    t_object k_ob;              // object header
    t_kroviewer *table;         // the table box in the patcher, or null; not owned
    t_object *patcher;          // the console's patcher; owned
    t_postrow *currentrow;      // the row the line continues, or null; not owned
    std::string *line;          // the line being assembled; owned
    t_object *lineobject;       // its object, watched; null when none or freed
    kro_int linekind;           // its kind
    t_symbol *linename;         // its object's name
    t_qelem *flush;             // runs jkrowindow_qfn; owned
    t_sysqelem *sysflush;       // runs jkrowindow_qfn on the paced system queue while tracing; owned
    t_clock *delay;             // the pacing delay; owned
    t_dictionary *saved;        // column widths; owned
    char imbednotified;         // the patcher heard "imbed" since it was last hidden
};

namespace {

t_class *s_class = nullptr;
t_jkrowindow *s_kro_window = nullptr;
double s_saverect[4] = {730, 100, 475, 480};  // the window's rectangle
t_symbol *s_fontname = nullptr;               // "Arial"
double s_fontsize = 12.0;

void set_lineobject(t_jkrowindow *x, t_object *o)
{
    if (x->lineobject == o)
        return;
    if (x->lineobject)
        consolequeue_unwatch(x->lineobject);
    x->lineobject = o;
    if (o)
        consolequeue_watch(o);
}

// Hook: the ring wants draining now (0), after delay ms (> 0), or on the
// paced system queue (< 0: message tracing is on). The debugger's pause
// leaves the low-priority queue alone but still runs the paced one, so the
// console goes on showing lines while a message is held.
void schedule_flush(double delay)
{
    t_jkrowindow *x = s_kro_window;
    if (!x)
        return;  // no console yet: the texts wait in the ring
    if (delay > 0)
        clock_fdelay(x->delay, delay);
    else if (delay < 0 && x->sysflush)
        object_method(x->sysflush, gensym("set"));
    else
        qelem_set(x->flush);
}

// Sets the flush to run soon: on the paced system queue while tracing (the
// debugger's pause runs only that one), else on the low-priority queue.
void set_flush(t_jkrowindow *x)
{
    if (g_kro_trace.load(std::memory_order_relaxed) && x->sysflush)
        sysqelem_set(x->sysflush);
    else
        qelem_set(x->flush);
}

void delay_tick(t_jkrowindow *x)
{
    consolequeue_delayfired();
    qelem_set(x->flush);
}

// Hook: an object the console holds weakly is being freed.
void object_freed(t_object *o)
{
    kroviewer_objectfreed(o);
    if (s_kro_window && s_kro_window->lineobject == o) {
        s_kro_window->lineobject = nullptr;
        consolequeue_unwatch(o);
    }
}

void show_window() { jkrowindow_show(); }

t_console_hooks s_hooks;  // the console's table with our hooks in it

void install_hooks()
{
    const t_console_hooks *current = consolequeue_hooks();
    s_hooks = current ? *current : t_console_hooks{};
    s_hooks.schedule_flush = schedule_flush;
    s_hooks.show_window = show_window;
    s_hooks.object_freed = object_freed;
    consolequeue_sethooks(&s_hooks);
}

}  // namespace

//==============================================================================
// The flush.

// The table box while it lives (it goes with its patcher), else null; the
// line loses its row when the table went.
static t_kroviewer *table_of(t_jkrowindow *x)
{
    if (x->table && x->table != kroviewer_instance()) {
        x->table = nullptr;
        x->currentrow = nullptr;
    }
    return x->table;
}

// Finishes the line being assembled: into the current row, else a new row.
static void finish_line(t_jkrowindow *x)
{
    if (!x->line->empty()) {
        if (x->currentrow)
            kroviewer_appendtorow(table_of(x), x->currentrow, x->line->c_str());
        else if (t_postrow *r = kroviewer_addrow(table_of(x), x->lineobject, x->linename, x->line->c_str(), x->linekind);
                 r && !table_of(x))
            object_free(r);  // no table: stored nowhere
        x->line->clear();
    }
    x->currentrow = nullptr;
    set_lineobject(x, nullptr);
    x->linekind = 0;
    x->linename = _common_symbols->s_empty;
}

static void add_text(t_jkrowindow *x, const t_console_line &e)
{
    std::string &line = *x->line;
    if (!line.empty())
        line += ' ';
    line += e.text;
    if (line.size() > k_line_bytes - 1)
        line.resize(k_line_bytes - 1);
    set_lineobject(x, e.object);
    x->linekind = e.kind;
    x->linename = e.name ? e.name : _common_symbols->s_empty;
}

static void end_line(t_jkrowindow *x)
{
    if (x->line->empty())
        return;
    if (x->currentrow) {
        kroviewer_appendtorow(table_of(x), x->currentrow, x->line->c_str());
    } else {
        t_postrow *r = kroviewer_addrow(table_of(x), x->lineobject, x->linename, x->line->c_str(), x->linekind);
        if (r && !table_of(x))
            object_free(r);
        else
            x->currentrow = r;
    }
    x->line->clear();
}

// The table's row notifications wait during one run of the flush: nothing is
// painted before it ends, so the table is updated and scrolled once instead of
// once per batch. The hold ends only on the table it began on, while it lives.
class RowNotificationHold {
public:
    explicit RowNotificationHold(t_jdataview *dv) : dv_(dv) { jdataview_holdrownotifications(dv_, true); }
    ~RowNotificationHold()
    {
        if (dv_ && dv_ == kroviewer_dataview(kroviewer_instance()))
            jdataview_holdrownotifications(dv_, false);
    }
    RowNotificationHold(const RowNotificationHold &) = delete;
    RowNotificationHold &operator=(const RowNotificationHold &) = delete;

private:
    t_jdataview *dv_;
};

void jkrowindow_qfn(t_jkrowindow *x)
{
    if (!x)
        return;
    RowNotificationHold hold(kroviewer_dataview(table_of(x)));
    t_console_line e{};
    for (size_t taken = 0; taken < k_flush_limit; taken++) {
        if (consolequeue_dequeue(&e) != 0) {
            kroviewer_flushrows(table_of(x), 1);
            consolequeue_flushdone();
            return;
        }
        if ((e.flags & KRO_POSTFLAG_NEWROW) || ((e.flags & KRO_POSTFLAG_NEWOBJECT) && e.object != x->lineobject))
            finish_line(x);
        if (e.flags & KRO_POSTFLAG_TEXT)
            add_text(x, e);
        if (e.flags & KRO_POSTFLAG_ENDLINE)
            end_line(x);
    }
    kroviewer_flushrows(table_of(x), 1);
    set_flush(x);  // the rest on the next run
}

t_postrow *jkrowindow_currentrow(t_jkrowindow *x) { return x ? x->currentrow : nullptr; }

//==============================================================================
// Making and showing.

// The height of a line of the console font, measured by the drawing layer.
static double jkrowindow_fontheight()
{
    t_jfont *f = jfont_create(s_fontname->s_name, 0, 0, s_fontsize);
    if (!f)
        return s_fontsize * 1.15;
    t_jgraphics_font_extents e{};
    jfont_extents(f, &e);
    jfont_destroy(f);
    return e.ascent + e.descent;
}

static double font_rowheight() { return double(kro_int(kro_int(jkrowindow_fontheight()) * 1.33)); }

static void make_patcher(t_jkrowindow *x)
{
    // Where the console shows, fitted to a small screen: its toolbar at the
    // bottom stays in reach.
    double rect[4] = {s_saverect[0], s_saverect[1], s_saverect[2], s_saverect[3]};
    jmonitor_fitwindow(rect);
    char text[512];
    snprintf(text, sizeof text,
             "@defrect %.6f %.6f %.6f %.6f @title Kro @bgcolor 0.999 0.999 0.999 1. @presentation 0 "
             "@toolbarid krowindow @defaultfocusbox thekroviewer",
             rect[0], rect[1], rect[2], rect[3]);
    x->patcher = windowpatcher_newfromtext(text);
    if (!x->patcher)
        return;
    // The console hears the patcher's "free" (closing every window at quit
    // frees it, and its table box with it).
    object_attach_byptr_register(x, x->patcher, sym("nobox"));
    snprintf(text, sizeof text,
             "@kroclass kroviewer @patching_rect 0. 0. %.6f %.6f @fontname \"%s\" @fontsize %.2f @rowheight %ld "
             "@varname thekroviewer",
             rect[2], rect[3], s_fontname->s_name, s_fontsize, long(font_rowheight()));
    t_object *box = newobject_sprintf(x->patcher, "%s", text);
    x->table = kroviewer_instance();
    if (!box || !x->table)
        object_error(&x->k_ob, "could not make kroviewer");
}

static t_jkrowindow *jkrowindow_new()
{
    auto *x = static_cast<t_jkrowindow *>(object_alloc(s_class));
    if (!x)
        return nullptr;
    x->line = new std::string;
    x->linename = _common_symbols->s_empty;
    x->flush = qelem_new(x, as_method(jkrowindow_qfn));
    x->sysflush = sysqelem_new(x, as_method(jkrowindow_qfn), nullptr, nullptr);
    x->delay = clock_new(x, as_method(delay_tick));
    preferences_readdictionary("krowindow.kropref", &x->saved);
    make_patcher(x);
    return x;
}

static void jkrowindow_free(t_jkrowindow *x)
{
    set_lineobject(x, nullptr);
    if (x->flush)
        qelem_free(x->flush);
    if (x->sysflush)
        object_free(x->sysflush);
    if (x->delay)
        clock_free(x->delay);
    if (x->patcher) {
        object_detach_byptr(x, x->patcher);
        object_free(x->patcher);
    }
    if (x->saved)
        object_free(x->saved);
    delete x->line;
    if (s_kro_window == x)
        s_kro_window = nullptr;
}

t_jkrowindow *jkrowindow_instance(void) { return s_kro_window; }

t_jkrowindow *jkrowindow_get(void)
{
    jkrowindow_initclass();
    if (!s_kro_window)
        s_kro_window = jkrowindow_new();
    return s_kro_window;
}

void jkrowindow_show(void)
{
    t_jkrowindow *x = jkrowindow_get();
    if (!x)
        return;
    if (!x->patcher)
        make_patcher(x);
    if (x->patcher) {
        t_jdataview *dv = kroviewer_dataview(table_of(x));
        if (dv && x->saved && !jpatcher_get_firstview(x->patcher))
            jdataview_restorecolumnwidths(dv, x->saved);
        object_method(x->patcher, sym("vis"));
        if (t_object *view = jpatcher_get_firstview(x->patcher)) {
            if (!x->imbednotified) {
                jpatcher_patchernotify(reinterpret_cast<t_jpatcher *>(x->patcher), sym("imbed"));
                x->imbednotified = 1;
            }
            object_attr_setobj(view, sym("owner"), &x->k_ob);
            object_attr_setlong(view, sym("listwindow"), 0);
        }
        consolequeue_setonscreen(display_available() && jpatcher_get_firstview(x->patcher));
    }
    set_flush(x);  // texts that waited in the ring come in now
    g_kro_startupwind = 1;
}

void jkrowindow_windowclosed(t_jkrowindow *x)
{
    if (!x)
        return;
    x->imbednotified = 0;
    consolequeue_setonscreen(false);
    if (x->saved)
        object_free(x->saved);
    x->saved = nullptr;
    jdataview_savecolumnwidths(kroviewer_dataview(table_of(x)), &x->saved);
    // Closed by the user, the console stays closed at the next start; closed
    // by the quit sequence, it opens again.
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (!(kro && object_attr_getlong(kro, _common_symbols->s_quitting)))
        g_kro_startupwind = 0;
}

static void shutdown_task(void *) { jkrowindow_shutdown(); }

static void jkrowindow_patcherview_invis(t_jkrowindow *x, t_object *view)
{
    consolequeue_setonscreen(false);
    // The window's rectangle becomes the console's and its patcher's.
    t_atom *rect = nullptr;
    kro_int count = 0;
    if (view && object_attr_getvalueof(view, sym("rect"), &count, &rect) == 0 && count >= 4 && rect) {
        for (int i = 0; i < 4; i++)
            s_saverect[i] = double(float(atom_getfloat(rect + i)));
        if (x->patcher)
            object_attr_setvalueof(x->patcher, sym("defrect"), 4, rect);
    }
    if (rect)
        sysmem_freeptr(rect);
    jkrowindow_windowclosed(x);
}

void jkrowindow_shutdown(void)
{
    t_jkrowindow *x = s_kro_window;
    if (!x)
        return;
    t_jdataview *dv = kroviewer_dataview(table_of(x));
    t_dictionary *widths = x->saved;
    if (dv && jpatcher_get_firstview(x->patcher)) {
        jdataview_savecolumnwidths(dv, &widths);
        if (x->saved)
            object_free(x->saved);
        x->saved = widths;
    }
    if (x->saved)
        preferences_writedictionary(x->saved, "krowindow.kropref");
    object_free(x);
}

//==============================================================================
// Saving and commands.

static std::string rows_text(t_jkrowindow *x, void **rows)
{
    char *text = nullptr;
    jdataview_gettextinrows(kroviewer_dataview(table_of(x)), rows, ": ", &text);
    std::string out = text ? text : "";
    if (text)
        sysmem_freeptr(text);
    return out;
}

kro_int jkrowindow_saveto(t_jkrowindow *x, const char *filename, int16_t path)
{
    char native[KRO_PATH_MAX];
    if (!x || !filename || path_tonativename(path, filename, native) != 0) {
        object_error(x ? &x->k_ob : nullptr, "saveto: cannot make %s", filename ? filename : "");
        return 1;
    }
    t_jdataview *dv = kroviewer_dataview(table_of(x));
    void **rows = nullptr;
    std::string text;
    if (dv) {
        std::vector<void *> all;
        for (kro_int i = 0, n = jdataview_getnumrows(dv); i < n; i++)
            all.push_back(jdataview_id2row(dv, i));
        all.push_back(nullptr);
        rows = all.data();
        text = rows_text(x, rows);
    }
    if (!workgate_writes(native))
        return 1;  // a document's own work saves no console
    int fd = guiprim_createfile(native, false);
    if (fd < 0) {
        object_error(&x->k_ob, "saveto: cannot make %s", native);
        return 1;
    }
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        object_error(&x->k_ob, "saveto: cannot write %s", native);
        return 1;
    }
    return 0;
}

static kro_int jkrowindow_saveto_method(t_jkrowindow *x, const char *filename, kro_int path)
{
    return jkrowindow_saveto(x, filename, int16_t(path));
}

// The object of the one selected row, when exactly one is selected and its
// object is still alive; else null.
static t_object *selected_object(t_jdataview *dv)
{
    if (jdataview_selectedrowcount(dv) != 1)
        return nullptr;
    void **rows = jdataview_getselectedrows(dv);
    t_object *o = rows && rows[0] ? postrow_getobject(static_cast<t_postrow *>(rows[0])) : nullptr;
    sysmem_freeptr(rows);
    return o;
}

static bool is_objectcommand(const char *c) { return !strcmp(c, "reveal") || !strcmp(c, "dialog"); }

kro_int jkrowindow_commandenabled(t_jkrowindow *x, t_symbol *command)
{
    t_jdataview *dv = x ? kroviewer_dataview(table_of(x)) : nullptr;
    if (!dv)
        return 0;
    const char *c = command ? command->s_name : "";
    if (!strcmp(c, "cut") || !strcmp(c, "copy") || !strcmp(c, "clr"))
        return jdataview_selectedrowcount(dv) > 0;
    if (is_objectcommand(c))
        return selected_object(dv) != nullptr;
    return !strcmp(c, "selectall") || !strcmp(c, "sortbytime") || !strcmp(c, "kroclearall") ||
           !strcmp(c, "windsave") || !strcmp(c, "windsaveas");
}

static void copy_selection(t_jkrowindow *x, t_jdataview *dv)
{
    void **rows = jdataview_getselectedrows(dv);
    if (!rows)
        return;
    std::string text = rows_text(x, rows);
    sysmem_freeptr(rows);
    t_object *clip = static_cast<t_object *>(object_new(sym("nobox"), sym("clipboard")));
    if (!clip)
        return;
    object_method(clip, sym("setdata"), kro_word(text.size()), kro_word(1), text.c_str());
    object_free(clip);
}

// Save and Save As go through the window object of the console's view,
// which asks the console (through the view) for its file types and to write
// the rows ("saveto").
static void save_through_window(t_jkrowindow *x, bool as)
{
    t_object *view = x->patcher ? jpatcher_get_firstview(x->patcher) : nullptr;
    t_object *wind = nullptr;  // the view answers "getwind" through the pointer
    if (view)
        object_method(view, _common_symbols->s_getwind, &wind);
    if (wind)
        object_method(wind, sym(as ? "saveas" : "save"));
}

kro_int jkrowindow_command(t_jkrowindow *x, t_symbol *command)
{
    t_jdataview *dv = x ? kroviewer_dataview(table_of(x)) : nullptr;
    if (!command)
        return 0;
    const char *c = command->s_name;
    if (is_objectcommand(c)) {
        if (!dv || !jdataview_selectedrowcount(dv))
            return -1;
        if (t_object *o = selected_object(dv)) {
            if (!strcmp(c, "reveal"))
                object_show(1, &o);
            else
                object_inspect(1, &o);
        }
        return 1;
    }
    if (x && (!strcmp(c, "windsave") || !strcmp(c, "windsaveas"))) {
        save_through_window(x, !strcmp(c, "windsaveas"));
        return 1;
    }
    if (!dv)
        return 0;
    if (!strcmp(c, "cut") || !strcmp(c, "copy"))
        copy_selection(x, dv);
    if (!strcmp(c, "cut") || !strcmp(c, "clr"))
        jdataview_deleteselectedrows(dv);
    else if (!strcmp(c, "selectall"))
        jdataview_selectall(dv);
    else if (!strcmp(c, "sortbytime")) {
        jdataview_sort(dv, sym("order"), 1);
        jdataview_redrawrow(dv, nullptr);
    } else if (!strcmp(c, "kroclearall")) {
        jdataview_selectall(dv);
        jdataview_deleteselectedrows(dv);
        if (jdataview_getnumrows(dv) && !jdataview_selectedrowcount(dv))
            jdataview_clear(dv);  // no view to select in: every row goes
    } else if (strcmp(c, "copy") != 0)
        return 0;
    if (strcmp(c, "copy") != 0 && strcmp(c, "selectall") != 0 && strcmp(c, "sortbytime") != 0)
        kroviewer_freedeletedrows(table_of(x), x->currentrow);  // the rows cut or cleared
    return 1;
}

// The commands as the console's messages, so its view's menus reach them:
// the result atom is 1 when handled.
static kro_int jkrowindow_commandmethod(t_jkrowindow *x, t_symbol *s, kro_int, t_atom *, t_atom *rv)
{
    const kro_int handled = jkrowindow_command(x, s);
    if (rv)
        atom_setlong(rv, handled == 1 ? 1 : 0);
    return handled == 1 ? 0 : -1;
}

static kro_int jkrowindow_commandmethod_enabled(t_jkrowindow *x, t_symbol *s)
{
    return jkrowindow_commandenabled(x, s);
}

static kro_int jkrowindow_updatecommand(t_jkrowindow *x, t_symbol *command, kro_int *handled)
{
    if (handled)
        *handled = 1;
    return jkrowindow_commandenabled(x, command);
}

static kro_int answer_one(t_jkrowindow *) { return 1; }

static void jkrowindow_gettypelist(t_jkrowindow *, kro_int *count, t_fourcc **list)
{
    if (!count || !list)
        return;
    *list = static_cast<t_fourcc *>(sysmem_newptr(sizeof(t_fourcc)));
    if (*list) {
        **list = t_fourcc(0x54455854);
        *count = 1;
    }
}

static void jkrowindow_getdefext(t_jkrowindow *, char *ext)
{
    if (ext)
        strcpy(ext, ".txt");
}

static void jkrowindow_getdeftype(t_jkrowindow *, t_fourcc *type)
{
    if (type)
        *type = t_fourcc(0x54455854);
}

//==============================================================================
// Font and the console's preferences.

void jkrowindow_setfont(t_jkrowindow *x, t_symbol *name, double size)
{
    jkrowindow_initclass();
    if (size > 0)
        s_fontsize = size;
    if (name && name->s_name[0])
        s_fontname = name;
    t_jdataview *dv = x ? kroviewer_dataview(table_of(x)) : nullptr;
    if (!dv)
        return;
    jdataview_setfontname(dv, s_fontname);
    jdataview_setfontsize(dv, s_fontsize);
    jdataview_setheight(dv, kro_int(font_rowheight()));
}

void jkrowindow_getrect(double rect[4])
{
    for (int i = 0; i < 4; i++)
        rect[i] = s_saverect[i];
}

t_symbol *jkrowindow_getfontname(void) { return s_fontname; }
double jkrowindow_getfontsize(void) { return s_fontsize; }

static kro_int pref_getrect(void *, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc_array(4, ac, av, &alloc))
        return err;
    double rect[4];
    jkrowindow_getrect(rect);
    t_object *view = s_kro_window && s_kro_window->patcher ? jpatcher_get_firstview(s_kro_window->patcher) : nullptr;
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

static kro_int pref_setrect(void *, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 4 || !av)
        return -1;
    for (int i = 0; i < 4; i++)
        s_saverect[i] = double(float(atom_getfloat(av + i)));
    return 0;
}

static kro_int pref_getfontname(void *, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    atom_setsym(*av, s_fontname);
    return 0;
}

static kro_int pref_setfontname(void *, t_object *, kro_int ac, t_atom *av)
{
    if (ac > 0 && av && atom_gettype(av) == A_SYM)
        jkrowindow_setfont(nullptr, atom_getsym(av), 0);
    return 0;
}

static kro_int pref_getfontsize(void *, t_object *, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    atom_setlong(*av, kro_int(s_fontsize));
    return 0;
}

static kro_int pref_setfontsize(void *, t_object *, kro_int ac, t_atom *av)
{
    if (ac > 0 && av)
        jkrowindow_setfont(nullptr, nullptr, atom_getfloat(av));
    return 0;
}

static void define_preferences()
{
    preferences_define("krowindow_rect", "atom", "Kro Window Location", "rect", "Windows", 0, as_method(pref_getrect),
                       as_method(pref_setrect), PREFERENCES_FLAGS_INVISIBLE);
    preferences_define("krowindow_fontname", "symbol", "Kro Window Font Name", "font", "Windows", 0,
                       as_method(pref_getfontname), as_method(pref_setfontname), PREFERENCES_FLAGS_INVISIBLE);
    preferences_define("krowindow_fontsize", "long", "Kro Window Font Size", nullptr, "Windows", 0,
                       as_method(pref_getfontsize), as_method(pref_setfontsize), PREFERENCES_FLAGS_INVISIBLE);
}

static void jkrowindow_fontinfochanged(t_jkrowindow *x, t_symbol *name, double *size)
{
    jkrowindow_setfont(x, name, size ? *size : 0);
}

void jkrowindow_tableviewgoing(t_kroviewer *table)
{
    // Closing every window at quit frees the views before the quit task
    // runs: the widths the last view shows are kept now.
    t_jkrowindow *x = s_kro_window;
    t_jdataview *dv = x && table && table == table_of(x) ? kroviewer_dataview(table) : nullptr;
    if (!dv || jdataview_components(dv).size() != 1)
        return;
    if (x->saved)
        object_free(x->saved);
    x->saved = nullptr;
    jdataview_savecolumnwidths(dv, &x->saved);
}

static void jkrowindow_notify(t_jkrowindow *x, t_symbol *, t_symbol *msg, void *sender, void *)
{
    if (msg == sym("free") && sender == x->patcher) {
        x->patcher = nullptr;
        x->table = nullptr;
        x->currentrow = nullptr;
    }
}

void jkrowindow_initclass(void)
{
    if (s_class)
        return;
    s_fontname = sym("Arial");
    kroviewer_initclass();
    t_class *c = class_new("jkrowindow", nullptr, as_method(jkrowindow_free), sizeof(t_jkrowindow), nullptr, 0);
    class_addmethods_cant(c, {
        {"notify", as_method(jkrowindow_notify)},
        {"updatecommand", as_method(jkrowindow_updatecommand)},
        {"saveto", as_method(jkrowindow_saveto_method)},
        {"patcherview_invis", as_method(jkrowindow_patcherview_invis)},
        {"caninspect", as_method(answer_one)},
        {"gettypelist", as_method(jkrowindow_gettypelist)},
        {"getdefext", as_method(jkrowindow_getdefext)},
        {"getdeftype", as_method(jkrowindow_getdeftype)},
        {"fontinfochanged", as_method(jkrowindow_fontinfochanged)},
    });
    for (const char *name :
         {"cut", "copy", "clr", "selectall", "sortbytime", "reveal", "dialog", "kroclearall", "windsave", "windsaveas"})
        class_addcommand(c, as_method(jkrowindow_commandmethod), as_method(jkrowindow_commandmethod_enabled), nullptr,
                         name);
    class_register(sym("nobox"), c);
    s_class = c;
    install_hooks();
    quittask_install(as_method(shutdown_task), nullptr);
    define_preferences();
}

//==============================================================================
// Inspecting objects.

void object_inspect(kro_int count, t_object **objects)
{
    if (count <= 0 || !objects || !objects[0])
        return;
    t_object *view = object_reveal(objects[0], 1);
    if (!view)
        return;
    std::vector<t_atom> boxes;
    for (kro_int i = 0; i < count; i++) {
        t_object *box = nullptr;
        if (objects[i] && object_obex_lookup(objects[i], sym("#B"), &box) == 0 && box) {
            t_atom a;
            atom_setobj(&a, box);
            boxes.push_back(a);
        }
    }
    t_atom rv;
    object_method_typed(view, sym("inspector"), kro_int(boxes.size()), boxes.data(), &rv);
}

//==============================================================================
// Revealing objects in their patchers (the console, the message bar, ...).

// The patcher of an object ("#P"), or of a box's inner object; null when none.
static t_object *home_patcher(t_object *o)
{
    t_object *p = nullptr;
    if (object_obex_lookup(o, _common_symbols->s_hash_P, &p) == 0 && p)
        return p;
    t_object *inner = jbox_get_object(o);
    if (inner && inner != o && object_obex_lookup(inner, _common_symbols->s_hash_P, &p) == 0 && p)
        return p;
    return nullptr;
}

// The associated object's "openassoc" answer for p, or null.
static t_object *open_assoc(t_object *p, bool *asked)
{
    *asked = false;
    t_object *assoc = nullptr;  // "getassoc" writes it through the pointer
    object_method(p, _common_symbols->s_getassoc, &assoc);
    if (!assoc || !object_getmethod(assoc, sym("openassoc")))
        return nullptr;
    *asked = true;
    return static_cast<t_object *>(object_method(assoc, sym("openassoc"), p));
}

t_object *object_reveal(t_object *o, kro_int open)
{
    t_object *p = o ? home_patcher(o) : nullptr;
    if (!p)
        return nullptr;
    auto *jp = reinterpret_cast<t_jpatcher *>(p);
    t_object *view = nullptr;
    if (jpatcher_containedwithin(jp, sym("bpatcher"), 0)) {
        // A view in a window of its own is wanted, not the box's.
        const kro_int n = object_attr_getlong(p, _common_symbols->s_numviews);
        for (kro_int i = 0; i < n && n > 1 && !view; i++) {
            auto *candidate = static_cast<t_object *>(object_method(p, sym("getnthview"), i));
            t_object *holder = nullptr;
            if (candidate)
                object_method(candidate, _common_symbols->s_getholder, &holder);
            if (candidate && (!holder || object_classname(holder) != sym("bpatcher_holder")))
                view = candidate;
        }
        if (!view) {
            bool asked = false;
            view = open_assoc(p, &asked);
            if (!view) {
                t_atom a;
                atom_setobj(&a, p);
                view = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("patcherview"), 1, &a));
            }
        }
    } else {
        view = jpatcher_get_firstview(p);
    }
    if (!open)
        return view;
    bool asked = false;
    if (t_object *opened = open_assoc(p, &asked))
        return opened;
    if (!asked && view) {
        object_method(view, _common_symbols->s_vis);
        return view;
    }
    object_method(p, _common_symbols->s_vis);
    return jpatcher_get_firstview(p);
}

void object_tinge(t_object *view, kro_int count, t_object **objects)
{
    constexpr kro_int room = 259;  // a longer list is cut
    if (!view || count <= 0 || !objects)
        return;
    const kro_int n = count < room ? count : room;
    std::vector<t_atom> atoms(static_cast<size_t>(n));
    for (kro_int i = 0; i < n; i++)
        atom_setobj(&atoms[static_cast<size_t>(i)], objects[i]);
    object_method(view, _common_symbols->s_tinge, n, atoms.data(), kro_word(1), kro_word(1), kro_word(0));
}

static void show_objects(kro_int count, t_object **objects, kro_int open)
{
    if (count <= 0 || !objects || !objects[0])
        return;
    if (t_object *view = object_reveal(objects[0], open))
        object_tinge(view, count, objects);
}

void object_show(kro_int count, t_object **objects) { show_objects(count, objects, 1); }
void object_show_ifvisible(kro_int count, t_object **objects) { show_objects(count, objects, 0); }
