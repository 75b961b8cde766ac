// jpatcherquery.cpp - box queries of a patcher: arrays of boxes, filters
// that narrow them in place, sorting, the nearest box, inlet or outlet to a
// point, hit-testing, the span of a set of boxes with its cords, and the
// query over a saved patcher dictionary.
//
// Invariant: a filter only moves atoms forward within the caller's array and
// stores the new count; nothing here keeps a pointer to a caller's array.
// Distances start at 1e10 and a strictly smaller one replaces the best, so
// among equals the earliest in the array wins. Main thread only.
#include "kro/jpatcherquery.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kro/attr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcheredit.h"
#include "kro/jpatchline.h"
#include "kro/linklist.h"
#include "kro/objnew.h"
#include "kro/sysmem.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jpatcheredit_internal.h"
#include "patcher/jpatcherquery_internal.h"

// Pastes the name onto s_, so SYM(box) reads _common_symbols->s_box. Code below compares such
// symbols by pointer.
#define SYM(name) (_common_symbols->s_##name)

namespace {

// The nearest searches compare squared distances with this, so it is a reach of 100000 units (1e5
// * 1e5 = 1e10): a box or iolet that far away or farther is not found.
constexpr double k_far = 1e10;  // the starting distance and bounds

// Only the atom's type tag is checked, not the object's class, so an array passed in must hold
// boxes. The result is null for other atoms and for the null objects that jpatcher_sortboxes can
// leave at the end; callers have to skip it.
t_jbox *box_at(const t_atom &a)
{
    return a.a_type == A_OBJ ? reinterpret_cast<t_jbox *>(a.a_w.w_obj) : nullptr;
}

// A null view counts as one that is not in presentation.
t_symbol *rect_for(t_object *view)
{
    return view && patcherview_get_presentation(view) ? SYM(presentation_rect) : SYM(patching_rect);
}

// Keeps the atoms whose box passes, in order, at the front; stores the count.
template <class Keep>
kro_int filter(kro_int *count, t_atom *atoms, Keep keep)
{
    // Null atoms are accepted with a count of 0, so an empty array passes through as a success.
    if (!count || (*count > 0 && !atoms))
        return -1;
    kro_int kept = 0;
    // kept never exceeds i, so a write cannot overtake the read. Keeping A and C of [A, B, C]
    // leaves [A, C, C] with a count of 2; the slots past the count are stale.
    for (kro_int i = 0; i < *count; i++) {
        t_jbox *b = box_at(atoms[i]);
        if (b && keep(b))
            atoms[kept++] = atoms[i];
    }
    *count = kept;
    return 0;
}

}  // namespace

//==============================================================================
// Arrays.

kro_int jpatcher_atomrealloc(kro_int n, kro_int *count, t_atom **atoms)
{
    if (!count || !atoms)
        return -1;
    // The same count means the block already fits. A null *atoms must go on even when the counts
    // agree, or the caller would get no array.
    if (*atoms && *count == n)
        return 0;
    // At least one atom is requested, so a call with n 0 still ends with a real block to write to
    // and free.
    const kro_int bytes = (n > 0 ? n : 1) * kro_int(sizeof(t_atom));
    auto *grown = static_cast<t_atom *>(*atoms ? sysmem_resizeptr(*atoms, bytes) : sysmem_newptr(bytes));
    // On failure *atoms keeps the value it came in with; the count of 0 tells the caller to read
    // nothing from it.
    if (!grown) {
        *count = 0;
        return -1;
    }
    *atoms = grown;
    *count = n;
    return 0;
}

kro_int atom_copyargv(kro_int n, const t_atom *atoms, t_atom **copy)
{
    // Comes before the pointer checks: with n 0 all pointers may be null, and *copy is left
    // untouched.
    if (n == 0)
        return 0;
    if (n < 0 || !atoms || !copy)
        return -1;
    // A block passed in through *copy is used as it is, never resized, so it must already have
    // room for n atoms.
    if (!*copy && !(*copy = static_cast<t_atom *>(sysmem_newptr(n * kro_int(sizeof(t_atom))))))
        return -1;
    // A shallow copy: objects and symbols in the atoms are shared by both arrays, and the ranges
    // must not overlap.
    std::memcpy(*copy, atoms, size_t(n) * sizeof(t_atom));
    return 0;
}

