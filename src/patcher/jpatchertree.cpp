// jpatchertree.cpp - walks over the tree of patchers below a patcher.
//
// Patchers nest: an object box may hold a subpatcher or an abstraction, whose
// boxes may hold more. A box's object names the patchers it holds through its
// "subpatcher" method (the kernel's object_subpatcher); a patcher answers it
// with itself for index 0, so a box holding a patcher yields that patcher
// once. Here: the two walking primitives (iteration over boxes, traversal
// over patchers), the visited flag, the "freebang" pass made before a patcher
// is freed, and "dumpboxes".
//
// Invariants: each walk works on a copy of a patcher's box list, so what a
// callback does to the list cannot shift the walk; each patcher hears its
// freebang pass once (`freebangdone`), so an object hears "freebang" once
// however the tree is freed. Main thread only.
#include <vector>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/hashtab.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/kutils.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "files/loader.h"
#include "patcher/jpatcher_internal.h"

using kro_native::as_method;

#define SYM(name) (_common_symbols->s_##name)

namespace {

// The objects of the patcher's boxes, back to front; boxes without one are
// skipped.
std::vector<t_object *> objects_of(t_jpatcher *p)
{
    std::vector<t_object *> objects;
    for (t_object *o : jpatcher_listitems(p->boxes))
        if (t_object *inner = reinterpret_cast<t_jbox *>(o)->object)
            objects.push_back(inner);
    return objects;
}

bool is_patcher_object(void *x) { return x && object_class(x) == jpatcher_class(); }

// fn(sub) for each patcher o holds, in index order (asked with data); stops
// and answers true when fn does.
template <class Fn>
bool each_subpatcher(t_object *o, void *data, Fn fn)
{
    kro_int index = 0;
    while (void *sub = object_subpatcher(o, &index, data))
        if (is_patcher_object(sub) && fn(static_cast<t_jpatcher *>(sub)))
            return true;
    return false;
}

}  // namespace

void *jpatcher_subpatcher(t_jpatcher *p, kro_word index, void *data)
{
    (void)data;
    return index == 0 ? p : nullptr;
}

//==============================================================================
// Iteration over boxes.

kro_int jpatcher_iterate(t_jpatcher *p, t_jpatcher_iteratefn fn, void *data, kro_int flags, t_jbox **stopbox)
{
    if (stopbox)
        *stopbox = nullptr;
    if (!p || !fn)
        return 0;
    for (t_object *o : jpatcher_listitems(p->boxes)) {
        auto *b = reinterpret_cast<t_jbox *>(o);
        if (!b->object && (flags & JPATCHER_ITERATE_OBJECTSONLY))
            continue;
        t_object *item = ((flags & JPATCHER_ITERATE_BOXES) || !b->object) ? o : b->object;
        bool stop = fn(data, item) != 0;
        if (!stop && (flags & JPATCHER_ITERATE_DESCEND) && b->object)
            stop = each_subpatcher(b->object, data, [&](t_jpatcher *sub) {
                t_jbox *inner = nullptr;
                jpatcher_iterate(sub, fn, data, flags, &inner);
                return inner != nullptr;
            });
        if (stop) {
            if (stopbox)
                *stopbox = b;
            return 0;
        }
    }
    return 0;
}

//==============================================================================
// Traversal over patchers.

// The part of a traversal below p: every patcher of the subtree, depth
// first; with a table, each at most once (and entered there).
void jpatcher_subtraverse(t_jpatcher *p, t_jpatcher_traversefn fn, void *data, t_hashtab *table)
{
    if (!p || !fn)
        return;
    for (t_object *o : objects_of(p)) {
        each_subpatcher(o, data, [&](t_jpatcher *sub) {
            if (table) {
                t_object *seen = nullptr;
                if (hashtab_lookup(table, sub->patcherid, &seen) == 0)
                    return false;
                hashtab_store(table, sub->patcherid, &sub->p_ob);
            }
            fn(sub, data);
            jpatcher_subtraverse(sub, fn, data, table);
            return false;
        });
    }
}

