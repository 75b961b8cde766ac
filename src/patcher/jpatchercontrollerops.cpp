// jpatchercontrollerops.cpp - the controller's undoable edits of existing
// boxes and cords: moving and sizing boxes, setting a box's rectangle,
// fitting widths, lining boxes and cords up, moving cord segments and whole
// cords, the stacking order and the background layer, and box and patcher
// attributes. Each opens a transaction, records its inverse, performs the
// change (mostly through the patcher's own messages) and ends the
// transaction; undo runs the inverse, which is again one of these messages.
//
// Invariant: atoms of the wrong kinds answer -1 before any transaction is
// opened; boxes and cords that do not resolve are skipped. Main thread only.
#include <cmath>
#include <vector>

#include "kro/attr.h"
#include "kro/attrattr.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/defaults.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcheredit.h"
#include "kro/jpatchline.h"
#include "kro/linklist.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatchercontroller_internal.h"
#include "kernel/symname.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/jundo_internal.h"
#include "patcher/jpatcheredit_internal.h"
#include "obex/class_internal.h"
#include "settings/defaults_internal.h"

#define SYM(name) (_common_symbols->s_##name)

namespace {

// Only a float atom passes, so an integer offset makes the move, size and cord messages answer -1
// instead of being converted.
bool is_float(const t_atom &a) { return a.a_type == A_FLOAT; }

// Resolves an atom to a box, and gives null for anything whose class is not a UI class, such as an
// atom that names nothing. Callers use that null to skip the entry, so one list may mix boxes with
// other objects.
t_jbox *jbox_of_atom(t_jpatchercontroller *c, const t_atom *a)
{
    t_object *o = jpatchercontroller_boxfromatom(c, a);
    return o && class_is_ui(object_class(o)) ? reinterpret_cast<t_jbox *>(o) : nullptr;
}

// The counterpart of jbox_of_atom for cords. Comparing the class name by pointer works because
// symbols are interned. It also accepts the moniker atoms stored in inverses, which is how a
// replayed inverse finds its cord again.
t_jpatchline *cord_of(t_jpatchercontroller *c, const t_atom *a)
{
    t_object *o = jpatchercontroller_boxfromatom(c, a);
    return o && object_classname(o) == SYM(jpatchline) ? reinterpret_cast<t_jpatchline *>(o) : nullptr;
}


// The innermost open transaction's group, or null when none is open. Fetch it again after each
// begin, because a group read earlier may not be the one that inverses must now go into.
t_jundo_commandgroup *top_group(t_jpatchercontroller *c) { return jpatchercontroller_toptransaction(c); }

}  // namespace

//==============================================================================
// Geometry.

// "moveboxes" and "sizeboxes": the starting rects are recorded only when no
// transaction holds anything yet, so a drag of many steps undoes at once.
static kro_int move_or_size(t_jpatchercontroller *c, kro_int ac, t_atom *av, const char *key,
                            kro_int (*patcher_message)(t_jpatcher *, t_symbol *, kro_int, t_atom *), t_symbol *s)
{
    // Expected atoms are the rect kind, dx, dy and then at least one box. The checks come first so
    // that a malformed message leaves no transaction open.
    if (ac < 4 || !av || av[0].a_type != A_SYM || !is_float(av[1]) || !is_float(av[2]))
        return -1;
    t_jundo_commandgroup *open = top_group(c);
    // This has to be decided before the begin below, while the top group is still the caller's. If
    // a drag holds a transaction open, its first step finds 0 commands and records the rects; the
    // second step finds them there and records nothing, so undo goes back to the start of the
    // drag. With no outer transaction, each call records its own rects.
    const bool fresh = !open || jundo_commandgroup_numcommands(open) == 0;
    jpatchercontroller_begintransaction_localized(c, sym(key));
    if (fresh)
        jpatchercontroller_dosaveboxrects(c, top_group(c), av[0].a_w.w_sym, ac - 3, av + 3);
    // The rects were saved above, before the patcher changes them. The patcher's own answer is
    // dropped, so callers get 0 once the atoms have passed the check.
    patcher_message(c->patcher, s, ac, av);
    jpatchercontroller_endtransaction(c);
    return 0;
}