kro_int jpatcher_getboxes(t_jpatcher *p, kro_int *count, t_atom **atoms)
{
    if (!count || !atoms)
        return -1;
    *count = 0;
    *atoms = nullptr;
    // A null patcher is treated like an empty one, with success and the cleared outputs.
    if (!p)
        return 0;
    std::vector<t_object *> boxes = jpatcher_listitems(p->boxes);
    if (boxes.empty())
        return 0;
    kro_int n = 0;
    // n is 0 and *atoms null here, so this allocates a new block, which the caller releases with
    // sysmem_freeptr. *count stays 0 until the atoms are filled in.
    if (jpatcher_atomrealloc(kro_int(boxes.size()), &n, atoms) != 0)
        return -1;
    for (size_t i = 0; i < boxes.size(); i++)
        atom_setobj(&(*atoms)[i], boxes[i]);
    *count = n;
    return 0;
}

//==============================================================================
// Filters.

kro_int jpatcher_apply_selector(t_jpatcher *p, t_jbox_selector test, void *data, kro_int *count, t_atom *atoms)
{
    if (!p || !test)
        return -1;
    return filter(count, atoms, [&](t_jbox *b) { return test(b, data) != 0; });
}

kro_int jpatcher_outletcanconnect(t_jpatcher *p, t_jbox *source, kro_int outlet, kro_int *count, t_atom *atoms)
{
    // p is tested for null and not used further, here and in the two rect filters below; the boxes
    // come from the array alone.
    if (!p || !source)
        return -1;
    return filter(count, atoms, [&](t_jbox *b) { return jbox_outletcanconnect(b, source, outlet) != 0; });
}

kro_int jpatcher_rectintersectsboxrect(t_jpatcher *p, const t_rect *r, t_symbol *which, kro_int *count,
                                       t_atom *atoms)
{
    if (!p || !r || !which)
        return -1;
    return filter(count, atoms, [&](t_jbox *b) { return jbox_intersectsrect(b, which, r) != 0; });
}

kro_int jpatcher_ptintersectsboxrect(t_jpatcher *p, const t_pt *pt, t_symbol *which, kro_int *count, t_atom *atoms)
{
    if (!p || !pt || !which)
        return -1;
    return filter(count, atoms, [&](t_jbox *b) {
        t_rect r{};
        // A box that has no rect of that name is dropped rather than treated as an error.
        if (jbox_getrect(b, which, &r) != 0)
            return false;
        // Left and top edges belong to the box, right and bottom do not. With x 10 and width 20, a
        // point at 10 is inside and one at 30 is not, so two boxes that touch never both claim the
        // shared edge. A rect of zero width or height holds no point.
        return r.x <= pt->x && pt->x < r.x + r.width && r.y <= pt->y && pt->y < r.y + r.height;
    });
}

namespace {

bool same_raw(const t_atom &a, const t_atom &b)
{
    // No conversion between kinds: the integer 1 and the float 1.0 are different here.
    if (a.a_type != b.a_type)
        return false;
    switch (a.a_type) {
    case A_LONG: return a.a_w.w_long == b.a_w.w_long;
    case A_FLOAT: return a.a_w.w_float == b.a_w.w_float;
    // Symbols and objects are equal when they are the same pointer, read through the union's
    // w_obj.
    default: return a.a_w.w_obj == b.a_w.w_obj;
    }
}

// value < query for one number, with the errors of other kinds.
bool less_than(const t_atom &value, const t_atom &query)
{
    // The type of the attribute's value picks the comparison, and the query is read as that type:
    // an integer attribute compares with the query as an integer.
    if (value.a_type == A_LONG)
        return value.a_w.w_long < atom_getlong(&query);
    // Both sides are narrowed to float, so numbers that differ only beyond float precision count
    // as equal and therefore not as less.
    if (value.a_type == A_FLOAT)
        return float(value.a_w.w_float) < float(atom_getfloat(&query));
    error("jpatcher_queryattr: not meaningful on this data type");
    return false;
}

// Both arrays must hold n atoms; the caller checks the counts first. The result is raw: negate may
// be changed here, and the caller applies it afterwards.
bool compare_values(kro_int op, kro_int &negate, kro_int n, const t_atom *value, const t_atom *query)
{
    if (op == 0) {
        for (kro_int i = 0; i < n; i++)
            if (!same_raw(value[i], query[i]))
                return false;
        return true;
    }
    if (op != -1 && op != 1) {
        error("jpatcher_queryattr: unknown attr_op");
        return false;
    }
    // "Not less than" is answered as "less than" with the inversion toggled. For value 5 and query
    // 3, less_than gives false and a negate of 0 becomes 1, so the caller ends with true. A negate
    // of 1 becomes 0, which turns the question back into "less than".
    if (op == 1)
        negate = !negate;
    if (n != 1) {
        error("jpatcher_queryattr: can't test array attr in this way");
        return false;
    }
    return less_than(value[0], query[0]);
}

}  // namespace

