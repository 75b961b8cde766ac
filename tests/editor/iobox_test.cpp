// iobox_test.cpp - inlet and outlet boxes: the enclosing box's inlets and
// outlets ordered by the boxes' x positions and their numbers, what freeing
// one does to the cords outside, and the assistance texts.
// Kept with the editor: it needs the patcher view's class (patcherview_initclass), which is the editor's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kro/attrargs.h"
#include "kro/classic.h"
#include "kro/dictionary.h"
#include "kro/inlet.h"
#include "kro/iobox.h"
#include "kro/jpatchline.h"
#include "kro/linklist.h"
#include "kro/outlet.h"
#include "kernel/inlet_record.h"
#include "kernel/outlet_record.h"
#include "../patcher/jbox_fixture.h"
#include "support/console.h"
#include "patcher/jbox_internal.h"
#include "patcher/jpatcher_internal.h"
#include "patcher/jpatcherview_internal.h"
#include "patcher/jpatchline_internal.h"
#include "patcher/iobox_internal.h"
#include "kernel/inlet_internal.h"

using namespace kro_test;

namespace {

// The fixture links an inner patcher to a box of the outer patcher by hand, so that boxes made in
// the inner one show up as inlets and outlets of that box. iobox() makes such a box;
// inlet_makers() and outlet_makers() then walk the holder's lists back to the boxes behind them,
// which lets a test compare plain x positions instead of pointers. The links must be in place
// before iobox() is called, and are taken apart again before the inner patcher is freed.
class IoBoxTest : public BoxTest {
protected:
    void SetUp() override
    {
        BoxTest::SetUp();
        // The cord, inlet and outlet classes have to be registered first, since the objects below
        // and in the tests are made by class name.
        jpatchline_initclass();
        jinlet_initclass();
        joutlet_initclass();
        inner = static_cast<t_jpatcher *>(object_new_typed(S("nobox"), S("jpatcher"), 0, nullptr));
        holder = make();
        holder->object = reinterpret_cast<t_object *>(inner);  // the holder presents the inner patcher
        // With drawfirstin at 0 the holder itself does not count as a first inlet, so three inlet
        // boxes give a jbox_numinlets of exactly 3.
        holder->drawfirstin = 0;
        inner->box = holder;
        // Called after object and drawfirstin were set by hand, so that the holder's inlets and
        // outlets are worked out from the new values.
        jbox_io(holder);
        jbox_setrect(holder, S("patching_rect"), 100, 100, 200, 20);
    }
    void TearDown() override
    {
        // Both directions of the link are cut before inner is freed. The holder is then left to
        // the base fixture without a pointer to a freed patcher, and the boxes that go with inner
        // find no holder through inner->box.
        holder->object = nullptr;
        inner->box = nullptr;
        jbox_io(holder);
        object_free(inner);
        BoxTest::TearDown();
    }
    // A new "inlet" or "outlet" box at x in p (the inner patcher by default).
    t_jiobox *iobox(const char *cls, double x, t_jpatcher *p = nullptr)
    {
        // A box takes its arguments from a dictionary passed as a single object atom. The
        // dictionary belongs to this method, which frees it once the box is made.
        t_dictionary *d = dictionary_new();
        // Entered as a reference: d is freed below, and the patcher has to outlive it.
        dictionary_appendobject_flags(d, S("#P"), reinterpret_cast<t_object *>(p ? p : inner), DICTIONARY_ENTRY_REFERENCE);
        t_atom r[4] = {flt(x), flt(20), flt(25), flt(25)};
        dictionary_appendatoms(d, S("patching_rect"), 4, r);
        t_atom a = obj(reinterpret_cast<t_object *>(d));
        auto *x_ = static_cast<t_jiobox *>(object_new_typed(S("box"), S(cls), 1, &a));
        object_free(d);
        return x_;
    }
    // The x of the box that made each of the holder's inlets (outlets), in order.
    std::vector<double> inlet_makers()
    {
        std::vector<double> xs;
        // An inlet of the holder sends to the outlet of the inlet box that made it, so i_dest is
        // that outlet and its owner is the box.
        for (t_inlet *in = holder->b_ob.o_inlet; in; in = in->i_next)
            xs.push_back(reinterpret_cast<t_jbox *>(reinterpret_cast<t_outlet *>(in->i_dest)->o_owner)->patching_rect.x);
        return xs;
    }
    std::vector<double> outlet_makers()
    {
        std::vector<double> xs;
        // The mirror image of inlet_makers(): the holder's outlet is fed by the outlet box's own
        // inlet, whose owner is the box.
        for (t_outlet *o = holder->b_ob.o_outlet; o; o = o->o_next)
            xs.push_back(reinterpret_cast<t_jbox *>(o->o_feeder->i_owner)->patching_rect.x);
        return xs;
    }
    t_jpatcher *inner = nullptr;  // the patcher the holder presents; freed in TearDown
    t_jbox *holder = nullptr;     // box of the outer patcher holding inner
};

}  // namespace

