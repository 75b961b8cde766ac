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
#include <vector>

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
#include "shell/toplevelwindow.h"

using kro_native::as_method;
using kro_native::fn_cast;

#define SYM(name) (_common_symbols->s_##name)

static t_class *s_jwind_class = nullptr;           // made once; never freed
static std::vector<t_jwind *> s_winds;             // live window objects, oldest first; not owned
static void (*s_lastwindow_handler)(void) = nullptr;  // ends the run when the last window goes
static kro_int s_untitled = 0;                     // last number given by jwind_nextuntitled
static bool s_activelock = false;                  // the toolkit's active-window lock

//==============================================================================
// Talking to the owner

// True when x has the message (object_getmethod answers method_false for none).
static bool has_method(void *x, t_symbol *s)
{
    method m = x ? object_getmethod(x, s) : nullptr;
    return m && m != as_method(&method_false);
}

// True when the owner has the message.
static bool owner_has(t_jwind *x, t_symbol *s) { return has_method(x->assoc, s); }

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
    s_winds.push_back(x);
    jwind_makewind(x);
    return x;
}

void jwind_makewind(t_jwind *x)
{
    if (!x || x->window || !display_available() || !juce::MessageManager::getInstanceWithoutCreating())
        return;
    x->window = new KroTopLevelWindow(x, x->assoc);
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(x->assoc, SYM(windowrect), &ac, &av) == 0 && ac >= 4 && av) {
        const int left = int(atom_getfloat(av)), top = int(atom_getfloat(av + 1));
        const int width = int(atom_getfloat(av + 2)), height = int(atom_getfloat(av + 3));
        if (left == 0 && top == 0)
            x->window->setSize(width, height);  // keeps its cascade place
        else
            x->window->setBounds(left, top, width, height);
    }
    sysmem_freeptr(av);
}

void jwind_free(t_jwind *x)
{
    std::erase(s_winds, x);
    if (x->assoc)
        object_detach_byptr(x, x->assoc);
    jwind_checkactive(x);
    delete x->window;
    x->window = nullptr;
    jwind_windowhidden();
}

void jwind_setlastwindowhandler(void (*handler)(void)) { s_lastwindow_handler = handler; }

void jwind_windowhidden(void)
{
    if (!s_lastwindow_handler)
        return;
    for (t_jwind *w : s_winds)
        if (w->window && w->window->isVisible())
            return;
    auto handler = s_lastwindow_handler;
    juce::MessageManager::callAsync([handler] {
        for (t_jwind *w : s_winds)
            if (w->window && w->window->isVisible())
                return;  // a window came back meanwhile
        handler();
    });
}

//==============================================================================
// Attributes

namespace {

// Makes room for n atoms by the getter convention.
bool room(kro_int n, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    return atom_alloc_array(n, ac, av, &alloc) == 0 && *ac >= n;
}

kro_int get_char(kro_int *ac, t_atom **av, bool value)
{
    if (!room(1, ac, av))
        return -4;
    atom_setlong(*av, value ? 1 : 0);
    *ac = 1;
    return 0;
}

kro_int owner_get(t_jwind *x, t_object *attr, kro_int *ac, t_atom **av)
{
    if (!x->assoc)
        return -1;
    auto *name = static_cast<t_symbol *>(object_method(attr, SYM(getname)));
    return object_attr_getvalueof(x->assoc, name, ac, av);
}

kro_int owner_set(t_jwind *x, t_object *attr, kro_int ac, t_atom *av)
{
    if (!x->assoc)
        return -1;
    auto *name = static_cast<t_symbol *>(object_method(attr, SYM(getname)));
    return object_attr_setvalueof(x->assoc, name, ac, av);
}

bool flag_of(kro_int ac, t_atom *av) { return ac > 0 && av && atom_getlong(av) != 0; }

#define WINDOW_OR_FAIL \
    if (!x->window)    \
    return -1

kro_int hasgrow_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av)
{
    WINDOW_OR_FAIL;
    return get_char(ac, av, x->window->isResizable());
}
kro_int hasgrow_set(t_jwind *x, t_object *, kro_int ac, t_atom *av)
{
    WINDOW_OR_FAIL;
    x->window->setResizable(flag_of(ac, av), false);
    return 0;
}
kro_int hastitlebar_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av)
{
    WINDOW_OR_FAIL;
    return get_char(ac, av, !x->window->isPlainBorder());
}
kro_int hastitlebar_set(t_jwind *x, t_object *, kro_int ac, t_atom *av)
{
    WINDOW_OR_FAIL;
    x->window->setPlainBorder(!flag_of(ac, av));
    t_object *kro = SYM(kro)->s_thing;
    t_object *active = kro ? object_attr_getobj(kro, SYM(activewindow)) : nullptr;
    if (active && active != &x->ob)
        object_method(active, gensym("bringtofront"));
    return 0;
}