kro_int jpc_moveboxes(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av)
{
    return move_or_size(c, ac, av, "move", jpatcher_moveboxes, s);
}

static kro_int jpc_sizeboxes(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av)
{
    return move_or_size(c, ac, av, "size", jpatcher_sizeboxes, s);
}

// Atoms are the rect kind, a save flag, the box, then x, y, width and height, seven in all. The
// flag lets a caller that has already recorded the old rect set a new one without adding a second
// inverse.
kro_int jpc_setboxrect(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 7 || !av || av[0].a_type != A_SYM)
        return -1;
    t_symbol *which = av[0].a_w.w_sym;
    jpatchercontroller_begintransaction_localized(c, sym("setboxrect"));
    // The old rect must be read before jbox_set_rect_for_sym overwrites it.
    if (atom_getlong(&av[1]))
        jpatchercontroller_dosaveboxrects(c, top_group(c), which, 1, &av[2]);
    // A box that does not resolve leaves the answer at 0; otherwise the caller gets the outcome of
    // the rect setter.
    kro_int result = 0;
    if (t_jbox *b = jbox_of_atom(c, &av[2])) {
        const t_rect r{float(atom_getfloat(&av[3])), float(atom_getfloat(&av[4])), float(atom_getfloat(&av[5])),
                       float(atom_getfloat(&av[6]))};
        result = jbox_set_rect_for_sym(&b->b_ob, which, &r);
    }
    jpatchercontroller_endtransaction(c);
    return result;
}

// Records the current rects without changing them, for callers that go on to change the rects by
// another route. It has to run before that change, since what it stores is what undo brings back.
kro_int jpatchercontroller_saveboxrects(t_jpatchercontroller *c, t_symbol *which, kro_int ac, const t_atom *boxes)
{
    if (!c)
        return -1;
    jpatchercontroller_begintransaction_localized(c, sym("saveboxrects"));
    kro_int result = jpatchercontroller_dosaveboxrects(c, top_group(c), which, ac, boxes);
    jpatchercontroller_endtransaction(c);
    return result;
}

// "bfixwidth" to each box whose class has it, with the view as one atom.
kro_int jpc_fixwidth(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    // The first atom is the view and the boxes follow, so fewer than two atoms means there is
    // nothing to fit. That answers 0, not an error, and opens no transaction.
    if (ac < 2 || !av)
        return 0;
    jpatchercontroller_begintransaction_command(c, sym("fixwidth"));
    // The widths are chosen by the boxes themselves in bfixwidth, so the inverse cannot be
    // computed from the arguments and the rects are saved beforehand.
    jpatchercontroller_saveboxrect(c, top_group(c), ac, av);
    for (kro_int i = 1; i < ac; i++)
        if (t_jbox *b = jbox_of_atom(c, &av[i]))
            if (jbox_findmethod(b, SYM(bfixwidth)))
                typedmess(&b->b_ob, SYM(bfixwidth), 1, &av[0]);
    return jpatchercontroller_endtransaction(c);
}

namespace {

// The smallest and largest x and y of the boxes' rects of one kind.
struct Spread {
    // The bounds start inverted so that the first box replaces all four. With no box at all both
    // spreads stay at -2e10, which compares as equal and leaves the later loops nothing to do.
    double minx = 1e10, maxx = -1e10, miny = 1e10, maxy = -1e10;
};

}  // namespace

