// jpatchercontroller_test.cpp - the editing controller: transactions that
// nest into one named undo step and end with "setdirty" 0, names from the
// interface texts, the debugger check before deleting, drags recorded once,
// lining up, restacking and attributes that undo box by box, deleting and
// restoring joined boxes, the clipboard's offsets, duplicating, retyping an
// object box, and the answers of the exported functions.
// Kept with the editor: the controller's copy and paste go through the editor's clipboard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kro/atombuf.h"
#include "kro/dictionary.h"
#include "kro/jpatchercontroller.h"
#include "kro/jundo.h"
#include "kro/localize.h"
#include "kro/msgdebug.h"
#include "kro/objectbox.h"
#include "kro/objmethod.h"
#include "kro/path.h"
#include "kro/sysmem.h"
#include "editor/clipboard.h"
#include "patcher/jpatchercontroller_internal.h"
#include "../patcher/edit_fixture.h"
#include "../patcher/jpatcherdoc_fixture.h"
#include "support/kernel_env.h"
#include "patcher/jpatcher_internal.h"
#include "kernel/msgdebug_internal.h"
#include "patcher/jundo_internal.h"
#include "patcher/textfield_internal.h"
#include "patcher/objectbox_internal.h"
#include "patcher/localize_internal.h"

using namespace kro_test;