kro_int jpatcher_queryattr(t_jpatcher *p, t_symbol *attr, kro_int op, kro_int negate, kro_int valuecount,
                           const t_atom *values, kro_int *count, t_atom *atoms)
{
    if (!p || !attr || valuecount <= 0 || !values)
        return -1;
    return filter(count, atoms, [&](t_jbox *b) {
        // The null array asks the getter for a new one, which is freed below once the comparison
        // is done.
        kro_int ac = 0;
        t_atom *av = nullptr;
        // A box whose attribute can't be read is dropped whatever negate says; the inversion
        // applies to values that were obtained.
        if (object_attr_getvalueof(b, attr, &ac, &av) != 0 || !av)
            return false;
        // A copy for each box, because compare_values may toggle it. Sharing one variable would
        // make the answer alternate from box to box.
        kro_int flip = negate;
        // A differing number of values is a plain "no" without a comparison, so with negate set
        // and op 0 such a box is kept.
        bool result = ac == valuecount && compare_values(op, flip, ac, av, values);
        sysmem_freeptr(av);
        return flip ? !result : result;
    });
}

kro_int jpatcher_excludeboxes(t_jpatcher *p, kro_int excount, const t_atom *excluded, kro_int *count, t_atom *atoms)
{
    if (!p || !count)
        return -1;
    // Returns before the filter, so the array stays exactly as it was, including atoms that hold
    // no box.
    if (excount <= 0 || *count <= 0 || !excluded)
        return 0;
    // The marks live on the boxes and are shared with jpatcher_sortboxes_byzorder. They must be
    // cleared first, or boxes marked by an earlier call would be excluded too. Marking then lets
    // the filter test each box once instead of searching the excluded list.
    jpatcher_box_cleartemp(p);
    jpatcher_box_marktemp(p, excount, excluded);
    return filter(count, atoms, [](t_jbox *b) {
        kro_int marked = 0;
        jbox_counttemp(b, &marked);
        return marked == 0;
    });
}

//==============================================================================
// Sorting.

kro_int jbox_cmpfn_patching_rect_leftright(t_jbox *a, t_jbox *b) { return a->patching_rect.x <= b->patching_rect.x; }
// The exact opposite of the left-to-right test, strict where that one accepts equals. In the
// insertion sort this puts a box before the equal ones already placed: A and B, both at x 10, come
// out A, B left to right and B, A right to left. One direction is thus the other reversed. The
// vertical and presentation pairs work the same way.
kro_int jbox_cmpfn_patching_rect_rightleft(t_jbox *a, t_jbox *b) { return b->patching_rect.x < a->patching_rect.x; }
kro_int jbox_cmpfn_patching_rect_topbottom(t_jbox *a, t_jbox *b) { return a->patching_rect.y <= b->patching_rect.y; }
kro_int jbox_cmpfn_patching_rect_bottomtop(t_jbox *a, t_jbox *b) { return b->patching_rect.y < a->patching_rect.y; }

kro_int jbox_cmpfn_presentation_rect_leftright(t_jbox *a, t_jbox *b)
{
    return a->presentation_rect.x <= b->presentation_rect.x;
}

kro_int jbox_cmpfn_presentation_rect_rightleft(t_jbox *a, t_jbox *b)
{
    return b->presentation_rect.x < a->presentation_rect.x;
}

kro_int jbox_cmpfn_presentation_rect_topbottom(t_jbox *a, t_jbox *b)
{
    return a->presentation_rect.y <= b->presentation_rect.y;
}

