// encapsulate.cpp - the selection into a subpatcher box and back. Every cord
// that crosses the selection's border becomes a crossing: an "inlet" or
// "outlet" box inside, carried outside by the subpatcher box's matching
// inlet or outlet; crossings fed by the same outside ends share one inlet
// box. De-encapsulation pastes a subpatcher's contents at its box's place
// and joins the cords that ran through its inner inlet and outlet boxes.
// Each is one transaction of the patcher's controller. Main thread only.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/patchlinecomponent.h"
#include "kro/atom.h"
#include "kro/attr.h"
#include "kro/attrargs.h"
#include "kro/class.h"
#include "kro/commonsyms.h"
#include "kro/console.h"
#include "kro/dictext.h"
#include "kro/dictionary.h"
#include "kro/jbox.h"
#include "kro/jpatcher.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatchercontroller.h"
#include "kro/jpatcherdoc.h"
#include "kro/jpatcherquery.h"
#include "kro/jpatcherscript.h"
#include "kro/jpatchline.h"
#include "kro/legacypatcher.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/obex.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "patcher/jpatchercontroller_internal.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherquery_internal.h"
#include "patcher/jpatcherdoc_internal.h"
#include "patcher/jpatcherscript_internal.h"
#include "patcher/legacypatcher_internal.h"

