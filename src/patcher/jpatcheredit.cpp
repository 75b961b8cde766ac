// jpatcheredit.cpp - operations of a patcher on the boxes it holds as a set.
//
// Here now: "imbed", by which a patcher learns the box that holds it (an
// object box holding a subpatcher or an abstraction). The inlet and outlet
// boxes inside register their patcher inlets and outlets with that box, which
// presents them ordered by the boxes' horizontal positions; until a patcher is
// imbedded its box presents nothing, so cords into it must come after.
//
// Invariant: `box` of a patcher is set once, by the box that holds it, and
// stays until the patcher is freed (a second box is refused unless "allowmod"
// set the patcher free of its file). Main thread only.

#include <vector>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcherview.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jbox_internal.h"

#define SYM(name) (_common_symbols->s_##name)

// A copy of the patcher's box list: an "imbed" method may not change the
// list, but the copy keeps the walk sound whatever it does.
static std::vector<t_jbox *> boxes_of(t_jpatcher *p)
{
    std::vector<t_jbox *> boxes;
    for (kro_int i = 0, n = p->boxes ? linklist_getsize(p->boxes) : 0; i < n; i++)
        if (auto *b = static_cast<t_jbox *>(linklist_getindex(p->boxes, i)))
            boxes.push_back(b);
    return boxes;
}

void jpatcher_imbed(t_jpatcher *p, t_jbox *box)
{
    if (!p)
        return;
    if (p->box && !p->allowmod) {
        error("patcher: already in a box");
        return;
    }
    p->box = box;
    // Inlet and outlet boxes register their records with the new box; boxes
    // that hold patchers of their own pass it on.
    for (t_jbox *b : boxes_of(p))
        if (method m = jbox_findmethod(b, SYM(imbed)))
            kro_native::fn_cast<void (*)(t_jbox *, t_jbox *)>(m)(b, box);
    jpatcher_patchernotify(p, SYM(imbed));
    if (!p->noedit && box && box->patcher && box->patcher->noedit)
        p->noedit = 1;
}

void jpatcher_edit_addmethods(t_class *c)
{
    class_addmethod(c, kro_native::as_method(jpatcher_imbed), "imbed", A_CANT, 0);
}
