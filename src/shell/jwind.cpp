// jwind.cpp - the window object "jwind": its attributes (many of them the
// owner's), its messages, the close sequence, Save and Save As through the
// owner, the legacy window commands, and the walks over all windows.
//
// Invariants: the toolkit window exists for the whole life of a window
// object when there is a display, and never without one; the owner is
// attached to the window object (which hears its "attr_modified") and is
// never freed by it; after the owner hears "close" the window object may be
// gone. Main thread only.
#include "shell/jwind_internal.h"

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/desktopswitches.h"
#include "graphics/drawlimits.h"
#include "kro/alerts.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/atomtext.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/filedialog.h"
#include "kro/fileformat.h"
#include "kro/jgraphics.h"
#include "kro/obex.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "kro/textprefs.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "platform/display.h"
#include "platform/fsnames.h"
#include "shell/jmenu.h"
#include "shell/shellplatform.h"
#include "shell/toplevelwindow.h"
#include "shell/viewhooks.h"
#include "patcher/jpatcherview_internal.h"
#include "kernel/fileformat_internal.h"
#include "kernel/orderedset.h"

using kro_native::as_method;
using kro_native::fn_cast;

#define SYM(name) (_common_symbols->s_##name)

static t_class *s_jwind_class = nullptr;           // made once; never freed
// The live window objects, oldest first; not owned. Taking one out, or
// asking whether one is alive, walks nothing: a run that frees thousands of
// windows at quit costs the same per window.
static OrderedSet<t_jwind> s_winds;
static size_t s_toolkit_winds = 0;                 // those of s_winds that have a toolkit window
static void (*s_lastwindow_handler)(void) = nullptr;  // ends the run when the last window goes
static kro_int s_untitled = 0;                     // last number given by jwind_nextuntitled

//==============================================================================
// Talking to the owner

bool jwind_hasmethod(void *x, t_symbol *s)
{
    method m = x ? object_getmethod(x, s) : nullptr;
    return m && m != as_method(&method_false);
}

// True when the owner has the message.
static bool owner_has(t_jwind *x, t_symbol *s) { return jwind_hasmethod(x->assoc, s); }

// Sends the owner a message it may lack (then 0).
template <typename... Args>
static kro_word ask_owner(t_jwind *x, t_symbol *s, Args... args)
{
    if (!owner_has(x, s))
        return 0;
    return kro_word(object_method(x->assoc, s, args...));
}

// The owner's symbol attribute, or null when missing or empty.
static t_symbol *owner_sym(t_jwind *x, t_symbol *name)
{
    if (!x->assoc)
        return nullptr;
    t_symbol *s = object_attr_getsym(x->assoc, name);
    return (s && s != SYM(empty) && *s->s_name) ? s : nullptr;
}

//==============================================================================
// Creation and freeing

void *jwind_new(t_symbol *, kro_int argc, t_atom *argv)
{
    if (argc < 1 || !argv || argv[0].a_type != A_OBJ || !argv[0].a_w.w_obj || !s_jwind_class)
        return nullptr;
    auto *x = static_cast<t_jwind *>(object_alloc(s_jwind_class));
    if (!x)
        return nullptr;
    x->window = nullptr;
    x->assoc = argv[0].a_w.w_obj;
    x->refcount = 0;
    x->npending = 0;
    x->pendingrectset = 0;
    x->hasmenu = 1;
    x = static_cast<t_jwind *>(static_cast<void *>(object_register(SYM(nobox), symbol_unique(), x)));
    object_attach_byptr_register(x, x->assoc, SYM(nobox));
    s_winds.add(x);
    jwind_makewind(x);
    return x;
}

