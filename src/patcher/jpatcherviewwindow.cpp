// jpatcherviewwindow.cpp - the window of a stand-in patcher view: until the
// editor's view exists, a shown stand-in owns a window object ("jwind") and
// answers what the window asks of its owner: its rectangle (the patcher's
// "defrect"), title, background colour, "dirty", names, an empty content
// component, and "close", which closes the view as closing its window would.
//
// The window object and the component live in a record beside the view,
// made when the view is first shown and freed with the view. Main thread.
#include "kro/jpatcherview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>

#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/atomtext.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jgraphics.h"
#include "kernel/kroglobals.h"
#include "kro/jpatcher_accessors.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"

using kro_native::as_method;

#define SYM(name) (_common_symbols->s_##name)

namespace {

// What a shown stand-in keeps for its window.
struct ViewWindow {
    t_object *wind = nullptr;                   // the window object; owned, freed with the view
    std::unique_ptr<juce::Component> content;   // shown in the window; owned
};

std::unordered_map<t_jpatcherview *, ViewWindow> s_windows;  // by view; main thread

t_object *patcher_of(t_jpatcherview *v) { return v->patcher ? &v->patcher->p_ob : nullptr; }

// The getter convention: room for n atoms.
bool room(kro_int n, kro_int *ac, t_atom **av)
{
    char alloc = 0;
    return atom_alloc_array(n, ac, av, &alloc) == 0 && *ac >= n;
}

kro_int rect_get(t_jpatcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    t_rect r = {0, 0, 0, 0};
    if (!patcher_of(v) || jpatcher_get_defrect(patcher_of(v), &r) != 0 || !room(4, ac, av))
        return -1;
    atom_setfloat(*av, r.x);
    atom_setfloat(*av + 1, r.y);
    atom_setfloat(*av + 2, r.width);
    atom_setfloat(*av + 3, r.height);
    *ac = 4;
    return 0;
}

// A new rectangle moves the window (the patcher's "defrect" follows it).
kro_int rect_set(t_jpatcherview *v, t_object *, kro_int ac, t_atom *av)
{
    if (ac < 4 || !av)
        return -1;
    t_rect r = {atom_getfloat(av), atom_getfloat(av + 1), atom_getfloat(av + 2), atom_getfloat(av + 3)};
    if (t_object *p = patcher_of(v))
        object_attr_setvalueof(p, gensym("defrect"), 4, av);
    auto it = s_windows.find(v);
    if (it != s_windows.end() && it->second.wind)
        object_method(it->second.wind, gensym("setrect"), &r);
    return 0;
}

// The title: the patcher's "title", else its file name, else its name.
kro_int title_get(t_jpatcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    t_object *p = patcher_of(v);
    if (!p || !room(1, ac, av))
        return -1;
    t_symbol *title = nullptr;
    for (t_symbol *attr : {SYM(title), SYM(filename), SYM(name)}) {
        t_symbol *s = object_attr_getsym(p, attr);
        if (s && s != SYM(empty) && *s->s_name) {
            title = s;
            break;
        }
    }
    atom_setsym(*av, title ? title : SYM(empty));
    *ac = 1;
    return 0;
}

// "bgcolor", "dirty", "name", "filename", "filepath": the patcher's own.
kro_int from_patcher_get(t_jpatcherview *v, t_object *attr, kro_int *ac, t_atom **av)
{
    t_object *p = patcher_of(v);
    if (!p)
        return -1;
    auto *name = static_cast<t_symbol *>(object_method(attr, SYM(getname)));
    return object_attr_getvalueof(p, name, ac, av);
}

kro_int patcher_get(t_jpatcherview *v, t_object *, kro_int *ac, t_atom **av)
{
    if (!room(1, ac, av))
        return -4;
    atom_setobj(*av, patcher_of(v));
    *ac = 1;
    return 0;
}

kro_int ignore_set(t_jpatcherview *, t_object *, kro_int, t_atom *) { return 0; }

void getcomponent(t_jpatcherview *v, juce::Component **out)
{
    if (!out)
        return;
    auto &record = s_windows[v];
    if (!record.content) {
        record.content = std::make_unique<juce::Component>();
        record.content->setOpaque(false);
    }
    *out = record.content.get();
}

// The window's close: the patcher hears "closebang", the view goes (and its
// window with it), and a patcher in no box goes with its last view.
void close_view(t_jpatcherview *v)
{
    t_jpatcher *p = v->patcher;
    if (p)
        object_method(p, SYM(closebang));
    object_free(v);
    if (p && !p->box && linklist_getsize(p->views) == 0)
        object_free(p);
}

struct AttrRow {
    const char *name;
    const char *type;
    method get;
    method set;
};

const AttrRow kAttrs[] = {
    {"windowrect", "float64", as_method(rect_get), as_method(rect_set)},
    {"rect", "float64", as_method(rect_get), as_method(rect_set)},
    {"title", "symbol", as_method(title_get), as_method(ignore_set)},
    {"bgcolor", "float64", as_method(from_patcher_get), as_method(ignore_set)},
    {"dirty", "char", as_method(from_patcher_get), as_method(ignore_set)},
    {"name", "symbol", as_method(from_patcher_get), as_method(ignore_set)},
    {"filename", "symbol", as_method(from_patcher_get), as_method(ignore_set)},
    {"filepath", "symbol", as_method(from_patcher_get), as_method(ignore_set)},
    {"patcher", "object", as_method(patcher_get), as_method(ignore_set)},
};

}  // namespace

void patcherview_addwindowmessages(t_class *c)
{
    for (const AttrRow &a : kAttrs)
        if (t_object *attr = attribute_new(a.name, gensym(a.type), 0, a.get, a.set))
            class_addattr(c, attr);
    class_addmethod(c, as_method(getcomponent), "getcomponent", A_CANT, 0);
    class_addmethod(c, as_method(close_view), "close", A_CANT, 0);
}

void patcherview_showwindow(t_jpatcherview *v)
{
    // A "front" deferred from patcher code can come due after the quit
    // sequence has closed every window: the run is ending, so no new window
    // (nothing would close it before the toolkit goes).
    if (g_kro_quit.load())
        return;
    auto &record = s_windows[v];
    if (!record.wind) {
        t_atom a;
        atom_setobj(&a, v);
        record.wind = static_cast<t_object *>(object_new_typed(SYM(nobox), SYM(jwind), 1, &a));
    }
    if (record.wind)
        object_method(record.wind, SYM(vis));
}

void patcherview_forwardwindow(t_jpatcherview *v, t_symbol *s, kro_int argc, t_atom *argv)
{
    auto it = s_windows.find(v);
    if (it != s_windows.end() && it->second.wind)
        object_method(it->second.wind, gensym("window"), s, argc, argv);
}

void patcherview_freewindow(t_jpatcherview *v)
{
    auto it = s_windows.find(v);
    if (it == s_windows.end())
        return;
    ViewWindow record = std::move(it->second);
    s_windows.erase(it);
    if (record.wind)
        object_free(record.wind);  // the window goes before the component it shows
}