// Lines boxes up along the axis on which they are already spread out more. It works in two passes:
// the first collects the rects and their bounds, the second writes each box back through the
// undoable setboxrect. At least two boxes are needed; fewer answer 0.
static kro_int jpc_alignboxes(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac <= 2 || !av || av[0].a_type != A_SYM)
        return 0;
    t_symbol *which = av[0].a_w.w_sym;
    jpatchercontroller_begintransaction_command(c, sym("lineup"));
    std::vector<std::pair<t_atom, t_rect>> boxes;
    Spread s;
    for (kro_int i = 1; i < ac; i++) {
        t_jbox *b = jbox_of_atom(c, &av[i]);
        t_rect r{};
        // A box without a rect of the requested kind is left out of the bounds as well as the
        // move, so it cannot influence the reference.
        if (!b || jbox_get_rect_for_sym(&b->b_ob, which, &r) != 0)
            continue;
        boxes.emplace_back(av[i], r);
        s.minx = std::min(s.minx, r.x), s.maxx = std::max(s.maxx, r.x);
        s.miny = std::min(s.miny, r.y), s.maxy = std::max(s.maxy, r.y);
    }
    // For boxes at (10, 20) and (110, 25) the spreads are 100 and 5, so they form a row: the
    // leftmost box gives the reference y of 20 and the second box moves from y 25 to 20. Equal
    // spreads count as a column, which aligns x.
    const bool horizontal = s.maxx - s.minx > s.maxy - s.miny;
    double reference = 0;
    // The exact comparison is sound because the minimum was copied from one of these same rects.
    // When several boxes share the minimum, the first in the list supplies the reference.
    for (auto &[a, r] : boxes)
        if (horizontal ? r.x == s.minx : r.y == s.miny) {
            reference = horizontal ? r.y : r.x;
            break;
        }
    for (auto &[a, r] : boxes) {
        t_rect moved = r;
        (horizontal ? moved.y : moved.x) = reference;
        // The save flag of 1 makes each nested call record the old rect of its box, so this method
        // records nothing itself.
        jpatchercontroller_setboxrect(c, 1, &a, which, &moved);
    }
    jpatchercontroller_endtransaction(c);
    return 0;
}

// Straightens cords by moving a box sideways until the centre of the outlet and the centre of the
// inlet share the same x. The cords come from the patcher's list of those fully connected among
// the given boxes. Only the patching rect is changed, and only its x.
kro_int jpatchercontroller_alignconnections(t_jpatchercontroller *c, void *ignored, kro_int ac, const t_atom *boxes)
{
    (void)ignored;
    if (!c)
        return -1;
    kro_int n = 0;
    t_atom *cords = nullptr;
    kro_int result = jpatcher_getfullyconnectedlines(c->patcher, ac, boxes, &n, &cords);
    bool opened = false;
    for (kro_int i = 0; i < n; i++) {
        auto *l = reinterpret_cast<t_jpatchline *>(cords[i].a_w.w_obj);
        // Only cords on a leftmost inlet or a leftmost outlet take part; a cord with both numbers
        // above 0 moves nothing, nor does one that lacks a box at either end.
        if ((l->inletnum != 0 && l->outletnum != 0) || !l->box1 || !l->box2)
            continue;
        // Both rects are read afresh for each cord, because an earlier pass of this loop may have
        // moved one of these boxes.
        t_rect out{}, in{}, from = l->box1->patching_rect, to = l->box2->patching_rect;
        jbox_ioplacement(l->box1, nullptr, l->outletnum, &out, nullptr, 1);
        jbox_ioplacement(l->box2, nullptr, l->inletnum, &in, nullptr, 0);
        // Positive when the outlet lies to the right of the inlet. With an outlet centre at 105
        // and an inlet centre at 85, delta is 20: a cord into inlet 0 moves its destination box
        // right by 20, while any other accepted cord moves its source box left by 20.
        const double delta = (from.x + out.x + out.width * 0.5) - (to.x + in.x + in.width * 0.5);
        // The transaction is opened at the first cord that qualifies, so a call that finds none
        // leaves no empty step behind. The flag also decides whether there is a transaction to
        // end.
        if (!opened)
            opened = jpatchercontroller_begintransaction_command(c, sym("lineupconnections")) == 0;
        t_jbox *moving = l->inletnum == 0 ? l->box2 : l->box1;
        t_rect r = moving->patching_rect;
        r.x += l->inletnum == 0 ? delta : -delta;
        t_atom a = jpc_obj(moving);
        jpatchercontroller_setboxrect(c, 1, &a, SYM(patching_rect), &r);
    }
    if (opened)
        jpatchercontroller_endtransaction(c);
    // The lookup hands over the array, not the cords in it, so only the array is freed.
    if (cords)
        sysmem_freeptr(cords);
    // This is the outcome of the cord lookup, not of the moves.
    return result;
}

//==============================================================================
// Cords.