kro_int jbox_cmpfn_presentation_rect_bottomtop(t_jbox *a, t_jbox *b)
{
    return b->presentation_rect.y < a->presentation_rect.y;
}

void jpatcher_sortboxes(t_jpatcher *p, kro_int count, t_atom *atoms, t_jbox_cmpfn cmp)
{
    if (!p || count < 2 || !atoms || !cmp)
        return;
    // Sorted apart from the array, so that all atoms are read before the first one is overwritten.
    std::vector<t_jbox *> placed;
    for (kro_int i = 0; i < count; i++) {
        t_jbox *b = box_at(atoms[i]);
        if (!b)
            continue;
        size_t at = 0;  // after the last placed box the comparison puts before b
        // The scan runs to the end because the last match counts, which makes the sort quadratic.
        // With left to right and x values 30, 10, 20: 30 is placed, 10 finds no match and goes to
        // 0, then 20 follows 10 at index 1, giving 10, 20, 30.
        for (size_t j = 0; j < placed.size(); j++)
            if (cmp(placed[j], b))
                at = j + 1;
        placed.insert(placed.begin() + long(at), b);
    }
    // Every slot is rewritten, so the caller's count stays valid; box_at returns null for the
    // padding.
    for (kro_int i = 0; i < count; i++)
        atom_setobj(&atoms[i], size_t(i) < placed.size() ? placed[size_t(i)] : nullptr);
}

void jpatcher_sortboxes_byxpos(t_jpatcher *p, t_object *view, kro_int flag, kro_int count, t_atom *atoms)
{
    // The comparison functions are tied to one rect each, so the view has to be resolved to a rect
    // before one is chosen.
    const bool present = rect_for(view) == SYM(presentation_rect);
    t_jbox_cmpfn cmp = present ? (flag ? jbox_cmpfn_presentation_rect_leftright : jbox_cmpfn_presentation_rect_rightleft)
                               : (flag ? jbox_cmpfn_patching_rect_leftright : jbox_cmpfn_patching_rect_rightleft);
    jpatcher_sortboxes(p, count, atoms, cmp);
}

void jpatcher_sortboxes_byypos(t_jpatcher *p, t_object *view, kro_int flag, kro_int count, t_atom *atoms)
{
    const bool present = rect_for(view) == SYM(presentation_rect);
    t_jbox_cmpfn cmp = present ? (flag ? jbox_cmpfn_presentation_rect_topbottom : jbox_cmpfn_presentation_rect_bottomtop)
                               : (flag ? jbox_cmpfn_patching_rect_topbottom : jbox_cmpfn_patching_rect_bottomtop);
    jpatcher_sortboxes(p, count, atoms, cmp);
}

void jpatcher_sortboxes_byzorder(t_jpatcher *p, kro_int flag, kro_int count, t_atom *atoms)
{
    if (!p || count < 2 || !atoms)
        return;
    // Replaces the temp marks on the patcher's boxes, so marks a caller has set do not survive
    // this call or a jpatcher_nearestbox that sorts.
    jpatcher_box_cleartemp(p);
    jpatcher_box_marktemp(p, count, atoms);
    // The stacking order is taken from the patcher's own list; the atoms only say which boxes take
    // part. A box listed twice is written once, and slots after the last write keep their old
    // atoms.
    std::vector<t_object *> order = jpatcher_listitems(p->boxes);
    kro_int written = 0;
    for (size_t k = 0; k < order.size() && written < count; k++) {
        // With the flag set the list is read from its end: of three boxes, k 0 takes index 2, the
        // front-most.
        auto *b = reinterpret_cast<t_jbox *>(order[flag ? order.size() - 1 - k : k]);
        kro_int marked = 0;
        jbox_counttemp(b, &marked);
        if (marked)
            atom_setobj(&atoms[written++], b);
    }
}

//==============================================================================
// Nearest box, inlet and outlet.

