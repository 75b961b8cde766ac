// jpatcheredit.cpp - operations of a patcher on the boxes it holds as a set:
// naming a box by an atom, temporary marks, moving, sizing, removing and
// restacking sets of boxes, the cords inside or at the edge of a set,
// packing the cords of one box, scaling, and "imbed", by which a patcher
// learns the box that holds it.
//
// Marks live beside the records, one set per patcher: a box or cord is
// marked while it is in its patcher's set. Clearing a patcher's marks empties
// its set, a box or cord leaving the patcher leaves the set, and a freed
// patcher drops it, so no mark outlives its item.
//
// Invariant: `box` of a patcher is set once, by the box that holds it, and
// stays until the patcher is freed (a second box is refused unless "allowmod"
// set the patcher free of its file). Main thread only.
#include "kro/jpatcheredit.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherdoc.h"
#include "kro/jpatcherscript.h"
#include "kro/jpatcherview.h"
#include "kro/jpatchline.h"
#include "kro/linklist.h"
#include "kro/msgdebug.h"
#include "kro/objmethod.h"
#include "kro/sysmem.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jpatcheredit_internal.h"
#include "obex/class_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "patcher/jpatcherscript_internal.h"

using kro_native::as_method;

#define SYM(name) (_common_symbols->s_##name)

//==============================================================================
// Marks.

namespace {

// The marked boxes and cords of one patcher.
struct Marks {
    std::unordered_set<const void *> boxes;  // marked boxes; not owned
    std::unordered_set<const void *> lines;  // marked cords; not owned
};

std::unordered_map<const t_jpatcher *, Marks> s_marks;  // per patcher; main thread

Marks *marks_of(const t_jpatcher *p)
{
    auto it = s_marks.find(p);
    return it == s_marks.end() ? nullptr : &it->second;
}

bool is_marked_box(const t_jbox *b)
{
    const Marks *m = b ? marks_of(b->patcher) : nullptr;
    return m && m->boxes.count(b);
}

bool is_marked_line(const t_jpatchline *l)
{
    const Marks *m = l ? marks_of(l->patcher) : nullptr;
    return m && m->lines.count(l);
}

bool is_box(const t_object *o) { return o && class_is_ui(object_class(const_cast<t_object *>(o))); }
bool is_line(const t_object *o) { return o && object_classname(const_cast<t_object *>(o)) == SYM(jpatchline); }

}  // namespace

void jpatcher_marks_itemgone(t_jpatcher *p, const void *item)
{
    if (Marks *m = marks_of(p)) {
        m->boxes.erase(item);
        m->lines.erase(item);
    }
}

void jpatcher_marks_patchergone(t_jpatcher *p) { s_marks.erase(p); }

t_object *jpatcher_boxfromatom(t_jpatcher *p, const t_atom *a)
{
    if (!p || !a)
        return nullptr;
    if (a->a_type == A_SYM)
        return jpatcher_getboxfromid(p, a->a_w.w_sym);
    if (a->a_type != A_OBJ || !a->a_w.w_obj)
        return nullptr;
    t_object *o = jpatcher_objectformoniker(p, a->a_w.w_obj);
    if (is_line(o))
        return reinterpret_cast<t_jpatchline *>(o)->patcher == p ? o : nullptr;
    if (is_box(o))
        return reinterpret_cast<t_jbox *>(o)->patcher == p ? o : nullptr;
    // The object a box holds names that box.
    t_jbox *holder = o ? jbox_fromobject(o) : nullptr;
    if (holder && holder->object == o && holder->patcher == p)
        return reinterpret_cast<t_object *>(holder);
    return nullptr;
}

// The box of p the atom names (a cord names no box), or null.
static t_jbox *jpatcheredit_box_of(t_jpatcher *p, const t_atom *a)
{
    t_object *o = jpatcher_boxfromatom(p, a);
    return is_box(o) ? reinterpret_cast<t_jbox *>(o) : nullptr;
}

void jpatcher_box_marktemp(t_jpatcher *p, kro_int ac, const t_atom *av)
{
    if (!p || !av)
        return;
    for (kro_int i = 0; i < ac; i++)
        if (t_jbox *b = jpatcheredit_box_of(p, &av[i]))
            s_marks[p].boxes.insert(b);
}

void jpatcher_box_cleartemp(t_jpatcher *p)
{
    if (Marks *m = marks_of(p))
        m->boxes.clear();
}

void jpatcher_patchline_marktemp(t_jpatcher *p, kro_int ac, const t_atom *av)
{
    if (!p || !av)
        return;
    for (kro_int i = 0; i < ac; i++) {
        t_object *o = av[i].a_type == A_OBJ ? jpatcher_boxfromatom(p, &av[i]) : nullptr;
        if (is_line(o))
            s_marks[p].lines.insert(o);
    }
}