static kro_int jpc_movesegment(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    // Atoms are the cord, an integer segment number, dx and dy. The recorded inverse has the same
    // layout with the offsets negated, so undo can send it back through this same message.
    if (ac < 4 || !av || av[0].a_type != A_OBJ || av[1].a_type != A_LONG || !is_float(av[2]) || !is_float(av[3]))
        return -1;
    t_jpatchline *l = cord_of(c, &av[0]);
    if (!l)
        return -1;
    const double dx = atom_getfloat(&av[2]), dy = atom_getfloat(&av[3]);
    kro_int n = 0;
    t_atom *recorded = nullptr;
    t_jundo_commandgroup *open = top_group(c);
    if (open && jundo_commandgroup_getargsiftopmatches(open, SYM(movesegment), &n, &recorded) == 0 && recorded &&
        n == ac && cord_of(c, &recorded[0]) == l) {
        // One drag of a segment is one step: the inverse grows in place.
        atom_setfloat(&recorded[2], atom_getfloat(&recorded[2]) - dx);
        atom_setfloat(&recorded[3], atom_getfloat(&recorded[3]) - dy);
    } else {
        // The moniker is obtained before the transaction opens, so a cord that has none answers -1
        // with nothing recorded and nothing moved.
        t_atom moniker;
        if (!jpc_moniker_atom(c, &av[0], &moniker))
            return -1;
        jpatchercontroller_begintransaction_localized(c, sym("movesegment"));
        jpc_push(top_group(c), nullptr, SYM(movesegment), {moniker, av[1], jpc_float(-dx), jpc_float(-dy)});
        jpatchercontroller_endtransaction(c);
    }
    // The cord receives the message itself, so its own atom is dropped and only the segment and
    // the two offsets are passed on.
    t_atom args[3] = {av[1], av[2], av[3]}, rv;
    return object_method_typed(l, SYM(movesegment), 3, args, &rv);
}

// Moves whole cords by offsetting their midpoints. Unlike most edits here it changes the cords
// first and records afterwards, which works because the inverse needs only the negated offsets and
// the monikers, not the old midpoints.
static kro_int jpc_movelines(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 2 || !av || !is_float(av[0]) || !is_float(av[1]))
        return -1;
    // Valid offsets without a cord are not an error. This also makes an inverse that ended up with
    // no cords harmless to replay.
    if (ac == 2)
        return 0;
    const double dx = atom_getfloat(&av[0]), dy = atom_getfloat(&av[1]);
    std::vector<t_atom> inverse{jpc_float(-dx), jpc_float(-dy)};
    for (kro_int i = 2; i < ac; i++) {
        t_jpatchline *l = cord_of(c, &av[i]);
        t_atom moniker;
        // A cord that cannot be named for undo is not moved either, which keeps the inverse
        // matched to exactly the cords that changed.
        if (!l || !jpc_moniker_atom(c, &av[i], &moniker))
            continue;
        inverse.push_back(moniker);
        jpatchline_offsetmidpoints(l, dx, dy);
    }
    jpatchercontroller_begintransaction_localized(c, sym("movelines"));
    kro_int result = jpc_push(top_group(c), nullptr, SYM(movelines), inverse);
    jpatchercontroller_endtransaction(c);
    return result;
}

// Takes one segment out of a cord. A null controller or cord, or an atom that is not a cord,
// answers -1. Since a removed segment cannot be rebuilt from its number, undo restores the cord's
// whole midpoints attribute, saved before the removal.
kro_int jpatchercontroller_removesegment(t_jpatchercontroller *c, const t_atom *cord, kro_int segment)
{
    t_jpatchline *l = c && cord ? cord_of(c, cord) : nullptr;
    if (!l)
        return -1;
    jpatchercontroller_begintransaction_localized(c, sym("removesegment"));
    jpatchercontroller_saveattr(c, top_group(c), 1, cord, sym("midpoints"));
    jpatchline_removesegment(l, segment);
    jpatchercontroller_endtransaction(c);
    return 0;
}

