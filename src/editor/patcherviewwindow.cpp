// patcherviewwindow.cpp - the window side of a patcher view: the rect family
// (the canvas's area and the whole window's), the title, the attributes the
// view takes from its owner or its patcher, what the window object asks its
// owner while closing and saving, the window operations the view forwards,
// and the title-bar menu of a subpatcher's window.
//
// The window object ("jwind") is the view's; the view is attached to it as
// a client and is its owner. Main thread only.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editor/boxcomponent.h"
#include "editor/editorplatform.h"
#include "editor/patchercomponent.h"
#include "editor/patcherframecomponent.h"
#include "editor/patcherview_internal.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/atomtext.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/fileformat.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcherservices.h"
#include "kro/linklist.h"
#include "kro/obex.h"
#include "kro/dispatch.h"
#include "kro/objmethod.h"
#include "kro/strings.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "shell/jmenu.h"
#include "shell/sysmenu.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jpatcherservices_internal.h"

using kro_native::as_method;
using kro_native::fn_cast;

// Ties a patcher view to its window object: rects, title and file attributes, the questions asked
// on closing and saving, and the window commands. Many requests follow one chain, in which the
// view's owner is asked first and the window object or the patcher answers when the owner does
// not. The two add functions register the static handlers on the view's class, so these are
// reached by name through the object system. Owner, window and patcher can each be absent, hence
// the many null tests. The placement functions at the end build on patcherview_getrect and
// patcherview_setrect, so they work with the canvas area without its toolbar.
#define SYM(name) (_common_symbols->s_##name)

// Answers 0 when the view has no frame, so the rect functions can add or subtract the result
// without a test of their own.
int patcherview_toolbar_height(t_patcherview *v)
{
    PatcherFrameComponent *f = frame_of(v);
    return f ? f->getCurrentToolbarHeight() : 0;
}

// The owner's method s, when its class has one (object_getmethod answers
// every selector, with a method that returns 0 where the owner has none).
static method owner_method(t_patcherview *v, t_symbol *s)
{
    return v && v->owner ? zgetfn(v->owner, s) : nullptr;
}

// Owner protocol of the rect family: the owner's "name" (owner, view, rect)
// takes the operation when it answers nonzero.
static bool owner_takes(t_patcherview *v, const char *name, t_rect *r)
{
    method m = owner_method(v, gensym(name));
    // A missing method and a zero answer mean the same to the caller: it goes on with its own
    // handling. The owner receives the rect by pointer, so a getter fills it in place.
    return m && fn_cast<kro_word (*)(t_object *, t_patcherview *, t_rect *)>(m)(v->owner, v, r) != 0;
}

//==============================================================================
// Rects.

void patcherview_getrect(t_patcherview *v, t_rect *r)
{
    if (!v || !r || owner_takes(v, "getrect", r))
        return;
    // Having the method proves little, since object_getmethod answers every selector; it is the
    // nonzero result of the call that shows the window filled the rect. A zero falls through to
    // the patcher's stored rect.
    if (v->wind && object_getmethod(v->wind, SYM(getrect)) && object_method(v->wind, SYM(getrect), r)) {
        // The window object counts the toolbar in its height and the view's rect does not: a
        // window 600 high with a toolbar of 40 gives 560.
        if (v->toolbarvisible)
            r->height -= patcherview_toolbar_height(v);
        return;
    }
    // The stored default rect is taken as it is, with no toolbar correction. With no patcher
    // either, r keeps what the caller put in it, so callers here start from a zeroed rect.
    if (v->patcher)
        jpatcher_get_defrect(&v->patcher->p_ob, r);
}

// Reverse of patcherview_getrect. The owner's method takes a rect it may write to, so it is given
// a copy and the caller's const rect stays unchanged.
void patcherview_setrect(t_patcherview *v, const t_rect *r)
{
    if (!v || !r)
        return;
    t_rect copy = *r;
    // Without a window the new rect is dropped; it is not written to the patcher's default rect,
    // which patcherview_getrect would then read.
    if (owner_takes(v, "setrect", &copy) || !v->wind)
        return;
    // Adds back what the getter takes off: a canvas height of 560 with a toolbar of 40 asks the
    // window for 600.
    if (v->toolbarvisible)
        copy.height += patcherview_toolbar_height(v);
    object_method(v->wind, SYM(setrect), &copy);
}

