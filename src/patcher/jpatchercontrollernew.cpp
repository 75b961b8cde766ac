// jpatchercontrollernew.cpp - the controller's creation and removal of boxes
// and cords, replacing boxes, entering a box's edited text, and the
// clipboard: copy, cut, paste, duplicate and pasting a file. Every creation
// ends in one finishing step that records the inverse (removing the new
// boxes) and places, selects, shows and starts editing the new boxes as its
// flags ask; every removal records the boxes and cords as dictionaries so
// that undo re-makes them with their ids, stacking order and cords.
//
// Invariant: the patcher's log of new boxes is open only inside one
// creation (or, with keep-new-objects, until the caller ends it); the
// patcher's paste origin is set only for the duration of a paste and is 0, 0
// otherwise. Main thread only.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "kro/attr.h"
#include "kro/binbuf.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/dictionary.h"
#include "kro/dispatch.h"
#include "kro/jbox.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherdoc.h"
#include "kro/jpatcheredit.h"
#include "kro/jpatcherquery.h"
#include "kro/jpatcherscript.h"
#include "kro/jpatchline.h"
#include "kro/kstring.h"
#include "kro/kutils.h"
#include "kro/legacypatcher.h"
#include "kro/linklist.h"
#include "kro/locatefile.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/outlet.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/prototype.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatchercontroller_internal.h"
#include "kernel/symname.h"
#include "patcher/jpatchline_internal.h"
#include "graphics/jgraphics_internal.h"
#include "patcher/jundo_internal.h"
#include "patcher/jpatcheredit_internal.h"
#include "patcher/jpatcherquery_internal.h"
#include "obex/class_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "patcher/jpatcherscript_internal.h"
#include "patcher/legacypatcher_internal.h"

// Pastes the argument onto s_, so it works only for names the common symbol table has as members;
// other names go through sym().
#define SYM(name) (_common_symbols->s_##name)

namespace {

// Group that inverse commands are pushed to. The callers in this file ask for it after beginning
// their own transaction, so what they push lands in that undo step.
t_jundo_commandgroup *top(t_jpatchercontroller *c) { return jpatchercontroller_toptransaction(c); }

// Resolves an atom through the controller to a box. The class test is what makes the cast valid:
// an atom that resolves to nothing, or to an object whose class is not a UI class, gives null.
t_jbox *box_of(t_jpatchercontroller *c, const t_atom *a)
{
    t_object *o = jpatchercontroller_boxfromatom(c, a);
    return o && class_is_ui(object_class(o)) ? reinterpret_cast<t_jbox *>(o) : nullptr;
}


// The view's method, when it has one: the view is reached only by messages.
template <class... Args>
void tell_view(t_object *view, const char *selector, Args... args)
{
    // A null view or one without the method is skipped silently. The arguments travel through an
    // untyped call, so callers must pass integers at full word width, as in kro_word(1).
    if (view && jbox_findmethod(view, sym(selector)))
        object_method(view, sym(selector), args...);
}

// A temporary "clipboard" object (caller frees), or null.
t_object *new_clipboard() { return static_cast<t_object *>(object_new(SYM(nobox), SYM(clipboard))); }

// Tells the source outlet of a cord that its connections changed.
void notify_outlet(t_jbox *box1, kro_int outletnum)
{
    // A null box, or an outlet number for which the box has no outlet, is ignored.
    if (auto *outlet = static_cast<t_outlet *>(box1 ? jbox_getoutlet(box1, outletnum) : nullptr))
        outlet_notify(outlet);
}

}  // namespace

//==============================================================================
// Finishing new boxes.