void jwind_makewind(t_jwind *x)
{
    if (!x || x->window || !display_available() || !juce::MessageManager::getInstanceWithoutCreating())
        return;
    // The document's rectangle, held to what the drawing layer draws.
    std::optional<juce::Rectangle<int>> rect;
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x->assoc, SYM(windowrect), &ac, &av) == 0 && ac >= 4 && av)
        rect = juce::Rectangle<int>(int(drawlimits_coord(atom_getfloat(av))), int(drawlimits_coord(atom_getfloat(av + 1))),
                                    int(drawlimits_side(atom_getfloat(av + 2))), int(drawlimits_side(atom_getfloat(av + 3))));
    sysmem_freeptr(av);
    // The native window is made at the document's size: made at the default
    // size and then narrowed, it would measure its menu bar and lay it out
    // again for the new width. The window takes its place as before, once
    // its menu bar and cascade place are known.
    x->window = rect ? new KroTopLevelWindow(x, x->assoc, {rect->getWidth(), rect->getHeight()})
                     : new KroTopLevelWindow(x, x->assoc);
    s_toolkit_winds++;
    if (!rect)
        return;
    if (rect->getPosition().isOrigin())
        x->window->setSize(rect->getWidth(), rect->getHeight() + x->window->menuBarHeight());  // keeps its cascade place
    else
        x->window->setContentRect(*rect);
}

void jwind_free(t_jwind *x)
{
    s_winds.remove(x);
    if (x->assoc)
        object_detach_byptr(x, x->assoc);
    jwind_checkactive(x);
    jmenu_cleartargetwind(&x->ob);  // a menu command in progress no longer reaches it
    // Only a window on the screen going can be the last visible one: a window
    // object that never had one (a run without a display) or whose window was
    // hidden already ends nothing, unless the run is quitting anyway (the quit
    // sequence then goes on as it always has).
    const bool was_visible = x->window && x->window->isVisible();
    if (x->window)
        s_toolkit_winds--;
    delete x->window;
    x->window = nullptr;
    t_object *kro = _common_symbols->s_kro->s_thing;
    if (was_visible || (kro && object_attr_getlong(kro, _common_symbols->s_quitting)))
        jwind_windowhidden();
}

void jwind_setlastwindowhandler(void (*handler)(void)) { s_lastwindow_handler = handler; }

// Whether a program window is on the screen; without toolkit windows (no
// display) none can be, and the list is not walked.
static bool any_window_visible()
{
    if (s_toolkit_winds == 0)
        return false;
    for (t_jwind *w : s_winds)
        if (w->window && w->window->isVisible())
            return true;
    return false;
}

// A check for the last window is posted and not yet run: windows hidden
// meanwhile are seen by it, so thousands freed at quit post one, not one
// each (the toolkit's queue moves every waiting message on each it takes).
static bool s_lastwindow_check_posted = false;

void jwind_windowhidden(void)
{
    if (!s_lastwindow_handler || s_lastwindow_check_posted || any_window_visible())
        return;
    s_lastwindow_check_posted = juce::MessageManager::callAsync([] {
        s_lastwindow_check_posted = false;
        if (any_window_visible() || !s_lastwindow_handler)
            return;  // a window came back meanwhile
        s_lastwindow_handler();
    });
}

//==============================================================================
// Messages

static kro_int jwind_scrollto(t_jwind *x, double h, double v)
{
    ask_owner(x, gensym("scrollto"), &h, &v);
    return 0;
}

static kro_int jwind_notify(t_jwind *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (msg != SYM(attr_modified) || sender != x->assoc || !data || !x->window)
        return 0;
    auto *name = static_cast<t_symbol *>(object_method(data, SYM(getname)));
    if (name == SYM(dirty))
        x->window->updateDirty();
    else if (name == SYM(title))
        x->window->updateTitle();
    return 0;
}

static kro_int jwind_minimize(t_jwind *x)
{
    if (x->window && x->window->isVisible() && !x->window->isFloating())
        x->window->setMinimised(true);
    return 0;
}

static kro_int jwind_restore(t_jwind *x)
{
    if (x->window)
        x->window->setMinimised(false);
    return 0;
}

static kro_int jwind_zoomwindow(t_jwind *x)
{
    if (x->window)
        x->window->setMaximize(!x->window->isFullScreen());
    return 0;
}

static kro_int jwind_refresh(t_jwind *x)
{
    if (x->window)
        x->window->sendLookAndFeelChange();
    return 0;
}

static kro_int jwind_selectwindow(t_jwind *x)
{
    if (x->window)
        x->window->bringToFront();
    return 0;
}

static void jwind_vis(t_jwind *x)
{
    if (x->window)
        x->window->makeVisible();
}

static void jwind_invis(t_jwind *x)
{
    if (x->window)
        x->window->makeInvisible();
}