void patcherview_getwindowrect(t_patcherview *v, t_rect *r)
{
    if (!v || !r || owner_takes(v, "getwindowrect", r))
        return;
    // Building on patcherview_getrect means an owner that answers only "getrect" still decides the
    // position and the canvas size, and just the toolbar height is added here.
    patcherview_getrect(v, r);
    r->height += patcherview_toolbar_height(v);
}

// The rect already covers the whole window, so unlike patcherview_setrect it goes to the window
// object with no toolbar height added.
void patcherview_setwindowrect(t_patcherview *v, const t_rect *r)
{
    if (!v || !r)
        return;
    t_rect copy = *r;
    if (!owner_takes(v, "setwindowrect", &copy) && v->wind)
        object_method(v->wind, SYM(setrect), &copy);
}

// Zooms and scrolls the canvas so that r fills the viewport as far as its shape allows. The
// smaller of the two ratios is used so that both dimensions fit: 400 by 200 in a viewport of 800
// by 600 gives min(2, 3), a zoom of 2.
void patcherview_setvisiblecanvasrect(t_patcherview *v, const t_rect *r)
{
    PatcherComponent *c = canvas_of(v);
    PatcherViewport *vp = c ? c->getViewport() : nullptr;
    // Width and height are divisors below, so a rect without a positive size is refused along with
    // a missing viewport.
    if (!vp || !r || r->width <= 0 || r->height <= 0)
        return;
    juce::Component *viewed = vp->getViewedComponent();
    t_rect span{0, 0, 0, 0};
    // Answered by get_viewspan. The four values are written from span.x onwards, which relies on
    // x, y, width and height lying in that order as doubles.
    object_attr_getdouble_array(v, gensym("viewspan"), 4, &span.x);
    const double bar = vp->getScrollBarThickness();
    const double W = vp->getWidth(), H = vp->getHeight();
    // The zoom if no scroll bar took any room, kept for the comparison with 1 below.
    const double z0 = std::min(W / r->width, H / r->height);
    double usableH = H, usableW = W;
    // A horizontal bar costs height only if it is shown and the canvas reaches beyond r to the
    // left or right. The vertical bar is treated the same way for the width.
    if (vp->isHorizontalScrollBarShown() && (r->x > span.x || span.x + span.width > r->x + r->width))
        usableH -= bar;
    if (vp->isVerticalScrollBarShown() && (r->y > span.y || span.y + span.height > r->y + r->height))
        usableW -= bar;
    double z = std::min(usableW / r->width, usableH / r->height);
    // Keeps 1 when only the scroll bars push the zoom below it. With a viewport 800 wide, a
    // vertical bar of 10 and a rect 795 wide, 800/795 is above 1 and 790/795 below, so the zoom is
    // 1, provided the height ratios are no smaller.
    if (z < 1.0 && z0 > 1.0)
        z = 1.0;
    // The zoom comes before the scroll position, because the position is worked out in the viewed
    // component's own coordinates, which change with the zoom.
    c->setZoomFactor(z);
    const juce::Point<int> at = c->canvasToComponentPosition(viewed, r->x, r->y);
    vp->setViewPosition(at.x, at.y);
}

// Getters and setters of four-value rect attributes.
kro_int patcherview_rect_toatoms(const t_rect &r, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc_array(4, ac, av, &alloc))
        return err;
    // The order x, y, width, height is the one patcherview_rect_fromatoms reads back, so a value
    // survives the round trip.
    atom_setfloat(&(*av)[0], r.x);
    atom_setfloat(&(*av)[1], r.y);
    atom_setfloat(&(*av)[2], r.width);
    atom_setfloat(&(*av)[3], r.height);
    *ac = 4;
    return 0;
}

// With fewer than four atoms r is left untouched and the result is false, so a setter can ignore
// the message. Atoms after the fourth are not read.
bool patcherview_rect_fromatoms(kro_int ac, const t_atom *av, t_rect *r)
{
    if (ac < 4 || !av)
        return false;
    *r = {atom_getfloat(&av[0]), atom_getfloat(&av[1]), atom_getfloat(&av[2]), atom_getfloat(&av[3])};
    return true;
}

// "viewspan": the whole canvas component in canvas coordinates.
static kro_int get_viewspan(t_patcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    // Without a canvas the answer is four zeros and no error.
    t_rect r{0, 0, 0, 0};
    if (PatcherComponent *c = canvas_of(v)) {
        juce::Component *content = c->getPatcherContentComponent();
        // Both corners are converted and the size is their difference, which puts it in canvas
        // units and not in component pixels.
        const auto a = c->componentPositionToCanvas(content, 0, 0);
        const auto b = c->componentPositionToCanvas(content, content->getWidth(), content->getHeight());
        r = {a.x, a.y, b.x - a.x, b.y - a.y};
    }
    return patcherview_rect_toatoms(r, ac, av);
}