namespace {

// True when the pending request for text editing applies: exactly one new box, of one of three
// text classes. The count is tested first, so boxes[0] exists when it is read.
bool starts_editing(t_jpatchercontroller *c, kro_int n, const t_atom *boxes)
{
    if (!c->autoeditnextbox || n != 1)
        return false;
    t_symbol *cls = object_classname(boxes[0].a_w.w_obj);
    return cls == SYM(newobj) || cls == SYM(message) || cls == SYM(comment);
}

void fit_widths(kro_int n, const t_atom *boxes)
{
    // The patching and presentation rectangles have widths of their own, so the message is sent
    // once for each; the second is sent only to a box that is in presentation. Boxes without a
    // bfixwidth method keep their width.
    for (kro_int i = 0; i < n; i++) {
        auto *b = reinterpret_cast<t_jbox *>(boxes[i].a_w.w_obj);
        if (!jbox_findmethod(b, SYM(bfixwidth)))
            continue;
        t_atom which = jpc_sym(SYM(patching_rect));
        typedmess(&b->b_ob, SYM(bfixwidth), 1, &which);
        if (b->presentation) {
            which = jpc_sym(SYM(presentation_rect));
            typedmess(&b->b_ob, SYM(bfixwidth), 1, &which);
        }
    }
}

// Places the new boxes: in the visible area, at the paste origin, shown,
// at the controller's position, as the flags ask.
void place_new(t_jpatchercontroller *c, t_object *view, kro_int flags, bool undoing, kro_int n, t_atom *boxes)
{
    // The steps build on each other: each move of the whole group also updates span, so a later
    // step measures from where the boxes now are and the view scrolls to their new place.
    t_symbol *which = jpc_rect_for_view(view);
    t_rect span{};
    jpatcher_boxspan(c->patcher, view, n, boxes, &span);
    if (flags & JPC_NEW_VISIBLE) {
        t_rect visible{};
        tell_view(view, "getvisiblecanvasrect", &visible);
        // Wraps the cascade of repeated pastes before it leaves the view. With a visible area at
        // 0, 0 of 600 by 400, an x offset above 550 or a y offset above 350 sets both back to 15.
        if (c->pasteoffsetx > visible.x + visible.width - 50 || c->pasteoffsety > visible.y + visible.height - 50)
            c->pasteoffsetx = c->pasteoffsety = 15;
        // Boxes that are at least partly visible stay put. Otherwise the group's corner goes to
        // the visible corner plus the paste offset: with visible.x 1000, span.x 100 and offset 15,
        // dx is 915 and the group starts at 1015.
        if (!jgraphics_rectintersectsrect(&span, &visible)) {
            const double dx = visible.x - span.x + c->pasteoffsetx, dy = visible.y - span.y + c->pasteoffsety;
            jpatchercontroller_moveboxes(c, n, boxes, which, dx, dy);
            span.x += dx, span.y += dy;
        }
    }
    // Moves the group as a whole, keeping its inner layout. For a span at 300, 200 and an origin
    // of 40, 60 the move is -260, -140.
    if (flags & JPC_NEW_ATORIGIN) {
        t_pt origin{};
        jpatcher_getoffset(c->patcher, &origin);
        jpatchercontroller_moveboxes(c, n, boxes, which, origin.x - span.x, origin.y - span.y);
        span.x = origin.x, span.y = origin.y;
    }
    // Undo scrolls even without the flag, so that the user sees the boxes it brought back.
    if ((flags & JPC_NEW_SCROLL) || undoing)
        tell_view(view, "scrollviewtoshow", &span, kro_word(1));
    // Unlike the moves above, this sets the corner of each box by itself, so several boxes all end
    // at the same point.
    if (flags & JPC_NEW_ATPOSITION)
        for (kro_int i = 0; i < n; i++) {
            t_rect r{};
            t_object *b = static_cast<t_object *>(boxes[i].a_w.w_obj);
            if (jbox_get_rect_for_sym(b, which, &r) == 0) {
                r.x = c->positionx, r.y = c->positiony;
                jbox_set_rect_for_sym(b, which, &r);
            }
        }
}

// Slides the boxes right past whatever they overlap, at most 500 units.
void avoid_collisions(t_jpatchercontroller *c, t_object *view, kro_int n, t_atom *boxes)
{
    t_symbol *which = jpc_rect_for_view(view);
    t_rect span{};
    jpatcher_boxspan(c->patcher, view, n, boxes, &span);
    // The margin of 3 on every side becomes the gap that is left beside an obstacle.
    const t_rect grown{span.x - 3, span.y - 3, span.width + 6, span.height + 6};
    kro_int count = 0;
    t_atom *others = nullptr;
    jpatcher_getboxes(c->patcher, &count, &others);
    // The new boxes are already in the patcher; left in the list, they would collide with
    // themselves.
    jpatcher_excludeboxes(c->patcher, n, boxes, &count, others);
    double shift = 0;
    // Each pass jumps to the right edge of the furthest box hit and tests again, since the new
    // place may overlap something else. Example: a box at x 100 gives grown.x 97; an obstacle
    // ending at 180 gives shift 83, so the box lands at 183, 3 past it. With no other boxes the
    // loop is not entered.
    for (t_rect test = grown; count > 0;) {
        // A fresh copy for each pass, because the intersection call narrows the array and count it
        // is given to the boxes hit.
        std::vector<t_atom> hit(others, others + count);
        kro_int hits = count;
        jpatcher_rectintersectsboxrect(c->patcher, &test, which, &hits, hit.data());
        if (hits == 0)
            break;
        double right = -1e10;
        for (kro_int i = 0; i < hits; i++) {
            t_rect r{};
            if (jbox_get_rect_for_sym(static_cast<t_object *>(hit[size_t(i)].a_w.w_obj), which, &r) == 0)
                right = std::max(right, r.x + r.width);
        }
        test.x = right;
        shift = right - grown.x;
        // Gives up rather than send the boxes far away: shift goes back to 0 and they stay where
        // they were, overlap included.
        if (shift > 500) {
            shift = 0;
            break;
        }
    }
    if (others)
        sysmem_freeptr(others);
    if (shift != 0)
        jpatchercontroller_moveboxes(c, n, boxes, which, shift, 0);
}

}  // namespace