// The three title-bar buttons: stored, then the native window re-made.
template <void (KroTopLevelWindow::*set)(bool), bool (KroTopLevelWindow::*get)() const>
kro_int button_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av)
{
    WINDOW_OR_FAIL;
    return get_char(ac, av, (x->window->*get)());
}
template <void (KroTopLevelWindow::*set)(bool), bool (KroTopLevelWindow::*get)() const>
kro_int button_set(t_jwind *x, t_object *, kro_int ac, t_atom *av)
{
    WINDOW_OR_FAIL;
    (x->window->*set)(flag_of(ac, av));
    x->window->recreateNativeWindow();
    return 0;
}

kro_int floating_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av)
{
    WINDOW_OR_FAIL;
    return get_char(ac, av, x->window->isFloating());
}
kro_int floating_set(t_jwind *x, t_object *, kro_int ac, t_atom *av)
{
    WINDOW_OR_FAIL;
    x->window->setFloating(flag_of(ac, av));
    return 0;
}
kro_int fullscreen_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av)
{
    WINDOW_OR_FAIL;
    return get_char(ac, av, x->window->isFullScreen());
}
kro_int fullscreen_set(t_jwind *x, t_object *, kro_int ac, t_atom *av)
{
    WINDOW_OR_FAIL;
    x->window->setFullScreen(flag_of(ac, av));
    return 0;
}
kro_int zoomed_set(t_jwind *x, t_object *, kro_int ac, t_atom *av)
{
    WINDOW_OR_FAIL;
    x->window->setMaximize(flag_of(ac, av));
    return 0;
}
kro_int minimized_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av)
{
    WINDOW_OR_FAIL;
    return get_char(ac, av, x->window->isMinimised());
}
kro_int minimized_set(t_jwind *x, t_object *, kro_int ac, t_atom *av)
{
    WINDOW_OR_FAIL;
    x->window->setMinimised(flag_of(ac, av));
    return 0;
}

kro_int rect_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av)
{
    WINDOW_OR_FAIL;
    if (!room(4, ac, av))
        return -4;
    const auto b = x->window->getBounds();
    atom_setfloat(*av, b.getX());
    atom_setfloat(*av + 1, b.getY());
    atom_setfloat(*av + 2, b.getWidth());
    atom_setfloat(*av + 3, b.getHeight());
    *ac = 4;
    return 0;
}
kro_int rect_set(t_jwind *x, t_object *, kro_int ac, t_atom *av)
{
    WINDOW_OR_FAIL;
    if (ac < 4 || !av)
        return -1;
    x->window->setBounds(int(float(atom_getfloat(av))), int(float(atom_getfloat(av + 1))),
                         int(float(atom_getfloat(av + 2))), int(float(atom_getfloat(av + 3))));
    return 0;
}
kro_int size_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av)
{
    WINDOW_OR_FAIL;
    if (!room(2, ac, av))
        return -4;
    atom_setfloat(*av, x->window->getWidth());
    atom_setfloat(*av + 1, x->window->getHeight());
    *ac = 2;
    return 0;
}
kro_int size_set(t_jwind *x, t_object *, kro_int ac, t_atom *av)
{
    WINDOW_OR_FAIL;
    if (ac < 2 || !av)
        return -1;
    x->window->setSize(int(float(atom_getfloat(av))), int(float(atom_getfloat(av + 1))));
    return 0;
}
#undef WINDOW_OR_FAIL