namespace {

// The clipboard the tests see: a text in the test.
std::string &ctl_clip_text()
{
    // Made on first use and kept for the whole run, so both callbacks share one string and a text
    // set in one test would outlast it; SetUp clears it for that reason.
    static std::string text;
    return text;
}
bool ctl_clip_get(std::string &out)
{
    // An empty text counts as no clipboard, so a cleared string answers false. The first paste in
    // the paste test relies on this to get -1.
    out = ctl_clip_text();
    return !out.empty();
}
void ctl_clip_set(const std::string &text) { ctl_clip_text() = text; }
const t_clipboard_backend s_ctl_clip{ctl_clip_get, ctl_clip_set};

// Fixture that joins the document fixture's patcher to a working controller, the interface texts
// and a clipboard held in memory. Tests act through `c` and check the boxes, the undo stack at
// `c->undo`, or the console.
class Controller : public EditTest {
protected:
    void SetUp() override
    {
        EditTest::SetUp();
        textfield_initclass();
        jnewobj_initclass();
        jbogus_initclass();
        ctl_clip_text().clear();
        // The editor is handed the address of the table, which must therefore stay valid while it
        // is in use; the table has static storage and TearDown takes it out again.
        clipboard_setbackend(&s_ctl_clip);
        jundo_initclass();
        clipboard_initclass();
        jpatchercontroller_initclass();
        if (!patcher->controller)  // the fixture's patcher came before the class
            patcher->controller = static_cast<t_object *>(object_new(S("nobox"), S("jpatchercontroller"), patcher));
        c = reinterpret_cast<t_jpatchercontroller *>(patcher->controller);
        // Later steps and test bodies use `c` without checking it. A fatal failure in SetUp makes
        // gtest skip the test body, so a null controller is reported here and not dereferenced
        // there.
        ASSERT_NE(c, nullptr);
        // The interface texts the program reads at start-up.
        kro_test_patcher_api_init();
        int16_t folder = 0;
        char name[KRO_PATH_MAX] = "";
        ASSERT_EQ(path_frompathname(kro_fixture_path("../../interfaces").c_str(), &folder, name), 0);
        // Step names such as "Move" and "Delete Objects" come from these texts. Without them a
        // localized step shows its key, so the name checks further down would fail.
        ASSERT_EQ(localize_interface_fromfile("kroelements.json", folder), 0);
    }
    void TearDown() override
    {
        // Takes the test's clipboard out before the base fixture is torn down, so the next fixture
        // starts without a backend left over from this one.
        clipboard_setbackend(nullptr);
        EditTest::TearDown();
    }
    std::string undoname() const
    {
        const char *name = jundo_topname(c->undo, 0);
        // A std::string can't be built from a null pointer, so a missing name becomes a visible
        // marker that a failed comparison can print.
        return name ? name : "<none>";
    }
    kro_int send(const char *selector, std::vector<t_atom> av)
    {
        // The message's body as registered, called the way the kernel calls it.
        auto body = reinterpret_cast<jpc_body>(reinterpret_cast<void (*)()>(object_getmethod(&c->c_ob, S(selector))));
        // -99 stands for a selector with no registered method. It differs from the -1 of a refused
        // message, so a misspelt selector can't pass as a correct refusal.
        return body ? body(c, S(selector), kro_int(av.size()), av.data()) : -99;
    }
    // The vector comes by value because the controller takes a non-const atom pointer, and so
    // callers can pass a braced list of ids.
    kro_int move(std::vector<t_atom> boxes, double dx, double dy)
    {
        return jpatchercontroller_moveboxes(c, kro_int(boxes.size()), boxes.data(), S("patching_rect"), dx, dy);
    }
    // The boxes of the patcher front to back.
    std::vector<t_jbox *> front_to_back()
    {
        std::vector<t_jbox *> out;
        // The list holds the back-most box at index 0, so walking it from the last index down
        // gives the front box first. A box made later by the fixture goes behind the earlier ones.
        for (kro_int i = boxcount() - 1; i >= 0; i--)
            out.push_back(static_cast<t_jbox *>(linklist_getindex(patcher->boxes, i)));
        return out;
    }
    t_jpatchercontroller *c = nullptr;
};

TEST_F(Controller, AnOuterTransactionOfTwoMovesIsOneStepThatRestoresTheFirstRects)
{
    t_jbox *a = box(10, 10), *b = box(100, 10);
    ASSERT_EQ(jpatchercontroller_begintransaction(c, "Drag"), 0);
    // Both moves run inside the open "Drag" transaction: the boxes shift at once, but no step can
    // be undone until the outer end closes it.
    EXPECT_EQ(move({id(a), id(b)}, 5, 0), 0);
    EXPECT_EQ(move({id(a), id(b)}, 5, 3), 0);
    EXPECT_FALSE(jundo_canundo(c->undo));  // still open
    EXPECT_EQ(jpatchercontroller_endtransaction(c), 0);
    EXPECT_EQ(undoname(), "Drag");
    // Both moves add up: x is 10 + 5 + 5 = 20 and y is 10 + 0 + 3 = 13, with the size untouched.
    EXPECT_EQ(rect(a), (t_rect{20, 13, 60, 20}));

    // One step: it moved the boxes and ends with "setdirty" 0, run last.
    t_jundo_commandgroup *step = nullptr;
    // Popping hands over the step so its commands can be read. It must be pushed back below, or
    // the undo that follows would have nothing to run.
    ASSERT_EQ(jundo_popcommand(c->undo, 0, &step), 0);
    // The stack is empty after a single pop, which shows that the two moves were recorded as one
    // step and not two.
    EXPECT_FALSE(jundo_canundo(c->undo));
    t_object *last = nullptr;
    ASSERT_EQ(jundo_commandgroup_getindex(step, jundo_commandgroup_getsize(step) - 1, &last), 0);
    auto *cmd = reinterpret_cast<t_jundo_command *>(last);
    EXPECT_EQ(jundo_command_getmessage(cmd), S("setdirty"));
    jundo_pushcommand(c->undo, 0, step);

    EXPECT_EQ(jpatchercontroller_undo(c), 0);
    // One undo goes back past both moves to the first rects, not to the halfway position at x =
    // 15.
    EXPECT_EQ(rect(a), (t_rect{10, 10, 60, 20}));
    EXPECT_EQ(rect(b), (t_rect{100, 10, 60, 20}));
    EXPECT_FALSE(jundo_canundo(c->undo));
    EXPECT_EQ(jpatchercontroller_redo(c), 0);
    EXPECT_EQ(rect(a), (t_rect{20, 13, 60, 20}));
}

TEST_F(Controller, StepsAreNamedByTheInterfaceTextsOrByTheirKeys)
{
    t_jbox *a = box(0, 0);
    move({id(a)}, 1, 1);
    EXPECT_EQ(undoname(), "Move");
    // The key has no entry in the interface texts, so the key itself becomes the step's name.
    jpatchercontroller_begintransaction_localized(c, S("nosuchstep"));
    move({id(a)}, 1, 1);
    jpatchercontroller_endtransaction(c);
    EXPECT_EQ(undoname(), "nosuchstep");
}

TEST_F(Controller, EmptyTransactionsLeaveNoStepAndSetdirtyTakesALong)
{
    EXPECT_EQ(jpatchercontroller_endtransaction(c), -1);  // none open
    jpatchercontroller_begintransaction(c, "Nothing");
    // Transactions nest, so each begin needs its own end. Both ends answer 0 although nothing was
    // recorded, and closing the outer one drops the empty step.
    jpatchercontroller_begintransaction(c, "Inner");
    EXPECT_EQ(jpatchercontroller_endtransaction(c), 0);
    EXPECT_EQ(jpatchercontroller_endtransaction(c), 0);
    EXPECT_FALSE(jundo_canundo(c->undo));
    // The message wants a long: a symbol or an empty argument list is refused with -1, and a long
    // is accepted.
    EXPECT_EQ(send("setdirty", {sym("foo")}), -1);
    EXPECT_EQ(send("setdirty", {}), -1);
    EXPECT_EQ(send("setdirty", {lng(1)}), 0);
    EXPECT_EQ(jpatcher_get_dirty(&patcher->p_ob), 0);  // kept at its creation value
    // Both transactions were closed above, so there is nothing to cancel; the answer matches that
    // of an unmatched end.
    EXPECT_EQ(jpatchercontroller_canceltransaction(c), -1);
}

TEST_F(Controller, CancellingRollsBackWhatTheTransactionRecorded)
{
    t_jbox *a = box(10, 10);
    jpatchercontroller_begintransaction(c, "Drag");
    move({id(a)}, 50, 0);
    // Cancelling closes the transaction and also reverses the move already made: x had gone from
    // 10 to 60 and returns to 10 without a call to undo.
    EXPECT_EQ(jpatchercontroller_canceltransaction(c), 0);
    EXPECT_EQ(rect(a), (t_rect{10, 10, 60, 20}));
}

TEST_F(Controller, ABoxOnTheDebuggersStackIsNotDeleted)
{
    t_jbox *a = box(0, 0);
    msg_stack_init();
    // Puts a frame for the box's object on the current message stack, as if a "bang" to it were
    // still running. That frame is what makes the delete refuse.
    msg_stack_push(msg_stack_current(), a->object, S("bang"), 0, nullptr);
    std::vector<t_atom> av{id(a)};
    EXPECT_EQ(jpatchercontroller_removeobjects(c, 1, av.data()), -1);
    // The stack is cleared before the box goes away with the fixture, so that no frame is left
    // naming a freed object.
    msg_stack_obliterate(msg_stack_current());
    EXPECT_EQ(console_texts(), std::vector<std::string>{"Delete Object: object in use by debugger"});
    EXPECT_EQ(boxcount(), 1);
    EXPECT_FALSE(jundo_canundo(c->undo));
}

TEST_F(Controller, MalformedOperationsAnswerMinusOneAndRecordNothing)
{
    t_jbox *a = box(0, 0);
    struct Case {
        const char *selector;
        std::vector<t_atom> av;
    };
    // Each row breaks the argument layout of its message in one way, such as a long where a float
    // belongs, a missing box, or three numbers for a rect that needs four. The message must answer
    // -1 before it changes anything.
    const Case cases[] = {
        {"moveboxes", {sym("patching_rect"), lng(10), flt(0), id(a)}},  // a long dx
        {"moveboxes", {sym("patching_rect"), flt(1), flt(1)}},
        {"sizeboxes", {lng(1), flt(1), flt(1), id(a)}},
        {"setzorder", {id(a), sym(""), id(a)}},  // three atoms
        {"setboxrect", {sym("patching_rect"), lng(1), id(a), flt(0), flt(0), flt(5)}},
        {"setattr", {sym("hidden"), lng(1), lng(1)}},  // no box
        {"movesegment", {id(a), lng(0), flt(1)}},
        {"completeconnection", {id(a), id(a)}},
        {"newobjects", {}},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(send(k.selector, k.av), -1) << k.selector;
        // Checked inside the loop so that a stray step is reported with the selector that made it,
        // not blamed on a later row.
        EXPECT_FALSE(jundo_canundo(c->undo)) << k.selector;
    }
    // Several rows name a real box together with bad arguments. Its unchanged rect shows that a
    // refused message doesn't apply the part it could read.
    EXPECT_EQ(rect(a), (t_rect{0, 0, 60, 20}));
    std::vector<t_atom> one{id(a)};
    EXPECT_EQ(jpatchercontroller_fixwidth(c, nullptr, 0, one.data()), 0);  // one atom: nothing to fit
    EXPECT_FALSE(jundo_canundo(c->undo));
}

TEST_F(Controller, LiningUpFollowsTheWiderSpread)
{
    struct Case {
        std::vector<t_pt> at;   // box positions
        std::vector<t_pt> out;  // after lining up
    };
    // The spreads decide the direction. In the first case x runs over 400 - 10 = 390 and y over 50
    // - 30 = 20, giving a row at y = 30. In the second both spreads are 40, and the tie goes to
    // the column, at x = 50.
    const Case cases[] = {
        // x spreads more: a row at the y of the leftmost box.
        {{{10, 30}, {200, 50}, {400, 40}}, {{10, 30}, {200, 30}, {400, 30}}},
        // Equal spreads: a column at the x of the topmost box.
        {{{10, 50}, {50, 10}}, {{50, 50}, {50, 10}}},
    };
    for (const Case &k : cases) {
        std::vector<t_jbox *> boxes;
        std::vector<t_atom> av;
        for (t_pt p : k.at) {
            boxes.push_back(box(p.x, p.y));
            av.push_back(id(boxes.back()));
        }
        EXPECT_EQ(jpatchercontroller_alignboxes(c, S("patching_rect"), nullptr, kro_int(av.size()), av.data()), 0);
        for (size_t i = 0; i < boxes.size(); i++) {
            EXPECT_EQ(rect(boxes[i]).x, k.out[i].x);
            EXPECT_EQ(rect(boxes[i]).y, k.out[i].y);
        }
        // Lining up is one step however many boxes moved, so a single undo is enough before the
        // old positions are compared.
        jpatchercontroller_undo(c);
        for (size_t i = 0; i < boxes.size(); i++)
            EXPECT_EQ(rect(boxes[i]).y, k.at[i].y);
        // Frees this case's boxes so that the next one starts with an empty patcher.
        for (t_jbox *b : boxes)
            object_free(b);
    }
}

TEST_F(Controller, AttributesAndStackingUndoBoxByBox)
{
    t_jbox *a = box(10, 10), *b = box(100, 50), *back = box(0, 0);
    std::vector<t_atom> ab{id(a), id(b)};
    t_atom to[2] = {flt(300), flt(200)};
    // One call gives both boxes the same two-value position. The rect follows in x and y, while
    // width and height stay at 60 by 20.
    EXPECT_EQ(jpatchercontroller_setattr(c, 2, ab.data(), S("patching_position"), 2, to), 0);
    EXPECT_EQ(rect(a), (t_rect{300, 200, 60, 20}));
    EXPECT_EQ(rect(b), (t_rect{300, 200, 60, 20}));
    // The boxes now share a position but came from different ones, so the undo works only if the
    // old value was kept for each box separately.
    jpatchercontroller_undo(c);
    EXPECT_EQ(rect(a), (t_rect{10, 10, 60, 20}));
    EXPECT_EQ(rect(b), (t_rect{100, 50, 60, 20}));

    // The whole order is saved, not just the front box, because the undo has to put `back` behind
    // the others again and leave their order alone.
    const std::vector<t_jbox *> before = front_to_back();
    std::vector<t_atom> ba{id(back)};
    jpatchercontroller_bringtofront(c, 1, ba.data());
    EXPECT_EQ(front_to_back().front(), back);
    jpatchercontroller_undo(c);
    EXPECT_EQ(front_to_back(), before);

    std::vector<t_atom> shown{id(a)};
    jpatchercontroller_hideobjects(c, 1, shown.data());
    EXPECT_TRUE(a->hidden);
    jpatchercontroller_undo(c);
    EXPECT_FALSE(a->hidden);
}

TEST_F(Controller, DeletingJoinedBoxesAndUndoingBringsBackIdsOrderAndCord)
{
    t_jbox *a = box(0, 0), *b = box(0, 100), *other = box(200, 0);
    cord(a, 0, b, 1);
    // The ids are saved because `a` and `b` must not be used once the boxes are deleted. The
    // restored boxes are looked up by these ids, which the undo has to bring back unchanged.
    const t_symbol *ida = a->id, *idb = b->id;
    std::vector<t_atom> av{id(a), id(b)};
    EXPECT_EQ(jpatchercontroller_removeobjects(c, 2, av.data()), 0);
    EXPECT_EQ(boxcount(), 1);
    // The cord ran between the two deleted boxes and goes with them, though the call named only
    // boxes.
    EXPECT_EQ(linecount(), 0);
    EXPECT_EQ(undoname(), "Delete Objects");
    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    ASSERT_EQ(boxcount(), 3);
    auto *a2 = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, const_cast<t_symbol *>(ida)));
    auto *b2 = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, const_cast<t_symbol *>(idb)));
    ASSERT_NE(a2, nullptr);
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(front_to_back(), (std::vector<t_jbox *>{a2, b2, other}));  // made front to back: a at the front
    // The cord must return to the same ends, outlet 0 of one box and inlet 1 of the other, which
    // requires both boxes to exist again first.
    EXPECT_NE(jpatcher_getpatchline(patcher, &a2->b_ob, 0, &b2->b_ob, 1), nullptr);
    EXPECT_EQ(rect(b2), (t_rect{0, 100, 60, 20}));
    EXPECT_EQ(jpatchercontroller_redo(c), 0);
    EXPECT_EQ(boxcount(), 1);
}