namespace {

// The distance from v to the span [lo, lo + size]; 0 inside it.
double outside(double v, double lo, double size)
{
    // For lo 10 and size 20, a v of 4 gives 6, a v of 35 gives 5 and a v of 20 gives 0.
    if (v < lo)
        return lo - v;
    if (v > lo + size)
        return v - (lo + size);
    return 0;
}

// The box of the array whose rect is nearest to the point.
t_jbox *nearest_by_distance(t_symbol *which, double x, double y, kro_int count, const t_atom *atoms)
{
    t_jbox *best = nullptr;
    double bestdist = k_far;
    for (kro_int i = 0; i < count; i++) {
        t_jbox *b = box_at(atoms[i]);
        t_rect r{};
        if (!b || jbox_getrect(b, which, &r) != 0)
            continue;
        const double dx = outside(x, r.x, r.width), dy = outside(y, r.y, r.height);
        // Left squared, since the order of distances is the same without the root: dx 3 and dy 4
        // give 25.
        const double d = dx * dx + dy * dy;
        if (d < bestdist) {
            bestdist = d;
            best = b;
        }
    }
    return best;
}

}  // namespace

kro_int jpatcher_nearestbox(t_jpatcher *p, t_object *view, double x, double y, kro_int count, const t_atom *atoms,
                            t_jbox **out)
{
    if (!p || !atoms || !out)
        return -1;
    *out = nullptr;
    t_symbol *which = rect_for(view);
    // The filter and the sort below work in place, so they get a copy; the caller's array is const
    // and is needed whole for the fallback.
    std::vector<t_atom> inside(atoms, atoms + (count > 0 ? count : 0));
    kro_int n = kro_int(inside.size());
    const t_pt pt{x, y};
    jpatcher_ptintersectsboxrect(p, &pt, which, &n, inside.data());
    if (n > 0) {
        // Front to back, so the first atom is the front-most box under the point. For a single box
        // the sort returns at once.
        jpatcher_sortboxes_byzorder(p, 1, n, inside.data());
        *out = box_at(inside[0]);
        return 0;
    }
    *out = nearest_by_distance(which, x, y, count, atoms);
    return 0;
}

namespace {

// The nearest iolet search: isoutlet picks outlets; a source limits inlets
// to those its outlet can connect to.
struct IoletSearch {
    t_object *view;       // view whose rects are used; may be null
    double x, y;          // the point
    bool isoutlet;        // outlets instead of inlets
    t_jbox *source;       // for inlets: the source box, or null
    kro_int sourceoutlet; // its outlet
    // These three change together: bestindex and bestdist describe an iolet of best and mean
    // nothing while best is null.
    t_jbox *best = nullptr;
    kro_int bestindex = -1;
    double bestdist = k_far;

    void visit(t_jbox *b)
    {
        // The source is no candidate for its own cord. Without a source this skips nothing, as b
        // is never null here.
        if (b == source)
            return;
        t_rect at{};
        if (jbox_get_rect_for_view(&b->b_ob, view, &at) != 0)
            return;
        const kro_int n = isoutlet ? jbox_numoutlets(b) : jbox_numinlets(b);
        for (kro_int i = 0; i < n; i++) {
            // Tested for each inlet, because one box can have inlets that accept the outlet and
            // others that do not.
            if (!isoutlet && source && !jbox_outletcanconnecttoinlet(b, source, sourceoutlet, i))
                continue;
            t_rect r{};
            if (jbox_ioplacement(b, view, i, &r, nullptr, isoutlet ? 1 : 0) != 0)
                continue;
            // The iolet's rect is relative to the box's corner, so both are added to reach the
            // centre. With the box at 100, the iolet at 5 with width 10 and the point at 112, cx
            // is 100 + 5 + 5 - 112 = -2.
            const double cx = at.x + r.x + r.width * 0.5 - x, cy = at.y + r.y + r.height * 0.5 - y;
            const double d = cx * cx + cy * cy;
            if (d < bestdist) {
                bestdist = d;
                best = b;
                bestindex = i;
            }
        }
    }
};

// Takes the search by value and returns it, so each call starts from an empty best.
IoletSearch search_iolets(IoletSearch s, kro_int count, const t_atom *atoms)
{
    for (kro_int i = 0; i < count; i++)
        if (t_jbox *b = box_at(atoms[i]))
            s.visit(b);
    return s;
}

}  // namespace

