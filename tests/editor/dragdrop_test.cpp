// dragdrop_test.cpp - drags inside the program: the drag object's actions
// and how a drop chooses among them, what the canvas and the box views show
// while a drag hovers, which drags patchers and boxes accept, and the boxes
// the patcher's drop actions make.
// Kept with the editor: the drags hover over the editor's canvas and box views (unlocked_fixture.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kro/attr.h"
#include "kro/sysmem.h"
#include "kro/jclue.h"
#include "kro/jdrag.h"
#include "unlocked_fixture.h"
#include "patcher/jdrag_internal.h"
#include "patcher/jclue_internal.h"

using namespace kro_test;

namespace {

// A dragged thing: it answers "getname" and has a "dragrole".
struct DragItem {
    // Must stay the first member: the pointer from object_alloc is used as a DragItem and handed
    // on as a t_object, so both need the same address.
    t_object ob;
    void *obex;
    t_symbol *name;
    // Read through an attribute registered by this field's offset, so it has to stay a plain
    // t_symbol pointer. It is null when new_item gets no role.
    t_symbol *dragrole;
};

// Kept for the life of the process, because the class is registered once and shared by all tests
// that make items.
t_class *s_item_class = nullptr;

t_symbol *item_getname(DragItem *x) { return x->name; }

// The caller owns the result. Items made through Drag::item are freed in TearDown; a test that
// calls this directly frees the object itself.
t_object *new_item(const char *name, const char *role)
{
    if (!s_item_class) {
        t_class *c = class_new("dragtestitem", nullptr, nullptr, sizeof(DragItem), nullptr, 0);
        class_obexoffset_set(c, kro_int(offsetof(DragItem, obex)));
        class_addmethod(c, kro_native::as_method(item_getname), "getname", A_CANT, 0);
        class_addattr(c, attr_offset_new("dragrole", _common_symbols->s_symbol, 0, nullptr, nullptr,
                                         kro_int(offsetof(DragItem, dragrole))));
        class_register(_common_symbols->s_nobox, c);
        s_item_class = c;
    }
    auto *x = static_cast<DragItem *>(object_alloc(s_item_class));
    x->name = gensym(name);
    x->dragrole = role ? gensym(role) : nullptr;
    return &x->ob;
}

// A receiver whose actions log their number.
struct Receiver {
    t_object ob;
    // Points at the fixture's own vector, so a receiver must not run actions after its test has
    // ended.
    std::vector<int> *log;
};
t_class *s_receiver_class = nullptr;
// A method is a bare function pointer with no room for extra data, so the number it logs is
// compiled in, one function for each action.
template <int N>
void receiver_act(Receiver *x, t_object *, kro_int, t_object *, void *) { x->log->push_back(N); }

// The hooks given to the drag code are plain functions that cannot capture the fixture, so their
// inputs and records live in file statics that SetUp resets.
kro_int s_alt = 0;
kro_int alt() { return s_alt; }
std::vector<std::string> s_offered;
kro_int s_choice = -1;
// Stands in for the drop menu: it copies the item texts, so they can be checked after the call,
// and answers at once with s_choice, an index from 0 or -1 for a dismissed menu.
kro_int chooser(kro_int count, const char *const *items, kro_int, kro_int)
{
    s_offered.assign(items, items + count);
    return s_choice;
}

class Drag : public UnlockedTest {
protected:
    // The hooks are set before each test and the statics put back to "no option key, menu
    // dismissed", so a test need only set what it varies. jdrag_initclass comes before jdrag_new,
    // which needs the class.
    void SetUp() override
    {
        UnlockedTest::SetUp();
        jdrag_initclass();
        jdrag_setaltfn(alt);
        jdrag_setchooser(chooser);
        s_alt = 0;
        s_choice = -1;
        s_offered.clear();
        if (!s_receiver_class) {
            t_class *c = class_new("dragtestreceiver", nullptr, nullptr, sizeof(Receiver), nullptr, 0);
            class_addmethod(c, kro_native::as_method(receiver_act<0>), "act0", A_CANT, 0);
            class_addmethod(c, kro_native::as_method(receiver_act<1>), "act1", A_CANT, 0);
            class_addmethod(c, kro_native::as_method(receiver_act<2>), "act2", A_CANT, 0);
            class_register(_common_symbols->s_nobox, c);
            s_receiver_class = c;
        }
        receiver = static_cast<Receiver *>(object_alloc(s_receiver_class));
        receiver->log = &log;
        drag = jdrag_new();
    }
    // The drag goes first, while the receiver and items it was given still exist. The hooks and
    // the modifier keys are global to the process and would otherwise carry over into later tests.
    void TearDown() override
    {
        object_free(drag);
        object_free(receiver);
        for (t_object *o : items)
            object_free(o);
        jdrag_setaltfn(nullptr);
        jdrag_setchooser(nullptr);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        UnlockedTest::TearDown();
    }
    // The fixture keeps ownership and frees the item in TearDown. Items must be added in the order
    // the test means, since the first one has a special part in several results.
    t_object *item(const char *name, const char *role)
    {
        items.push_back(new_item(name, role));
        jdrag_addsource(drag, items.back(), nullptr);
        return items.back();
    }
    // n may be at most 3, as the receiver's class has only act0 to act2.
    void actions(int n)
    {
        for (int i = 0; i < n; i++) {
            char text[32];
            // The doubled percent sign leaves a literal %s in the description: for i = 1 the text
            // is "action 1 of %s".
            std::snprintf(text, sizeof text, "action %d of %%s", i);
            jdrag_add(drag, &receiver->ob, gensym(("act" + std::to_string(i)).c_str()), text, nullptr);
        }
    }
    std::vector<std::string> descriptions() const
    {
        std::vector<std::string> out;
        for (kro_int i = 0; i < jdrag_actioncount(drag); i++)
            out.push_back(jdrag_actiondescription(drag, i));
        return out;
    }
    // Joins headline and text into one string, so a cleared clue compares as " | ".
    std::string clue() const
    {
        const char *headline = nullptr, *text = nullptr;
        jclue_getlast(&headline, &text, nullptr);
        return std::string(headline) + " | " + text;
    }