TEST_F(Controller, PastesStepBy15AndDuplicatesLandInFront)
{
    t_jbox *a = box(40, 60), *b = box(40, 160);
    cord(a, 0, b, 0);
    std::vector<t_atom> av{id(a), id(b)};
    EXPECT_EQ(jpatchercontroller_paste(c), -1);  // empty clipboard
    EXPECT_FALSE(jundo_canundo(c->undo));
    EXPECT_EQ(jpatchercontroller_copyboxes(c, 2, av.data(), 0), 0);
    // The paste offset grows by 15 in both directions with each paste, so the front copy sits at x
    // = 55, 70 and 85. The patcher holds 2 + 2 * step / 15 boxes, that is 4, 6 and 8.
    for (double step : {15.0, 30.0, 45.0}) {
        ASSERT_EQ(jpatchercontroller_paste(c), 0);
        std::vector<t_jbox *> now = front_to_back();
        ASSERT_EQ(now.size(), size_t(2 + 2 * step / 15));
        EXPECT_EQ(rect(now[0]).x, 40 + step);  // pasted boxes come to the front
        EXPECT_EQ(rect(now[0]).y, 60 + step);
        EXPECT_EQ(rect(now[1]).y, 160 + step);
        // The copied cord joins the two pasted boxes to each other, not to the originals. With the
        // first cord this makes 1 + 3 = 4 below.
        EXPECT_NE(jpatcher_getpatchline(patcher, &now[0]->b_ob, 0, &now[1]->b_ob, 0), nullptr);
    }
    EXPECT_EQ(linecount(), 4);

    // At a point: without a view to place them, the point is the origin of their coordinates.
    EXPECT_EQ(jpatchercontroller_pasteat(c, 500, 400), 0);
    // The box's own position is added to the point: 500 + 40 = 540 and 400 + 60 = 460. The paste
    // offset has no part in it.
    EXPECT_EQ(rect(front_to_back()[0]), (t_rect{540, 460, 60, 20}));
    EXPECT_EQ(c->pasteoffsetx, 60);  // the offset still grows

    const kro_int count = boxcount();
    std::vector<t_atom> one{id(a)};
    EXPECT_EQ(jpatchercontroller_duplicateboxes(c, 1, one.data()), 0);
    ASSERT_EQ(boxcount(), count + 1);
    // A duplicate lands 15 from its original, 40 + 15 = 55 and 60 + 15 = 75, although the paste
    // offset has already reached 60 by now.
    EXPECT_EQ(rect(front_to_back()[0]), (t_rect{55, 75, 60, 20}));
    jpatchercontroller_undo(c);
    EXPECT_EQ(boxcount(), count);
}