namespace {

// One outside end of a crossing: the box and its outlet (inlet crossing)
// or inlet (outlet crossing) number.
struct EncapIO {
    t_object *outsideBox;
    kro_int outsideNumber;
    // Ends are equal when box and number match, so two cords from the same outlet count as the
    // same feed. same_ends and has_end rest on this.
    bool operator==(const EncapIO &o) const { return outsideBox == o.outsideBox && outsideNumber == o.outsideNumber; }
};

// One inlet or outlet the subpatcher is to have.
struct Encap {
    // One entry per crossing cord, in the order the cords were walked.
    std::vector<EncapIO> outsideEnds;
    t_object *innerBox = nullptr;   // the selected box at the inside end (or the inner io box)
    // Set by menu_encapsulate, which finds crossings by this record. De-encapsulation leaves it
    // null and finds them by innerBox instead.
    t_object *innerIolet = nullptr; // the inlet or outlet record at the inside end
    kro_int innerNumber = 0;
    // Where the inlet or outlet sits within innerBox, in whole pixels, so that crossings on one
    // box still sort left to right.
    kro_int xOffset = 0;
    // A unique scripting name put on the io box. Copying and pasting makes new box objects, so
    // this name, not a pointer, ties the pasted box back to its crossing.
    t_symbol *ioName = nullptr;
    // Empty for a crossing that neatify left alone; otherwise the inner ends that the one io box
    // serves, while innerBox and innerIolet above are null.
    std::vector<Encap> mergedGroup;  // members: innerBox, innerIolet, innerNumber, xOffset only
};

using EncapList = std::vector<std::unique_ptr<Encap>>;

bool is_class(t_object *box, const char *name)
{
    // The test is on the object inside the box, not on the box itself. A null box or a box without
    // an object answers false.
    t_object *o = box ? jbox_get_object(box) : nullptr;
    return o && object_classname(o) == gensym(name);
}

t_rect patching_rect(t_object *box)
{
    t_rect r{0, 0, 0, 0};
    jbox_get_patching_rect(box, &r);
    return r;
}

// Ascending by xOffset plus the inner box's x, then by its y.
bool sort_ios(const Encap &a, const Encap &b)
{
    // An inlet 20 pixels into a box at x 100 counts as 120, so it comes before one at the left
    // edge of a box at 130. The y decides only between equal places.
    const double ax = a.xOffset + patching_rect(a.innerBox).x, bx = b.xOffset + patching_rect(b.innerBox).x;
    if (ax != bx)
        return ax < bx;
    return patching_rect(a.innerBox).y < patching_rect(b.innerBox).y;
}

bool same_ends(const Encap &a, const std::vector<EncapIO> &ends)
{
    // Compares as sets: the order in which the cords were found does not matter, but the number of
    // ends must agree.
    if (a.outsideEnds.size() != ends.size())
        return false;
    return std::all_of(ends.begin(), ends.end(), [&](const EncapIO &e) {
        return std::find(a.outsideEnds.begin(), a.outsideEnds.end(), e) != a.outsideEnds.end();
    });
}

bool has_end(const Encap &a, const EncapIO &e)
{
    return std::find(a.outsideEnds.begin(), a.outsideEnds.end(), e) != a.outsideEnds.end();
}

Encap *find_by_iolet(EncapList &list, t_object *iolet)
{
    for (auto &e : list)
        if (e->innerIolet == iolet)
            return e.get();
    return nullptr;
}

Encap *find_by_name(EncapList &list, t_symbol *name)
{
    // Symbols are compared by pointer, which is enough because equal names share one symbol.
    for (auto &e : list)
        if (e->ioName == name)
            return e.get();
    return nullptr;
}

Encap *find_by_iobox(EncapList &list, t_object *box)
{
    for (auto &e : list)
        if (e->innerBox == box)
            return e.get();
    return nullptr;
}

Encap member_of(const Encap &x)
{
    // Copies the inner end only. The outside ends and the name belong to the crossing that heads
    // the group, and the copy must outlive the entry it came from, since neatify erases that
    // entry.
    Encap m;
    m.innerBox = x.innerBox;
    m.innerIolet = x.innerIolet;
    m.innerNumber = x.innerNumber;
    m.xOffset = x.xOffset;
    return m;
}

// Crossings fed by the same outside ends become one, unless an outside end
// that also feeds other crossings interleaves them in placement order.
void neatify(EncapList &list)
{
    if (list.empty())
        return;
    auto by_place = [](const Encap *a, const Encap *b) { return sort_ios(*a, *b); };
    // The list itself is put in placement order first, so each run below starts from its leftmost
    // crossing and the io boxes are later made from left to right.
    std::stable_sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return sort_ios(*a, *b); });
    for (size_t index = 0; index < list.size(); index++) {
        Encap *E = list[index].get();
        // M is the set of crossings that could share one io box with E: those with exactly E's
        // outside ends, E included.
        std::vector<Encap *> M;
        for (auto &x : list)
            if (same_ends(*x, E->outsideEnds))
                M.push_back(x.get());
        if (M.size() <= 1)
            continue;
        std::stable_sort(M.begin(), M.end(), by_place);
        std::vector<Encap *> G;
        bool stopped = false;
        for (Encap *A : M) {
            for (const EncapIO &p : A->outsideEnds) {
                // K is every crossing that end p feeds, M's and others. Take a, b, c at x 10, 20,
                // 30, where a and c have the end p and b has p and q. Then M is a, c and K is a,
                // b, c; the walk matches a, meets b where it wants c, and stops, so a and c stay
                // apart. With b at 40, K is a, c, b and the two merge.
                std::vector<Encap *> K;
                for (auto &x : list)
                    if (has_end(*x, p))
                        K.push_back(x.get());
                std::stable_sort(K.begin(), K.end(), by_place);
                // The members of M have p themselves, so equal sizes mean that p feeds nothing
                // else and cannot interleave them.
                if (K.size() == M.size())
                    continue;
                // Both lists are walked in step from E onward: s is E's place in M and t the place
                // of the same crossing in K.
                size_t s = size_t(std::find(M.begin(), M.end(), E) - M.begin());
                size_t t = size_t(std::find(K.begin(), K.end(), M[s]) - K.begin());
                for (; s < M.size(); s++, t++) {
                    if (t >= K.size() || M[s] != K[t]) {
                        stopped = true;
                        break;
                    }
                    // The same member can be met again through another end or another A, and must
                    // enter the group once.
                    if (std::find(G.begin(), G.end(), M[s]) == G.end())
                        G.push_back(M[s]);
                }
                if (stopped)
                    break;
            }
            if (stopped)
                break;
        }
        // An empty G without a stop means that no end fed anything outside M, so the whole of M
        // merges. After a stop, G keeps the run matched so far.
        if (!stopped && G.empty())
            G = M;
        if (G.empty())
            continue;
        // The inner ends are copied out before the loop below clears E and erases the other
        // members.
        std::vector<Encap> group;
        for (Encap *X : G)
            group.push_back(member_of(*X));
        for (Encap *X : G) {
            // E stays as the head of the group with its outside ends. Its own inner end is cleared
            // because it now stands in mergedGroup with the rest.
            if (X == E) {
                E->innerBox = nullptr;
                E->innerIolet = nullptr;
                E->innerNumber = 0;
                E->xOffset = 0;
            } else {
                auto it = std::find_if(list.begin(), list.end(), [X](const auto &u) { return u.get() == X; });
                // Erasing an entry in front of E shifts E down by one, so index follows it and the
                // outer loop skips nothing. The pointer E stays valid because the list holds the
                // crossings through unique_ptr.
                const size_t at = size_t(it - list.begin());
                list.erase(it);
                if (at < index)
                    index--;
            }
        }
        E->mergedGroup = std::move(group);
    }
}