kro_int jpatcher_traverse(t_jpatcher *p, t_jpatcher_traversefn fn, void *data, kro_word *result)
{
    if (!p || !fn)
        return 0;
    kro_word r = kro_word(fn(p, data));
    if (result)
        *result = r;
    if (r == 0)
        jpatcher_subtraverse(p, fn, data, nullptr);
    return 0;
}

kro_int jpatcher_traverseunique(t_jpatcher *p, t_jpatcher_traversefn fn, void *data, t_hashtab *table,
                                kro_word *result)
{
    if (!p || !fn || !table)
        return 0;
    t_object *seen = nullptr;
    if (hashtab_lookup(table, p->patcherid, &seen) == 0)
        return 0;
    kro_word r = kro_word(fn(p, data));
    if (result)
        *result = r;
    hashtab_store(table, p->patcherid, &p->p_ob);
    if (r == 0)
        jpatcher_subtraverse(p, fn, data, table);
    return 0;
}

kro_int jpatcher_clearvisited(t_jpatcher *p)
{
    if (p)
        p->visited = 0;
    return 0;
}

static int16_t clear_visited(t_jpatcher *p, void *) { return int16_t(jpatcher_clearvisited(p)); }

kro_int jpatcher_traverseclear(t_jpatcher *p)
{
    jpatcher_traverse(p, clear_visited, nullptr, nullptr);
    return 0;
}

//==============================================================================
// Freebang and dump.

int16_t jpatcher_documentpath(t_jpatcher *p)
{
    t_jpatcher *top = jpatcher_gettoppatcher(p);
    return top ? int16_t(top->pathid) : int16_t(0);
}

const char *jpatcher_documentname(t_jpatcher *p)
{
    t_symbol *name = jpatcher_getfilename(jpatcher_gettoppatcher(p));
    return name ? name->s_name : "";
}

void jpatcher_freebang(t_jpatcher *p)
{
    if (!p || p->freebangdone)
        return;
    // Marked first, so that a patcher freed again from inside the pass (an
    // object freeing its own patcher) does not start a second one.
    p->freebangdone = 1;
    LoaderClosingScope closing(jpatcher_documentpath(p), jpatcher_documentname(p));
    // A freebang may delete, replace or make boxes anywhere, the box holding
    // its own patcher included: the walks pass over the boxes that went and
    // end when their patcher is freed; the subpatchers of a box are left once
    // the box is gone or holds another object.
    const bool whole = jpatcher_walkboxes(p, [p](t_jbox *b) {
        if (t_object *o = b->object)
            each_subpatcher(o, nullptr, [p, b, o](t_jpatcher *sub) {
                if (sub != p)
                    jpatcher_freebang(sub);
                return jpatcher_walk_passedover(p, &b->b_ob) || b->object != o;
            });
    });
    if (whole)
        jpatcher_walkboxes(p, [](t_jbox *b) { jpatcher_freebang_iterfun2(nullptr, b->object); });
}

void jpatcher_dumpboxes(t_jpatcher *p)
{
    if (!p)
        return;
    for (t_object *o : jpatcher_listitems(p->boxes))
        object_method(o, SYM(dump));
}

//==============================================================================
// Registration.

namespace {

struct TreeMessage {
    const char *name;  // selector
    method fn;         // the method
    kro_int type;      // A_CANT or A_NOTHING
};

const TreeMessage s_tree_messages[] = {
    {"subpatcher", as_method(jpatcher_subpatcher), A_CANT},
    {"iterate", as_method(jpatcher_iterate), A_CANT},
    {"traverse", as_method(jpatcher_traverse), A_CANT},
    {"traverseunique", as_method(jpatcher_traverseunique), A_CANT},
    {"traverseclear", as_method(jpatcher_traverseclear), A_CANT},
    {"dumpboxes", as_method(jpatcher_dumpboxes), A_NOTHING},
    {nullptr, nullptr, A_NOTHING},
};

}  // namespace

void jpatcher_tree_addmethods(t_class *c)
{
    for (const TreeMessage *m = s_tree_messages; m->name; m++) {
        if (m->type == A_NOTHING)
            class_addmethod(c, m->fn, m->name, 0);
        else
            class_addmethod(c, m->fn, m->name, m->type, 0);
    }
}