void jpatcher_patchline_cleartemp(t_jpatcher *p)
{
    if (Marks *m = marks_of(p))
        m->lines.clear();
}

void jbox_cleartemp(t_jbox *b)
{
    if (Marks *m = b ? marks_of(b->patcher) : nullptr)
        m->boxes.erase(b);
}

void jpatchline_cleartemp(t_jpatchline *l)
{
    if (Marks *m = l ? marks_of(l->patcher) : nullptr)
        m->lines.erase(l);
}

void jbox_counttemp(t_jbox *b, kro_int *counter)
{
    if (counter && is_marked_box(b))
        ++*counter;
}

void jpatchline_counttemp(t_jpatchline *l, kro_int *counter)
{
    if (counter && is_marked_line(l))
        ++*counter;
}

// Clears all box marks of p and marks the boxes the atoms name.
static void mark_only(t_jpatcher *p, kro_int ac, const t_atom *av)
{
    jpatcher_box_cleartemp(p);
    jpatcher_box_marktemp(p, ac, av);
}

//==============================================================================
// One box.

kro_int jpatcher_movebox(t_jpatcher *p, t_jbox *b, t_symbol *which, double dx, double dy)
{
    t_rect r{};
    if (!p || !b || jbox_get_rect_for_sym(&b->b_ob, which, &r) != 0)
        return -1;
    r.x += dx;
    r.y += dy;
    return jbox_set_rect_for_sym(&b->b_ob, which, &r);
}

kro_int jpatcher_sizebox(t_jpatcher *p, t_jbox *b, t_symbol *which, double dw, double dh)
{
    t_rect r{};
    if (!p || !b || jbox_get_rect_for_sym(&b->b_ob, which, &r) != 0)
        return -1;
    r.width += dw;
    r.height += dh;
    return jbox_set_rect_for_sym(&b->b_ob, which, &r);
}

t_jbox *jpatcher_getjboxfromobj(t_jpatcher *p, t_object *obj)
{
    (void)p;
    return jbox_fromobject(obj);
}

//==============================================================================
// Moving and sizing sets.

// The boxes the atoms from first on name, in argument order.
static std::vector<t_jbox *> boxes_named(t_jpatcher *p, kro_int first, kro_int ac, const t_atom *av)
{
    std::vector<t_jbox *> boxes;
    for (kro_int i = first; i < ac; i++)
        if (t_jbox *b = jpatcheredit_box_of(p, &av[i]))
            boxes.push_back(b);
    return boxes;
}

// Cords with midpoints from b to a marked box keep their drawn shape.
static void offset_cords_from(t_jpatcher *p, t_jbox *b, double dx, double dy)
{
    for (t_object *o : jpatcher_listitems(p->lines)) {
        auto *l = reinterpret_cast<t_jpatchline *>(o);
        if (l->box1 == b && l->box2 && is_marked_box(l->box2) && l->trail && l->trail->count > 0)
            jpatchline_offsetmidpoints(l, dx, dy);
    }
}

kro_int jpatcher_moveboxes(t_jpatcher *p, t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s;
    if (!p || ac <= 3 || !av)
        return -1;
    t_symbol *which = atom_getsym(&av[0]);
    double dx = atom_getfloat(&av[1]), dy = atom_getfloat(&av[2]);
    std::vector<t_jbox *> boxes = boxes_named(p, 3, ac, av);
    mark_only(p, ac - 3, av + 3);
    kro_int result = 0;
    for (t_jbox *b : boxes) {
        result = jpatcher_movebox(p, b, which, dx, dy);
        if (which == SYM(patching_rect))
            offset_cords_from(p, b, dx, dy);
    }
    return result;
}

kro_int jpatcher_sizeboxes(t_jpatcher *p, t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s;
    if (!p || ac < 4 || !av)
        return -1;
    t_symbol *which = atom_getsym(&av[0]);
    double dw = atom_getfloat(&av[1]), dh = atom_getfloat(&av[2]);
    for (t_jbox *b : boxes_named(p, 3, ac, av))
        jpatcher_sizebox(p, b, which, dw, dh);
    return 0;
}

kro_int jpatcher_remove(t_jpatcher *p, t_symbol *s, kro_int ac, t_atom *av)
{
    (void)s;
    if (!p || ac < 1 || !av || g_msg_debug_intraceloop.load())
        return -1;
    // Each atom is resolved when its turn comes: a box freed earlier may have
    // taken others with it.
    for (kro_int i = 0; i < ac; i++)
        if (t_jbox *b = jpatcheredit_box_of(p, &av[i]))
            jpatcher_deletebox_aftersends(p, b);
    return 0;
}

//==============================================================================
// Stacking order of sets.

using box_move_fn = kro_int (*)(t_jbox *b);