// Lets each cord line itself up, after saving the midpoints of all of them in one inverse. The
// answer is that of opening the transaction; atoms that are not cords are skipped.
static kro_int jpc_alignlines(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    kro_int result = jpatchercontroller_begintransaction_command(c, sym("lineup"));
    jpatchercontroller_saveattr(c, top_group(c), ac, av, sym("midpoints"));
    for (kro_int i = 0; i < ac; i++)
        if (t_jpatchline *l = cord_of(c, &av[i]))
            jpatchline_lineup(l);
    jpatchercontroller_endtransaction(c);
    return result;
}

//==============================================================================
// Stacking order and background.

namespace {

using patcher_message = kro_int (*)(t_jpatcher *, t_symbol *, kro_int, t_atom *);

// The shared body of the six stacking and background messages. Old z-orders are saved before the
// patcher's message runs, as they cannot be read afterwards. The two background messages also
// change an attribute, so they save it too. The patcher's answer is dropped in favour of the one
// from ending the transaction.
kro_int jpatchercontrollerops_restack(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av, const char *command,
                patcher_message message, bool background)
{
    jpatchercontroller_begintransaction_command(c, sym(command));
    jpatchercontroller_savezorders(c, top_group(c), ac, av);
    if (background)
        jpatchercontroller_saveattr(c, top_group(c), ac, av, SYM(background));
    message(c->patcher, s, ac, av);
    return jpatchercontroller_endtransaction(c);
}

}  // namespace

static kro_int jpc_bringtofront(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av)
{
    return jpatchercontrollerops_restack(c, s, ac, av, "bfront", jpatcher_bringtofront, false);
}

static kro_int jpc_sendtoback(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av)
{
    return jpatchercontrollerops_restack(c, s, ac, av, "back", jpatcher_sendtoback, false);
}

static kro_int jpc_bringforward(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av)
{
    return jpatchercontrollerops_restack(c, s, ac, av, "forward", jpatcher_bringforward, false);
}

static kro_int jpc_sendbackward(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av)
{
    return jpatchercontrollerops_restack(c, s, ac, av, "backward", jpatcher_sendbackward, false);
}

static kro_int jpc_excludebg(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av)
{
    return jpatchercontrollerops_restack(c, s, ac, av, "excludebg", jpatcher_excludebg, true);
}

static kro_int jpc_includebg(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av)
{
    return jpatchercontrollerops_restack(c, s, ac, av, "includebg", jpatcher_includebg, true);
}

// Pairs (box, the box directly in front of it or the empty symbol): passes
// over the pairs until one changes nothing.
static kro_int jpc_setzorder(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    // The atoms are read two at a time, so an odd count is refused. An empty list is accepted and
    // changes no box.
    if (ac % 2 != 0 || (ac > 0 && !av))
        return -1;
    jpatchercontroller_begintransaction_localized(c, sym("changezorder"));
    // The present order of the listed boxes is gathered into a group of its own, pushed as one
    // entry of the transaction. It needs only the first atom of each pair, the box that is to
    // move.
    if (t_jundo_commandgroup *order = jundo_commandgroup_new("Set z-order")) {
        std::vector<t_atom> firsts;
        for (kro_int i = 0; i < ac; i += 2)
            firsts.push_back(av[i]);
        jpatchercontroller_savezorders(c, order, kro_int(firsts.size()), firsts.data());
        jundo_commandgroup_push(top_group(c), &order->g_ob);
    }
    // One pass may not be enough, because placing a box can break a pair handled earlier. From the
    // order A, B, C with the pairs (A, C) and (C, B), the first pass gives B, A, C and then C, B,
    // A; the second puts A before C for A, C, B; the third changes nothing and ends the loop.
    for (bool changed = true; changed;) {
        changed = false;
        for (kro_int i = 0; i < ac; i += 2) {
            t_jbox *b = jbox_of_atom(c, &av[i]);
            if (!b)
                continue;
            t_jbox *want = jbox_of_atom(c, &av[i + 1]);
            void *next = nullptr;
            // The list runs from back to front, so the next element is the box directly in front;
            // next stays null for the front-most box.
            linklist_next(c->patcher->boxes, b, &next);
            if (next == want || (!want && !next))
                continue;
            jbox_orderbefore(b, want);
            changed = true;
        }
    }
    jpatchercontroller_endtransaction(c);
    return 0;
}