// Needs the patcher's log of new boxes still open, since that log is its only source for what was
// made; closing it is left to the caller. Returns the result of recording the inverse, or -1 when
// there was nothing new or no group to record in.
kro_int jpc_processnewobjects(t_jpatchercontroller *c, t_jundo_commandgroup *g, t_object *view, kro_int flags)
{
    kro_int n = 0;
    t_atom *boxes = nullptr;
    // The request for editing is dropped here too, so that a creation that made nothing does not
    // pass it on to a later, unrelated box.
    if (jpatcher_getnewobjects(c->patcher, &n, &boxes) != 0) {
        c->autoeditnextbox = 0;
        return -1;
    }
    const bool undoing = jpc_undoing(c);
    // Decided before anything else because a box about to be edited must not also be selected
    // below.
    const bool edit = starts_editing(c, n, boxes);
    // A box made while the view shows the presentation has to belong to it, or it would not appear
    // there. During undo the value the box was re-made with is left to stand.
    if (view && patcherview_get_presentation(view) && !undoing) {
        t_atom shown = jpc_long(-1);
        jpatchercontroller_setattr(c, n, boxes, SYM(presentation), 1, &shown);
    }
    if (view && (flags & JPC_NEW_SELECT) && !patcherview_get_locked(view) && !edit)
        object_attr_setvalueof(view, sym("selectedboxes"), n, boxes);
    // Skipped during undo, where bringing the boxes to the front would spoil the stacking order
    // they were restored to.
    if ((flags & JPC_NEW_FRONT) && !undoing)
        jpatcher_bringtofront(c->patcher, SYM(bringtofront), n, boxes);
    kro_int result = -1;
    // The inverse names the boxes by moniker, not by pointer, because undo and redo free and
    // re-make boxes and an address would not survive that. All go into one command; a box for
    // which no moniker can be made is left out.
    if (g) {
        std::vector<t_atom> monikers;
        for (kro_int i = 0; i < n; i++) {
            t_atom m;
            if (jpc_moniker_atom(c, &boxes[i], &m))
                monikers.push_back(m);
        }
        result = jpc_push(g, nullptr, SYM(removeobjects), monikers);
    }
    // Must come before placing and collision avoidance, which measure the boxes and need their
    // final widths.
    if (flags & JPC_NEW_FIXWIDTH)
        fit_widths(n, boxes);
    // The pending prototype name is used once and then cleared, so that it does not stick to later
    // boxes. Without the flag it stays pending.
    if ((flags & JPC_NEW_PROTONAME) && c->protoname) {
        for (kro_int i = 0; i < n; i++)
            jbox_set_prototypename(static_cast<t_object *>(boxes[i].a_w.w_obj), c->protoname);
        c->protoname = nullptr;
    }
    if (view && (flags & (JPC_NEW_SCROLL | JPC_NEW_ATORIGIN | JPC_NEW_VISIBLE | JPC_NEW_ATPOSITION) || undoing))
        place_new(c, view, flags, undoing, n, boxes);
    if (flags & JPC_NEW_AVOID)
        avoid_collisions(c, view, n, boxes);
    // Last of the steps on the boxes, so that the editor opens at the final place and size. Here
    // edit implies exactly one box.
    if (view && edit)
        tell_view(view, "begineditbox", boxes[0].a_w.w_obj);
    // The array was allocated for this call and is freed here; the boxes in it belong to the
    // patcher.
    sysmem_freeptr(boxes);
    c->autoeditnextbox = 0;
    return result;
}

//==============================================================================
// Boxes.

kro_int jpc_newobjects(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    // av[0] holds the flags and the atoms after it are the box records. So ac 2 means a single
    // box, which picks the singular undo text; flags alone make nothing.
    if (ac < 1 || !av)
        return -1;
    const kro_int flags = atom_getlong(&av[0]);
    jpatchercontroller_begintransaction_localized(c, sym(ac == 2 ? "insertobject" : "insertobjects"));
    jpatcher_beginlognewobjects(c->patcher);
    // The returned atom is not used: the open log collects the new boxes, also when one record
    // fails and others succeed.
    for (kro_int i = 1; i < ac; i++) {
        t_atom rv;
        jpatcher_newobject(c->patcher, SYM(newobject), 1, &av[i], &rv);
    }
    jpc_processnewobjects(c, top(c), c->view, flags);
    // With keepnewobjects set the log stays open, which is how jpatchercontroller_createobject can
    // still ask what was made. That caller then has to end it.
    if (!c->keepnewobjects)
        jpatcher_endlognewobjects(c->patcher);
    return jpatchercontroller_endtransaction(c);
}

// Makes one box and returns it, or null when none was made. With a controller given, the record is
// handed over: it is freed here if no wrapper can be created, and otherwise goes into the wrapper,
// which is freed at the end.
t_jbox *jpatchercontroller_createobject(t_jpatchercontroller *c, t_dictionary *record, kro_int flags)
{
    if (!c || !record)
        return nullptr;
    t_dictionary *wrapper = dictionary_new();
    if (!wrapper) {
        object_free(record);
        return nullptr;
    }
    // The patcher's newobject expects the record under a box key, not bare.
    dictionary_appenddictionary(wrapper, SYM(box), &record->d_obj);
    // Saved and put back rather than cleared, so that a caller that had already set the flag keeps
    // it.
    const kro_int keep = c->keepnewobjects;
    c->keepnewobjects = 1;
    jpc_call(jpc_newobjects, c, "newobjects", {jpc_long(flags), jpc_obj(wrapper)});
    kro_int n = 0;
    t_atom *made = nullptr;
    t_jbox *box = nullptr;
    // Success means the log holds at least one box, so made[0] can be read. Only the array is
    // freed; the box lives on in the patcher.
    if (jpatcher_getnewobjects(c->patcher, &n, &made) == 0) {
        box = reinterpret_cast<t_jbox *>(made[0].a_w.w_obj);
        sysmem_freeptr(made);
    }
    c->keepnewobjects = keep;
    // Ends the log that jpc_newobjects left open because of the flag.
    jpatcher_endlognewobjects(c->patcher);
    object_free(wrapper);
    return box;
}

kro_int jpc_removeobjects(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av)
{
    const char *text = jpc_localized(sym(ac == 1 ? "removeobject" : "removeobjects"));
    // A refusal comes before the transaction is opened, so this exit has none to close.
    if (jpatchercontroller_checkdebugstack(c, ac, av, text) != 0)
        return -1;
    jpatchercontroller_begintransaction(c, text);
    // The records are taken from the live boxes, so saving must come before removal. If saving
    // fails nothing is removed, as undo could not bring the boxes back.
    kro_int result = jpatchercontroller_saveboxes(c, top(c), ac, av);
    if (result == 0)
        result = jpatcher_remove(c->patcher, s, ac, av);
    jpatchercontroller_endtransaction(c);
    return result;
}