// The marked boxes get fn, walked back to front (or front to back); each
// box's neighbour is taken before the box moves, and its mark is cleared.
static kro_int jpatcheredit_restack(t_jpatcher *p, kro_int ac, const t_atom *av, box_move_fn fn, bool back_to_front)
{
    if (!p)
        return -1;
    mark_only(p, ac, av);
    std::vector<t_object *> order = jpatcher_listitems(p->boxes);
    if (!back_to_front)
        std::reverse(order.begin(), order.end());
    for (t_object *o : order) {
        auto *b = reinterpret_cast<t_jbox *>(o);
        if (!is_marked_box(b))
            continue;
        jbox_cleartemp(b);
        fn(b);
    }
    return 0;
}

static kro_int to_background(t_jbox *b) { return jbox_set_background(&b->b_ob, 1); }
static kro_int to_foreground(t_jbox *b) { return jbox_set_background(&b->b_ob, 0); }

kro_int jpatcher_bringtofront(t_jpatcher *p, t_symbol *, kro_int ac, t_atom *av)
{
    return jpatcheredit_restack(p, ac, av, jbox_bringtofront, true);
}

kro_int jpatcher_bringforward(t_jpatcher *p, t_symbol *, kro_int ac, t_atom *av)
{
    return jpatcheredit_restack(p, ac, av, jbox_bringforward, true);
}

kro_int jpatcher_sendtoback(t_jpatcher *p, t_symbol *, kro_int ac, t_atom *av)
{
    return jpatcheredit_restack(p, ac, av, jbox_sendtoback, false);
}

kro_int jpatcher_sendbackward(t_jpatcher *p, t_symbol *, kro_int ac, t_atom *av)
{
    return jpatcheredit_restack(p, ac, av, jbox_sendbackward, false);
}

kro_int jpatcher_includebg(t_jpatcher *p, t_symbol *, kro_int ac, t_atom *av)
{
    return jpatcheredit_restack(p, ac, av, to_background, false);
}

kro_int jpatcher_excludebg(t_jpatcher *p, t_symbol *, kro_int ac, t_atom *av)
{
    return jpatcheredit_restack(p, ac, av, to_foreground, false);
}

//==============================================================================
// Cords of a set.

// The cords of p whose ends pass the test, in cord-list order, into a new
// array; the boxes named stay marked.
template <class Test>
static kro_int collect_lines(t_jpatcher *p, kro_int ac, const t_atom *av, kro_int *outc, t_atom **outv, Test test)
{
    if (!outc || !outv)
        return -1;
    *outc = 0;
    *outv = nullptr;
    if (!p)
        return 0;
    mark_only(p, ac, av);
    std::vector<t_object *> found;
    for (t_object *o : jpatcher_listitems(p->lines)) {
        auto *l = reinterpret_cast<t_jpatchline *>(o);
        if (test(is_marked_box(l->box1), l->box2 && is_marked_box(l->box2)))
            found.push_back(o);
    }
    if (found.empty())
        return 0;
    auto *atoms = static_cast<t_atom *>(sysmem_newptr(kro_int(found.size() * sizeof(t_atom))));
    if (!atoms)
        return 0;  // not reported: the caller sees no cords
    for (size_t i = 0; i < found.size(); i++)
        atom_setobj(&atoms[i], found[i]);
    *outc = kro_int(found.size());
    *outv = atoms;
    return 0;
}

kro_int jpatcher_getfullyconnectedlines(t_jpatcher *p, kro_int ac, const t_atom *av, kro_int *outc, t_atom **outv)
{
    return collect_lines(p, ac, av, outc, outv, [](bool from, bool to) { return from && to; });
}

kro_int jpatcher_getsemiconnectedlines(t_jpatcher *p, kro_int ac, const t_atom *av, kro_int *outc, t_atom **outv)
{
    return collect_lines(p, ac, av, outc, outv, [](bool from, bool to) { return from || to; });
}

void jpatcher_baglines(t_jpatcher *p, t_jbox *b, kro_int *outc, t_atom **outv)
{
    if (outc)
        *outc = 0;
    if (outv)
        *outv = nullptr;
    if (!p || !b || !outc || !outv)
        return;
    t_atom self;
    atom_setobj(&self, b);
    kro_int n = 0;
    t_atom *cords = nullptr;
    jpatcher_getsemiconnectedlines(p, 1, &self, &n, &cords);
    if (n == 0)
        return;
    std::vector<t_object *> monikers(static_cast<size_t>(n));
    for (kro_int i = 0; i < n; i++)
        monikers[size_t(i)] = cords[i].a_w.w_obj;
    t_atom *dictionaries = nullptr;
    if (jpatcher_linestodictionaries(p, n, monikers.data(), &dictionaries) == 0 && dictionaries) {
        *outc = n;
        *outv = dictionaries;
    }
    sysmem_freeptr(cords);
}