//==============================================================================
// Attributes.

kro_int jpc_setattr(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    // Atoms are the attribute name, the number of values n, the n values and then the boxes. At
    // least one box must remain after the values.
    if (ac <= 2 || !av || av[0].a_type != A_SYM)
        return -1;
    const kro_int n = atom_getlong(&av[1]);
    // For a name, a count of 1, one value and two boxes there are 5 atoms, so 5 - 1 - 2 leaves 2
    // boxes, starting at index 3. A count larger than the atoms supplied gives zero or less and is
    // refused.
    const kro_int boxes = ac - n - 2;
    if (n < 0 || boxes <= 0)
        return -1;
    t_symbol *attr = av[0].a_w.w_sym;
    jpatchercontroller_begintransaction(c, "setattr");
    jpatchercontroller_saveattr(c, top_group(c), boxes, av + 2 + n, attr);
    // Objects are resolved without the UI class filter, so attributes of cords can be set this way
    // too.
    for (kro_int i = 2 + n; i < ac; i++)
        if (t_object *o = jpatchercontroller_boxfromatom(c, &av[i]))
            object_attr_setvalueof(o, attr, n, av + 2);
    jpatchercontroller_endtransaction(c);
    return 0;
}

// The six flag messages: their command's transaction around one "setattr".
static kro_int jpatchercontrollerops_set_flag(t_jpatchercontroller *c, const char *command, t_symbol *attr, kro_int value, kro_int ac,
                        t_atom *av)
{
    // The outer transaction carries the user's command name, while the inner setattr does the
    // checking, saves the old values and sets the new one. With no boxes setattr answers -1, and
    // the outer transaction is still ended.
    jpatchercontroller_begintransaction_command(c, sym(command));
    kro_int result = jpc_call(jpc_setattr, c, "setattr", jpc_join({jpc_sym(attr), jpc_long(1), jpc_long(value)}, ac, av));
    jpatchercontroller_endtransaction(c);
    return result;
}

static kro_int jpc_addtopresentation(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    return jpatchercontrollerops_set_flag(c, "addtopresentation", SYM(presentation), 1, ac, av);
}

static kro_int jpc_removefrompresentation(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    return jpatchercontrollerops_set_flag(c, "removefrompresentation", SYM(presentation), 0, ac, av);
}

static kro_int jpc_ignoreclick(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    return jpatchercontrollerops_set_flag(c, "ignoreclick", SYM(ignoreclick), 1, ac, av);
}

// The opposite of ignoreclick: both write the same attribute, one with 1 and the other with 0, as
// the presentation and hidden pairs do.
static kro_int jpc_respondtoclick(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    return jpatchercontrollerops_set_flag(c, "respondtoclick", SYM(ignoreclick), 0, ac, av);
}

static kro_int jpc_hide(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    return jpatchercontrollerops_set_flag(c, "hide", SYM(hidden), 1, ac, av);
}

static kro_int jpc_show(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    return jpatchercontrollerops_set_flag(c, "show", SYM(hidden), 0, ac, av);
}

// Whether the attribute has an object default (its "defaultname").
static bool has_default(t_object *x, t_symbol *name)
{
    // Tests for an attribute of the attribute, so the attribute itself must be looked up first.
    return object_attr_get(x, name) && object_attr_attr_get(x, name, sym("defaultname"));
}

// Puts attributes back to their object defaults, one undoable setattr for each attribute that
// differs, all inside a single transaction. The answer is the outcome of the last default read, or
// 0 when none was read.
kro_int jpatchercontroller_setdefaults(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes)
{
    if (!c)
        return -1;
    kro_int result = 0;
    jpatchercontroller_begintransaction_command(c, sym("setdefaults"));
    for (kro_int i = 0; i < ac; i++) {
        t_jbox *b = jbox_of_atom(c, &boxes[i]);
        kro_int count = 0;
        t_symbol **names = nullptr;
        if (!b || object_attr_getnames(b, &count, &names) != 0)
            continue;
        for (kro_int k = 0; k < count; k++) {
            // Attributes already at their default are passed over, which keeps needless entries
            // out of the undo step.
            if (!has_default(&b->b_ob, names[k]) || defaults_comparevalue(&b->b_ob, names[k]))
                continue;
            kro_int n = 0;
            t_atom *value = nullptr;
            char alloc = 0;
            result = defaults_attr_getvalueof(&b->b_ob, names[k], &n, &value, &alloc);
            if (result == 0 && n > 0 && value)
                jpatchercontroller_setattr(c, 1, &boxes[i], names[k], n, value);
            // The value belongs to this method only when the alloc flag is set; it can be freed
            // here because setattr has already copied the atoms into its own argument list.
            if (alloc && value)
                sysmem_freeptr(value);
        }
        if (names)
            sysmem_freeptr(names);
    }
    jpatchercontroller_endtransaction(c);
    return result;
}