TEST_F(Controller, RetypingAnObjectBoxUndoesToTheOldBoxWithItsCords)
{
    t_dictionary *record = parse_json(R"({"kroclass": "newobj", "text": "first thing", "patching_rect": [50, 50, 80, 22]})");
    ASSERT_NE(record, nullptr);
    t_jbox *old = jpatchercontroller_createobject(c, record, 0);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(undoname(), "New Object");
    t_jbox *src = box(50, 0);
    // The cord comes from the fixture and is not an undo step, so the retyping below is the next
    // step after "New Object".
    cord(src, 0, old, 0);
    // Retyping may replace the box, so the pointer `old` can't be relied on afterwards. The id
    // outlives the change and is used for each lookup that follows.
    const t_symbol *oldid = old->id;
    t_atom at = id(old);
    ASSERT_EQ(jpatchercontroller_entertext(c, &at, 0, "second thing"), 0);
    EXPECT_EQ(undoname(), "Typing");
    auto *retyped = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, const_cast<t_symbol *>(oldid)));
    ASSERT_NE(retyped, nullptr);
    EXPECT_EQ(box_text(retyped), "second thing");

    ASSERT_EQ(jpatchercontroller_undo(c), 0);
    auto *back = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, const_cast<t_symbol *>(oldid)));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(box_text(back), "first thing");
    // Undoing restores more than the text: the cord from `src` must reach the box that now carries
    // the old id.
    EXPECT_NE(jpatcher_getpatchline(patcher, &src->b_ob, 0, &back->b_ob, 0), nullptr);
    ASSERT_EQ(jpatchercontroller_redo(c), 0);
    auto *again = reinterpret_cast<t_jbox *>(jpatcher_getboxfromid(patcher, const_cast<t_symbol *>(oldid)));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(box_text(again), "second thing");
}

TEST_F(Controller, ExportedFunctionsAnswerWhatHappened)
{
    t_jbox *a = box(0, 0), *b = box(0, 100);
    EXPECT_EQ(jpatchercontroller_connectobjects(c, a, 0, b, 0), 0);
    EXPECT_EQ(jpatchercontroller_connectobjects(c, a, 9, b, 0), -1);  // no outlet 9
    // The refused connection left no cord behind; the one counted here is from the first call.
    EXPECT_EQ(linecount(), 1);
    EXPECT_FALSE(jundo_canundo(c->undo));  // not recorded
    // A file that can't be found gives a nonzero answer, and the box count after it shows that
    // nothing was added.
    EXPECT_NE(jpatchercontroller_pastefileat(c, S("no_such_document.kropat"), 0, 0), 0);
    EXPECT_EQ(boxcount(), 2);
    EXPECT_EQ(jpatchercontroller_applyboxprototype(c, a, S("anything"), 0), -1);  // no prototypes
    EXPECT_EQ(jpatchercontroller_setpatcherview(c, nullptr), c);
}

}  // namespace