kro_int jpatcher_restorelines(t_jpatcher *p, kro_int ac, t_atom *av)
{
    if (!p || ac <= 0 || !av)
        return -1;
    for (kro_int i = 0; i < ac; i++) {
        t_atom rv;
        jpatcher_newpatchline(p, SYM(newpatchline), 1, &av[i], &rv);
    }
    return 0;
}

//==============================================================================
// Walks.

static void apply_to(t_linklist *list, t_jpatcher_applyfn fn, void *a, void *b, void *c)
{
    if (!list || !fn)
        return;
    for (t_object *o : jpatcher_listitems(list))
        fn(o, a, b, c);
}

void jpatcher_applytoboxes(t_jpatcher *p, t_jpatcher_applyfn fn, void *a, void *b, void *c)
{
    if (p)
        apply_to(p->boxes, fn, a, b, c);
}

void jpatcher_applytolines(t_jpatcher *p, t_jpatcher_applyfn fn, void *a, void *b, void *c)
{
    if (p)
        apply_to(p->lines, fn, a, b, c);
}

//==============================================================================
// Scaling.

static double limit_scale(double factor) { return std::clamp(factor, 1.0, 10.0); }

static void scale_rect(t_jbox *b, t_symbol *which, double ratio)
{
    t_rect r{};
    if (jbox_get_rect_for_sym(&b->b_ob, which, &r) != 0)
        return;
    r = {r.x * ratio, r.y * ratio, r.width * ratio, r.height * ratio};
    jbox_set_rect_for_sym(&b->b_ob, which, &r);
}

void jpatcher_scale(t_jpatcher *p, double factor)
{
    if (!p)
        return;
    factor = limit_scale(factor);
    const double ratio = factor / p->boxscale;
    for (t_object *o : jpatcher_listitems(p->boxes)) {
        auto *b = reinterpret_cast<t_jbox *>(o);
        scale_rect(b, SYM(patching_rect), ratio);
        if (b->presentation)
            scale_rect(b, SYM(presentation_rect), ratio);
    }
    p->boxscale = factor;
}

void jpatcher_scalefonts(t_jpatcher *p, double factor)
{
    if (!p)
        return;
    factor = limit_scale(factor);
    const double ratio = factor / p->fontscale;
    for (t_object *o : jpatcher_listitems(p->boxes))
        jbox_set_fontsize(o, jbox_get_fontsize(o) * ratio);
    p->fontscale = factor;
}

static void jpatcher_scalefonts_mess(t_jpatcher *p, double factor) { jpatcher_scalefonts(p, factor); }

//==============================================================================
// The holding box.

void jpatcher_imbed(t_jpatcher *p, t_jbox *box)
{
    if (!p)
        return;
    if (p->box && !p->allowmod) {
        error("patcher: already in a box");
        return;
    }
    p->box = box;
    objectbox_patchermoved(p);
    // Inlet and outlet boxes register their records with the new box; boxes
    // that hold patchers of their own pass it on.
    for (t_object *o : jpatcher_listitems(p->boxes))
        if (method m = jbox_findmethod(o, SYM(imbed)))
            kro_native::fn_cast<void (*)(t_object *, t_jbox *)>(m)(o, box);
    jpatcher_patchernotify(p, SYM(imbed));
    if (!p->noedit && box && box->patcher && box->patcher->noedit)
        p->noedit = 1;
}

//==============================================================================
// Registration.

namespace {

struct EditMessage {
    const char *name;  // selector
    method fn;         // the method
    kro_int type;      // A_GIMME, A_CANT or A_FLOAT
};

const EditMessage s_edit_messages[] = {
    {"moveboxes", as_method(jpatcher_moveboxes), A_GIMME},
    {"sizeboxes", as_method(jpatcher_sizeboxes), A_GIMME},
    {"remove", as_method(jpatcher_remove), A_GIMME},
    {"bringtofront", as_method(jpatcher_bringtofront), A_GIMME},
    {"sendtoback", as_method(jpatcher_sendtoback), A_GIMME},
    {"bringforward", as_method(jpatcher_bringforward), A_GIMME},
    {"sendbackward", as_method(jpatcher_sendbackward), A_GIMME},
    {"includebg", as_method(jpatcher_includebg), A_GIMME},
    {"excludebg", as_method(jpatcher_excludebg), A_GIMME},
    {"scale", as_method(jpatcher_scale), A_CANT},
    {"scalefonts", as_method(jpatcher_scalefonts_mess), A_FLOAT},
    {"imbed", as_method(jpatcher_imbed), A_CANT},
    {nullptr, nullptr, A_NOTHING},
};

}  // namespace

void jpatcher_edit_addmethods(t_class *c)
{
    for (const EditMessage *m = s_edit_messages; m->name; m++)
        class_addmethod(c, m->fn, m->name, m->type, 0);
}