//==============================================================================
// Title and the attributes taken from the owner or the patcher.

// The owner's attribute, read without error; false without an owner.
static bool owner_attr(t_patcherview *v, t_symbol *name, kro_int *ac, t_atom **av)
{
    // Looking the attribute up first keeps an owner that lacks it from being asked for its value.
    // A failing read also counts as no answer, and the caller goes on to its fallback.
    return v->owner && object_attr_get(v->owner, name) && object_attr_getvalueof(v->owner, name, ac, av) == 0;
}

static kro_int put_sym(t_symbol *s, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    // A null symbol becomes the empty symbol, so the atom never carries a null pointer.
    atom_setsym(*av, s ? s : SYM(empty));
    *ac = 1;
    return 0;
}

// The title shown when the owner has none: the view's own title, else the patcher's window title,
// in brackets when the patcher sits in a box and its allowmod is clear.
static t_symbol *computed_title(t_patcherview *v)
{
    if (v->title)
        return v->title;
    if (!v->patcher)
        return SYM(empty);
    kro_int flag = 0;
    t_symbol *t = jpatcher_get_windowtitle(v->patcher, &flag);
    const bool bracketed = v->patcher->box && !v->patcher->allowmod;
    // Decides what an untitled patcher shows. A locked view outside presentation gives the empty
    // title; an unlocked or presenting one goes on and gets "sub patch".
    if (!bracketed && v->locked && !v->presentation)
        return t ? t : SYM(empty);
    const char *text = t && *t->s_name ? t->s_name : "sub patch";
    // A bracketed patcher titled "osc" gives "[osc]". Text that does not fit is cut to 511 bytes.
    char out[512];
    std::snprintf(out, sizeof out, bracketed ? "[%s]" : "%s", text);
    return gensym(out);
}

static kro_int get_title(t_patcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    if (owner_attr(v, SYM(title), ac, av))
        return 0;
    return put_sym(computed_title(v), ac, av);
}

// Answers 1 when the owner has a title attribute or the view has its own title. Otherwise
// jpatcher_get_windowtitle is called for the flag it fills in, and the title it returns is
// ignored.
static kro_int get_titleoverride(t_patcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    kro_int flag = 0;
    if ((v->owner && object_attr_get(v->owner, SYM(title))) || v->title)
        flag = 1;
    else if (v->patcher)
        jpatcher_get_windowtitle(v->patcher, &flag);
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    atom_setlong(*av, flag ? 1 : 0);
    *ac = 1;
    return 0;
}

// "dirty", "name", "filepath", "savefilepath", "filename", "bgcolor": the
// owner's when it answers (not for "bgcolor"), else the patcher's.
static kro_int get_passed(t_patcherview *v, t_object *attr, kro_int *ac, t_atom **av)
{
    // One getter serves several attributes, so the name to pass on is read from the attribute
    // object that was asked.
    auto *name = static_cast<t_symbol *>(object_method(attr, SYM(getname)));
    if (name != SYM(bgcolor) && owner_attr(v, name, ac, av))
        return 0;
    if (!v->patcher)
        return KRO_ERR_GENERIC;
    return object_attr_getvalueof(v->patcher, name, ac, av);
}

// Mirrors get_passed: an owner whose setter fails does not end the matter, and the value goes to
// the patcher. Only "dirty" and "bgcolor" are registered with this setter.
static kro_int set_passed(t_patcherview *v, t_object *attr, kro_int ac, t_atom *av)
{
    auto *name = static_cast<t_symbol *>(object_method(attr, SYM(getname)));
    if (name != SYM(bgcolor) && v->owner && object_attr_get(v->owner, name) &&
        object_attr_setvalueof(v->owner, name, ac, av) == 0)
        return 0;
    if (!v->patcher)
        return KRO_ERR_GENERIC;
    return object_attr_setvalueof(v->patcher, name, ac, av);
}

// "selectedboxes" / "fonttarget" with an owner: the owner's, whatever it says.
static kro_int get_editbox(t_patcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    PatcherComponent *c = canvas_of(v);
    BoxComponent *b = c ? c->getCurrentEditBox() : nullptr;
    // No box being edited is a normal state: the count is 0 and there is no error.
    if (!b) {
        *ac = 0;
        return 0;
    }
    char alloc = 0;
    if (kro_int err = atom_alloc(ac, av, &alloc))
        return err;
    atom_setobj(*av, b->getBox());
    *ac = 1;
    return 0;
}