// The crossing's place: its group's mean position, else its box's x plus offset.
void get_encap_xy(const Encap &e, kro_int *x, kro_int *y)
{
    if (!e.mergedGroup.empty()) {
        // Whole-number mean of the members' box corners, without their xOffset: boxes at x 100 and
        // 205 give 305 / 2 = 152. A lone crossing on a box at 100 with offset 20 gives 120.
        kro_int sx = 0, sy = 0;
        for (const Encap &m : e.mergedGroup) {
            const t_rect r = patching_rect(m.innerBox);
            sx = kro_int(sx + r.x);
            sy = kro_int(sy + r.y);
        }
        *x = sx / kro_int(e.mergedGroup.size());
        *y = sy / kro_int(e.mergedGroup.size());
    } else {
        const t_rect r = patching_rect(e.innerBox);
        *x = kro_int(r.x) + e.xOffset;
        *y = kro_int(r.y);
    }
    // This only reports a place outside 0 to 5000; the caller still uses the values.
    if (*x > 5000 || *x < 0 || *y > 5000 || *y < 0)
        post("something is wrong");
}

// Makes a box from its dictionary through the controller -> the new box or null.
t_object *new_object(t_dictionary *outer, t_dictionary *box, t_object *patcher, t_jpatchercontroller *ctl)
{
    if (!outer || !box || !patcher || !ctl)
        return nullptr;
    // The box's dictionary goes under the "box" key of outer. The callers free outer alone
    // afterwards, so they must not free box as well.
    dictionary_appenddictionary(outer, _common_symbols->s_box, reinterpret_cast<t_object *>(box));
    // The controller works on the patcher's first view during this call, and the setting is put
    // back to null before returning.
    jpatchercontroller_setpatcherview(ctl, jpatcher_get_firstview(patcher));
    // Keeping is switched on before the box is made, so that jpatcher_getnewobjects can hand it
    // over afterwards. It is switched off and the log ended once the result is read.
    jpatchercontroller_setkeepnewobjects(ctl, 1);
    t_atom a;
    atom_setobj(&a, outer);
    jpatchercontroller_newobjects(ctl, 16, 1, &a);
    kro_int n = 0;
    t_atom *made = nullptr;
    jpatcher_getnewobjects(reinterpret_cast<t_jpatcher *>(patcher), &n, &made);
    // The first atom is used only if it holds an object; a creation that made nothing gives null,
    // which the callers test.
    t_object *result = n > 0 && made && made[0].a_type == A_OBJ ? made[0].a_w.w_obj : nullptr;
    // Frees the array of atoms, not the box that result points to.
    sysmem_freeptr(made);
    jpatchercontroller_setkeepnewobjects(ctl, 0);
    jpatcher_endlognewobjects(reinterpret_cast<t_jpatcher *>(patcher));
    jpatchercontroller_setpatcherview(ctl, nullptr);
    return result;
}