// Takes optional flags, then the replacement, then the boxes to replace.
kro_int jpc_replace(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 1 || !av)
        return -1;
    // first is the index of the replacement. For {18, d, box1, box2} it is 1: two boxes are saved
    // starting at av[2], and the patcher gets three atoms starting at av[1]. Without the leading
    // number first is 0 and the flags are 0.
    kro_int first = 0, flags = 0;
    if (av[0].a_type == A_LONG) {
        flags = av[0].a_w.w_long;
        first = 1;
    }
    if (first >= ac)
        return -1;
    jpatchercontroller_begintransaction_localized(c, sym("replace"));
    // Old boxes are recorded while they still exist. The finishing step then adds the removal of
    // the new ones to the same transaction, so one undo reverses both halves.
    kro_int result = jpatchercontroller_saveboxes(c, top(c), ac - first - 1, av + first + 1);
    if (result == 0) {
        jpatcher_beginlognewobjects(c->patcher);
        result = jpatcher_replace(c->patcher, SYM(replace), ac - first, av + first);
        jpc_processnewobjects(c, top(c), c->view, flags);
        jpatcher_endlognewobjects(c->patcher);
    }
    jpatchercontroller_endtransaction(c);
    return result;
}

static kro_int jpc_pastereplace(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    // jpc_replace opens a transaction of its own inside this one; the outer one gives the step its
    // name and keeps it a single undo.
    jpatchercontroller_begintransaction_command(c, sym("pastereplace"));
    t_object *clip = new_clipboard();
    if (!clip) {
        jpatchercontroller_endtransaction(c);
        return -1;
    }
    t_dictionary *d = nullptr;
    kro_int result = kro_int(kro_word(object_method(clip, sym("todictionary"), &d)));
    // The dictionary is put in front of the caller's boxes, matching the order jpc_replace parses.
    // It remains ours and is freed after the call.
    if (result == 0 && d)
        result = jpc_call(jpc_replace, c, "replace", jpc_join({jpc_long(18), jpc_obj(d)}, ac, av));
    if (d)
        object_free(d);
    object_free(clip);
    jpatchercontroller_endtransaction(c);
    return result;
}

// The dictionary of a prototype for the box's class: a ".kroproto" file, or
// an old message-text file pasted into a patcher of its own. Null when none.
static t_dictionary *prototype_of(t_jbox *box, t_symbol *name)
{
    t_symbol *cls = object_classname(box);
    t_dictionary *d = nullptr;
    // The dictionary form wins; the text form is looked for only when there is none. Either way
    // the caller frees the result.
    if (prototype_getdictionary(cls, name, &d) == 0 && d)
        return d;
    t_binbuf *text = nullptr;
    if (prototype_getbinbuf(cls, name, &text) != 0 || !text)
        return nullptr;
    // Old text cannot be turned into a dictionary directly, so it is pasted into a temporary
    // patcher and the first box found there is written out. Further boxes are ignored, and a text
    // that makes no box gives null.
    auto *scratch = static_cast<t_jpatcher *>(object_new(SYM(nobox), SYM(jpatcher)));
    if (scratch) {
        jpatcher_pastefrombinbuf(scratch, text, 0);
        if (t_object *first = jpatcher_getfirstobject(scratch)) {
            d = dictionary_new();
            if (d)
                jpatcher_appendboxestodictionary(scratch, d, 1, &first);
        }
        object_free(scratch);
    }
    object_free(text);
    return d;
}

// Looks the prototype up before opening a transaction, so a name that is not found returns -1 and
// leaves no empty undo step. 0 means that a prototype was found and handed to replace.
kro_int jpatchercontroller_applyboxprototype(t_jpatchercontroller *c, t_jbox *box, t_symbol *name, kro_int flags)
{
    t_dictionary *d = c && box && name ? prototype_of(box, name) : nullptr;
    if (!d)
        return -1;
    char text[256];
    // The undo text is cut to 255 characters if the prototype name is very long.
    std::snprintf(text, sizeof text, "%s (%s)", jpc_localized(sym("applyprototype")), name->s_name);
    jpatchercontroller_begintransaction(c, text);
    jpc_call(jpc_replace, c, "replace", {jpc_long(flags), jpc_obj(d), jpc_obj(box)});
    jpatchercontroller_endtransaction(c);
    object_free(d);
    return 0;
}

//==============================================================================
// Cords.

static kro_int jpc_newlines(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av)
{
    jpatchercontroller_begintransaction_localized(c, sym(ac == 1 ? "insertline" : "insertlines"));
    std::vector<t_atom> monikers;
    kro_int result = 0;
    for (kro_int i = 0; i < ac; i++) {
        // Starts as a null object, so a call that leaves it alone is read as no cord made and the
        // record is skipped.
        t_atom rv = jpc_obj(nullptr);
        result = jpatcher_newpatchline(c->patcher, s, 1, &av[i], &rv);
        auto *l = reinterpret_cast<t_jpatchline *>(rv.a_type == A_OBJ ? rv.a_w.w_obj : nullptr);
        if (!l)
            continue;
        // Like boxes, cords are named by moniker for undo; the monikers are gathered and pushed
        // after the loop as one command.
        if (t_dictionary *m = jpatchercontroller_monikerforobject(c, &l->l_ob))
            monikers.push_back(jpc_obj(m));
        notify_outlet(l->box1, l->outletnum);
    }
    jpc_push(top(c), nullptr, SYM(removelines), monikers);
    jpatchercontroller_endtransaction(c);
    return result;
}