static kro_int get_fonttarget(t_patcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    // The owner's result is final, its error code included; the canvas selection is not tried
    // after it.
    if (v->owner)
        return object_attr_getvalueof(v->owner, gensym("fonttarget"), ac, av);
    PatcherComponent *c = canvas_of(v);
    *ac = 0;
    *av = nullptr;
    if (c)
        c->getSelectedBoxes(ac, av, 0, 0);
    // With nothing selected, the patcher itself becomes the single target.
    if (*ac == 0 && v->patcher) {
        // The canvas may have handed back an array with a count of 0, so it is released before the
        // pointer is replaced.
        sysmem_freeptr(*av);
        *av = static_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!*av)
            return KRO_ERR_GENERIC;
        atom_setobj(*av, v->patcher);
        *ac = 1;
    }
    return 0;
}

// The title is worked out each time it is read, so there is nothing to store here; the
// notification tells listeners to read it again.
void patcherview_updatetitle(t_patcherview *v)
{
    if (!v)
        return;
    if (t_object *attr = object_attr_get(v, SYM(title)))
        object_notify(v, SYM(attr_modified), attr);
}

// Adds the attributes from a table. The rows without a setter carry the flags 0x202 and the rows
// with one carry 0, so a new row should keep the two in step.
void patcherview_addownerattributes(t_class *c)
{
    struct Row {
        const char *name, *type;
        kro_int flags;
        method get, set;
        // Marks a value of four numbers, made as an array attribute. "bgcolor" has it too, for its
        // four components, although it is no rect.
        bool rect;
    };
    const Row rows[] = {
        {"rect", "float64", 0, as_method(patcherview_rect_getter<patcherview_getrect>),
         as_method(patcherview_rect_setter<patcherview_setrect>), true},
        {"windowrect", "float64", 0, as_method(patcherview_rect_getter<patcherview_getwindowrect>),
         as_method(patcherview_rect_setter<patcherview_setwindowrect>), true},
        {"viewspan", "float64", 0x202, as_method(get_viewspan), nullptr, true},
        {"fonttarget", "atom", 0x202, as_method(get_fonttarget), nullptr, false},
        {"editbox", "object", 0x202, as_method(get_editbox), nullptr, false},
        {"dirty", "char", 0, as_method(get_passed), as_method(set_passed), false},
        {"titleoverride", "char", 0x202, as_method(get_titleoverride), nullptr, false},
        {"name", "symbol", 0x202, as_method(get_passed), nullptr, false},
        {"filepath", "symbol", 0x202, as_method(get_passed), nullptr, false},
        {"savefilepath", "symbol", 0x202, as_method(get_passed), nullptr, false},
        {"filename", "symbol", 0x202, as_method(get_passed), nullptr, false},
        {"bgcolor", "float64", 0, as_method(get_passed), as_method(set_passed), true},
    };
    // The getters work the values out or fetch them elsewhere, so the offsets passed are 0. A row
    // whose attribute cannot be made is skipped and the rest are still added.
    for (const Row &r : rows) {
        t_object *attr = r.rect ? attr_offset_array_new(r.name, gensym(r.type), 4, r.flags, r.get, r.set, 0, 0)
                                : attribute_new(r.name, gensym(r.type), r.flags, r.get, r.set);
        if (attr)
            class_addattr(c, attr);
    }
    // Added apart from the table because it has storage: the offset names the view's title field,
    // which computed_title looks at first.
    if (t_object *attr = attr_offset_new("title", SYM(symbol), 0, as_method(get_title), nullptr,
                                         static_cast<kro_int>(offsetof(t_patcherview, title))))
        class_addattr(c, attr);
}

//==============================================================================
// What the window object asks while closing and saving.

static kro_int patcherview_refcountoverride(t_patcherview *v)
{
    return v && v->patcher && v->patcher->allowmod ? 1 : 0;
}

static void patcherview_hidewindow(t_patcherview *v)
{
    // A view already hidden is left alone, so the patcher's stored rect is not written a second
    // time.
    if (!v->visible)
        return;
    kro_int ac = 0;
    t_atom *av = nullptr;
    // Reading through the "rect" attribute applies the owner and toolbar rules of
    // patcherview_getrect, so "defrect" receives the canvas area. It is stored before "invis" goes
    // out, while the window is still showing.
    if (object_attr_getvalueof(v, SYM(rect), &ac, &av) == 0 && ac >= 4 && v->patcher)
        object_attr_setvalueof(v->patcher, SYM(defrect), 4, av);
    sysmem_freeptr(av);
    object_method(v, SYM(invis));
}