t_jpatchercontroller *controller_of_patcher(t_object *p)
{
    return reinterpret_cast<t_jpatchercontroller *>(jpatcher_get_controller(p));
}

void connect(t_object *p, t_object *a, kro_int outlet, t_object *b, kro_int inlet)
{
    jpatcher_connectobj(reinterpret_cast<t_jpatcher *>(p), a, outlet, b, inlet, 0, 0, 0);
}

// The horizontal place of the box's inlet or outlet n, within the box.
kro_int io_offset(t_object *box, t_object *view, kro_int n, bool outlet)
{
    t_rect r{0, 0, 0, 0};
    jbox_ioplacement(reinterpret_cast<t_jbox *>(box), view, n, &r, nullptr, outlet ? 1 : 0);
    return kro_int(r.x);
}

t_object *obj_attr(t_object *o, const char *name)
{
    // Here it fetches a cord's or io object's inlet or outlet record. Callers compare these
    // records by pointer to tell one inlet from another.
    return object_attr_getobj(o, gensym(name));
}

// Inner io boxes left to right by their index, each starting right of the previous one's x.
void tidy(std::vector<t_object *> &boxes, bool inlets)
{
    if (boxes.empty())
        return;
    std::stable_sort(boxes.begin(), boxes.end(), [](t_object *a, t_object *b) {
        auto index = [](t_object *x) {
            t_object *o = jbox_get_object(x);
            // A box without an object counts as index 0.
            return o ? kro_word(object_method(o, gensym("getindex"))) : 0;
        };
        return index(a) < index(b);
    });
    t_rect p = patching_rect(boxes[0]);
    for (size_t i = 1; i < boxes.size(); i++) {
        t_rect r = patching_rect(boxes[i]);
        // Only a box that does not start right of its neighbour moves. After a box at x 100 of
        // width 20, one at 90 goes to 125, while one at 110 stays although the two overlap.
        if (p.x >= r.x) {
            r.x = p.x + p.width + 5;
            object_attr_set_rect(boxes[i], gensym("patching_rect"), &r);
        }
        // Carries the moved place on, so a shift can push the following boxes along too.
        p = r;
    }
}

}  // namespace