static kro_int jpc_removelines(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    jpatchercontroller_begintransaction_localized(c, sym(ac == 1 ? "removeline" : "removelines"));
    // Has to run before the loop, which frees the cords that the records are made from.
    jpatchercontroller_savelines(c, top(c), ac, av);
    for (kro_int i = 0; i < ac; i++) {
        t_object *o = av[i].a_type == A_OBJ ? jpatchercontroller_boxfromatom(c, &av[i]) : nullptr;
        // Atoms that resolve to nothing or to something other than a cord are passed over, so a
        // mixed list is allowed.
        if (!o || object_classname(o) != SYM(jpatchline))
            continue;
        auto *l = reinterpret_cast<t_jpatchline *>(o);
        // Source box and outlet are read first because the cord is gone after object_free; the
        // notice follows the freeing, so the outlet is told once the cord no longer exists.
        t_jbox *box1 = l->box1;
        const kro_int outletnum = l->outletnum;
        object_free(o);
        notify_outlet(box1, outletnum);
    }
    return jpatchercontroller_endtransaction(c);
}

// Finishes a cord that so far has only its source end. Arguments are the cord, the target box and
// the inlet number. The pointers are cast as they are, without the lookup jpc_removelines makes,
// so they must be a live cord and a live box, not monikers.
static kro_int jpc_completeconnection(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    if (ac < 3 || !av || av[0].a_type != A_OBJ || av[1].a_type != A_OBJ || av[2].a_type != A_LONG)
        return -1;
    auto *l = reinterpret_cast<t_jpatchline *>(av[0].a_w.w_obj);
    auto *box = reinterpret_cast<t_jbox *>(av[1].a_w.w_obj);
    if (!l || !box)
        return -1;
    jpatchercontroller_begintransaction_localized(c, sym("connect"));
    kro_int result = jpatchline_completeconnection(l, box, av[2].a_w.w_long);
    // Only a finished connection gets an inverse and an outlet notice. Undo removes the whole
    // cord; it does not go back to the unfinished state.
    if (result == 0) {
        if (t_dictionary *m = jpatchercontroller_monikerforobject(c, &l->l_ob))
            jpc_push(top(c), "Connect", SYM(removelines), {jpc_obj(m)});
        notify_outlet(l->box1, l->outletnum);
    }
    jpatchercontroller_endtransaction(c);
    return result;
}

kro_int jpatchercontroller_connectobjects(t_jpatchercontroller *c, t_jbox *box1, kro_int outlet, t_jbox *box2,
                                          kro_int inlet)
{
    if (!c || !box1 || !box2)
        return -1;
    // Goes straight to the patcher: this function opens no transaction and pushes no inverse. For
    // a connection the user can undo, use jpatchercontroller_newlines.
    return jpatcher_connectobj(c->patcher, &box1->b_ob, outlet, &box2->b_ob, inlet, 0, 0, 0);
}

//==============================================================================
// Text entry.

kro_int jpatchercontroller_beginentertext(t_jpatchercontroller *c, const t_atom *box)
{
    // Takes two snapshots, because it is not known until the text is entered whether the box will
    // be re-made: savebox holds the full record for that case, savetext the text and both
    // rectangles for a box that survives. jpc_entertext uses one and discards the other.
    if (!c || !box)
        return -1;
    // Drops snapshots left by an edit that was begun but never entered.
    for (t_jundo_commandgroup **slot : {&c->savebox, &c->savetext}) {
        if (*slot)
            object_free(*slot);
        *slot = nullptr;
    }
    c->savebox = jundo_commandgroup_new("savebox");
    c->savetext = jundo_commandgroup_new("savetext");
    // If only one group could be made it stays in its slot, and the next begin or the end of
    // jpc_entertext frees it.
    if (!c->savebox || !c->savetext)
        return -1;
    jpatchercontroller_saveboxes(c, c->savebox, 1, box);
    jpatchercontroller_savebothboxrects(c, c->savetext, 1, box);
    return jpatchercontroller_savetext(c, c->savetext, box);
}

// The saved group of slot goes into the open transaction.
static void hand_over(t_jpatchercontroller *c, t_jundo_commandgroup *&slot)
{
    // A successful push passes ownership to the transaction, so the slot is emptied to keep the
    // cleanup in jpc_entertext from freeing the group as well. After a failed push the slot still
    // owns it.
    if (slot && jundo_commandgroup_push(top(c), &slot->g_ob) == 0)
        slot = nullptr;
}

// Arguments are the box, whether to fit its width, and optionally a string object with the new
// text. Without the string the box keeps the text it has and is only told to enter it.
static kro_int jpc_entertext(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    t_jbox *b = ac >= 2 && av ? box_of(c, &av[0]) : nullptr;
    if (!b)
        return -1;
    const kro_int fit = atom_getlong(&av[1]);
    auto *text = ac > 2 && av[2].a_type == A_OBJ ? static_cast<t_object *>(av[2].a_w.w_obj) : nullptr;
    // No edit was begun, as when text is entered by a call; the snapshots must then be taken now,
    // before the text changes.
    if (!c->savebox)
        jpatchercontroller_beginentertext(c, &av[0]);
    t_atom self = jpc_obj(b);
    jpatchercontroller_begintransaction_localized(c, sym("typing"));
    // Opened before enter, so that the log's size afterwards tells whether the box was re-made.
    jpatcher_beginlognewobjects(c->patcher);
    if (text && object_classname(text) == SYM(string))
        object_method(b, SYM(settext), string_getptr(reinterpret_cast<t_string *>(text)));
    if (jbox_findmethod(b, SYM(enter)))
        object_method(b, SYM(enter));  // an object box is re-made: b is gone then
    // Re-made: undo needs the old box's full record plus the removal of the new box, which the
    // finishing step adds. Otherwise the text and rectangles are enough. b and self may be used
    // only in the second branch.
    if (jpatcher_getnewobjectssize(c->patcher) > 0) {
        hand_over(c, c->savebox);
        jpc_processnewobjects(c, top(c), c->view, fit ? JPC_NEW_FIXWIDTH : 0);
    } else {
        hand_over(c, c->savetext);
        // With a view the fixwidth message does the work; without one the box is asked directly.
        if (fit && c->view)
            jpc_call(jpc_fixwidth, c, "fixwidth", {jpc_obj(c->view), self});
        else if (fit)
            fit_widths(1, &self);
    }
    jpatcher_endlognewobjects(c->patcher);
    kro_int result = jpatchercontroller_endtransaction(c);
    // Frees whichever snapshot was not handed over. Empty slots also make the next jpc_entertext
    // take new ones.
    for (t_jundo_commandgroup **slot : {&c->savebox, &c->savetext}) {
        if (*slot)
            object_free(*slot);
        *slot = nullptr;
    }
    return result;
}

