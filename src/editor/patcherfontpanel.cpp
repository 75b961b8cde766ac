// patcherfontpanel.cpp - the patcher view's font panel commands
// (editor/patcherfontpanel.h).
#include "editor/patcherfontpanel.h"

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "kro/atom.h"
#include "kro/fontpanel.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"

PatcherComponent *patcherview_canvas(t_patcherview *v);  // patcherview.cpp: made on first need

static PatcherComponent *canvas_of(t_patcherview *v) { return patcherview_canvas(v); }

kro_int patcherview_showfontpanel(t_patcherview *v)
{
    PatcherComponent *c = canvas_of(v);
    t_fontpanel *panel = c ? fontpanel_getinstance() : nullptr;
    if (!panel)
        return 0;
    kro_int count = 0;
    t_atom *boxes = nullptr;
    c->getSelectedBoxes(&count, &boxes, 0, 0);
    t_atom one;
    if (count < 1) {
        BoxComponent *edited = c->getCurrentEditBox();
        atom_setobj(&one, edited ? edited->getBox() : c->getPatcher());
    }
    t_atom *targets = count > 0 ? boxes : &one;
    object_method(&panel->ob, gensym("set"), kro_word(count > 0 ? count : 1), targets, c->getPatcherView());
    object_method(&panel->ob, gensym("show"));
    if (boxes)
        sysmem_freeptr(boxes);
    return 0;
}

kro_int patcherview_hidefontpanel(t_patcherview *v)
{
    if (canvas_of(v))
        if (t_fontpanel *panel = fontpanel_getinstance())
            object_method(&panel->ob, gensym("hide"));
    return 0;
}