void PatcherComponent::menu_encapsulate()
{
    if (!patcherController)
        return;
    t_jpatchercontroller *ctl = reinterpret_cast<t_jpatchercontroller *>(patcherController);
    t_object *p = patcher;
    // Selected inlet boxes that feed something and outlet boxes that are fed stay outside.
    for (t_object *l = jpatcher_get_firstline(p); l; l = jpatchline_get_nextline(l)) {
        t_object *b1 = jpatchline_get_box1(l), *b2 = jpatchline_get_box2(l);
        if (!b1 || !b2)
            continue;
        // With the inlet box out of the selection, its cord crosses the border and is handled like
        // a cord from any other outside box. The same holds for outlet boxes below.
        if (is_class(b1, "inlet")) {
            if (BoxComponent *v = boxComponentFromBox(b1))
                selectedBoxes.deselect(v);
        } else if (is_class(b2, "outlet")) {
            if (BoxComponent *v = boxComponentFromBox(b2))
                selectedBoxes.deselect(v);
        }
        // Looked up after the deselection above, so a cord is dropped from the selection when that
        // step took away its last selected end.
        BoxComponent *v1 = boxComponentFromBox(b1), *v2 = boxComponentFromBox(b2);
        if (!(v1 && selectedBoxes.isSelected(v1)) && !(v2 && selectedBoxes.isSelected(v2)))
            if (PatchlineComponent *lv = PatchlineComponentFromPatchline(l))
                selectedCords.deselect(lv);
    }
    kro_int n = 0;
    t_atom *atoms = nullptr;
    getSelectedBoxes(&n, &atoms, 0, 0);
    // Nothing has been changed in the patcher yet, so leaving here needs no transaction to close.
    if (n <= 0) {
        sysmem_freeptr(atoms);
        return;
    }
    // The places of inlets and the span are measured in a view. A patcher without one gets a new
    // view, set to unlocked and out of presentation so that the patching layout is what counts.
    t_object *view = patcherView;
    if (!view) {
        view = static_cast<t_object *>(object_method(p, gensym("makeview")));
        if (view) {
            patcherview_set_locked(view, 0);
            patcherview_set_presentation(view, 0);
        }
    }
    t_rect s{0, 0, 0, 0};
    jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(p), view, n, atoms, &s);
    // L outlives atoms, which is freed before the boxes are made. It also grows by the new io
    // boxes, so that they are copied and removed with the selection. The selected test reads atoms
    // and must not be used after that.
    std::vector<t_atom> L(atoms, atoms + n);
    auto selected = [&](t_object *box) {
        return std::any_of(atoms, atoms + n, [box](const t_atom &a) { return a.a_w.w_obj == box; });
    };
    EncapList ins, outs;
    for (t_object *l = jpatcher_get_firstline(p); l; l = jpatchline_get_nextline(l)) {
        t_object *b1 = jpatchline_get_box1(l), *b2 = jpatchline_get_box2(l);
        if (!b1 || !b2)
            continue;
        const bool s1 = selected(b1), s2 = selected(b2);
        // Only a cord with exactly one selected end is a crossing. The inlet record is the key, so
        // two cords into the same inlet give one crossing with two outside ends.
        if (!s1 && s2) {
            t_object *key = obj_attr(l, "inlet");
            Encap *e = find_by_iolet(ins, key);
            if (!e) {
                ins.push_back(std::make_unique<Encap>());
                e = ins.back().get();
                e->innerBox = b2;
                e->innerIolet = key;
                e->innerNumber = jpatchline_get_inletnum(l);
                e->xOffset = io_offset(b2, view, e->innerNumber, false);
            }
            e->outsideEnds.push_back({b1, jpatchline_get_outletnum(l)});
        } else if (s1 && !s2) {
            // The mirror case: cords leaving the same outlet share one crossing, and the outside
            // ends are the inlets they reach.
            t_object *key = obj_attr(l, "outlet");
            Encap *e = find_by_iolet(outs, key);
            if (!e) {
                outs.push_back(std::make_unique<Encap>());
                e = outs.back().get();
                e->innerBox = b1;
                e->innerIolet = key;
                e->innerNumber = jpatchline_get_outletnum(l);
                e->xOffset = io_offset(b1, view, e->innerNumber, true);
            }
            e->outsideEnds.push_back({b2, jpatchline_get_inletnum(l)});
        }
    }
    sysmem_freeptr(atoms);
    // Inlets and outlets are merged separately, as they become different boxes.
    neatify(ins);
    neatify(outs);
    // From here to the end there is no early return, so the transaction is closed on each path,
    // also when a box could not be made.
    jpatchercontroller_begintransaction_command(ctl, gensym("encapsulate"));
    // The inlet and outlet boxes, for now in this patcher.
    for (bool inlet : {true, false})
        for (auto &e : inlet ? ins : outs) {
            kro_int x = 0, y = 0;
            get_encap_xy(*e, &x, &y);
            t_dictionary *outer = dictionary_new();
            // Inlet boxes go 60 pixels above the selection's top and outlet boxes 60 below its
            // bottom: a span from y 200 with height 100 gives 140 and 360.
            t_dictionary *d = dictionary_sprintf("@kroclass %s @patching_position %.6f %.6f", inlet ? "inlet" : "outlet",
                                                 double(x), inlet ? s.y - 60 : s.y + s.height + 60);
            t_object *box = new_object(outer, d, p, ctl);
            if (box) {
                e->ioName = symbol_unique();
                jbox_set_varname(box, e->ioName);
                auto join = [&](const Encap &m) {
                    if (inlet)
                        connect(p, box, 0, m.innerBox, m.innerNumber);
                    else
                        connect(p, m.innerBox, m.innerNumber, box, 0);
                };
                // A merged crossing has no inner end of its own, so its one io box is joined to
                // each member of the group.
                if (e->mergedGroup.empty())
                    join(*e);
                else
                    for (const Encap &m : e->mergedGroup)
                        join(m);
                // Puts the io box among the things to copy, which brings its cords to the selected
                // boxes along into the subpatcher.
                t_atom a;
                atom_setobj(&a, box);
                L.push_back(a);
            }
            object_free(outer);
        }
    t_dictionary *outer = dictionary_new();
    t_dictionary *d = dictionary_sprintf("@kroclass newobj @text p @patching_position %.6f %.6f", s.x, s.y);
    // The inner patcher starts hidden and unlocked.
    if (d)
        dictionary_appenddictionary(d, gensym("patcher"), reinterpret_cast<t_object *>(dictionary_sprintf("@visible 0 @locked 0")));
    t_object *sub = new_object(outer, d, p, ctl);
    if (sub) {
        t_object *inner = jbox_get_object(sub);
        t_dictionary *contents = nullptr;
        // Copies the selection together with the io boxes; the originals stay until removeobjects
        // below.
        jpatchercontroller_copytodictionary(ctl, kro_int(L.size()), L.data(), &contents);
        if (contents && inner) {
            jpatcher_pastefromdictionary(reinterpret_cast<t_jpatcher *>(inner), contents);
            object_free(contents);
        }
        std::vector<t_object *> innerIns, innerOuts;
        if (inner && jpatcher_get_count(inner) > 0) {
            std::vector<t_atom> move(3);
            // The message takes the attribute to change, the two distances and then the boxes. The
            // selection's corner lands at 50, 100: a span starting at 300, 240 moves by -250 and
            // -140, which leaves the inlet boxes at y 40 or so.
            atom_setsym(&move[0], gensym("patching_rect"));
            atom_setfloat(&move[1], 50 - s.x);
            atom_setfloat(&move[2], 100 - s.y);
            for (t_object *b = jpatcher_get_firstobject(inner); b; b = jbox_get_nextobject(b)) {
                t_atom a;
                atom_setobj(&a, b);
                move.push_back(a);
            }
            object_method_typed(inner, gensym("moveboxes"), kro_int(move.size()), move.data(), nullptr);
        }
        // The subpatcher box's inlets and outlets carry the outside cords.
        for (t_object *b = inner ? jpatcher_get_firstobject(inner) : nullptr; b; b = jbox_get_nextobject(b)) {
            // Unnamed boxes cannot be one of the new io boxes, which all carry a unique name.
            t_symbol *name = jbox_get_varname(b);
            if (!name || name == gensym(""))
                continue;
            const bool inlet = is_class(b, "inlet"), outlet = is_class(b, "outlet");
            if (!inlet && !outlet)
                continue;
            (inlet ? innerIns : innerOuts).push_back(b);
            t_object *record = obj_attr(jbox_get_object(b), inlet ? "inlet" : "outlet");
            // The lookup counts from 1 and connect from 0. The first inlet therefore gives 0, and
            // an answer of 0 becomes -1 and is passed over below.
            const kro_int i = (inlet ? jbox_getinletindex(reinterpret_cast<t_jbox *>(sub), record)
                                     : jbox_getoutletindex(reinterpret_cast<t_jbox *>(sub), record)) -
                              1;
            // An inlet or outlet box that was itself in the selection has no entry under its name,
            // so it gets no outside cord here.
            Encap *e = find_by_name(inlet ? ins : outs, name);
            if (!e || i < 0)
                continue;
            // One cord per outside end. For a merged crossing this is where several inner
            // connections come down to a single cord outside.
            for (const EncapIO &end : e->outsideEnds)
                if (inlet)
                    connect(p, end.outsideBox, end.outsideNumber, sub, i);
                else
                    connect(p, sub, i, end.outsideBox, end.outsideNumber);
            // The name has done its work and is taken off again.
            jbox_set_varname(b, gensym(""));
        }
        // The originals and the temporary io boxes go only after the copy is pasted and the
        // outside cords are joined to the new box.
        jpatchercontroller_removeobjects(ctl, kro_int(L.size()), L.data());
        t_atom a;
        atom_setobj(&a, sub);
        jpatchercontroller_bringtofront(ctl, 1, &a);
        // Runs last because the new places must not disturb the inlet numbers while the cords are
        // being joined.
        tidy(innerIns, true);
        tidy(innerOuts, false);
    }
    object_free(outer);
    jpatchercontroller_endtransaction(ctl);
}