TEST_F(IoBoxTest, InletBoxesGiveTheHolderInletsOrderedByTheirX)
{
    // Made in the order 200, 50, 120, so neither the order of creation nor its reverse could pass
    // for the order by x.
    t_jiobox *a = iobox("inlet", 200), *b = iobox("inlet", 50), *c = iobox("inlet", 120);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(inlet_makers(), (std::vector<double>{50, 120, 200}));
    EXPECT_EQ(jbox_numinlets(holder), 3);
    // Numbers start at 1 and follow x: b at 50 is 1, c at 120 is 2, a at 200 is 3.
    EXPECT_EQ(std::vector<kro_int>({jinlet_getindex(b), jinlet_getindex(c), jinlet_getindex(a)}),
              (std::vector<kro_int>{1, 2, 3}));

    // Moving a from 200 to 10 puts it before b and c, so the holder's inlets are reordered and all
    // three boxes get a new number.
    jbox_setrect(&a->box, S("patching_rect"), 10, 20, 25, 25);
    EXPECT_EQ(inlet_makers(), (std::vector<double>{10, 50, 120}));
    EXPECT_EQ(std::vector<kro_int>({jinlet_getindex(a), jinlet_getindex(b), jinlet_getindex(c)}),
              (std::vector<kro_int>{1, 2, 3}));
}

TEST_F(IoBoxTest, OutletBoxesGiveTheHolderOutletsOrderedByTheirX)
{
    // The right-hand box is made first, so the expected order again differs from the order of
    // creation.
    t_jiobox *a = iobox("outlet", 300), *b = iobox("outlet", 30);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(outlet_makers(), (std::vector<double>{30, 300}));
    EXPECT_EQ(joutlet_getindex(b), 1);
    EXPECT_EQ(joutlet_getindex(a), 2);
    EXPECT_EQ(jbox_numinlets(&a->box), 1);  // the box's own inlet feeds the patcher outlet
}

TEST_F(IoBoxTest, ABoxInATopLevelPatcherHasNumberZero)
{
    // The outer patcher sits in no box, so there is no holder to number the inlet in; 0 cannot be
    // mistaken for a real number, as those start at 1.
    t_jiobox *x = iobox("inlet", 40, patcher);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(jinlet_getindex(x), 0);
    // A comment that was not set reads as the empty symbol, not as null.
    EXPECT_EQ(object_attr_getsym(x, S("comment")), S(""));
}

TEST_F(IoBoxTest, AMessageAtThePatcherInletLeavesTheInletBoxOutlet)
{
    t_jiobox *x = iobox("inlet", 40);
    ASSERT_NE(x, nullptr);
    // iolet is the inlet the box made for its patcher. Its owner is inner, not the inlet box.
    auto *in = reinterpret_cast<t_inlet *>(x->iolet);
    EXPECT_EQ(in->i_owner, reinterpret_cast<t_object *>(inner));
    auto *out = static_cast<t_outlet *>(jbox_getoutlet(&x->box, 0));
    EXPECT_EQ(in->i_dest, reinterpret_cast<t_object *>(out));
    // The link runs both ways: the inlet's i_dest names the box's outlet, and that outlet's
    // o_feeder names the inlet.
    EXPECT_EQ(out->o_feeder, in);
}