kro_int assoc_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av)
{
    if (!room(1, ac, av))
        return -4;
    atom_setobj(*av, x->assoc);
    *ac = 1;
    return 0;
}

kro_int neighbour_answer(t_object *w, kro_int *ac, t_atom **av)
{
    if (!room(1, ac, av))
        return -4;
    atom_setobj(*av, w);
    *ac = 1;
    return w ? 0 : -1;
}
kro_int next_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av) { return neighbour_answer(jwind_getnext(x), ac, av); }
kro_int prev_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av) { return neighbour_answer(jwind_getprev(x), ac, av); }

kro_int hasmenu_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av) { return get_char(ac, av, x->hasmenu); }
kro_int hasmenu_set(t_jwind *x, t_object *, kro_int ac, t_atom *av)
{
    x->hasmenu = flag_of(ac, av) ? 1 : 0;
    return 0;
}
kro_int reallyhasmenu_get(t_jwind *, t_object *, kro_int *ac, t_atom **av) { return get_char(ac, av, true); }

struct AttrRow {
    const char *name;
    const char *type;
    kro_int size;  // values
    method get;
    method set;    // null: read-only
};

const AttrRow kAttrs[] = {
    {"hashorizscroll", "char", 1, as_method(owner_get), as_method(owner_set)},
    {"hasvertscroll", "char", 1, as_method(owner_get), as_method(owner_set)},
    {"hasgrow", "char", 1, as_method(hasgrow_get), as_method(hasgrow_set)},
    {"hastitlebar", "char", 1, as_method(hastitlebar_get), as_method(hastitlebar_set)},
    {"haszoom", "char", 1,
     as_method(button_get<&KroTopLevelWindow::setHasZoomButton, &KroTopLevelWindow::getHasZoomButton>),
     as_method(button_set<&KroTopLevelWindow::setHasZoomButton, &KroTopLevelWindow::getHasZoomButton>)},
    {"hasminimize", "char", 1,
     as_method(button_get<&KroTopLevelWindow::setHasMinimizeButton, &KroTopLevelWindow::getHasMinimizeButton>),
     as_method(button_set<&KroTopLevelWindow::setHasMinimizeButton, &KroTopLevelWindow::getHasMinimizeButton>)},
    {"hasclose", "char", 1,
     as_method(button_get<&KroTopLevelWindow::setHasCloseButton, &KroTopLevelWindow::getHasCloseButton>),
     as_method(button_set<&KroTopLevelWindow::setHasCloseButton, &KroTopLevelWindow::getHasCloseButton>)},
    {"floating", "char", 1, as_method(floating_get), as_method(floating_set)},
    {"fullscreen", "char", 1, as_method(fullscreen_get), as_method(fullscreen_set)},
    {"zoomed", "char", 1, as_method(fullscreen_get), as_method(zoomed_set)},
    {"minimized", "char", 1, as_method(minimized_get), as_method(minimized_set)},
    {"size", "float64", 2, as_method(size_get), as_method(size_set)},
    {"rect", "float64", 4, as_method(rect_get), as_method(rect_set)},
    {"visible", "char", 1, as_method(owner_get), as_method(owner_set)},
    {"title", "symbol", 1, as_method(owner_get), as_method(owner_set)},
    {"assoc", "object", 1, as_method(assoc_get), nullptr},
    {"dirty", "char", 1, as_method(owner_get), as_method(owner_set)},
    {"next", "object", 1, as_method(next_get), nullptr},
    {"prev", "object", 1, as_method(prev_get), nullptr},
    {"listwindow", "char", 1, as_method(owner_get), as_method(owner_set)},
    {"filepath", "symbol", 1, as_method(owner_get), nullptr},
    {"hasmenu", "char", 1, as_method(hasmenu_get), as_method(hasmenu_set)},
    {"reallyhasmenu", "char", 1, as_method(reallyhasmenu_get), nullptr},
};

}  // namespace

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
        x->window->toFront(true);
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
    const auto b = x->window->getBounds();
    *r = {double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
    return -1;
}