// Sets an attribute of the patcher itself, saving its old value first. The atoms are the name, a
// count and the values.
static kro_int jpc_setpatcherattr(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 2 || !av || av[0].a_type != A_SYM)
        return -1;
    t_symbol *attr = av[0].a_w.w_sym;
    jpatchercontroller_begintransaction_localized(c, sym("patcherattrchange"));
    jpatchercontroller_savepatcherattr(c, top_group(c), attr);
    // The count is held to the values really present: a count of 4 with 5 atoms in all gives 3. A
    // negative count becomes 0.
    kro_int n = std::min(atom_getlong(&av[1]), ac - 2);
    object_attr_setvalueof(&c->patcher->p_ob, attr, n > 0 ? n : 0, av + 2);
    jpatchercontroller_endtransaction(c);
    return 0;
}

//==============================================================================
// Plain functions.

kro_int jpatchercontroller_moveboxes(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes, t_symbol *which,
                                     double dx, double dy)
{
    // The plain functions build the atom list their message expects and run the same body, so
    // direct calls and messages share one set of checks and one undo path.
    return jpc_call(jpc_moveboxes, c, "moveboxes", jpc_join({jpc_sym(which), jpc_float(dx), jpc_float(dy)}, ac, boxes));
}

kro_int jpatchercontroller_sizeboxes(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes, t_symbol *which,
                                     double dx, double dy)
{
    return jpc_call(jpc_sizeboxes, c, "sizeboxes", jpc_join({jpc_sym(which), jpc_float(dx), jpc_float(dy)}, ac, boxes));
}

// Both pointers are checked here because they are dereferenced while the seven atoms are being
// built. A nonzero save records the old rect for undo.
kro_int jpatchercontroller_setboxrect(t_jpatchercontroller *c, kro_int save, const t_atom *box, t_symbol *which,
                                      const t_rect *r)
{
    if (!box || !r)
        return -1;
    return jpc_call(jpc_setboxrect, c, "setboxrect",
                {jpc_sym(which), jpc_long(save), *box, jpc_float(r->x), jpc_float(r->y), jpc_float(r->width),
                 jpc_float(r->height)});
}

kro_int jpatchercontroller_fixwidth(t_jpatchercontroller *c, t_object *view, kro_int ac, const t_atom *boxes)
{
    return jpc_call(jpc_fixwidth, c, "fixwidth", jpc_join({jpc_obj(view)}, ac, boxes));
}

kro_int jpatchercontroller_alignboxes(t_jpatchercontroller *c, t_symbol *which, void *ignored, kro_int ac,
                                      const t_atom *boxes)
{
    (void)ignored;
    return jpc_call(jpc_alignboxes, c, "alignboxes", jpc_join({jpc_sym(which)}, ac, boxes));
}

// The cord is copied into the atom list, so a null one has to be refused before the call.
kro_int jpatchercontroller_movesegment(t_jpatchercontroller *c, const t_atom *cord, kro_int segment, double dx,
                                       double dy)
{
    if (!cord)
        return -1;
    return jpc_call(jpc_movesegment, c, "movesegment", {*cord, jpc_long(segment), jpc_float(dx), jpc_float(dy)});
}

kro_int jpatchercontroller_movelines(t_jpatchercontroller *c, kro_int ac, const t_atom *cords, double dx, double dy)
{
    return jpc_call(jpc_movelines, c, "movelines", jpc_join({jpc_float(dx), jpc_float(dy)}, ac, cords));
}