TEST_F(IoBoxTest, FreeingAnInletBoxFreesItsCordsOutsideAndRenumbersTheRest)
{
    t_jiobox *left = iobox("inlet", 50), *right = iobox("inlet", 200);
    ASSERT_TRUE(left && right);
    t_jbox *src = make();
    // The plain test box is given an outlet for the cords to start from, and jbox_io then takes it
    // into account.
    outlet_append(reinterpret_cast<t_object *>(src), nullptr, nullptr);
    jbox_io(src);
    // The atoms are the patcher, the source box, its outlet, the destination box and its inlet.
    // Outlets and inlets count from 0 here, while jinlet_getindex counts from 1.
    auto line = [&](kro_int inlet) {
        t_atom av[5] = {obj(reinterpret_cast<t_object *>(patcher)), obj(reinterpret_cast<t_object *>(src)), lng(0),
                        obj(reinterpret_cast<t_object *>(holder)), lng(inlet)};
        return static_cast<t_jpatchline *>(object_new_typed(S("nobox"), S("jpatchline"), 5, av));
    };
    t_jpatchline *to_left = line(0), *to_right = line(1);
    ASSERT_TRUE(to_left && to_right);
    // This removes the holder's inlet 0 and frees to_left with it, so to_left must not be used
    // from here on. to_right stays on the same inlet, whose position drops from 1 to 0, and the
    // number of its box drops from 2 to 1.
    object_free(left);
    EXPECT_EQ(linklist_getsize(patcher->lines), 1);
    EXPECT_EQ(jpatcher_getfirstline(patcher), reinterpret_cast<t_object *>(to_right));
    EXPECT_EQ(to_right->inletnum, 0);
    EXPECT_EQ(jbox_numinlets(holder), 1);
    EXPECT_EQ(jinlet_getindex(right), 1);
}

TEST_F(IoBoxTest, TheBoxAssistanceIsTheQuotedCommentOrTheDefault)
{
    t_jiobox *in = iobox("inlet", 50), *out = iobox("outlet", 50);
    ASSERT_TRUE(in && out);
    char text[ASSIST_STRING_MAX];
    jinlet_assist(in, nullptr, 1, 0, text);
    EXPECT_STREQ(text, "Outputs Incoming Messages to Patcher");
    joutlet_assist(out, nullptr, 2, 0, text);
    EXPECT_STREQ(text, "Sends Messages Out Patcher's Outlet");
    // The quotes belong to the assistance text alone; the attribute read back at the end is the
    // bare comment.
    object_attr_setsym(in, S("comment"), S("left operand"));
    jinlet_assist(in, nullptr, 1, 0, text);
    EXPECT_STREQ(text, "\"left operand\"");
    EXPECT_EQ(object_attr_getsym(in, S("comment")), S("left operand"));
}

namespace {

// A plain object class whose messages the leftmost-inlet text lists.
struct IoPlain {
    t_object ob;  // object header
};
// The class is looked up by name, so plain_class() must have run before the first call.
void *plain_new(void) { return object_alloc(class_findbyname(S("nobox"), S("iobox_plain"))); }
// Does nothing: the tests need the names of the messages, not their effect.
void plain_msg(IoPlain *) {}

// Registers the class on the first call. A later call returns the class already registered and
// ignores its selectors, so every user of it shares the first list.
t_class *plain_class(const char *const *selectors, int n)
{
    t_class *c = class_findbyname(S("nobox"), S("iobox_plain"));
    if (c)
        return c;
    c = class_new("iobox_plain", kro_native::as_method(plain_new), nullptr, sizeof(IoPlain), nullptr, 0);
    for (int i = 0; i < n; i++)
        class_addmethod(c, kro_native::as_method(plain_msg), selectors[i], 0);
    class_addmethod(c, kro_native::as_method(plain_msg), "hidden_from_users", A_CANT, 0);
    class_register(S("nobox"), c);
    return c;
}

}  // namespace

TEST_F(IoBoxTest, WithoutAssistTheTextNamesTheBoxTheInletAndItsType)
{
    // With this flag the box itself is the first inlet, and the typed inlet added next is the
    // second.
    t_jbox *b = make(JBOX_NEW_DRAWFIRSTIN);
    c_inlet_new(reinterpret_cast<t_object *>(b), reinterpret_cast<t_object *>(b), S("int"), nullptr);
    jbox_io(b);
    jbox_setname(b, S("p1"));
    const char *desc = jbox_getdescription(b)->s_name;
    // info starts as "x" so that the empty string found below shows that the call cleared it.
    char text[ASSIST_STRING_MAX], info[ASSIST_STRING_MAX] = "x";
    // The inlet is passed counting from 0 and printed counting from 1: 1 becomes "inlet 2". The
    // name and the type follow in brackets.
    assist_getstring(b, 1, 1, text, info);
    EXPECT_EQ(std::string(text), std::string(desc) + " (p1) inlet 2 (int)");
    EXPECT_STREQ(info, "");
}