// While the patcher has other views, closing this one is not refused; only for the last one is the
// patcher asked.
static kro_int patcherview_forbidclose(t_patcherview *v)
{
    if (!v->patcher || linklist_getsize(v->patcher->views) > 1)
        return 0;
    return jpatcher_forbidclose(v->patcher);
}

// With two or more window views the answer 3 goes out both as the return value and through result.
// In the other case it returns 0 and leaves result unwritten.
static kro_int patcherview_okclose(t_patcherview *v, char *, int16_t *result)
{
    if (v->patcher && jpatcher_getnumwindowviews(v->patcher) >= 2) {
        if (result)
            *result = 3;
        return 3;
    }
    return 0;
}

// The owner's answer to a file-kind question, called with the view first.
template <typename... Args>
static bool owner_answers(t_patcherview *v, const char *name, kro_int *out, Args... args)
{
    // The return value says whether the owner has the method, and its answer travels in out. That
    // way an owner's answer of 0 is not mistaken for no answer.
    method m = owner_method(v, gensym(name));
    if (!m)
        return false;
    *out = kro_int(fn_cast<kro_word (*)(t_patcherview *, Args...)>(m)(v, args...));
    return true;
}

// Without an owner's answer there is one type in the list. The array is allocated here and the
// view keeps no pointer to it, so it passes to the caller.
static kro_int patcherview_gettypelist(t_patcherview *v, int16_t *count, t_fourcc **types)
{
    kro_int r = 0;
    if (owner_answers(v, "gettypelist", &r, count, types))
        return r;
    if (!v || !count || !types)
        return -1;
    *types = static_cast<t_fourcc *>(sysmem_newptr(sizeof(t_fourcc)));
    if (!*types)
        return -1;
    **types = KRO_FOURCC('J', 'S', 'O', 'N');
    *count = 1;
    return 0;
}

// The default must be a type that patcherview_gettypelist offers, so the two are to be changed
// together.
static kro_int patcherview_getdeftype(t_patcherview *v, kro_int *type)
{
    kro_int r = 0;
    if (owner_answers(v, "getdeftype", &r, type))
        return r;
    if (type)
        *type = KRO_FOURCC('J', 'S', 'O', 'N');
    return 0;
}

static kro_int patcherview_getdefext(t_patcherview *v, char *ext)
{
    kro_int r = 0;
    if (owner_answers(v, "getdefext", &r, ext))
        return r;
    if (!ext)
        return -1;
    // The caller's buffer needs room for nine bytes, the length of ".krohelp" with its terminator.
    std::strcpy(ext, ".kropat");
    t_jpatcher *p = v->patcher;
    // An old-format patcher is judged by its legacy file name when it has one, otherwise by its
    // current one.
    t_symbol *file = p ? (p->oldformat && p->legacyfilename ? p->legacyfilename : p->filename) : nullptr;
    // Only an old-format patcher whose suffix is ".help" changes the extension: "adder.help" is
    // offered as ".krohelp", while other patchers keep ".kropat".
    if (p && p->oldformat && file && file != SYM(empty)) {
        char suffix[FILEFORMAT_SUFFIX_MAX] = {};
        fileformat_suffix(file->s_name, suffix);
        if (std::strcmp(suffix, ".help") == 0)
            std::strcpy(ext, ".krohelp");
    }
    return 0;
}

// "saveto" (name, path id, flag) from the window's Save: an owner that keeps
// its own contents (the console) writes them; a view has nothing of its own
// to write here and says so with -1.
static kro_int patcherview_saveto(t_patcherview *v, const char *name, kro_int path, kro_int fromsave)
{
    // This call passes the owner as its first argument, unlike the questions sent through
    // owner_answers, which pass the view. A method found here also proves that v and its owner are
    // not null.
    method m = owner_method(v, gensym("saveto"));
    if (!m)
        return -1;
    using t_saveto = kro_word (*)(t_object *, const char *, kro_word, kro_word);
    return kro_int(fn_cast<t_saveto>(m)(v->owner, name, path, fromsave));
}

//==============================================================================
// Window operations forwarded to the window object.

static void patcherview_savewindow(t_patcherview *v, void *a, void *b)
{
    if (v->wind)
        object_method(v->wind, gensym("savewindow"), a, b);
}