    Receiver *receiver = nullptr;
    std::vector<int> log;
    t_object *drag = nullptr;
    std::vector<t_object *> items;
};

TEST_F(Drag, TheDropRunsTheFirstActionOrWithOptionAnother)
{
    item("a.wav", "audiofile");
    const struct {
        int actions;
        kro_int alt;
        kro_int choice;            // the menu's answer
        std::vector<int> ran;      // actions run
        size_t offered;            // menu items shown
    } cases[] = {
        {1, 0, -1, {0}, 0},
        {1, 1, -1, {0}, 0},
        {2, 1, -1, {1}, 0},
        {3, 0, -1, {0}, 0},
        {3, 1, 2, {2}, 3},
        {3, 1, -1, {}, 3},  // the menu dismissed
    };
    // Two actions with option run the second without a menu, which is why that row expects {1}
    // although the menu's answer would be -1. From three on, the menu decides. The last row has to
    // be one that shows a menu, because s_offered is read again after the loop.
    for (const auto &k : cases) {
        jdrag_clearactions(drag);
        actions(k.actions);
        log.clear();
        // The chooser writes this only when it is called, so without the reset a row with no menu
        // would still see the previous row's items.
        s_offered.clear();
        s_alt = k.alt;
        s_choice = k.choice;
        jdrag_process_drop(drag, &receiver->ob, view, _common_symbols->s_dropaction, 10.7, 20.2);
        EXPECT_EQ(log, k.ran) << k.actions << " actions, alt " << k.alt;
        EXPECT_EQ(s_offered.size(), k.offered);
    }
    // Menu items are the descriptions as they are, never formats.
    EXPECT_EQ(s_offered[0], "action 0 of %s");
    // The drop was at (10.7, 20.2). Expecting 10 rather than 11 shows that the fraction is cut
    // off, not rounded.
    double x = 0, y = 0;
    jdrag_getlocation(drag, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
}

TEST_F(Drag, OnlyLiveDragsAreFoundFromTheirDescription)
{
    const std::string text = jdrag_tostring(drag);
    EXPECT_EQ(jdrag_fromstring(text.c_str()), drag);
    char address[32];
    // The live drag's own address, but bare: even a correct number is refused when it is not in
    // the form jdrag_tostring gives.
    std::snprintf(address, sizeof address, "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(drag)));
    for (const char *t : {static_cast<const char *>(address), "jdrag 0", "jdrag 7fffffff", "", "jdrag"})
        EXPECT_EQ(jdrag_fromstring(t), nullptr) << t;
    object_free(drag);
    EXPECT_EQ(jdrag_fromstring(text.c_str()), nullptr);
    // Gives TearDown a drag to free again. The text still describes the freed one, so the canvas
    // must refuse it.
    drag = jdrag_new();
    open(document_of(""));
    EXPECT_FALSE(canvas()->isInterestedInDragSource(juce::String(text)));
}

TEST_F(Drag, ItemNamesAreQuotedWhenAskedAndCut)
{
    item("my file.wav", "audiofile");
    item(std::string(3000, 'n').c_str(), "file");
    EXPECT_STREQ(jdrag_getitemstring(drag, 0, 0, 0), "my file.wav");
    EXPECT_STREQ(jdrag_getitemstring(drag, 0, 1, 0), "\"my file.wav\"");
    // The size counts the terminating zero, so 5 leaves four characters.
    EXPECT_STREQ(jdrag_getitemstring(drag, 0, 0, 5), "my f");
    // A size of 0 means the default limit, here 2047 characters of the 3000 in the name.
    EXPECT_EQ(std::strlen(jdrag_getitemstring(drag, 1, 0, 0)), 2047u);
    // An index past the last item gives an empty string, not null.
    EXPECT_STREQ(jdrag_getitemstring(drag, 2, 0, 0), "");
    EXPECT_EQ(jdrag_matchdragrole(drag, gensym("file"), 1), 1);
    EXPECT_EQ(jdrag_matchdragrole(drag, gensym("file"), 0), 0);
}

TEST_F(Drag, HoveringTellsWhatADropWouldDo)
{
    open(document_of(object_box("obj-1", "t b", 100, 100)));
    item("song.wav", "audiofile");
    const juce::String text = jdrag_tostring(drag);
    ASSERT_TRUE(canvas()->isInterestedInDragSource(text));
    // The test adds no actions itself; these three are on the drag once the canvas has said it is
    // interested.
    EXPECT_EQ(jdrag_actioncount(drag), 3);
    canvas()->itemDragMove(text, nullptr, 10, 10);
    EXPECT_EQ(clue(), "Drag audiofile to patcher | Create a message box with 'open song.wav'");
    // s_alt stays 0 here, so the changed clue comes from the toolkit's modifier state and not from
    // the hook used by the drop.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys(juce::ModifierKeys::altModifier);
    canvas()->itemDragMove(text, nullptr, 10, 10);
    EXPECT_EQ(clue(), "Drag audiofile to patcher | Multiple actions possible, menu will appear when item dropped");
    canvas()->itemDragExit(text, nullptr);
    EXPECT_EQ(clue(), " | ");
    // Over an object box the headline names its object's class.
    BoxComponent *b = box_view(box_by_id("obj-1"));
    // The box gets a "file" item to accept, while the headline below still names the role of the
    // first item, "audiofile".
    t_object *file = item("notes.txt", "file");
    (void)file;
    ASSERT_TRUE(b->isInterestedInDragSource(text));
    b->itemDragMove(text, nullptr, 5, 5);
    // Option is still held from above, so only the headline, the part before the bar, is compared.
    EXPECT_EQ(clue().substr(0, clue().find(" |")), "Drag audiofile to trigger");  // "t" is trigger
}

TEST_F(Drag, PatchersOfferTheTableOfTheFirstRoleTheyKnow)
{
    open(document_of(""));
    // Both roles are known to the patcher; the order of these two lines decides that the "patcher"
    // table is offered and that its texts name synth.kropat.
    item("synth.kropat", "patcher");
    item("other.txt", "file");
    ASSERT_EQ(object_method(patcher, gensym("acceptsdrag"), drag, view) != nullptr, true);
    EXPECT_EQ(descriptions(), (std::vector<std::string>{
                                  "Create an instance of synth.kropat as an abstraction",
                                  "Create a subpatcher with the contents of synth.kropat",
                                  "Insert the contents of synth.kropat into the patcher",
                                  "Create a bpatcher with the contents of synth.kropat",
                                  "Open synth.kropat in a new window",
                              }));
    // Unknown roles and locked views are refused.
    t_object *other = jdrag_new();
    // Not made through item(), so it stays out of the fixture's drag and list and is freed by hand
    // after the drag that refers to it.
    t_object *thing = new_item("x", "nosuchrole");
    jdrag_addsource(other, thing, nullptr);
    EXPECT_EQ(object_method(patcher, gensym("acceptsdrag"), other, view), nullptr);
    object_free(other);
    object_free(thing);
    reinterpret_cast<t_patcherview *>(view)->locked = 1;
    // Emptied first, so that the count of 0 below proves that a refusal adds no actions.
    jdrag_clearactions(drag);
    EXPECT_EQ(object_method(patcher, gensym("acceptsdrag"), drag, view), nullptr);
    EXPECT_EQ(jdrag_actioncount(drag), 0);
}

TEST_F(Drag, DropActionsMakeBoxesFromTheRawName)
{
    open(document_of(""));
    item("my file.wav", "audiofile");
    const struct {
        const char *selector;
        std::string text;
    } cases[] = {
        {"drag_audiofile_buffer", "buffer~ \"my file.wav\" \"my file.wav\" -1"},
        {"drag_patcher_abstraction", "my file.wav"},
        {"drag_audioplugin_vst", "vst~ \"my file.wav\""},
    };
    for (const auto &k : cases) {
        jdrag_clearactions(drag);
        // The action is added directly, without asking the patcher, so the item's role does not
        // matter and an "audiofile" can go through the abstraction action too.
        jdrag_add(drag, &patcher->p_ob, gensym(k.selector), "", nullptr);
        const int before = box_count();
        // The drop point (50, 60) travels as integers cast to pointers, because object_method
        // passes its arguments untyped.
        object_method(patcher, gensym("dragdrop"), drag, view, nullptr, reinterpret_cast<void *>(intptr_t(50)),
                      reinterpret_cast<void *>(intptr_t(60)));
        ASSERT_EQ(box_count(), before + 1) << k.selector;
        // The space in the name shows the difference: it is quoted as an argument of buffer~ and
        // vst~, but left bare where the name itself is the box's text.
        EXPECT_EQ(box_text(last_box()), k.text) << k.selector << " " << object_classname(last_box())->s_name;
        t_rect r{};
        jbox_get_patching_rect(last_box(), &r);
        EXPECT_EQ(r.x, 50);
        EXPECT_EQ(r.y, 60);
    }
}

TEST_F(Drag, ABoxLocationPlacesOnlyTheNextBoxAboveIt)
{
    open(document_of(object_box("obj-1", "t b", 100, 200)));
    item("x", "file");
    // No action has been added; the call is made for the location it records, where the second box
    // below must land.
    jdrag_process_drop(drag, &receiver->ob, view, _common_symbols->s_dropaction, 300, 310);
    jdrag_setboxlocation(drag, box_by_id("obj-1"));
    t_rect r{};
    t_object *first = jdrag_createnewobj(drag, view, "t", "i");
    ASSERT_NE(first, nullptr);
    jbox_get_patching_rect(first, &r);
    // The box stands at y 200, so the new one is placed 40 above it.
    EXPECT_EQ(r.y, 160);
    t_object *second = jdrag_createnewobj(drag, view, "t", "f");
    ASSERT_NE(second, nullptr);
    jbox_get_patching_rect(second, &r);
    // The box location was used up by the first box, so this one falls back to the drop point
    // (300, 310).
    EXPECT_EQ(r.x, 300);
    EXPECT_EQ(r.y, 310);
}

TEST_F(Drag, BoxesAcceptFilesAndTheirObjectsSayTheRest)
{
    open(document_of(object_box("obj-1", "t b", 100, 200)));
    t_object *box = box_by_id("obj-1");
    item("a.txt", "file");
    EXPECT_NE(object_method(box, gensym("acceptsdrag"), drag, view), nullptr);
    t_object *other = jdrag_new();
    t_object *thing = new_item("metro", "object");
    jdrag_addsource(other, thing, nullptr);
    EXPECT_EQ(object_method(box, gensym("acceptsdrag"), other, view), nullptr);
    object_free(other);
    object_free(thing);
    // During a drop in an unlocked view a box's drop roles start with "box".
    reinterpret_cast<t_jbox *>(box)->dragview = view;
    kro_int n = 0;
    t_atom *roles = nullptr;
    // With a count of 0 and a null pointer the call allocates the atoms itself, and the caller has
    // to free them.
    ASSERT_EQ(object_attr_getvalueof(box, gensym("droprole"), &n, &roles), 0);
    reinterpret_cast<t_jbox *>(box)->dragview = nullptr;
    ASSERT_EQ(n, 1);
    EXPECT_EQ(atom_getsym(roles), gensym("box"));
    sysmem_freeptr(roles);
    // Locked, a box whose object has no "acceptsdrag_locked" refuses.
    reinterpret_cast<t_patcherview *>(view)->locked = 1;
    EXPECT_EQ(object_method(box, gensym("acceptsdrag"), drag, view), nullptr);
}

}  // namespace