TEST_F(IoBoxTest, TheLeftmostInletListsThePresentedObjectsMessages)
{
    // Of these, in1, preset and ft2 are left out of the text. The list stops after four names,
    // bang, set, clear and stop, and the dots stand for what is left, such as start.
    static const char *const selectors[] = {"bang", "in1", "set", "preset", "clear", "ft2", "stop", "start"};
    plain_class(selectors, 8);
    t_object *o = static_cast<t_object *>(plain_new());
    t_jbox *b = make(JBOX_NEW_DRAWFIRSTIN);
    b->object = o;  // a box presenting another object, as an object box does
    const char *desc = jbox_getdescription(b)->s_name;
    char text[ASSIST_STRING_MAX], info[ASSIST_STRING_MAX];
    assist_getstring(b, 1, 0, text, info);
    EXPECT_EQ(std::string(text), std::string(desc) + " inlet 1 (bang,set,clear,stop...)");
    // The box presents itself again before o is freed, so the tear-down does not meet a pointer to
    // a freed object.
    b->object = reinterpret_cast<t_object *>(b);
    object_free(o);
}

TEST_F(IoBoxTest, TheTypeOfACordInsideIsTracedToTheOutletOutside)
{
    t_jiobox *x = iobox("inlet", 50);
    ASSERT_NE(x, nullptr);
    t_jbox *src = make();
    outlet_append(reinterpret_cast<t_object *>(src), nullptr, S("signal"));
    jbox_io(src);
    t_atom av[5] = {obj(reinterpret_cast<t_object *>(patcher)), obj(reinterpret_cast<t_object *>(src)), lng(0),
                    obj(reinterpret_cast<t_object *>(holder)), lng(0)};
    ASSERT_NE(object_new_typed(S("nobox"), S("jpatchline"), 5, av), nullptr);
    // Both results start with values the right answer cannot have, so the checks below prove that
    // the call filled them in.
    t_object *owner = nullptr;
    kro_int ordinal = -1;
    // The search starts at the inlet box's outlet inside, goes through the holder's inlet and back
    // along the cord, and ends at the outlet of src. Type, owner and position are those of src,
    // not of the inlet box.
    EXPECT_EQ(outlet_gets2(jbox_getoutlet(&x->box, 0), &owner, &ordinal), S("signal"));
    EXPECT_EQ(owner, reinterpret_cast<t_object *>(src));
    EXPECT_EQ(ordinal, 0);
}

TEST_F(IoBoxTest, ALegacyCommentGoesToTheNextLegacyBoxOnly)
{
    t_atom words[2] = {sym("left"), sym("input")};
    // Makes no box: the words are kept for the next legacy inlet or outlet.
    comlet_new(S("comlet"), 2, words);
    t_atom xyw[3] = {lng(10), lng(20), lng(15)};
    auto read = [&](std::vector<std::string> *rect) {
        t_dictionary *d = dictionary_new();
        // The three numbers are x, y and one size, which serves as both width and height: 10, 20,
        // 15 becomes the rectangle 10, 20, 15, 15.
        jinlet_stdargs(d, S("inlet"), 3, xyw);
        kro_int ac = 0;
        t_atom *av = nullptr;
        dictionary_getatoms(d, S("patching_rect"), &ac, &av);
        *rect = describe_all(ac, av);
        t_symbol *comment = nullptr;
        bool has = dictionary_getsym(d, S("comment"), &comment) == 0;
        std::string text = has ? comment->s_name : "<none>";
        object_free(d);
        return text;
    };
    std::vector<std::string> rect;
    EXPECT_EQ(read(&rect), "left input");
    EXPECT_EQ(rect, (std::vector<std::string>{"float:10", "float:20", "float:15", "float:15"}));
    // The first read used the comment up, so the same call now finds none.
    EXPECT_EQ(read(&rect), "<none>");
}

//==============================================================================
// A patcher learning its box: the inlet and outlet boxes made before it was
// imbedded register with the box then.

namespace {

// Starts from the parent's set-up and undoes its hand-made link, so that each test can make the
// link through jbox_setinlet or jpatcher_imbed. The parent's tear-down still expects inner to
// belong to holder or to no box.
class ImbedTest : public IoBoxTest {
protected:
    void SetUp() override
    {
        IoBoxTest::SetUp();
        holder->object = nullptr;  // the holder presents nothing until it imbeds inner
        inner->box = nullptr;
        jbox_io(holder);
        // Takes away the lines printed during set-up, as the tests compare the whole console
        // output.
        consolequeue_takelines();
    }
    // A cord in the outer patcher from outlet n of src to inlet m of the holder.
    t_jpatchline *cord(t_jbox *src, kro_int n, kro_int m)
    {
        t_atom av[5] = {obj(reinterpret_cast<t_object *>(patcher)), obj(reinterpret_cast<t_object *>(src)), lng(n),
                        obj(reinterpret_cast<t_object *>(holder)), lng(m)};
        return static_cast<t_jpatchline *>(object_new_typed(S("nobox"), S("jpatchline"), 5, av));
    }
};

}  // namespace