kro_int jpatcher_nearestconnectableinlet(t_jpatcher *p, t_object *view, double x, double y, t_jbox *source,
                                         kro_int outlet, kro_int count, const t_atom *atoms, t_jbox **box,
                                         kro_int *inlet)
{
    if (!p || !atoms)
        return -1;
    // The braces fill the fields in the order they are declared, and the best fields keep their
    // defaults. Reordering the struct's fields would silently change what these values mean.
    IoletSearch s = search_iolets({view, x, y, false, source, outlet}, count, atoms);
    if (box)
        *box = s.best;
    if (inlet)
        *inlet = s.best ? s.bestindex : -1;
    return 0;
}

kro_int jpatcher_nearestinlet(t_jpatcher *p, t_object *view, double x, double y, kro_int count, const t_atom *atoms,
                              t_jbox **box, kro_int *inlet)
{
    // With a null source the connection test is skipped, so the outlet 0 is not looked at.
    return jpatcher_nearestconnectableinlet(p, view, x, y, nullptr, 0, count, atoms, box, inlet);
}

kro_int jpatcher_nearestoulet(t_jpatcher *p, t_object *view, double x, double y, kro_int count, const t_atom *atoms,
                              t_jbox **box, kro_int *outlet)
{
    if (!p || !view || !atoms || !box || !outlet)
        return -1;
    IoletSearch s = search_iolets({view, x, y, true, nullptr, 0}, count, atoms);
    *box = s.best;
    *outlet = s.best ? s.bestindex : 0;
    return 0;
}

//==============================================================================
// Hit-testing and span.

kro_int jpatcher_hittest(t_jpatcher *p, t_object *view, double x, double y, kro_int *part, t_jbox **box,
                         kro_int *index)
{
    // The outputs are cleared before the arguments are checked, so they are defined after a -1 as
    // well.
    if (part)
        *part = 0;
    if (box)
        *box = nullptr;
    if (index)
        *index = 0;
    if (!p || !view)
        return -1;
    std::vector<t_atom> visible;
    for (t_object *o : jpatcher_listitems(p->boxes)) {
        auto *b = reinterpret_cast<t_jbox *>(o);
        // Hidden boxes can't be hit even while the patcher is being edited; background boxes are
        // left out just while the background is locked.
        if (b->hidden || (p->bglocked && b->background))
            continue;
        t_atom a;
        atom_setobj(&a, b);
        visible.push_back(a);
    }
    t_jbox *found = nullptr;
    // For an empty vector data() may be null, which makes this return -1. found then stays null,
    // the right answer, so the result is not checked.
    jpatcher_nearestbox(p, view, x, y, kro_int(visible.size()), visible.data(), &found);
    if (box)
        *box = found;
    // The box found may lie away from the point; this call settles whether a part of it was really
    // hit.
    if (found)
        jbox_hittest(found, view, x, y, part, index);
    return 0;
}

namespace {

// Bounds grown to hold r.
struct Bounds {
    // Starts inside out, so the first rect replaces all four sides. Rects (10, 10, 20, 20) and
    // (50, 0, 10, 10) give left 10, top 0, right 60 and bottom 30.
    double left = k_far, top = k_far, right = -k_far, bottom = -k_far;
    bool any = false;

    void add(const t_rect &r)
    {
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
        any = true;
    }
};

void add_cords(t_jpatcher *p, t_object *view, kro_int count, const t_atom *atoms, Bounds &bounds)
{
    kro_int n = 0;
    t_atom *cords = nullptr;
    jpatcher_getfullyconnectedlines(p, count, atoms, &n, &cords);
    // Hidden cords are left out in a locked view alone; unlocked, or without a view, they count
    // towards the span.
    const bool locked = view && patcherview_get_locked(view);
    for (kro_int i = 0; i < n; i++) {
        auto *l = reinterpret_cast<t_jpatchline *>(cords[i].a_w.w_obj);
        if (locked && l->hidden)
            continue;
        t_rect r{};
        jpatchline_getbounds(l, &r);
        bounds.add(r);
    }
    if (cords)
        sysmem_freeptr(cords);
}

}  // namespace

