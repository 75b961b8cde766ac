// patcherviewforward.cpp - the view's editing commands that only forward to
// the canvas's operation of the same word (patcherview_bringtofront ->
// menu_bringtofront, ...), with their arguments where they take any.
// Each does nothing without a canvas. Main thread only.
#include "editor/patchercomponent.h"
#include "editor/patcherviewcommands.h"
#include "kro/atom.h"
#include "kro/commonsyms.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "shell/jmenu.h"
#include "editor/patcherview_internal.h"

PatcherComponent *patcherview_canvas(t_patcherview *v);  // patcherview.cpp: made on first need

#define PV_DEFINE_FORWARD(word)                                 \
    kro_int patcherview_##word(t_patcherview *v)                \
    {                                                           \
        if (PatcherComponent *c = canvas_of(v))                 \
            c->menu_##word();                                   \
        return 0;                                               \
    }
PV_FORWARDS(PV_DEFINE_FORWARD)
#undef PV_DEFINE_FORWARD

kro_int patcherview_dialog(t_patcherview *v, t_symbol *selector)
{
    if (PatcherComponent *c = canvas_of(v))
        c->menu_dialog(selector == gensym("wobjectname"));
    return 0;
}

kro_int patcherview_font(t_patcherview *v, double size, kro_int face)
{
    if (PatcherComponent *c = canvas_of(v))
        c->menu_font(size, face);
    return 0;
}

kro_int patcherview_wcolor(t_patcherview *v, kro_int index)
{
    if (PatcherComponent *c = canvas_of(v))
        c->menu_wcolor(index);
    return 0;
}

kro_int patcherview_prototype(t_patcherview *v, t_symbol *, kro_int argc, t_atom *argv)
{
    if (PatcherComponent *c = canvas_of(v); c && argc > 0 && argv)
        c->menu_prototype(atom_getsym(argv));
    return 0;
}

kro_int patcherview_listboxcontext(t_patcherview *v, t_object *menu, t_symbol *command)
{
    if (PatcherComponent *c = canvas_of(v))
        c->listboxcontext(menu, command);
    return 0;
}

static kro_int wiretap(t_patcherview *v, kro_int kind)
{
    if (PatcherComponent *c = canvas_of(v))
        c->menu_addwiretap(kind);
    return 0;
}

kro_int patcherview_addwiretap(t_patcherview *v) { return wiretap(v, 1); }
kro_int patcherview_addbreakpoint(t_patcherview *v) { return wiretap(v, 2); }

kro_int patcherview_removewiretap(t_patcherview *v)
{
    if (PatcherComponent *c = canvas_of(v))
        c->menu_removewiretap();
    return 0;
}

kro_int patcherview_disablewiretap(t_patcherview *v)
{
    if (PatcherComponent *c = canvas_of(v))
        c->menu_disablewiretap();
    return 0;
}

// The second atom is an item of the clippings menu, whose files the object
// bound to "__clippings_hashtab__" keeps.
kro_int patcherview_pastefrom(t_patcherview *v, t_symbol *, kro_int argc, t_atom *argv)
{
    PatcherComponent *c = canvas_of(v);
    t_object *table = gensym("__clippings_hashtab__")->s_thing;
    if (!c || !table || argc < 2 || !argv)
        return 0;
    t_fourcc type = 0;
    char name[KRO_PATH_MAX] = {};
    int16_t path = 0;
    kro_word extra = 0;
    if (jmenu_enumerate_getfile(table, atom_getlong(&argv[1]), &type, name, &path, &extra) == 0 && name[0])
        c->menu_pastefrom(gensym(name));
    return 0;
}