kro_int jpatchercontroller_alignlines(t_jpatchercontroller *c, void *ignored, kro_int ac, const t_atom *cords)
{
    (void)ignored;
    return jpc_call(jpc_alignlines, c, "alignlines", jpc_join({}, ac, cords));
}

// Defines a plain function for each message whose atoms are nothing but the boxes. The selector
// must be the name under which the body is listed in the message table.
#define JPC_BOXES_FN(fn, body, selector)                                 \
    kro_int fn(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes) \
    {                                                                    \
        return jpc_call(body, c, selector, jpc_join({}, ac, boxes));       \
    }

JPC_BOXES_FN(jpatchercontroller_bringtofront, jpc_bringtofront, "bringtofront")
JPC_BOXES_FN(jpatchercontroller_sendtoback, jpc_sendtoback, "sendtoback")
JPC_BOXES_FN(jpatchercontroller_bringforward, jpc_bringforward, "bringforward")
JPC_BOXES_FN(jpatchercontroller_sendbackward, jpc_sendbackward, "sendbackward")
JPC_BOXES_FN(jpatchercontroller_includebg, jpc_includebg, "includebg")
JPC_BOXES_FN(jpatchercontroller_excludebg, jpc_excludebg, "excludebg")
JPC_BOXES_FN(jpatchercontroller_addtopresentation, jpc_addtopresentation, "addtopresentation")
JPC_BOXES_FN(jpatchercontroller_removefrompresentation, jpc_removefrompresentation, "removefrompresentation")
JPC_BOXES_FN(jpatchercontroller_ignoreclick, jpc_ignoreclick, "ignoreclick")
JPC_BOXES_FN(jpatchercontroller_respondtoclick, jpc_respondtoclick, "respondtoclick")
JPC_BOXES_FN(jpatchercontroller_hideobjects, jpc_hide, "hide")
JPC_BOXES_FN(jpatchercontroller_showobjects, jpc_show, "show")

kro_int jpatchercontroller_setattr(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes, t_symbol *attr,
                                   kro_int n, const t_atom *values)
{
    // The count goes in front of the values because setattr needs it to tell where the values end
    // and the boxes begin.
    std::vector<t_atom> head{jpc_sym(attr), jpc_long(n)};
    if (values && n > 0)
        head.insert(head.end(), values, values + n);
    return jpc_call(jpc_setattr, c, "setattr", jpc_join(head, ac, boxes));
}

// Nothing follows the values here, since the patcher is the only target.
kro_int jpatchercontroller_setpatcherattr(t_jpatchercontroller *c, t_symbol *attr, kro_int n, const t_atom *values)
{
    std::vector<t_atom> atoms{jpc_sym(attr), jpc_long(n)};
    if (values && n > 0)
        atoms.insert(atoms.end(), values, values + n);
    return jpc_call(jpc_setpatcherattr, c, "setpatcherattr", atoms);
}

//==============================================================================
// The messages of this file.

const jpc_message g_jpc_ops_messages[] = {
    {"moveboxes", jpc_moveboxes},
    {"movesegment", jpc_movesegment},
    {"movelines", jpc_movelines},
    {"sizeboxes", jpc_sizeboxes},
    {"setboxrect", jpc_setboxrect},
    {"setzorder", jpc_setzorder},
    {"bringtofront", jpc_bringtofront},
    {"sendtoback", jpc_sendtoback},
    {"bringforward", jpc_bringforward},
    {"sendbackward", jpc_sendbackward},
    {"includebg", jpc_includebg},
    {"excludebg", jpc_excludebg},
    {"alignboxes", jpc_alignboxes},
    {"alignlines", jpc_alignlines},
    {"fixwidth", jpc_fixwidth},
    {"hide", jpc_hide},
    {"show", jpc_show},
    {"ignoreclick", jpc_ignoreclick},
    {"respondtoclick", jpc_respondtoclick},
    {"addtopresentation", jpc_addtopresentation},
    {"removefrompresentation", jpc_removefrompresentation},
    {"setattr", jpc_setattr},
    {"setpatcherattr", jpc_setpatcherattr},
    {nullptr, nullptr},
};
