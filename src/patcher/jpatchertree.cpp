// jpatchertree.cpp - walks over the tree of patchers below a patcher.
//
// Patchers nest: an object box may hold a subpatcher or an abstraction, whose
// boxes may hold more. A box's object names the patchers it holds through its
// "subpatcher" method (the kernel's object_subpatcher); a patcher answers it
// with itself for index 0, so a box holding a patcher yields that patcher
// once. Here now: the patcher's own "subpatcher" answer and the "freebang"
// pass made before a patcher is freed.
//
// Invariant: each patcher hears its freebang pass once (`freebangdone`), so
// an object hears "freebang" once however the tree is freed. Main thread only.

#include <vector>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/kutils.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "patcher/jpatcher_internal.h"

// The objects of the patcher's boxes, back to front; boxes without one are
// skipped. A copy: what the objects do when called may change the list.
static std::vector<t_object *> objects_of(t_jpatcher *p)
{
    std::vector<t_object *> objects;
    kro_int n = p->boxes ? linklist_getsize(p->boxes) : 0;
    std::vector<void *> boxes(static_cast<size_t>(n));
    n = n ? linklist_makearray(p->boxes, boxes.data(), n) : 0;
    for (kro_int i = 0; i < n; i++)
        if (t_object *o = static_cast<t_jbox *>(boxes[i])->object)
            objects.push_back(o);
    return objects;
}

static bool is_patcher(void *x) { return x && object_class(x) == jpatcher_class(); }

void *jpatcher_subpatcher(t_jpatcher *p, kro_word index, void *data)
{
    (void)data;
    return index == 0 ? p : nullptr;
}

void jpatcher_freebang(t_jpatcher *p)
{
    if (!p || p->freebangdone)
        return;
    // Marked first, so that a patcher freed again from inside the pass (an
    // object freeing its own patcher) does not start a second one.
    p->freebangdone = 1;
    std::vector<t_object *> objects = objects_of(p);
    for (t_object *o : objects) {
        kro_int index = 0;
        while (void *sub = object_subpatcher(o, &index, nullptr))
            if (is_patcher(sub) && sub != p)
                jpatcher_freebang(static_cast<t_jpatcher *>(sub));
    }
    for (t_object *o : objects)
        jpatcher_freebang_iterfun2(nullptr, o);
}

void jpatcher_tree_addmethods(t_class *c)
{
    class_addmethod(c, kro_native::as_method(jpatcher_subpatcher), "subpatcher", A_CANT, 0);
}