static kro_int jwind_setrect(t_jwind *x, t_rect *r)
{
    if (!x->window || !r)
        return 0;
    x->window->setBounds(int(r->x), int(r->y), int(r->width), int(r->height));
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
    const auto p = x->window->getLocalPoint(nullptr, juce::Point<int>(int(sx), int(sy)));
    if (cx)
        *cx = p.x;
    if (cy)
        *cy = p.y;
}

static void jwind_canvastoscreen(t_jwind *x, double cx, double cy, kro_int *sx, kro_int *sy)
{
    if (!x->window)
        return;
    const auto p = x->window->localPointToGlobal(juce::Point<int>(int(cx), int(cy)));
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
        x->window->toFront(true);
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
        front->window->toFront(true);
    return 0;
}

static kro_int jwind_nextwindow(t_jwind *x)
{
    auto *behind = reinterpret_cast<t_jwind *>(jwind_getnext(x));
    jwind_sendwindowtoback(x);
    if (!behind)
        behind = reinterpret_cast<t_jwind *>(jwind_gettopwindow());
    if (behind && behind->window)
        behind->window->toFront(true);
    return 0;
}

static kro_int jwind_closeall_method(t_jwind *) { return jwind_closeall(); }
static t_object *jwind_withnativehandle_method(t_jwind *, void *ignored, void *handle)
{
    return jwind_withnativehandle(ignored, handle);
}
static kro_int jwind_iterate_method(t_jwind *, void *ignored, kro_int (*fn)(t_object *, void *, t_object *),
                                    void *arg)
{
    return jwind_iterate(ignored, fn, arg);
}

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
            x->window->toFront(true);
        char prompt[1024];
        std::snprintf(prompt, sizeof prompt, "Save changes to \"%s\" before closing?", name ? name->s_name : "");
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
    int16_t path = 0;
    char name[KRO_FILENAME_MAX] = {};
    if (path_frompathname(full->s_name, &path, name) != 0 || !*name)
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
    if (full && path_frompathname(full->s_name, &path, name) == 0) {
        saveasdialog_pathset(path, 0);
        named = *name != 0;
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
// The legacy window commands

void jwind_window(t_jwind *x, t_symbol *, kro_int argc, t_atom *argv)
{
    if (!x || argc < 1 || !argv || argv[0].a_type != A_SYM) {
        error("patcher: window: bad arguments");
        return;
    }
    char selector[256];
    std::snprintf(selector, sizeof selector, "jw_%s", atom_getsym(argv)->s_name);
    t_symbol *s = gensym(selector);
    if (has_method(x, s))
        object_method(x, s, atom_getsym(argv), argc - 1, argv + 1);
}

static void add_pending(t_jwind *x, t_symbol *s)
{
    if (x->npending < JWIND_MAXPENDING)
        x->pendingflags[x->npending++] = s;
}

static void jw_flags(t_jwind *x, t_symbol *, kro_int argc, t_atom *argv)
{
    for (kro_int i = 0; i < argc && argv[i].a_type == A_SYM; i++)
        add_pending(x, atom_getsym(argv + i));
}

static void jw_pendingself(t_jwind *x, t_symbol *s, kro_int, t_atom *) { add_pending(x, s); }

static void jw_zoom(t_jwind *x, t_symbol *, kro_int argc, t_atom *argv)
{
    add_pending(x, gensym((argc > 0 && atom_getlong(argv)) ? "maximize" : "restore"));
}

static void jw_size(t_jwind *x, t_symbol *, kro_int argc, t_atom *argv)
{
    if (argc != 4)
        return;
    x->pendingrect[0] = argv[0];
    x->pendingrect[1] = argv[1];
    atom_setlong(x->pendingrect + 2, atom_getlong(argv + 2) - atom_getlong(argv));
    atom_setlong(x->pendingrect + 3, atom_getlong(argv + 3) - atom_getlong(argv + 1));
    x->pendingrectset = 1;
}

static void jw_constrain(t_jwind *x, t_symbol *, kro_int argc, t_atom *argv)
{
    kro_int limits[4] = {2, 2, 32768, 32768};
    for (kro_int i = 0; i < argc && i < 4; i++)
        limits[i] = atom_getlong(argv + i);
    for (int i = 0; i < 2; i++)
        if (limits[i] < 1)
            limits[i] = 1;
    if (x->window)
        x->window->setResizeLimits(int(limits[0]), int(limits[1]), int(limits[2]), int(limits[3]));
}

// One pending symbol applied.
static void apply_pending(t_jwind *x, t_symbol *s)
{
    static const struct {
        const char *on, *off;    // the symbols setting the attributes to 1 and 0
        const char *attrs[3];    // the attributes (null-ended)
    } kFlags[] = {
        {"grow", "nogrow", {"hasgrow", "hashorizscroll", "hasvertscroll"}},
        {"float", "nofloat", {"floating", nullptr, nullptr}},
        {"title", "notitle", {"hastitlebar", nullptr, nullptr}},
        {"zoom", "nozoom", {"haszoom", nullptr, nullptr}},
        {"close", "noclose", {"hasclose", nullptr, nullptr}},
        {"minimize", "nominimize", {"hasminimize", nullptr, nullptr}},
        {"menu", "nomenu", {"hasmenu", nullptr, nullptr}},
    };
    for (const auto &row : kFlags) {
        const bool on = s == gensym(row.on);
        if (!on && s != gensym(row.off))
            continue;
        for (const char *attr : row.attrs)
            if (attr)
                object_attr_setchar(x, gensym(attr), on ? 1 : 0);
        return;
    }
    if (x->window && s == gensym("maximize"))
        x->window->setMaximize(true);
    else if (x->window && s == gensym("restore"))
        x->window->setMaximize(false);
}

static void jw_exec(t_jwind *x, t_symbol *, kro_int, t_atom *)
{
    if (x->pendingrectset) {
        x->pendingrectset = 0;
        if (x->assoc)
            object_attr_setvalueof(x->assoc, SYM(rect), 4, x->pendingrect);
    }
    if (x->window)
        x->window->setRecreateDisabled(true);
    for (kro_int i = 0; i < x->npending; i++)
        apply_pending(x, x->pendingflags[i]);
    x->npending = 0;
    if (x->window)
        x->window->setRecreateDisabled(false);
}

// The outlet of the patcher-control object that asked, or null.
static void *asking_outlet()
{
    auto **slot = reinterpret_cast<void **>(gensym("g_thispatcher_out")->s_thing);
    return slot ? *slot : nullptr;
}

static void answer_window(t_symbol *what, kro_int argc, t_atom *argv)
{
    void *out = asking_outlet();
    if (!out)
        return;
    std::vector<t_atom> atoms(size_t(argc) + 1);
    atom_setsym(atoms.data(), what);
    for (kro_int i = 0; i < argc; i++)
        atoms[size_t(i) + 1] = argv[i];
    outlet_anything(static_cast<t_outlet *>(out), gensym("window"), argc + 1, atoms.data());
}

static void jw_gettitle(t_jwind *x, t_symbol *, kro_int, t_atom *)
{
    t_atom a;
    atom_setsym(&a, gensym((x->window && x->window->isPlainBorder()) ? "notitle" : "title"));
    void *out = asking_outlet();
    if (out)
        outlet_anything(static_cast<t_outlet *>(out), gensym("window"), 1, &a);
}

static void jw_getsize(t_jwind *x, t_symbol *, kro_int, t_atom *)
{
    t_rect r = {0, 0, 0, 0};
    if (!x->assoc || patcherview_get_rect(x->assoc, &r) != 0)
        return;
    t_atom av[4];
    atom_setlong(av, kro_int(r.x));
    atom_setlong(av + 1, kro_int(r.y));
    atom_setlong(av + 2, kro_int(r.x + r.width));
    atom_setlong(av + 3, kro_int(r.y + r.height));
    answer_window(gensym("size"), 4, av);
}

static void jw_getflags(t_jwind *x, t_symbol *, kro_int, t_atom *)
{
    if (!x->window)
        return;
    KroTopLevelWindow &w = *x->window;
    t_atom av[5];
    atom_setsym(av, gensym(w.isResizable() ? "grow" : "nogrow"));
    atom_setsym(av + 1, gensym(w.getHasCloseButton() ? "close" : "noclose"));
    atom_setsym(av + 2, gensym(w.getHasZoomButton() ? "zoom" : "nozoom"));
    atom_setsym(av + 3, gensym(w.isFloating() ? "float" : "nofloat"));
    atom_setsym(av + 4, gensym(w.getHasMinimizeButton() ? "minimize" : "nominimize"));
    answer_window(gensym("flags"), 5, av);
}

// Appends one line "s window what ...;" to b.
static void window_line(struct binbuf *b, t_symbol *s, std::initializer_list<t_atom> atoms)
{
    std::vector<t_atom> line(2);
    atom_setsym(&line[0], s);
    atom_setsym(&line[1], gensym("window"));
    line.insert(line.end(), atoms.begin(), atoms.end());
    t_atom semi = {};
    semi.a_type = A_SEMI;
    line.push_back(semi);
    binbuf_append(b, nullptr, kro_int(line.size()), line.data());
}

static t_atom sym_atom(const char *name)
{
    t_atom a;
    atom_setsym(&a, gensym(name));
    return a;
}

static t_atom long_atom(kro_int n)
{
    t_atom a;
    atom_setlong(&a, n);
    return a;
}

void jwind_savewindow(t_jwind *x, struct binbuf *b, t_symbol *s)
{
    if (!x || !x->window || !b)
        return;
    KroTopLevelWindow &w = *x->window;
    window_line(b, s, {sym_atom("flags"), sym_atom(w.isResizable() ? "grow" : "nogrow"),
                       sym_atom(w.getHasCloseButton() ? "close" : "noclose"),
                       sym_atom(w.getHasZoomButton() ? "zoom" : "nozoom"),
                       sym_atom(w.isFloating() ? "float" : "nofloat"), sym_atom(x->hasmenu ? "menu" : "nomenu"),
                       sym_atom(w.getHasMinimizeButton() ? "minimize" : "nominimize")});
    if (auto *c = w.getConstrainer())
        window_line(b, s, {sym_atom("constrain"), long_atom(c->getMinimumWidth()), long_atom(c->getMinimumHeight()),
                           long_atom(c->getMaximumWidth()), long_atom(c->getMaximumHeight())});
    const auto r = w.getBounds();
    window_line(b, s, {sym_atom("size"), long_atom(r.getX()), long_atom(r.getY()), long_atom(r.getRight()),
                       long_atom(r.getBottom())});
    window_line(b, s, {sym_atom(w.isPlainBorder() ? "notitle" : "title")});
    window_line(b, s, {sym_atom("exec")});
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

static bool still_alive(t_jwind *x) { return std::find(s_winds.begin(), s_winds.end(), x) != s_winds.end(); }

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
    return patcherview_closeall();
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
    for (t_jwind *w : std::vector<t_jwind *>(s_winds)) {
        if (!w->assoc)
            continue;
        if (w->window)
            w->window->setBroughtToFrontOnMouseClick(flag == 0);
        ask_owner(w, gensym("invalidatetoolbar"));
    }
}

void jwind_setlockactivewindow(kro_int flag) { s_activelock = flag != 0; }
kro_int jwind_getlockactivewindow(void) { return s_activelock ? 1 : 0; }

//==============================================================================
// The class

namespace {

struct MessageRow {
    const char *name;
    method fn;
    bool code;  // typed arguments (A_CANT), else a message without arguments
};

const MessageRow kMessages[] = {
    {"scrollto", as_method(jwind_scrollto), true},
    {"notify", as_method(jwind_notify), true},
    {"close", as_method(jwind_close), false},
    {"minimize", as_method(jwind_minimize), false},
    {"restore", as_method(jwind_restore), false},
    {"zoomwindow", as_method(jwind_zoomwindow), false},
    {"refresh", as_method(jwind_refresh), false},
    {"selectwindow", as_method(jwind_selectwindow), false},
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
    {"savewindow", as_method(jwind_savewindow), true},
    {"window", as_method(jwind_window), true},
    {"fullscreen", as_method(jwind_fullscreen), true},
    {"getassoc", as_method(jwind_getassoc), true},
    {"getwind", as_method(jwind_getwind), true},
    {"getsyswind", as_method(jwind_getsyswind), true},
    {"repaint", as_method(jwind_repaint), true},
    {"screentocanvas", as_method(jwind_screentocanvas), true},
    {"canvastoscreen", as_method(jwind_canvastoscreen), true},
    {"moveifoffdisplay", as_method(jwind_moveifoffdisplay), true},
    {"focusonvis", as_method(jwind_yes), true},
    {"paintsbackground", as_method(jwind_yes), true},
    {"topmost", as_method(jwind_topmost), true},
    {"closeall", as_method(jwind_closeall_method), true},
    {"withnativehandle", as_method(jwind_withnativehandle_method), true},
    {"iterate", as_method(jwind_iterate_method), true},
    {"movetomainscreen", as_method(jwind_movetomainscreen), true},
    {"bringtofront", as_method(jwind_bringtofront), true},
    {"sendtoback", as_method(jwind_sendwindowtoback), true},
    {"sendbehind", as_method(jwind_sendbehind), true},
    {"jw_flags", as_method(jw_flags), true},
    {"jw_gettitle", as_method(jw_gettitle), true},
    {"jw_getsize", as_method(jw_getsize), true},
    {"jw_getflags", as_method(jw_getflags), true},
    {"jw_title", as_method(jw_pendingself), true},
    {"jw_notitle", as_method(jw_pendingself), true},
    {"jw_zoom", as_method(jw_zoom), true},
    {"jw_menu", as_method(jw_pendingself), true},
    {"jw_nomenu", as_method(jw_pendingself), true},
    {"jw_size", as_method(jw_size), true},
    {"jw_constrain", as_method(jw_constrain), true},
    {"jw_exec", as_method(jw_exec), true},
    {"sendwindowtoback", as_method(jwind_sendwindowtoback), false},
    {"previouswindow", as_method(jwind_previouswindow), false},
    {"nextwindow", as_method(jwind_nextwindow), false},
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
            class_addmethod(c, m.fn, m.name, 0);
    }
    class_addattr(c, attr_offset_new("refcount", SYM(long), 0, nullptr, nullptr, kro_int(offsetof(t_jwind, refcount))));
    for (const AttrRow &a : kAttrs) {
        const kro_int flags = a.set ? 0 : (ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERSET);
        if (t_object *attr = attribute_new(a.name, gensym(a.type), flags, a.get, a.set))
            class_addattr(c, attr);
    }
    for (const char *s : {"nogrow", "grow", "nofloat", "float", "notitle", "title", "nozoom", "zoom", "noclose",
                          "close", "minimize", "nominimize", "menu", "nomenu", "window", "maximize", "restore",
                          "invalidatetoolbar"})
        gensym(s);
    class_register(SYM(nobox), c);
    s_jwind_class = c;
}