kro_int jpatcher_boxspan(t_jpatcher *p, t_object *view, kro_int count, const t_atom *atoms, t_rect *r)
{
    if (!p || !r)
        return -1;
    // Stays null when the caller's array is used, so the release at the end can't touch that
    // array.
    t_atom *all = nullptr;
    if (count == 0 || !atoms) {
        jpatcher_getboxes(p, &count, &all);
        atoms = all;
    }
    Bounds bounds;
    for (kro_int i = 0; i < count; i++) {
        t_jbox *b = box_at(atoms[i]);
        t_rect br{};
        if (!b || (view && jbox_hiddenforview(b, view)) || jbox_get_rect_for_view(&b->b_ob, view, &br) != 0)
            continue;
        bounds.add(br);
    }
    // Without this the size would come out as -1e10 - 1e10 = -2e10.
    if (!bounds.any) {
        bounds = Bounds();
        bounds.left = bounds.top = bounds.right = bounds.bottom = 0;
    }
    // Must run before all is released, since atoms may point into it.
    if (count > 0 && !(view && patcherview_get_presentation(view)))
        add_cords(p, view, count, atoms, bounds);
    *r = {bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top};
    if (all)
        sysmem_freeptr(all);
    return 0;
}

//==============================================================================
// The saved patcher dictionary.

namespace {

bool has_all(t_dictionary *box, t_dictionary *inst, t_symbol **keys)
{
    // A null or empty key list asks for nothing, so every box passes. A key may be found in either
    // dictionary, and inst may be null.
    for (t_symbol **k = keys; k && *k; k++)
        if (!dictionary_hasentry(box, *k) && !(inst && dictionary_hasentry(inst, *k)))
            return false;
    return true;
}

t_dictionary *query_sub_dictionary(t_dictionary *d, t_symbol *key)
{
    t_object *o = nullptr;
    if (!d || dictionary_getdictionary(d, key, &o) != 0)
        return nullptr;
    return reinterpret_cast<t_dictionary *>(o);
}

// The result is a new dictionary that belongs to the caller, filled from the box and, when
// present, its instance attributes.
t_dictionary *entries_of(t_dictionary *box, t_dictionary *inst, t_symbol **keys, t_symbol **extrakeys)
{
    t_dictionary *found = dictionary_new();
    if (!found)
        return nullptr;
    for (t_symbol **list : {keys, extrakeys}) {
        if (!list)
            continue;
        dictionary_copyentries(box, found, list);
        if (inst)
            dictionary_copyentries(inst, found, list);
    }
    return found;
}

}  // namespace

kro_int jpatcher_dictionary_query(t_dictionary *d, void *unused, t_symbol **keys, t_symbol **extrakeys,
                                  kro_int *count, t_atom **atoms)
{
    (void)unused;
    if (count)
        *count = 0;
    if (atoms)
        *atoms = nullptr;
    t_dictionary *patcher = query_sub_dictionary(d, SYM(patcher));
    kro_int n = 0;
    t_atom *boxes = nullptr;
    // boxes is read below and not freed here.
    if (!patcher || !count || !atoms || dictionary_getatoms(patcher, SYM(boxes), &n, &boxes) != 0)
        return -1;
    std::vector<t_atom> found;
    for (kro_int i = 0; i < n; i++) {
        auto *entry = static_cast<t_object *>(boxes[i].a_type == A_OBJ ? boxes[i].a_w.w_obj : nullptr);
        // The class is checked before the cast, because an object atom could hold something other
        // than a dictionary.
        if (!entry || object_classname(entry) != SYM(dictionary))
            continue;
        t_dictionary *box = query_sub_dictionary(reinterpret_cast<t_dictionary *>(entry), SYM(box));
        if (!box)
            continue;
        t_dictionary *inst = query_sub_dictionary(box, SYM(instance_attributes));
        if (!has_all(box, inst, keys))
            continue;
        // A box for which no dictionary could be made is passed over, and the query goes on.
        if (t_dictionary *match = entries_of(box, inst, keys, extrakeys)) {
            t_atom a;
            atom_setobj(&a, match);
            found.push_back(a);
        }
    }
    if (found.empty())
        return 0;
    kro_int made = 0;
    // *atoms was set to null above, so this allocates the array the caller gets.
    if (atom_copyargv(kro_int(found.size()), found.data(), atoms) != 0) {
        // Nothing else holds the new dictionaries at this point, so they have to be freed here.
        for (t_atom &a : found)
            object_free(a.a_w.w_obj);
        return -1;
    }
    made = kro_int(found.size());
    *count = made;
    return 0;
}