// De-encapsulates one subpatcher box B of patcher P -> true when the removal was issued.
static bool dodeencapsulate(PatcherComponent *c, t_object *P, t_object *B)
{
    t_object *Q = jbox_get_object(B);
    t_jpatchercontroller *pc = controller_of_patcher(P), *qc = controller_of_patcher(Q);
    EncapList ins, outs;
    for (t_object *l = jpatcher_get_firstline(P); l; l = jpatchline_get_nextline(l)) {
        const bool entering = jpatchline_get_box2(l) == B, leaving = jpatchline_get_box1(l) == B;
        if (!entering && !leaving)
            continue;
        // The record on the outer cord is the same one that the inner inlet or outlet object
        // holds, which is how the io box inside is found. The search goes through the inner cords,
        // so an io box with no cord inside is not found and its outer cord is not carried over.
        t_object *key = obj_attr(l, entering ? "inlet" : "outlet");
        t_object *inner = nullptr;
        for (t_object *q = jpatcher_get_firstline(Q); q && !inner; q = jpatchline_get_nextline(q)) {
            t_object *io = entering ? jpatchline_get_box1(q) : jpatchline_get_box2(q);
            if (is_class(io, entering ? "inlet" : "outlet") &&
                obj_attr(jbox_get_object(io), entering ? "inlet" : "outlet") == key)
                inner = io;
        }
        if (!inner)
            continue;
        EncapList &list = entering ? ins : outs;
        Encap *e = find_by_iobox(list, inner);
        if (!e) {
            list.push_back(std::make_unique<Encap>());
            e = list.back().get();
            e->innerBox = inner;
            e->ioName = symbol_unique();
            // Named before the copy is made, so that the pasted io box carries the name back into
            // P.
            jbox_set_varname(inner, e->ioName);
        }
        if (entering)
            e->outsideEnds.push_back({jpatchline_get_box1(l), jpatchline_get_outletnum(l)});
        else
            e->outsideEnds.push_back({jpatchline_get_box2(l), jpatchline_get_inletnum(l)});
    }
    kro_int n = 0;
    t_atom *pasted = nullptr;
    if (jpatcher_get_count(Q) > 0 && qc && pc) {
        std::vector<t_atom> all;
        for (t_object *b = jpatcher_get_firstobject(Q); b; b = jbox_get_nextobject(b)) {
            t_atom a;
            atom_setobj(&a, b);
            all.push_back(a);
        }
        // The attribute is 0 just while the contents are copied.
        object_attr_setchar(Q, gensym("save_frozen_text"), 0);
        t_dictionary *d = nullptr;
        jpatchercontroller_copytodictionary(qc, kro_int(all.size()), all.data(), &d);
        object_attr_setchar(Q, gensym("save_frozen_text"), 1);
        if (d) {
            jpatchercontroller_setpatcherview(pc, jpatcher_get_firstview(P));
            jpatchercontroller_pastefromdictionary(pc, d, 16);
            jpatchercontroller_setpatcherview(pc, nullptr);
            object_free(d);
        }
        // The paste is expected to leave the new boxes selected; this reads them back through the
        // canvas.
        c->getSelectedBoxes(&n, &pasted, 0, 0);
    }
    std::vector<t_atom> removal;
    for (kro_int i = 0; i < n; i++) {
        t_object *box = pasted[i].a_w.w_obj;
        const bool inlet = is_class(box, "inlet"), outlet = is_class(box, "outlet");
        if (!inlet && !outlet)
            continue;
        t_symbol *name = jbox_get_varname(box);
        Encap *e = name && name != gensym("") ? find_by_name(inlet ? ins : outs, name) : nullptr;
        if (e) {
            // The inner ends are collected first, because connecting adds cords to the very list
            // being walked. Each outside end is then joined to each inner one: two sources into an
            // inlet box that feeds three inlets give six cords.
            std::vector<EncapIO> R;
            for (t_object *l = jpatcher_get_firstline(P); l; l = jpatchline_get_nextline(l))
                if (inlet && jpatchline_get_box1(l) == box)
                    R.push_back({jpatchline_get_box2(l), jpatchline_get_inletnum(l)});
                else if (outlet && jpatchline_get_box2(l) == box)
                    R.push_back({jpatchline_get_box1(l), jpatchline_get_outletnum(l)});
            for (const EncapIO &o : e->outsideEnds)
                for (const EncapIO &r : R)
                    if (inlet)
                        connect(P, o.outsideBox, o.outsideNumber, r.outsideBox, r.outsideNumber);
                    else
                        connect(P, r.outsideBox, r.outsideNumber, o.outsideBox, o.outsideNumber);
        }
        // Each pasted inlet or outlet box is removed, including one that joined no cords.
        t_atom a;
        atom_setobj(&a, box);
        removal.push_back(a);
    }
    sysmem_freeptr(pasted);
    // Taking the io boxes out of the selection leaves just the real contents for the second
    // getSelectedBoxes, so they neither widen the span nor get moved.
    for (const t_atom &a : removal)
        if (BoxComponent *v = c->boxComponentFromBox(a.a_w.w_obj))
            c->getSelectedBoxSet().deselect(v);
    kro_int m = 0;
    t_atom *kept = nullptr;
    c->getSelectedBoxes(&m, &kept, 0, 0);
    if (m > 0 && pc) {
        t_object *qview = jpatcher_get_firstview(Q);
        if (!qview) {
            qview = static_cast<t_object *>(object_method(Q, gensym("makeview")));
            if (qview) {
                patcherview_set_locked(qview, 0);
                patcherview_set_presentation(qview, 0);
            }
        }
        t_rect s{0, 0, 0, 0};
        jpatcher_boxspan(reinterpret_cast<t_jpatcher *>(Q), qview, m, kept, &s);
        // Read while B still exists. The contents move so that their corner meets B's: with B at
        // 200, 80 and a span from 50, 100, they move by 150 and -20.
        const t_rect b = patching_rect(B);
        jpatchercontroller_moveboxes(pc, m, kept, gensym("patching_rect"), b.x - s.x, b.y - s.y);
    }
    sysmem_freeptr(kept);
    t_atom a;
    atom_setobj(&a, B);
    // B goes last and together with the io boxes, after its cords and its place have been read.
    removal.push_back(a);
    if (pc)
        jpatchercontroller_removeobjects(pc, kro_int(removal.size()), removal.data());
    return true;
}

void PatcherComponent::menu_deencapsulate()
{
    // The boxes are listed beforehand because dodeencapsulate changes the selection while it
    // pastes and deselects.
    std::vector<t_object *> subs;
    for (int i = 0; i < selectedBoxes.getNumSelected(); i++) {
        t_object *box = selectedBoxes.getSelectedItem(i)->getObject();
        t_object *o = box ? jbox_get_object(box) : nullptr;
        if (o && jpatcher_is_patcher(o))
            subs.push_back(box);
    }
    // Checked before the transaction begins, so a selection without subpatchers opens none.
    if (subs.empty() || !patcherController)
        return;
    t_jpatchercontroller *ctl = reinterpret_cast<t_jpatchercontroller *>(patcherController);
    jpatchercontroller_begintransaction_command(ctl, gensym("deencapsulate"));
    for (t_object *b : subs)
        dodeencapsulate(this, patcher, b);
    jpatchercontroller_endtransaction(ctl);
}