kro_int jpatchercontroller_entertext(t_jpatchercontroller *c, const t_atom *box, kro_int fitwidth, const char *text)
{
    if (!c || !box || !box_of(c, box))
        return -1;
    // A null text makes no string, which jpc_entertext reads as keeping the present text. The
    // string is ours and is freed after the call.
    t_string *s = text ? string_new(text) : nullptr;
    std::vector<t_atom> atoms{*box, jpc_long(fitwidth)};
    if (s)
        atoms.push_back(jpc_obj(s));
    kro_int result = jpc_call(jpc_entertext, c, "entertext", atoms);
    if (s)
        object_free(s);
    return result;
}

//==============================================================================
// The clipboard.

kro_int jpatchercontroller_copytodictionary(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes,
                                            t_dictionary **out)
{
    // Cleared before the other checks, so that callers can test the pointer alone. When it comes
    // back set, the caller frees it.
    if (out)
        *out = nullptr;
    if (!c || ac <= 0 || !boxes || !out)
        return -1;
    t_dictionary *d = dictionary_new();
    if (!d)
        return -1;
    *out = d;
    // Atoms that do not resolve to a box are dropped. If none is left, the result is still 0, with
    // a dictionary that holds no boxes or cords.
    std::vector<t_object *> found;
    for (kro_int i = 0; i < ac; i++)
        if (t_jbox *b = box_of(c, &boxes[i]))
            found.push_back(&b->b_ob);
    jpatcher_appendboxestodictionary(c->patcher, d, kro_int(found.size()), found.data());
    if (found.empty())
        return 0;
    kro_int n = 0;
    t_atom *cords = nullptr;
    // The patcher works out the cords from the same box list, so callers pass boxes only. The
    // array it returns is freed below.
    jpatcher_getfullyconnectedlines(c->patcher, ac, boxes, &n, &cords);
    std::vector<t_object *> lines;
    for (kro_int i = 0; i < n; i++)
        lines.push_back(static_cast<t_object *>(cords[i].a_w.w_obj));
    jpatcher_appendlinestodictionary(c->patcher, d, kro_int(lines.size()), lines.data());
    if (cords)
        sysmem_freeptr(cords);
    return 0;
}

kro_int jpc_copy(t_jpatchercontroller *c, t_symbol *s, kro_int ac, t_atom *av)
{
    // Restarts the cascade: jpc_paste adds 15 before it pastes, so the first paste after a copy
    // uses 15, 15, the next 30, 30.
    c->pasteoffsetx = c->pasteoffsety = 0;
    t_dictionary *d = nullptr;
    kro_int result = jpatchercontroller_copytodictionary(c, ac, av, &d);
    // Nothing to copy: the clipboard keeps what it had.
    if (!d)
        return result;
    if (t_object *clip = new_clipboard()) {
        // One handler serves both messages; the selector it was called with decides on
        // compression.
        if (s == sym("copycompressed"))
            object_method(clip, sym("fromdictionary_compress"), d, kro_word(1));
        else
            object_method(clip, sym("fromdictionary"), d);
        object_free(clip);
    }
    object_free(d);
    return result;
}

static kro_int jpc_cut(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    // The removal opens its own transaction inside this one, so that undo shows a single cut.
    jpatchercontroller_begintransaction_command(c, sym("cut"));
    // Must come first, since the removal frees the boxes the copy is made from.
    jpc_copy(c, sym("copy"), ac, av);
    jpc_removeobjects(c, sym("removeobjects"), ac, av);
    return jpatchercontroller_endtransaction(c);
}

kro_int jpatchercontroller_pastefromdictionary(t_jpatchercontroller *c, t_dictionary *d, kro_int flags)
{
    if (!c || !d)
        return -1;
    jpatchercontroller_begintransaction(c, "pastefromdictionary");
    // When the offset is disabled, a caller such as jpatchercontroller_pasteat has set the origin
    // itself; it is then neither overwritten here nor reset below.
    if (!c->offsetdisabled)
        jpatcher_setoffset(c->patcher, c->pasteoffsetx, c->pasteoffsety);
    jpatcher_beginlognewobjects(c->patcher);
    kro_int result = jpatcher_pastefromdictionary(c->patcher, d);
    // Runs while both the log and the origin are still set: it reads the new boxes from the one
    // and, with JPC_NEW_ATORIGIN, the target point from the other.
    jpc_processnewobjects(c, top(c), c->view, flags);
    jpatcher_endlognewobjects(c->patcher);
    jpatchercontroller_endtransaction(c);
    if (!c->offsetdisabled)
        jpatcher_setoffset(c->patcher, 0, 0);
    return result;
}