// "window" (object, count, atoms): while a visible window is rebuilt ("exec")
// the patcher hears no "closebang" and "active" objects no activation.
static void patcherview_window(t_patcherview *v, t_object *x, kro_int argc, t_atom *argv)
{
    // Counted before the checks, so a message without atoms or without a window object still
    // raises the count.
    v->windowcount++;
    if (argc <= 0 || !argv)
        return;
    // The last atom is remembered as the latest command, while the test for "exec" below looks at
    // the first.
    v->lastwindow = atom_getsym(&argv[argc - 1]);
    if (!v->wind)
        return;
    // The old value is put back afterwards instead of 0, so a caller that had already set
    // noclosebang keeps it.
    const char kept = v->noclosebang;
    if (v->visible && atom_getsym(&argv[0]) == gensym("exec")) {
        // Set only while the window is visible. This method does not clear it again, in contrast
        // to noclosebang.
        v->ignoreactivate = 1;
        v->noclosebang = 1;
    }
    object_method(v->wind, gensym("window"), x, argc, argv);
    v->noclosebang = kept;
}

static void patcherview_fullscreen(t_patcherview *v, t_object *x, kro_int flag)
{
    if (v->wind)
        object_method(v->wind, gensym("fullscreen"), x, flag);
}

static void patcherview_topmost(t_patcherview *v, t_object *x, kro_int flag)
{
    if (v->wind)
        object_method(v->wind, gensym("topmost"), x, flag);
}

static void patcherview_moveifoffdisplay(t_patcherview *v)
{
    if (v->wind)
        object_method(v->wind, gensym("moveifoffdisplay"));
}

static void *patcherview_getsyswind(t_patcherview *v)
{
    return v && v->wind ? object_method(v->wind, gensym("getsyswind")) : nullptr;
}

static void patcherview_getwind(t_patcherview *v, t_object **out)
{
    // out is written in both cases, with null standing for no window.
    if (out)
        *out = v->wind ? static_cast<t_object *>(object_method(v->wind, gensym("getwind"))) : nullptr;
}

// "wclose": the window runs its close protocol (which may free this view).
static void patcherview_wclose(t_patcherview *v)
{
    // As the view may be gone when this returns, nothing may touch v after the call.
    if (v->wind)
        object_method(v->wind, SYM(close));
}

static kro_int patcherview_extension(t_patcherview *v, const char *text, kro_int n)
{
    // object_method returns a pointer-sized value, so it is converted to kro_word first and then
    // to the integer type.
    return v->patcher ? kro_int(kro_word(object_method(v->patcher, gensym("extension"), text, n))) : 0;
}

static kro_int patcherview_ownerdrawsresizer(t_patcherview *v)
{
    method m = owner_method(v, gensym("drawsresizer"));
    return m ? kro_int(kro_word(object_method(v->owner, gensym("drawsresizer")))) : 0;
}

static void patcherview_updatelookandfeel(t_patcherview *v)
{
    if (owner_method(v, gensym("updatelookandfeel")))
        object_method(v->owner, gensym("updatelookandfeel"));
}

static kro_int patcherview_notify(t_patcherview *v, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // Only attribute changes sent by the view's own window matter here, and data is then the
    // attribute object whose name is asked for.
    if (sender != v->wind || msg != SYM(attr_modified) || !data)
        return 0;
    auto *name = static_cast<t_symbol *>(object_method(data, SYM(getname)));
    // Keeps the frame's resize corner in step with the window's grow setting, reading the new
    // value from the window because the message carries only the attribute.
    if (name == gensym("hasgrow"))
        if (PatcherFrameComponent *f = frame_of(v))
            f->setResizableCornerComponentVisible(object_attr_getlong(v->wind, gensym("hasgrow")) != 0);
    return 0;
}

static void patcherview_recreate_vis(t_patcherview *v) { patcherview_tellboxes(v, SYM(recreate_vis)); }
static void patcherview_recreate_invis(t_patcherview *v) { patcherview_tellboxes(v, SYM(recreate_invis)); }

static kro_int patcherview_popupmenu(t_patcherview *v, t_object *menu, kro_int x, kro_int y)
{
    return v->wind ? jmenu_popup(menu, v->wind, x, y, nullptr) : 0;
}

// Lists the patchers this view shows: a caller counting up from 0 gets the one patcher and then
// null.
static t_object *patcherview_subpatcher(t_patcherview *v, kro_int index, void *)
{
    return index == 0 && v->patcher ? &v->patcher->p_ob : nullptr;
}