static kro_int jwind_getrect(t_jwind *x, t_rect *r)
{
    if (!x->window || !r)
        return 0;
    const auto b = x->window->getContentRect();
    *r = {double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
    return -1;
}

static kro_int jwind_setrect(t_jwind *x, t_rect *r)
{
    if (!x->window || !r)
        return 0;
    x->window->setContentRect({int(drawlimits_coord(r->x)), int(drawlimits_coord(r->y)), int(drawlimits_side(r->width)),
                               int(drawlimits_side(r->height))});
    return -1;
}

static t_object *jwind_retain(t_jwind *x)
{
    x->refcount++;
    return &x->ob;
}

static t_object *jwind_release(t_jwind *x)
{
    x->refcount--;
    return &x->ob;
}

static void jwind_fullscreen(t_jwind *x, t_symbol *, kro_int flag)
{
    if (x->window)
        x->window->setFullScreen(flag != 0);
}

static void jwind_topmost(t_jwind *x, t_symbol *, kro_int flag)
{
    if (x->window)
        x->window->setTopmost(flag != 0);
}

static t_object *jwind_getassoc(t_jwind *x) { return x->assoc; }
static t_object *jwind_getwind(t_jwind *x) { return &x->ob; }

static void *jwind_getsyswind(t_jwind *x)
{
    if (!x->window)
        return nullptr;
    auto *peer = x->window->getPeer();
    return peer ? peer->getNativeHandle() : nullptr;
}

static void jwind_repaint(t_jwind *x)
{
    if (x->window)
        x->window->repaint();
}

static void jwind_screentocanvas(t_jwind *x, kro_int sx, kro_int sy, double *cx, double *cy)
{
    if (!x->window)
        return;
    const auto p = x->window->getLocalPoint(nullptr, juce::Point<int>(int(sx), int(sy)))
                       .translated(0, -x->window->menuBarHeight());
    if (cx)
        *cx = p.x;
    if (cy)
        *cy = p.y;
}

static void jwind_canvastoscreen(t_jwind *x, double cx, double cy, kro_int *sx, kro_int *sy)
{
    if (!x->window)
        return;
    const auto p = x->window->localPointToGlobal(juce::Point<int>(int(cx), int(cy) + x->window->menuBarHeight()));
    if (sx)
        *sx = p.x;
    if (sy)
        *sy = p.y;
}

static void jwind_moveifoffdisplay(t_jwind *x)
{
    if (x->window)
        x->window->moveIfOffDisplay();
}

static kro_int jwind_yes(t_jwind *) { return 1; }

// Only a toolkit window paints its owner's background; without one the
// owner paints its own.
static kro_int jwind_paintsbackground(t_jwind *x) { return x->window ? 1 : 0; }

static void jwind_movetomainscreen(t_jwind *x)
{
    if (!x->window)
        return;
    t_rect main = {0, 0, 0, 0};
    jmonitor_getdisplayrect(0, 0, &main);
    x->window->setTopLeftPosition(int(main.x) + 100, int(main.y) + 100);
}

static void jwind_bringtofront(t_jwind *x)
{
    if (x->window)
        x->window->bringToFront();
}

static void jwind_sendbehind(t_jwind *x, t_jwind *other)
{
    if (x->window && other && other != x && other->window)
        x->window->toBehind(other->window);
}

static kro_int jwind_sendwindowtoback(t_jwind *x)
{
    auto *bottom = reinterpret_cast<t_jwind *>(jwind_getbottomwindow());
    if (x->window && bottom && bottom != x && bottom->window)
        x->window->toBehind(bottom->window);
    return 0;
}

static kro_int jwind_previouswindow(t_jwind *x)
{
    auto *front = reinterpret_cast<t_jwind *>(jwind_getprev(x));
    if (!front)
        front = reinterpret_cast<t_jwind *>(jwind_getbottomwindow());
    if (front && front->window)
        front->window->bringToFront();
    return 0;
}

static kro_int jwind_nextwindow(t_jwind *x)
{
    auto *behind = reinterpret_cast<t_jwind *>(jwind_getnext(x));
    jwind_sendwindowtoback(x);
    if (!behind)
        behind = reinterpret_cast<t_jwind *>(jwind_gettopwindow());
    if (behind && behind->window)
        behind->window->bringToFront();
    return 0;
}

// Class methods, called with or without an instance as their first word:
// (ignored), (ignored, handle), (ignored, function, argument).
static kro_int jwind_closeall_method(void *) { return jwind_closeall(); }


//==============================================================================
// Close, Save, Save As

kro_int jwind_close(t_jwind *x)
{
    if (!x)
        return -1;
    if (x->window && x->window->isCurrentlyBlockedByAnotherModalComponent()) {
        if (auto *modal = juce::Component::getCurrentlyModalComponent())
            modal->inputAttemptWhenModal();
        return -1;
    }
    if (!ask_owner(x, gensym("refcountoverride")) && x->refcount > 0) {
        if (owner_has(x, gensym("hidewindow")))
            ask_owner(x, gensym("hidewindow"));
        else if (x->window)
            x->window->makeInvisible();
        return 0;
    }
    if (ask_owner(x, gensym("forbidclose")))
        return -1;
    if (x->assoc && object_attr_getlong(x->assoc, SYM(dirty))) {
        t_symbol *name = owner_sym(x, SYM(filename));
        if (!name)
            name = owner_sym(x, SYM(name));
        if (!name)
            name = owner_sym(x, SYM(title));
        if (x->window)
            x->window->bringToFront();
        char prompt[1024];
        // The name's bytes need not be UTF-8 (a Latin-1 file name): the
        // question shows their readable text.
        std::snprintf(prompt, sizeof prompt, "Save changes to \"%s\" before closing?",
                      fsnames_readable(name ? name->s_name : "").c_str());
        int16_t answer = 0;
        bool ask = true;
        if (owner_has(x, gensym("okclose"))) {
            ask_owner(x, gensym("okclose"), prompt, &answer);
            if (answer == 4)
                return -1;
            if (answer == 2)
                object_attr_setlong(x->assoc, SYM(dirty), 0);
            ask = answer != 2 && answer != 3;
        }
        if (ask) {
            const int16_t choice = wind_advise(&x->ob, "%s", prompt);
            if (choice == 3)
                return -1;
            if (choice == 2)
                object_attr_setlong(x->assoc, SYM(dirty), 0);
            if (choice == 1 && jwind_save(x) != 0)
                return -1;
        }
    }
    ask_owner(x, SYM(close));  // the owner frees the window object
    return 0;
}

kro_int jwind_save(t_jwind *x)
{
    if (!x || !x->assoc)
        return -1;
    kro_int fromsave = 0;
    t_symbol *full = owner_sym(x, gensym("filepath"));
    if (!full) {
        full = owner_sym(x, gensym("savefilepath"));
        fromsave = 1;
    }
    if (!full)
        return jwind_saveas(x);
    // A file deleted while its window was open is written again at its
    // place, as long as its folder is still there.
    int16_t path = 0;
    char name[KRO_FILENAME_MAX] = {};
    if (path_frompotentialpathname(full->s_name, &path, name) != 0 || !*name)
        return jwind_saveas(x);
    if (ask_owner(x, gensym("saveto"), name, kro_word(path), kro_word(fromsave)) == 0)
        return 0;
    return jwind_saveas(x);
}

// The owner's type list, freed with the list.
struct TypeList {
    int16_t count = 0;
    t_fourcc *types = nullptr;
    ~TypeList() { sysmem_freeptr(types); }
};

// For a file whose folder is gone: the nearest folder above it that is
// still there, and the file's own name.
static bool nearest_folder(const char *full, int16_t *path, char *name)
{
    std::string folder = full;
    const size_t leaf = folder.find_last_of('/');
    if (leaf == std::string::npos || folder.size() - leaf - 1 >= KRO_FILENAME_MAX || leaf + 1 == folder.size())
        return false;
    const std::string own = folder.substr(leaf + 1);
    char inside[KRO_FILENAME_MAX] = {};
    for (size_t cut = leaf; cut != std::string::npos && cut > 0; cut = folder.find_last_of('/')) {
        folder.resize(cut);
        if (path_frompathname(folder.c_str(), path, inside) == 0 && !*inside) {
            std::snprintf(name, KRO_FILENAME_MAX, "%s", own.c_str());
            return true;
        }
    }
    return false;
}

kro_int jwind_saveas(t_jwind *x)
{
    if (!x || !x->assoc)
        return -1;
    t_symbol *full = owner_sym(x, gensym("filepath"));
    char name[512] = {};
    char ext[64] = {};
    dialog_setkey(KRO_FOURCC('m', 's', 'a', 'v'));
    kro_int deftype = 0;
    TypeList list;
    ask_owner(x, gensym("getdeftype"), &deftype);
    ask_owner(x, gensym("gettypelist"), &list.count, &list.types);
    ask_owner(x, gensym("getdefext"), ext);
    int16_t path = 0;
    bool named = false;
    if (full && path_frompotentialpathname(full->s_name, &path, name) == 0) {
        saveasdialog_pathset(path, 0);
        named = *name != 0;
    } else if (full) {
        // Its folder gone too, the dialog starts as near to it as it can,
        // whatever the dialogs' folder preference says.
        named = nearest_folder(full->s_name, &path, name);
        if (named)
            saveasdialog_pathset(path, 1);
    }
    if (!named) {
        path = 0;
        t_symbol *proposal = owner_sym(x, SYM(filename));
        if (!proposal)
            proposal = owner_sym(x, SYM(name));
        if (proposal) {
            char suffix[FILEFORMAT_SUFFIX_MAX] = {};
            fileformat_typesuffix(proposal->s_name, suffix, list.types, list.count);
            std::snprintf(name, sizeof name, "%s%s", proposal->s_name, *suffix ? "" : ext);
        } else {
            std::snprintf(name, sizeof name, "Untitled%s", ext);
        }
    }
    char chosen[KRO_FILENAME_MAX] = {};
    std::snprintf(chosen, sizeof chosen, "%s", name);
    t_fourcc type = t_fourcc(deftype);
    if (saveasdialog_extended(chosen, &path, &type, list.types, list.count) != 0)
        return -1;
    const kro_int result = kro_int(ask_owner(x, gensym("saveto"), chosen, kro_word(path), kro_word(0)));
    if (result == 0)
        recent_add(chosen, path, t_fourcc(deftype), 0);
    return result;
}

//==============================================================================
// All windows

kro_int jwind_getcount(void)
{
    if (!juce::MessageManager::getInstanceWithoutCreating())
        return 0;
    return juce::TopLevelWindow::getNumTopLevelWindows();
}

static t_jwind *wind_of(juce::Component *c)
{
    auto *w = dynamic_cast<KroTopLevelWindow *>(c);
    return w ? w->getJWind() : nullptr;
}

t_object *jwind_getat(kro_int index)
{
    if (index < 0 || index >= jwind_getcount())
        return nullptr;
    t_jwind *w = wind_of(juce::TopLevelWindow::getTopLevelWindow(int(index)));
    return w ? &w->ob : nullptr;
}

t_object *jwind_getactive(void)
{
    if (!juce::MessageManager::getInstanceWithoutCreating())
        return nullptr;
    t_jwind *w = wind_of(juce::TopLevelWindow::getActiveTopLevelWindow());
    return w ? &w->ob : nullptr;
}

t_object *jwind_fromsyswind(void *native)
{
    if (!native)
        return nullptr;
    for (kro_int i = jwind_getcount() - 1; i >= 0; i--)
        if (auto *w = reinterpret_cast<t_jwind *>(jwind_getat(i)))
            if (jwind_getsyswind(w) == native)
                return &w->ob;
    return nullptr;
}

t_object *jwind_withnativehandle(void *, void *handle)
{
    for (kro_int i = 0; i < jwind_getcount(); i++)
        if (auto *w = reinterpret_cast<t_jwind *>(jwind_getat(i)))
            if (jwind_getsyswind(w) == handle)
                return &w->ob;
    return nullptr;
}

// The desktop's order is the front-to-back order: its last component is in front.
static t_object *neighbour(t_jwind *x, int step)
{
    if (!x || !x->window)
        return nullptr;
    t_object *found = nullptr;
    if (shellplatform_zneighbour(&x->ob, step, &found))
        return found;
    auto &desktop = juce::Desktop::getInstance();
    const int n = desktop.getNumComponents();
    int i = 0;
    while (i < n && desktop.getComponent(i) != x->window)
        i++;
    for (i += step; i >= 0 && i < n; i += step)
        if (t_jwind *w = wind_of(desktop.getComponent(i)))
            return &w->ob;
    return nullptr;
}

t_object *jwind_getnext(t_jwind *x) { return neighbour(x, -1); }
t_object *jwind_getprev(t_jwind *x) { return neighbour(x, +1); }

static t_object *walk_from_first(t_object *(*step)(t_jwind *))
{
    t_object *w = jwind_getat(0);
    while (w)
        if (t_object *further = step(reinterpret_cast<t_jwind *>(w)))
            w = further;
        else
            break;
    return w;
}

t_object *jwind_getbottomwindow(void) { return walk_from_first(jwind_getnext); }
t_object *jwind_gettopwindow(void) { return walk_from_first(jwind_getprev); }

// Program windows now, newest last: those with a toolkit window in the
// toolkit's order, then those without one (no display) in creation order.
static std::vector<t_jwind *> program_windows()
{
    std::vector<t_jwind *> out;
    for (kro_int i = 0; i < jwind_getcount(); i++)
        if (auto *w = reinterpret_cast<t_jwind *>(jwind_getat(i)))
            out.push_back(w);
    for (t_jwind *w : s_winds)
        if (!w->window)
            out.push_back(w);
    return out;
}

static bool still_alive(t_jwind *x) { return s_winds.contains(x); }

t_viewhooks kro_viewhooks = {};

kro_int jwind_closeall(void)
{
    for (int round = 0; round < 2; round++) {
        const std::vector<t_jwind *> winds = program_windows();
        for (auto it = winds.rbegin(); it != winds.rend(); ++it) {
            t_jwind *w = *it;
            if (!still_alive(w))
                continue;  // freed by an earlier close
            if (round == 0 && !(w->window ? w->window->getHasCloseButton() : true))
                continue;
            if (jwind_close(w) != 0)
                return -1;
        }
    }
    // Views shown without a window object of their own close with them.
    return kro_upcall(kro_viewhooks.patcherview_closeall);
}

kro_int jwind_iterate(void *, kro_int (*fn)(t_object *, void *, t_object *), void *arg)
{
    if (!fn)
        return 0;
    const std::vector<t_jwind *> winds = program_windows();
    for (auto it = winds.rbegin(); it != winds.rend(); ++it)
        if (still_alive(*it) && (*it)->assoc)
            if (kro_int r = fn((*it)->assoc, arg, &(*it)->ob))
                return r;
    return 0;
}

void kro_refreshall(void)
{
    // A refreshed window may close others: each is checked before its turn.
    const std::vector<t_jwind *> winds = program_windows();
    for (auto it = winds.rbegin(); it != winds.rend(); ++it)
        if (still_alive(*it))
            object_method(&(*it)->ob, gensym("refresh"));
}

kro_int jwind_canclose(t_jwind *x) { return (x && x->window && x->window->getHasCloseButton()) ? 1 : 0; }

void jwind_checkactive(t_jwind *x)
{
    t_object *kro = SYM(kro)->s_thing;
    if (kro && x && object_attr_getobj(kro, SYM(activewindow)) == &x->ob)
        object_attr_setobj(kro, SYM(activewindow), nullptr);
}

void jwind_atbclick(t_jwind *x, kro_int h, kro_int v)
{
    if (x && owner_has(x, gensym("atbclick")))
        object_method(x->assoc, gensym("atbclick"), kro_word(h), kro_word(v));
}

t_symbol *jwind_nextuntitled(void)
{
    char name[32];
    std::snprintf(name, sizeof name, "Untitled%d", int(++s_untitled));
    return gensym(name);
}

void jwind_close_temporaries(void)
{
    if (juce::MessageManager::getInstanceWithoutCreating())
        juce::PopupMenu::dismissAllActiveMenus();
}

void jwind_setactivelock(kro_int flag)
{
    for (t_jwind *w : s_winds.snapshot()) {
        if (!w->assoc)
            continue;
        if (w->window)
            w->window->setBroughtToFrontOnMouseClick(flag == 0);
        ask_owner(w, gensym("invalidatetoolbar"));
    }
}

// The lock lives with the text switches; every window's bringToFront reads it.
void jwind_setlockactivewindow(kro_int flag) { DesktopSwitches::setActiveWindowLocked(flag != 0); }
kro_int jwind_getlockactivewindow(void) { return DesktopSwitches::getActiveWindowLocked() ? 1 : 0; }

//==============================================================================
// The class

namespace {

struct MessageRow {
    const char *name;
    method fn;
    bool code;  // typed arguments (A_CANT), else a message taking any atoms
};

// A message entry: the menus send a window command with the chosen item's
// numeric id, patchers with whatever atoms they give; the operation takes
// none of them. Called with the window alone (object_method) it reads none.
template <kro_int (*F)(t_jwind *)>
kro_int any_atoms(t_jwind *x, t_symbol *, kro_int, t_atom *)
{
    return F(x);
}

const MessageRow kMessages[] = {
    {"scrollto", as_method(jwind_scrollto), true},
    {"notify", as_method(jwind_notify), true},
    {"close", as_method(any_atoms<jwind_close>), false},
    {"minimize", as_method(any_atoms<jwind_minimize>), false},
    {"restore", as_method(any_atoms<jwind_restore>), false},
    {"zoomwindow", as_method(any_atoms<jwind_zoomwindow>), false},
    {"refresh", as_method(any_atoms<jwind_refresh>), false},
    {"selectwindow", as_method(any_atoms<jwind_selectwindow>), false},
    {"vis", as_method(jwind_vis), true},
    {"invis", as_method(jwind_invis), true},
    {"getrect", as_method(jwind_getrect), true},
    {"setrect", as_method(jwind_setrect), true},
    {"imbed", as_method(jwind_retain), true},
    {"retain", as_method(jwind_retain), true},
    {"unimbed", as_method(jwind_release), true},
    {"release", as_method(jwind_release), true},
    {"save", as_method(jwind_save), true},
    {"saveas", as_method(jwind_saveas), true},
    {"fullscreen", as_method(jwind_fullscreen), true},
    {"getassoc", as_method(jwind_getassoc), true},
    {"getwind", as_method(jwind_getwind), true},
    {"getsyswind", as_method(jwind_getsyswind), true},
    {"repaint", as_method(jwind_repaint), true},
    {"screentocanvas", as_method(jwind_screentocanvas), true},
    {"canvastoscreen", as_method(jwind_canvastoscreen), true},
    {"moveifoffdisplay", as_method(jwind_moveifoffdisplay), true},
    {"focusonvis", as_method(jwind_yes), true},
    {"paintsbackground", as_method(jwind_paintsbackground), true},
    {"topmost", as_method(jwind_topmost), true},
    {"closeall", as_method(jwind_closeall_method), true},
    {"withnativehandle", as_method(jwind_withnativehandle), true},
    {"iterate", as_method(jwind_iterate), true},
    {"movetomainscreen", as_method(jwind_movetomainscreen), true},
    {"bringtofront", as_method(jwind_bringtofront), true},
    {"sendtoback", as_method(jwind_sendwindowtoback), true},
    {"sendbehind", as_method(jwind_sendbehind), true},
    {"sendwindowtoback", as_method(any_atoms<jwind_sendwindowtoback>), false},
    {"previouswindow", as_method(any_atoms<jwind_previouswindow>), false},
    {"nextwindow", as_method(any_atoms<jwind_nextwindow>), false},
};

}  // namespace

void jwind_initclass(void)
{
    if (s_jwind_class)
        return;
    t_class *c = class_new("jwind", as_method(jwind_new), as_method(jwind_free), sizeof(t_jwind), nullptr, A_GIMME, 0);
    if (!c)
        return;
    class_obexoffset_set(c, kro_int(offsetof(t_jwind, obex)));
    for (const MessageRow &m : kMessages) {
        if (m.code)
            class_addmethod(c, m.fn, m.name, A_CANT, 0);
        else
            class_addmethod(c, m.fn, m.name, A_GIMME, 0);
    }
    jwind_addlegacymessages(c);
    jwind_addattributes(c);
    for (const char *s : {"nogrow", "grow", "nofloat", "float", "notitle", "title", "nozoom", "zoom", "noclose",
                          "close", "minimize", "nominimize", "menu", "nomenu", "window", "maximize", "restore",
                          "invalidatetoolbar"})
        gensym(s);
    class_register(SYM(nobox), c);
    s_jwind_class = c;
}