// The same sequence as jpatchercontroller_pastefromdictionary, for text data; count is passed on
// to the patcher. Once the arguments pass the null test the result is 0.
kro_int jpatchercontroller_pastefrombinbuf(t_jpatchercontroller *c, t_binbuf *b, kro_int count, kro_int flags)
{
    if (!c || !b)
        return -1;
    jpatchercontroller_begintransaction(c, "pastefrombinbuf");
    if (!c->offsetdisabled)
        jpatcher_setoffset(c->patcher, c->pasteoffsetx, c->pasteoffsety);
    jpatcher_beginlognewobjects(c->patcher);
    jpatcher_pastefrombinbuf(c->patcher, b, count);
    jpc_processnewobjects(c, top(c), c->view, flags);
    jpatcher_endlognewobjects(c->patcher);
    jpatchercontroller_endtransaction(c);
    if (!c->offsetdisabled)
        jpatcher_setoffset(c->patcher, 0, 0);
    return 0;
}

// Reads what the clipboard holds and pastes it -> 0 when data was read.
static kro_int paste_from(t_jpatchercontroller *c, t_object *clip, kro_int flags)
{
    auto holds = [clip](kro_int type) { return kro_word(object_method(clip, sym("hasdatatype"), kro_word(type))) != 0; };
    // The dictionary form is preferred when the clipboard offers both, and the text form is the
    // fallback. If reading the dictionary fails, the text form is not tried.
    if (holds(4)) {
        t_dictionary *d = nullptr;
        kro_int result = kro_int(kro_word(object_method(clip, sym("todictionary"), &d)));
        if (result == 0 && d)
            jpatchercontroller_pastefromdictionary(c, d, flags);
        if (d)
            object_free(d);
        return result;
    }
    if (!holds(2))
        return -1;
    t_binbuf *b = binbuf_new();
    if (!b)
        return -1;
    // Filled in by the clipboard along with the text, and handed on as the paste's count.
    int16_t header = 0;
    kro_int result = kro_int(kro_word(object_method(clip, sym("tobinbuf"), b, &header)));
    if (result == 0)
        jpatchercontroller_pastefrombinbuf(c, b, header, flags);
    object_free(b);
    return result;
}

kro_int jpc_paste(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    const kro_int flags = ac > 0 && av ? atom_getlong(&av[0]) : 0;
    jpatchercontroller_begintransaction_command(c, sym("paste"));
    t_object *clip = new_clipboard();
    if (!clip) {
        jpatchercontroller_endtransaction(c);
        return -1;
    }
    // Advanced before pasting, so that repeated pastes step down and right (15, 30, 45) instead of
    // covering each other. jpc_copy sets it back to 0, and placement in the visible area may set
    // it back to 15.
    c->pasteoffsetx += 15;
    c->pasteoffsety += 15;
    kro_int result = paste_from(c, clip, flags);
    object_free(clip);
    jpatchercontroller_endtransaction(c);
    return result;
}

// Copies and pastes through a private dictionary, so the clipboard's content and the paste offsets
// of the controller are left as they were.
static kro_int jpc_duplicate(t_jpatchercontroller *c, t_symbol *, kro_int ac, t_atom *av)
{
    jpatchercontroller_begintransaction_command(c, sym("dup"));
    t_dictionary *d = nullptr;
    kro_int result = jpatchercontroller_copytodictionary(c, ac, av, &d);
    if (d) {
        // With the offset disabled, pastefromdictionary keeps the origin set here. If an outer
        // caller had disabled it already, that caller's origin is used instead of 15, 15. The
        // former setting is put back afterwards.
        const kro_int was = jpatchercontroller_disableoffset(c, 1);
        if (!was)
            jpatcher_setoffset(c->patcher, 15, 15);
        result = jpatchercontroller_pastefromdictionary(c, d, JPC_NEW_FRONT | JPC_NEW_SELECT);
        jpatcher_setoffset(c->patcher, 0, 0);
        jpatchercontroller_disableoffset(c, was);
        object_free(d);
    }
    jpatchercontroller_endtransaction(c);
    return result;
}

// Pastes the patcher file named name found in the search path -> 0, or -1
// when it cannot be found or read.
static kro_int paste_file(t_jpatchercontroller *c, t_symbol *name)
{
    // Finding and reading the file work on this copy, not on the symbol's own text. Names longer
    // than 2047 characters are cut.
    char file[2048];
    std::snprintf(file, sizeof file, "%s", name->s_name);
    t_fourcc types[TYPELIST_SIZE], type = 0;
    int16_t count = 0, path = 0;
    typelist_make(types, TYPELIST_KROFILES, &count);
    if (locatefile_extended(file, &path, &type, types, count) != 0)
        return -1;
    if (type == KRO_FOURCC('J', 'S', 'O', 'N')) {
        t_dictionary *d = nullptr;
        t_object *inner = nullptr;
        kro_int err = dictionary_read(file, path, &d);
        // The boxes are in the inner dictionary under the patcher key. It is part of d, so it is
        // not freed by itself, and d must outlive the paste. A file that reads well but lacks that
        // key counts as a failure.
        if (err == 0 && d && dictionary_getdictionary(d, SYM(patcher), &inner) == 0 && inner)
            jpatchercontroller_pastefromdictionary(c, reinterpret_cast<t_dictionary *>(inner), 23);
        else
            err = -1;
        if (d)
            object_free(d);
        return err;
    }
    t_binbuf *b = binbuf_new();
    if (!b)
        return -1;
    // The last argument is 1 only for files of type 'krob'; other types that are not JSON are read
    // with 0.
    kro_int err = binbuf_read(b, file, path, type == KRO_FOURCC('k', 'r', 'o', 'b') ? 1 : 0);
    if (err == 0)
        jpatchercontroller_pastefrombinbuf(c, b, 1, 23);
    object_free(b);
    return err ? -1 : 0;
}