void patcherview_atbclick(t_patcherview *v, kro_int x, kro_int)
{
    // A patcher without a parent has no chain to offer, so a click on its title bar opens no menu.
    if (!v || !v->patcher || !jpatcher_get_parentpatcher(&v->patcher->p_ob))
        return;
    // Each parent goes in at the front, so the outermost patcher comes first and this view's
    // patcher last.
    std::vector<t_object *> chain;
    for (t_object *p = &v->patcher->p_ob; p; p = jpatcher_get_parentpatcher(p))
        chain.insert(chain.begin(), p);
    std::vector<std::string> items;
    for (t_object *p : chain) {
        t_symbol *name = jpatcher_get_name(p);
        kro_int flag = 0;
        if (!name || name == SYM(empty) || !*name->s_name)
            name = jpatcher_get_windowtitle(reinterpret_cast<t_jpatcher *>(p), &flag);
        // A patcher without name or title still adds an item, if an empty one. Items and chain
        // must stay the same length, because the menu's answer is used as an index into the chain.
        char text[512];
        std::snprintf(text, sizeof text, "%s", name ? name->s_name : "");
        debracket(text);
        items.push_back(text);
    }
    t_rect r{0, 0, 0, 0};
    patcherview_getrect(v, &r);
    // The top comes before the left here. The left is 15 short of the click: x of 100 in a view at
    // 300 gives 385. Both are cut to signed 16-bit values.
    const kro_int chosen = editorplatform_parentsmenu(items, kro_int(int16_t(r.y)), kro_int(int16_t(x + r.x - 15)));
    // The answer counts from 1, and 0 or less means nothing was chosen.
    if (chosen <= 0 || chosen > kro_int(chain.size()))
        return;
    // The last item is this view's own patcher and is handled apart. In a chain of three, 3 opens
    // the original and 1 shows chain[0], the outermost.
    if (chosen == kro_int(chain.size()))
        jpatcher_openoriginal(v->patcher);
    else
        object_method(chain[size_t(chosen - 1)], SYM(vis));
}

// Registers the handlers by name. They take plain C arguments and as_method drops their types, so
// a changed signature must be matched at each place that sends the message.
void patcherview_addwindowservices(t_class *c)
{
    struct Row {
        const char *name;
        method fn;
    };
    const Row rows[] = {
        {"gettypelist", as_method(patcherview_gettypelist)},
        {"getdefext", as_method(patcherview_getdefext)},
        {"getdeftype", as_method(patcherview_getdeftype)},
        {"saveto", as_method(patcherview_saveto)},
        {"notify", as_method(patcherview_notify)},
        {"refcountoverride", as_method(patcherview_refcountoverride)},
        {"okclose", as_method(patcherview_okclose)},
        {"forbidclose", as_method(patcherview_forbidclose)},
        {"hidewindow", as_method(patcherview_hidewindow)},
        {"moveifoffdisplay", as_method(patcherview_moveifoffdisplay)},
        {"popupmenu", as_method(patcherview_popupmenu)},
        {"subpatcher", as_method(patcherview_subpatcher)},
        {"savewindow", as_method(patcherview_savewindow)},
        {"window", as_method(patcherview_window)},
        {"fullscreen", as_method(patcherview_fullscreen)},
        {"topmost", as_method(patcherview_topmost)},
        {"extension", as_method(patcherview_extension)},
        {"getwind", as_method(patcherview_getwind)},
        {"ownerdrawsresizer", as_method(patcherview_ownerdrawsresizer)},
        {"getsyswind", as_method(patcherview_getsyswind)},
        {"recreate_vis", as_method(patcherview_recreate_vis)},
        {"recreate_invis", as_method(patcherview_recreate_invis)},
        {"atbclick", as_method(patcherview_atbclick)},
        {"updatelookandfeel", as_method(patcherview_updatelookandfeel)},
        {"wclose", as_method(patcherview_wclose)},
    };
    for (const Row &r : rows)
        class_addmethod(c, r.fn, r.name, A_CANT, 0);
}

//==============================================================================
// Placement.