TEST_F(ImbedTest, BoxesMadeRightOneFirstGiveTheHolderItsIoletsLeftToRight)
{
    t_jiobox *in_right = iobox("inlet", 150), *in_left = iobox("inlet", 30);
    t_jiobox *out_right = iobox("outlet", 150), *out_left = iobox("outlet", 30);
    ASSERT_TRUE(in_right && in_left && out_right && out_left);
    patcherview_initclass();
    // The view is made before the imbedding so that it is there to hear the "imbed" note; its
    // class has to be registered first.
    t_object *view = jpatcher_makeview(inner);
    ASSERT_NE(view, nullptr);
    // The four boxes exist already, but without a holder they have nowhere to register.
    EXPECT_EQ(jbox_numinlets(holder), 0);

    // Presenting a patcher in a box also imbeds it: this one call sets inner->box and registers
    // the waiting boxes by x, not in the order they were made.
    jbox_setinlet(holder, reinterpret_cast<t_object *>(inner));

    EXPECT_EQ(inner->box, holder);
    EXPECT_EQ(holder->drawfirstin, 0);  // the patcher itself is no inlet of the box
    EXPECT_EQ(inlet_makers(), (std::vector<double>{30, 150}));
    EXPECT_EQ(outlet_makers(), (std::vector<double>{30, 150}));
    EXPECT_EQ(jinlet_getindex(in_left), 1);
    EXPECT_EQ(joutlet_getindex(out_right), 2);
    EXPECT_EQ(reinterpret_cast<t_jpatcherview *>(view)->lastnote, S("imbed"));
    EXPECT_TRUE(console_texts().empty());
}

TEST_F(ImbedTest, ASecondBoxIsRefusedUntilThePatcherIsSetFree)
{
    t_jbox *other = make();
    jpatcher_imbed(inner, holder);
    // Refused with a console line, leaving the first box in place.
    jpatcher_imbed(inner, other);
    EXPECT_EQ(inner->box, holder);
    EXPECT_EQ(console_texts(), (std::vector<std::string>{"patcher: already in a box"}));

    // allowmod set to 1 lifts the refusal, so the same call now moves the patcher to the other
    // box.
    inner->allowmod = 1;
    jpatcher_imbed(inner, other);
    EXPECT_EQ(inner->box, other);
    jpatcher_imbed(inner, holder);  // back, for the fixture's tear-down
}

TEST_F(ImbedTest, ThePatcherCannotBeEditedWhenItsHoldersPatcherCannot)
{
    // Set before the imbedding, which is when inner takes the value over from the patcher around
    // its holder.
    patcher->noedit = 1;
    jpatcher_imbed(inner, holder);
    EXPECT_EQ(inner->noedit, 1);
}

TEST_F(ImbedTest, MovingAnInletBoxReordersTheInletsAndEveryCordKeepsItsBox)
{
    t_jiobox *a = iobox("inlet", 30), *b = iobox("inlet", 150);
    ASSERT_TRUE(a && b);
    jbox_setinlet(holder, reinterpret_cast<t_object *>(inner));
    t_jbox *src = make();
    outlet_append(reinterpret_cast<t_object *>(src), nullptr, nullptr);
    outlet_append(reinterpret_cast<t_object *>(src), nullptr, nullptr);
    jbox_io(src);
    t_jpatchline *to_a = cord(src, 0, 0), *to_b = cord(src, 1, 1);
    ASSERT_TRUE(to_a && to_b);

    // Moves a from 30 to 300, past b at 150. The cords stay with their inlets, so their positions
    // swap: to_a goes from 0 to 1 and to_b from 1 to 0.
    jbox_setrect(&a->box, S("patching_rect"), 300, 20, 25, 25);

    EXPECT_EQ(inlet_makers(), (std::vector<double>{150, 300}));
    EXPECT_EQ(linklist_getsize(patcher->lines), 2);
    EXPECT_EQ(to_a->inlet, a->iolet);
    EXPECT_EQ(to_a->inletnum, 1);
    EXPECT_EQ(to_b->inlet, b->iolet);
    EXPECT_EQ(to_b->inletnum, 0);
    EXPECT_TRUE(console_texts().empty());
}
