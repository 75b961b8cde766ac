// jwindattr.cpp - the window object's attributes: those of its owner, read
// and written through it, and those of its toolkit window (which fail with
// -1 without one). Main thread.
#include "shell/jwind_internal.h"

#include <cstdio>
#include <vector>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objmethod.h"
#include "kro/outlet.h"
#include "kro/symbol.h"
#include "shell/toplevelwindow.h"

using kro_native::as_method;

// The name is pasted onto s_, so SYM(getname) reads _common_symbols->s_getname. It compiles only
// for names that have such a field; others go through gensym, as "bringtofront" does below.
#define SYM(name) (_common_symbols->s_##name)

//==============================================================================
// Attributes

namespace {

// Makes room for n atoms by the getter convention.
bool room(kro_int n, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    // Both the result and the count are tested, because the getters write n atoms without looking
    // again. If rect_get asks for four and *ac comes back as 2, it answers -4 and writes nothing.
    return atom_alloc_array(n, ac, av, &alloc) == 0 && *ac >= n;
}

// Shared ending of the flag getters: makes room for one atom, writes exactly 1 or 0 and sets the
// count. Without room it answers -4.
kro_int get_char(kro_int *ac, t_atom **av, bool value)
{
    if (!room(1, ac, av))
        return -4;
    atom_setlong(*av, value ? 1 : 0);
    *ac = 1;
    return 0;
}

// One function serves several rows of kAttrs. It asks the attribute object for its own name and
// reads the attribute of that name from the owner, so the "title" row answers the owner's "title".
// The owner's result code is passed on; a window without an owner answers -1.
kro_int owner_get(t_jwind *x, t_object *attr, kro_int *ac, t_atom **av)
{
    if (!x->assoc)
        return -1;
    auto *name = static_cast<t_symbol *>(object_method(attr, SYM(getname)));
    return object_attr_getvalueof(x->assoc, name, ac, av);
}

// The counterpart of owner_get: the atoms go to the owner's attribute of the same name as they
// came, and nothing is kept in the window record. Whatever the owner answers is the result.
kro_int owner_set(t_jwind *x, t_object *attr, kro_int ac, t_atom *av)
{
    if (!x->assoc)
        return -1;
    auto *name = static_cast<t_symbol *>(object_method(attr, SYM(getname)));
    return object_attr_setvalueof(x->assoc, name, ac, av);
}

// An empty or null list counts as off, so setting a flag attribute without a value clears it.
bool flag_of(kro_int ac, t_atom *av) { return ac > 0 && av && atom_getlong(av) != 0; }

// Needs a parameter named x and must stand before the first use of x->window, which is null
// without a display. It makes the calling function return -1, and the semicolon comes from the
// place of use.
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
    // The window keeps the opposite flag, a plain border, so the value is turned round here and
    // again in the setter.
    return get_char(ac, av, !x->window->isPlainBorder());
}
kro_int hastitlebar_set(t_jwind *x, t_object *, kro_int ac, t_atom *av)
{
    WINDOW_OR_FAIL;
    x->window->setPlainBorder(!flag_of(ac, av));
    t_object *kro = SYM(kro)->s_thing;
    t_object *active = kro ? object_attr_getobj(kro, SYM(activewindow)) : nullptr;
    // Another active window is brought to the front after the border has changed. Nothing is sent
    // when this window is the active one, or when no object is bound to the kro symbol.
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
// Each button gets its own instance of the pair. Getter and setter take the same two member
// pointers, though each uses only one, so that a row in kAttrs names the same pair twice.
template <void (KroTopLevelWindow::*set)(bool), bool (KroTopLevelWindow::*get)() const>
kro_int button_set(t_jwind *x, t_object *, kro_int ac, t_atom *av)
{
    WINDOW_OR_FAIL;
    (x->window->*set)(flag_of(ac, av));
    // Must follow the setter, so that the re-made window sees the new flag. It runs on every set,
    // even when the value stays the same.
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

// Answers x, y, width and height in that order, the order rect_set expects.
kro_int rect_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av)
{
    WINDOW_OR_FAIL;
    if (!room(4, ac, av))
        return -4;
    const auto b = x->window->getPlacedBounds();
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
    // A short list is refused before anything changes; atoms after the fourth are ignored.
    if (ac < 4 || !av)
        return -1;
    // The fraction is cut towards zero: 10.7 becomes 10 and -10.7 becomes -10. The step through
    // float comes first, so 99.9999999 rounds to 100 and does not end as 99.
    x->window->setPlacedBounds({int(float(atom_getfloat(av))), int(float(atom_getfloat(av + 1))),
                                int(float(atom_getfloat(av + 2))), int(float(atom_getfloat(av + 3)))});
    return 0;
}
kro_int size_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av)
{
    WINDOW_OR_FAIL;
    if (!room(2, ac, av))
        return -4;
    // Read from the window's current width and height, whereas rect_get takes its numbers from
    // getPlacedBounds.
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

// A missing owner is not an error here: the atom holds a null object and the result is 0, unlike
// owner_get, which answers -1.
kro_int assoc_get(t_jwind *x, t_object *, kro_int *ac, t_atom **av)
{
    if (!room(1, ac, av))
        return -4;
    atom_setobj(*av, x->assoc);
    *ac = 1;
    return 0;
}

// At the end of the window list w is null: the null object is still written with a count of 1, but
// the result is -1. Callers can test either one.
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
// The flag lives in the record, so it is stored and 0 is answered even without a toolkit window;
// the menu bar is updated only when there is one.
kro_int hasmenu_set(t_jwind *x, t_object *, kro_int ac, t_atom *av)
{
    x->hasmenu = flag_of(ac, av) ? 1 : 0;
    if (x->window)
        x->window->updateMenuBar();
    return 0;
}
// Answers 1 for every window, whatever hasmenu holds.
kro_int reallyhasmenu_get(t_jwind *, t_object *, kro_int *ac, t_atom **av) { return get_char(ac, av, true); }

struct AttrRow {
    const char *name;
    const char *type;
    kro_int size;  // values
    method get;
    method set;    // null: read-only
};

// Rows using owner_get or owner_set depend on their name: it is also the name looked up on the
// owner, so renaming such a row changes what it reads and writes.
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

void jwind_addattributes(t_class *c)
{
    // Has no getter or setter: the value is reached in the record by its offset. It is the same
    // count that decides whether a close only hides the window, so a write here changes how
    // closing behaves.
    class_addattr(c, attr_offset_new("refcount", SYM(long), 0, nullptr, nullptr, kro_int(offsetof(t_jwind, refcount))));
    for (const AttrRow &a : kAttrs) {
        // A null setter makes the row read-only through both flags, as for "assoc" and "filepath".
        const kro_int flags = a.set ? 0 : (ATTR_FLAG_NOSET | ATTR_FLAG_NOUSERSET);
        // An attribute that could not be made is skipped, and the remaining rows are still added.
        if (t_object *attr = attribute_new(a.name, gensym(a.type), flags, a.get, a.set))
            class_addattr(c, attr);
    }
}