void patcherview_newview(t_patcherview *v)
{
    // Opens another view of the same patcher beside this one, at the same height and size.
    if (!v || !v->patcher)
        return;
    t_object *view = jpatcher_makeview(v->patcher);
    if (!view)
        return;
    t_rect r{0, 0, 0, 0}, m{0, 0, 0, 0};
    patcherview_getrect(v, &r);
    jmonitor_getdisplayrect_forpoint(0, t_pt{r.x, r.y}, &m);
    double x;
    // The side with more room wins, and a tie goes left. On a display from 0 to 1920, a view at
    // 200 that is 600 wide has 200 free on the left and 1120 on the right, so the new one starts
    // at 810.
    if (r.x - m.x < (m.x + m.width) - (r.x + r.width)) {
        x = r.x + r.width + 10;
        // Too wide for the gap, it is pulled back to end 10 short of the edge and may overlap: a
        // view at 300 that is 1000 wide would start at 1310 and is moved to 910.
        if (x + r.width > m.x + m.width)
            x = m.x + m.width - r.width - 10;
    } else {
        x = r.x - (r.width + 10);
        if (x < m.x)
            x = m.x + 10;
    }
    const t_rect placed{x, r.y, r.width, r.height};
    // Placed before "vis" is sent, so the window does not first appear elsewhere and then jump.
    patcherview_setrect(reinterpret_cast<t_patcherview *>(view), &placed);
    object_method(view, gensym("vis"));
}

// An exact comparison: a view moved by the smallest amount no longer counts as being at the other
// rect.
static bool same_rect(const t_rect &a, const t_rect &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// A stored rect without a positive size counts as undefined. r may have been written even when the
// result is false, so callers must go by the result.
static bool openrect_of(t_patcherview *v, t_rect *r)
{
    double d[4] = {0, 0, 0, 0};
    if (!v || !v->patcher || object_attr_getdouble_array(&v->patcher->p_ob, gensym("openrect"), 4, d) < 4)
        return false;
    *r = {d[0], d[1], d[2], d[3]};
    return r->width > 0 && r->height > 0;
}

// Reports whether the view sits at the patcher's "openrect" (atinitial) and whether
// patcherview_initialposition has somewhere to move it (candefine). Without a usable "openrect"
// both are 0. Either output may be null.
void patcherview_initialposition_info(t_patcherview *v, kro_int *candefine, kro_int *atinitial)
{
    kro_int can = 0, at = 0;
    t_rect open{0, 0, 0, 0};
    if (openrect_of(v, &open)) {
        t_rect r{0, 0, 0, 0};
        patcherview_getrect(v, &r);
        if (!same_rect(r, open)) {
            can = 1;
        } else {
            at = 1;
            // Already at the open rect, the only move left is back to the rect saved earlier, if
            // there is one and it differs.
            const t_rect &back = v->restorerect;
            can = back.width > 0 && back.height > 0 && !same_rect(back, r) ? 1 : 0;
        }
    }
    if (candefine)
        *candefine = can;
    if (atinitial)
        *atinitial = at;
}

// Switches between two places. From rect A, with "openrect" B, the first call saves A and moves to
// B; the next finds the view at B and returns it to A.
void patcherview_initialposition(t_patcherview *v)
{
    if (!v)
        return;
    kro_int can = 0, at = 0;
    patcherview_initialposition_info(v, &can, &at);
    if (at && v->restorerect.width > 0 && v->restorerect.height > 0) {
        const t_rect back = v->restorerect;
        patcherview_setrect(v, &back);
    } else if (can) {
        t_rect open{0, 0, 0, 0};
        openrect_of(v, &open);
        // Must be saved before the move, since afterwards the view would report the open rect
        // itself.
        patcherview_getrect(v, &v->restorerect);
        patcherview_setrect(v, &open);
    }
    if (v->wind)
        object_method(v->wind, gensym("moveifoffdisplay"));
}

// Stores the present canvas rect as the patcher's "openrect". It is the same rect
// patcherview_initialposition_info compares with, toolbar excluded.
void patcherview_defineinitialposition(t_patcherview *v)
{
    if (!v || !v->patcher)
        return;
    kro_int ac = 0;
    t_atom *av = nullptr;
    if (object_attr_getvalueof(&v->v_ob, gensym("rect"), &ac, &av) == 0 && ac >= 4) {
        if (auto *c = reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(&v->patcher->p_ob))) {
            // The change goes through the controller inside a named transaction, not straight to
            // the patcher as patcherview_hidewindow does with "defrect".
            jpatchercontroller_begintransaction_command(c, gensym("defineinitialposition"));
            jpatchercontroller_setpatcherattr(c, gensym("openrect"), 4, av);
            jpatchercontroller_endtransaction(c);
        }
    }
    // The atoms are needed until the transaction has ended, and they are released on the paths
    // that set nothing too.
    sysmem_freeptr(av);
}