kro_int jpatchercontroller_pastefileat(t_jpatchercontroller *c, t_symbol *name, double x, double y)
{
    if (!c || !name)
        return -1;
    // The origin is set here and the offset disabled, so the paste functions below neither replace
    // it nor clear it early. Afterwards the former setting returns and the origin goes back to 0,
    // 0.
    jpatcher_setoffset(c->patcher, x, y);
    const kro_int was = jpatchercontroller_disableoffset(c, 1);
    kro_int result = paste_file(c, name);
    jpatchercontroller_disableoffset(c, was);
    jpatcher_setoffset(c->patcher, 0, 0);
    return result;
}

// Pastes the named file at 0, 0 into the patchers that obj contains. The first parameter is unused
// and the result is always null.
void *jpatchercontroller_pastefileintoobject(void *ignored, t_object *obj, t_symbol *name)
{
    (void)ignored;
    kro_int index = 0;
    // index carries the place between calls, and the loop ends at the first null. A null obj gives
    // no pass at all.
    while (void *sub = obj ? object_subpatcher(obj, &index, nullptr) : nullptr) {
        // The cast below is valid only for a jpatcher, so subpatchers of other classes are
        // skipped; so is one without a controller.
        if (object_class(sub) != jpatcher_class())
            continue;
        if (t_object *c = static_cast<t_jpatcher *>(sub)->controller)
            jpatchercontroller_pastefileat(reinterpret_cast<t_jpatchercontroller *>(c), name, 0, 0);
    }
    return nullptr;
}

//==============================================================================
// Plain functions.

kro_int jpatchercontroller_newobjects(t_jpatchercontroller *c, kro_int flags, kro_int ac, const t_atom *records)
{
    // Flags go first because jpc_newobjects reads them from av[0] and takes the rest as records.
    return jpc_call(jpc_newobjects, c, "newobjects", jpc_join({jpc_long(flags)}, ac, records));
}

kro_int jpatchercontroller_removeobjects(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes)
{
    return jpc_call(jpc_removeobjects, c, "removeobjects", jpc_join({}, ac, boxes));
}

kro_int jpatchercontroller_newlines(t_jpatchercontroller *c, kro_int ac, const t_atom *records)
{
    return jpc_call(jpc_newlines, c, "newlines", jpc_join({}, ac, records));
}

kro_int jpatchercontroller_removelines(t_jpatchercontroller *c, kro_int ac, const t_atom *cords)
{
    return jpc_call(jpc_removelines, c, "removelines", jpc_join({}, ac, cords));
}

kro_int jpatchercontroller_completeconnection(t_jpatchercontroller *c, t_object *cord, t_jbox *box, kro_int inlet)
{
    return jpc_call(jpc_completeconnection, c, "completeconnection", {jpc_obj(cord), jpc_obj(box), jpc_long(inlet)});
}

kro_int jpatchercontroller_replaceboxes(t_jpatchercontroller *c, t_dictionary *replacement, kro_int ac,
                                        const t_atom *boxes, kro_int flags)
{
    // The flags are passed even when 0: a leading number is what tells jpc_replace that the
    // replacement is the second atom.
    return jpc_call(jpc_replace, c, "replace", jpc_join({jpc_long(flags), jpc_obj(replacement)}, ac, boxes));
}

kro_int jpatchercontroller_pastereplaceboxes(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes)
{
    // No flags or replacement are given here; jpc_pastereplace supplies both, the replacement from
    // the clipboard.
    return jpc_call(jpc_pastereplace, c, "pastereplace", jpc_join({}, ac, boxes));
}

kro_int jpatchercontroller_copyboxes(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes, kro_int compressed)
{
    // The choice travels in the selector, which jpc_copy compares.
    return jpc_call(jpc_copy, c, compressed ? "copycompressed" : "copy", jpc_join({}, ac, boxes));
}

kro_int jpatchercontroller_cutboxes(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes)
{
    return jpc_call(jpc_cut, c, "cut", jpc_join({}, ac, boxes));
}

kro_int jpatchercontroller_paste(t_jpatchercontroller *c) { return jpc_call(jpc_paste, c, "paste", {jpc_long(83)}); }

kro_int jpatchercontroller_pasteat(t_jpatchercontroller *c, double x, double y)
{
    if (!c)
        return -1;
    // The same bracket as in jpatchercontroller_pastefileat. jpc_paste still advances the
    // controller's paste offsets, but they are not used as the origin while the offset is
    // disabled.
    jpatcher_setoffset(c->patcher, x, y);
    const kro_int was = jpatchercontroller_disableoffset(c, 1);
    kro_int result = jpc_call(jpc_paste, c, "paste", {jpc_long(23)});
    jpatchercontroller_disableoffset(c, was);
    jpatcher_setoffset(c->patcher, 0, 0);
    return result;
}

kro_int jpatchercontroller_duplicateboxes(t_jpatchercontroller *c, kro_int ac, const t_atom *boxes)
{
    return jpc_call(jpc_duplicate, c, "duplicate", jpc_join({}, ac, boxes));
}

//==============================================================================
// The messages of this file.

const jpc_message g_jpc_new_messages[] = {
    {"newobjects", jpc_newobjects},
    {"removeobjects", jpc_removeobjects},
    {"newlines", jpc_newlines},
    {"removelines", jpc_removelines},
    {"completeconnection", jpc_completeconnection},
    {"copy", jpc_copy},
    {"cut", jpc_cut},
    {"paste", jpc_paste},
    {"pastereplace", jpc_pastereplace},
    {"replace", jpc_replace},
    {"duplicate", jpc_duplicate},
    {"entertext", jpc_entertext},
    {nullptr, nullptr},
};
