// patcherfontpanel.cpp - the patcher view's font panel commands
// (editor/patcherfontpanel.h).
#include "editor/patcherfontpanel.h"

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "kro/atom.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "editor/patcherview_internal.h"

// Both commands need the view's canvas and a panel object from the installed table, and do nothing
// when either is absent. Showing collects the target boxes into one atom array, sends it with
// "set", then sends "show"; hiding sends "hide" alone. The table is copied, so the caller's struct
// may go after installing.
static patcherfontpanel_hooks s_hooks = {};  // installed functions; main thread

void patcherfontpanel_install(const patcherfontpanel_hooks *hooks)
{
    s_hooks = hooks ? *hooks : patcherfontpanel_hooks{};
}

kro_int patcherfontpanel_isvisible(void) { return s_hooks.isvisible ? s_hooks.isvisible() : 0; }

// The panel's object, made on first use; null without an installed panel.
static t_object *panel_object(void)
{
    return s_hooks.getinstance ? reinterpret_cast<t_object *>(s_hooks.getinstance()) : nullptr;
}

PatcherComponent *patcherview_canvas(t_patcherview *v);  // patcherview.cpp: made on first need

kro_int patcherview_showfontpanel(t_patcherview *v)
{
    PatcherComponent *c = canvas_of(v);
    // The panel is asked for after the canvas is known, since asking makes it on first use.
    t_object *panel = c ? panel_object() : nullptr;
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
    object_method(panel, gensym("set"), kro_word(count > 0 ? count : 1), targets, c->getPatcherView());
    object_method(panel, gensym("show"));
    // With no selection, targets is the stack atom and the count sent is 1, so there may be no
    // array to free.
    if (boxes)
        sysmem_freeptr(boxes);
    return 0;
}

kro_int patcherview_hidefontpanel(t_patcherview *v)
{
    if (canvas_of(v))
        if (t_object *panel = panel_object())
            object_method(panel, gensym("hide"));
    return 0;
}
